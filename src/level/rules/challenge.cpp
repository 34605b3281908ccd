/*
 * Runs scripted arena challenges: script commands record what a stage needs as items in one block
 * list, and a repeated command then plays the stage frame by frame until it is won or lost.
 * Message handlers count enemy spawns and deaths into the objective items, and the per-frame
 * checks compare those counts with the targets. The commands, the handlers, the location hook and
 * the camera callback meet in one global state, whose nested stage record is wiped between stages
 * while the items last until a clean-up. A script starts the challenge, names the arena, opens a
 * stage, adds its groups, spawners, modifiers and objectives, and then runs it. A reset from
 * outside does the same clean-up and ends the script processes of the event that started the
 * challenge.
 */
#include "level/rules/challenge.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "enemies/core/enemy.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "game/player/playercmds.h"
#include "game/player/update.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/helpers/cameras.h"
#include "level/helpers/helper.h"
#include "level/rules/ingame.h"
#include "level/spawn/manager.h"
#include "render/scene/camera.h"
#include "script/core/script.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "world/camera/camera.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

// kEnemyKind is compared with a class's typeCode and decides whether an objective is judged by
// message counts or by walking the entity list. kMaxArgs sizes the arrays that readValues fills.
enum { kEnemyKind = 2, kMaxArgs = SE_MAX_ARGS, kSpecialCamera = 0 };

constexpr float kStageCountdown = 10.0f;
// The pause between a stage being decided and cmdGo letting the script go on.
constexpr float kOverSeconds = 1.0f;
constexpr float kSpinDistance = 10.0f;
constexpr float kSpinHeight = 5.0f;
constexpr float kSpinLookHeight = 1.0f;
// Radians added on each ChalSpin call, not scaled by frame time: 6.2831853 / 0.03 gives a full
// turn in about 210 calls.
constexpr float kSpinStep = 0.03f;
constexpr float kTwoPi = 6.2831853f;

// The progress of one stage, wiped as a whole by clearStage. The flags are set in the order
// prepared, started, failed or completed, overHandled, finished, and updateStage relies on that
// order. The result stays readable after the stage until the next wipe.
struct StageRecord {
  int32_t failed;
  int32_t completed;
  int32_t infoDone;
  int32_t finished;
  int32_t infoShown;
  int32_t started;
  int32_t prepared;
  int32_t overHandled;
  int32_t victoryStarted;
  int32_t noStageText;
  // A running total of the frames in which spawnersFinished held; at 4 updateStage sets
  // spawnersDone, which then stays set for the stage.
  int32_t spawnersDoneFrames;
  int32_t spawnersDone;
  int32_t infoWaitFrames;  // frames the info screen has stayed current
  void* infoScreen;  // the info screen shown, while waiting on it
};

// Commands that wait are run again each time they answer SE_RESULT_REPEAT, so whatever they must
// remember between runs lives here and not in locals.
struct ChalState {
  int32_t initialised;
  // Owned here: created by CHAL_init and destroyed by CHAL_shutdown. A null list is treated as
  // empty by forItems, newItem and freeItems.
  BLOCKLIST* items;
  int32_t number;
  int32_t second;
  // Holds -1 until cmdWinText gives a value; startNum sets it back to -1.
  int32_t winText;
  int32_t running;
  // Set by CHAL_reset and cleared by startNum; while it is set, stopped() makes the commands that
  // ask it end their script.
  int32_t ended;
  char arena[3][CHAL_ARENA_CHARS];
  // Set by arenaHook once the location is entered; updateStage does nothing before that.
  int32_t arenaEntered;
  // Stays set for the whole challenge, so later stages are played in the arena already pushed.
  int32_t arenaPushed;
  // Splits cmdEnd into a clean-up run and a leaving run, and keeps CHAL_reset from cleaning up a
  // second time.
  int32_t cleanedUp;
  int32_t resultScreen;
  void* resultShown;  // the result screen shown, while waiting on it
  int32_t resultWaitFrames;
  char eventName[CHAL_EVENT_CHARS];
  // The event that ran the start command, or -1 when there is none; CHAL_reset ends the processes
  // that belong to it.
  int32_t event;
  int32_t stage;
  // A copy of rec.completed taken by cmdGo, so the answer outlives clearStage and can still be
  // asked for in a later stage.
  int32_t lastCompleted;
  // Shared by the pause at the end of a stage and the wait in cmdVictory, which do not run at the
  // same time.
  float countdown;
  int32_t managerCount;
  // The first managerCount entries are valid. prepareStage fills them from the spawner items, and
  // cleanupStage empties them.
  EntityRec* managers[CHAL_MAX_MANAGERS];
  // Zero or less means the stage has no time limit.
  int32_t limit;
  float elapsed;
  int32_t limitGlobal;
  int32_t paused;
  float spinAngle;
  StageRecord rec;
  // Also written when an objective is merely not met yet, so it has a meaning only while
  // rec.failed is set, which CHAL_getResults checks first.
  int32_t failCode;
  ChallengeItem failItem;
  int32_t handlers;
};
ChalState g_chal;

// A scripted-event argument as read by the letter its row expects.
struct ChalValue {
  int32_t letter;  // 'F', 'I' or 'S'
  int32_t i;
  float f;
  const char* s;  // the caller's text, copied into an item before the command returns
};

float frameTime() { return g_clockTiming.step; }

EntityRec* firstPlayer() {
  EntityRec* found = nullptr;
  IV_forPlayers([&found](EntityRec* e) {
    if (!found) found = e;
  });
  return found;
}

void setNoInput(int32_t value) {
  IV_forPlayers([value](EntityRec* p) { PLAYER_setStateBit(p, PSB_NO_INPUT, value); });
}

// Visits the items by index until the list has no more. The callback must not free items, since
// the walk would then step over one; freeItems handles removal.
template <typename Fn>
void forItems(Fn fn) {
  if (!g_chal.items) return;
  for (int32_t i = 0;; ++i) {
    ChallengeItem* it = static_cast<ChallengeItem*>(BLOCKLIST_getUsed(g_chal.items, i));
    if (!it) break;
    fn(it);
  }
}

// Returns null when there is no list or no free block, so callers test the result. The block is
// zeroed, so a new item has empty names, no entity and counts of 0.
ChallengeItem* newItem(int32_t type) {
  if (!g_chal.items) return nullptr;
  ChallengeItem* it = static_cast<ChallengeItem*>(BLOCKLIST_alloc(g_chal.items));
  if (!it) return nullptr;
  std::memset(it, 0, sizeof *it);
  it->type = type;
  return it;
}

// Frees the items for which keep answers false, in list order.
template <typename Keep>
void freeItems(Keep keep) {
  if (!g_chal.items) return;
  for (int32_t i = 0;;) {
    ChallengeItem* it = static_cast<ChallengeItem*>(BLOCKLIST_getUsed(g_chal.items, i));
    if (!it) break;
    if (keep(it)) {
      // The index moves on only past a kept item; after a free the same index is asked again,
      // where the next used item is then expected.
      ++i;
    } else {
      BLOCKLIST_free(g_chal.items, it);
    }
  }
}

