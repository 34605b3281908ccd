#include <string>
#include <vector>

#include "script/se_runtime_fixture.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

using SeProcessTest = SeRuntimeTest;

TEST_F(SeProcessTest, EventWithoutCodeEndsInTheFirstUpdateAndGoesInTheSecond) {
  int32_t p = start("nocode.se");
  ASSERT_GE(p, 0);
  EXPECT_EQ(event("nocode")->codeSize, 0);
  EXPECT_EQ(event("nocode")->running, 1);
  update();
  ASSERT_NE(SE_getProcess(p), nullptr);
  EXPECT_TRUE(SE_getProcess(p)->flags & SE_PROC_ENDED);
  update();
  EXPECT_EQ(SE_getProcess(p), nullptr);
  EXPECT_EQ(SE_getProcessCount(), 0);
  EXPECT_EQ(event("nocode")->running, 0);
}

TEST_F(SeProcessTest, ThreeWaitFramesEndInTheFourthUpdate) {
  int32_t p = start("frames");
  for (int i = 1; i <= 3; ++i) {
    update();
    ASSERT_NE(SE_getProcess(p), nullptr);
    EXPECT_FALSE(SE_getProcess(p)->flags & SE_PROC_ENDED) << "update " << i;
  }
  update();
  EXPECT_TRUE(SE_getProcess(p)->flags & SE_PROC_ENDED);
  update();
  EXPECT_EQ(SE_getProcess(p), nullptr);
}

TEST_F(SeProcessTest, WaitTimeCarriesWhatTheTimerRanPastIntoTheNextWait) {
  g_world.step = 0.4f;
  start("waittime");
  update(2);
  EXPECT_EQ(notes(), Notes{});
  update();  // 1.2 s: goes on, 0.2 s left over
  EXPECT_EQ(notes(), Notes{"1"});
  update();  // 0.6 s counted for the wait of 0.5 s
  EXPECT_EQ(notes(), Notes{"2"});
}

TEST_F(SeProcessTest, PausedClockHoldsTimedWaits) {
  g_world.step = 0.0f;
  int32_t p = start("waittime");
  update(5);
  EXPECT_EQ(notes(), Notes{});
  EXPECT_EQ(SE_getProcess(p)->timer, 0.0f);
}

TEST_F(SeProcessTest, ProcessBoundToALocationFreezesElsewhereAndResumes) {
  start("bound");
  update();
  EXPECT_EQ(notes(), Notes{"1"});
  g_world.location = locationB();
  update(3);
  EXPECT_EQ(notes(), Notes{});
  g_world.location = locationA();
  update();
  EXPECT_EQ(notes(), Notes{"2"});
}

TEST_F(SeProcessTest, GlobalEventRunsWhateverLocationIsCurrent) {
  int32_t p = start("roaming");
  update();
  EXPECT_EQ(notes(), Notes{"1"});
  EXPECT_TRUE(SE_getProcess(p)->flags & SE_PROC_GLOBAL);
  g_world.location = locationB();
  update();
  EXPECT_EQ(notes(), Notes{"2"});
  g_world.location = locationA();
  update();
  EXPECT_EQ(notes(), Notes{"3"});
}

TEST_F(SeProcessTest, KillingTheAwaitedProcessReleasesTheWaiterInItsNextUpdate) {
  int32_t waiter = start("waiter");
  ASSERT_GE(find("sleeper"), 0) << "loaded with the waiter";
  update();
  int32_t sleeper = SE_getProcess(waiter)->awaited;
  ASSERT_NE(SE_getProcess(sleeper), nullptr);
  EXPECT_EQ(SE_getProcess(sleeper)->event, find("sleeper"));
  update(3);
  EXPECT_EQ(notes(), Notes{});
  EXPECT_EQ(SE_killProcess(sleeper), 1);
  EXPECT_TRUE(SE_getProcess(waiter)->flags & SE_PROC_AWAITED_ENDED);
  update();
  EXPECT_EQ(notes(), Notes{"done"});
}

