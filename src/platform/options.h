// The program's own command-line options, read before anything starts: they
// choose the window backend and how long a run lasts. The game itself reads
// no command line.
#pragma once
#include <cstdint>

struct PfOptions {
  int headless;    // --headless: no window, sound card or pad
  int32_t frames;  // --frames N: end in order after N frames (N >= 1); -1 when not given
};

// What the program prints on stderr, with status 2, for arguments it does
// not take.
extern const char PF_OPTIONS_USAGE[];

// Reads argv[1] to argv[argc - 1] into `out`: 1 when every argument is
// understood; 0 for an unknown argument, a --frames without its count, or a
// count that is not a whole number from 1 to 2147483647.
int PF_parseOptions(int argc, const char* const* argv, PfOptions* out);