void copyName(char* to, const char* from, size_t capacity) { STR_copyN(to, from ? from : "", static_cast<int32_t>(capacity)); }

// The members of a group, gathered first: messages sent to them may change it.
bool isGroup(EntityRec* e) {
  // The class is checked first because helper data is read only for entities with physicalIndex 0.
  return e && e->cls && e->cls->physicalIndex == 0 && HELPER_base(e)->kind == HELPER_KIND_GROUP;
}

// Gives an empty vector for null or for an entity that is not a group, so callers can loop over
// the result of a failed lookup without a test.
std::vector<EntityRec*> members(EntityRec* group) {
  std::vector<EntityRec*> out;
  if (!isGroup(group)) return out;
  HELPER_groupForEach(
      group,
      [](EntityRec* m, void* user) {
        static_cast<std::vector<EntityRec*>*>(user)->push_back(m);
        return 0;
      },
      &out);
  return out;
}

// False for null and for entities without game data: the physicalIndex test has to come before
// GAME_ext is read.
bool isDead(EntityRec* e) { return e && e->cls && e->cls->physicalIndex == 1 && (GAME_ext(e)->gameFlags & GAMEFLAG_DEAD); }
bool isEnemy(EntityRec* e) { return e && e->cls && e->cls->typeCode == kEnemyKind; }

// An enemy's death animation has finished; other members count once dead.
bool deathAnimFinished(EntityRec* e) {
  if (isEnemy(e)) return (ENEMY_data(e)->status & ENEMY_ST_DEAD) != 0;
  return isDead(e);
}

// Null when the entity has no manager data; members() turns that into an empty loop.
EntityRec* managerGroup(EntityRec* manager) {
  SpawnManagerData* m = SPM_manager(manager);
  return m ? ENEMY_refGet(&m->group) : nullptr;
}

void clearStage() { g_chal.rec = StageRecord{}; }

// Compares without regard to case. An unknown or null name aborts when fatal is set and otherwise
// gives -1.
int32_t stateByName(const char* name, bool fatal) {
  static const struct {
    const char* name;
    int32_t state;
  } kStates[] = {{"Dead", CHAL_STATE_DEAD},
                 {"Alive", CHAL_STATE_ALIVE},
                 {"DeadHerc", CHAL_STATE_DEAD_HERC},
                 {"DeadPlutonian", CHAL_STATE_DEAD_PLUTONIAN},
                 {"DeadJovian", CHAL_STATE_DEAD_JOVIAN}};
  for (const auto& s : kStates)
    if (name && strcasecmp(name, s.name) == 0) return s.state;
  if (fatal) DEBUG_ABORT("Challenge Objective: Unrecognised state '%s'\n", name ? name : "");
  return -1;
}

// A null or unknown name gives 0, the same value a zeroed item has.
int32_t lookByName(const char* name) {
  if (!name) return 0;
  if (strcasecmp(name, "Fire") == 0) return 4;
  if (strcasecmp(name, "Shade") == 0) return 3;
  if (strcasecmp(name, "Electric") == 0) return 5;
  return 0;
}

// "on" 1, "off" 0; anything else is fatal with the row's text.
int32_t onOff(const char* text, const char* fatal) {
  if (text && strcasecmp(text, "on") == 0) return 1;
  if (text && strcasecmp(text, "off") == 0) return 0;
  DEBUG_ABORT(fatal, text ? text : "");
  return 0;
}

// --- Handlers ----------------------------------------------------------------

template <bool Died>
int onEnemy(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  // One body serves both messages: Died is true for ENEMY_DEATH_ANIM_FINISHED and false for
  // ENEMY_SPAWN. Deaths are therefore counted when the animation ends, not when health runs out.
  EntityRec* e = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (!e || !e->cls) return 0;
  // Only entities with physicalIndex 1 carry the game data that names their group; for others the
  // group stays null and no group objective matches.
  EntityRec* group = e->cls->physicalIndex == 1 ? GAME_ext(e)->group : nullptr;
  int32_t magic = 0;
  if (Died && isEnemy(e)) magic = ENEMY_data(e)->attackerMagicKind;
  forItems([&](ChallengeItem* it) {
    // Classes match by type code, not by name, so an objective on one enemy class counts all
    // classes that share its code. A group objective can match only after prepareStage has found
    // its entity.
    const bool match = (it->type == CHAL_ITEM_CLASS_OBJ && it->classKind == e->cls->typeCode) ||
                       (it->type == CHAL_ITEM_GROUP_OBJ && it->entity && it->entity == group);
    if (!match) return;
    if (!Died) {
      it->spawned++;
      return;
    }
    it->died++;
    // The range test protects the four-entry array. A death with kind 2 raises both died and
    // diedByMagic[2]; a kind outside 0 to 3 raises died alone.
    if (magic >= 0 && magic < 4) it->diedByMagic[magic]++;
  });
  return 0;
}

void addHandlers() {
  // Without this flag a second start would register the handlers twice, and each spawn and death
  // would count double.
  if (g_chal.handlers) return;
  MSG_addHandler(onEnemy<true>, ENEMY_DEATH_ANIM_FINISHED, MSG_HANDLER_RAW);
  MSG_addHandler(onEnemy<false>, ENEMY_SPAWN, MSG_HANDLER_RAW);
  g_chal.handlers = 1;
}

void removeHandlers() {
  if (!g_chal.handlers) return;
  MSG_removeHandler(onEnemy<true>, ENEMY_DEATH_ANIM_FINISHED);
  MSG_removeHandler(onEnemy<false>, ENEMY_SPAWN);
  g_chal.handlers = 0;
}

// --- Players -----------------------------------------------------------------

// Every player that does not own its current weapon moves to its next owned
// one (with action 0 in stage 1).
void settleWeapons() {
  IV_forPlayers([](EntityRec* p) {
    PlayerDataBlock* d = PLAYER_data(p);
    // Players who still own what they hold are left alone. The callers have just changed
    // ownership, which may have taken the current weapon away.
    if (!d || PLAYER_ownsWeapon(p, d->weaponKind)) return;
    PLAYER_showWeapons(p);
    PLAYER_nextOwnedWeapon(p);
    PLAYER_attachWeaponModels(p);
    if (g_chal.stage == 1) PLAYER_playAction(p, 0);
  });
}

// The player's position in IV_forPlayers order, or -1 if not found. cleanupStage counts in the
// same order, so the saved ownership goes back to the player it came from.
int32_t playerIndex(EntityRec* p) {
  int32_t index = 0, found = -1;
  IV_forPlayers([&](EntityRec* e) {
    if (e == p) found = index;
    ++index;
  });
  return found;
}

// --- Objectives ----------------------------------------------------------------

void fail(int32_t code, const ChallengeItem* it) {
  g_chal.failCode = code;
  // The item is copied, not pointed to, because the clean-up frees the items while the result may
  // still be asked for. With a null item the older copy stays.
  if (it) g_chal.failItem = *it;
}

