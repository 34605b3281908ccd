// The script allocator: which list or pool a block comes from when it is
// made, resized and freed, how many bytes a move copies, and what happens
// when memory runs out.
#include "script/lua4_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

class LuaMemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memtest::startMemory();
    ASSERT_TRUE(memory_.start());
    pool_ = MEM_poolFind(LUAMEM_poolName);
    ASSERT_NE(nullptr, pool_);
  }
  void TearDown() override {
    for (void* block : hogged_) MEM_free(block);
    for (auto& e : elements_) BLOCKLIST_free(memory_.rows[e.first].list, e.second);
    memory_.stop();
    memtest::stopMemory();
  }

  // The row whose list owns the block, -1 for a block of "Script MemPool".
  int classOf(void* block) {
    for (int i = 0; i < LUAMEM_GAME_CLASS_COUNT; i++) {
      if (BLOCKLIST_owns(memory_.rows[i].list, block)) return i;
    }
    return MEM_poolOfAddress(block) == pool_ ? -1 : -2;
  }

  // Takes every byte of the root pool (and so of the script pool's fallback)
  // and of the script pool; with `classes`, every free element too.
  void hogMemory(bool classes) {
    for (uint32_t size = 1u << 20; size >= 16; size /= 2) {
      while (void* block = MEM_alloc(size, 0)) hogged_.push_back(block);
    }
    while (void* block = MEM_allocMemory(16, 0, pool_, -1)) hogged_.push_back(block);
    for (int i = 0; classes && i < LUAMEM_GAME_CLASS_COUNT; i++) {
      while (void* element = BLOCKLIST_alloc(memory_.rows[i].list)) elements_.push_back({i, element});
    }
  }

  void* alloc(size_t size) { return LUAMEM_alloc(nullptr, nullptr, 0, size); }
  void* resize(void* block, size_t from, size_t to) { return LUAMEM_alloc(nullptr, block, from, to); }

  luatest::ScriptMemory memory_;
  MemPool* pool_ = nullptr;
  std::vector<void*> hogged_;
  std::vector<std::pair<int, void*>> elements_;
};

TEST_F(LuaMemTest, ClassesAndPoolAreMadeFromTheRows) {
  for (int i = 0; i < LUAMEM_GAME_CLASS_COUNT; i++) {
    ASSERT_NE(nullptr, memory_.rows[i].list) << memory_.rows[i].name;
    EXPECT_STREQ(memory_.rows[i].name, memory_.rows[i].list->name);
    EXPECT_EQ(memory_.rows[i].maxSize, memory_.rows[i].list->elemSize);
    EXPECT_EQ(memory_.rows[i].count, memory_.rows[i].list->count);
    EXPECT_EQ(memory_.rows[i].grow, memory_.rows[i].list->grow);
  }
  EXPECT_STREQ("LUA_MEM  1-16", memory_.rows[0].name);
  EXPECT_STREQ("LUA_MEM 625-640", memory_.rows[10].name);
  MemPoolInfo info = memtest::poolInfo(LUAMEM_poolName);
  EXPECT_EQ(524288u, info.size);
  EXPECT_EQ(1, LUAMEM_init(memory_.rows, LUAMEM_GAME_CLASS_COUNT));  // a second call changes nothing
}

TEST_F(LuaMemTest, NewBlocksComeFromTheirClassOrTheHeapPool) {
  struct Case {
    size_t size;
    int where;
  } cases[] = {{1, 0}, {16, 0}, {17, 1}, {100, 4}, {496, 7}, {600, 9}, {640, 10}, {641, -1}, {5000, -1}};
  for (const Case& c : cases) {
    void* block = alloc(c.size);
    ASSERT_NE(nullptr, block) << c.size;
    EXPECT_EQ(c.where, classOf(block)) << c.size;
    EXPECT_EQ(nullptr, resize(block, c.size, 0));
  }
  EXPECT_EQ(nullptr, alloc(0xFFFFFFFDu));
  EXPECT_EQ(nullptr, resize(nullptr, 0, 0));
}

