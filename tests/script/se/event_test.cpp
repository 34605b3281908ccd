#include <string>
#include <vector>

#include "script/se_runtime_fixture.h"
#include "shell/core/debug.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

using SeEventTest = SeRuntimeTest;

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(SeEventTest, NameIsTheExpandedLowerCasedPathWithItsExtensionReplaced) {
  char name[SE_EVENT_NAME_MAX + 1];
  char expanded[FILE_PATH_SIZE];
  ASSERT_TRUE(FILE_expandPath("$(SE)/door", expanded));
  std::string base(expanded);
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* path;
    std::string name;
  } cases[] = {
      {"$(SE)/door", base + ".se"},
      {"$(SE)/DOOR.SE", base + ".se"},
      {"$(SE)/door.txt", base + ".se"},
      {"$(SE)/door.tar.gz", base + ".tar.se"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SE_eventName(c.path, name), 1) << c.path;
    EXPECT_EQ(std::string(name), c.name) << c.path;
  }
  EXPECT_EQ(SE_eventName(nullptr, name), 0);
  EXPECT_EQ(SE_eventName(std::string(300, 'a').c_str(), name), 0);
}

TEST_F(SeEventTest, LoadingTwiceGivesTheSameHandleAndTheSecondUnloadFreesIt) {
  int32_t first = load("door");
  ASSERT_GE(first, 0);
  EXPECT_EQ(load("door"), first);
  EXPECT_EQ(event("door")->refCount, 2);
  EXPECT_EQ(unload("door"), 0);
  EXPECT_EQ(find("door"), first);
  EXPECT_EQ(unload("door"), 1);
  EXPECT_EQ(find("door"), -1);
  EXPECT_EQ(unload("door"), 0);
}

TEST_F(SeEventTest, AnyExtensionLoadsTheSeFile) {
  int32_t h = load("door.txt");
  ASSERT_GE(h, 0);
  EXPECT_TRUE(endsWith(SE_getEventName(h), "\\se\\door.se")) << SE_getEventName(h);
  EXPECT_EQ(load("DOOR"), h);
  EXPECT_GT(event("door")->codeSize, 0);
}

TEST_F(SeEventTest, MissingOrEmptyFilesLoadNothing) {
  EXPECT_EQ(load("nothing"), -1);
  EXPECT_EQ(load("empty"), -1);
  EXPECT_EQ(find("empty"), -1);
  // The file is named in the letter case it was asked for, not as the
  // event's name (in small letters).
  DEBUG_init();
  testing::internal::CaptureStderr();
  EXPECT_EQ(load("Nothing"), -1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(endsWith(said, "se/Nothing.se\" not loaded: the file is missing\n")) << said;
}

TEST_F(SeEventTest, DependenciesLoadAndReleaseWithTheirEvent) {
  ASSERT_GE(load("deps"), 0);
  ASSERT_GE(find("door"), 0);
  ASSERT_GE(find("open"), 0);
  EXPECT_EQ(event("door")->refCount, 1);
  EXPECT_EQ(event("deps")->depCount, 2);
  EXPECT_EQ(unload("deps"), 1);
  EXPECT_EQ(find("door"), -1);
  EXPECT_EQ(find("open"), -1);
}

TEST_F(SeEventTest, DependencyHeldElsewhereStaysLoaded) {
  load("door");
  load("deps");
  EXPECT_EQ(event("door")->refCount, 2);
  EXPECT_EQ(unload("deps"), 1);
  EXPECT_EQ(event("door")->refCount, 1);
  EXPECT_EQ(unload("door"), 1);
}

TEST_F(SeEventTest, ReleaseDropsExactlyTheReferencesTheLoadTook) {
  // twice.se starts open twice by name, a missing event, a global's text and
  // a parameter's: only the two references of open were taken.
  SeArg target = SE_argText("$(SE)/open");
  SE_addGlobal("target", 'S', &target);
  load("open");
  ASSERT_GE(load("twice"), 0);
  EXPECT_EQ(event("open")->refCount, 3);
  EXPECT_EQ(event("twice")->depCount, 2);
  EXPECT_EQ(unload("twice"), 1);
  ASSERT_GE(find("open"), 0) << "still held by its first load";
  EXPECT_EQ(event("open")->refCount, 1);
  EXPECT_EQ(unload("open"), 1);
}

TEST_F(SeEventTest, ReleaseBeyondSixtyFourDependencyTextsDropsOnlyThoseTaken) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "runEvent $(SE)/open\n";
  writeEvent("many.se", text);
  load("open");
  ASSERT_GE(load("many"), 0);
  EXPECT_EQ(event("open")->refCount, 1 + SE_MAX_DEPENDENCIES);
  EXPECT_EQ(unload("many"), 1);
  ASSERT_GE(find("open"), 0);
  EXPECT_EQ(event("open")->refCount, 1);
}