// Enemies are judged by the counts onEnemy keeps, other classes by searching the entity list now.
// An unmet objective is recorded through fail() even when the stage goes on, but rec.failed is
// left to the caller.
bool objectiveMet(ChallengeItem* it) {
  bool met = false;
  if (it->classKind == kEnemyKind) {
    // Signed: deaths of enemies from before the stage never make "Alive" pass.
    const int32_t target = it->count == -1 ? it->spawned : it->count;
    // With 5 spawned and 2 died, "Alive" with a count of 3 is met, since 5 - 2 = 3, while "all"
    // asks for 5 and is not. The last three states count only the deaths recorded under magic
    // kinds 1, 2 and 3.
    switch (it->state) {
      case CHAL_STATE_DEAD: met = it->died >= target; break;
      case CHAL_STATE_ALIVE: met = it->spawned - it->died >= target; break;
      case CHAL_STATE_DEAD_HERC: met = it->diedByMagic[1] >= target; break;
      case CHAL_STATE_DEAD_PLUTONIAN: met = it->diedByMagic[2] >= target; break;
      case CHAL_STATE_DEAD_JOVIAN: met = it->diedByMagic[3] >= target; break;
      default: break;
    }
  } else if (IV_globals.entityList) {
    int32_t total = 0, counted = 0;
    for (EntityRec* e = IV_globals.entityList->first; e; e = e->next) {
      if (!e->cls || strcasecmp(e->cls->name, it->name) != 0) continue;
      ++total;
      const bool dead = (GAME_ext(e)->gameFlags & GAMEFLAG_DEAD) != 0;
      // For classes other than enemies, every state but Alive simply means dead.
      if (it->state == CHAL_STATE_ALIVE ? !dead : dead) ++counted;
    }
    // "all" compares with the entities found now, so a class with none in the list passes as 0 ==
    // 0. A fixed count of 2 with 3 of 5 matching passes as well.
    met = it->count == -1 ? counted == total : counted >= it->count;
  }
  if (!met) fail(CHAL_FAIL_OBJECTIVE, it);
  return met;
}

// Returns false when the time has run out. It also drives the timer display, so it has to run in
// each frame of play.
bool tickTimer() {
  if (g_chal.limit <= 0) {
    g_gameHooks.front.HUD_showChalTimer(0);
    return true;
  }
  g_gameHooks.front.HUD_showChalTimer(1);
  // The display gets the time left: a limit of 90 with 30.5 elapsed shows 59.5.
  g_gameHooks.front.HUD_setChalTime(static_cast<float>(g_chal.limit) - g_chal.elapsed);
  // A passive animation or a pause stops the count but leaves the timer on screen.
  if (g_gameHooks.ui.CSM_isPassiveAnimationActive() || g_chal.paused) return true;
  g_chal.elapsed += frameTime();
  if (g_chal.elapsed <= static_cast<float>(g_chal.limit)) return true;
  // Held at the limit so that the time left is 0 and not negative; the next step that counts goes
  // over the limit again.
  g_chal.elapsed = static_cast<float>(g_chal.limit);
  return false;
}

// The checks run in a fixed order and each overwrites failCode, so a later reason wins: if time
// runs out in the frame in which the last player is down, the player's death is reported.
void checkFailure() {
  if (!tickTimer()) {
    fail(CHAL_FAIL_TIME, nullptr);
    g_chal.rec.failed = 1;
  }
  int32_t players = 0, down = 0;
  IV_forPlayers([&](EntityRec* p) {
    ++players;
    // A player counts as down only once the animation has finished too, so the death is played out
    // before the stage is lost.
    if (GAME_ext(p)->health <= 0.0f && PLAYER_getStateBit(p, PSB_ANIM_FINISHED)) ++down;
  });
  // No players at all is a loss; with two players, one down does not end the stage.
  if (players == 0 || down == players) {
    fail(CHAL_FAIL_PLAYER_DIED, nullptr);
    g_chal.rec.failed = 1;
  }
  forItems([](ChallengeItem* it) {
    // An unmet class objective is a failure only after the spawners are done, because until then
    // more enemies may still come. Asking for 10 deaths when just 8 enemies appeared fails here.
    if (it->type == CHAL_ITEM_CLASS_OBJ && g_chal.rec.spawnersDone && !objectiveMet(it)) g_chal.rec.failed = 1;
    // For a group to be kept alive, a single dead member loses the stage, whatever count was
    // given.
    if (it->type == CHAL_ITEM_GROUP_OBJ && it->state == CHAL_STATE_ALIVE) {
      for (EntityRec* m : members(it->entity))
        if (isDead(m)) {
          fail(CHAL_FAIL_PROTECTED_DIED, it);
          g_chal.rec.failed = 1;
          break;
        }
    }
  });
}

// --- Stage -------------------------------------------------------------------

void prepareStage() {
  // Names become entities here and not in the commands, since updateStage calls this only after
  // the arena has been entered.
  g_chal.managerCount = 0;
  forItems([](ChallengeItem* it) {
    switch (it->type) {
      case CHAL_ITEM_GROUP:
        it->entity = ENTITY_findGlobal(it->name);
        for (EntityRec* m : members(it->entity)) MSG_send(ET_ACTIVATE, m);
        break;
      case CHAL_ITEM_SPM:
        it->entity = ENTITY_findGlobal(it->name);
        if (!it->entity) break;
        // The bound keeps the array from overflowing; only the managers stored in it are started
        // and watched by updateStage.
        if (g_chal.managerCount < CHAL_MAX_MANAGERS) g_chal.managers[g_chal.managerCount++] = it->entity;
        // Spawners are held until the info screen is done, when updateStage turns them on.
        SPM_setActive(it->entity, 0);
        if (it->script[0]) SPM_setScriptFileLocked(it->entity, it->script);
        break;
      case CHAL_ITEM_WEAPON_MOD:
        // Applied only now; modWeapon has already noted who owned the weapon, so that cleanupStage
        // can put it back.
        IV_forPlayers([it](EntityRec* p) { PLAYER_setWeaponOwned(p, it->kind, it->on); });
        break;
      case CHAL_ITEM_GROUP_OBJ:
        it->entity = ENTITY_findGlobal(it->name);
        break;
      default:
        break;
    }
  });
  settleWeapons();
}

// True when each manager's script has ended and the members of its group have finished dying. With
// no managers it is true at once.
bool spawnersFinished() {
  for (int32_t i = 0; i < g_chal.managerCount; ++i) {
    EntityRec* m = g_chal.managers[i];
    if (!SPM_isScriptFinished(m)) return false;
    for (EntityRec* e : members(managerGroup(m)))
      if (!deathAnimFinished(e)) return false;
  }
  return true;
}

void killManagedEnemies() {
  for (int32_t i = 0; i < g_chal.managerCount; ++i)
    for (EntityRec* e : members(managerGroup(g_chal.managers[i])))
      if (isEnemy(e)) ENEMY_kill(e, 1);
}

