#include "game/combat/death.h"

#include <cstdio>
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
// it from a later process in the same record; `chain` for the death event's
// own process and those its chain jumped to.
struct Followed {
  int32_t handle;
  uint32_t serial;
  int32_t event;
  int32_t chain;
};

// Where the watch stands.
enum Phase : int32_t {
  kWatching,   // the player lies dead, no Die has come
  kEventDie,   // a Die the death's events showed is up
  kContinued,  // that Die was left by Continue: the events should bring the player back
  kGameDie,    // the game asked for its own Die screen
  kReloading,  // the game asked for a checkpoint load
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
  int32_t named;         // the events' end was named
  int32_t refusalNamed;  // a load of the game's that brought no one back was named
  Phase phase;
  int32_t dieSeen;  // the game's Die was up
  float dead;       // seconds lain dead
  float held;       // seconds the events held the death without their chain, or since Continue
} g_death;

const Followed* find(const Followed* list, int32_t count, int32_t handle, uint32_t serial) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i].handle == handle && list[i].serial == serial) return &list[i];
  return nullptr;
}

bool runs(const SeProcess* p) { return p && !(p->flags & (SE_PROC_ENDED | SE_PROC_KILLED)); }

struct Look {
  Followed now[kFollowed];
  int32_t count;
  bool added;
};

// Takes a running process that was followed, or that a followed process
// started (the starter may have ended since, in the frame it started it).
// It belongs to the chain when it did, or when a jump of the chain's
// started it.
int follow(int32_t handle, void* user) {
  Look& look = *static_cast<Look*>(user);
  const SeProcess* p = SE_getProcess(handle);
  if (!runs(p) || look.count == kFollowed || find(look.now, look.count, handle, p->serial)) return 0;
  const Followed* was = find(g_death.followed, g_death.followedCount, handle, p->serial);
  const Followed* starter = find(g_death.followed, g_death.followedCount, p->starter, p->starterSerial);
  if (!starter) starter = find(look.now, look.count, p->starter, p->starterSerial);
  if (!was && !starter) return 0;
  const int32_t chain = was ? was->chain : starter->chain && (p->flags & SE_PROC_HANDED_ON) != 0;
  look.now[look.count++] = {handle, p->serial, p->event, chain};
  look.added = true;
  return 0;
}

// What of the death's events runs: its chain, any of them, and the one that
// holds the death (the first outside the chain, else the chain's) with where
// it stands.
struct Running {
  bool chain;
  bool any;
  int32_t holder;
  int32_t holderAt;
  bool holderStarted;  // started by the chain, not the chain's own
};

// Follows the death's events: keeps those that run, takes in those they
// started, and notes where the last that ended stood. A process started in
// a frame first runs in the next, so each is seen running at least once,
// after the frame its starter started it in.
Running followEvents() {
  Look look = {};
  look.added = true;
  for (int32_t pass = 0; look.added && pass < kFollowed; ++pass) {
    look.added = false;
    SE_forEachProcess(follow, &look);
  }
  for (int32_t i = 0; i < g_death.followedCount; ++i) {
    const Followed& f = g_death.followed[i];
    if (find(look.now, look.count, f.handle, f.serial)) continue;
    const SeProcess* p = SE_getProcess(f.handle);
    g_death.endedEvent = f.event;
    g_death.endedAt = p && p->serial == f.serial ? p->position : -1;
  }
  std::memcpy(g_death.followed, look.now, sizeof look.now);
  g_death.followedCount = look.count;
  Running running = {false, look.count > 0, -1, -1, false};
  for (int32_t i = 0; i < look.count; ++i) {
    const Followed& f = look.now[i];
    running.chain = running.chain || f.chain;
    if (running.holder >= 0 && (running.holderStarted || f.chain)) continue;
    running.holder = f.event;
    running.holderAt = SE_getProcess(f.handle)->position;
    running.holderStarted = !f.chain;
  }
  return running;
}

// A checkpoint load or a change of location asked or under way: what it
// brings takes the death in hand.
bool elsewhereInHand() {
  const GameMainState& s = IV_mainState;
  return g_gameHooks.level.IV_isCheckpointActive() || g_gameHooks.level.TP_isSwitching() ||
         BE_isLocationChanging() || s.segmentChanging || s.nextScreenRequested || s.hubReturnRequested;
}

