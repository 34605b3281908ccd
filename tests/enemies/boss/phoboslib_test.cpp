// The script library PHOBOS over the text slot effects of
// tests/data/enemies/boss/ and a written prop whose bones carry the links the
// events follow: loading once whatever the case, events on empty slots, the
// clean-up's names, the placements and the run-downs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>

#include "character_writer.h"
#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/phoboslib.h"
#include "game/main/gamestate.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "script/core/script.h"
#include "shell/file/file.h"

namespace EMBER_TEST_FILE {

namespace {

// The tests drive the library through script text, as a level would, and read the outcome from the
// engine's groups and from BOSS_phobosSlotGroup.
class BossPhobosLib : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    if (HasFatalFailure()) return;
    engine_ = HX_PE_engineCreate();
    IV_mainState.particleEngine = engine_;
    std::filesystem::create_directories(path("FX"));
    // Seven files for the seven slot names that the library's message lists. The names need not
    // agree: the orb slot loads lifeForceOrb.
    for (const char* f : {"greenhouse.PEA", "lifeForceOrb.PEA", "floorgate.PEA", "darkGate.PEA", "cavern.PEA",
                          "darkDeathPortal.PEA", "bloodCascade.PEA"})
      std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/enemies/boss/" + f, path(std::string("FX/") + f),
                                 std::filesystem::copy_options::overwrite_existing);
    ChwCharacter c;
    std::string error;
    // The three links the events attach to: the orb, lavinia's neck and aruntius's spine.
    ASSERT_EQ(1, CHW_parse(bosstest::rigText({"ORB", "cpBipLav Neck", "cpBipArun Spine1"}), &c, &error)) << error;
    ASSERT_EQ(1, CHW_write(c, path("chars/prop"), "prop", "data/chars/prop/prop", &error)) << error;
    // The slots live outside the fixture and would carry group ids from one test into the next,
    // where they mean nothing to the new engine.
    BOSS_phobosLibClear();
    BOSS_registerPhobosLib();
  }
  void TearDown() override {
    // Comes first, while the engine can still be reached through the global state.
    BOSS_phobosLibClear();
    IV_mainState.particleEngine = nullptr;
    BossUp::TearDown();
    if (engine_) HX_PE_engineDestroy(engine_);
    engine_ = nullptr;
  }

  EntityRec* prop() { return boss("prop", {0, 0, 0}, "$(GLOBAL)/chars/prop/prop"); }

  // Loaded groups of that name (upper case, as the file parser leaves it).
  int32_t groupsNamed(const char* name) {
    int32_t n = 0;
    // The comparison adds 1 for each match, and ignores case because the stored names are upper
    // case.
    for (HxPeGroup* g = engine_->firstGroup; g; g = g->next) n += strcasecmp(g->name, name) == 0;
    return n;
  }
  int32_t groupCount() {
    int32_t n = 0;
    for (HxPeGroup* g = engine_->firstGroup; g; g = g->next) ++n;
    return n;
  }
  // Goes from slot to group id to system id to system. An id of 0 means none at either stage, so
  // an empty slot or an unknown name ends in null.
  HxPeSystem* system(const char* slot, const char* name) {
    const uint16_t g = BOSS_phobosSlotGroup(slot);
    HxPeGroup* group = g ? HX_PE_groupFind(engine_, g) : nullptr;
    const uint16_t id = group ? HX_PE_systemFindIdByName(group, name) : 0;
    return id ? HX_PE_systemFind(engine_, id) : nullptr;
  }
  static bool running(HxPeSystem* s) { return s && s->active && !s->endRequested; }
  // Runs a script line with the prop as the global "prop".
  int call(const std::string& code, EntityRec* e = nullptr) {
    // The global is set under the lock, which is released before the code runs. The result is that
    // of run(): 0 on success, something else on a script error.
    lua_State* L = SCRIPT_lock();
    if (L && e) {
      lua_getref(L, e->script);
      lua_setglobal(L, "prop");
    }
    SCRIPT_unlock();
    return run(code.c_str());
  }

  HxPeEngine* engine_ = nullptr;
};