void completionScan() {
  bool all = true;
  forItems([&all](ChallengeItem* it) {
    if (it->type == CHAL_ITEM_CLASS_OBJ) {
      // A fixed count can be met while enemies still arrive, but "all" has to wait for the
      // spawners: after 3 spawned and 3 died the counts agree, although a fourth may follow.
      if (it->count != -1 || g_chal.rec.spawnersDone)
        all = objectiveMet(it) && all;
      else
        all = false;
    } else if (it->type == CHAL_ITEM_GROUP_OBJ && it->state == CHAL_STATE_DEAD) {
      // All members must be dead; an empty or unfound group does not hold the stage back. Groups
      // to be kept alive are not looked at here, as checkFailure watches them.
      for (EntityRec* m : members(it->entity))
        if (!isDead(m)) {
          fail(CHAL_FAIL_GROUP_ALIVE, it);
          all = false;
          break;
        }
    }
  });
  if (!all) return;
  // Set before the remaining enemies are killed, so the stage is already decided when their deaths
  // come in.
  g_chal.rec.completed = 1;
  killManagedEnemies();
}

// A screen of the interface stays current: a null screen or a slot that never
// answers one never holds a wait, and no wait outlasts the level's limit.
bool screenHolds(void* screen, int32_t* frames) {
  if (!screen || g_gameHooks.ui.UI_getCurrentScreen() != screen) return false;
  // The caller owns the frame count and must set it to 0 when it opens the screen, or the wait
  // would end early.
  if (++*frames >= IV_SLOT_WAIT_FRAMES) {
    // No data is at fault here: a screen lost to damaged data is named where
    // its layout is read.
    DEBUG_developerNotice("chal: the screen stayed current for %d frames; going on\n", *frames);
    return false;
  }
  return true;
}

// Called each frame until infoDone is set: the first call opens the screen, the later ones wait
// for it to close.
void showInfoScreen() {
  StageRecord& r = g_chal.rec;
  if (!r.infoShown && !r.infoScreen) {
    if (r.noStageText) {
      r.infoDone = 1;
      return;
    }
    g_gameHooks.front.SCREEN_setChalInfoTextFn(CHAL_fillInfoScreen);
    r.infoWaitFrames = 0;
    r.infoScreen = g_gameHooks.ui.UI_gotoScreen("CHALINFO");
    // Set even if no screen came back; the next call then finds a null screen, stops waiting and
    // lets the stage begin.
    r.infoShown = 1;
    return;
  }
  if (screenHolds(r.infoScreen, &r.infoWaitFrames)) return;
  r.infoScreen = nullptr;
  r.infoShown = 0;
  r.infoDone = 1;
}

// Takes the stage one step further per call: wait for the arena, prepare, show the info screen,
// play, then pause. Players have no input from preparation until the info screen is done.
void updateStage() {
  StageRecord& r = g_chal.rec;
  if (!g_chal.arenaEntered) return;
  if (!r.prepared) {
    prepareStage();
    r.prepared = 1;
    g_chal.countdown = kStageCountdown;
    setNoInput(1);
  }
  if (!r.started) {
    showInfoScreen();
    if (!r.infoDone) return;
    for (int32_t i = 0; i < g_chal.managerCount; ++i) SPM_setActive(g_chal.managers[i], 1);
    r.started = 1;
    r.infoDone = 0;
    setNoInput(0);
    // The checks begin one frame after the spawners are turned on.
    return;
  }
  if (!r.failed && !r.completed) {
    if (!r.spawnersDone && spawnersFinished() && ++r.spawnersDoneFrames >= 4) r.spawnersDone = 1;
    checkFailure();
    // Failure is checked first, so a stage that is lost and won in the same frame counts as lost.
    if (!r.failed) completionScan();
  }
  if (!r.failed && !r.completed) return;
  if (!r.overHandled) {
    g_gameHooks.front.HUD_showChalTimer(0);
    // Done once per stage: the spawners stop, and play is held for kOverSeconds before the stage
    // counts as finished.
    for (int32_t i = 0; i < g_chal.managerCount; ++i) SPM_setActive(g_chal.managers[i], 0);
    g_chal.countdown = kOverSeconds;
    r.overHandled = 1;
    return;
  }
  // Input stays off after the stage; the start of a next stage, cmdEnd or the end of the victory
  // scene gives it back.
  setNoInput(1);
  if (r.finished) return;
  g_chal.countdown -= frameTime();
  if (g_chal.countdown <= 0.0f) {
    r.finished = 1;
    // Leaves a full countdown behind, which cmdVictory uses for kinds that do not set their own.
    g_chal.countdown = kStageCountdown;
  }
}

// Runs on entering the arena and puts the live members of all live groups to sleep, so that
// prepareStage can wake just those the stage names. It then removes itself, which keeps a later
// entry from doing this again.
void arenaHook(LocationBlock*, void*) {
  if (IV_globals.helperList) {
    for (EntityRec* g = IV_globals.helperList->first; g; g = g->next) {
      if (!(g->flags & ENTITY_LIVE) || !isGroup(g)) continue;
      for (EntityRec* m : members(g))
        if ((m->flags & ENTITY_LIVE) && !(m->flags & ENTITY_DORMANT)) MSG_send(ET_DORMANT, m);
    }
  }
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(arenaHook));
  g_chal.arenaEntered = 1;
}

// Undoes a stage while its items still exist, as they hold what has to be restored. It can run
// between stages: saved players and a global time limit are kept, the other items are freed.
void cleanupStage() {
  for (const char* name : {"FMESS_DAMAGED", "FMESS_DAMAGED_INFO", "FIGHT:ATTACK_REQUEST", "FIGHT:ATTACKER_COUNT_NOTIFY"})
    MSG_makeImmediate(name);
  for (int32_t i = 0; i < g_chal.managerCount; ++i) {
    if (EntityRec* group = managerGroup(g_chal.managers[i])) {
      // Each member is killed once: a dormant group no longer drops killed
      // members, so waiting for it to empty would never end.
      for (EntityRec* m : members(group)) MSG_send(ET_KILL, m);
      HELPER_groupReset(group);
    }
    g_chal.managers[i] = nullptr;
  }
  g_chal.managerCount = 0;
  freeItems([](ChallengeItem* it) {
    switch (it->type) {
      case CHAL_ITEM_GROUP:
        for (EntityRec* m : members(it->entity)) {
          if (GAMENT_kind(m) == GAMENT_KIND_BREAKABLE) BRK_setState(m, 1);
          // Puts back to sleep what prepareStage had woken.
          MSG_send(ET_DORMANT, m);
        }
        return false;
      case CHAL_ITEM_SPM:
        if (it->entity) {
          // Restarted first and turned off last, so the manager ends up inactive.
          SPM_restart(it->entity, 1);
          SPM_setActive(it->entity, 0);
        }
        return false;
      case CHAL_ITEM_WEAPON_MOD: {
        int32_t index = 0;
        IV_forPlayers([&](EntityRec* p) {
          // Uses the same player order as modWeapon; players past CHAL_MAX_PLAYERS have nothing
          // saved and are passed over.
          if (index < CHAL_MAX_PLAYERS) PLAYER_setWeaponOwned(p, it->kind, it->owned[index]);
          ++index;
        });
        return false;
      }
      case CHAL_ITEM_TIME:
        // A global limit keeps both its item and its elapsed time, so the clock runs on into the
        // next stage. Otherwise the limit, the clock and a pause are all cleared.
        if (it->global) return true;
        g_chal.limit = 0;
        g_chal.elapsed = 0.0f;
        g_chal.limitGlobal = 0;
        g_chal.paused = 0;
        return false;
      case CHAL_ITEM_SAVED_PLAYER:
        return true;
      default:
        return false;
    }
  });
  settleWeapons();
}

