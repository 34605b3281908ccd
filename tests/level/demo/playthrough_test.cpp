// The demo level played through headless: the whole program on the demo
// tree in a child process, pad 0's stick driven frame by frame from a play
// script, and the level objects of CX00 answering: the objects made at the
// segment's first activation with the game's particle groups and the
// pickups' effects loaded, the checkpoint box's event counting once, the
// sword breaking the switch, whose broken event throws its flag and opens
// the door, and the shut-down with every pool and every texture reference
// back where it started. The sword breaks the vase, which gives up its
// tablet; the checkpoint's autosave writes the game's slot, which the
// passing start's slot check made ready on the never-formatted save
// device. The closed door stops the player; opened, it lets it through.
// A reload goes back to the checkpoint: the switch and the door as they were
// then, the vase still broken and its tablet kept, and play goes on.
// Past the door, the arena's box switches its spawn manager on: two
// Swordmen come into the group "wave1"; killed, the manager's list ends
// and the arena's event, waiting on it, goes on to set its flag.
// A second run, on the slot the first one's checkpoint wrote, autoloads on
// its first in-game frame and finds CX00 as it was at the checkpoint.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "frontend/save/passingcheck.h"
#include "frontend/save/summary.h"
#include "frontend/util/autosave.h"
#include "fx/particles/groups.h"
#include "fx/particles/records.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "game/mainroad/whole_run.h"
#include "level/demo/texture_counts.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/gates.h"
#include "level/helpers/helper.h"
#include "level/rules/flags.h"
#include "level/rules/pickups.h"
#include "level/rules/save.h"
#include "level/spawn/manager.h"
#include "platform/clock.h"
#include "platform/headless/input.h"
#include "render/particles/particles.h"
#include "render/scene/camera.h"
#include "script/se/event.h"
#include "shell/pool_snapshot.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace EMBER_TEST_FILE {

