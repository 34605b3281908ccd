// The switches: the Diemos1 "Switch" (camera, magic, event, stage and
// drift), the Diemos2 switches with their 120-second timers, the light
// they switch on through "DiemosSE.switchOn", the 60-second big light the
// third one starts, the fades when the timers end, and the big light's end
// that ends every switch timer unless Diemos2 is dying.
#include <gtest/gtest.h>

#include "enemies/diemos/encounter_fixture.h"
#include "game/player/player.h"

namespace EMBER_TEST_FILE {

namespace {

// Adds a recorder for the camera message to the encounter fixture, and helpers that break switches
// as the game's messages do. Timers are fired by hand through the hook, so no test has to wait for
// one to run out.
class EncounterSwitches : public DiemosEncounterUp {
 protected:
  void SetUp() override {
    DiemosEncounterUp::SetUp();
    if (HasFatalFailure()) return;
    // The message is declared here just when nobody else has done so, and the flag makes TearDown
    // take back no more than this fixture's own declaration.
    if (!MSG_find(BOSS_CAMERA_MSG)) {
      MSG_declare(BOSS_CAMERA_MSG, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), MSG_IMMEDIATE);
      declaredCamera_ = true;
    }
    MSG_addHandler(recordCamera, BOSS_CAMERA_MSG, 0);
  }
  void TearDown() override {
    // The recorder goes first, because the base TearDown clears g_fakes, through which the
    // recorder writes.
    MSG_removeHandler(recordCamera, BOSS_CAMERA_MSG);
    if (declaredCamera_) MSG_undeclare(BOSS_CAMERA_MSG);
    declaredCamera_ = false;
    DiemosEncounterUp::TearDown();
  }
  static int recordCamera(MsgHandle, MsgHandlerHandle, MsgWord* args) {
    encountertest::g_fakes->calls.push_back(std::string("camera ") + static_cast<const char*>(MSG_argPtr(args, 0)));
    return 0;
  }

  // The Diemos2 arena: four lights, the three switches, the player.
  void arena2() {
    // The beams, umbras and switches have to exist before the set-up and the lights'
    // initialisation, which ends with arenaLights filled.
    for (int32_t n = 1; n <= 4; ++n) placeLight(n, 5.0f * static_cast<float>(n));
    for (const char* name : {"Switch1", "Switch2", "Switch3"}) ASSERT_NE(boss(name), nullptr);
    player_ = player({0, -3, 0});
    ASSERT_NE(player_, nullptr);
    DIEMOS_diemos2Setup();
    DIEMOS_diemos2LightsInit();
    ASSERT_NE(DIEMOS_globals()->arenaLights, nullptr);
  }
  static void broken(EntityRec* breakable) {
    MSG_send(DIEMOS_MSG_BROKEN, static_cast<void*>(breakable));
    // The fixture declares this message without MSG_IMMEDIATE, so it waits in the queue until it
    // is delivered here.
    msg_deliverQueued();
  }
  // A switch broken and its light switched on, as its event does.
  void lightSwitch(int32_t n) {
    // The fixture's events hold nothing but a one-frame wait, so breaking the switch does not
    // light anything by itself; the command is called by hand in the event's place.
    EntityRec* sw = ENTITY_findGlobal(("Switch" + std::to_string(n)).c_str());
    ASSERT_NE(sw, nullptr);
    broken(sw);
    command("switchOn", {entityArg(sw)});
  }
  static int32_t processes() { return SE_getProcessCount(); }

