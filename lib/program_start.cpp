#include "program_start.h"

#include "process.h"

LongOptions start_program(Program program, UsageHandler usage_handler,
                          const std::vector<LongOptionSpec>& known, const ProgramText& text,
                          int& argc, char**& argv) {
    prepare_process();
    set_defaults(program);
    set_usage_handler(usage_handler);
    LongOptions long_options = read_long_options(argc, argv, known, text);
    // Moving the vector out keeps its elements where they are, so argv stays valid in
    // the caller's copy.
    argc = static_cast<int>(long_options.remaining.size());
    argv = long_options.remaining.data();
    return long_options;
}
