// Plays arbitrary bytes through our movie layer (ui/media/video.cpp and
// moviedraw.cpp: the blocking movie loop on the headless device and sound
// under the manual clock): the result is 7 (not opened), 0 (skipped) or 2
// (completed), never anything else and never a crash. A skip key goes down
// after 300 pictures asked for, so that a long movie ends too.
//
// One input in 64 (fuzzsetup::oneIn64) is a movie in memory for the "ffmpeg"
// driver. Every other input is the script of a stand-in driver, whose answers
// are read from the input in the order the layer asks (the decoder
// libraries' start and end are nearly all of a real movie's time), and whose
// movie is skipped after 20 ms on the clock: the sound mixer's work and the
// passes of the loop follow the time played.
// Little-endian; bytes past the end read as 0, except that a call that finds
// no byte left answers the end (no picture, no sound).
//   0      flags: 1 open fails; 2 sides as they are (may be 0 or above
//          4096), else each side is (value & 63) + 1; 4 rewind fails;
//          8 the movie is played in loop mode
//   1..2   width (u16), 3..4 height (u16)
//   5..8   frame period in microseconds (u32), kept to at most a second as
//          the real driver does
//   9..12  sound rate (u32; 0: no sound), 13 channels
//   then one record for each call, in the order of the calls:
//   picture asked for: a byte `op`: op & 3 is 0 not yet, 1 or 2 a picture,
//          3 the end; for a picture, op & 4: the time follows as an i64,
//          else an i16 follows, the time after the last in steps of 64 us;
//          op >> 3: bytes of padding after each row, in fours; the pixels
//          are all op.
//   sound asked for: a byte n: 255 gives all the frames asked for, else
//          the least of 16 n and those asked for.
// A rewind starts the records again. Pictures stop (the end) once 16 MiB of
// them were handed out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "fuzz_setup.h"
#include "platform/clock.h"
#include "platform/headless/gfx.h"
#include "platform/headless/input.h"
#include "platform/headless/sound.h"
#include "platform/headless/window.h"
#include "platform/movie.h"
#include "render/core/frameclock.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/device/options.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/database.h"
#include "render/resources/stream.h"
#include "shell/input/input.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"
#include "shell/sys/startup.h"
#include "ui/media/video.h"

namespace {

enum { kScanSpace = 57, kSkipAfter = 300, kScriptMs = 20 };

const uint8_t* g_data = nullptr;
size_t g_size = 0;
int g_asked = 0;
PfMovieMemory g_memory;
const PfMovieDriver* g_ffmpeg = nullptr;

enum : uint8_t { kOpenFails = 1, kRawSides = 2, kRewindFails = 4, kLoop = 8 };
enum : size_t { kHeaderBytes = 14, kPictureBudget = 16u << 20 };

bool g_pressed = false;
void pressSkip(void*) {
  PF_headlessKey(kScanSpace, 1);
  g_pressed = true;
}

// The stand-in driver's movie: one at a time, over the input.
struct Script {
  size_t at;
  uint8_t flags;
  PfMovieInfo info;
  int64_t lastUs;
  size_t handedOut;
  std::vector<uint8_t> pixels;
  bool open;
};
Script g_script;
PfMovie* const kScriptMovie = reinterpret_cast<PfMovie*>(&g_script);

bool left() { return g_script.at < g_size; }
uint64_t take(int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++, g_script.at++) v |= static_cast<uint64_t>(left() ? g_data[g_script.at] : 0) << (8 * i);
  return v;
}

PfMovie* scriptOpen(uint32_t, PfMovieInfo* info) {
  g_script.at = 0;
  g_script.flags = static_cast<uint8_t>(take(1));
  const uint32_t w = static_cast<uint32_t>(take(2)), h = static_cast<uint32_t>(take(2));
  const bool raw = g_script.flags & kRawSides;
  g_script.info.width = raw ? w : (w & 63) + 1;
  g_script.info.height = raw ? h : (h & 63) + 1;
  g_script.info.framePeriodUs = static_cast<uint32_t>(take(4) % (VIDEO_MAX_GAP_US + 1));
  g_script.info.audioRate = static_cast<uint32_t>(take(4));
  g_script.info.audioChannels = static_cast<uint32_t>(take(1));
  g_script.lastUs = 0;
  g_script.handedOut = 0;
  if (g_script.flags & kOpenFails) return nullptr;
  *info = g_script.info;
  g_script.open = true;
  return kScriptMovie;
}

int32_t scriptNext(const uint8_t** pixels, int32_t* pitch, int64_t* timeUs) {
  if (!left()) return PF_MOVIE_END;
  const uint8_t op = static_cast<uint8_t>(take(1));
  if ((op & 3) == 0) return PF_MOVIE_NOT_YET;
  if ((op & 3) == 3) return PF_MOVIE_END;
  // A step wraps around at the ends of the range.
  const int64_t us =
      (op & 4) ? static_cast<int64_t>(take(8))
               : static_cast<int64_t>(static_cast<uint64_t>(g_script.lastUs) +
                                      static_cast<uint64_t>(static_cast<int16_t>(take(2)) * int64_t{64}));
  const size_t row = static_cast<size_t>(g_script.info.width) * 4 + (op >> 3) * 4u;
  const size_t bytes = row * g_script.info.height;
  if (bytes > kPictureBudget - g_script.handedOut) return PF_MOVIE_END;
  g_script.handedOut += bytes;
  g_script.pixels.assign(bytes, op);
  g_script.lastUs = us;
  *pixels = g_script.pixels.data();
  *pitch = static_cast<int32_t>(row);
  *timeUs = us;
  return PF_MOVIE_FRAME;
}

