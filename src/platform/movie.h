// The movie concern of the platform layer: a decoder of movie files that
// reads the caller's bytes and hands out pictures and sound.
//
// The caller owns the bytes and gives them through a PfMovieIo (read, seek,
// size); no file name reaches a decoder, so names resolve through the
// caller's own file layer. A driver opens a movie over that reader and hands
// out, on the calling thread, one picture at a time as A8R8G8B8 rows (bytes
// B, G, R, A in memory) with its presentation time, and the movie's sound as
// interleaved 16-bit stereo at the rate asked for at open.
//
// Drivers: "ffmpeg" (platform/ffmpeg/, present when the build found the
// decoder libraries) and "none" (opens nothing). Tests install scripted
// drivers with PF_movieSetDriver.
#pragma once
#include <cstdint>

// The caller's bytes. Each function gets `user` back.
struct PfMovieIo {
  void* user;
  // Reads up to `size` bytes from the current position into `out`: the bytes
  // read, 0 at the end, -1 on an error.
  int32_t (*read)(void* user, uint8_t* out, int32_t size);
  // Moves to `offset` bytes from the start: the new position, -1 when it
  // cannot.
  int64_t (*seek)(void* user, int64_t offset);
  // The size in bytes, -1 when unknown.
  int64_t (*size)(void* user);
};

// What an open movie is.
struct PfMovieInfo {
  uint32_t width, height;   // pixels of every picture, 1 to PF_MOVIE_MAX_SIDE
  uint32_t framePeriodUs;   // microseconds between pictures
  uint32_t audioRate;       // the movie's own sound: frames per second, 0 without sound
  uint32_t audioChannels;   // its channels, 0 without sound
};

enum : uint32_t { PF_MOVIE_MAX_SIDE = 4096 };

// nextFrame results.
enum : int32_t { PF_MOVIE_END = -1, PF_MOVIE_NOT_YET = 0, PF_MOVIE_FRAME = 1 };

struct PfMovie;

struct PfMovieDriver {
  const char* name;
  // Opens the movie the reader holds; `outputRate` is the rate readAudio is
  // to give (0: the sound is not wanted). Null when the bytes are no movie
  // the driver plays, hold no pictures or pictures of a side of 0 or above
  // PF_MOVIE_MAX_SIDE.
  PfMovie* (*open)(const PfMovieIo* io, uint32_t outputRate, PfMovieInfo* info);
  // The next picture: PF_MOVIE_FRAME with `pixels` (valid until the next call
  // on the movie), the distance between rows in bytes and the presentation
  // time in microseconds from the movie's start; PF_MOVIE_NOT_YET when this
  // call made none (try again); PF_MOVIE_END at the end, and when the movie
  // cannot be read on.
  int32_t (*nextFrame)(PfMovie* movie, const uint8_t** pixels, int32_t* pitch, int64_t* timeUs);
  // Up to `frames` stereo frames of 16-bit sound into `out` (interleaved
  // left, right): the frames given, 0 when none is ready or at the end.
  uint32_t (*readAudio)(PfMovie* movie, int16_t* out, uint32_t frames);
  // Back to the start: 1, or 0 when the movie cannot go back.
  int (*rewind)(PfMovie* movie);
  void (*close)(PfMovie* movie);
};

// The driver that opens nothing.
extern const PfMovieDriver PF_noMovie;
#if defined(EMBER_HAVE_FFMPEG)
extern const PfMovieDriver PF_ffmpegMovie;
#endif

// The driver of that name ("ffmpeg", "none"), null when the build has none.
const PfMovieDriver* PF_movieFindDriver(const char* name);
// The driver movies are opened with: the one installed, else "ffmpeg" where
// the build has it, else "none".
const PfMovieDriver* PF_movieDriver();
// Installs a driver (tests: a scripted one); null goes back to the default.
void PF_movieSetDriver(const PfMovieDriver* driver);

// A reader over bytes in memory (the caller keeps them alive while a movie
// reads them).
struct PfMovieMemory {
  const uint8_t* data;
  int64_t size;
  int64_t position;
};
// Fills `io` to read `memory`, which starts at position 0.
void PF_movieMemoryIo(PfMovieMemory* memory, const uint8_t* data, int64_t size, PfMovieIo* io);