TEST_F(BossPhobosLib, PreLoadLoadsASlotOnceWhateverTheCaseAndIgnoresUnknownNames) {
  ASSERT_EQ(call("PHOBOS.preLoad('Orb')"), 0);
  const uint16_t first = BOSS_phobosSlotGroup("orb");
  // 0 is the value of an empty slot, so comparing ids below would prove nothing without this.
  ASSERT_NE(first, 0);
  ASSERT_EQ(call("PHOBOS.preLoad('orb')"), 0);
  EXPECT_EQ(BOSS_phobosSlotGroup("ORB"), first);
  // The equal id shows that the slot kept its group; the count shows that no second copy was
  // loaded beside it.
  EXPECT_EQ(groupsNamed("lifeForceOrb"), 1);
  const int32_t before = groupCount();
  ASSERT_EQ(call("PHOBOS.preLoad('nowhere')"), 0);
  EXPECT_EQ(groupCount(), before);
}

// A slot name preLoad or cleanup does not know is named once at its line
// (the line run again says nothing more) and does nothing; the slots' own
// names, in any case, name nothing.
TEST_F(BossPhobosLib, ASlotNameItDoesNotKnowIsNamedOnceAtItsLine) {
  const std::string file = path("BS00.lua");
  char shown[FILE_PATH_SIZE];
  // The message shows the path in its user form, so the expected text is built from the same
  // conversion.
  FILE_userPath(file.c_str(), shown, sizeof shown);
  const std::string known = " is no effect slot (greenhouse, orb, floorgate, darkgate, cavern, finalportal, endBlood); "
                            "nothing is done\n";
  // The expected line is 2 because the written file opens with a comment line. Both unknown names
  // stand at that same file and line and each is still reported, so being named once there does
  // not silence a different name.
  const struct {
    const char* line;
    std::string said;
  } cases[] = {
      {"PHOBOS.preLoad('greenhouse') PHOBOS.preLoad('ENDBLOOD')", ""},
      {"PHOBOS.cleanup('greenhouse') PHOBOS.cleanup('Orb')", ""},
      {"PHOBOS.preLoad('greenhous')", std::string("PHOBOS: ") + shown + ":2: \"greenhous\"" + known},
      {"PHOBOS.cleanup('orbb')", std::string("PHOBOS: ") + shown + ":2: \"orbb\"" + known},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The file is rewritten for each case. The temporary stream closes at the end of the
    // statement, so the text is on disk before the script runs.
    std::ofstream(file) << "-- the arena\n" << c.line << "\n";
    const int32_t before = groupCount();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(0, SCRIPT_runFile(file.c_str()));
    // The second run falls under the same capture, so a repeated message would appear twice in the
    // text and fail the comparison.
    ASSERT_EQ(0, SCRIPT_runFile(file.c_str()));
    EXPECT_EQ(c.said, ::testing::internal::GetCapturedStderr());
    if (!c.said.empty()) {
      // An unknown name must neither load nor free a group.
      EXPECT_EQ(before, groupCount());
    }
  }
  // The first case loaded this slot as ENDBLOOD and no later case cleaned it, so it is still
  // filled.
  EXPECT_NE(0, BOSS_phobosSlotGroup("endBlood"));
}