// Moves between classes and the heap: the new place, and how many of the old
// bytes reach it. The old block is filled with 0xAB over its whole class size
// and the slot it lands in with 0xCD beforehand, so the copy's length shows.
// A block a class's list added when its first filled stays with the list
// once every element in it is given back: the collections empty such
// blocks at every cycle, and taking them from the pool again each time cost
// more than the collections.
TEST_F(LuaMemTest, AnEmptiedAddedBlockStaysWithItsList) {
  std::vector<void*> elements;
  for (uint32_t i = 0; i < LUAMEM_gameClasses[0].count + 10; i++) elements.push_back(resize(nullptr, 0, 16));
  void* added = elements.back();
  ASSERT_NE(nullptr, added);
  ASSERT_TRUE(BLOCKLIST_owns(memory_.rows[0].list, added));
  for (void* element : elements) resize(element, 16, 0);
  EXPECT_TRUE(BLOCKLIST_owns(memory_.rows[0].list, added));
}

TEST_F(LuaMemTest, ResizingMovesAndCopies) {
  struct Case {
    size_t from, to;
    int where;         // class row, or -1 for the heap pool
    size_t copied;     // bytes of the old block's contents
    bool sameBlock;
    bool lands;        // the new block takes the slot prepared for it
  } cases[] = {
      {16, 17, 1, 16, false, true},     // next class up
      {17, 16, 0, 16, false, true},     // and back
      {20, 30, 1, 0, true, false},      // within a class: the block as it is
      {600, 700, -1, 624, false, true}, // class to heap: the old class's largest size
      {700, 100, 4, 128, false, true},  // heap to class: the class's largest size
      {700, 900, -1, 700, false, false},  // heap to heap: the old requested size
      {900, 700, -1, 700, false, false},
  };
  for (const Case& c : cases) {
    int fromClass = -1;
    for (int i = 0; i < LUAMEM_GAME_CLASS_COUNT; i++) {
      if (memory_.rows[i].minSize <= c.from && c.from <= memory_.rows[i].maxSize) fromClass = i;
    }
    size_t oldBytes = fromClass >= 0 ? memory_.rows[fromClass].maxSize : c.from;
    size_t newBytes = c.where >= 0 ? memory_.rows[c.where].maxSize : c.to;
    // Prepare the landing place: freed last, taken first.
    if (c.lands) {
      void* landing = alloc(c.to);
      ASSERT_NE(nullptr, landing);
      std::memset(landing, 0xCD, c.where >= 0 ? newBytes : c.to);
      resize(landing, c.to, 0);
    }
    void* block = alloc(c.from);
    ASSERT_NE(nullptr, block);
    std::memset(block, 0xAB, oldBytes);
    void* moved = resize(block, c.from, c.to);
    ASSERT_NE(nullptr, moved) << c.from << " -> " << c.to;
    EXPECT_EQ(c.where, classOf(moved)) << c.from << " -> " << c.to;
    EXPECT_EQ(c.sameBlock, moved == block) << c.from << " -> " << c.to;
    if (!c.sameBlock) {
      const unsigned char* bytes = static_cast<const unsigned char*>(moved);
      size_t ab = 0;
      while (ab < newBytes && bytes[ab] == 0xAB) ab++;
      EXPECT_EQ(c.copied, ab) << c.from << " -> " << c.to;
      if (c.lands && c.copied < newBytes) {
        EXPECT_EQ(0xCD, bytes[c.copied]) << c.from << " -> " << c.to;
      }
    }
    resize(moved, c.to, 0);
  }
}

TEST_F(LuaMemTest, FailuresLeaveTheOldBlock) {
  void* small = alloc(100);
  void* big = alloc(2000);
  ASSERT_NE(nullptr, small);
  ASSERT_NE(nullptr, big);
  std::memset(small, 0x11, 100);
  std::memset(big, 0x22, 2000);
  hogMemory(true);
  // Growth fails: null, the old block unchanged.
  EXPECT_EQ(nullptr, resize(big, 2000, 200000));
  EXPECT_EQ(nullptr, resize(small, 100, 200000));
  // A shrink never fails: without a smaller block the old one stays.
  void* shrunk = resize(big, 2000, 10);
  EXPECT_EQ(big, shrunk);
  const unsigned char* bytes = static_cast<const unsigned char*>(big);
  for (int i = 0; i < 2000; i++) ASSERT_EQ(0x22, bytes[i]);
  bytes = static_cast<const unsigned char*>(small);
  for (int i = 0; i < 100; i++) ASSERT_EQ(0x11, bytes[i]);
  // The kept block is still a heap block and is freed as one.
  EXPECT_EQ(nullptr, resize(big, 10, 0));
  resize(small, 100, 0);
}

