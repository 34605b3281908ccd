// Spawn-point managers: spawning by class over shuffled points, spawn-all,
// the group limit, the cull time-out of in-view-only points, the clock's
// first frames, the scripted-event forms, sources, the finished message,
// restart, the last spawned enemy, the activation switch and enemies that
// cannot be made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "level/spawn/spawn_fixture.h"
#include "level/spawn/spmlist.h"
#include "render/scene/camera.h"
#include "game/secommands_fixture.h"
#include "script/se/command.h"
#include "shell/file/file.h"
#include "world/camera/camera.h"

namespace EMBER_TEST_FILE {

namespace {

HX_CAMERA* g_spmCamera = nullptr;

class SpawnManagers : public SpawnUp {
 protected:
  void TearDown() override {
    if (camera_) CAM_freeAll();
    if (g_spmCamera) HX_cameraFree(g_spmCamera);
    g_spmCamera = nullptr;
    SpawnUp::TearDown();
  }
  std::string fixture(const char* name) {
    const std::string to = path(name);
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/level/spm/" + name, to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
  }
  // A manager over the points running the fixture file, switched on.
  EntityRec* running(const char* name, const char* file, std::vector<EntityRec*> points,
                     std::vector<const char*> fields = {}) {
    EntityRec* m = manager(name, fields);
    for (EntityRec* p : points) run(std::string("Global.") + name + ":addItem(Global." + p->name + ")");
    SPM_setScriptFile(m, fixture(file).c_str());
    SPM_setActive(m, 1);
    return m;
  }
  // The point whose serial an enemy's name carries.
  static EntityRec* origin(EntityRec* enemy, const std::vector<EntityRec*>& points) {
    for (EntityRec* p : points)
      if (std::string(enemy->name).rfind("S" + std::to_string(p->serial), 0) == 0) return p;
    return nullptr;
  }
  void cameraAtOrigin() {
    g_spmCamera = HX_cameraCreate(1.0f, 1.0f, 0.1f, 1000.0f, 0);
    ASSERT_NE(g_spmCamera, nullptr);
    HX_cameraUpdateProjection(g_spmCamera);
    HX_cameraUpdateView(g_spmCamera);
    HX_cameraUpdateFrustum(g_spmCamera);
    camera_ = CAM_new([]() { return g_spmCamera; }, nullptr, 0, nullptr);
  }
  // Calls an spm. command; its result code.
  static int32_t command(const char* name, std::vector<SeArg> args) {
    SeCall call = {};
    return SE_callCommand(SE_findCommand(name), args.data(), static_cast<int32_t>(args.size()), &call);
  }
  // A type-loose command's F argument is a double.
  static SeArg real(double d) {
    SeArg a = {};
    a.letter = 'F';
    a.v.d = d;
    return a;
  }

