// The demo movies, apart from the rest of the demo tree: their writer links
// the FFmpeg encoder libraries, which only the movie tools, tests and
// benchmarks take into their process.
#include "demo_writer.h"
#include "movie_writer.h"
#include "streamfile.h"

int DEMO_writeMovies(const std::string& programDir, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!MOVIE_write(DEMO_movieDesc(), &bytes)) {
    *error = MOVIE_canWrite() ? "the movie writer refused the demo movie" : "built without a movie encoder";
    return 0;
  }
  for (const std::string& name : DEMO_movieNames()) {
    const std::string path = programDir + "/" + name + ".wmv";
    if (!TOOLS_writeFile(path.c_str(), bytes)) {
      *error = path + ": cannot write";
      return 0;
    }
  }
  return 1;
}