TEST_F(LuaMemTest, ExhaustedMemoryStopsTheChunkWithCodeFour) {
  lua_State* L = luatest::openState();
  ASSERT_NE(nullptr, L);
  ASSERT_EQ(0, luatest::run(L, "keep = {1, 2, 3; name = 'kept'}"));
  hogMemory(false);
  luatest::reports().clear();
  EXPECT_EQ(LUA_ERRMEM, luatest::run(L, "grow = {} local i = 1 while 1 do grow[i] = strrep('x', 500) .. i i = i + 1 end"));
  EXPECT_TRUE(luatest::reports().empty());  // memory errors are not reported
  // Give the memory back; the state carries on with its data intact.
  for (void* block : hogged_) MEM_free(block);
  hogged_.clear();
  ASSERT_EQ(0, luatest::run(L, "grow = nil collectgarbage()"));
  EXPECT_EQ("1 2 3 kept", luatest::eval(L, "keep[1] .. ' ' .. keep[2] .. ' ' .. keep[3] .. ' ' .. keep.name"));
  lua_close(L);
}

// One call from the game grows the state by its bound at most (and a
// quarter of it, which may be garbage since the last collection): a chain
// of tables without end is stopped there with the memory error, each call
// counting from its own start, while a call below the bound runs.
TEST_F(LuaMemTest, ACallGrowsTheStateByItsBoundAtMost) {
  lua_State* L = luatest::openState();
  ASSERT_NE(nullptr, L);
  const int boundKb = 256;
  lua_setcallmemory(L, boundKb << 10, 0);
  for (const char* hoard : {"hoardA", "hoardB"}) {
    const int before = lua_getgccount(L);
    const std::string chunk = std::string("while 1 do ") + hoard + " = {n = " + hoard + "} end";
    EXPECT_EQ(LUA_ERRMEM, luatest::run(L, chunk.c_str())) << hoard;
    const int grown = lua_getgccount(L) - before;
    EXPECT_GT(grown, boundKb / 2) << hoard;
    EXPECT_LE(grown, boundKb + boundKb / 4 + 1) << hoard;
  }
  EXPECT_EQ(0, luatest::run(L, "small = {} for i = 1, 2000 do small[i] = i end"));
  lua_close(L);
}

// The state's limit within calls keeps memory for the game: once scripts
// hold all they may, the game's own work on the state outside a protected
// call still gets its memory (a failure there would end the game).
TEST_F(LuaMemTest, TheGameAllocatesOutsideCallsWhileScriptsHoldAllTheyMay) {
  lua_State* L = luatest::openState();
  ASSERT_NE(nullptr, L);
  // The reserve above the state's bound is one call's bound: small here,
  // so that what the scripts may hold stays well within the test's memory.
  lua_setcallmemory(L, 128 << 10, static_cast<size_t>(lua_getgccount(L) + 512) << 10);
  for (int i = 0; i < 8; ++i) {
    const std::string chunk = "while 1 do hoard" + std::to_string(i) + " = {n = hoard" + std::to_string(i) + "} end";
    EXPECT_NE(0, luatest::run(L, chunk.c_str()));
  }
  // Outside every call: a table of many fresh strings, as native code makes.
  lua_newtable(L);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = "the game's own text " + std::to_string(i);
    lua_pushstring(L, text.c_str());
    lua_rawseti(L, -2, i + 1);
  }
  EXPECT_EQ(2000, lua_getn(L, -1));
  lua_settop(L, 0);
  lua_close(L);
}