// Names `what` at the line of an event that stood at `at` (at an
// instruction, stop or a command that ended it, that line; run past its
// end, the line of its last instruction; -1 when not known), else naming
// its file.
void nameAt(int32_t eventHandle, int32_t at, const char* what) {
  const SeEvent* event = SE_getEvent(eventHandle);
  if (!event) return;
  if (at >= 0 && event->lines && event->codeSize >= 8) {
    // Past the end, back to the start of the last instruction: the line
    // table holds a line at each instruction's start only.
    at = (at < event->codeSize ? at : event->codeSize - 8) / 8 * 8;
    while (at > 0 && event->lines[at / 8] == 0) at -= 8;
    SE_reportAtInstruction(event, at, "%s", what);
    return;
  }
  char file[FILE_PATH_SIZE];
  FILE_userPath(event->file ? event->file : SE_getEventName(eventHandle), file, sizeof file);
  DEBUG_output("SE ERROR: %s: %s\n", file, what);
}

// Names the death's events that left the player dead, once: where the last
// one ended, or, when one still runs past the bound, where it stands. `end`
// says what they failed to do, `instead` what the game does.
void nameEnd(const Running& running, const char* end, const char* instead) {
  if (g_death.named) return;
  g_death.named = 1;
  if (!g_death.hadEvent) return;
  char what[512];
  if (running.holder >= 0) {
    std::snprintf(what, sizeof what, "%s: this event%s still runs %g s on with the player dead; %s", end,
                  running.holderStarted ? ", started by the death event," : "",
                  static_cast<double>(DEATH_HOLD_SECONDS), instead);
    nameAt(running.holder, running.holderAt, what);
    return;
  }
  std::snprintf(what, sizeof what, "%s; %s", end, instead);
  nameAt(g_death.endedEvent, g_death.endedAt, what);
}

// Asks for the checkpoint unless a load is under way, and waits for it.
void reload() {
  if (!g_gameHooks.level.IV_isCheckpointActive()) g_gameHooks.level.IV_cmdLoadCheckpoint(nullptr, 0);
  g_death.phase = kReloading;
}

// Shows the game's own Die screen; without it there is nothing more to do.
void showDie() {
  if (!g_gameHooks.ui.UI_gotoScreen(kDieScreen)) {
    DEATH_reset();
    return;
  }
  g_death.phase = kGameDie;
  g_death.dieSeen = 0;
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
    g_death.followed[0] = {process, p->serial, p->event, 1};
    g_death.followedCount = 1;
  }
}

void DEATH_update() {
  if (!g_death.active) return;
  if (IV_livePlayerMask() != 0) {
    DEATH_reset();
    return;
  }
  const Running running = followEvents();
  GameUiHooks& ui = g_gameHooks.ui;
  void* die = ui.UI_findScreen(kDieScreen);
  const bool dieUp = die && ui.UI_getCurrentScreen() == die;
  const int32_t choice = g_gameHooks.front.SCREEN_getDieResult();
  const float step = g_clockTiming.step;
  g_death.dead += step;
  if (g_death.phase == kGameDie) {
    // The screen's choice, once it has been entered (entering clears the
    // last one): continue reloads the checkpoint, as the death event does,
    // unless a load is under way already; quit ends the level from the
    // screen itself.
    if (dieUp) g_death.dieSeen = 1;
    if (!g_death.dieSeen) return;
    if (choice == 1) reload();
    // Quit, or taken away undecided by something else: nothing more to do.
    else if (choice == 2 || !dieUp) DEATH_reset();
    return;
  }
  // A Die the death's events show: their own command reads the choice.
  if (dieUp) {
    g_death.phase = kEventDie;
    return;
  }
  const bool inHand = elsewhereInHand();
  switch (g_death.phase) {
    case kEventDie:
      // Quit ends the level from the screen itself.
      if (choice == 2) {
        DEATH_reset();
        return;
      }
      g_death.phase = kContinued;
      g_death.held = 0.0f;
      [[fallthrough]];
    case kContinued:
      if (inHand) return;
      if (running.any) {
        g_death.held += step;
        if (g_death.held < DEATH_HOLD_SECONDS) return;
      }
      nameEnd(running, "the death event's Die was left by Continue and the player still lies dead",
              "the game loads the checkpoint");
      reload();
      return;
    case kReloading:
      if (inHand) return;
      // The load brought no one back: the save queue refused it, or there
      // is no checkpoint to load.
      if (!g_death.refusalNamed) {
        g_death.refusalNamed = 1;
        DEBUG_output("Die screen: the checkpoint load Continue asked for did not bring the player back (the save "
                     "queue refused it, or there is no checkpoint); the game shows the Die screen again\n");
      }
      showDie();
      return;
    default:
      break;
  }
  if (inHand || running.chain) return;
  if (running.any) {
    g_death.held += step;
    if (g_death.held < DEATH_HOLD_SECONDS) return;
  }
  nameEnd(running, "the death event ended with the player dead and no Die screen shown", "the game shows it");
  if (g_death.dead < DEATH_DIE_SCREEN_DELAY) return;
  showDie();
}