  Camera* camera_ = nullptr;
};

TEST_F(SpawnManagers, ThreeOfAClassOverThreePointsComeEveryTwoSecondsNeverTwiceFromOnePoint) {
  std::vector<EntityRec*> points = {point("a", 0, 0), point("b", 5, 0), point("c", 10, 0)};
  for (EntityRec* p : points) run(std::string("Global.") + p->name + ":setLimit(-1)");
  EntityRec* m = running("m", "three.spm", points);
  std::vector<int> frames;
  std::vector<EntityRec*> from;
  for (int f = 0; f < 200 && frames.size() < 4; ++f) {
    const int before = count();
    tick();
    if (count() != before) {
      ASSERT_EQ(count(), before + 1) << f;
      frames.push_back(f);
      from.push_back(origin(SPM_lastSpawned(m), points));
    }
  }
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NEAR(frames[1] - frames[0], 40, 1);
  EXPECT_NEAR(frames[2] - frames[1], 40, 1);
  EXPECT_NE(from[0], from[1]);
  EXPECT_NE(from[1], from[2]);
  EXPECT_EQ(SPM_isRunning(m), 0);
}

TEST_F(SpawnManagers, SpawnAllOverLimitsTwoOneAndThreeSpawnsSixAndFinishes) {
  std::vector<EntityRec*> points;
  const int limits[] = {2, 1, 3};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "q" + std::to_string(i);
    points.push_back(point(name.c_str(), 4.0f * i, 0, "self:setRepeatInterval(0.1)\nself:setLimit(" +
                                                         std::to_string(limits[i]) + ")"));
  }
  EntityRec* m = running("m", "spawnall.spm", points);
  std::map<EntityRec*, int> perPoint;
  for (int f = 0; f < 400 && SPM_isRunning(m); ++f) {
    const int before = count();
    tick();
    if (count() != before) perPoint[origin(SPM_lastSpawned(m), points)]++;
  }
  EXPECT_EQ(count(), 6);
  EXPECT_EQ(SPM_isRunning(m), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(perPoint[points[i]], limits[i]) << i;
}

TEST_F(SpawnManagers, TheGroupLimitHoldsSpawningBack) {
  make("grp", "Group");
  EntityRec* p = point("g", 0, 0, "self:setLimit(-1)");
  EntityRec* m = running("m", "grouplimit.spm", {p}, {"group", "grp"});
  ticks(40);
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(HELPER_groupLive(ENTITY_findGlobal("grp")), 1);
  MSG_send(ET_KILL, enemies()[0]);
  upkeep();
  ticks(10);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(SPM_isRunning(m), 1);
}

// A group limit below 1 would let no enemy come, so the wave would never
// clear: given by an event or a script, it is named and the manager keeps
// the limit it had; a limit of 1 or more is taken.
TEST_F(SpawnManagers, AGroupLimitBelowOneFromAnEventOrAScriptIsNamedAndTheLimitKept) {
  EntityRec* m = manager("m");
  const struct {
    const char* by;
    const char* says;
  } cases[] = {
      {"event 0", "spm.grouplimit: the group limit 0 lets no enemy come (the least is 1); the line does nothing\n"},
      {"event -2", "spm.grouplimit: the group limit -2 lets no enemy come (the least is 1); the line does nothing\n"},
      {"script 0", "GroupLimit(0) lets no enemy come (the least is 1); the manager keeps its limit 5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.by);
    testing::internal::CaptureStderr();
    if (c.by[0] == 'e')
      EXPECT_EQ(command("spm.grouplimit", {setgame::entityArg(m), setgame::intArg(std::atoi(c.by + 6))}),
                SE_RESULT_NEXT);
    else
      run("Global.m:GroupLimit(0)");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(c.says));
    EXPECT_EQ(SPM_manager(m)->drive.groupLimit, 5);
  }
  EXPECT_EQ(command("spm.grouplimit", {setgame::entityArg(m), setgame::intArg(2)}), SE_RESULT_NEXT);
  EXPECT_EQ(SPM_manager(m)->drive.groupLimit, 2);
  run("Global.m:GroupLimit(3)");
  EXPECT_EQ(SPM_manager(m)->drive.groupLimit, 3);
}

TEST_F(SpawnManagers, GettersGiveTheValueAndTheDefault) {
  manager("m");
  run("t1, t2 = Global.m:getTimeOut()\nl1, l2 = Global.m:getGroupLimit()\ns1, s2 = Global.m:getGroupScale()\n"
      "a = Global.m:getActive()\nGlobal.m:CullTimeOut(4)\nt3 = Global.m:getTimeOut()\n"
      "Global.m:setDifficulty('Medium')\nd = Global.m:getDifficulty()\nGlobal.m:setDontOverride(1)\n"
      "o = Global.m:getDontOverride()");
  const struct {
    const char* global;
    double value;
  } numbers[] = {{"t1", 10}, {"t2", -10}, {"l1", 5}, {"l2", 5}, {"s1", 1}, {"s2", 1}, {"a", -1}, {"t3", 4}, {"o", -1}};
  for (const auto& n : numbers) EXPECT_DOUBLE_EQ(number(n.global), n.value) << n.global;
  EXPECT_EQ(text("d"), "Medium");
}

TEST_F(SpawnManagers, AnInViewOnlyPointBehindTheCameraSpawnsOnceDueForTheCullTimeOut) {
  cameraAtOrigin();
  EntityRec* front = point("front", 0, 0);
  EntityRec* back = point("back", 0, 0);
  run("Global.front:setPos(vector(0, 0, 50))\nGlobal.back:setPos(vector(0, 0, -50))");
  ASSERT_NE(SPM_pointInView(front), SPM_pointInView(back));
  EntityRec* behind = SPM_pointInView(front) ? back : front;
  std::strcpy(behind->name, "far");
  *HELPER_flagsWord(behind) |= HELPER_FRUSTUM;
  EntityRec* m = running("m", "frompoint.spm", {});
  SET_add(&SPM_manager(m)->points, behind);
  int spawnFrame = -1;
  for (int f = 0; f < 400 && spawnFrame < 0; ++f) {
    tick();
    if (count() == 1) spawnFrame = f;
  }
  // Stored, then due on the next frame, then 10 s more at 0.05 s a frame.
  EXPECT_NEAR(spawnFrame, 201, 2);
}

TEST_F(SpawnManagers, NothingSpawnsBeforeTheClocksSecondFrame) {
  EntityRec* p = point("p", 0, 0, "self:setLimit(-1)");
  running("m", "one.spm", {p});
  CLOCK_reset();
  tick();
  tick();
  EXPECT_EQ(count(), 0);
  tick();
  EXPECT_EQ(count(), 1);
}

TEST_F(SpawnManagers, TheScriptedSpawnReadsAnICountAndAnFDelay) {
  struct Case {
    std::vector<SeArg> extra;
    int spawns;
    int firstFrame;  // frame of the first spawn after the call's own frame
  } cases[] = {
      {{setgame::intArg(2), real(0.0), real(0.5)}, 2, 0},
      {{real(0.5)}, 1, 10},
      {{}, 1, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string tag = std::to_string(n++);
    EntityRec* p = point(("sp" + tag).c_str(), 0, 0, "self:setLimit(-1)");
    EntityRec* m = manager(("m" + tag).c_str());
    SET_add(&SPM_manager(m)->points, p);
    std::vector<SeArg> args = {setgame::entityArg(m), setgame::textArg("SwordmanClass")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    int first = -1, f = 0;
    for (; f < 100; ++f) {
      const int32_t result = command("spm.spawn", args);
      if (first < 0 && count() > 0) first = f;
      if (result == SE_RESULT_NEXT) break;
      tick();
    }
    EXPECT_EQ(count(), c.spawns) << tag;
    EXPECT_NEAR(first, c.firstFrame, 1) << tag;
    EXPECT_EQ(SPM_manager(m)->firstCall, 1) << tag;
    killAll();
  }
}

TEST_F(SpawnManagers, TheCommandSourceFollowsTheExtension) {
  std::ofstream(path("list.lua")) << "Global.lm.script = {script = {'nop', 'wait 1'}}\n";
  std::ofstream(path("event.se")) << "";
  fixture("one.spm");
  EntityRec* lm = manager("lm");
  SPM_setScriptFile(lm, path("list.lua").c_str());
  ASSERT_NE(SPM_manager(lm)->list, nullptr);
  EXPECT_EQ(SPM_manager(lm)->list->count, 2);
  EntityRec* sm = manager("sm");
  SPM_setScriptFile(sm, path("one.spm").c_str());
  ASSERT_NE(SPM_manager(sm)->list, nullptr);
  EXPECT_EQ(SPM_manager(sm)->list->count, 1);
  for (const char* other : {"one.SPM", "one.txt", "missing.spm"}) {
    SPM_setScriptFile(sm, path(other).c_str());
    EXPECT_EQ(SPM_manager(sm)->list, nullptr) << other;
    EXPECT_EQ(SPM_manager(sm)->eventName, nullptr) << other;
  }
}

// A list a segment script gives of no kind a manager runs (which was passed
// over without a word) is named once with the script's file and line; a
// list file that is not there is named by its loader. The manager has no
// list; a list it had goes.
TEST_F(SpawnManagers, AListAScriptNamesThatFindsNothingIsNamedWithTheScriptLine) {
  fixture("one.spm");
  EntityRec* m = manager("wave");
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"wave1.smp", "spawn list: levels/CX00.lua:3: setScriptFile: \"wave1.smp\" does not end in .spm (a spawn list), "
                    ".lua (a script) or .se (a scripted event); \"wave\" has no list and spawns nothing"},
      {"wave2.spm", "spawn list \"wave2.spm\" not loaded: the file is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SPM_setScriptFile(m, path("one.spm").c_str());
    ASSERT_NE(SPM_manager(m)->list, nullptr);
    const std::string text = "local m = Global.wave\nfor i = 1, 2 do\n  m:setScriptFile(\"" + path(c.file) + "\")\nend\n";
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, SCRIPT_runString(text.c_str(), "@levels/CX00.lua"));
    const std::string said = testing::internal::GetCapturedStderr();
    const size_t at = said.find(c.says);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(c.says, at + 1), std::string::npos) << "named once: " << said;
    EXPECT_EQ(SPM_manager(m)->list, nullptr);
  }
}

// A group a manager is made with that no entity is, and a manager a script
// switches on that does not exist: each named once, the first with the
// script that made the manager (no file here: the manager is in no
// location), the second with the script's line.
TEST_F(SpawnManagers, AGroupOrAManagerThatFindsNothingIsNamedOnce) {
  EntityRec* p = point("gp", 0, 0, "self:setLimit(-1)");
  testing::internal::CaptureStderr();
  running("mg", "grouplimit.spm", {p}, {"group", "wav1"});
  ticks(40);
  ASSERT_EQ(0, SCRIPT_runString("for i = 1, 2 do\n  Global.mg:ManagerActivate(\"spm_wav1\")\nend\n", "@levels/CX00.lua"));
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string lines[] = {
      "spawn manager: a script: \"mg\" names the group \"wav1\", which no entity is; its spawns join no group and its "
      "waits for the group pass at once",
      "spawn manager: levels/CX00.lua:2: ManagerActivate: there is no spawn manager \"spm_wav1\"; nothing is switched on",
  };
  for (const std::string& line : lines) {
    const size_t at = said.find(line);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "named once: " << said;
  }
  killAll();
}

// A list's pickup row whose names give no pickup is named with its line;
// the enemy spawned carries none.
TEST_F(SpawnManagers, APickupRowThatNamesNoneIsNamedWithItsLine) {
  std::ofstream(path("pickup.spm")) << "spawn SwordmanClass 1 0 0.1\npickup Pup#Titen Titan#1\nwait 10\n";
  EntityRec* p = point("pp", 0, 0, "self:setLimit(-1)");
  EntityRec* m = manager("mp");
  SET_add(&SPM_manager(m)->points, p);
  testing::internal::CaptureStderr();
  SPM_setScriptFile(m, path("pickup.spm").c_str());
  SPM_setActive(m, 1);
  ticks(20);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(count(), 1);
  EXPECT_NE(said.find("pickup.spm:2: \"Pup#Titen\" \"Titan#1\" names no pickup (Pup#<type> and <type>#<object>); the "
                      "enemy carries none"),
            std::string::npos)
      << said;
  EXPECT_EQ(ENEMY_data(enemies()[0])->carriesPickup, 0);
  killAll();
}

TEST_F(SpawnManagers, AScriptedEventsFinishedMessageReleasesWaitFinished) {
  IV_registerSeCommands();
  EntityRec* p = point("p", 0, 0, "self:setLimit(-1)");
  EntityRec* m = manager("m");
  SET_add(&SPM_manager(m)->points, p);
  EXPECT_EQ(SPM_isRunning(m), 0);  // no commands
  SPM_setScriptFile(m, fixture("finish.se").c_str());
  ASSERT_NE(SPM_manager(m)->eventName, nullptr);
  ASSERT_GE(SE_loadEvent(fixture("waiter.se").c_str()), 0);
  SPM_setActive(m, 1);
  ASSERT_GE(SPM_manager(m)->eventProcess, 0);
  EXPECT_EQ(g_gameHooks.level.SPM_isRunning(m), 1);
  SeArg param = setgame::entityArg(m);
  const int32_t waiter = SE_runEvent(path("waiter.se").c_str(), &param, 1);
  ASSERT_GE(waiter, 0);
  for (int f = 0; f < 5; ++f) {
    SE_update();
    tick();
  }
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(g_gameHooks.level.SPM_isRunning(m), 0);
  SE_update();
  EXPECT_EQ(SE_getProcess(waiter), nullptr);
  // Switched on again, the event is not started twice.
  const int32_t process = SPM_manager(m)->eventProcess;
  SPM_setActive(m, 1);
  EXPECT_EQ(SPM_manager(m)->eventProcess, process);
}

// Enemies their class refuses (as an enemy type refuses one whose model
// cannot be loaded): each is a spawn spent, tried once, none is left in the
// object list, and the list finishes rather than wait for them.
int g_refused = 0;

TEST_F(SpawnManagers, EnemiesThatCannotBeMadeAreSpawnsSpentAndTheListFinishes) {
  struct Case {
    const char* file;
    int limits[2];
    int tries;
  } cases[] = {{"three.spm", {-1, -1}, 3}, {"spawnall.spm", {2, 1}, 3}, {"one.spm", {-1, -1}, 1}};
  ENTITY_findClass("SwordmanClass")->init = [](EntityRec* e) {
    ++g_refused;
    ENTITY_refuse(e);
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    g_refused = 0;
    std::vector<EntityRec*> points;
    for (int i = 0; i < 2; ++i) {
      const std::string name = "r" + std::to_string(n) + "_" + std::to_string(i);
      points.push_back(point(name.c_str(), 4.0f * i, 0, "self:setRepeatInterval(0.1)\nself:setLimit(" +
                                                            std::to_string(c.limits[i]) + ")"));
    }
    const std::string manager = "m" + std::to_string(n++);
    EntityRec* m = running(manager.c_str(), c.file, points);
    for (int f = 0; f < 400 && SPM_isRunning(m); ++f) tick();
    ticks(20);
    EXPECT_EQ(SPM_isRunning(m), 0);
    EXPECT_EQ(g_refused, c.tries);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(SPM_lastSpawned(m), nullptr);
    run("left = next(beGameInfo.currObjList) and 1 or 0");
    EXPECT_EQ(number("left"), 0.0);
  }
}

// A class none of the manager's points makes (a modder's slip in the
// class's name): the spawn line's spawns are spent, named once with the
// list's file and line or the event's, and what follows it runs; the
// spawns of a class its points make come as ever.
TEST_F(SpawnManagers, AClassNoPointMakesIsNamedAndItsSpawnsSpent) {
  IV_registerSeCommands();
  const struct {
    const char* name;
    const char* file;  // its text below
    const char* text;
    const char* says;  // after the file's name
    int points;        // of SwordmanClass
    int spawns;
  } cases[] = {
      {"Misspelt", "misspelt.spm", "spawn SwordsmanClass 3 0 0.1\n\nspawn SwordmanClass 1 0 0\n",
       "misspelt.spm:1: no spawn point of \"m0\" makes the class \"SwordsmanClass\"; its spawns are left out\n", 2,
       1},
      {"NoPoints", "nopoints.spm", "-- none\nspawn SwordmanClass 2 0.2 0.1\nwait 0.1\n",
       "nopoints.spm:2: no spawn point of \"m1\" makes the class \"SwordmanClass\"; its spawns are left out\n", 0, 0},
      {"InALoopNamedOnce", "loops.spm", "spawn Nobody 1 0 0\nwait 0.2\nrestart 0\n",
       "loops.spm:1: no spawn point of \"m2\" makes the class \"Nobody\"; its spawns are left out\n", 1, 0},
      {"Event", "misspelt.se", "[params] mgr:e\n-- the wave\nspm.spawn %mgr SwordsmanClass 2\nsend SPM:FINISHED %mgr\n",
       "misspelt.se:3: no spawn point of \"m3\" makes the class \"SwordsmanClass\"; its spawns are left out\n", 1, 0},
      {"PointMisspelt", "point.spm", "spawnfrompoint n4_O 2 0 0.1\nspawnfrompoint n4_0 1 0 0\n",
       "point.spm:1: no spawn point of \"m4\" is named \"n4_O\"; its spawns are left out\n", 1, 1},
      {"PointMisspeltInAnEvent", "point.se", "[params] mgr:e\nspm.spawnfrompoint %mgr n5_O 2\nsend SPM:FINISHED %mgr\n",
       "point.se:2: no spawn point of \"m5\" is named \"n5_O\"; its spawns are left out\n", 1, 0},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::ofstream(path(k.file)) << k.text;
    std::vector<EntityRec*> points;
    for (int i = 0; i < k.points; ++i) {
      const std::string name = "n" + std::to_string(n) + "_" + std::to_string(i);
      points.push_back(point(name.c_str(), 4.0f * i, 0, "self:setLimit(-1)"));
    }
    const std::string name = "m" + std::to_string(n++);
    EntityRec* m = manager(name.c_str());
    for (EntityRec* p : points) SET_add(&SPM_manager(m)->points, p);
    testing::internal::CaptureStderr();
    SPM_setScriptFile(m, path(k.file).c_str());
    SPM_setActive(m, 1);
    for (int f = 0; f < 100; ++f) {
      SE_update();
      tick();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(SPM_isRunning(m), k.file == std::string("loops.spm") ? 1 : 0);
    EXPECT_EQ(count(), k.spawns);
    const size_t at = said.find(k.says);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(k.says, at + 1), std::string::npos) << "named once: " << said;
    killAll();
  }
}

// Points a script adds after the list started still make its spawns: the
// step waits a second with the manager's points unchanged before it
// concludes no point can make them, and each point added starts that second
// again. Past it, with no point that can, the spawns are spent as above.
TEST_F(SpawnManagers, PointsThatComeAfterTheListStartedStillSpawn) {
  const struct {
    const char* name;
    const char* text;
    std::vector<int> otherAt;  // frames a point of another class is added
    int pointAt;               // the frame the point that can make them is added, -1 for never
    int spawns;
    bool named;
  } cases[] = {
      {"ByClass", "spawn SwordmanClass 2 0 0.1\n", {}, 15, 2, false},
      {"FromPoint", "spawnfrompoint late1p 2 0 0.1\n", {}, 15, 2, false},
      // Two seconds after the start, but within a second of the last point.
      {"PointsComeOneByOne", "spawn SwordmanClass 2 0 0.1\n", {12, 24}, 36, 2, false},
      {"NeverComes", "spawn SwordmanClass 2 0 0.1\nwait 0.1\n", {12}, -1, 0, true},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = std::string(k.name) + ".spm";
    std::ofstream(path(file.c_str())) << k.text;
    const std::string name = "late" + std::to_string(n++);
    EntityRec* m = manager(name.c_str());
    testing::internal::CaptureStderr();
    SPM_setScriptFile(m, path(file.c_str()).c_str());
    SPM_setActive(m, 1);
    int others = 0;
    for (int f = 0; f < 100; ++f) {
      if (std::find(k.otherAt.begin(), k.otherAt.end(), f) != k.otherAt.end()) {
        const std::string other = name + "_other" + std::to_string(others++);
        SET_add(&SPM_manager(m)->points, point(other.c_str(), 20.0f, 4.0f * others, "self:setLimit(-1)\n"
                                                                                       "self:setCreateType(\"Nobody\")"));
      }
      if (f == k.pointAt) SET_add(&SPM_manager(m)->points, point((name + "p").c_str(), 0, 0, "self:setLimit(-1)"));
      tick();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(), k.spawns);
    EXPECT_EQ(SPM_isRunning(m), 0);
    EXPECT_EQ(said.find("no spawn point") != std::string::npos, k.named) << said;
    killAll();
  }
}

TEST_F(SpawnManagers, RestartGivesEveryPointItsLimitAndFirstIntervalBack) {
  EntityRec* a = point("a", 0, 0, "self:setLimit(2)\nself:setFirstInterval(0.2)\nself:setRepeatInterval(0)");
  EntityRec* b = point("b", 4, 0, "self:setLimit(1)\nself:setFirstInterval(0.3)\nself:setRepeatInterval(0)");
  EntityRec* m = running("m", "spawnall.spm", {a, b});
  ticks(60);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(SPM_point(a)->drive.remaining, 0);
  run("Global.m:RestartScript(0)");
  EXPECT_EQ(SPM_point(a)->drive.remaining, 2);
  EXPECT_FLOAT_EQ(SPM_point(a)->drive.timer, 0.2f);
  EXPECT_EQ(SPM_point(b)->drive.remaining, 1);
  EXPECT_FLOAT_EQ(SPM_point(b)->drive.timer, 0.3f);
  EXPECT_EQ(SPM_isRunning(m), 1);
  ticks(60);
  EXPECT_EQ(count(), 6);
}

TEST_F(SpawnManagers, SetVarAfterTheLastSpawnedEnemyWasKilledDoesNothing) {
  EntityRec* p = point("p", 0, 0, "self:setLimit(-1)");
  EntityRec* m = running("m", "one.spm", {p});
  ticks(2);
  ASSERT_EQ(count(), 1);
  ASSERT_NE(SPM_lastSpawned(m), nullptr);
  MSG_send(ET_KILL, SPM_lastSpawned(m));
  upkeep();
  EXPECT_EQ(SPM_lastSpawned(m), nullptr);
  EXPECT_EQ(command("spm.setvar", {setgame::entityArg(m), setgame::textArg("health"), real(3.0)}), SE_RESULT_NEXT);
  EXPECT_EQ(command("spm.pickup", {setgame::entityArg(m), setgame::textArg("Pup#health"), setgame::textArg("small")}), SE_RESULT_NEXT);
}

// An event's wait for a live count no group goes below is named with the
// event's file and line and ends at once, so the event goes on; a wait for
// a count the group can go below still waits while it has not.
TEST_F(SpawnManagers, AnEventsWaitBelowACountNoGroupGoesBelowEndsAtOnce) {
  make("grp", "Group");
  EntityRec* p = point("p", 0, 0, "self:setLimit(-1)");
  EntityRec* m = running("m", "one.spm", {p}, {"group", "grp"});
  ticks(3);
  ASSERT_EQ(HELPER_groupLive(ENTITY_findGlobal("grp")), 1);
  EXPECT_EQ(command("spm.waitgrouplessthan", {setgame::entityArg(m), setgame::intArg(1)}), SE_RESULT_REPEAT);
  EXPECT_EQ(command("spm.waitgrouplessthan", {setgame::entityArg(m), setgame::intArg(2)}), SE_RESULT_NEXT);

  IV_registerSeCommands();
  for (const char* count : {"-1", "0"}) {
    SCOPED_TRACE(count);
    m = manager((std::string("m") + count).c_str(), {"group", "grp"});
    const std::string file = path((std::string("below") + count + ".se").c_str());
    std::ofstream(file) << "[params] mgr:e\n-- the wave's end\nspm.waitgrouplessthan %mgr " << count
                        << "\nsend SPM:FINISHED %mgr\n";
    testing::internal::CaptureStderr();
    SPM_setScriptFile(m, file.c_str());
    SPM_setActive(m, 1);
    for (int f = 0; f < 10; ++f) {
      SE_update();
      tick();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, testing::HasSubstr(std::string(count) + ".se:3: spm.waitgrouplessthan: the count " + count +
                                         " is one no group goes below (the least is 1); the wait ends at once\n"));
    EXPECT_EQ(SPM_isRunning(m), 0);
  }
}

// A list's wait for more in its group than the group will hold waits on as
// before, and is named once for its line when no manager of the group has
// commands left to run; a wait the wave meets, or one another manager of
// the group may still meet, names nothing.
TEST_F(SpawnManagers, AWaitForMoreThanTheGroupWillHoldIsNamedOnceWhenItCannotBeMet) {
  std::ofstream(path("other.spm")) << "wait 100\n";
  const struct {
    int32_t count;
    bool otherRuns;
    bool named;
  } cases[] = {{1, false, false}, {2, false, true}, {5, false, true}, {5, true, false}};
  int32_t k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.otherRuns ? " with another" : ""));
    const std::string file = path("wave" + std::to_string(++k) + ".spm");
    std::ofstream(file) << "spawn SwordmanClass 2 0 0.1\nwaitgroupmorethan " << c.count << "\nwait 0.1\n";
    const std::string name = "m" + std::to_string(k), group = "grp" + std::to_string(k);
    make(group.c_str(), "Group");
    EntityRec* p = point(("p" + name).c_str(), 0, 0, "self:setLimit(-1)");
    EntityRec* m = manager(name.c_str(), {"group", group.c_str()});
    SET_add(&SPM_manager(m)->points, p);
    EntityRec* other = nullptr;
    if (c.otherRuns) {
      other = manager(("o" + name).c_str(), {"group", group.c_str()});
      SPM_setScriptFile(other, path("other.spm").c_str());
      SPM_setActive(other, 1);
    }
    testing::internal::CaptureStderr();
    SPM_setScriptFile(m, file.c_str());
    SPM_setActive(m, 1);
    ticks(60);
    // The fixture's enemies lack their files: only the list's lines count.
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::string said;
    for (std::string l; std::getline(lines, l);)
      if (l.rfind("spawn list: ", 0) == 0) said += l + "\n";
    EXPECT_EQ(count(), 2);
    char shown[FILE_PATH_SIZE];
    FILE_userPath(file.c_str(), shown, sizeof shown);
    const std::string line = "spawn list: " + std::string(shown) + ":2: waitgroupmorethan " +
                             std::to_string(c.count) +
                             ": the group \"" + group + "\" holds 2, and no spawn manager of it has commands left to run; the "
                             "wait cannot be met, and the list waits on\n";
    EXPECT_EQ(c.named ? line : std::string(), said);
    EXPECT_EQ(c.count >= 2, SPM_isRunning(m) == 1);
    killAll();
    upkeep();
    SPM_setActive(m, 0);
    if (other) SPM_setActive(other, 0);
  }
}

TEST_F(SpawnManagers, EntitySetActiveReachesTheManagerThroughTheSpawnerKind) {
  EntityRec* m = manager("m");
  EntityRec* p = point("p");
  EXPECT_EQ(g_gameHooks.level.HELPER_spawnerKind(m), 7);
  EXPECT_EQ(g_gameHooks.level.HELPER_spawnerKind(p), 5);
  SeArg args[2] = {setgame::entityArg(m), setgame::intArg(1)};
  SeCall call = {};
  IV_registerSeCommands();
  ASSERT_GE(SE_findCommand("entity.setActive"), 0);
  SE_callCommand(SE_findCommand("entity.setActive"), args, 2, &call);
  EXPECT_EQ(SPM_manager(m)->active, 1);
  run("a = Global.m:getActive()");
  EXPECT_EQ(number("a"), 1.0);
  // A point is switched as any helper: its active flag.
  SeArg off[2] = {setgame::entityArg(p), setgame::intArg(0)};
  SE_callCommand(SE_findCommand("entity.setActive"), off, 2, &call);
  EXPECT_FALSE(*HELPER_flagsWord(p) & HELPER_ACTIVE);
  EXPECT_EQ(SPM_manager(m)->active, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
