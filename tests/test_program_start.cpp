// A program's start: state reset to its defaults, usage handler in place before the long
// options are read, long options taken out of the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_start.h"
#include "settings.h"
#include "state_reset.h"

namespace {

struct UsageCalled {};
void throwing_usage() { throw UsageCalled{}; }

const ProgramText TEXT = {"gcrprobe", "usage\n", "long usage\n"};
const std::vector<LongOptionSpec> KNOWN = {{"json", false}, {"map", true}};

// argv as main gets it: writable words, ended by a null pointer.
struct CommandLine {
    explicit CommandLine(std::vector<std::string> words) : words_(std::move(words)) {
        for (std::string& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

std::vector<std::string> words_of(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

class ProgramStart : public fixtures::ScannerStateTest {
protected:
    void TearDown() override {
        set_usage_handler(nullptr);
        fixtures::ScannerStateTest::TearDown();
    }
};

TEST_F(ProgramStart, ResetsTheWholeStateToTheProgramsDefaults) {
    for (Program program : {Program::scanner, Program::repair}) {
        set_defaults(program);
        const ProgramState defaults = program_state;
        start_track = 7;
        verbose = 3;
        capacity[2] = 1;
        track_alignment[40] = 5;
        CommandLine line({"gcrprobe", "disk.zub"});
        int argc = line.argc();
        char** argv = line.argv();
        start_program(program, throwing_usage, KNOWN, TEXT, argc, argv);
        EXPECT_TRUE(program_state == defaults);
    }
}

TEST_F(ProgramStart, LeavesTheOtherWordsInOrderAndKeepsTheLongOptions) {
    CommandLine line({"gcrprobe", "--json", "-v", "--map", "d.svg", "-S18", "disk.zub"});
    int argc = line.argc();
    char** argv = line.argv();
    const LongOptions options =
        start_program(Program::scanner, throwing_usage, KNOWN, TEXT, argc, argv);
    EXPECT_EQ(words_of(argc, argv),
              (std::vector<std::string>{"gcrprobe", "-v", "-S18", "disk.zub"}));
    EXPECT_TRUE(options.has("json"));
    EXPECT_EQ(options.value("map"), "d.svg");
    // The short option words are left for the caller: none has been acted on yet.
    EXPECT_EQ(verbose, 0);
}

// An unknown long option is found while the long options are read, so the program's own
// handler has to be in place by then.
TEST_F(ProgramStart, AnUnknownLongOptionReachesTheProgramsUsageHandler) {
    CommandLine line({"gcrprobe", "--nonsense", "disk.zub"});
    int argc = line.argc();
    char** argv = line.argv();
    EXPECT_THROW(start_program(Program::scanner, throwing_usage, KNOWN, TEXT, argc, argv),
                 UsageCalled);
}

}  // namespace