TEST_F(SeProcessTest, AwaitedProcessEndingByItselfReleasesTheWaiter) {
  writeEvent("quick.se", "waitFrame\n");
  writeEvent("patient.se", "runEventWait $(SE)/quick\nnote done\n");
  start("patient");
  update(3);  // starts quick; quick yields; quick ends
  EXPECT_EQ(notes(), Notes{});
  update();   // quick is deleted, which lets the waiter go on
  EXPECT_EQ(notes(), Notes{"done"});
}

TEST_F(SeProcessTest, ForEachCallbackThatKillsEveryProcessEndsAllOfThem) {
  std::vector<int32_t> started;
  for (int i = 0; i < 5; ++i) started.push_back(start("sleeper"));
  std::vector<int32_t> seen;
  auto killIt = [](int32_t handle, void* user) {
    static_cast<std::vector<int32_t>*>(user)->push_back(handle);
    SE_killProcess(handle);
    return 0;
  };
  EXPECT_EQ(SE_forEachProcess(killIt, &seen), -1);
  EXPECT_EQ(seen, (std::vector<int32_t>(started.rbegin(), started.rend()))) << "newest first";
  EXPECT_EQ(SE_getProcessCount(), 0);
  for (int32_t h : started) EXPECT_EQ(SE_getProcess(h), nullptr);
  EXPECT_EQ(event("sleeper")->running, 0);
}

TEST_F(SeProcessTest, ForEachCallbackMayKillTheNextProcessOfTheWalk) {
  std::vector<int32_t> started;
  for (int i = 0; i < 4; ++i) started.push_back(start("sleeper"));
  struct Walk {
    std::vector<int32_t> seen;
  } walk;
  // Each visit kills the process after it in the walk (the older one).
  auto killNext = [](int32_t handle, void* user) {
    static_cast<Walk*>(user)->seen.push_back(handle);
    SE_killProcess(SE_getProcess(handle)->next);
    return 0;
  };
  SE_forEachProcess(killNext, &walk);
  EXPECT_EQ(walk.seen, (std::vector<int32_t>{started[3], started[1]}));
  EXPECT_EQ(SE_getProcessCount(), 2);
  EXPECT_EQ(SE_getProcess(started[2]), nullptr);
  EXPECT_EQ(SE_getProcess(started[0]), nullptr);
}

TEST_F(SeProcessTest, ForEachStopsWhenTheCallbackAnswersOne) {
  start("sleeper");
  start("sleeper");
  int calls = 0;
  auto stopAtOnce = [](int32_t, void* user) {
    ++*static_cast<int*>(user);
    return 1;
  };
  EXPECT_EQ(SE_forEachProcess(stopAtOnce, &calls), 1);
  EXPECT_EQ(calls, 1);
}

TEST_F(SeProcessTest, MoreThanEightProcessesGrowTheTableAndKeepTheirHandles) {
  std::vector<int32_t> handles;
  for (int i = 0; i < 20; ++i) {
    handles.push_back(start("bound"));
    SE_getProcess(handles.back())->timer = static_cast<float>(i);
  }
  EXPECT_EQ(SE_getProcessCount(), 20);
  for (int i = 0; i < 20; ++i) {
    ASSERT_NE(SE_getProcess(handles[i]), nullptr);
    EXPECT_EQ(SE_getProcess(handles[i])->timer, static_cast<float>(i));
    EXPECT_EQ(SE_getProcess(handles[i])->event, find("bound"));
  }
  update();
  EXPECT_EQ(notes().size(), 20u);
}

TEST_F(SeProcessTest, FreedRecordsAreTakenAgain) {
  int32_t a = start("sleeper");
  SE_killProcess(a);
  EXPECT_EQ(start("sleeper"), a);
}

TEST_F(SeProcessTest, SecondKillOfTheSameProcessIsIgnored) {
  int32_t a = start("sleeper");
  int32_t b = start("sleeper");
  EXPECT_EQ(SE_killProcess(a), 1);
  EXPECT_EQ(SE_killProcess(a), 1);
  EXPECT_NE(SE_getProcess(b), nullptr);
  EXPECT_EQ(event("sleeper")->running, 1);
}

