// One 640 x 480 picture of a writer-made movie: decoded by the "ffmpeg"
// driver, converted to A8R8G8B8, uploaded and drawn on the headless device,
// beside the floor of a plain copy of the picture's bytes. Each reports its
// time as a share of the movie's frame period (33.3 ms) in the counter
// "of_period".
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "headless_device.h"
#include "movie_writer.h"
#include "platform/movie.h"
#include "shell/file/file.h"
#include "standalone.h"
#include "ui/media/moviedraw.h"

namespace {

constexpr double kPeriodSeconds = 1.0 / 30.0;

struct Rig {
  std::vector<uint8_t> bytes;
  const PfMovieDriver* driver = nullptr;

  Rig() {
    driver = PF_movieFindDriver("ffmpeg");
    if (!driver) return;
    standalone::prepareMemory(PF_allocRoot, 96u << 20);
    FILE_configure();
    sysfile_configure();
    standalone::startLocksAndMemory();
    FILE_init();
    sysfile_init();
    standalone::startHeadlessRenderer(32u << 20);
    MovieDesc d;
    d.width = 640;
    d.height = 480;
    d.frames = 60;
    d.audioRate = 0;
    if (!MOVIE_write(d, &bytes)) std::abort();
    if (!MOVIEDRAW_open(640, 480)) std::abort();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void reportShare(benchmark::State& state) {
  state.counters["of_period"] =
      benchmark::Counter(kPeriodSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MovieDecodeAndDraw(benchmark::State& state) {
  Rig& r = rig();
  if (!r.driver) {
    state.SkipWithError("built without FFmpeg's libraries");
    return;
  }
  PfMovieMemory memory;
  PfMovieIo io;
  PF_movieMemoryIo(&memory, r.bytes.data(), static_cast<int64_t>(r.bytes.size()), &io);
  PfMovieInfo info;
  PfMovie* movie = r.driver->open(&io, 0, &info);
  if (!movie) {
    state.SkipWithError("the movie does not open");
    return;
  }
  for (auto _ : state) {
    const uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int64_t time = 0;
    int32_t got = r.driver->nextFrame(movie, &pixels, &pitch, &time);
    if (got == PF_MOVIE_END) {
      // Round again, outside the timing.
      state.PauseTiming();
      r.driver->rewind(movie);
      got = r.driver->nextFrame(movie, &pixels, &pitch, &time);
      state.ResumeTiming();
    }
    if (got == PF_MOVIE_FRAME) MOVIEDRAW_frame(pixels, pitch);
  }
  r.driver->close(movie);
  reportShare(state);
}
BENCHMARK(BM_MovieDecodeAndDraw)->Unit(benchmark::kMillisecond);

// The floor: the picture's bytes copied once, as an upload must at least.
void BM_MoviePictureCopy(benchmark::State& state) {
  std::vector<uint8_t> from(640 * 480 * 4, 0x5A), to(640 * 480 * 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  reportShare(state);
}
BENCHMARK(BM_MoviePictureCopy)->Unit(benchmark::kMillisecond);

}  // namespace
