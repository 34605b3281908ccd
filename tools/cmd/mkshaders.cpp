// Writes the renderer's own pixel shaders ("hx_fsbloom_a_pc.pso" and
// "hx_fsbloom_b_pc.pso") into a folder and, when an archive path is given,
// the vertex modifiers' shaders into that archive (folder "vertex shaders").
//
//   mkshaders <folder> [<vertex shader archive>]
#include <cstdio>

#include "bloom_shaders.h"
#include "modifier_shaders.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: mkshaders <folder> [<vertex shader archive>]\n");
    return 2;
  }
  if (BLOOM_writeShaders(argv[1]) != 2) {
    std::fprintf(stderr, "mkshaders: could not write the shaders into %s\n", argv[1]);
    return 1;
  }
  if (argc == 3 && MODS_writeArchive(argv[2]) == 0) {
    std::fprintf(stderr, "mkshaders: could not write the archive %s\n", argv[2]);
    return 1;
  }
  return 0;
}