uint32_t scriptAudio(int16_t* out, uint32_t frames) {
  if (!left()) return 0;
  const uint32_t n = static_cast<uint32_t>(take(1));
  const uint32_t given = n == 255 || 16 * n > frames ? frames : 16 * n;
  std::memset(out, n, given * 2 * sizeof(int16_t));
  return given;
}

int scriptRewind() {
  if (g_script.flags & kRewindFails) return 0;
  g_script.at = kHeaderBytes;
  g_script.lastUs = 0;
  return 1;
}

// The file the player opens is a stand-in: the driver reads the input.
PfMovie* fuzzOpen(const PfMovieIo*, uint32_t rate, PfMovieInfo* info) {
  if (!g_ffmpeg) return scriptOpen(rate, info);
  PfMovieIo io;
  PF_movieMemoryIo(&g_memory, g_data, static_cast<int64_t>(g_size), &io);
  return g_ffmpeg->open(&io, rate, info);
}
int32_t fuzzNext(PfMovie* m, const uint8_t** pixels, int32_t* pitch, int64_t* timeUs) {
  if (++g_asked == kSkipAfter) pressSkip(nullptr);
  if (m == kScriptMovie) return scriptNext(pixels, pitch, timeUs);
  return g_ffmpeg->nextFrame(m, pixels, pitch, timeUs);
}
uint32_t fuzzAudio(PfMovie* m, int16_t* out, uint32_t frames) {
  return m == kScriptMovie ? scriptAudio(out, frames) : g_ffmpeg->readAudio(m, out, frames);
}
int fuzzRewind(PfMovie* m) { return m == kScriptMovie ? scriptRewind() : g_ffmpeg->rewind(m); }
void fuzzClose(PfMovie* m) {
  if (m == kScriptMovie) {
    if (!g_script.open) std::abort();  // closed twice
    g_script.open = false;
    return;
  }
  g_ffmpeg->close(m);
}
const PfMovieDriver kFuzzDriver = {"fuzz", fuzzOpen, fuzzNext, fuzzAudio, fuzzRewind, fuzzClose};

void smallMemory() { SYS_setMemoryConfig(0, 16 << 20, 0); }
int acceptModeChange(void*) { return 1; }

// The shell as the start-up brings it up, the renderer's device, the input
// devices and sound, in a fresh working folder.
bool start() {
  if (access("/dev/shm", W_OK | X_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/ember-fuzz-movie-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) return false;
  PF_clockSetManual(1);
  PF_selectBackend("headless");
  PF_headlessReset(nullptr);
  SysGameHooks game = {};
  game.appInfo = smallMemory;
  SYS_setGameHooks(&game);
  SYS_init();
  HX_LIBCONFIG config = {4 << 20, nullptr, 0};
  hx_setLibConfig(&config);
  if (!HX_poolCreate()) return false;
  HX_streamInit();
  DB_init();
  hx_frameClockInit();
  const PlatHookFn table[PLAT_HOOK_COUNT] = {nullptr, nullptr, acceptModeChange};
  PLAT_installHooks("HX", table);
  PLAT_requestDisplayMode(640, 480, 32, 0);
  if (!plat_createWindow(nullptr)) return false;
  PF_headlessGfxUseProfile("gl-default");
  hx_deviceReset0();
  hx_optionsDefaults();
  hx_presentInit();
  hx_renderStateInit();
  if (HX_apiStart() != 0) return false;
  // The mixer's work follows the frames played: a quarter of the usual rate.
  PF_headlessSoundSetRate(11025);
  SOUND_init(2 << 20);
  SYS_frameSync();
  std::ofstream("fuzz.wmv") << 'm';
  PF_movieSetDriver(&kFuzzDriver);
  return true;
}

}  // namespace

// A quarantine of 32 MiB instead of AddressSanitizer's 256: each input
// allocates and frees from 1 to some 15 MiB inside the decoder libraries, so
// with the default the freed blocks stay out of use for a hundred inputs and
// more, and every input's blocks come from pages the process has not touched
// yet (page faults, the allocator's fill of fresh pages); and each leak check
// libFuzzer runs after an input scans the whole quarantine. 32 MiB still holds
// more than the largest input frees, so a use after free within an input is
// caught as before.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

// The entropic schedule's bookkeeping (a look-up of every feature an input
// reaches) was an eighth of each input's time: see fuzzsetup::defaultFlags.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::defaultFlags(argc, argv, {"-entropic=0"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const PfMovieDriver* ffmpeg = PF_movieFindDriver("ffmpeg");
  static const bool ready = ffmpeg && start();
  if (!ready || size > (1u << 20)) return 0;
  g_data = data;
  g_size = size;
  g_asked = 0;
  // One in 64 through the decoder libraries, the rest through the script.
  g_ffmpeg = fuzzsetup::oneIn64(data, size) ? ffmpeg : nullptr;
  const uint32_t flags = !g_ffmpeg && size && (data[0] & kLoop) ? VIDEO_SKIPPABLE | VIDEO_LOOP : VIDEO_SKIPPABLE;
  const uint32_t timer = g_ffmpeg ? 0 : PF_timerArm(kScriptMs, pressSkip, nullptr);
  const int32_t r = VIDEO_playMovie("fuzz", flags);
  if (timer) PF_timerCancel(timer);
  if (r != VIDEO_OPEN_FAILED && r != VIDEO_SKIPPED && r != VIDEO_COMPLETED) std::abort();
  // Every movie the driver opened was closed.
  if (g_script.open) std::abort();
  // The key goes up, so that the next press is a new one.
  if (g_pressed) {
    PF_headlessKeysUp();
    INPUT_update();
    g_pressed = false;
  }
  return 0;
}
