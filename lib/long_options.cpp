/*
 * Splits argv into long options and everything else. read_long_options walks the option words
 * after argv[0] and matches each "--" word against the program's list and then the shared
 * --help/--version list; short option words pass through to `remaining` in their order. At the
 * first word not starting with "-", that word and all after it are appended unchanged. has() and
 * value() then search the collected pairs.
 */
#include "long_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings.h"
#include "version.h"

namespace {

const std::vector<LongOptionSpec> COMMON_OPTIONS = {{"help", false}, {"version", false}};

// The program's own list is searched first, so its entry decides takes_value for a name that
// appears in both lists.
const LongOptionSpec* find_option(const std::string& name,
                                  const std::vector<LongOptionSpec>& known) {
    for (const LongOptionSpec& option : known) {
        if (name == option.name) return &option;
    }
    for (const LongOptionSpec& option : COMMON_OPTIONS) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// True for any word beginning "--". A lone "-" or a word like "-x" counts as a short option word.
bool is_long(const char* word) { return word[0] == '-' && word[1] == '-'; }

// Used for --help and --version, which end the run with success as soon as they are reached.
[[noreturn]] void print_and_exit(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    std::exit(EXIT_SUCCESS);
}

}  // namespace

bool LongOptions::has(const std::string& name) const {
    for (const auto& option : given) {
        if (option.first == name) return true;
    }
    return false;
}

// Each match overwrites the result, so "--x=1 --x=2" gives "2".
std::string LongOptions::value(const std::string& name) const {
    std::string result;
    for (const auto& option : given) {
        if (option.first == name) result = option.second;
    }
    return result;
}

LongOptions read_long_options(int argc, char** argv, const std::vector<LongOptionSpec>& known,
                              const ProgramText& text) {
    LongOptions options;
    int next = 0;
    // argv[0] stays first in `remaining`, so the result can be handed on like an argv.
    if (argc > 0) options.remaining.push_back(argv[next++]);
    for (; next < argc && argv[next][0] == '-'; next++) {
        if (!is_long(argv[next])) {
            options.remaining.push_back(argv[next]);
            continue;
        }
        // "--skew=18" gives word "skew" and value "18". With "--skew 18" the value comes from the
        // next word, and that word is skipped.
        std::string word = argv[next] + 2;
        std::string value;
        std::string::size_type equals = word.find('=');
        const bool inline_value = equals != std::string::npos;
        if (inline_value) {
            value = word.substr(equals + 1);
            word.resize(equals);
        }
        const LongOptionSpec* option = find_option(word, known);
        if (option == nullptr || (inline_value && !option->takes_value)) usage();
        if (option->takes_value && !inline_value) {
            if (next + 1 >= argc) usage();
            value = argv[++next];
        }
        // An empty value, as in "--name=", is refused like a missing one.
        if (option->takes_value && value.empty()) usage();
        if (word == "help") print_and_exit(std::string(text.usage) + text.long_usage);
        if (word == "version")
            print_and_exit(std::string(text.program) + " " + TOOLS_VERSION + "\n");
        options.given.emplace_back(word, value);
    }
    for (; next < argc; next++) options.remaining.push_back(argv[next]);
    return options;
}
