// Gates: end states at once and with their animation, the pending state,
// counter fractions, sound sets, the light set and the preload pool.
#include <gtest/gtest.h>

#include "level/entities/gates.h"
#include "level/level_fixture.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "script/se/enumeration.h"
#include "shell/core/blocklist.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"

namespace EMBER_TEST_FILE {

namespace {

// One light-set command as the hook saw it. The model pointer is kept as an address to compare,
// since the entity that owned it may be freed by then.
struct GateLightEvent {
  int32_t kind;
  void* model;
};
// The world command hook is a plain function without user data, so it reaches the running
// fixture's list through this pointer.
std::vector<GateLightEvent>* g_gateLights = nullptr;

// Drops the other world commands and keeps adds and removes in the order they came. It uses
// g_gateLights unchecked, so SetUp sets the pointer before it installs the hook.
void gateRecordCommand(int32_t kind, void* data) {
  if (kind == HXW_ADD_LIGHT_OBJECT || kind == HXW_REMOVE_LIGHT_OBJECT) g_gateLights->push_back({kind, data});
}

class Gates : public LevelUp {
 protected:
  void SetUp() override {
    g_gateLights = &lights_;
    LevelUp::SetUp();
    // A fatal failure in the base's SetUp returns from that function alone, so without this check
    // the code below would run on a level that is not up.
    if (HasFatalFailure()) return;
    GAMENT_setWorldCommand(gateRecordCommand);
    savedTiming_ = g_clockTiming;
    // The frame counts in these tests rest on this fixed step of 1/30 s. The animation's frame
    // time is set from the same value so that both move together.
    g_clockTiming.step = 1.0f / 30.0f;
    ANM_setFrameTime(g_clockTiming.step);
  }
  void TearDown() override {
    // The base goes first while the list is still reachable: a light command sent as the level
    // comes down still finds g_gateLights set.
    LevelUp::TearDown();
    g_clockTiming = savedTiming_;
    ANM_setFrameTime(g_clockTiming.step);
    g_gateLights = nullptr;
  }
  // Writes the gate model with its "_open" and "_close" companions, which share its name as a
  // prefix, before the base's own step runs.
  void beforeClassInit() override {
    std::filesystem::create_directories(path("objects"));
    for (const char* name : {"objects/gate", "objects/gate_open", "objects/gate_close"})
      writeCharacter(name, {bone("b1", 0, 0, 1)});
    LevelUp::beforeClassInit();
  }

  // Makes a GateClass entity on the written model. A null initial leaves the initialState field
  // out, and a null sound skips setSound. A failed make is only an EXPECT here, so the caller gets
  // null and has to check it.
  EntityRec* gate(const char* name, const char* initial = nullptr, const char* sound = "stone01") {
    const std::string file = model("gate");
    // The list holds bare pointers, so the string with the file name has to live until make
    // returns.
    std::vector<const char*> fields = {"modelFile", file.c_str()};
    if (initial) {
      fields.push_back("initialState");
      fields.push_back(initial);
    }
    EntityRec* e = make(name, "GateClass", fields);
    EXPECT_NE(e, nullptr);
    if (e && sound) runScript("Global." + std::string(name) + ":setSound(\"" + sound + "\")");
    return e;
  }
  // ASSERT_EQ needs a void function. A failing script ends this helper but not the test that
  // called it.
  void runScript(const std::string& text) { ASSERT_EQ(0, SCRIPT_runString(text.c_str(), "=gates")); }

  static AnimNode* node(EntityRec* e) { return GAME_ext(e)->model->animator->root; }
  // Sound names in the order played, so one comparison checks the count, the order and the names.
  std::vector<std::string> played() {
    std::vector<std::string> out;
    for (const auto& s : record_.sounds) out.push_back(s.sound);
    return out;
  }

