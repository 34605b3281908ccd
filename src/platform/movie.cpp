/*
 * Chooses the driver that movies are opened with and supplies a reader over bytes in memory. An
 * installed driver goes before the built-in default. The reader's callbacks share one
 * PfMovieMemory, passed back as their user pointer, so that struct must outlive the use of the
 * PfMovieIo.
 */
#include "platform/movie.h"

#include <cstring>

namespace {

PfMovie* noneOpen(const PfMovieIo*, uint32_t, PfMovieInfo*) { return nullptr; }
int32_t noneNextFrame(PfMovie*, const uint8_t**, int32_t*, int64_t*) { return PF_MOVIE_END; }
uint32_t noneReadAudio(PfMovie*, int16_t*, uint32_t) { return 0; }
int noneRewind(PfMovie*) { return 0; }
void noneClose(PfMovie*) {}

const PfMovieDriver* g_installed = nullptr;

int32_t memoryRead(void* user, uint8_t* out, int32_t size) {
  auto* m = static_cast<PfMovieMemory*>(user);
  if (size < 0) return -1;
  int64_t left = m->size - m->position;
  if (left <= 0) return 0;
  // The comparison is made in 64 bits and narrowed only when left is below size, so data over 2 GB
  // cannot overflow the count. With 2 bytes left, a request for 4 gives 2.
  const int32_t n = left < size ? static_cast<int32_t>(left) : size;
  std::memcpy(out, m->data + m->position, static_cast<size_t>(n));
  m->position += n;
  return n;
}

int64_t memorySeek(void* user, int64_t offset) {
  auto* m = static_cast<PfMovieMemory*>(user);
  // An offset equal to size is accepted, and the next read answers 0. A refused seek leaves the
  // position as it was.
  if (offset < 0 || offset > m->size) return -1;
  m->position = offset;
  return offset;
}

int64_t memorySize(void* user) { return static_cast<PfMovieMemory*>(user)->size; }

}  // namespace

const PfMovieDriver PF_noMovie = {"none", noneOpen, noneNextFrame, noneReadAudio, noneRewind, noneClose};

const PfMovieDriver* PF_movieFindDriver(const char* name) {
  if (!name) return nullptr;
#if defined(EMBER_HAVE_FFMPEG)
  if (std::strcmp(name, PF_ffmpegMovie.name) == 0) return &PF_ffmpegMovie;
#endif
  if (std::strcmp(name, PF_noMovie.name) == 0) return &PF_noMovie;
  return nullptr;
}

const PfMovieDriver* PF_movieDriver() {
  if (g_installed) return g_installed;
#if defined(EMBER_HAVE_FFMPEG)
  return &PF_ffmpegMovie;
#else
  return &PF_noMovie;
#endif
}

void PF_movieSetDriver(const PfMovieDriver* driver) { g_installed = driver; }

void PF_movieMemoryIo(PfMovieMemory* memory, const uint8_t* data, int64_t size, PfMovieIo* io) {
  memory->data = data;
  memory->size = size < 0 ? 0 : size;
  memory->position = 0;
  io->user = memory;
  io->read = memoryRead;
  io->seek = memorySeek;
  io->size = memorySize;
}
