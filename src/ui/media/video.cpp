#include "ui/media/video.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/movie.h"
#include "render/device/device.h"
#include "render/draw/renderstate.h"
#include "shell/file/file.h"
#include "shell/input/input.h"
#include "shell/input/keyboard.h"
#include "shell/input/pad.h"
#include "shell/msg/msg.h"
#include "shell/msg/timer.h"
#include "shell/sound/sound.h"
#include "shell/sound/soundstream.h"
#include "shell/sys/plat.h"
#include "shell/sys/thread.h"
#include "ui/media/moviedraw.h"

namespace {

enum : uint32_t { kSoundChunk = 2048 };

// The keys that skip a movie: space, enter and escape.
const int32_t kSkipKeys[] = {32, KEY_ENTER, KEY_ESCAPE};

struct VideoState {
  int32_t playing;
  uint32_t mode;
  int32_t hookAdded;
  void* window;
  char path[VIDEO_PATH_MAX + 1];

  const PfMovieDriver* driver;
  PfMovie* movie;
  PfMovieInfo info;
  FileRecord* file;
  PfMovieIo io;

  // The clock: the sound stream's frames when it plays, else the platform's.
  int32_t sound;
  uint32_t soundRate;
  uint64_t soundBase;
  uint64_t startUs;

  // The next picture, decoded and waiting for its time.
  int32_t pending;
  const uint8_t* pixels;
  int32_t pitch;
  int64_t pendingUs;
  int64_t shownUs;  // time of the last picture shown, -1 before the first
  int64_t decodedUs;  // latest time of the pictures decoded, 0 before the first
  int32_t ended;    // the driver has no more pictures
  int32_t deviceReady;

  int16_t held[kSoundChunk * 2];
  uint32_t heldAt, heldFrames;
};

VideoState g_video;

// The window hook a movie adds once: it handles no message.
void ignoreMessage(void*, uint32_t, intptr_t, intptr_t) {}

int32_t fileRead(void* user, uint8_t* out, int32_t size) {
  return FILE_read(static_cast<FileRecord*>(user), out, size);
}
int64_t fileSeek(void* user, int64_t offset) {
  if (offset < 0 || offset > INT32_MAX) return -1;
  return FILE_seek(static_cast<FileRecord*>(user), static_cast<int32_t>(offset), FILE_SEEK_SET);
}
int64_t fileSize(void* user) { return FILE_getSize(static_cast<FileRecord*>(user)); }

int64_t movieTimeUs() {
  if (g_video.sound)
    return static_cast<int64_t>((SOUND_streamPlayed() - g_video.soundBase) * 1000000 / g_video.soundRate);
  return static_cast<int64_t>(TIME_getUs() - g_video.startUs);
}

void restartClock() {
  g_video.startUs = TIME_getUs();
  g_video.soundBase = g_video.sound ? SOUND_streamPlayed() : 0;
  g_video.pending = 0;
  g_video.ended = 0;
  g_video.shownUs = -1;
  g_video.decodedUs = 0;
  g_video.heldAt = g_video.heldFrames = 0;
}

// Moves the movie's sound into the stream while it has room.
void feedSound() {
  if (!g_video.sound) return;
  for (;;) {
    if (!g_video.heldFrames) {
      g_video.heldAt = 0;
      g_video.heldFrames = g_video.driver->readAudio(g_video.movie, g_video.held, kSoundChunk);
      if (!g_video.heldFrames) return;
    }
    const uint32_t n = SOUND_streamWrite(g_video.held + g_video.heldAt * 2, g_video.heldFrames);
    g_video.heldAt += n;
    g_video.heldFrames -= n;
    if (g_video.heldFrames) return;
  }
}

// The end of the pictures: round again in loop mode, else closed.
int32_t complete() {
  if ((g_video.mode & VIDEO_LOOP) && g_video.driver->rewind(g_video.movie)) {
    restartClock();
    return VIDEO_COMPLETED;
  }
  VIDEO_close();
  return VIDEO_COMPLETED;
}

void sleepUs(uint32_t us) {
  if (!us) return;
  if (PF_clockIsManual()) {
    PF_clockAdvanceUs(us);
    return;
  }
  THREAD_sleepMs((us + 999) / 1000);
}

}  // namespace

int32_t VIDEO_open(const char* name) {
  g_video.window = PLAT_getWindow();
  if (!g_video.hookAdded) {
    MSG_send("WIN_REGMESS_HANDLER", reinterpret_cast<void*>(ignoreMessage));
    g_video.hookAdded = 1;
  }
  if (!name) return VIDEO_OPEN_FAILED;
  // A movie that cannot be opened is skipped; one line names its file.
  if (std::strlen(name) + 4 > VIDEO_PATH_MAX) {
    FILE_reportNotLoaded("movie", name, "the name is too long");
    return VIDEO_OPEN_FAILED;
  }
  std::snprintf(g_video.path, sizeof g_video.path, "%s.wmv", name);

  g_video.file = FILE_open(g_video.path, FILE_MODE_READ | FILE_MODE_BUFFERED);
  if (!g_video.file) {
    FILE_reportUnreadable("movie", g_video.path);
    return VIDEO_OPEN_FAILED;
  }
  g_video.io = PfMovieIo{g_video.file, fileRead, fileSeek, fileSize};
  g_video.driver = PF_movieDriver();
  const uint32_t rate = SOUND_streamDeviceRate();
  g_video.movie = g_video.driver->open(&g_video.io, rate, &g_video.info);
  const bool played = g_video.movie && g_video.info.width && g_video.info.height &&
                      g_video.info.width <= PF_MOVIE_MAX_SIDE && g_video.info.height <= PF_MOVIE_MAX_SIDE;
  if (!played || !MOVIEDRAW_open(g_video.info.width, g_video.info.height)) {
    FILE_reportNotLoaded("movie", g_video.path, "%s",
                         played ? "no texture for its pictures" : "the file is damaged or of a format not played here");
    VIDEO_close();
    return VIDEO_OPEN_FAILED;
  }
  if (g_video.info.audioRate && rate && SOUND_streamOpen(rate, 2)) {
    g_video.sound = 1;
    g_video.soundRate = rate;
    SOUND_streamSetVolume(sound_levelOfVolume(SOUND_getMusicVolume()));
  }
  g_video.deviceReady = 1;
  g_video.playing = 1;
  restartClock();
  return 0;
}

