// Writes the renderer's base textures "white", "default" and "attenuation"
// as ".wim" files into a folder.
//
//   hxbase <folder>
#include <cstdio>

#include "wim_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hxbase <folder>\n");
    return 2;
  }
  const int n = WIM_writeBaseTextures(argv[1]);
  if (n != 3) {
    std::fprintf(stderr, "hxbase: could not write the textures into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
