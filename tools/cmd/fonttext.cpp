// Turns a bitmap font written as text into a font ".wff" file.
//
//   fonttext <in.font.txt> <out.wff>
//
// The text gives the line height ("height <n>"), the line gap ("gap <n>")
// and each glyph ("glyph <code> <advance> <left> <top>") followed by its
// image as rows of "#" and "."; tools/font_writer.h says the details. The
// images are packed into a power-of-two A8R8G8B8 atlas.
#include <cstdio>
#include <string>
#include <vector>

#include "font_writer.h"
#include "streamfile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fonttext <in.font.txt> <out.wff>\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!TOOLS_readFile(argv[1], &bytes)) {
    std::fprintf(stderr, "fonttext: cannot read %s\n", argv[1]);
    return 1;
  }
  FontwDesc font;
  std::string error;
  if (!FONTW_fromText(std::string(bytes.begin(), bytes.end()), &font, &error)) {
    std::fprintf(stderr, "fonttext: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!TOOLS_writeFile(argv[2], FONTW_write(font))) {
    std::fprintf(stderr, "fonttext: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
