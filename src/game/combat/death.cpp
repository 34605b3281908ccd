#include "game/combat/death.h"

#include <cstring>

#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"
#include "world/clock/gameclock.h"
#include "world/loc/location.h"

namespace {

const char kDieScreen[] = "die";

// Processes of the death's events followed at once; past them, those a full
// list cannot take are not followed (the death stays in hand while any of
// the list runs).
enum { kFollowed = 64 };

// A process of the death's events, by its handle and the serial that tells
// it from a later process in the same record.
struct Followed {
  int32_t handle;
  uint32_t serial;
  int32_t event;
};

struct DeathWatch {
  int32_t active;
  int32_t hadEvent;  // a death event ran
  // The death event's processes that ran at the last look: its own, and
  // those started by one of them (a runEvent, or the jumpToEvent whose
  // process ends as the one it starts begins).
  Followed followed[kFollowed];
  int32_t followedCount;
  // The last of them seen to end, and where it stood then (-1 when its
  // record was gone): the line that names an end with the player dead.
  int32_t endedEvent;
  int32_t endedAt;
  int32_t named;     // that end was named
  int32_t showing;   // 1 once the game asked for the Die screen, 2 once it was up
  float dead;        // seconds lain dead
} g_death;

bool listed(const Followed* list, int32_t count, int32_t handle, uint32_t serial) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i].handle == handle && list[i].serial == serial) return true;
  return false;
}

bool runs(const SeProcess* p) { return p && !(p->flags & (SE_PROC_ENDED | SE_PROC_KILLED)); }

struct Look {
  Followed now[kFollowed];
  int32_t count;
  bool added;
};

// Takes a running process that was followed, or that a followed process
// started (the starter may have ended since, in the frame it started it).
int follow(int32_t handle, void* user) {
  Look& look = *static_cast<Look*>(user);
  const SeProcess* p = SE_getProcess(handle);
  if (!runs(p) || look.count == kFollowed || listed(look.now, look.count, handle, p->serial)) return 0;
  const bool ours = listed(g_death.followed, g_death.followedCount, handle, p->serial) ||
                    listed(g_death.followed, g_death.followedCount, p->starter, p->starterSerial) ||
                    listed(look.now, look.count, p->starter, p->starterSerial);
  if (!ours) return 0;
  look.now[look.count++] = {handle, p->serial, p->event};
  look.added = true;
  return 0;
}

// Follows the death's events: keeps those that run, takes in those they
// started, and notes where the last that ended stood. Whether one runs. A
// process started in a frame first runs in the next, so each is seen
// running at least once, after the frame its starter started it in.
bool followEvents() {
  Look look = {};
  look.added = true;
  for (int32_t pass = 0; look.added && pass < kFollowed; ++pass) {
    look.added = false;
    SE_forEachProcess(follow, &look);
  }
  for (int32_t i = 0; i < g_death.followedCount; ++i) {
    const Followed& f = g_death.followed[i];
    if (listed(look.now, look.count, f.handle, f.serial)) continue;
    const SeProcess* p = SE_getProcess(f.handle);
    g_death.endedEvent = f.event;
    g_death.endedAt = p && p->serial == f.serial ? p->position : -1;
  }
  std::memcpy(g_death.followed, look.now, sizeof look.now);
  g_death.followedCount = look.count;
  return look.count > 0;
}

// A checkpoint load or a change of location asked or under way: what it
// brings takes the death in hand.
bool elsewhereInHand() {
  const GameMainState& s = IV_mainState;
  return g_gameHooks.level.IV_isCheckpointActive() || g_gameHooks.level.TP_isSwitching() ||
         BE_isLocationChanging() || s.segmentChanging || s.nextScreenRequested || s.hubReturnRequested;
}

// Names the death's events ended with the player dead and no Die screen
// shown: at the line the last one ended (at an instruction, stop or a
// command that ended it, that line; run past its end, the line of its last
// instruction), else naming its file.
void nameEnded() {
  const SeEvent* event = SE_getEvent(g_death.endedEvent);
  if (!event) return;
  const char* what = "the death event ended with the player dead and no Die screen shown; the game shows it";
  if (g_death.endedAt >= 0 && event->lines && event->codeSize >= 8) {
    // Past the end, back to the start of the last instruction: the line
    // table holds a line at each instruction's start only.
    int32_t at = (g_death.endedAt < event->codeSize ? g_death.endedAt : event->codeSize - 8) / 8 * 8;
    while (at > 0 && event->lines[at / 8] == 0) at -= 8;
    SE_reportAtInstruction(event, at, "%s", what);
    return;
  }
  char file[FILE_PATH_SIZE];
  FILE_userPath(event->file ? event->file : SE_getEventName(g_death.endedEvent), file, sizeof file);
  DEBUG_output("SE ERROR: %s: %s\n", file, what);
}

}  // namespace

void DEATH_reset() {
  std::memset(&g_death, 0, sizeof g_death);
  g_death.endedEvent = -1;
  g_death.endedAt = -1;
}

void DEATH_watch(int32_t process) {
  DEATH_reset();
  g_death.active = 1;
  if (const SeProcess* p = SE_getProcess(process)) {
    g_death.hadEvent = 1;
    g_death.followed[0] = {process, p->serial, p->event};
    g_death.followedCount = 1;
  }
}

void DEATH_update() {
  if (!g_death.active) return;
  if (IV_livePlayerMask() != 0) {
    DEATH_reset();
    return;
  }
  const bool eventsRun = followEvents();
  GameUiHooks& ui = g_gameHooks.ui;
  void* die = ui.UI_findScreen(kDieScreen);
  const bool dieUp = die && ui.UI_getCurrentScreen() == die;
  if (g_death.showing) {
    // The screen's choice, once it has been entered (entering clears the
    // last one): continue reloads the checkpoint, as the death event does,
    // unless a load is under way already; quit ends the level from the
    // screen itself.
    if (dieUp) g_death.showing = 2;
    if (g_death.showing < 2) return;
    switch (g_gameHooks.front.SCREEN_getDieResult()) {
      case 1:
        if (!g_gameHooks.level.IV_isCheckpointActive()) g_gameHooks.level.IV_cmdLoadCheckpoint(nullptr, 0);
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
  // A death event shows the screen: its own command reads the choice.
  if (dieUp) {
    DEATH_reset();
    return;
  }
  g_death.dead += g_clockTiming.step;
  if (eventsRun || elsewhereInHand()) return;
  if (g_death.hadEvent && !g_death.named) {
    g_death.named = 1;
    nameEnded();
  }
  if (g_death.dead < DEATH_DIE_SCREEN_DELAY) return;
  if (!ui.UI_gotoScreen(kDieScreen)) {
    DEATH_reset();
    return;
  }
  g_death.showing = 1;
}