int32_t VIDEO_poll() {
  if (!g_video.playing || !g_video.movie) return VIDEO_NOT_OPEN;
  feedSound();
  const int64_t period = g_video.info.framePeriodUs;
  // Bounded: a movie that decodes nothing still gives the loop its pass.
  for (int tries = 0; tries < 16; tries++) {
    const int64_t now = movieTimeUs();
    if (!g_video.pending) {
      if (g_video.ended) {
        // The last picture keeps the screen for its period.
        if (g_video.shownUs >= 0 && now < g_video.shownUs + period) return 0;
        return complete();
      }
      const int32_t r = g_video.driver->nextFrame(g_video.movie, &g_video.pixels, &g_video.pitch, &g_video.pendingUs);
      if (r == PF_MOVIE_END) {
        g_video.ended = 1;
        continue;
      }
      if (r != PF_MOVIE_FRAME) continue;
      // A stamp far past the pictures before is damaged: no picture waits
      // longer than VIDEO_MAX_GAP_US after the latest of them. One far
      // before them is late, and leaves that latest time as it was.
      const int64_t latest = g_video.decodedUs + VIDEO_MAX_GAP_US;
      if (g_video.pendingUs > latest) g_video.pendingUs = latest;
      if (g_video.pendingUs > g_video.decodedUs) g_video.decodedUs = g_video.pendingUs;
      g_video.pending = 1;
      feedSound();
    }
    if (g_video.pendingUs > now) return 0;
    g_video.pending = 0;
    // Two periods late: decoded, not drawn, and the next one is looked at.
    if (g_video.pendingUs <= now - 2 * period) continue;
    if (g_video.deviceReady) MOVIEDRAW_frame(g_video.pixels, g_video.pitch);
    g_video.shownUs = g_video.pendingUs;
    return 0;
  }
  return 0;
}

int32_t VIDEO_close() {
  if (g_video.movie) g_video.driver->close(g_video.movie);
  g_video.movie = nullptr;
  if (g_video.file) FILE_close(g_video.file);
  g_video.file = nullptr;
  if (g_video.sound) SOUND_streamClose();
  g_video.sound = 0;
  g_video.pending = 0;
  MOVIEDRAW_close();
  g_video.playing = 0;
  return 0;
}

void VIDEO_reset() { g_video.playing = 0; }

void VIDEO_update() {}

uint32_t video_waitUs() {
  if (!g_video.playing || !g_video.movie) return 0;
  const int64_t now = movieTimeUs();
  int64_t due;
  if (g_video.pending) {
    due = g_video.pendingUs;
  } else if (g_video.ended && g_video.shownUs >= 0) {
    due = g_video.shownUs + g_video.info.framePeriodUs;
  } else {
    return 0;
  }
  int64_t wait = due - now;
  if (wait <= 0) return 0;
  if (g_video.sound) {
    // The audio clock moves in whole frames: wait until the frame that
    // reaches the time has been played.
    wait += 1000000 / g_video.soundRate + 1;
  }
  return wait > VIDEO_MAX_WAIT_US ? VIDEO_MAX_WAIT_US : static_cast<uint32_t>(wait);
}

uint32_t video_modeFlags() { return g_video.mode; }
int video_isPlaying() { return g_video.playing; }

int32_t VIDEO_playMovie(const char* name, uint32_t flags) {
  VIDEO_close();
  VIDEO_reset();
  g_video.mode = flags | 2;
  int32_t result = VIDEO_open(name);
  if (result == 0) {
    const uint32_t repeat = KEYB_getRepeatDelay();
    KEYB_setRepeatDelay(VIDEO_REPEAT_DELAY_MS);
    const bool skippable = (flags & VIDEO_SKIPPABLE) != 0;
    const uint32_t closes = PLAT_getCloseRequests();
    for (;;) {
      plat_pumpMessages();
      if (PLAT_getCloseRequests() != closes) {
        result = VIDEO_SKIPPED;
        break;
      }
      g_video.deviceReady = HX_deviceCheck();
      result = VIDEO_poll();
      bool skipped = false;
      if (skippable) {
        INPUT_update();
        skipped = PAD_getPressed(-1) != 0;
        for (int32_t key : kSkipKeys) skipped = skipped || KEYB_wasPressed(key);
      }
      if (result == 0 || result == VIDEO_COMPLETED) VIDEO_update();
      if (result != 0) break;
      if (skipped) {
        result = VIDEO_SKIPPED;
        break;
      }
      sleepUs(video_waitUs());
    }
    KEYB_setRepeatDelay(repeat);
    // The press that skipped does not reach the game.
    INPUT_update();
    PAD_clear(-1);
    KEYB_reset();
  }
  VIDEO_close();
  HX_stateReset();
  return result;
}
