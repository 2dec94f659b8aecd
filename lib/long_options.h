// Long options ("--name", "--name=VALUE", "--name VALUE") beside the short option words
// that parseargs reads. Both programs know --help and --version; each may add its own.
#pragma once

#include <string>
#include <vector>

struct LongOptionSpec {
    const char* name;  // without the leading "--"
    bool takes_value;
};

struct LongOptions {
    std::vector<std::pair<std::string, std::string>> given;  // name, value, in order
    std::vector<char*> remaining;  // argv without the long options (argv[0] first)

    bool has(const std::string& name) const;
    // The value of the last occurrence of `name` ("" when not given).
    std::string value(const std::string& name) const;
};

// What --help and --version print and for which program.
struct ProgramText {
    const char* program;     // "gcrprobe"
    const char* usage;       // the usage text
    const char* long_usage;  // the lines describing the long options
};

// Takes the long options out of the option words of argv (the words before the first
// one not starting with "-"). --help prints the usage text and the long options on
// standard output and exits 0; --version prints "<program> <version>" and exits 0
// (both at once, before anything else is done). A long option not in `known`, a value
// given to one that takes none, or a missing value calls usage(). The strings of argv
// are not copied: `remaining` points into argv.
LongOptions read_long_options(int argc, char** argv, const std::vector<LongOptionSpec>& known,
                              const ProgramText& text);