TEST_F(BossPhobosLib, AnEventOnAnEmptySlotDoesNothingAndTheOrbStartsAndRunsDownOneSystem) {
  EntityRec* e = prop();
  ASSERT_NE(e, nullptr);
  const int32_t before = groupCount();
  ASSERT_EQ(call("PHOBOS.trigger('orb', prop)", e), 0);
  // A trigger does not load the slot by itself; that takes a preLoad.
  EXPECT_EQ(BOSS_phobosSlotGroup("orb"), 0);
  EXPECT_EQ(groupCount(), before);
  ASSERT_EQ(call("PHOBOS.preLoad('orb')"), 0);
  ASSERT_EQ(call("PHOBOS.trigger('ORB', prop)", e), 0);
  HxPeSystem* orb = system("orb", "orb");
  ASSERT_NE(orb, nullptr);
  EXPECT_TRUE(running(orb));
  EXPECT_EQ(orb->link.parent, MODEL_findLink(ext(e)->model, "ORB"));
  // Both systems are in the orb slot's group, but the orb event starts only its own.
  EXPECT_FALSE(running(system("orb", "SPARKLE")));
  ASSERT_EQ(call("PHOBOS.trigger('orbSparkle', prop)", e), 0);
  EXPECT_TRUE(running(system("orb", "SPARKLE")));
  ASSERT_EQ(call("PHOBOS.runDown('orb')"), 0);
  EXPECT_TRUE(orb->endRequested);
  // The run-down ends the one system it names and leaves its neighbour going.
  EXPECT_TRUE(running(system("orb", "SPARKLE")));
  // Unknown events and run-downs do nothing; an event without an entity
  // still starts its system.
  ASSERT_EQ(call("PHOBOS.trigger('nothing', prop)", e), 0);
  ASSERT_EQ(call("PHOBOS.runDown('nothing')"), 0);
  ASSERT_EQ(call("PHOBOS.trigger('orb')"), 0);
  // The orb had been asked to end above, so this also shows that a new trigger takes the end
  // request back.
  EXPECT_TRUE(running(orb));
}

TEST_F(BossPhobosLib, TheShroudSwitchesTakeABoss) {
  EntityRec* e = prop();
  ASSERT_NE(e, nullptr);
  // A boss without effects is left alone; a missing boss is a script error.
  EXPECT_EQ(call("PHOBOS.enableEffects(prop) PHOBOS.enableDeimosEffects(prop)", e), 0);
  EXPECT_NE(call("PHOBOS.enableEffects()"), 0);
}

TEST_F(BossPhobosLib, CleanupTakesTheNamesWithoutCase) {
  struct Case {
    const char* loaded;
    const char* cleaned;
  } const cases[] = {{"darkgate", "darkGate"}, {"finalportal", "finalPortal"}, {"endblood", "ENDBLOOD"}};
  for (const Case& c : cases) {
    ASSERT_EQ(call(std::string("PHOBOS.preLoad('") + c.loaded + "')"), 0);
    // Kept from before the clean-up, since the slot reads 0 afterwards. The id then shows that the
    // group has left the engine as well as the slot.
    const uint16_t g = BOSS_phobosSlotGroup(c.loaded);
    ASSERT_NE(g, 0) << c.loaded;
    ASSERT_EQ(call(std::string("PHOBOS.cleanup('") + c.cleaned + "')"), 0);
    EXPECT_EQ(BOSS_phobosSlotGroup(c.loaded), 0) << c.cleaned;
    EXPECT_EQ(HX_PE_groupFind(engine_, g), nullptr) << c.cleaned;
  }
  // An empty slot and an unknown name are left alone.
  EXPECT_EQ(call("PHOBOS.cleanup('darkgate')"), 0);
  EXPECT_EQ(call("PHOBOS.cleanup('nowhere')"), 0);
}