// Clean-up of a challenge ended by chalEnd or from outside.
void cleanupAll() {
  // The handlers go first, so the kills below are not counted into items about to be freed. The
  // items go last, because cleanupStage reads them; this second pass also drops the saved players
  // and the global limit.
  removeHandlers();
  cleanupStage();
  freeItems([](ChallengeItem*) { return false; });
  g_chal.cleanedUp = 1;
}

// --- Commands ----------------------------------------------------------------

void result(int32_t code) { SE_setResult(code); }

void jump(const SeArg& label) {
  SE_setJumpTarget(label.v.i);
  SE_setResult(SE_RESULT_JUMP);
}

// Commands that stop when the challenge was ended from outside.
bool stopped() {
  // The script gets SE_RESULT_END, and the command must return without adding items or touching
  // the stage.
  if (!g_chal.ended) return false;
  result(SE_RESULT_END);
  return true;
}

// The arguments from `first` on, read by the letters the row expects;
// `objective` rows take "all" for an expected integer.
int32_t readValues(const SeArg* args, int32_t count, int32_t first, const char* expected, bool objective,
                   const char* rowName, ChalValue* out) {
  int32_t n = 0;
  for (int32_t i = first; i < count && n < kMaxArgs; ++i, ++n) {
    const SeArg& a = args[i];
    // Without a list of letters, as cmdVictory passes it, the argument's own type is taken.
    const char want = expected && expected[n] ? expected[n] : static_cast<char>(a.letter);
    ChalValue& v = out[n];
    v = ChalValue{};
    switch (a.letter) {
      case 'F':
        v.letter = 'F';
        v.f = static_cast<float>(a.v.d);
        break;
      case 'I':
        // A whole number is accepted where a fraction is expected: 50 for a percentage is read as
        // 50.0.
        v.letter = want == 'F' ? 'F' : 'I';
        v.i = a.v.i;
        v.f = static_cast<float>(a.v.i);
        break;
      case 'S':
      case 'U':
        v.letter = 'S';
        v.s = a.letter == 'S' ? a.v.s : nullptr;
        if (objective && want == 'I') {
          if (!v.s || strcasecmp(v.s, "all") != 0)
            DEBUG_ABORT("Challenge Objective: %s - argument %d is the wrong type\n", rowName ? rowName : "", n);
          v.letter = 'I';
          // -1 is the count that objectiveMet and completionScan take to mean "all".
          v.i = -1;
        }
        break;
      default:
        if (objective)
          DEBUG_ABORT("Unsupported challenge objective argument type '%c' arg %d\n", a.letter, n);
        DEBUG_ABORT("Unsupported challenge modifier argument type '%c' arg %d\n", a.letter, n);
    }
  }
  return n;
}

// These three readers make missing arguments harmless to the rows: text gives null, integer 0 and
// real 0.0. integer() cuts fractions off, so 2.9 becomes 2.
const char* text(const ChalValue* v, int32_t n, int32_t i) { return i < n && v[i].letter == 'S' ? v[i].s : nullptr; }
int32_t integer(const ChalValue* v, int32_t n, int32_t i) { return i < n ? (v[i].letter == 'F' ? static_cast<int32_t>(v[i].f) : v[i].i) : 0; }
float real(const ChalValue* v, int32_t n, int32_t i) { return i < n ? (v[i].letter == 'F' ? v[i].f : static_cast<float>(v[i].i)) : 0.0f; }

// Begins a challenge afresh, but leaves lastCompleted as it was, so a script can still branch on
// the challenge before.
void startNum(int32_t number, int32_t second) {
  g_chal.number = number;
  g_chal.second = second;
  g_chal.arenaEntered = g_chal.resultScreen = g_chal.arenaPushed = g_chal.cleanedUp = 0;
  g_chal.resultShown = nullptr;
  g_chal.running = 1;
  g_chal.ended = 0;
  g_chal.winText = -1;
  const char* name = SE_getCurrentEventName();
  copyName(g_chal.eventName, name, sizeof g_chal.eventName);
  g_chal.event = name ? SE_findEvent(name) : -1;
  clearStage();
  addHandlers();
}

void cmdStart(const SeArg* args, int32_t count) { startNum(count > 0 ? args[0].v.i : 0, 0); }

void cmdStartNum(const SeArg* args, int32_t count) {
  for (int32_t i = 1; i < count; ++i)
    if (args[i].letter != 'I') DEBUG_ABORT("Unsupported type for 2nd arg of _chalStartNum\n");
  startNum(count > 0 ? args[0].v.i : 0, count > 1 ? args[1].v.i : 0);
}

// Takes two runs: the first cleans up and asks to be repeated, the second gives input back, leaves
// the arena and resets the entities of the location then current.
void cmdEnd(const SeArg*, int32_t) {
  if (!g_chal.cleanedUp) {
    cleanupAll();
    result(SE_RESULT_REPEAT);
    return;
  }
  setNoInput(0);
  MSG_send(BE_LOC_POP);
  if (LocationBlock* at = BE_getCurrentLoc())
    MSG_send(BE_LOC_RESET_ENTITIES, at->stepNames[1], at->stepNames[2], at->stepNames[3]);
  g_chal.running = 0;
}

// Chooses the screen by rec.failed, so it has to come before a command that clears the stage. The
// first run opens the screen and the later ones wait for it to close.
void cmdDisplayResult(const SeArg*, int32_t) {
  if (!g_chal.resultScreen) {
    g_chal.resultScreen = 1;
    g_chal.resultWaitFrames = 0;
    g_chal.resultShown = g_gameHooks.ui.UI_gotoScreen(g_chal.rec.failed ? "chalfailed" : "chalsuccess");
    result(SE_RESULT_REPEAT);
    return;
  }
  if (screenHolds(g_chal.resultShown, &g_chal.resultWaitFrames)) {
    result(SE_RESULT_REPEAT);
    return;
  }
  g_chal.resultShown = nullptr;
}

// After a failure it jumps and leaves the record for later commands; otherwise it wipes the record
// for the next stage.
void cmdFailedGoto(const SeArg* args, int32_t) {
  if (g_chal.rec.failed)
    jump(args[0]);
  else
    clearStage();
}