// The bounds count live memory: before an allocation past a bound fails,
// the garbage is collected. A call that makes many times its bound in
// garbage and keeps little passes beside live data many times its bound,
// against either bound; the hoards are still stopped near their bound, and
// the state goes on.
TEST_F(LuaMemTest, TheBoundsCountLiveMemory) {
  lua_State* L = luatest::openState();
  ASSERT_NE(nullptr, L);
  ASSERT_EQ(0, luatest::run(L, "keep = {} for i = 1, 4000 do keep[i] = {strrep('k', 60) .. i, i} end collectgarbage()"));
  // Boxes as native code makes them (vectors): userdata of a tag with a gc
  // method, which one collection finalizes and the next frees.
  static int boxTag;
  boxTag = lua_newtag(L);
  lua_pushcfunction(L, [](lua_State*) -> int { return 0; });
  lua_settagmethod(L, boxTag, "gc");
  lua_register(L, "box", [](lua_State* L) -> int {
    lua_newuserdata(L, 400);
    lua_settag(L, boxTag);
    return 1;
  });
  // Userdata that native code pushes by pointer (vectors): the tag's weak
  // table that finds them grows with the garbage until a collection clears
  // it, and asks for its new size in one allocation.
  static uintptr_t vectorCount;
  lua_register(L, "vector", [](lua_State* L) -> int {
    lua_pushusertag(L, reinterpret_cast<void*>(++vectorCount * 16), boxTag);
    return 1;
  });
  const int liveKb = lua_getgccount(L);
  ASSERT_GT(liveKb, 700);
  const int boundKb = 256;
  struct Bounds {
    const char* name;
    size_t perCall;
    size_t inAll;
  } bounds[] = {
      {"the call's bound", static_cast<size_t>(boundKb) << 10, 0},
      {"the state's bound", static_cast<size_t>(boundKb) << 10, static_cast<size_t>(liveKb + boundKb) << 10},
  };
  struct Case {
    const char* name;
    const char* chunk;
    int result;
  } cases[] = {
      {"temporary tables", "for i = 1, 60000 do local t = {i, i + 1, i + 2} end", 0},
      {"temporary texts", "local s for i = 1, 30000 do s = strrep('g', 90) .. i end", 0},
      {"temporary boxes with a gc method", "for i = 1, 10000 do local b = box() end", 0},
      {"temporary vectors found by pointer", "for i = 1, 40000 do local v = vector() end", 0},
      {"garbage that keeps a little",
       "kept = {} for i = 1, 60000 do local t = {i, i} if i - floor(i / 1000) * 1000 == 0 then tinsert(kept, t) end end",
       0},
      {"a table grown without end", "grow = {} local i = 1 while 1 do grow[i] = i i = i + 1 end", LUA_ERRMEM},
      {"a chain kept in a global", "while 1 do chain = {n = chain} end", LUA_ERRMEM},
  };
  for (const Bounds& b : bounds) {
    lua_setcallmemory(L, b.perCall, b.inAll);
    for (const Case& c : cases) {
      ASSERT_EQ(0, luatest::run(L, "kept = nil grow = nil chain = nil collectgarbage()"));
      const int before = lua_getgccount(L);
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(c.result, luatest::run(L, c.chunk)) << b.name << ": " << c.name;
      ::testing::internal::GetCapturedStderr();
      EXPECT_LE(lua_getgccount(L) - before, 2 * boundKb) << b.name << ": " << c.name;
    }
  }
  EXPECT_EQ("4000 k", luatest::eval(L, "getn(keep) .. ' ' .. strsub(keep[1][1], 1, 1)"));
  lua_close(L);
}

// Fills the state to its bound with a chain that a call keeps in a global,
// stopped at the state's bound, below its own; then sets the state's bound
// a little below what it holds. The reserve above the state's bound stays
// for the calls that grow the state by little.
void fillState(lua_State* L, int perCallKb) {
  const size_t perCall = static_cast<size_t>(perCallKb) << 10;
  lua_setcallmemory(L, perCall, static_cast<size_t>(lua_getgccount(L) + perCallKb / 2) << 10);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LUA_ERRMEM, luatest::run(L, "while 1 do hoard = {n = hoard} end"));
  ::testing::internal::GetCapturedStderr();
  lua_setcallmemory(L, perCall, static_cast<size_t>(lua_getgccount(L) - 4) << 10);
}