// A command that kills the processes whose handles the test put here.
std::vector<int32_t> g_victims;
void killVictims(const SeArg*, int32_t) {
  for (int32_t h : g_victims) SE_killProcess(h);
}
void killAll(const SeArg*, int32_t) { SE_killAllProcesses(); }
void killTwice(const SeArg*, int32_t) {
  for (int32_t h : g_victims) {
    int32_t left = SE_killProcess(h);
    EXPECT_EQ(SE_killProcess(h), left);
  }
}

TEST_F(SeProcessTest, CommandKillingTheWalksNextProcessOnlyMarksIt) {
  SE_addCommand("killVictims", "", killVictims, 0);
  writeEvent("killer.se", "killVictims\nnote killer\nwaitFrame\n");
  int32_t older = start("bound");
  int32_t killer = start("killer");
  g_victims = {older};
  update();
  // The killer went on after its command; the process it killed never ran
  // and was reclaimed when the walk ended.
  EXPECT_EQ(notes(), Notes{"killer"});
  EXPECT_EQ(SE_getProcess(older), nullptr);
  EXPECT_NE(SE_getProcess(killer), nullptr);
  EXPECT_EQ(SE_getProcessCount(), 1);
}

TEST_F(SeProcessTest, CommandKillingItsOwnProcessStopsIt) {
  SE_addCommand("killVictims", "", killVictims, 0);
  writeEvent("suicide.se", "killVictims\nnote after\n");
  int32_t other = start("bound");
  int32_t self = start("suicide");
  g_victims = {self};
  update();
  EXPECT_EQ(notes(), Notes{"1"}) << "only the other process noted";
  EXPECT_EQ(SE_getProcess(self), nullptr);
  EXPECT_NE(SE_getProcess(other), nullptr);
}

TEST_F(SeProcessTest, CommandKillingAProcessTwiceDuringTheUpdate) {
  SE_addCommand("killTwice", "", killTwice, 0);
  writeEvent("killer.se", "killTwice\nwaitFrame\n");
  int32_t a = start("sleeper");
  int32_t b = start("sleeper");
  start("killer");
  g_victims = {a, b};
  update();
  EXPECT_EQ(SE_getProcessCount(), 1);
  EXPECT_EQ(event("sleeper")->running, 0);
}

TEST_F(SeProcessTest, KillAllFromACommandEndsEveryProcessAfterTheWalk) {
  SE_addCommand("killAll", "", killAll, 0);
  writeEvent("killall.se", "killAll\nnote after\n");
  start("bound");
  start("killall");
  start("bound");
  update();
  EXPECT_EQ(notes(), Notes{"1"}) << "the newest ran before; the killer and the oldest stopped";
  EXPECT_EQ(SE_getProcessCount(), 0);
  EXPECT_EQ(event("bound")->running, 0);
  EXPECT_EQ(event("killall")->running, 0);
}

TEST_F(SeProcessTest, BackwardJumpWithoutWaitIsEndedAtTheInstructionBound) {
  DEBUG_init();
  int32_t looping = start("forever");
  int32_t other = start("bound");
  testing::internal::CaptureStderr();
  update();
  // Named with its file and the line it was stopped at, as the compiler
  // names a line it passes over.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: se/forever.se:2: the event ran 10000 instructions in one update without waiting; its "
            "process is stopped here\n");
  EXPECT_TRUE(SE_getProcess(looping)->flags & SE_PROC_ENDED);
  EXPECT_EQ(notes(), Notes{"1"}) << "the other process still ran";
  EXPECT_NE(SE_getProcess(other), nullptr);
  update();
  EXPECT_EQ(SE_getProcess(looping), nullptr);
}

TEST_F(SeProcessTest, InstructionBoundCountsEveryCommandOfOneUpdate) {
  start("counted");
  update();
  EXPECT_EQ(notes().size(), static_cast<size_t>(SE_MAX_INSTRUCTIONS / 2));
}