void cmdIfLastCompleted(const SeArg* args, int32_t) {
  if (g_chal.lastCompleted) jump(args[0]);
}

void cmdIfLastFailed(const SeArg* args, int32_t) {
  if (!g_chal.lastCompleted) jump(args[0]);
}

void cmdArena(const SeArg* args, int32_t count) {
  for (int32_t i = 0; i < 3; ++i) copyName(g_chal.arena[i], i < count ? args[i].v.s : "", CHAL_ARENA_CHARS);
  g_chal.arenaEntered = 0;
}

// Has to come before cmdStageText, because clearing the record would also wipe that setting.
void cmdStage(const SeArg* args, int32_t) {
  clearStage();
  g_chal.stage = args[0].v.i;
  g_chal.managerCount = 0;
}

// Stored inverted so that a cleared record shows the text: 0 hides the info screen, any other
// value shows it.
void cmdStageText(const SeArg* args, int32_t) { g_chal.rec.noStageText = args[0].v.i == 0 ? 1 : 0; }
void cmdWinText(const SeArg* args, int32_t) { g_chal.winText = args[0].v.i; }
void cmdPauseTimer(const SeArg*, int32_t) { g_chal.paused = 1; }
void cmdResumeTimer(const SeArg*, int32_t) { g_chal.paused = 0; }
void cmdCleanupStage(const SeArg*, int32_t) { cleanupStage(); }

void cmdGroup(const SeArg* args, int32_t) {
  if (stopped()) return;
  if (ChallengeItem* it = newItem(CHAL_ITEM_GROUP)) copyName(it->name, args[0].v.s, sizeof it->name);
}

// Repeats until the stage is finished, and each run advances it through updateStage by one step.
void cmdGo(const SeArg*, int32_t) {
  if (stopped()) return;
  if (!g_chal.arenaPushed) {
    SE_setProcessGlobal();
    if (!g_chal.arenaEntered) {
      // The hook is set before the push, so that it is in place when the arena is entered.
      MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(arenaHook), g_chal.arena[0], g_chal.arena[1], g_chal.arena[2]);
      MSG_send(BE_LOC_PUSH, g_chal.arena[0], g_chal.arena[1], g_chal.arena[2], "TP0");
      g_chal.arenaPushed = 1;
      g_chal.rec.started = 0;
    }
  }
  if (!g_chal.rec.finished) {
    updateStage();
    result(SE_RESULT_REPEAT);
    return;
  }
  g_chal.lastCompleted = g_chal.rec.completed;
  if (SeProcess* p = SE_getProcess(SE_getCurrentProcess())) p->timer = 0.0f;
}

// Finds the player's earlier item before taking a new one, so saving twice overwrites and does not
// leave two items to restore. May return null when no block is free.
ChallengeItem* savedItem(EntityRec* player) {
  ChallengeItem* found = nullptr;
  forItems([&](ChallengeItem* it) {
    if (!found && it->type == CHAL_ITEM_SAVED_PLAYER && it->entity == player) found = it;
  });
  return found ? found : newItem(CHAL_ITEM_SAVED_PLAYER);
}

void cmdSavePlayer(const SeArg*, int32_t) {
  IV_forPlayers([](EntityRec* p) {
    ChallengeItem* it = savedItem(p);
    PlayerDataBlock* d = PLAYER_data(p);
    if (!it || !d) return;
    GameEntityExt* x = GAME_ext(p);
    it->entity = p;
    // The old health is kept before it is refilled: a player at 40 of 100 is saved as 40 and plays
    // on with 100.
    it->health = x->health;
    it->ownedWeapons = d->ownedWeapons;
    it->weaponKind = d->weaponKind;
    x->health = x->maxHealth;
  });
}

// Must run before cmdEnd, whose clean-up frees the saved items. The items are not used up here, so
// the same save can be restored again.
void cmdRestorePlayer(const SeArg*, int32_t) {
  forItems([](ChallengeItem* it) {
    if (it->type != CHAL_ITEM_SAVED_PLAYER || !it->entity) return;
    EntityRec* p = it->entity;
    PlayerDataBlock* d = PLAYER_data(p);
    GameEntityExt* x = GAME_ext(p);
    if (!d) return;
    if (x->gameFlags & GAMEFLAG_DEAD) {
      // The restart comes first, so the saved health and weapons are written over whatever it
      // sets.
      PLAYER_restart(p);
      x->gameFlags &= ~GAMEFLAG_DEAD;
    }
    x->health = it->health;
    // Ownership is put back before the weapon is shown and chosen, as those steps work on what the
    // player owns.
    d->ownedWeapons = it->ownedWeapons;
    PLAYER_showWeapons(p);
    PLAYER_setWeaponKind(p, it->weaponKind);
    PLAYER_attachWeaponModels(p);
    PLAYER_playAction(p, 0);
  });
}

void cmdSpm(const SeArg* args, int32_t count) {
  if (stopped()) return;
  for (int32_t i = 1; i < count; ++i)
    if (args[i].letter != 'S') DEBUG_ABORT("Unsupported type for 2nd arg of chalSPM\n");
  ChallengeItem* it = newItem(CHAL_ITEM_SPM);
  if (!it) return;
  copyName(it->name, args[0].v.s, sizeof it->name);
  // The last argument is the script: with three arguments it is the third. With just the name, the
  // script stays empty and prepareStage leaves the manager's own in place.
  if (count > 1) copyName(it->script, args[count - 1].v.s, sizeof it->script);
}

// --- Modifiers and objectives --------------------------------------------------

void modHealth(const ChalValue* v, int32_t n) {
  const float percent = real(v, n, 0);
  IV_forPlayers([percent](EntityRec* p) {
    GameEntityExt* x = GAME_ext(p);
    // Takes effect at once: 50 percent of a maximum of 200 gives 100. The floor of 1 below means
    // that even 0 percent leaves the player alive.
    x->health = percent / 100.0f * x->maxHealth;
    if (x->health < 1.0f) x->health = 1.0f;
  });
  if (ChallengeItem* it = newItem(CHAL_ITEM_HEALTH_MOD)) it->percent = percent;
}

void modWeapon(const ChalValue* v, int32_t n) {
  // The word is checked before an item is taken, so a bad one leaves no half-filled item in the
  // list.
  const int32_t on = onOff(text(v, n, 1), "_chalModWeapon(): Unrecognised state '%s'\n");
  ChallengeItem* it = newItem(CHAL_ITEM_WEAPON_MOD);
  if (!it) return;
  it->kind = integer(v, n, 0);
  it->on = on;
  IV_forPlayers([it](EntityRec* p) {
    // Notes the ownership before the stage changes it; the change itself waits for prepareStage.
    const int32_t index = playerIndex(p);
    if (index >= 0 && index < CHAL_MAX_PLAYERS) it->owned[index] = PLAYER_ownsWeapon(p, it->kind) ? 1 : 0;
  });
}