// Once the scripts' memory is full with what others keep, a call that keeps
// little runs whole under the game's budget, however much garbage it
// makes, whether the state's bound lies just below what the state holds or
// the reserve above it is nearly full too: the collections the bounds force
// come once for each quarter of a call's bound it grows the state by, never
// at each allocation, and it is neither stopped nor taken for a runaway.
TEST_F(LuaMemTest, ACallBesideMemoryOthersFilledRunsWhole) {
  const int perCallKb = 128;
  struct Case {
    const char* name;
    int roomKb;  // left above what the state holds, reserve included
  } cases[] = {
      {"the state's bound just below", perCallKb + 4},
      {"the reserve nearly full", 8},
  };
  for (const Case& c : cases) {
    lua_State* L = luatest::openState();
    ASSERT_NE(nullptr, L);
    ASSERT_EQ(0, luatest::run(L,
                              "function innocent() local kept = {} for i = 1, 3000 do local t = {i, i} "
                              "kept[mod(i, 8) + 1] = t end innocents = (innocents or 0) + 1 end"));
    fillState(L, perCallKb);
    const int heldKb = lua_getgccount(L);
    lua_setcallmemory(L, static_cast<size_t>(perCallKb) << 10, static_cast<size_t>(heldKb + c.roomKb - perCallKb) << 10);
    for (int i = 0; i < 5; ++i) {
      ::testing::internal::CaptureStderr();
      lua_getglobal(L, "innocent");
      EXPECT_EQ(0, lua_call(L, 0, 0)) << c.name << " " << i;
      EXPECT_EQ(0, lua_ranaway(L)) << c.name << " " << i;
      EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << c.name << " " << i;
    }
    EXPECT_EQ("5", luatest::eval(L, "innocents")) << c.name;
    lua_close(L);
  }
}

// A function that keeps a little at each call fills the scripts' memory over
// many calls, each of which grows the state by little: once the state is
// past its bound, it is found by what it kept and stopped as out of memory,
// named once, while a function called now and then that keeps nothing and
// one that makes much garbage at every call run on, never stopped, in the
// reserve above the bound, whether the garbage is little or many times
// what the hoarder keeps.
TEST_F(LuaMemTest, AFunctionThatFillsTheMemoryOverManyCallsIsStoppedAlone) {
  const int perCallKb = 128;
  struct Case {
    const char* name;
    int garbageTables;  // three-number tables the garbage maker makes at each call
  } cases[] = {
      {"little garbage", 20},
      {"garbage many times the hoard", 1500},
  };
  for (const Case& c : cases) {
    DEBUG_forgetOutput();  // each case's lines are written
    lua_State* L = luatest::openState();
    ASSERT_NE(nullptr, L);
    const std::string functions =
        "function hoarder() Hoard = Hoard or {} local t = {} for i = 1, 100 do t[i] = i end tinsert(Hoard, t) end "
        "function innocent() local kept = {} for i = 1, 50 do kept[i] = {i} end innocents = (innocents or 0) + 1 end "
        "function garbage() for i = 1, " +
        std::to_string(c.garbageTables) + " do local t = {i, i, i} end end";
    ASSERT_EQ(0, luatest::run(L, functions.c_str()));
    fillState(L, perCallKb);
    int hoarderStops = 0;
    int hoarderCalls = 0;
    std::string named;
    for (int i = 0; i < 400; ++i) {
      if (hoarderStops == 0) {
        ::testing::internal::CaptureStderr();
        lua_getglobal(L, "hoarder");
        const int status = lua_call(L, 0, 0);
        const std::string written = ::testing::internal::GetCapturedStderr();
        ++hoarderCalls;
        if (status != 0) {
          EXPECT_EQ(LUA_ERRMEM, status) << c.name;
          ++hoarderStops;
          named = written;
        }
      }
      struct Other {
        const char* name;
        int every;
      } others[] = {{"garbage", 1}, {"innocent", 7}};
      for (const Other& o : others) {
        if (i % o.every) continue;
        ::testing::internal::CaptureStderr();
        lua_getglobal(L, o.name);
        EXPECT_EQ(0, lua_call(L, 0, 0)) << c.name << ": " << o.name << " " << i;
        EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << c.name << ": " << o.name << " " << i;
      }
    }
    EXPECT_EQ(1, hoarderStops) << c.name;
    EXPECT_LT(hoarderCalls, 400) << c.name;
    EXPECT_NE(std::string::npos, named.find("the function hoarder ran out of memory")) << c.name << ": " << named;
    EXPECT_NE(std::string::npos, named.find("the scripts' memory is full, and it kept")) << c.name << ": " << named;
    EXPECT_EQ(std::to_string((400 + 6) / 7), luatest::eval(L, "innocents")) << c.name;
    lua_close(L);
  }
}

