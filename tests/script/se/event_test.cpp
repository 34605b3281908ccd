#include <string>
#include <vector>

#include "script/se_runtime_fixture.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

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

// Fills the scripted-event pool: the largest blocks it still gives, until it
// gives none; the blocks, to be freed.
std::vector<void*> fillPool() {
  std::vector<void*> blocks;
  for (;;) {
    uint32_t low = 0, high = SE_getConfig()->poolBytes;  // low fits, high does not
    while (high - low > 1) {
      const uint32_t mid = low + (high - low) / 2;
      void* p = se_tryAlloc(mid);
      if (p) se_free(p);
      (p ? low : high) = mid;
    }
    void* p = low ? se_tryAlloc(low) : nullptr;
    if (!p) return blocks;
    blocks.push_back(p);
  }
}

// The pool full but for one free stretch: the block of `bytes` that held it
// was freed after the rest was taken. The blocks that take the rest.
std::vector<void*> poolWithRoom(uint32_t bytes) {
  void* room = se_tryAlloc(bytes);
  std::vector<void*> filler = fillPool();
  se_free(room);
  return filler;
}

void freeAll(const std::vector<void*>& blocks) {
  for (void* p : blocks) se_free(p);
}

// The blocks a load of an event and its one dependency takes from the pool,
// in its order, once every name is in the dictionary and records are free:
// each text read (freed after its compile), its code, and the block of the
// reference the event takes. Whether all of them fit; all are freed again.
bool loadFits(uint32_t text, uint32_t code, uint32_t depText, uint32_t depCode) {
  std::vector<void*> taken;
  bool fits = true;
  for (const uint32_t size : {text + 1, code, depText + 1, depCode, static_cast<uint32_t>(sizeof(SeEventDep))}) {
    if (size == 0) continue;
    void* p = se_tryAlloc(size);
    fits = fits && p;
    if (p && (size == text + 1 || size == depText + 1))
      se_free(p);
    else if (p)
      taken.push_back(p);
  }
  freeAll(taken);
  return fits;
}

// An event and its dependency that just fit the pool: the least room in
// which the blocks of their content fit, and nothing else free. The line
// tables kept for messages take none of it: both load, whole, each with its
// table where it has code, and the pool is where it was after they go.
TEST_F(SeEventTest, EventsThatJustFitThePoolLoadWithTheirLineTables) {
  std::string body;
  for (int i = 0; i < 24; ++i) body += "note 1 2 3 4 5 6\n";
  const struct {
    const char* name;
    std::string dependency;  // the dependency's text
    bool dependencyHasCode;
  } cases[] = {
      {"WithCode", body + "note 7\n", true},
      // A dependency that compiles to nothing has no code and no table.
      {"DependencyWithoutCode", "-- nothing here\n", false},
  };
  DEBUG_init();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    writeEvent("edgedep.se", k.dependency);
    writeEvent("edge.se", body + "runEvent $(SE)/edgedep\nnote 8\n");
    // Loaded once and let go, so that every name is in the dictionary and
    // the records are free to be taken again: the load below takes from the
    // pool only its texts, its code and its reference.
    ASSERT_GE(load("edge"), 0);
    const uint32_t code = static_cast<uint32_t>(event("edge")->codeSize);
    const uint32_t depCode = static_cast<uint32_t>(event("edgedep")->codeSize);
    ASSERT_EQ(depCode > 0, k.dependencyHasCode);
    ASSERT_EQ(unload("edge"), 1);
    ASSERT_EQ(find("edgedep"), -1);
    MemPoolInfo before = {};
    ASSERT_EQ(MEM_getPoolInfo(SE_POOL_NAME, &before), 1);

    // The least room the content fits in.
    const uint32_t text = static_cast<uint32_t>(std::filesystem::file_size("se/edge.se"));
    const uint32_t depText = static_cast<uint32_t>(std::filesystem::file_size("se/edgedep.se"));
    uint32_t low = 0, high = 4 * (text + code + depText + depCode) + 4096;  // low too little, high enough
    while (high - low > 1) {
      const uint32_t mid = low + (high - low) / 2;
      const std::vector<void*> filler = poolWithRoom(mid);
      (loadFits(text, code, depText, depCode) ? high : low) = mid;
      freeAll(filler);
    }
    {
      const std::vector<void*> filler = poolWithRoom(low);
      ASSERT_FALSE(loadFits(text, code, depText, depCode)) << "a byte less does not fit";
      freeAll(filler);
    }
    const std::vector<void*> filler = poolWithRoom(high);
    ASSERT_FALSE(filler.empty());

    ASSERT_GE(load("edge"), 0);
    ASSERT_GE(find("edgedep"), 0) << "the dependency loaded";
    EXPECT_EQ(event("edge")->depCount, 1);
    EXPECT_EQ(event("edgedep")->codeSize, static_cast<int32_t>(depCode));
    EXPECT_EQ(se_tryAlloc(16), nullptr) << "the room was all the load's";
    // Each table names its instruction's line.
    for (const char* name : {"edge", "edgedep"}) {
      const SeEvent* e = event(name);
      if (e->codeSize == 0) {
        EXPECT_EQ(e->lines, nullptr) << name;
        continue;
      }
      ASSERT_NE(e->lines, nullptr) << name;
      testing::internal::CaptureStderr();
      SE_reportAtInstruction(e, e->codeSize - 24, "the last of %s", k.name);  // a note of one argument
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(endsWith(said, std::string("se/") + name + ".se:" + (e == event("edge") ? "26" : "25") + ": the last of " +
                                     k.name + "\n"))
          << said;
    }
    EXPECT_EQ(unload("edge"), 1);
    freeAll(filler);
    MemPoolInfo after = {};
    ASSERT_EQ(MEM_getPoolInfo(SE_POOL_NAME, &after), 1);
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    EXPECT_EQ(after.usedCount, before.usedCount);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