void modPickup(const ChalValue* v, int32_t n) { onOff(text(v, n, 1), "_chalModPickup(): Unrecognised state '%s'\n"); }
void modMagic(const ChalValue* v, int32_t n) { onOff(text(v, n, 1), "_chalModMagic(): Unrecognised state '%s'\n"); }

void objClass(const ChalValue* v, int32_t n) {
  const int32_t state = stateByName(text(v, n, 2), true);
  ChallengeItem* it = newItem(CHAL_ITEM_CLASS_OBJ);
  if (!it) return;
  copyName(it->name, text(v, n, 0), sizeof it->name);
  it->count = integer(v, n, 1);
  it->state = state;
  const EntityClassDef* cls = ENTITY_findClass(it->name);
  // Looked up once, as onEnemy compares it for each message. An unknown class gets 0, and
  // objectiveMet then searches the entity list by name.
  it->classKind = cls ? cls->typeCode : 0;
  it->look = lookByName(text(v, n, 3));
}

void objGroup(const ChalValue* v, int32_t n) {
  const int32_t state = stateByName(text(v, n, 2), true);
  ChallengeItem* it = newItem(CHAL_ITEM_GROUP_OBJ);
  if (!it) return;
  copyName(it->name, text(v, n, 0), sizeof it->name);
  it->count = integer(v, n, 1);
  it->state = state;
}

// Starts the new limit with a full clock. The item repeats the values for the info screen and
// tells cleanupStage whether to keep the limit.
void timeLimit(const ChalValue* v, int32_t n, int32_t global) {
  g_chal.limit = integer(v, n, 0);
  g_chal.elapsed = 0.0f;
  g_chal.limitGlobal = global;
  if (ChallengeItem* it = newItem(CHAL_ITEM_TIME)) {
    it->seconds = g_chal.limit;
    it->global = global;
  }
}
void objTime(const ChalValue* v, int32_t n) { timeLimit(v, n, 0); }
void objGlobalTime(const ChalValue* v, int32_t n) { timeLimit(v, n, 1); }

// The letters describe the arguments after the setting's name, in order.
struct ChalRow {
  const char* name;
  const char* letters;
  void (*run)(const ChalValue* values, int32_t count);
};

// For example, "Weapon", 2, "off" is read with "IS" and reaches modWeapon as kind 2 and the word
// "off".
const ChalRow kModRows[] = {
    {"Health", "F", modHealth}, {"Weapon", "IS", modWeapon}, {"Pickup", "SS", modPickup}, {"Magic", "SS", modMagic}};
const ChalRow kObjRows[] = {{"Class", "SISS", objClass},
                            {"Group", "SIS", objGroup},
                            {"Time", "I", objTime},
                            {"GlobalTime", "I", objGlobalTime}};

// Finds the setting named by the first argument, without regard to case, and hands it the rest as
// values. A name found in no row is reported and changes nothing.
template <size_t N>
void runRow(const ChalRow (&rows)[N], const SeArg* args, int32_t count, bool objective) {
  if (stopped()) return;
  const char* name = count > 0 && args[0].letter == 'S' ? args[0].v.s : nullptr;
  for (const ChalRow& row : rows) {
    if (!name || strcasecmp(name, row.name) != 0) continue;
    ChalValue values[kMaxArgs];
    const int32_t n = readValues(args, count, 1, row.letters, objective, row.name, values);
    row.run(values, n);
    return;
  }
  SE_reportAtCommand("chal%s: there is no setting \"%s\"; the command does nothing", objective ? "Obj" : "Mod",
                     name ? name : "");
}

void cmdMod(const SeArg* args, int32_t count) { runRow(kModRows, args, count, false); }
void cmdObj(const SeArg* args, int32_t count) { runRow(kObjRows, args, count, true); }

void victoryEnd() {
  MSG_send("camera", "script");
  setNoInput(0);
}

// The first run sets the scene and the later ones count it down. Kind 0 lasts kStageCountdown,
// kind 1 ends in the first run, and other kinds use what is left in countdown.
void cmdVictory(const SeArg* args, int32_t count) {
  if (stopped()) return;
  ChalValue values[kMaxArgs];
  const int32_t n = readValues(args, count, 0, nullptr, true, "chalVictory", values);
  StageRecord& r = g_chal.rec;
  if (!r.victoryStarted) {
    SCRIPT_runString("beSetPlayerStart()", "chalVictory");
    setNoInput(1);
    const int32_t kind = integer(values, n, 0);
    if (kind == 0) {
      const char* camera = text(values, n, 1);
      if (camera && strcasecmp(camera, "default") == 0) {
        MSG_send("camera", "special", "ChalSpin");
      } else if (CameraTarget* target = CAMHELPER_targetNamed(camera)) {
        // Any other name cuts to the camera helper of that script name.
        if (Camera* current = CAM_getList()) CAM_cutTo(current, target);
      }
      g_chal.countdown = kStageCountdown;
    }
    // Part of the stage record, so clearing the stage lets a later victory scene start anew.
    r.victoryStarted = 1;
    if (kind == 1) {
      victoryEnd();
      return;
    }
    result(SE_RESULT_REPEAT);
    return;
  }
  g_chal.countdown -= frameTime();
  if (g_chal.countdown > 0.0f) {
    result(SE_RESULT_REPEAT);
    return;
  }
  victoryEnd();
}

// --- Info screen -------------------------------------------------------------

// The info screen's texts: the time limit ("%d" seconds), no health
// regained, and the single weapon by kind 1 to 3.
constexpr int32_t kTimeLimitText = 311, kNoHealthText = 327;
const int32_t kSingleWeaponTexts[3] = {328, 329, 330};

// Turns a missing string into an empty one, so the screen functions are not handed null.
const char16_t* langText(int32_t id) {
  const char16_t* t = g_gameHooks.ui.LANG_getString(id);
  return t ? t : u"";
}

// Called for each process, and ends those of the event that startNum recorded.
int endProcessOfEvent(int32_t handle, void*) {
  SeProcess* p = SE_getProcess(handle);
  if (p && p->event == g_chal.event) {
    p->flags |= SE_PROC_ENDED;
    SE_killProcess(handle);
  }
  return 0;
}

}  // namespace

// Registered under the prefix "chal", so "Go" is chalGo in scripts. The rows marked SE_TYPE_LOOSE
// look at their argument types themselves, through readValues or their own checks.
const SeCommandDef CHAL_commands[CHAL_COMMAND_COUNT] = {
    {"Start", "I", cmdStart, 0},
    {"StartNum", "I?", cmdStartNum, SE_TYPE_LOOSE},
    {"End", "", cmdEnd, 0},
    {"DisplayResult", "", cmdDisplayResult, 0},
    {"FailedGoto", "L", cmdFailedGoto, 0},
    {"IfLastCompleted", "L", cmdIfLastCompleted, 0},
    {"IfLastFailed", "L", cmdIfLastFailed, 0},
    {"Arena", "SSS", cmdArena, 0},
    {"Stage", "I", cmdStage, 0},
    {"StageText", "I", cmdStageText, 0},
    {"WinText", "I", cmdWinText, 0},
    {"PauseTimer", "", cmdPauseTimer, 0},
    {"ResumeTimer", "", cmdResumeTimer, 0},
    {"CleanupStage", "", cmdCleanupStage, 0},
    {"Group", "S", cmdGroup, 0},
    {"Go", "", cmdGo, 0},
    {"SavePlayer", "", cmdSavePlayer, 0},
    {"RestorePlayer", "", cmdRestorePlayer, 0},
    {"SPM", "S?", cmdSpm, SE_TYPE_LOOSE},
    {"Mod", "S???", cmdMod, SE_TYPE_LOOSE},
    {"Obj", "S????", cmdObj, SE_TYPE_LOOSE},
    {"Victory", "I???", cmdVictory, SE_TYPE_LOOSE},
};

