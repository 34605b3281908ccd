// Turns a particle library written as text into a ".psy" file.
//
//   psytext <library.psy.txt> <library.psy>
//
// One statement a line; '#' starts a comment. A group section opens with
// "group", a system section with "system"; the lines after belong to the
// last group or system. Curves take the "key" lines that follow them, in
// index order.
//
//   library <name>                      the library's name
//   format <n>                          the format word (default 0; 1 is refused by the game)
//   group <name>
//     radiusscale <s>                   bounding-radius scale (0 reads as 0.8)
//     centre <x> <y> <z>
//   system <name>
//     particles <n>                     particles to create
//     life <frames>                     -1 endless (default 60)
//     preage <percent>
//     size <base> [variation]
//     gravity <g>  damping <d>  growth <g>
//     restart <mode>                    above 0: loops again when its group ends
//     flags <bits>                      1 loop, 2 gravity, 4 damping, 8 growth, 0x80, 0x100, 0x800 ...
//     shape <type> [mode <m>] [dir <d>] 1 point, 2 line, 3 point list, 4 quad, 5 ellipse,
//                                       6 box, 7 sphere, 9 polyline, 10 linked segments
//     angles <az centre> <polar centre> <az spread> <polar spread>   radians
//     speed <min> <max>
//     point <x> <y> <z>                 the shape's points in order (at most 32)
//     radius <r>                        sphere
//     sprite <width> <height> <texture>
//     modes <size> <scale> <colour> <spin>
//     spin <min> <max> [byspeed <s>] [startangle <degrees>]
//     fullspeed <speed>  keeparea <0|1>  blend <source> <destination>
//     frames <mode> <step>
//     frame <left> <top> <right> <bottom>
//     curve <emission|size|scale|red|green|blue|alpha> <linear|bspline|catmullrom> <range end>
//           [constant <c>]
//     key <x> <value> [second value]
//     force <path|attract|line|wander|vortex> [off]
//     strength range lead killradius jitter pull keepdirection lookahead maxdistance
//     axial swirl vortexradius speedfactor speedlimit <number>
//     moving kill endmode nearstart period segments <whole number>
//
// Example, sparks from a point:
//   group Sparks
//   system spark
//     particles 50
//     life 30
//     shape 1
//     angles 0 0 6.28 1
//     speed 0.05 0.1
//     point 0 0 1
//     curve emission linear 10
//     key 0 5
//     key 10 0
#include <cstdio>
#include <string>
#include <vector>

#include "psy_writer.h"
#include "streamfile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psytext <library.psy.txt> <library.psy>\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!TOOLS_readFile(argv[1], &bytes)) {
    std::fprintf(stderr, "psytext: cannot read %s\n", argv[1]);
    return 1;
  }
  PsyLibrary lib;
  std::string error;
  const std::string text(bytes.begin(), bytes.end());
  if (!PSY_fromText(text.c_str(), &lib, &error)) {
    std::fprintf(stderr, "psytext: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!TOOLS_writeFile(argv[2], PSY_build(lib))) {
    std::fprintf(stderr, "psytext: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
