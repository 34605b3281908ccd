// Writes the renderer's own pixel shaders ("hx_fsbloom_a_pc.pso" and
// "hx_fsbloom_b_pc.pso") into a folder.
//
//   mkshaders <folder>
#include <cstdio>

#include "bloom_shaders.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkshaders <folder>\n");
    return 2;
  }
  if (BLOOM_writeShaders(argv[1]) != 2) {
    std::fprintf(stderr, "mkshaders: could not write the shaders into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
