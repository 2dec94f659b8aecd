// What the two text reports (scan and comparison) share on the console.
#pragma once

// Width of the dashed line that separates the parts of a text report.
constexpr int SEPARATOR_WIDTH = 69;

// Prints a line of SEPARATOR_WIDTH dashes.
void print_separator_line();

// Flushes standard output, then waits for one key (a line) on standard input; used
// by the -w option to stop after each report part.
void wait_for_key();
