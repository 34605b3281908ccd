// Turns a sound bank written as text into its pair of files.
//
//   banktext <bank.txt> <out>
//
// writes "<out>.wsb" and "<out>.wwb"; the bank is named after <out>'s file
// name. One statement a line, '#' starts a comment:
//
//   cue <name> tone <Hz> <ms> [loop]
//
// Each cue plays a sine tone of that frequency and length (22050 Hz, mono,
// 16-bit), looping with `loop`. Example:
//   cue Select tone 880 80
//   cue TitleMusic tone 220 2000 loop
#include <cstdio>
#include <string>
#include <vector>

#include "sound_bank_writer.h"
#include "streamfile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: banktext <bank.txt> <out>\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!TOOLS_readFile(argv[1], &bytes)) {
    std::fprintf(stderr, "banktext: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string error;
  if (!SBW_writeTextBank(std::string(bytes.begin(), bytes.end()), argv[2], &error)) {
    std::fprintf(stderr, "banktext: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