// Starts of one event in a chain of running processes, each started by the
// one before: an event that starts itself without end is stopped at the
// chain's bound, named once with its line, and its first copy goes on. Copies
// that each start the next and end before any of them waits (a run of starts
// without a wait) are stopped at the same bound. What waits before it starts
// itself again, nests a few events, or starts copies of another event, is
// left be.
TEST_F(SeProcessTest, AnEventThatStartsItselfWithoutEndIsStoppedAndItsFirstCopyGoesOn) {
  const std::string idle = "top:\nwaitFrame\ngoto top\n";
  std::string spawner;
  for (int i = 0; i < SE_MAX_CHAIN_COPIES + 8; ++i) spawner += "runEvent $(SE)/idle\n";
  const std::string copies = std::to_string(SE_MAX_CHAIN_COPIES);
  const std::string running = "starts itself without end: " + copies +
                              " copies of it run, each started by the one before; it is not started again, and the "
                              "copies after the first are ended";
  const std::string run = "starts itself without end: " + copies +
                          " copies of it were started, each by the one before or by an event it started, with no "
                          "wait among them; it is not started again";
  struct Case {
    const char* what;
    const char* start;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::pair<std::string, int32_t>> running;  // processes of each event after the updates
    const char* named;  // the line named, null for none
    std::string says;   // what it says of the event named
    size_t notes;       // notes written
  };
  const Case cases[] = {
      {"itself, before it waits",
       "self",
       {{"self.se", "runEvent $(SE)/self\nnote started\n" + idle}},
       {{"self", 1}},
       "se/self.se:1: the scripted event",
       running,
       SE_MAX_CHAIN_COPIES - 1},
      {"itself after a frame",
       "later",
       {{"later.se", "waitFrame\nrunEvent $(SE)/later\n" + idle}},
       {{"later", 1}},
       "se/later.se:2: the scripted event",
       running,
       0},
      {"itself through another event",
       "ping",
       {{"ping.se", "runEvent $(SE)/pong\n" + idle}, {"pong.se", "runEvent $(SE)/ping\n" + idle}},
       {{"ping", 1}, {"pong", 0}},
       "se/pong.se:1: the scripted event",
       running,
       0},
      // Each copy waits for the next: once the chain is cut, the first one
      // goes on.
      {"itself, waiting for it",
       "deep",
       {{"deep.se", "runEventWait $(SE)/deep\nnote back\n"}},
       {{"deep", 0}},
       "se/deep.se:1: the scripted event",
       running,
       1},
      // Copies that each start the next and end before they wait, one a
      // frame (the copy started in an update runs in the next): the run of
      // starts is cut at its bound, and the last copy ends.
      {"itself by jumping",
       "hop",
       {{"hop.se", "note hop\njumpToEvent $(SE)/hop\n"}},
       {{"hop", 0}},
       "se/hop.se:2: the scripted event",
       run,
       SE_MAX_CHAIN_COPIES},
      {"itself, then stopping",
       "relay",
       {{"relay.se", "note relay\nrunEvent $(SE)/relay\nstop\n"}},
       {{"relay", 0}},
       "se/relay.se:2: the scripted event",
       run,
       SE_MAX_CHAIN_COPIES},
      {"itself through another event, each ending",
       "tick",
       {{"tick.se", "note tick\nrunEvent $(SE)/tock\n"}, {"tock.se", "runEvent $(SE)/tick\n"}},
       {{"tick", 0}, {"tock", 0}},
       "se/tock.se:1: the scripted event",
       run,
       SE_MAX_CHAIN_COPIES},
      // A copy that waits a frame before it starts the next runs for ever
      // (the copy that ended in the last update goes in the next).
      {"itself by jumping after a frame",
       "loop",
       {{"loop.se", "note loop\nwaitFrame\njumpToEvent $(SE)/loop\n"}},
       {{"loop", 2}},
       nullptr,
       "",
       40},
      // Events that start one another a few deep before any waits.
      {"a few events deep",
       "outer",
       {{"outer.se", "runEvent $(SE)/middle\nrunEvent $(SE)/middle\n"},
        {"middle.se", "runEvent $(SE)/inner\nnote middle\n"},
        {"inner.se", "note inner\n" + idle}},
       {{"outer", 0}, {"middle", 0}, {"inner", 2}},
       nullptr,
       "",
       4},
      // Copies of another event, past the bound, started by one process.
      {"another event, many times",
       "spawner",
       {{"spawner.se", spawner}, {"idle.se", idle}},
       {{"idle", SE_MAX_CHAIN_COPIES + 8}},
       nullptr,
       "",
       0},
  };
  DEBUG_init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, text] : c.events) writeEvent(name, text);
    testing::internal::CaptureStderr();
    start(c.start);
    update(80);
    const std::string said = testing::internal::GetCapturedStderr();
    for (const auto& [name, count] : c.running) EXPECT_EQ(event(name)->running, count) << name;
    if (c.named) {
      EXPECT_NE(said.find(std::string(c.named) + " \"se/"), std::string::npos) << said;
      const size_t at = said.find(c.says);
      EXPECT_NE(at, std::string::npos) << said;
      EXPECT_EQ(said.find(c.says, at + 1), std::string::npos) << "named once: " << said;
    } else {
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(notes().size(), c.notes);
    SE_killAllProcesses();
  }
}