void CHAL_init() {
  // An earlier list is destroyed before the state is reset, since the state holds the pointer to
  // it.
  if (g_chal.items) BLOCKLIST_destroy(g_chal.items);
  g_chal = ChalState{};
  g_chal.winText = -1;
  g_chal.event = -1;
  g_chal.items = BLOCKLIST_createNamed(nullptr, 32, sizeof(ChallengeItem), 0, 16, 0, "CHALLENGE_DATA");
  SE_addCommands("chal", CHAL_COMMAND_COUNT, CHAL_commands);
  const int32_t victory = SE_createEnum("victory", 2);
  SE_addEnumEntry(victory, "test", 0);
  SE_addEnumEntry(victory, "pickup", 1);
  g_gameHooks.front.GCAM_addSpecialCamera("ChalSpin", ChalSpin);
  g_chal.initialised = 1;
}

void CHAL_shutdown() {
  // Must come before the reset below, which clears the flag that says handlers are installed, and
  // before the list they walk is gone.
  removeHandlers();
  if (g_chal.items) BLOCKLIST_destroy(g_chal.items);
  g_chal = ChalState{};
  g_chal.winText = -1;
  g_chal.event = -1;
}

// Ends a running challenge from outside and does nothing if none runs. Setting ended makes
// remaining commands stop, and the processes of the starting event are then killed if it is known.
void CHAL_reset() {
  if (!g_chal.running) return;
  if (!g_chal.cleanedUp) cleanupAll();
  g_gameHooks.front.HUD_showChalTimer(0);
  g_chal.running = 0;
  g_chal.ended = 1;
  if (g_chal.event >= 0) SE_forEachProcess(endProcessOfEvent, nullptr);
}

// Returns 0 and leaves the outputs untouched unless the stage has failed; either pointer may be
// null.
int32_t CHAL_getResults(int32_t* code, ChallengeItem* item) {
  if (!g_chal.rec.failed) return 0;
  if (code) *code = g_chal.failCode;
  if (item) *item = g_chal.failItem;
  return 1;
}

int32_t CHAL_getWinText() { return g_chal.winText; }

int32_t CHAL_itemCount() {
  int32_t n = 0;
  forItems([&n](ChallengeItem*) { ++n; });
  return n;
}

void CHAL_fillInfoScreen() {
  const GameFrontHooks& front = g_gameHooks.front;
  g_chal.rec.infoShown = 1;
  int32_t single = 0;
  int32_t disabled[3] = {};
  int32_t disabledCount = 0;
  forItems([&](ChallengeItem* it) {
    switch (it->type) {
      case CHAL_ITEM_WEAPON_MOD:
        // The last weapon turned on is the one shown. disabledCount goes on past 3 while the array
        // does not, so more than two disabled weapons add no text.
        if (it->on)
          single = it->kind;
        else if (disabledCount < 3)
          disabled[disabledCount++] = it->kind;
        else
          ++disabledCount;
        break;
      case CHAL_ITEM_HEALTH_MOD:
        front.SCREEN_chalInfoAddModifier(langText(kNoHealthText));
        break;
      case CHAL_ITEM_CLASS_OBJ:
        front.SCREEN_chalInfoAddEnemy(ENEMY_typeFromClassName(it->name), it->look);
        break;
      case CHAL_ITEM_GROUP_OBJ:
        front.SCREEN_chalInfoAddGroup(it->entity);
        break;
      case CHAL_ITEM_TIME: {
        // The text comes from the string tables: only one integer conversion
        // is taken, any other text is shown as written.
        char16_t line[256];
        STR_printfCheckedW(line, 256, langText(kTimeLimitText), "d", it->seconds);
        front.SCREEN_chalInfoAddLine(line);
        break;
      }
      default:
        break;
    }
  });
  // Needs a kind from 1 to 3, which both uses make sure of.
  auto weaponText = [](int32_t kind) { return langText(kSingleWeaponTexts[kind - 1]); };
  // A weapon turned on takes precedence over disabled ones. With kinds 1 and 3 disabled, the loop
  // below finds 2 and shows text 329.
  if (single >= 1 && single <= 3) {
    front.SCREEN_chalInfoAddModifier(weaponText(single));
  } else if (disabledCount == 1) {
    front.SCREEN_chalInfoAddModifier(u"Single Weapon Disabled");
  } else if (disabledCount == 2) {
    for (int32_t kind = 1; kind <= 3; ++kind)
      if (kind != disabled[0] && kind != disabled[1]) {
        front.SCREEN_chalInfoAddModifier(weaponText(kind));
        break;
      }
  }
  front.SCREEN_chalInfoSetTitle(g_chal.number, g_chal.second);
}

// Reports the string ids the info screen may use, so an id added there has to be passed on here as
// well.
void CHAL_infoStringIds(void (*visit)(int32_t id, void* user), void* user) {
  visit(kTimeLimitText, user);
  visit(kNoHealthText, user);
  for (int32_t id : kSingleWeaponTexts) visit(id, user);
}

void ChalSpin() {
  HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera();
  EntityRec* player = firstPlayer();
  MTX* at = player ? GAMENT_matrix(player) : nullptr;
  // Without a camera or a player the view and the angle stay as they are.
  if (!camera || !at) return;
  const VEC3 p = {at->m[3][0], at->m[3][1], at->m[3][2]};
  const float c = std::cos(g_chal.spinAngle), s = std::sin(g_chal.spinAngle);
  // The eye circles the player at kSpinDistance, with z as height: at angle 0 it is offset by (10,
  // 0, 5), a quarter turn later by (0, 10, 5).
  const VEC3 eye = {p.x + c * kSpinDistance, p.y + s * kSpinDistance, p.z + kSpinHeight};
  const VEC3 look = {p.x, p.y, p.z + kSpinLookHeight};
  CAM_lookAt(&eye, &look, 0.0f, &camera->world);
  HX_cameraUpdateView(camera);
  g_chal.spinAngle += kSpinStep;
  // Taking off a full turn leaves the direction the same and keeps the angle small, so adding the
  // step does not lose precision.
  if (g_chal.spinAngle > kTwoPi) g_chal.spinAngle -= kTwoPi;
}