namespace {

// One step of the play script: hold still until the passing start's slot
// check has made the save device's first slot ready (at most `frames`: the
// save flow keeps each state at least three seconds of frame time), walk
// pad 0's stick toward a point of the floor until the player stands within
// 0.3 of it (at most `frames`), hold still, swing the sword at an object until it breaks (at most `frames`),
// hold still until the autosave has ended (at most `frames`: the save flow
// keeps each state at least three seconds of frame time), run a scripted
// event of the segment as a broken object would, or hold still while the
// arena's wave comes and kill it once whole, until the arena's event has
// set its flag (at most `frames`).
enum class Step { kSlotReady, kWalk, kWait, kSwipe, kSaved, kEvent, kWave };
struct PlayStep {
  Step kind;
  float x, y;          // kWalk: the point
  int32_t frames;      // kWalk: at most; kWait: how long
  const char* event;   // kEvent: the event's name
  const char* object;  // kEvent: its first parameter; kSwipe: the target
};

// The save device's first slot made ready; up to the vase (at x = 4) and
// facing it, the sword swung until it breaks; east past it to the
// checkpoint box (x 6 to 8), back west through it and east again (its event
// runs once), a wait, then straight at the closed door (a slab of radius 1
// at x = 11), which stops the player; back to stand north of the switch (at
// 9, -2) and facing it, the sword swung until it breaks, the door's thirty
// frames of opening, and back on the way (y = 0) and through the door; on into the arena's box (x 14 to
// 16) and the wave fought; the reload event back to the checkpoint, time
// for the restore, and a walk.
const PlayStep kScript[] = {
    {Step::kSlotReady, 0, 0, 400, nullptr, nullptr},
    {Step::kWalk, 2.6f, 0.0f, 200, nullptr, nullptr},
    {Step::kWalk, 4.0f, 0.0f, 10, nullptr, nullptr},
    {Step::kSwipe, 0, 0, 120, nullptr, "vase1"},  // kAtVase
    {Step::kWalk, 2.0f, -1.5f, 200, nullptr, nullptr},
    {Step::kWalk, 8.8f, -0.6f, 200, nullptr, nullptr},
    {Step::kWalk, 5.0f, -0.6f, 200, nullptr, nullptr},
    {Step::kWalk, 8.8f, -0.6f, 200, nullptr, nullptr},
    {Step::kWait, 0, 0, 60, nullptr, nullptr},
    {Step::kSaved, 0, 0, 1000, nullptr, nullptr},
    {Step::kWalk, 8.8f, 0.0f, 100, nullptr, nullptr},
    {Step::kWalk, 13.0f, 0.0f, 90, nullptr, nullptr},  // kAtDoor: held by the door
    {Step::kWalk, 9.0f, -0.4f, 200, nullptr, nullptr},
    {Step::kWalk, 9.0f, -2.0f, 10, nullptr, nullptr},
    {Step::kSwipe, 0, 0, 120, nullptr, "Switch"},  // kAtSwitch
    {Step::kWait, 0, 0, 45, nullptr, nullptr},
    {Step::kWalk, 9.6f, 0.0f, 200, nullptr, nullptr},
    {Step::kWalk, 13.0f, 0.0f, 200, nullptr, nullptr},  // kPassed
    {Step::kWalk, 15.0f, 0.0f, 100, nullptr, nullptr},
    {Step::kWave, 0, 0, 1500, nullptr, "wave1"},        // kWaveFought
    {Step::kEvent, 0, 0, 0, "$(HERE)/reload.se", nullptr},
    {Step::kWait, 0, 0, 300, nullptr, nullptr},  // kRestored
    {Step::kWalk, 2.0f, -1.5f, 200, nullptr, nullptr},
};
constexpr size_t kAtVase = 3;
constexpr size_t kAfterCheckpoint = 8;  // the wait after the checkpoint
constexpr size_t kSaved = 9;
constexpr size_t kAtDoor = 11;
constexpr size_t kAtSwitch = 14;
constexpr size_t kPassed = 17;
constexpr size_t kWaveFought = 19;
constexpr size_t kRestored = 21;
constexpr size_t kSteps = sizeof kScript / sizeof kScript[0];
const int32_t kRest = 32768;
const int kPadAttack = 3;
// The Titan Tablets' pickup type and the vase's tablet.
const int32_t kTitan = 4, kFirstTablet = 0;

struct Play {
  const PlayStep* script = kScript;  // the run's play script
  size_t steps = kSteps;
  int32_t frames = 0;  // frame syncs
  int32_t inGame = 0;  // in-game frames with CX00 active
  size_t step = 0;
  int32_t stepFrames = 0;
  int32_t checkpointChanges = 0;
  int32_t lastCheckpoints = 0;
  std::vector<EntityRec*> broken;  // BREAKABLES_BROKEN, in order
  bool wholeAtSwipe = false;  // vase1 idle as the swipe began (walking breaks nothing)
  bool switchWholeAtSwipe = false;  // the same for the switch
  bool dustStarted = false;         // at the last of them
  float startX = 0.0f, startY = 0.0f;  // where the player stood on the first frame
  std::vector<int32_t> loadedEvents;  // loaded by the test, released at the end
  std::vector<std::vector<MsgWord>> pickupsSet;  // HUD_SET_PICKUP's owner, type, object
  wholerun::WaveFight fight;  // the arena's wave, its members in the order they came
  std::string failures;
  std::map<std::string, MemPoolInfo> poolsAtStart;
  std::string poolDifferences;
  std::string textureChanges;  // every texture's count against the start
};
Play g_play;

void check(bool ok, const std::string& what) {
  if (!ok) g_play.failures += what + "\n";
}

EntityRec* named(const char* name) { return ENTITY_findGlobal(name); }

bool cx00Active() { return wholerun::segmentActive("CX00"); }

using wholerun::playerMatrix;

float distanceTo(float x, float y) {
  const MTX* m = playerMatrix();
  return m ? std::hypot(x - m->m[3][0], y - m->m[3][1]) : 1e9f;
}


void drivePad() {
  PF_headlessPadSetAxes(0, kRest, kRest, kRest, kRest);
  PF_headlessPadSetButton(0, kPadAttack, 0);
  if (g_play.step >= g_play.steps) return;
  const PlayStep& s = g_play.script[g_play.step];
  bool done = ++g_play.stepFrames > s.frames;
  switch (s.kind) {
    case Step::kWalk:
      done = done || distanceTo(s.x, s.y) < 0.3f;
      if (!done) wholerun::pushToward(playerMatrix(), s.x, s.y);
      break;
    case Step::kWait:
      break;
    case Step::kSlotReady:
      done = done || !SAVEUI_passingCheckRunning();
      break;
    case Step::kSaved:
      done = done || !UTIL_isAutoSaving();
      break;
    case Step::kWave:
      done = done || FLAG_getValue("arenaCleared") == 1;
      if (!done) wholerun::fightWave(&g_play.fight, named(s.object), named("spm_wave1"), 2);
      break;
    case Step::kSwipe: {
      EntityRec* target = named(s.object);
      done = done || !target || BRK_state(target) != BRK_IDLE;
      if (!done) PF_headlessPadSetButton(0, kPadAttack, (g_play.stepFrames / 4) % 2 == 0 ? 1 : 0);
      break;
    }
    case Step::kEvent: {
      SeArg args[2] = {};
      int32_t count = 0;
      if (s.object) args[count].letter = 'E', args[count++].v.p = named(s.object);
      args[count].letter = 'E', args[count++].v.p = IV_getPlayer();
      // An event no object of the segment names is loaded for the test.
      if (SE_findEvent(s.event) < 0) g_play.loadedEvents.push_back(SE_loadEvent(s.event));
      check(SE_runEvent(s.event, args, count) >= 0, std::string("event ") + s.event + " started");
      done = true;
      break;
    }
  }
  if (done) {
    ++g_play.step;
    g_play.stepFrames = 0;
  }
}

// The arena's wave: two Swordmen came into "wave1" once the player walked
// into the box, none before; dead, the manager's list finished and the
// arena's event, released, set its flag.
void checkWaveFought() {
  EntityRec* group = named("wave1");
  check(g_play.fight.managerOnAtFirst, "spm_wave1 switched on by the arena's box");
  check(g_play.fight.members.size() == 2,
        "two enemies came into wave1: " + std::to_string(g_play.fight.members.size()));
  for (EntityRec* member : g_play.fight.members)
    check(member->cls && std::string(member->cls->name) == "SwordmanClass", "a Swordman in wave1");
  check(group && HELPER_groupLive(group) == 0 && HELPER_groupDead(group) == 2, "wave1 dead");
  check(SPM_isRunning(named("spm_wave1")) == 0, "spm_wave1's list finished");
  check(FLAG_getValue("arenaCleared") == 1, "the arena's event released");
}

// Whether the group, or one of its copies, is on and follows the matrix.
bool startedAt(const PartGroup* group, const MTX* at) {
  for (const PartGroup* g = group; g; g = g == group ? group->copies : g->next)
    for (const MTX* m : g->matrices)
      if (m == at && g->status == 1) return true;
  return false;
}

// Added after the game's handlers, so the dust has started when it runs.
int recordBroken(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = reinterpret_cast<EntityRec*>(args[0]);
  g_play.broken.push_back(e);
  g_play.dustStarted = e && startedAt(PART_findGroup("BreakDust"), GAMENT_matrix(e));
  return 0;
}
int recordPickup(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_play.pickupsSet.push_back({args[0], args[1], args[2]});
  return 0;
}

// The sword broke the vase: its message once, its dust started where it
// stood, its tablet given to the player and kept.
void checkVaseBroken() {
  EntityRec* vase = named("vase1");
  EntityRec* player = IV_getPlayer();
  check(g_play.wholeAtSwipe, "vase1 whole until the swipe");
  check(vase && (BRK_state(vase) == BRK_BREAK || BRK_state(vase) == BRK_BROKEN), "the swipe broke vase1");
  check(g_play.broken.size() == 1 && g_play.broken[0] == vase, "BREAKABLES_BROKEN sent once, for vase1");
  check(g_play.dustStarted, "BreakDust started at vase1");
  const std::vector<MsgWord> tablet = {reinterpret_cast<MsgWord>(player), static_cast<MsgWord>(kTitan),
                                       static_cast<MsgWord>(kFirstTablet)};
  check(g_play.pickupsSet.size() == 1 && g_play.pickupsSet[0] == tablet, "HUD_SET_PICKUP sent for the tablet");
  check(PUP_isOwned(kTitan, kFirstTablet, player) != 0, "the player owns the tablet");
}

// Runs one request of the save system to its end while requests are
// enabled, as a screen that owns the device would.
void runSaveRequest(int (*request)(int32_t, int32_t), int32_t slot, const char* what) {
  SAVE_enable(1);
  check(request(0, slot) != 0, std::string(what) + " asked");
  for (int i = 0; i < 100 && !SAVE_isIdle(); ++i) SAVE_update();
  check(SAVE_isIdle() != 0, std::string(what) + " done");
}

// The device checked again reads each slot's file whole (size, CRC, packet
// headers): slot 0 holds the checkpoint's packets, complete.
void checkSlotWritten() {
  runSaveRequest([](int32_t device, int32_t) { return SAVE_requestCheck(device); }, 0, "the device check");
  const SlotHeader* slot = SAVE_getSlotHeader(0, 0);
  const uint32_t whole = SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE;
  int32_t status = -1;
  check(slot && (slot->flags & whole) == whole && SAVE_getSlotStatus(0, &status) && status == 0,
        "the checkpoint wrote slot 0: flags " + std::to_string(slot ? slot->flags : 0));
  SAVE_enable(0);
}

// What the segment's first activation made.
void checkMade() {
  EntityRec* vase = named("vase1");
  EntityRec* switchObject = named("Switch");
  EntityRec* door = named("door1");
  check(vase && BRK_state(vase) == BRK_IDLE, "vase1 made idle");
  check(vase && GAME_ext(vase)->hasPickup && GAME_ext(vase)->pickupType == 4 && GAME_ext(vase)->pickupObject == 0,
        "vase1 carries the first Titan Tablet");
  check(switchObject && BRK_state(switchObject) == BRK_IDLE, "Switch made idle");
  check(door && GATE_state(door) == GATE_CLOSED, "door1 made closed");
  check(named("checkpoint1") != nullptr, "checkpoint1 made");
  // The arena: its box, the group, the points and their manager, off.
  for (const char* name : {"arena1", "wave1", "wave1north", "wave1south"})
    check(named(name) != nullptr, std::string(name) + " made");
  const SpawnManagerData* manager = SPM_manager(named("spm_wave1"));
  check(manager && !manager->active && SPM_isRunning(named("spm_wave1")) == 1, "spm_wave1 made, off, its list ready");
  check(named("wave1") && HELPER_groupLive(named("wave1")) == 0, "wave1 made empty");
  check(FLAG_getValue("switchThrown") == 0 && FLAG_getValue("checkpoints") == 0 &&
            FLAG_getValue("arenaCleared") == 0,
        "the flags start at 0");
  // The game's particle library, with the groups the game starts by name.
  for (const char* group : {"BloodSpurt", "BloodSword", "BreakDust", "KMGiblets", "AmbientMotes"})
    check(PART_findGroup(group) != nullptr, std::string("the particle group ") + group);
  // The pickups' effects in the game's particle engine.
  HxPeEngine* engine = static_cast<HxPeEngine*>(IV_mainState.particleEngine);
  HxPeGroup* pickups = engine ? HX_PE_groupFind(engine, HX_PE_groupFindIdByName(engine, "PICKUPS", 0)) : nullptr;
  check(pickups && HX_PE_systemFindIdByName(pickups, "healthUp") && HX_PE_systemFindIdByName(pickups, "damage"),
        "the pickups' effects healthUp and damage");
}

int onPlayFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_play.frames;
  // A frame of about a millisecond, as the program runs headless; the
  // waits for the slot check and the autosave take longer ones, the save
  // flow holding each of its states three seconds.
  const Step kind = g_play.step < g_play.steps ? g_play.script[g_play.step].kind : Step::kWait;
  const bool saving = kind == Step::kSlotReady || kind == Step::kSaved;
  PF_clockAdvance(saving ? 50 : 1);
  if (g_play.frames > 4000) {
    check(false, "the play script did not end (step " + std::to_string(g_play.step) + ")");
    IV_stopRunning();
  }
  if (!IV_mainState.inGameLoop || !cx00Active()) return 0;
  if (++g_play.inGame == 1) {
    checkMade();
    if (const MTX* m = playerMatrix()) g_play.startX = m->m[3][0], g_play.startY = m->m[3][1];
    MSG_addHandler(recordBroken, BREAKABLES_BROKEN, 0);
    MSG_addHandler(recordPickup, "HUD_SET_PICKUP", 0);
  }
  const int32_t checkpoints = FLAG_getValue("checkpoints");
  if (checkpoints != g_play.lastCheckpoints) ++g_play.checkpointChanges;
  g_play.lastCheckpoints = checkpoints;
  const size_t before = g_play.step;
  if (g_play.step == kAtVase && g_play.stepFrames == 0)
    g_play.wholeAtSwipe = named("vase1") && BRK_state(named("vase1")) == BRK_IDLE;
  if (g_play.step == kAtSwitch && g_play.stepFrames == 0)
    g_play.switchWholeAtSwipe = named("Switch") && BRK_state(named("Switch")) == BRK_IDLE;
  drivePad();
  // The break's messages are queued: they have arrived once the walk away
  // from the vase ends.
  if (before == 0 && g_play.step == 1) check(!SAVEUI_passingCheckRunning(), "the slot check ended");
  if (before == kAtVase + 1 && g_play.step == kAtVase + 2) checkVaseBroken();
  if (before == kAfterCheckpoint && g_play.step == kAfterCheckpoint + 1) {
    check(g_play.checkpointChanges == 1 && checkpoints == 1, "the checkpoint counted once: " +
                                                                 std::to_string(checkpoints));
  }
  if (before == kSaved && g_play.step == kSaved + 1) {
    check(!UTIL_isAutoSaving(), "the autosave ended");
    checkSlotWritten();
  }
  if (before == kAtDoor && g_play.step == kAtDoor + 1) {
    const MTX* m = playerMatrix();
    check(m && m->m[3][0] < 10.5f, "the closed door stopped the player at x " +
                                       std::to_string(m ? m->m[3][0] : 0.0f));
  }
  if (before == kAtSwitch && g_play.step == kAtSwitch + 1) {
    EntityRec* switchObject = named("Switch");
    check(g_play.switchWholeAtSwipe, "Switch whole until the swipe");
    check(switchObject && (BRK_state(switchObject) == BRK_BREAK || BRK_state(switchObject) == BRK_BROKEN),
          "the swipe broke Switch");
  }
  if (before == kPassed && g_play.step == kPassed + 1) {
    EntityRec* door = named("door1");
    const MTX* m = playerMatrix();
    check(FLAG_getValue("switchThrown") == 1, "switchThrown set");
    check(door && GATE_state(door) == GATE_OPEN, "door1 open");
    check(m && m->m[3][0] > 12.5f, "the player passed the open door");
    check(named("wave1") && HELPER_groupLive(named("wave1")) == 0 && SPM_manager(named("spm_wave1")) &&
              !SPM_manager(named("spm_wave1"))->active,
          "no enemy and the manager off before the arena's box");
  }
  if (before == kWaveFought && g_play.step == kWaveFought + 1) checkWaveFought();
  if (before == kRestored && g_play.step == kRestored + 1) {
    // The checkpoint restored: the switch whole and the door shut again, the
    // flags as they were, the vase still broken and its tablet still owned.
    EntityRec* door = named("door1");
    EntityRec* switchObject = named("Switch");
    const MTX* m = playerMatrix();
    check(switchObject && BRK_state(switchObject) == BRK_IDLE, "Switch intact after the reload");
    check(door && GATE_state(door) == GATE_CLOSED, "door1 closed after the reload");
    check(FLAG_getValue("switchThrown") == 0, "switchThrown 0 after the reload");
    check(FLAG_getValue("checkpoints") == 1, "checkpoints 1 after the reload");
    check(named("vase1") && BRK_state(named("vase1")) == BRK_BROKEN, "vase1 still broken after the reload");
    check(PUP_isOwned(kTitan, kFirstTablet, IV_getPlayer()) != 0, "the tablet still owned after the reload");
    check(distanceTo(g_play.startX, g_play.startY) < 0.5f,
          "the player back at the start: x " + std::to_string(m ? m->m[3][0] : 0.0f));
  }
  if (g_play.step == g_play.steps) {
    check(distanceTo(2.0f, -1.5f) < 0.3f, "play went on after the reload");
    for (int32_t handle : g_play.loadedEvents) SE_releaseEvent(handle);
    MSG_removeHandler(recordBroken, BREAKABLES_BROKEN);
    MSG_removeHandler(recordPickup, "HUD_SET_PICKUP");
    IV_stopRunning();
  }
  return 0;
}

