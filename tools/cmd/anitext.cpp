// Turns a text description of a skeleton and its key frames into an
// animation file.
//
//   anitext <description.txt> <out.ANI>
//
// The description's statements are listed with ANW_parseText in
// tools/anim_writer.h, for example:
//   length 30
//   loop
//   bone root -
//   bone arm root
//   pos root 0 0 0 0
//   pos root 30 0 2 0
//   turn arm 0 0 0 0
//   turn arm 15 0 0 90
//   turn arm 30 0 0 0
//   tcb rot arm
//   note root 10 FOOT:Left
#include <cstdio>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: anitext <description.txt> <out.ANI>\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "anitext: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
  std::fclose(in);
  AnwAnim anim;
  AnwOptions options;
  std::string error;
  if (!ANW_parseText(text, &anim, &options, &error)) {
    std::fprintf(stderr, "anitext: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!ANW_writeFile(argv[2], ANW_build(anim, options))) {
    std::fprintf(stderr, "anitext: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
