// Base of the classes that hold something their destructor gives back (a descriptor, a
// limit, a signal mask, a directory, scratch memory): a copy would give it back twice.
#pragma once

class NonCopyable {
public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;

protected:
    NonCopyable() = default;
    ~NonCopyable() = default;
};
