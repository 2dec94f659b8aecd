// Names the instances of a table test after their rows, and prints a row by that name in
// GoogleTest's messages: each row type carries its name in a member `name` or `label`
// (letters, digits and underscores, as test names need). Pass CaseName() as the last
// argument of INSTANTIATE_TEST_SUITE_P; write `using fixtures::PrintTo;` in the namespace
// that declares the row types, where GoogleTest looks for a printer of them.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace fixtures {

template <class Case>
concept NamedCase = requires(const Case& c) {
    c.name;
}
|| requires(const Case& c) { c.label; };

template <NamedCase Case>
std::string name_of(const Case& c) {
    if constexpr (requires { c.name; }) {
        return std::string(c.name);
    } else {
        return std::string(c.label);
    }
}

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return name_of(info.param);
    }
};

// Preferred by GoogleTest over its byte dump: the row's name.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
    *os << name_of(c);
}

}  // namespace fixtures