TEST_F(BossPhobosLib, TheTriggerPlacementsAndRunDowns) {
  // systems lists what the event starts, with null for an unused place. at is compared only when
  // placed is true, and a null link means the system must have no parent.
  struct Case {
    const char* event;
    const char* slot;
    const char* systems[2];
    bool placed;
    VEC3 at;
    const char* link;
  } const cases[] = {
      {"closedoor", "greenhouse", {"CLOSEDOOR", nullptr}, false, {}, nullptr},
      {"darkGatePhobos1", "darkgate", {"GATE", nullptr}, true, {0.138722f, -11.6762f, 5.93934f}, nullptr},
      {"darkGateDeimos1", "darkgate", {"GATE", nullptr}, true, {0.658f, -5.525f, 7.65f}, nullptr},
      {"floorGateDiemos2", "floorgate", {"DARK", "SUCK"}, true, {1.03472f, -8.52656f, 1.03035f}, nullptr},
      {"floorGatePhobos1", "floorgate", {"DARK", "SUCK"}, true, {0.46283f, -19.8028f, 1.78673f}, nullptr},
      {"floorGatePhobos2", "floorgate", {"DARK", "SUCK"}, true, {0.0f, 2.18425f, 1.00078f}, nullptr},
      {"lavinia", "endblood", {"DRIP", "DRIBBLE"}, false, {}, "cpBipLav Neck"},
      {"aruntius", "endblood", {"DRIBBLE", nullptr}, true, {0.0f, 0.08f, 0.1f}, "cpBipArun Spine1"},
  };
  EntityRec* e = prop();
  ASSERT_NE(e, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Several cases share a slot, such as the three of the floor gate. Emptying it gives each case
    // a freshly loaded group, so a system left running or placed by the case before cannot pass
    // for its own.
    BOSS_phobosCleanup(c.slot);
    ASSERT_EQ(call(std::string("PHOBOS.preLoad('") + c.slot + "')"), 0);
    ASSERT_EQ(call(std::string("PHOBOS.trigger('") + c.event + "', prop)", e), 0);
    for (const char* name : c.systems) {
      if (!name) continue;
      HxPeSystem* s = system(c.slot, name);
      ASSERT_NE(s, nullptr) << name;
      EXPECT_TRUE(running(s)) << name;
      if (c.placed) {
        EXPECT_FLOAT_EQ(s->link.local.m[3][0], c.at.x) << name;
        EXPECT_FLOAT_EQ(s->link.local.m[3][1], c.at.y) << name;
        EXPECT_FLOAT_EQ(s->link.local.m[3][2], c.at.z) << name;
      }
      // The gate events expect no parent although a prop is passed, so their positions do not
      // follow it. The aruntius offset is local to the spine link.
      EXPECT_EQ(s->link.parent, c.link ? MODEL_findLink(ext(e)->model, c.link) : nullptr) << name;
    }
    ASSERT_EQ(call(std::string("PHOBOS.runDown('") + c.event + "')"), 0);
    // Only the gate events have a run-down here. For the greenhouse and endblood events the call
    // succeeds but leaves their systems running, so 0 is expected.
    const bool runsDown = std::string(c.slot) == "darkgate" || std::string(c.slot) == "floorgate";
    for (const char* name : c.systems) {
      if (name) {
        EXPECT_EQ(system(c.slot, name)->endRequested, runsDown ? 1 : 0) << name;
      }
    }
  }
  // The cavern and the portal restart and end their whole group.
  for (const char* slot : {"cavern", "finalportal"}) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(call(std::string("PHOBOS.preLoad('") + slot + "')"), 0);
    ASSERT_EQ(call(std::string("PHOBOS.trigger('") + slot + "')"), 0);
    HxPeGroup* g = HX_PE_groupFind(engine_, BOSS_phobosSlotGroup(slot));
    ASSERT_NE(g, nullptr);
    int32_t n = 0;
    for (HxPeSystem* s = g->firstSystem; s; s = s->next, ++n) EXPECT_TRUE(running(s)) << s->name;
    // The loop would also pass on an empty group, so the number of systems is checked too.
    EXPECT_EQ(n, 2);
    ASSERT_EQ(call(std::string("PHOBOS.runDown('") + slot + "')"), 0);
    for (HxPeSystem* s = g->firstSystem; s; s = s->next) EXPECT_TRUE(s->endRequested) << s->name;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
