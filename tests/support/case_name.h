// Names the instances of a table test after their rows: each row type carries its name
// in a member `name` or `label` (letters, digits and underscores, as test names need).
// Pass CaseName() as the last argument of INSTANTIATE_TEST_SUITE_P.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace fixtures {

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        if constexpr (requires { info.param.name; }) {
            return std::string(info.param.name);
        } else {
            return std::string(info.param.label);
        }
    }
};

}  // namespace fixtures
