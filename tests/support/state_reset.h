// Test fixture base for tests that read or change the program-wide state: every test
// starts from the program's defaults and leaves them behind, so no setting, capacity
// entry or alignment record leaks into the next test.
#pragma once

#include <gtest/gtest.h>

#include "settings.h"

namespace fixtures {

template <Program program>
class StateReset : public testing::Test {
protected:
    void SetUp() override { set_defaults(program); }
    void TearDown() override { set_defaults(program); }
};

// The defaults of the scanner (gcrprobe) and of the repair (gcrmend).
using ScannerStateTest = StateReset<Program::scanner>;
using RepairStateTest = StateReset<Program::repair>;

}  // namespace fixtures
