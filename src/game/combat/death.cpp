#include "game/combat/death.h"

#include <cstring>

#include "game/hooks/hooks.h"
#include "game/player/player.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"
#include "world/clock/gameclock.h"

namespace {

const char kDieScreen[] = "die";

struct DeathWatch {
  int32_t active;
  int32_t process;   // the death event's process, -1 for none
  uint32_t serial;   // its serial, so that a reused record is not taken for it
  int32_t event;     // its event
  int32_t ended;     // the process was seen to end (and was named)
  int32_t showing;   // 1 once the game asked for the Die screen, 2 once it was up
  float dead;        // seconds lain dead
} g_death;

const SeProcess* deathProcess() {
  const SeProcess* p = SE_getProcess(g_death.process);
  return p && p->serial == g_death.serial ? p : nullptr;
}

// Names the death event that ended with the player dead and no Die screen
// shown, with the line it ended at when its process is still at hand.
void nameEnded(const SeProcess* p) {
  const SeEvent* event = SE_getEvent(g_death.event);
  if (!event) return;
  const char* what = "the death event ended with the player dead and no Die screen shown; the game shows it";
  if (p && event->file && event->lines) {
    // At an instruction (stop, or a command that ended it) that line; run
    // past its end, the line of its last instruction.
    const int32_t slot = p->position < event->codeSize ? p->position / 8 : event->codeSize / 8 - 1;
    const int32_t line = slot >= 0 ? event->lines[slot] : 0;
    if (line > 0 && line < 0xffff) {
      FILE_reportAtLine("SE ERROR", event->file, line, "%s", what);
      return;
    }
  }
  char file[FILE_PATH_SIZE];
  FILE_userPath(event->file ? event->file : SE_getEventName(g_death.event), file, sizeof file);
  DEBUG_output("SE ERROR: %s: %s\n", file, what);
}

}  // namespace

void DEATH_reset() {
  std::memset(&g_death, 0, sizeof g_death);
  g_death.process = -1;
  g_death.event = -1;
}

void DEATH_watch(int32_t process) {
  DEATH_reset();
  g_death.active = 1;
  if (const SeProcess* p = SE_getProcess(process)) {
    g_death.process = process;
    g_death.serial = p->serial;
    g_death.event = p->event;
  }
}

int DEATH_isWatching() { return g_death.active; }

void DEATH_update() {
  if (!g_death.active) return;
  if (IV_livePlayerMask() != 0) {
    DEATH_reset();
    return;
  }
  GameUiHooks& ui = g_gameHooks.ui;
  void* die = ui.UI_findScreen(kDieScreen);
  const bool dieUp = die && ui.UI_getCurrentScreen() == die;
  if (g_death.showing) {
    // The screen's choice, once it has been entered (entering clears the
    // last one): continue reloads the checkpoint, as the death event does;
    // quit ends the level from the screen itself.
    if (dieUp) g_death.showing = 2;
    if (g_death.showing < 2) return;
    switch (g_gameHooks.front.SCREEN_getDieResult()) {
      case 1:
        g_gameHooks.level.IV_cmdLoadCheckpoint(nullptr, 0);
        DEATH_reset();
        break;
      case 2:
        DEATH_reset();
        break;
      default:
        // Taken away undecided by something else: nothing more to do.
        if (!dieUp) DEATH_reset();
        break;
    }
    return;
  }
  // The death event shows the screen: its own command reads the choice.
  if (dieUp) {
    DEATH_reset();
    return;
  }
  g_death.dead += g_clockTiming.step;
  const SeProcess* p = deathProcess();
  const bool running = p && !(p->flags & (SE_PROC_ENDED | SE_PROC_KILLED));
  if (g_death.process >= 0 && !running && !g_death.ended) {
    g_death.ended = 1;
    nameEnded(p);
  }
  if (running || g_death.dead < DEATH_DIE_SCREEN_DELAY) return;
  if (!ui.UI_gotoScreen(kDieScreen)) {
    DEATH_reset();
    return;
  }
  g_death.showing = 1;
}
