// Turns a small world collision mesh written as text into a ".wcd" file.
//
//   wcdtext <mesh.txt> <mesh.wcd>
//
// The text has one statement a line; '#' starts a comment. Vertices are
// numbered from 0 in the order they come; a triangle names vertices already
// given, clockwise seen from above (+z).
//
//   name <word>                     the mesh's name (default "mesh")
//   extra <a> <b> <c> <d>           the four extra words (default 0)
//   surfaces on|off                 force the surface chunk in or out (default:
//                                   written when any triangle has tags)
//   vertex <x> <y> <z>
//   tri <a> <b> <c> [tags]
//       tags, any number, in any order:
//         surface <key> <value>     a surface: an integer value, or a float
//                                   value when written with '.', an exponent,
//                                   nan or inf (3.0, 1e2)
//         tag <key>                 a key of tag set A
//         pair <key> <value>        a key and integer value of tag set B
//   Keys are four characters ('watr', 'grnd').
//
// Half-edges, twins and unit normals are computed; each triangle gets its own
// surface record.
//
// Example, a square of ground with water on its upper half:
//   vertex 0 0 0
//   vertex 1 0 0
//   vertex 1 1 0
//   vertex 0 1 0
//   tri 0 2 1 surface grnd 1.0
//   tri 0 3 2 surface watr 1
#include <cstdio>
#include <string>
#include <vector>

#include "streamfile.h"
#include "wcd_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wcdtext <mesh.txt> <mesh.wcd>\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!TOOLS_readFile(argv[1], &bytes)) {
    std::fprintf(stderr, "wcdtext: cannot read %s\n", argv[1]);
    return 1;
  }
  WcdMesh mesh;
  std::string error;
  const std::string text(bytes.begin(), bytes.end());
  if (!WCD_fromText(text.c_str(), &mesh, &error)) {
    std::fprintf(stderr, "wcdtext: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!TOOLS_writeFile(argv[2], WCD_build(mesh))) {
    std::fprintf(stderr, "wcdtext: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