  EntityRec* player_ = nullptr;
  bool declaredCamera_ = false;
};

TEST_F(EncounterSwitches, TheThroneRoomSwitchLightsTheArenaAndAdvancesTheStage) {
  EntityRec* p = player({0, -3, 0});
  ASSERT_NE(p, nullptr);
  EntityRec* boss = diemos(1);
  ASSERT_NE(boss, nullptr);
  // The local variable boss hides the fixture's method of that name, hence the explicit this.
  EntityRec* lever = this->boss("Switch1");
  EntityRec* sw = this->boss("Switch");
  ASSERT_TRUE(lever && sw);
  DIEMOS_diemos1Setup();
  PLAYER_data(p)->magicDrainLevel = 0.5f;
  const int32_t before = processes();
  // In the throne room a numbered switch means nothing: no event starts and the stage stays at 1.
  // The one named "Switch" does all the work.
  broken(lever);
  EXPECT_EQ(processes(), before);
  EXPECT_EQ(stage(boss), 1);
  broken(sw);
  EXPECT_EQ(processes(), before + 1);
  EXPECT_TRUE(called("camera script"));
  EXPECT_FLOAT_EQ(PLAYER_data(p)->magicDrainLevel, 0.0f);
  EXPECT_EQ(stage(boss), 2);
  EXPECT_FLOAT_EQ(ds(boss)->driftSpeed, 1.5f * 0.05f);
}

TEST_F(EncounterSwitches, EachSwitchCountsOnceWhileItsTimerRuns) {
  arena2();
  // Names close to the real ones: a number past 3, a letter in place of the number, and another
  // word before a valid number.
  for (const char* name : {"Switch4", "SwitchA", "Lever1"}) {
    SCOPED_TRACE(name);
    EntityRec* other = boss(name);
    ASSERT_NE(other, nullptr);
    broken(other);
  }
  EXPECT_EQ(DIEMOS_globals()->litSwitches, 0);
  EXPECT_TRUE(liveTimers().empty());
  const int32_t before = processes();
  EntityRec* sw = ENTITY_findGlobal("Switch2");
  broken(sw);
  // The second break finds the switch's timer running and must add no count, event or timer.
  broken(sw);
  EXPECT_EQ(DIEMOS_globals()->litSwitches, 1);
  EXPECT_EQ(processes(), before + 1);
  ASSERT_EQ(liveTimers().size(), 1u);
  // Timer lengths are in thirtieths of a second: 120 s x 30 = 3600.
  EXPECT_FLOAT_EQ(liveTimers()[0]->duration, 3600.0f);
  // switchTimers is indexed by the number in the switch's name, so Switch2 uses entry 2.
  EXPECT_EQ(DIEMOS_globals()->switchTimers[2], liveTimers()[0]);
}

TEST_F(EncounterSwitches, ASwitchTimerFadesItsLightAndFreesItsSwitch) {
  arena2();
  lightSwitch(2);
  EXPECT_TRUE(lit(3));  // light 2 is the third beam
  void* timer = DIEMOS_globals()->switchTimers[2];
  ASSERT_NE(timer, nullptr);
  g_gameHooks.front.UTIL_timerFire(timer);
  EXPECT_EQ(DIEMOS_globals()->switchTimers[2], nullptr);
  EXPECT_EQ(DIEMOS_globals()->litSwitches, 0);
  EXPECT_FALSE(DIEMOS_globals()->arenaLights->lights[2].on);
  // The 0 makes the switch breakable again, which the second lighting below depends on.
  EXPECT_TRUE(called("unbreakable Switch2 0"));
  // It can be lit again.
  lightSwitch(2);
  EXPECT_EQ(DIEMOS_globals()->litSwitches, 1);
}

// The big light starts with the third lit switch, whatever the order; here it is 1, 3, 2. If it
// has not shone before, an event is started and the stage advances, but light 1 stays dark since
// the fixture's event does not call lightOn. If it has, light 1 comes on directly and the stage
// stays at 1.
TEST_F(EncounterSwitches, ThreeLitSwitchesStartTheBigLight) {
  struct Case {
    const char* title;
    bool bigLightOn;
  };
  for (const Case& c : {Case{"first time: the event", false}, Case{"after the event: the light", true}}) {
    SCOPED_TRACE(c.title);
    arena2();
    EntityRec* boss = diemos(2);
    ASSERT_NE(boss, nullptr);
    DIEMOS_globals()->bigLightOn = c.bigLightOn;
    PLAYER_data(player_)->magicDrainLevel = 0.5f;
    lightSwitch(1);
    lightSwitch(3);
    EXPECT_EQ(DIEMOS_globals()->bigLightTimer, nullptr);
    const int32_t before = processes();
    lightSwitch(2);
    ASSERT_NE(DIEMOS_globals()->bigLightTimer, nullptr);
    // 60 s x 30 = 1800.
    EXPECT_FLOAT_EQ(static_cast<diemostest::Seen::Timer*>(DIEMOS_globals()->bigLightTimer)->duration, 1800.0f);
    EXPECT_FLOAT_EQ(PLAYER_data(player_)->magicDrainLevel, 0.0f);
    // The switch's own event, then the big light's when it is the first.
    EXPECT_EQ(processes(), before + (c.bigLightOn ? 1 : 2));
    EXPECT_EQ(lit(1), c.bigLightOn);
    EXPECT_EQ(stage(boss), c.bigLightOn ? 1 : 2);
    EXPECT_FLOAT_EQ(ds(boss)->driftSpeed, c.bigLightOn ? 0.06f : 1.5f * 0.06f);
    // Rebuilds the fixture by hand to give the next case a fresh arena. The SetUp after the last
    // case leaves a live fixture for the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(EncounterSwitches, ASwitchRelitWhileTheBigLightShinesKeepsItsTimer) {
  arena2();
  DIEMOS_globals()->bigLightOn = 1;
  for (int32_t n = 1; n <= 3; ++n) lightSwitch(n);
  void* big = DIEMOS_globals()->bigLightTimer;
  ASSERT_NE(big, nullptr);
  // With switch 1 timed out the count falls to two, and relighting it brings the count back to
  // three, which must not start a second big light timer.
  g_gameHooks.front.UTIL_timerFire(DIEMOS_globals()->switchTimers[1]);
  lightSwitch(1);
  EXPECT_EQ(DIEMOS_globals()->bigLightTimer, big);
  // Three switch timers and the big light's; the one that fired no longer counts as live.
  EXPECT_EQ(liveTimers().size(), 4u);
}

// Normally the end of the big light ends the three switch timers too, darkens lights 1 to 4 and
// makes the switches breakable again. While Diemos2 is dying just the big light's own timer is
// cleared: three switches stay counted, with their timers running and all four lights on.
TEST_F(EncounterSwitches, TheBigLightsEndEndsEverySwitchTimerUnlessDiemos2Dies) {
  for (bool dying : {false, true}) {
    SCOPED_TRACE(dying);
    arena2();
    DIEMOS_globals()->bigLightOn = 1;
    command("lightOn");
    for (int32_t n = 1; n <= 3; ++n) lightSwitch(n);
    void* big = DIEMOS_globals()->bigLightTimer;
    ASSERT_NE(big, nullptr);
    DIEMOS_globals()->diemos2Dying = dying;
    g_gameHooks.front.UTIL_timerFire(big);
    EXPECT_EQ(DIEMOS_globals()->bigLightTimer, nullptr);
    EXPECT_EQ(DIEMOS_globals()->litSwitches, dying ? 3 : 0);
    EXPECT_EQ(liveTimers().size(), dying ? 3u : 0u);
    for (int32_t n = 0; n <= 3; ++n) EXPECT_EQ(DIEMOS_globals()->arenaLights->lights[n].on != 0, dying) << n;
    EXPECT_EQ(called("unbreakable Switch3 0"), !dying);
    TearDown();
    SetUp();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
