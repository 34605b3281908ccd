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
  // a parameter's: only one reference of open was taken.
  SeArg target = SE_argText("$(SE)/open");
  SE_addGlobal("target", 'S', &target);
  load("open");
  ASSERT_GE(load("twice"), 0);
  EXPECT_EQ(event("open")->refCount, 2);
  EXPECT_EQ(event("twice")->depCount, 1);
  EXPECT_EQ(unload("twice"), 1);
  ASSERT_GE(find("open"), 0) << "still held by its first load";
  EXPECT_EQ(event("open")->refCount, 1);
  EXPECT_EQ(unload("open"), 1);
}

uint32_t usedBlocks();

// Every event an event starts by name is loaded with it, however many lines
// name it and however many it names (70 lines of one event, then another;
// two texts that name one event): one reference of each, released with it.
// Unloaded and loaded again, nothing leaks and nothing is released twice:
// the pool's use comes back to where it started, and an event held
// elsewhere keeps that reference alone.
TEST_F(SeEventTest, EveryEventNamedIsLoadedOnceWithItsEventAndReleasedWithIt) {
  std::string blinks;
  for (int i = 0; i < 70; ++i) blinks += "runEvent $(SE)/blink.se\n";
  writeEvent("blink.se", "note blink\n");
  writeEvent("dielate.se", "note late\n");
  std::string many;
  for (int i = 0; i < 80; ++i) {
    writeEvent("e" + std::to_string(i) + ".se", "note " + std::to_string(i) + "\n");
    many += "runEvent $(SE)/e" + std::to_string(i) + "\n";
  }
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> loaded;
  } cases[] = {
      {"SeventyOfOneThenAnother", blinks + "runEvent $(SE)/dielate.se\n", {"blink", "dielate"}},
      {"TwoTextsOfOneEvent", "runEvent $(SE)/blink\nrunEventWait $(SE)/BLINK.se\nrunEvent $(SE)/dielate\n",
       {"blink", "dielate"}},
      {"EightyDistinct", blinks + many, [] {
         std::vector<std::string> names = {"blink"};
         for (int i = 0; i < 80; ++i) names.push_back("e" + std::to_string(i));
         return names;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeEvent("death.se", c.text);
    // Once, so that the names are in the dictionary (which keeps them).
    ASSERT_GE(load("death"), 0);
    ASSERT_EQ(unload("death"), 1);
    const uint32_t before = usedBlocks();
    for (int round = 0; round < 2; ++round) {
      testing::internal::CaptureStderr();
      ASSERT_GE(load("death"), 0);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(event("death")->depCount, static_cast<int32_t>(c.loaded.size()));
      for (const std::string& name : c.loaded) {
        ASSERT_GE(find(name.c_str()), 0) << name;
        EXPECT_EQ(event(name.c_str())->refCount, 1) << name;
      }
      EXPECT_EQ(unload("death"), 1);
      for (const std::string& name : c.loaded) EXPECT_EQ(find(name.c_str()), -1) << name;
      EXPECT_EQ(usedBlocks(), before) << "round " << round;
    }
    // Held elsewhere too: the event's release takes its own reference only.
    load("blink");
    ASSERT_GE(load("death"), 0);
    EXPECT_EQ(event("blink")->refCount, 2);
    EXPECT_EQ(unload("death"), 1);
    ASSERT_GE(find("blink"), 0);
    EXPECT_EQ(event("blink")->refCount, 1);
    EXPECT_EQ(unload("blink"), 1);
    EXPECT_EQ(usedBlocks(), before);
  }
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

// The largest block the scripted-event pool still gives, in bytes asked for.
uint32_t largestRequest() {
  uint32_t low = 0, high = SE_getConfig()->poolBytes;  // low fits, high does not
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    void* p = se_tryAlloc(mid);
    if (p) se_free(p);
    (p ? low : high) = mid;
  }
  return low;
}

// The system started afresh on its pool: nothing loaded, nothing in the
// dictionary.
void freshSystem() {
  SE_shutdown();
  SE_init(8);
  SE_addCommand("note", "??????", note, SE_TYPE_LOOSE);
}

uint32_t usedBlocks() {
  MemPoolInfo info = {};
  EXPECT_EQ(MEM_getPoolInfo(SE_POOL_NAME, &info), 1);
  return info.usedBlocks;
}

// The bytes the pool counts for a block of `size` asked for.
uint32_t blockOf(uint32_t size) {
  if (size == 0) return 0;
  const uint32_t before = usedBlocks();
  void* p = se_tryAlloc(size);
  EXPECT_NE(p, nullptr);
  const uint32_t block = usedBlocks() - before;
  se_free(p);
  return block;
}

// What a load of "edge" (which starts "edgedep") does on a fresh pool, its
// names already in the dictionary, with a block of `top` bytes taken from
// the pool's top: whether both loaded whole, what was said, and the pool's
// use after they went (and the block with them).
struct EdgeLoad {
  bool whole;
  std::string said;
  uint32_t left;     // used after
  uint32_t before;   // used before the load, the block taken
};
EdgeLoad loadUnderTop(uint32_t top) {
  EdgeLoad out = {};
  freshSystem();
  EXPECT_GE(SeHelpers::load("edge"), 0);
  EXPECT_EQ(SeHelpers::unload("edge"), 1);
  void* taken = top ? MEM_allocPool(top, MEM_ZERO_FILL | MEM_FROM_TOP, SE_POOL_NAME) : nullptr;
  EXPECT_TRUE(!top || taken);
  out.before = usedBlocks();
  testing::internal::CaptureStderr();
  const int32_t edge = SeHelpers::load("edge");
  out.said = testing::internal::GetCapturedStderr();
  const SeEvent* e = edge >= 0 ? SE_getEvent(edge) : nullptr;
  out.whole = e && e->depCount == 1 && SeHelpers::find("edgedep") >= 0 && (e->codeSize == 0 || e->lines);
  if (edge >= 0) SeHelpers::unload("edge");
  if (SeHelpers::find("edgedep") >= 0) SeHelpers::unload("edgedep");
  out.left = usedBlocks();
  se_free(taken);
  return out;
}

// An event and its dependency that just fit the pool, found without knowing
// the order in which a load takes its blocks: the most the pool's top can
// lose with both still loading whole is searched by loading them. With it
// they load whole, each with its line table where it has code; with a byte
// less room the load is passed over and named, never ending the game, and
// the pool is where it was. The tables take none of the pool: once every
// name is in the dictionary, a load holds in it its code and the block of
// its reference, nothing more.
TEST_F(SeEventTest, EventsThatJustFitThePoolLoadWithTheirLineTables) {
  std::string body;
  for (int i = 0; i < 24; ++i) body += "note 1 2 3 4 5 6\n";
  const struct {
    const char* name;
    std::string dependency;  // the dependency's text
    bool dependencyHasCode;
  } cases[] = {
      {"WithCode", body + "note 7\n", true},
      // A dependency that compiles to nothing has no code, and a table of
      // its file alone.
      {"DependencyWithoutCode", "-- nothing here\n", false},
  };
  DEBUG_init();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    writeEvent("edgedep.se", k.dependency);
    writeEvent("edge.se", body + "runEvent $(SE)/edgedep\nnote 8\n");

    // Only the content stays in the pool.
    freshSystem();
    ASSERT_GE(load("edge"), 0);
    const uint32_t code = static_cast<uint32_t>(event("edge")->codeSize);
    const uint32_t depCode = static_cast<uint32_t>(event("edgedep")->codeSize);
    ASSERT_EQ(depCode > 0, k.dependencyHasCode);
    ASSERT_EQ(unload("edge"), 1);
    ASSERT_EQ(find("edgedep"), -1);
    const uint32_t named = usedBlocks();
    ASSERT_GE(load("edge"), 0);
    EXPECT_EQ(usedBlocks() - named,
              blockOf(code) + blockOf(depCode) + blockOf(static_cast<uint32_t>(sizeof(SeEventDep))))
        << "the pool holds the code and the reference, nothing more";
    ASSERT_EQ(unload("edge"), 1);
    const uint32_t all = largestRequest();

    // The most the top can lose: low loads whole, high does not. A load
    // with too little room is passed over, named (once: the file layer says
    // a file's refusal once), and leaves nothing in the pool.
    uint32_t low = 0, high = all;
    std::string said;
    const auto probe = [&said](uint32_t top) {
      const EdgeLoad l = loadUnderTop(top);
      said += l.said;
      EXPECT_EQ(l.left, l.before) << top << ": the pool is where it was";
      return l.whole;
    };
    ASSERT_TRUE(probe(low));
    ASSERT_FALSE(probe(high));
    while (high - low > 1) {
      const uint32_t mid = low + (high - low) / 2;
      (probe(mid) ? low : high) = mid;
    }
    EXPECT_TRUE(probe(low));
    EXPECT_FALSE(probe(high));
    EXPECT_NE(said.find("\" not loaded: "), std::string::npos) << said;

    // Each table names its instruction's line, in the least room.
    freshSystem();
    ASSERT_GE(load("edge"), 0);
    ASSERT_EQ(unload("edge"), 1);
    void* taken = MEM_allocPool(low, MEM_ZERO_FILL | MEM_FROM_TOP, SE_POOL_NAME);
    ASSERT_GE(load("edge"), 0);
    for (const char* name : {"edge", "edgedep"}) {
      const SeEvent* e = event(name);
      ASSERT_NE(e, nullptr) << name;
      if (e->codeSize == 0) {
        // Its table holds its file alone, as the file is written.
        ASSERT_NE(e->file, nullptr) << name;
        EXPECT_TRUE(endsWith(e->file, std::string("\\se\\") + name + ".se")) << e->file;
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
    se_free(taken);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