TEST_F(SeProcessTest, StartingTagsTheProcessAndTheEvent) {
  g_world.location = locationB();
  int32_t p = start("door");
  const SeProcess* rec = SE_getProcess(p);
  EXPECT_EQ(rec->location, locationB());
  EXPECT_EQ(rec->awaited, -1);
  EXPECT_EQ(rec->currentEnum, -1);
  ASSERT_NE(rec->scratch, nullptr);
  EXPECT_EQ(SE_getScratchSize(), 8u);
  EXPECT_EQ(event("door")->location, locationB());
}

TEST_F(SeProcessTest, UnknownResultCodeIsFatal) {
  SE_addCommand("badResult", "", [](const SeArg*, int32_t) { SE_setResult(7); }, 0);
  writeEvent("bad.se", "badResult\n");
  start("bad");
  EXPECT_EXIT(update(), testing::ExitedWithCode(1), "SE ERROR: Unknown return value from command 'badresult'");
}

TEST_F(SeProcessTest, ShutdownEndsEveryProcessAndStartsAgainWithDefaults) {
  start("sleeper");
  start("sleeper");
  SE_shutdown();
  EXPECT_EQ(SE_getSystemFlags(), 0u);
  SE_init(0);
  EXPECT_EQ(SE_getConfig()->poolBytes, 0x38000u);
  EXPECT_EQ(SE_getProcessCount(), 0);
  EXPECT_NE(SE_findCommand("waitFrame"), -1);
  EXPECT_GE(load("sleeper"), 0);
  EXPECT_EQ(SE_getProcess(start("sleeper"))->scratch, nullptr);
}

TEST_F(SeProcessTest, CallsOutsideTheStartedSystemDoNothing) {
  SE_shutdown();
  SE_update();
  SE_killAllProcesses();
  EXPECT_EQ(SE_killProcess(0), 0);
  EXPECT_EQ(SE_forEachProcess([](int32_t, void*) { return 1; }, nullptr), -1);
  SE_forEachEvent([](const char*, void*) { return 1; }, nullptr);
  EXPECT_EQ(load("door"), -1);
  EXPECT_EQ(find("door"), -1);
  EXPECT_EQ(SE_runEvent("$(SE)/door", nullptr, 0), -1);
  EXPECT_EQ(SE_addGlobal("count", 'I', nullptr), -1);
  EXPECT_EQ(SE_findGlobal("count"), -1);
  SE_clearGlobals();
}

TEST_F(SeProcessTest, ConfigurationTakesDefaultsForZeroWords) {
  SE_shutdown();
  SeConfig config = {};
  config.poolBytes = 0x50000;
  config.processCount = 2;
  SE_configure(&config);
  EXPECT_EQ(SE_getSystemFlags(), static_cast<uint32_t>(SE_SYSTEM_CONFIGURED));
  EXPECT_EQ(SE_getConfig()->poolBytes, 0x50000u);
  EXPECT_EQ(SE_getConfig()->processCount, 2u);
  EXPECT_EQ(SE_getConfig()->dictHashEntries, 1600u);
  EXPECT_EQ(SE_getConfig()->globalGrowth, 32u);
  SE_init(8);
  EXPECT_EQ(SE_getSystemFlags(), static_cast<uint32_t>(SE_SYSTEM_CONFIGURED | SE_SYSTEM_STARTED));
  std::vector<int32_t> handles;
  for (int i = 0; i < 3; ++i) handles.push_back(start("sleeper"));
  EXPECT_EQ(SE_getProcessCount(), 3);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
