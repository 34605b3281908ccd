// Feeds arbitrary bytes to the "ffmpeg" movie driver as a movie in memory,
// played through the blocking movie loop on the headless device and sound
// under the manual clock: the result is 7 (not opened), 0 (skipped) or 2
// (completed), never anything else and never a crash. A skip key goes down
// after 300 pictures asked for, so that a long movie ends too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "fuzz_setup.h"
#include "platform/clock.h"
#include "platform/headless/gfx.h"
#include "platform/headless/input.h"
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
#include "shell/input/keyboard.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"
#include "shell/sys/startup.h"
#include "ui/media/video.h"

namespace {

enum { kScanSpace = 57, kSkipAfter = 300 };

const uint8_t* g_data = nullptr;
size_t g_size = 0;
int g_asked = 0;
PfMovieMemory g_memory;
const PfMovieDriver* g_ffmpeg = nullptr;

// The file the player opens is a stand-in: the driver reads the input.
PfMovie* fuzzOpen(const PfMovieIo*, uint32_t rate, PfMovieInfo* info) {
  PfMovieIo io;
  PF_movieMemoryIo(&g_memory, g_data, static_cast<int64_t>(g_size), &io);
  return g_ffmpeg->open(&io, rate, info);
}
int32_t fuzzNext(PfMovie* m, const uint8_t** pixels, int32_t* pitch, int64_t* timeUs) {
  if (++g_asked == kSkipAfter) PF_headlessKey(kScanSpace, 1);
  return g_ffmpeg->nextFrame(m, pixels, pitch, timeUs);
}
uint32_t fuzzAudio(PfMovie* m, int16_t* out, uint32_t frames) { return g_ffmpeg->readAudio(m, out, frames); }
int fuzzRewind(PfMovie* m) { return g_ffmpeg->rewind(m); }
void fuzzClose(PfMovie* m) { g_ffmpeg->close(m); }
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
  static const bool ready = [] {
    g_ffmpeg = PF_movieFindDriver("ffmpeg");
    return g_ffmpeg && start();
  }();
  if (!ready || size > (1u << 20)) return 0;
  g_data = data;
  g_size = size;
  g_asked = 0;
  const int32_t r = VIDEO_playMovie("fuzz", VIDEO_SKIPPABLE);
  if (r != VIDEO_OPEN_FAILED && r != VIDEO_SKIPPED && r != VIDEO_COMPLETED) std::abort();
  // The keyboard takes a new press again after its first delay.
  PF_headlessKeysUp();
  PF_clockAdvance(KEYB_FIRST_DELAY_MS);
  INPUT_update();
  return 0;
}
