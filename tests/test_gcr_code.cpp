#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gcr_code.h"

namespace {

struct GroupCase {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> gcr;
};

class GroupEncoding : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupEncoding, EncodesAndDecodesTheGroup) {
    const GroupCase& c = GetParam();
    uint8_t gcr[5];
    convert_4bytes_to_GCR(c.plain.data(), gcr);
    EXPECT_EQ(std::vector<uint8_t>(gcr, gcr + 5), c.gcr);
    uint8_t plain[4];
    EXPECT_EQ(convert_4bytes_from_GCR(c.gcr.data(), plain), 4);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 4), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    SpecExamples, GroupEncoding,
    testing::Values(GroupCase{{0x08, 0x00, 0x01, 0x12}, {0x52, 0x54, 0xA5, 0x2D, 0x72}},
                    GroupCase{{0x00, 0x00, 0x00, 0x00}, {0x52, 0x94, 0xA5, 0x29, 0x4A}},
                    GroupCase{{0xFF, 0xFF, 0xFF, 0xFF}, {0xAD, 0x6B, 0x5A, 0xD6, 0xB5}}));

}  // namespace