TEST_F(SeEventTest, EventsStartingEachOtherAreFreedWithoutReleasingTwice) {
  writeEvent("ping.se", "runEvent $(SE)/pong\n");
  writeEvent("pong.se", "runEvent $(SE)/ping\n");
  writeEvent("self.se", "runEvent $(SE)/self\n");
  load("ping");
  EXPECT_EQ(event("ping")->refCount, 2);
  EXPECT_EQ(event("pong")->refCount, 1);
  EXPECT_EQ(unload("ping"), 0);
  EXPECT_EQ(unload("ping"), 1);
  EXPECT_EQ(find("pong"), -1);
  load("self");
  EXPECT_EQ(event("self")->refCount, 2);
  EXPECT_EQ(unload("self"), 0);
  EXPECT_EQ(unload("self"), 1);
}

TEST_F(SeEventTest, UnloadingARunningEventAnswersZeroAndKeepsIt) {
  int32_t p = start("sleeper");
  EXPECT_EQ(unload("sleeper"), 0);
  ASSERT_GE(find("sleeper"), 0);
  EXPECT_EQ(event("sleeper")->refCount, 1);
  SE_killProcess(p);
  EXPECT_EQ(unload("sleeper"), 1);
}

TEST_F(SeEventTest, ResidentEventsAndTheirDependenciesAreNeverFreed) {
  ASSERT_GE(SE_loadResidentEvent("$(SE)/deps"), 0);
  for (const char* name : {"deps", "door", "open"}) EXPECT_TRUE(event(name)->flags & SE_EVENT_RESIDENT) << name;
  EXPECT_EQ(unload("deps"), 0);
  EXPECT_GE(find("deps"), 0);
  // A later ordinary load is not resident.
  load("sleeper");
  EXPECT_FALSE(event("sleeper")->flags & SE_EVENT_RESIDENT);
}

TEST_F(SeEventTest, RunningAnEventThatIsNotLoadedStartsNothing) {
  EXPECT_EQ(SE_runEvent("$(SE)/door", nullptr, 0), -1);
  EXPECT_EQ(SE_runEvent(nullptr, nullptr, 0), -1);
  EXPECT_EQ(SE_getProcessCount(), 0);
}

TEST_F(SeEventTest, FreedRecordsAreTakenAgain) {
  int32_t door = load("door");
  unload("door");
  EXPECT_EQ(load("open"), door);
  EXPECT_EQ(load("door"), door + static_cast<int32_t>(sizeof(SeEvent)));
}

TEST_F(SeEventTest, ForEachEventVisitsTheTableInOrderUntilTheCallbackAnswersOne) {
  load("door");
  load("open");
  std::vector<std::string> seen;
  auto collect = [](const char* name, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(name);
    return 0;
  };
  SE_forEachEvent(collect, &seen);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(endsWith(seen[0], "door.se"));
  EXPECT_TRUE(endsWith(seen[1], "open.se"));
  int calls = 0;
  SE_forEachEvent([](const char*, void* user) { return ++*static_cast<int*>(user), 1; }, &calls);
  EXPECT_EQ(calls, 1);
}

TEST_F(SeEventTest, ForEachEventCallbackMayUnloadEvents) {
  load("deps");
  int calls = 0;
  auto unloadIt = [](const char* name, void* user) {
    ++*static_cast<int*>(user);
    SE_unloadEvent(name);
    return 0;
  };
  SE_forEachEvent(unloadIt, &calls);
  EXPECT_EQ(calls, 1) << "deps took its dependencies with it";
  EXPECT_EQ(find("door"), -1);
}

TEST_F(SeEventTest, ManyEventsGrowTheTableAndTheHash) {
  std::vector<int32_t> handles;
  for (int i = 0; i < 150; ++i) {
    std::string name = "e" + std::to_string(i) + ".se";
    writeEvent(name, "note " + std::to_string(i) + "\n");
    handles.push_back(load(name));
  }
  for (int i = 0; i < 150; ++i) EXPECT_EQ(find("e" + std::to_string(i)), handles[i]);
  SE_runEvent("$(SE)/e149", nullptr, 0);
  update();
  EXPECT_EQ(notes(), Notes{"149"});
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
