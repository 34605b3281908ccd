// Counters driving gates, and sound helpers.
#include <gtest/gtest.h>

#include "level/entities/gates.h"
#include "level/helpers/helper_fixture.h"
#include "script/se/command.h"

namespace EMBER_TEST_FILE {

namespace {

// Drives counter helpers by script command and from Lua and checks how the linked gate follows,
// then checks what sound helpers play, stop and report. The fixture writes the gate's models
// before the class starts; counterOnGate makes the gate and its counter, command sends a script
// command, and value reads the count out of the helper's own data. The gate's state and target
// fraction show whether the counter sent it anywhere, while sound requests are read from
// record_.sounds and messages from the captured stderr.
class CountersAndSounds : public HelperUp {
 protected:
  void beforeClassInit() override {
    std::filesystem::create_directories(path("objects"));
    for (const char* name : {"objects/cgate", "objects/cgate_open", "objects/cgate_close"})
      writeCharacter(name, {bone("b1", 0, 0, 1)});
    // The base step comes last, so the three character files are on disk by the time it runs.
    LevelUp::beforeClassInit();
  }
  // A command by name on the counter, with an integer when asked.
  int32_t command(const char* name, EntityRec* counter, int32_t value = 0, bool withValue = false) {
    const int32_t handle = SE_findCommand(name);
    EXPECT_GE(handle, 0) << name;
    SeArg args[3] = {};
    args[0].letter = 'E';
    args[0].v.p = counter;
    args[1].letter = 'I';
    args[1].v.i = value;
    args[2].letter = 'L';
    args[2].v.i = 7;
    SeCall call = {};
    // A name containing "Goto" gets all three arguments whatever withValue says; otherwise
    // withValue adds the integer, and without it just the entity goes. So "counter.ifLessThanGoto"
    // is sent as "EIL" and a plain "counter.inc" as "E". The array is filled in full each time and
    // n cuts it short.
    const int32_t n = std::string(name).find("Goto") != std::string::npos ? 3 : withValue ? 2 : 1;
    call.argTypes = n == 3 ? "EIL" : n == 2 ? "EI" : "E";
    return SE_callCommand(handle, args, n, &call);
  }
  // A closed gate driven by counter "c" with the maximum.
  EntityRec* counterOnGate(int32_t maximum) {
    const std::string file = model("cgate");
    EntityRec* g = make("g", "GateClass", {"modelFile", file.c_str(), "initialState", "closed"});
    EntityRec* c = make("c", "CounterClass");
    EXPECT_TRUE(g && c);
    // The link takes the gate's name, so the gate has to be created as "g". No count is set here:
    // the tests start from the helper's initial one.
    run("Global.c:setEntity(\"g\")\nGlobal.c:setMaxLimit(" + std::to_string(maximum) + ")");
    return c;
  }
  static int32_t value(EntityRec* c) {
    // Repeats the layout of the counter's class data as far as the maximum. Order and widths have
    // to match the real structure, or value reads some other field.
    struct Counter {
      EntityRec* entity;
      uint32_t serial;
      int32_t value;
      int32_t maximum;
    };
    return HELPER_classData<Counter>(c)->value;
  }
};

TEST_F(CountersAndSounds, IncAtTheMaximumChangesNothing) {
  EntityRec* c = counterOnGate(1);
  EntityRec* g = ENTITY_findGlobal("g");
  EXPECT_EQ(HELPER_base(c)->kind, HELPER_KIND_COUNTER);
  // With a maximum of 1 a single step gives 1/1, so the gate is sent all the way to 1.0.
  command("counter.inc", c);
  EXPECT_EQ(value(c), 1);
  EXPECT_EQ(GATE_state(g), GATE_OPENING_TO);
  EXPECT_FLOAT_EQ(GATE_targetFraction(g), 1.0f);
  // A marker: if the second inc sent the gate again, the target would be back at 1.0 instead of
  // 0.25.
  GAMENT_gateSetFraction(g, 0.25f);
  command("counter.inc", c);
  EXPECT_EQ(value(c), 1);
  EXPECT_FLOAT_EQ(GATE_targetFraction(g), 0.25f);  // not sent again
  // Two steps down from 1: the first reaches 0 and the second is held there, so the count doesn't
  // go negative this way.
  command("counter.dec", c);
  command("counter.dec", c);
  EXPECT_EQ(value(c), 0);
  EXPECT_FLOAT_EQ(GATE_targetFraction(g), 0.0f);
}

TEST_F(CountersAndSounds, AMaximumOfNothingLeavesTheGate) {
  EntityRec* c = counterOnGate(0);
  EntityRec* g = ENTITY_findGlobal("g");
  // 3 out of 0 has no fraction, so the gate is left closed, yet the count itself is stored.
  command("counter.setValue", c, 3, true);
  EXPECT_EQ(value(c), 3);
  EXPECT_EQ(GATE_state(g), GATE_CLOSED);
}

TEST_F(CountersAndSounds, AValuePastTheMaximumSendsTheGateToItsEndAndStaysAsSet) {
  EntityRec* c = counterOnGate(4);
  EntityRec* g = ENTITY_findGlobal("g");
  // 7 of 4 would be 1.75; the fraction sent is held at 1.0 while the count keeps the 7.
  command("counter.setValue", c, 7, true);
  EXPECT_EQ(value(c), 7);
  EXPECT_FLOAT_EQ(GATE_targetFraction(g), 1.0f);
  // -2 of 4 would be -0.5 and is sent as 0. The count stays at -2, which the comparisons below
  // rely on.
  command("counter.setValue", c, -2, true);
  EXPECT_FLOAT_EQ(GATE_targetFraction(g), 0.0f);
  struct Case {
    const char* name;
    int32_t than;
    int32_t result;
  };
  // Both comparisons are strict. With the count at -2, less than -2 and greater than -2 go on to
  // the next command, while less than -1 and greater than -3 jump.
  for (const Case k : {Case{"counter.ifLessThanGoto", -2, SE_RESULT_NEXT}, Case{"counter.ifLessThanGoto", -1, SE_RESULT_JUMP},
                       Case{"counter.ifGreaterThanGoto", -2, SE_RESULT_NEXT},
                       Case{"counter.ifGreaterThanGoto", -3, SE_RESULT_JUMP}})
    EXPECT_EQ(command(k.name, c, k.than), k.result) << k.name << " " << k.than;
  run("name = Global.c:getEntity()\nmax = Global.c:getMaxLimit()");
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "name");
  EXPECT_STREQ(lua_tostring(L, -1), "g");
  lua_getglobal(L, "max");
  EXPECT_EQ(lua_tonumber(L, -1), 4.0);
  lua_pop(L, 2);
  SCRIPT_unlock();
}

TEST_F(CountersAndSounds, ASoundWithAutoPlayPlaysOnActivation) {
  EntityRec* s = make("s", "SoundClass");
  ASSERT_NE(s, nullptr);
  run("Global.s:setBankName(\"Misc\")\nGlobal.s:setSoundName(\"Chime\")");
  MSG_send(ET_DORMANT, s);
  MSG_send(ET_ACTIVATE, s);
  for (const auto& e : record_.sounds) EXPECT_NE(e.what, "play3D");  // no auto play: only the stop
  record_.sounds.clear();
  run("Global.s:setAutoPlay(1)");  // plays at once
  // The list was cleared just before, so this one entry comes from setAutoPlay and the later
  // indices count on from it: 1 is the stop, 2 the play.
  ASSERT_EQ(record_.sounds.size(), 1u);
  MSG_send(ET_DORMANT, s);
  MSG_send(ET_ACTIVATE, s);
  ASSERT_EQ(record_.sounds.size(), 3u);  // the dormant stop, then the play
  EXPECT_EQ(record_.sounds[1].what, "stop");
  EXPECT_EQ(record_.sounds[2].what, "play3D");
  EXPECT_EQ(record_.sounds[2].sound, "Chime");
  command("sound.stop", s);
  EXPECT_EQ(record_.sounds.back().what, "stop");
}

// A sound name its bank holds no cue of plays nothing: named once. A bank
// that is not there names nothing here.
TEST_F(CountersAndSounds, ASoundNameTheBankLacksIsNamedOnce) {
  EntityRec* s = make("s", "SoundClass");
  ASSERT_NE(s, nullptr);
  struct Case {
    const char* bank;
    const char* sound;
    std::string written;
  } cases[] = {
      {"Misc", "Chime", ""},
      {"Misc", "missing",
       "sound: a script: setSoundName: the bank \"Misc\" holds no sound \"missing\"; \"s\" plays nothing\n"},
      {"missing", "missing", ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    // The names are set twice in each case, but the expected text holds the message once, so a
    // second identical setting has to stay silent.
    for (int k = 0; k < 2; ++k)
      run(std::string("Global.s:setBankName('") + c.bank + "') Global.s:setSoundName('" + c.sound + "')");
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.bank << " " << c.sound;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
