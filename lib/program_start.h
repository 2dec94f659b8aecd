// The start every program makes, in the order it has to be made.
#pragma once

#include <vector>

#include "long_options.h"
#include "settings.h"

// Prepares the process for a hostile environment (prepare_process), resets the program
// state to `program`'s defaults, installs `usage_handler` (reading the long options may
// already call usage()), then takes the long options out of argc/argv. Afterwards argc
// and argv describe the remaining words, argv[0] first; argv then points into the
// returned object's `remaining`, which has to outlive every use of it.
LongOptions start_program(Program program, UsageHandler usage_handler,
                          const std::vector<LongOptionSpec>& known, const ProgramText& text,
                          int& argc, char**& argv);
