/*
 * Tests the renderer's memory pool, its frame clock, the hook table that stands between it and
 * animation or cameras, and two vector routines. Most tests run on the RenderUp fixture, which has
 * the renderer's services up before the body starts. The pool tests take those services down and
 * bring them back themselves, and the order matters: database and streams stop before the pool is
 * destroyed and start again after it is made. The clock tests advance a manual platform clock and
 * compare the split values with the shell's own timers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "render/core/frameclock.h"
#include "render/core/hooks.h"
#include "render/core/pool.h"
#include "render/core/routines.h"
#include "render/render_fixture.h"
#include "shell/core/maths.h"
#include "shell/core/memory.h"
#include "shell/msg/sysmsg.h"
#include "shell/msg/timer.h"

namespace EMBER_TEST_FILE {

namespace {

class RenderCore : public RenderUp {};

TEST_F(RenderCore, AllocationsComeFromTheRendererPoolWithPointerAlignment) {
  MemPool* pool = MEM_poolFind("HX POOL");
  ASSERT_NE(nullptr, pool);
  // HX_alloc must leave the memory context's group depth as it found it, so the depth is compared
  // again after the four allocations.
  const int32_t depth = MEM_getContext()->groupDepth;
  for (uint32_t flags : {0u, 1u, 3u, static_cast<uint32_t>(MEM_ZERO_FILL | 1)}) {
    void* p = HX_alloc("test", 24, flags);
    ASSERT_NE(nullptr, p) << flags;
    EXPECT_EQ(pool, MEM_poolOfAddress(p)) << flags;
    // The address has to be a multiple of 8 whatever the flags are.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) & 7) << flags;
    MEM_free(p);
  }
  EXPECT_EQ(depth, MEM_getContext()->groupDepth);
  char* copy = HX_strdup("text", "halvex", 0);
  EXPECT_STREQ("halvex", copy);
  EXPECT_EQ(pool, MEM_poolOfAddress(copy));
  MEM_free(copy);
  // A request for 64 MiB has to answer null, not end the program.
  EXPECT_EQ(nullptr, HX_alloc("too big", 64u << 20, 0));
}

// The renderer's pool reads zero throughout when it is made, over fresh
// memory and when made again over memory the last one wrote.
TEST_F(RenderCore, ThePoolReadsZeroWhenMadeOverFreshOrUsedMemory) {
  const uint32_t kBytes = hx_getLibConfig()->poolSize / 2;
  void* range = nullptr;
  // Round 0 looks at the pool the fixture made; rounds 1 and 2 look at pools made again after the
  // block was filled with 0xab.
  for (int made = 0; made < 3; ++made) {
    SCOPED_TRACE(made);
    // A plain request, no zero fill, over most of the pool's free space.
    auto* p = static_cast<unsigned char*>(HX_alloc("all", kBytes, 0));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(std::all_of(p, p + kBytes, [](unsigned char b) { return b == 0; }));
    std::memset(p, 0xab, kBytes);
    MEM_free(p);
    // The pool's address is compared between rounds, since a pool made elsewhere would not lie
    // over the bytes written before.
    void* now = MEM_poolFind("HX POOL");
    if (made > 0) {
      EXPECT_EQ(range, now) << "made again somewhere else: the test shows nothing";
    }
    range = now;
    // The services that use the pool stop first and start last. The last round rebuilds them too,
    // so the fixture's teardown finds them running.
    DB_shutdown();
    HX_streamShutdown();
    HX_poolDestroy();
    ASSERT_EQ(1, HX_poolCreate());
    HX_streamInit();
    DB_init();
  }
}

TEST_F(RenderCore, ThePoolTakesTheConfiguredSizeClasses) {
  // The configuration is read when the pool is made, so the fixture's pool has to go before the
  // new one is set.
  DB_shutdown();
  HX_streamShutdown();
  HX_poolDestroy();
  // The pool keeps the rows: they outlive it.
  static MemSizeClass rows[2];
  rows[0] = {"HXBLIST 1-8", 1, 8, 100, 10, nullptr, {}};
  rows[1] = {"HXBLIST 9-16", 9, 16, 50, 10, nullptr, {}};
  HX_LIBCONFIG config = {1 << 20, rows, 2};
  hx_setLibConfig(&config);
  ASSERT_EQ(1, HX_poolCreate());
  EXPECT_EQ(2, MEM_poolFind("HX POOL")->classCount);
  // The list began as null: making the pool writes into the caller's own rows.
  EXPECT_NE(nullptr, rows[0].list);
  MemPoolInfo info = {};
  ASSERT_EQ(1, MEM_getPoolInfo("HX POOL", &info));
  EXPECT_EQ(1u << 20, info.size);
  HX_streamInit();
  DB_init();
  // A null configuration means size 0, no table.
  hx_setLibConfig(nullptr);
  EXPECT_EQ(0u, hx_getLibConfig()->poolSize);
  EXPECT_EQ(nullptr, hx_getLibConfig()->blockLists);
}

struct ClockCase {
  uint32_t msInSecond;  // the game clock's milliseconds mod 1000
  float fraction;
};

class FrameClock : public RenderUp, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(FrameClock, SplitsEachClockIntoSecondsAndFraction) {
  const uint32_t now = TIME_getGameMs();
  // Moves the clock forward to the wanted millisecond. With now at 200 in its second and 750
  // wanted, (750 + 1000 - 200) % 1000 advances 550. The added 1000 keeps the unsigned subtraction
  // from wrapping when the target is the smaller number, and a clock already on target advances 0.
  PF_clockAdvance((GetParam().msInSecond + 1000 - now % 1000) % 1000);
  const uint32_t before = HX_FRAMECLOCK.frame;
  HXLib_frameSync();
  EXPECT_EQ(before + 1, HX_FRAMECLOCK.frame);
  const HxClockTime& game = HX_FRAMECLOCK.clocks[HX_CLOCK_GAME];
  EXPECT_EQ(TIME_getGameMs(), game.ms);
  EXPECT_EQ(game.ms / 1000, game.seconds);
  EXPECT_FLOAT_EQ(GetParam().fraction, game.fraction);
  EXPECT_EQ(TIME_getMs(), HX_FRAMECLOCK.clocks[HX_CLOCK_SYSTEM].ms);
  EXPECT_EQ(TIME_getPauseMs(), HX_FRAMECLOCK.clocks[HX_CLOCK_PAUSE].ms);
}

// 999 and 0 lie on either side of a second's turn, and 1 is the smallest nonzero fraction.
INSTANTIATE_TEST_SUITE_P(Tables, FrameClock,
                         ::testing::Values(ClockCase{750, 0.75f}, ClockCase{0, 0.0f}, ClockCase{1, 0.001f},
                                           ClockCase{999, 0.999f}));

TEST_F(RenderCore, TheFrameSyncHandlerAdvancesTheClockUntilRemoved) {
  hx_frameClockInit();
  EXPECT_EQ(0u, HX_FRAMECLOCK.frame);
  hx_frameClockStart();
  SYS_frameSync();
  SYS_frameSync();
  EXPECT_EQ(2u, HX_FRAMECLOCK.frame);
  PF_clockAdvance(40);
  // The pause splits the elapsed time into 40 ms before it and 25 ms within it, so game and pause
  // time are read while the shell is paused.
  TIME_setPaused(1);
  PF_clockAdvance(25);
  SYS_frameSync();
  EXPECT_EQ(TIME_getGameMs(), HX_FRAMECLOCK.clocks[HX_CLOCK_GAME].ms);
  EXPECT_EQ(TIME_getPauseMs(), HX_FRAMECLOCK.clocks[HX_CLOCK_PAUSE].ms);
  TIME_setPaused(0);
  hx_frameClockStop();
  SYS_frameSync();
  EXPECT_EQ(3u, HX_FRAMECLOCK.frame);
}

TEST_F(RenderCore, EmptyHookSlotsAnswerAsIfNoAnimationOrCameraExisted) {
  HxHooks partial = {};
  // Only this slot is filled; the others must still be callable, so users of the table need no
  // null checks.
  partial.nodeCacheKey = [](const AnimNode*) -> uint32_t { return 9; };
  HX_setHooks(&partial);
  const HxHooks* h = HX_getHooks();
  EXPECT_EQ(9u, h->nodeCacheKey(nullptr));
  EXPECT_EQ(nullptr, h->newNode("x.ANI", 0, 30.0f));
  EXPECT_EQ(nullptr, h->newAnimator(2, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, h->cacheFindByKey(5));
  EXPECT_EQ(0, h->nodeBoneCount(nullptr));
  EXPECT_EQ(nullptr, h->nodeBoneNames(nullptr));
  EXPECT_EQ(nullptr, h->cameraList());
  EXPECT_EQ(nullptr, h->cameraRenderCamera(nullptr));
  MTX m;
  // Filled with a pattern first, so an identity result proves that the empty slot wrote the
  // matrix.
  std::memset(&m, 0x7f, sizeof m);
  h->getBoneModelMatrix(nullptr, 3, &m);
  EXPECT_TRUE(MTX_isIdentity(&m));
  EXPECT_TRUE(MTX_isIdentity(h->getBoneMatrix(nullptr, 4, 0)));
  h->freeNode(nullptr);
  h->freeAnimator(nullptr);
  // Null drops the partial table as well: the key goes from 9 back to 0.
  HX_setHooks(nullptr);
  EXPECT_EQ(0u, HX_getHooks()->nodeCacheKey(nullptr));
}

TEST(RenderRoutines, VectorSubtractAndDot) {
  VEC3 a = {1, 2, 3}, b = {4, 6, 8};
  EXPECT_FLOAT_EQ(40.0f, IV_vecDot(&a, &b));
  // Takes the first from the second: (4, 6, 8) - (1, 2, 3) gives (3, 4, 5).
  IV_vecSub(&a, &b, &a);  // the output may be an input
  EXPECT_FLOAT_EQ(3.0f, a.x);
  EXPECT_FLOAT_EQ(4.0f, a.y);
  EXPECT_FLOAT_EQ(5.0f, a.z);
  IV_emptyFunction(1, &a, 2.0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
