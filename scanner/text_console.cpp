/*
 * Console helpers shared by the text reports: separator lines and keypress pauses.
 */
#include "text_console.h"

#include <cstdio>
#include <string>

void print_separator_line() { std::printf("%s\n", std::string(SEPARATOR_WIDTH, '-').c_str()); }

void wait_for_key() {
    std::fflush(stdout);
    std::getchar();
}
