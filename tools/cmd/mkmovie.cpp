// Writes a movie of flat-coloured pictures, each coding its index, with a
// sine tone.
//
//   mkmovie <out.wmv> [width height frames [sound-rate]]
//
// Defaults: 64 x 48, 30 pictures at 30 per second, sound at 44100 frames per
// second (0: none).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "movie_writer.h"
#include "streamfile.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: mkmovie <out.wmv> [width height frames [sound-rate]]\n");
    return 2;
  }
  MovieDesc desc;
  if (argc >= 5) {
    desc.width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    desc.height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    desc.frames = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  }
  if (argc == 6) desc.audioRate = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
  std::vector<uint8_t> bytes;
  if (!MOVIE_write(desc, &bytes)) {
    std::fprintf(stderr, "mkmovie: cannot encode the movie%s\n", MOVIE_canWrite() ? "" : " (built without FFmpeg)");
    return 1;
  }
  if (!TOOLS_writeFile(argv[1], bytes)) {
    std::fprintf(stderr, "mkmovie: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