// The collections the bounds force restart the count of the budget's hook,
// and each stands in for one of its visits: a loop whose every pass forces
// one (two tables of 20 KB made at each, together more than a quarter of a
// call's bound, the reserve left smaller) is still stopped by its budget,
// though each pass runs far fewer instructions than one visit's.
TEST_F(LuaMemTest, ALoopThatForcesACollectionAtEachPassIsStoppedByItsBudget) {
  lua_State* L = luatest::openState();
  ASSERT_NE(nullptr, L);
  std::string table = "{0";
  for (int i = 1; i < 1250; ++i) table += ",0";
  table += "}";
  const std::string loop = "function loop() for i = 1, 400 do local t = " + table + " t = nil local u = " + table + " end end";
  ASSERT_EQ(0, luatest::run(L, loop.c_str()));
  // The reserve above the state's bound left with room for one such table.
  fillState(L, 128);
  lua_setcallmemory(L, 128 << 10, static_cast<size_t>(lua_getgccount(L) + 24 - 128) << 10);
  lua_setcallbudget(L, 64 * 10000);
  ::testing::internal::CaptureStderr();
  lua_getglobal(L, "loop");
  EXPECT_EQ(LUA_ERRRUN, lua_call(L, 0, 0));
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, lua_ranaway(L));
  EXPECT_NE(std::string::npos, written.find("the function loop ran past 640000 units of work")) << written;
  lua_close(L);
}

// A call begun past the state's bound collects first only where the state
// grew since the last forced collection: calls that allocate nothing beside
// a full state run no collection (the dead boxes stay unfinalized), and
// once garbage has grown the state, the next call's collection finalizes
// them.
TEST_F(LuaMemTest, ACallBegunPastTheBoundCollectsOnlyWhatGrew) {
  lua_State* L = luatest::openState();
  ASSERT_NE(nullptr, L);
  static int finalized;
  finalized = 0;
  static int tag;
  tag = lua_newtag(L);
  lua_pushcfunction(L, [](lua_State*) -> int {
    ++finalized;
    return 0;
  });
  lua_settagmethod(L, tag, "gc");
  lua_register(L, "box", [](lua_State* L) -> int {
    lua_newuserdata(L, 16);
    lua_settag(L, tag);
    return 1;
  });
  lua_register(L, "nothing", [](lua_State*) -> int { return 0; });
  fillState(L, 128);
  // Dead boxes, made where nothing collects them yet.
  lua_getglobal(L, "box");
  for (int i = 0; i < 4; ++i) {
    lua_pushvalue(L, -1);
    ASSERT_EQ(0, lua_call(L, 0, 1));
    lua_settop(L, 1);
  }
  lua_settop(L, 0);
  for (int i = 0; i < 20; ++i) {
    lua_getglobal(L, "nothing");
    ASSERT_EQ(0, lua_call(L, 0, 0));
  }
  EXPECT_EQ(0, finalized);
  // Garbage outside every call, as native code makes: a quarter of a call's
  // bound and more.
  for (int i = 0; i < 2000; ++i) {
    const std::string text = "garbage " + std::to_string(i);
    lua_pushstring(L, text.c_str());
    lua_settop(L, 0);
  }
  lua_getglobal(L, "nothing");
  ASSERT_EQ(0, lua_call(L, 0, 0));
  EXPECT_EQ(4, finalized);
  lua_close(L);
}

TEST_F(LuaMemTest, StatesNeedTheAllocator) {
  memory_.stop();
  EXPECT_EQ(nullptr, lua_open(0));
  ASSERT_TRUE(memory_.start());
  lua_State* L = lua_open(0);
  EXPECT_NE(nullptr, L);
  lua_close(L);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