// The second run: on its first in-game frame a test event runs the
// autoload, which reads slot 0 as the first run's checkpoint left it; the
// run holds still while CX00 comes back, then finds it as it was then.
const PlayStep kAutoloadScript[] = {
    {Step::kEvent, 0, 0, 0, "$(HERE)/autoload.se", nullptr},
    {Step::kWait, 0, 0, 300, nullptr, nullptr},
};

// CX00 as the checkpoint saved it: the vase broken and its tablet owned,
// "checkpoints" 1, the switch whole and the door shut, the arena not yet
// fought; slot 0's summary counts the one Titan Tablet.
void checkAutoloaded() {
  EntityRec* door = named("door1");
  EntityRec* switchObject = named("Switch");
  check(!SAVE_hasLoadedPackets(), "the loaded packets restored");
  check(named("vase1") && BRK_state(named("vase1")) == BRK_BROKEN, "vase1 broken after the autoload");
  check(PUP_isOwned(kTitan, kFirstTablet, IV_getPlayer()) != 0, "the tablet owned after the autoload");
  check(FLAG_getValue("checkpoints") == 1, "checkpoints 1 after the autoload");
  check(FLAG_getValue("switchThrown") == 0 && FLAG_getValue("arenaCleared") == 0,
        "switchThrown and arenaCleared 0 after the autoload");
  check(switchObject && BRK_state(switchObject) == BRK_IDLE, "Switch intact after the autoload");
  check(door && GATE_state(door) == GATE_CLOSED, "door1 closed after the autoload");
  const MTX* m = playerMatrix();
  check(distanceTo(g_play.startX, g_play.startY) < 0.5f,
        "the player at the segment's start after the autoload: x " + std::to_string(m ? m->m[3][0] : 0.0f));
  // The summary as the slot's file holds it, read at the autoload's check.
  SaveSlotSummary summary = {};
  const SlotHeader* header = SAVE_getSlotHeader(0, 0);
  const int32_t size = header ? static_cast<int32_t>(header->userSize) : 0;
  check(SAVEUI_readSummary(SAVE_getSlotUserData(0, 0), size, &summary, nullptr) != 0 && summary.titanTablets == 1,
        "slot 0's summary counts one Titan Tablet: " + std::to_string(summary.titanTablets));
}

int onAutoloadFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_play.frames;
  PF_clockAdvance(1);
  if (g_play.frames > 3000) {
    check(false, "the autoload run did not end (step " + std::to_string(g_play.step) + ")");
    IV_stopRunning();
  }
  if (!IV_mainState.inGameLoop || !cx00Active()) return 0;
  if (++g_play.inGame == 1)
    if (const MTX* m = playerMatrix()) g_play.startX = m->m[3][0], g_play.startY = m->m[3][1];
  drivePad();
  if (g_play.step == g_play.steps) {
    checkAutoloaded();
    for (int32_t handle : g_play.loadedEvents) SE_releaseEvent(handle);
    IV_stopRunning();
  }
  return 0;
}

void playGameMain() {
  g_play.poolsAtStart = pooltest::snapshot();
  const std::map<std::string, int32_t> textures = texturecount::read();
  IV_gameMain();
  g_play.poolDifferences = wholerun::poolChanges(g_play.poolsAtStart, pooltest::snapshot());
  g_play.textureChanges = texturecount::changes(textures, texturecount::read());
}

// One run of the program with the frame handler; its checks in g_play.
void runProgram(MsgHandlerFn onFrame) {
  // The run's frame handlers move the clock themselves.
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onFrame, playGameMain, 0), 1);
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_play.step == g_play.steps, "the play script ran to its end");
  check(g_play.poolDifferences.empty(), "pools: " + g_play.poolDifferences);
  check(g_play.textureChanges.empty(), "every texture's references given back: " + g_play.textureChanges);
  std::fputs(g_play.failures.c_str(), stderr);
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  std::exit(g_play.failures.empty() ? 0 : 3);
}

// The play-through in a process of its own, which leaves slot 0 as its
// checkpoint wrote it; then the second run in this one, with the test's
// autoload event in CX00's folder.
void runPlayThenAutoload() {
  std::fflush(nullptr);
  const pid_t first = fork();
  if (first == 0) runProgram(onPlayFrame);
  int status = 0;
  if (first < 0 || waitpid(first, &status, 0) != first || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fputs("the play-through failed\n", stderr);
    std::exit(3);
  }
  std::error_code ec;
  std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/level/se/autoload.se",
                             wholerun::g_folder + "/data/Rome/SoR/CX00/autoload.se", ec);
  check(!ec, "the autoload event copied");
  g_play = Play();
  g_play.script = kAutoloadScript;
  g_play.steps = sizeof kAutoloadScript / sizeof kAutoloadScript[0];
  runProgram(onAutoloadFrame);
}

class PlayThrough : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_play = Play();
  }
};

TEST_F(PlayThrough, TheObjectsOfCX00CountTheCheckpointOnceAndTheSwitchOpensTheDoor) {
  EXPECT_EXIT(runPlayThenAutoload(), testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