  std::vector<GateLightEvent> lights_;
  GameClockTiming savedTiming_;
};

TEST_F(Gates, OpeningDuringTheCloseAnimationOpensRightAfterIt) {
  EntityRec* g = gate("g", "open");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(GATE_state(g), GATE_OPEN);
  // Drops whatever was recorded while the gate was made, so the lists below start with the close.
  record_.sounds.clear();
  // The state and the sound change with the call itself; the animation then runs on behind them.
  GATE_changeState(g, GATE_CLOSED);
  EXPECT_EQ(GATE_state(g), GATE_CLOSED);
  EXPECT_EQ(played(), std::vector<std::string>{"StoneGateClose"});
  frame();
  // Asked one frame into the close, so the open is held as pending and the state stays closed
  // until that animation ends.
  GATE_changeState(g, GATE_OPEN);
  EXPECT_EQ(GATE_pending(g), GATE_OPEN);
  EXPECT_EQ(GATE_state(g), GATE_CLOSED);
  int frames = 0;
  // The cap of 30 ends the loop if the pending state never clears; the checks after it then fail
  // instead of the test hanging.
  while (GATE_pending(g) && frames < 30) {
    frame();
    ++frames;
  }
  EXPECT_EQ(GATE_pending(g), 0);
  EXPECT_EQ(GATE_state(g), GATE_OPEN);
  // Ten frames of close animation, one run before the open was asked.
  EXPECT_GE(frames, 8);
  EXPECT_LE(frames, 10);
  // The open sound comes once, when the held change takes place, and not when it was asked for.
  EXPECT_EQ(played(), (std::vector<std::string>{"StoneGateClose", "StoneGateOpen"}));
  // Asking for the state it is in drops a pending one.
  GATE_changeState(g, GATE_CLOSED);
  // The open animation has only just begun, so this close has to wait as the open did before.
  EXPECT_EQ(GATE_pending(g), GATE_CLOSED);
  GATE_changeState(g, GATE_OPEN);
  EXPECT_EQ(GATE_pending(g), 0);
}

TEST_F(Gates, SetStateShowsTheEndAtOnceWithoutASound) {
  EntityRec* g = gate("g", "closed");
  ASSERT_EQ(GATE_state(g), GATE_CLOSED);
  record_.sounds.clear();
  // The command is called directly with hand-made script arguments: an entity under letter E, then
  // an integer under letter I.
  SeArg args[2] = {};
  args[0].letter = 'E';
  args[0].v.p = g;
  args[1].letter = 'I';
  args[1].v.i = GATE_OPEN;
  GATE_cmdSetState(args, 2);
  EXPECT_EQ(GATE_state(g), GATE_OPEN);
  // No frame has run since the command, so the time at the full length and the valid pose are its
  // own work.
  EXPECT_FLOAT_EQ(node(g)->time, node(g)->header->length);
  EXPECT_TRUE(GAME_ext(g)->gameFlags & GAMEFLAG_POSE_VALID);
  EXPECT_TRUE(record_.sounds.empty());
  // Other states change nothing.
  args[1].v.i = 3;
  GATE_cmdSetState(args, 2);
  EXPECT_EQ(GATE_state(g), GATE_OPEN);
  // The enumeration scripts use.
  int32_t value = -1;
  EXPECT_EQ(SE_findEnumEntry("gate", "close", &value), 1);
  EXPECT_EQ(value, GATE_CLOSED);
}

TEST_F(Gates, AFractionOfAHalfOpensAClosedGateHalfWayAndPausesIt) {
  EntityRec* g = gate("g", "closed");
  GAMENT_gateSetFraction(g, 0.5f);
  EXPECT_EQ(GATE_state(g), GATE_OPENING_TO);
  // Twenty frames are more than the move needs. The spare ones show that the gate stops at the
  // half and stays there, with no overshoot.
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_TRUE(GAME_ext(g)->gameFlags & GAMEFLAG_ANIM_PAUSED);
  EXPECT_FLOAT_EQ(node(g)->time, 0.5f * node(g)->header->length);
  EXPECT_FALSE(node(g)->flags & ANM_NF_PAUSED);  // the node resumed; the entity holds it
  // Back down to a quarter: it runs backward and stops there.
  GAMENT_gateSetFraction(g, 0.25f);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_TRUE(GAME_ext(g)->gameFlags & GAMEFLAG_ANIM_PAUSED);
  EXPECT_FLOAT_EQ(node(g)->time, 0.25f * node(g)->header->length);
}

TEST_F(Gates, AFractionOnAGateWhoseAnimationHasNoLengthCountsItAtItsEnd) {
  EntityRec* g = gate("g", "closed");
  // This first call puts the opening animation on the node, so the header changed below is the one
  // the next calls measure against.
  GAMENT_gateSetFraction(g, 0.5f);
  AnimHeader* header = node(g)->header;
  const float length = header->length;
  header->length = 0.0f;
  ANM_nodeSetTime(node(g), 0.0f);
  // At its end (1.0): below a target past the end, above any other.
  GAMENT_gateSetFraction(g, 1.5f);
  // With the length at zero the gate counts as being at 1.0. The target 1.5 lies above that, so it
  // runs forward at 30; the target 0.5 lies below, so it runs at -30.
  EXPECT_FLOAT_EQ(node(g)->speed, 30.0f);
  GAMENT_gateSetFraction(g, 0.5f);
  EXPECT_FLOAT_EQ(node(g)->speed, -30.0f);
  // The header belongs to the loaded animation and not to this test, so its length is put back
  // before teardown.
  header->length = length;
}

TEST_F(Gates, SetSoundSilencesKeepsBanksAndAnUnknownNameClearsTheSetOnly) {
  EntityRec* g = gate("g", "closed", "metal02");
  // The same slot is watched through the whole test, as each setSound changes it in place.
  SoundSlot* open = GAME_ext(g)->defaultSound;
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(GATE_soundName(g), "metal02");
  EXPECT_STREQ(open->bankName, "miscRome");
  EXPECT_STREQ(open->soundName, "BigMetalGrillGate2");
  // A set spelt otherwise is named once with the script's line.
  testing::internal::CaptureStderr();
  // The chunk holds two calls on its second line. The leading @ marks the chunk name as a file
  // name in Lua, which is why the message reads levels/CX00.lua:2.
  ASSERT_EQ(0, SCRIPT_runString("for i = 1, 2 do\n  Global.g:setSound(\"NoSuchSet\")\nend\n", "@levels/CX00.lua"));
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line = "gate: levels/CX00.lua:2: setSound: \"NoSuchSet\" is no gate sound; \"g\" keeps the sounds it had";
  const size_t at = said.find(line);
  EXPECT_NE(at, std::string::npos) << said;
  // Searches again from just past the first hit, so a second message from the loop's second pass
  // would be found.
  EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "named once: " << said;
  EXPECT_STREQ(GATE_soundName(g), "");
  EXPECT_STREQ(open->soundName, "BigMetalGrillGate2");
  // Names match in any case, and the set then goes by its own spelling, metal02.
  runScript("Global.g:setSound(\"METAL02\")");
  EXPECT_STREQ(GATE_soundName(g), "metal02");
  // An empty name silences the gate: the sound name goes while the bank name stays. The answer of
  // getSound is left in a global for the check below.
  runScript("Global.g:setSound(\"\")\ngateSound = Global.g:getSound()");
  EXPECT_EQ(open->soundName, nullptr);
  EXPECT_STREQ(open->bankName, "miscRome");
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "gateSound");
  EXPECT_STREQ(lua_tostring(L, -1), "");
  lua_pop(L, 1);
  SCRIPT_unlock();
  record_.sounds.clear();
  GATE_changeState(g, GATE_OPEN);
  // Twelve frames let the opening animation finish, so the close starts at once instead of waiting
  // and both changes are tried without sound.
  for (int i = 0; i < 12; ++i) frame();
  GATE_changeState(g, GATE_CLOSED);
  EXPECT_TRUE(record_.sounds.empty());
}

TEST_F(Gates, TheModelJoinsTheLightSetAtInitAndActivationAndLeavesItWhenDormantOrFreed) {
  EntityRec* g = gate("g");
  ASSERT_NE(g, nullptr);
  // Taken before the kill, because the entity cannot be asked for its model afterwards.
  void* m = GAME_ext(g)->model;
  MSG_send(ET_DORMANT, g);
  MSG_send(ET_ACTIVATE, g);
  MSG_send(ET_KILL, g);
  // The kill message is followed by the upkeep before the list is read, so that the last removal
  // is in it.
  upkeep();
  const std::vector<std::pair<int32_t, void*>> expected = {{HXW_ADD_LIGHT_OBJECT, m},
                                                           {HXW_REMOVE_LIGHT_OBJECT, m},
                                                           {HXW_ADD_LIGHT_OBJECT, m},
                                                           {HXW_REMOVE_LIGHT_OBJECT, m}};
  // Copied into pairs because GateLightEvent has no equality of its own.
  std::vector<std::pair<int32_t, void*>> got;
  for (const auto& l : lights_) got.push_back({l.kind, l.model});
  EXPECT_EQ(got, expected);
}

TEST_F(Gates, PreloadsAreOnePerNameGrowByFiveAndFreeingReleasesEveryReference) {
  const std::string name = model("gate");
  GAMENT_gatePreload(name.c_str());
  std::string other = name;
  // The cast to unsigned char keeps toupper defined for characters that are negative as plain
  // char.
  for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  GAMENT_gatePreload(other.c_str());
  EXPECT_EQ(GATE_preloadCount(), 1);
  HX_MODEL* master = DB_findModel(name.c_str());
  HX_ANIM* open = DB_findAni((name + "_open").c_str());
  ASSERT_TRUE(master && open);
  EXPECT_GT(master->refCount, 0);
  EXPECT_GT(open->refCount, 0);
  // Names without any file take entries too: the gate plus ten missing ones make 11.
  for (int i = 1; i <= 10; ++i) GAMENT_gatePreload(("missing" + std::to_string(i)).c_str());
  EXPECT_EQ(GATE_preloadCount(), 11);
  BLOCKLIST* pool = GATE_preloadPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_STREQ(pool->name, "GATE PRELOAD");
  ASSERT_NE(pool->next, nullptr);
  // Eleven entries do not fit the ten places of the first block, so one of five is chained behind
  // it, giving 15 places.
  EXPECT_EQ(blocklist_capacity(pool), 10u);
  EXPECT_EQ(blocklist_capacity(pool->next), 5u);
  // A name of 260 characters is not taken.
  GAMENT_gatePreload(std::string(260, 'x').c_str());
  EXPECT_EQ(GATE_preloadCount(), 11);
  // Freed under the upper-case spelling, which finds the one entry both preload calls share.
  GAMENT_gateFreePreload(other.c_str());
  EXPECT_EQ(GATE_preloadCount(), 10);
  // Two preloads and a single free leave no reference. The test still reads both objects here, so
  // it relies on a free dropping references without destroying them.
  EXPECT_EQ(master->refCount, 0);
  EXPECT_EQ(open->refCount, 0);
  EXPECT_EQ(ANM_cacheFindByName(open->fileName), nullptr);
  GAMENT_gateFlushPreloads();
  EXPECT_EQ(GATE_preloadCount(), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
