// The animation module and the anim cache: start and end, the name hash,
// entries shared by nodes, growth, first-use work and the protection of file
// data, and streamed windows.
#include <algorithm>
#include <cstring>

#include "shell/core/blocklist.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::key;

using animtest::bone;
using animtest::chain;

TEST(AnimHash, Values) {
  struct Case {
    const char* name;
    // Each character adds its square, times a power of 131 that depends on its place. "ab" is 97²
    // * 131 + 98² = 1242183. In "abc" the third character is weighted above the second: 97² * 131²
    // + 99² * 131 + 98² = 162761384.
    uint32_t hash;
  } cases[] = {{"", 0}, {"a", 9409}, {"ab", 1242183}, {"abc", 162761384}, {"ba", 98u * 98 * 131 + 97 * 97}};
  for (const Case& c : cases) EXPECT_EQ(ANM_nameHash(c.name), c.hash) << c.name;
  // Case-sensitive, and bytes above 127 count unsigned.
  EXPECT_NE(ANM_nameHash("Ab"), ANM_nameHash("ab"));
  // Read as a signed char the byte would be -1 and hash to 1. Read unsigned it gives 65025.
  EXPECT_EQ(ANM_nameHash("\xff"), 255u * 255);
}

TEST_F(AnimTest, InitSetsUpTheModule) {
  // A reference to the global, not a copy, so the checks after the restart and the shutdown below
  // read the new state.
  const AnimModule& m = ANM_module;
  EXPECT_EQ(m.flags, ANM_MF_STARTED);
  EXPECT_EQ(m.boneCapacity, 300);
  EXPECT_EQ(m.cacheCapacity, 500);
  EXPECT_EQ(m.cacheGrowth, 16);
  EXPECT_EQ(m.cacheCount, 0);
  ASSERT_NE(m.channels[0], nullptr);
  ASSERT_NE(m.channels[1], nullptr);
  EXPECT_EQ(m.current, m.channels[0]);
  EXPECT_EQ(MEM_getSize(m.channels[1]), 300 * sizeof(AnimChannel));
  EXPECT_EQ(MEM_getSize(m.scratch), 300 * sizeof(MTX));
  ASSERT_NE(m.ops, nullptr);
  EXPECT_STREQ(m.ops->name, "ANM_OP_LIST");
  EXPECT_EQ(m.ops->count, 64u);
  EXPECT_EQ(m.ops->grow, 64u);
  EXPECT_EQ(m.ops->elemSize, sizeof(AnimOp));
  // Set to something other than 0 so that the 0 read after the second start proves a reset.
  ANM_setFrameTime(0.25f);
  EXPECT_EQ(m.frameTime, 0.25f);
  // Bit 1 of the flags is never taken over; a second start begins afresh.
  ASSERT_EQ(ANM_init(ANM_MF_FIRST_USE | ANM_MF_RELEASE_AT_ZERO, 4, 2, 10), 1);
  EXPECT_EQ(m.flags, ANM_MF_STARTED | ANM_MF_RELEASE_AT_ZERO);
  EXPECT_EQ(m.boneCapacity, 10);
  EXPECT_EQ(m.frameTime, 0);
  ANM_shutdown();
  EXPECT_EQ(m.flags, 0u);
  EXPECT_EQ(m.cache, nullptr);
  // A module that is shut down has no cache to search, and the lookup has to answer null rather
  // than touch it.
  EXPECT_EQ(ANM_cacheAcquire("x.ANI", 0), nullptr);
  // Buffers that cannot be had leave the module cleared and nothing held.
  MemTotals before, after;
  MEM_getTotals(&before);
  // The first call asks for too many bones, the second for too many cache entries with an ordinary
  // bone count. Whatever one buffer got before the other failed must be given back.
  EXPECT_EQ(ANM_init(0, 500, 16, 0x7ffffff), 0);
  EXPECT_EQ(ANM_init(0, 0x7ffffff, 16, 300), 0);
  MEM_getTotals(&after);
  EXPECT_EQ(after.usedCount, before.usedCount);
  EXPECT_EQ(m.flags, 0u);
  EXPECT_EQ(m.channels[0], nullptr);
}

TEST_F(AnimTest, TwoNodesShareOneLoad) {
  write("walk.ANI", chain(3));
  const uint64_t reads = PF_fileReadCount();
  AnimCacheEntry* e = ANM_cacheAcquire("walk.ANI", 0);
  ASSERT_NE(e, nullptr) << ANM_lastRefusal();
  EXPECT_TRUE(ANM_module.flags & ANM_MF_FIRST_USE);
  // The number of reads for one load is measured, not assumed, and then serves as the unit for the
  // checks below.
  const uint64_t oneLoad = PF_fileReadCount() - reads;
  EXPECT_GE(oneLoad, 1u);
  e = ANM_cacheAcquire("walk.ANI", 0);
  // The flag describes the latest acquire only: set when that call did the first-use work, cleared
  // when it found the entry ready.
  EXPECT_FALSE(ANM_module.flags & ANM_MF_FIRST_USE);
  EXPECT_EQ(PF_fileReadCount() - reads, oneLoad);
  EXPECT_EQ(e->refCount, 2);
  EXPECT_EQ(e->hash, ANM_nameHash("walk.ANI"));
  EXPECT_EQ(ANM_cacheFindByName("walk.ANI"), e);
  EXPECT_EQ(ANM_cacheFindByKey(e->hash), e);
  EXPECT_EQ(e->alignment, 1);

  // Destroying both nodes keeps the parsed file.
  ANM_cacheDrop(e->hash);
  ANM_cacheDrop(e->hash);
  e = ANM_cacheFindByName("walk.ANI");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->refCount, 0);
  ANM_cacheDrop(e->hash);  // nothing below 0
  EXPECT_EQ(e->refCount, 0);

  // Without ANM_MF_RELEASE_AT_ZERO an unused entry stays cached until it is released explicitly,
  // which is only possible at count 0.
  ANM_cacheRelease(e);
  EXPECT_EQ(ANM_cacheFindByName("walk.ANI"), nullptr);
  EXPECT_EQ(ANM_module.cacheCount, 0);
  e = ANM_cacheAcquire("walk.ANI", 0);
  ASSERT_NE(e, nullptr);
  // Exactly one more full load, so the release really discarded the parsed file instead of hiding
  // its entry.
  EXPECT_EQ(PF_fileReadCount() - reads, 2 * oneLoad);
  ANM_cacheDrop(e->hash);
}

TEST_F(AnimTest, ReleaseOfAnEntryInUseDoesNothing) {
  write("idle.ANI", chain(2));
  AnimCacheEntry* e = ANM_cacheAcquire("idle.ANI", 0);
  ASSERT_NE(e, nullptr);
  // The count is still 1, so the call must leave the entry and its data alone for the node that
  // holds it.
  ANM_cacheRelease(e);
  EXPECT_EQ(ANM_cacheFindByName("idle.ANI"), e);
  EXPECT_EQ(e->refCount, 1);
  ANM_cacheRelease(nullptr);
}

TEST_F(AnimTest, ReleaseAtZeroWithModuleFlag) {
  // The fixture's module runs without the flag, so it is started again with it.
  ANM_shutdown();
  ASSERT_EQ(ANM_init(ANM_MF_RELEASE_AT_ZERO, 500, 16, 300), 1);
  write("run.ANI", chain(2));
  AnimCacheEntry* e = ANM_cacheAcquire("run.ANI", 0);
  ASSERT_NE(e, nullptr);
  ANM_cacheDrop(e->hash);
  // Looked up by name because the drop took the count from 1 to 0 and removed the entry. `e` must
  // not be read from here on.
  EXPECT_EQ(ANM_cacheFindByName("run.ANI"), nullptr);
}

TEST_F(AnimTest, LargeSkeletonGrowsTheSharedBuffers) {
  write("big.ANI", chain(301));
  write("small.ANI", chain(40));
  AnimChannel* before = ANM_module.channels[0];
  ASSERT_NE(ANM_cacheAcquire("small.ANI", 0), nullptr);
  // 40 bones fit into the 300 already there, so neither the capacity nor the buffer's address may
  // change.
  EXPECT_EQ(ANM_module.boneCapacity, 300);
  EXPECT_EQ(ANM_module.channels[0], before);
  ASSERT_NE(ANM_cacheAcquire("big.ANI", 0), nullptr) << ANM_lastRefusal();
  // 301 bones do not fit in 300. The new capacity is 50 above the need, 301 + 50 = 351, and both
  // channel buffers and the scratch matrices grow together.
  EXPECT_EQ(ANM_module.boneCapacity, 351);
  EXPECT_EQ(MEM_getSize(ANM_module.channels[0]), 351 * sizeof(AnimChannel));
  EXPECT_EQ(MEM_getSize(ANM_module.channels[1]), 351 * sizeof(AnimChannel));
  EXPECT_EQ(MEM_getSize(ANM_module.scratch), 351 * sizeof(MTX));
  // `current` points into a channel buffer, so it has to be set again after growth or it would go
  // on pointing at the old block.
  EXPECT_EQ(ANM_module.current, ANM_module.channels[0]);
  ANM_growBuffers(351);  // only ever grows
  EXPECT_EQ(ANM_module.boneCapacity, 351);
}

TEST_F(AnimTest, BuffersThatCannotGrowAreFatal) {
  // The call ends the process, so it runs in a child process and the test looks at the exit code
  // and the message.
  EXPECT_EXIT(ANM_growBuffers(0x7fffff00), testing::ExitedWithCode(1), "Could not grow the animation buffers");
}

TEST_F(AnimTest, FullCacheGrowsInHashOrder) {
  const std::vector<uint8_t> bytes = ANW_build(chain(1), AnwOptions());
  for (int i = 0; i < 501; ++i) {
    const std::string name = "a" + std::to_string(i) + ".ANI";
    write(name.c_str(), bytes);
    // Entries lie in one array sorted by hash, so a later insertion may shift them. The pointer is
    // therefore used only until the next acquire.
    AnimCacheEntry* e = ANM_cacheAcquire(name.c_str(), 0);
    ASSERT_NE(e, nullptr) << name << ": " << ANM_lastRefusal();
    ANM_cacheDrop(e->hash);
    // The first 500 entries fit. The one with i = 500 is the 501st and adds one growth step: 500 +
    // 16 = 516.
    EXPECT_EQ(ANM_module.cacheCapacity, i < 500 ? 500 : 516);
  }
  EXPECT_EQ(ANM_module.cacheCount, 501);
  // Strictly rising hashes also show that no two entries share one.
  for (int i = 1; i < 501; ++i) EXPECT_LT(ANM_module.cache[i - 1].hash, ANM_module.cache[i].hash);
  for (int i = 0; i < 501; i += 50) {
    const std::string name = "a" + std::to_string(i) + ".ANI";
    AnimCacheEntry* e = ANM_cacheFindByName(name.c_str());
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->hash, ANM_nameHash(name.c_str()));
  }
}

TEST_F(AnimTest, ShutdownReleasesTheUnusedEntries) {
  // Shut down first so that the starting totals hold nothing of the module. The totals after the
  // second shutdown can then be compared for equality.
  ANM_shutdown();
  MemTotals start, end;
  MEM_getTotals(&start);
  ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
  write("one.ANI", chain(2));
  write("two.ANI", chain(3));
  AnimCacheEntry* e = ANM_cacheAcquire("one.ANI", 0);
  ASSERT_NE(e, nullptr);
  ANM_cacheDrop(e->hash);
  e = ANM_cacheAcquire("two.ANI", 0);
  ASSERT_NE(e, nullptr);
  ANM_cacheDrop(e->hash);
  ANM_shutdown();
  MEM_getTotals(&end);
  EXPECT_EQ(end.usedCount, start.usedCount);
  EXPECT_EQ(end.usedRequested, start.usedRequested);
  // Leaves the module running again, as the fixture had set it up before the test.
  ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
}

TEST_F(AnimTest, ShutdownLeavesNoPageReadOnly) {
  write("held.ANI", chain(80));
  AnimCacheEntry* e = ANM_cacheAcquire("held.ANI", 0);
  ASSERT_NE(e, nullptr);
  // Pointer and size are saved before the shutdown, since the entry cannot be read after it.
  uint8_t* data = e->data;
  const uint32_t size = MEM_getSize(data);
  ANM_shutdown();  // a node still holds the file: its data stays, writable
  std::memset(data, 0, size);
  // Shutdown did not free the data of an entry still in use, so the block is freed here.
  MEM_free(data);
  ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
}

// ---- First use ---------------------------------------------------------------

TEST_F(AnimTest, InheritAndUnitScaleFlags) {
  struct Case {
    const char* name;
    // Only bit 0x8000 decides. 0x8007 still counts as inheriting, while 0x7fff, with every lower
    // bit set, does not.
    uint32_t inherit1;
    float scale[3];
    uint32_t flags;
    // The second scale key as read back after the load. 1.0009 is within 0.001 of 1 and is
    // rewritten to exactly 1, but 1.0011 is not and stays as written, which also costs the file
    // its unit-scale flag.
    float after[3];
  } cases[] = {
      {"all inherit, unit scale", 0x8000, {1, 1, 1}, ANM_CF_INHERIT_ALL | ANM_CF_UNIT_SCALE, {1, 1, 1}},
      {"near 1 snapped", 0x8007, {1.0009f, 0.9991f, 1}, ANM_CF_INHERIT_ALL | ANM_CF_UNIT_SCALE, {1, 1, 1}},
      {"one bone not inheriting", 0x7fff, {1, 1, 1}, ANM_CF_UNIT_SCALE, {1, 1, 1}},
      {"a scale beyond 0.001", 0x8000, {1, 1.0011f, 1}, ANM_CF_INHERIT_ALL, {1, 1.0011f, 1}},
      {"a scale of 2", 0x8000, {2, 2, 2}, ANM_CF_INHERIT_ALL, {2, 2, 2}},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnwAnim a = chain(2);
    a.bones[1].inherit = c.inherit1;
    a.bones[1].scale = {key(0, 1, 1, 1), key(5, c.scale[0], c.scale[1], c.scale[2])};
    // Every case needs its own name, or the cache would return the entry of an earlier case with
    // its flags already set.
    const std::string name = "f" + std::to_string(i++) + ".ANI";
    write(name.c_str(), a);
    AnimCacheEntry* e = ANM_cacheAcquire(name.c_str(), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags & (ANM_CF_INHERIT_ALL | ANM_CF_UNIT_SCALE), c.flags);
    const AnimScaleKey k = ANM_scaleKey(e->header, 1, 1);
    EXPECT_EQ(k.v.x, c.after[0]);
    EXPECT_EQ(k.v.y, c.after[1]);
    EXPECT_EQ(k.v.z, c.after[2]);
    // A later node leaves the flags as the first one set them.
    e = ANM_cacheAcquire(name.c_str(), 0);
    EXPECT_EQ(e->flags & (ANM_CF_INHERIT_ALL | ANM_CF_UNIT_SCALE), c.flags);
  }
}

TEST_F(AnimTest, LinearOnlyClearsTheKeyFormats) {
  AnwAnim a = chain(2);
  a.bones[0].posFormat = 1;
  a.bones[0].pos = {key(0, 0), key(10, 1)};
  a.bones[1].scaleFormat = 1;
  a.bones[1].scale = {key(0, 1, 1, 1), key(10, 1, 1, 1)};
  write("lin.ANI", a);
  // The same bytes under a second name give a second entry, so the first-use work runs once with
  // the linear-only flag and once without.
  write("tcb.ANI", a);
  AnimCacheEntry* e = ANM_cacheAcquire("lin.ANI", ANM_NODE_LINEAR_ONLY);
  ASSERT_NE(e, nullptr);
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(e->header->posFormat[b], 0);
    EXPECT_EQ(e->header->rotFormat[b], 0);
    EXPECT_EQ(e->header->scaleFormat[b], 0);
  }
  for (TcbBoneEntry* t : e->tcb) EXPECT_EQ(t, nullptr);
  e = ANM_cacheAcquire("tcb.ANI", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->header->posFormat[0], 1);
  EXPECT_NE(e->tcb[TCB_POSITION], nullptr);
  // No bone has a TCB rotation format, so that table is not built. The tables exist per track
  // kind, and users must expect null.
  EXPECT_EQ(e->tcb[TCB_ROTATION], nullptr);
  EXPECT_NE(e->tcb[TCB_SCALE], nullptr);
  // A later linear-only node of a file already in use changes nothing.
  e = ANM_cacheAcquire("tcb.ANI", ANM_NODE_LINEAR_ONLY);
  EXPECT_EQ(e->header->posFormat[0], 1);
}

// ---- Protection ------------------------------------------------------------

TEST_F(AnimTest, FileDataIsReadOnlyAfterFirstUse) {
  AnwAnim a = chain(60);  // over a page
  a.offsets = true;
  a.bones[0].offsetFlags = 4;
  write("prot.ANI", a);
  // Allocated just before and just after the file data, so that protection reaching past the
  // data's own pages would show up in one of them.
  void* before = MEM_alloc(64, 0);
  AnimCacheEntry* e = ANM_cacheAcquire("prot.ANI", 0);
  ASSERT_NE(e, nullptr);
  void* after = MEM_alloc(64, 0);
  ASSERT_GT(e->size, 4096u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(e->data) % PF_pageSize(), 0u);
  // The neighbours in the pool stay writable.
  std::memset(before, 1, 64);
  std::memset(after, 2, 64);
  uint8_t* data = e->data;
  const uint32_t size = e->size;
  EXPECT_DEATH(data[0] = 1, "");
  // The last byte is tried as well as the first because the data spans more than one page.
  EXPECT_DEATH(data[size - 1] = 1, "");
  // The bone-offset flag bytes are the entry's copy, which later work sets
  // bits in.
  uint8_t* flags = e->header->boneOffsetFlags;
  EXPECT_TRUE(flags < data || flags >= data + size);
  EXPECT_EQ(flags[0], 4);
  // This write would fault if the bytes were still inside the read-only pages.
  flags[0] |= 0x60;
  // The pages are writable again once the entry is released.
  ANM_cacheDrop(e->hash);
  ANM_cacheRelease(ANM_cacheFindByName("prot.ANI"));
  // The allocator can hand the same pages out again, and a protection left on them would fault in
  // the memset below.
  uint8_t* again = static_cast<uint8_t*>(MEM_allocPages(size, 0));
  ASSERT_NE(again, nullptr);
  std::memset(again, 3, size);
  MEM_free(again);
  MEM_free(before);
  MEM_free(after);
}

// ---- Streams ---------------------------------------------------------------

// The windows a test's reader hands out, one per call.
std::vector<std::vector<uint8_t>> g_windows;
std::vector<uint32_t> g_asked;
size_t g_next;

// Notes the key even when no window is left, so refused and empty calls are counted too. The
// caller gets a fresh copy of the window and the test keeps no pointer to it.
void* reader(uint32_t key) {
  g_asked.push_back(key);
  if (g_next >= g_windows.size()) return nullptr;
  const std::vector<uint8_t>& w = g_windows[g_next++];
  void* b = MEM_alloc(static_cast<uint32_t>(w.size()), 0);
  std::memcpy(b, w.data(), w.size());
  return b;
}

TEST_F(AnimTest, StreamWindowsAreResolvedOneAfterAnother) {
  AnwAnim a = chain(2, 60);
  // A length of 60 gives three windows: 0 to 20, 20 to 40 and 40 to 60. The first is supplied with
  // the header, and the reader brings the others.
  a.windowLength = 20;
  a.bones[1].posFormat = 1;
  a.bones[1].pos = {key(0, 0), key(10, 1), key(20, 2), key(30, 3), key(40, 4), key(50, 5), key(60, 6)};
  a.bones[1].notes = {{5, "FOOT:Left"}, {25, "FOOT:Right"}};
  AnwOptions o;
  o.alignment = 4;
  o.container = true;
  g_windows = {ANW_buildWindow(ANW_windowOf(a, 20, 40), o), ANW_buildWindow(ANW_windowOf(a, 40, 60), o)};
  // The third window is broken: a key count past its chunk.
  std::vector<AnwChunk> broken = ANW_keyChunks(ANW_windowOf(a, 40, 60));
  // Raises a key count to 99 without adding keys, so the chunk still holds 72 bytes where 1592
  // would be needed.
  ANW_putU32(ANW_find(broken, "POSC"), 0, 99);
  g_windows.push_back(ANW_assemble(broken, o));
  g_asked.clear();
  g_next = 0;
  ANM_setStreamReader(reader);

  // Must come before the acquire, which takes both blocks from the module and clears the pending
  // pointers.
  ANM_setPendingStream(block(ANW_buildStreamHeader(a, o)), block(ANW_buildWindow(ANW_windowOf(a, 0, 20), o)));
  // Exactly large enough: 11 characters of prefix, 8 hex digits and the terminator.
  char name[20];
  ANM_streamName(0x2a, name);
  EXPECT_STREQ(name, "AnimStream:0000002a");
  AnimCacheEntry* e = ANM_cacheAcquire(name, ANM_NODE_STREAMED);
  ASSERT_NE(e, nullptr) << ANM_lastRefusal();
  EXPECT_EQ(ANM_module.streamHeader, nullptr);
  EXPECT_TRUE(e->flags & ANM_CF_IN_MEMORY);
  EXPECT_EQ(e->size, 0u);
  EXPECT_EQ(e->alignment, 4);
  // Taken once and used for all windows: each step updates this same header in place.
  const AnimHeader* h = e->header;
  EXPECT_EQ(h->windowLength, 20);
  EXPECT_EQ(h->posCounts[1], 3);  // 0, 10 and 20
  EXPECT_EQ(ANM_posKey(h, 1, 0).v.x, 0);
  EXPECT_STREQ(h->notes[1][0].text, "FOOT:Left");
  ASSERT_NE(e->tcb[TCB_POSITION], nullptr);
  e->data[0] ^= 0;  // data supplied in memory stays writable
  const uint8_t* firstWindow = e->window;

  ASSERT_EQ(ANM_streamNextWindow(e, 0x2a), 1);
  EXPECT_EQ(g_asked, std::vector<uint32_t>{0x2a});
  // The old window is kept until the new one has passed its checks, as the refusal below needs, so
  // both exist for a moment and cannot share an address.
  EXPECT_NE(e->window, firstWindow);
  EXPECT_EQ(h->windowStart, 20);
  // A window also carries the key before its start, here the one at 10, so that times just after
  // 20 can be sampled.
  EXPECT_EQ(h->posCounts[1], 4);  // 10, 20, 30, 40
  EXPECT_EQ(ANM_posKey(h, 1, 0).time, 10);
  EXPECT_EQ(ANM_posKey(h, 1, 3).v.x, 4);
  EXPECT_EQ(h->noteCounts[1], 1);
  EXPECT_STREQ(h->notes[1][0].text, "FOOT:Right");
  const TcbVecCurve* c = static_cast<const TcbVecCurve*>(e->tcb[TCB_POSITION][1].curve);
  ASSERT_NE(c, nullptr);
  // The curve is rebuilt for the new window: four keys give three segments.
  EXPECT_EQ(c->segmentCount, 3);
  VEC3 v;
  TCB_evalVector(c, 40, &v);
  EXPECT_FLOAT_EQ(v.x, 4);

  ASSERT_EQ(ANM_streamNextWindow(e, 0x2a), 1);
  EXPECT_EQ(h->windowStart, 40);
  // The notes lie at 5 and 25, outside 40 to 60. The whole table is null then, so it must be
  // checked before it is indexed by bone.
  EXPECT_EQ(h->noteCounts, nullptr);  // no notes in this window
  EXPECT_EQ(ANM_posKey(h, 1, 3).v.x, 6);

  // The broken window is refused; the last window's keys stay.
  EXPECT_EQ(ANM_streamNextWindow(e, 0x2a), 0);
  EXPECT_STREQ(ANM_lastRefusal(), "AnimStream:0000002a: \"POSD\" holds 72 bytes, 1592 needed");
  EXPECT_EQ(ANM_posKey(h, 1, 3).v.x, 6);
  EXPECT_EQ(h->windowStart, 40);
  // No further window.
  EXPECT_EQ(ANM_streamNextWindow(e, 0x2a), 0);
  // Two good windows, the broken one and the call that found none left. A failure does not stop
  // later calls from asking the reader again.
  EXPECT_EQ(g_asked.size(), 4u);
  EXPECT_EQ(ANM_posKey(h, 1, 3).v.x, 6);

  // The entry goes with its last node.
  ANM_cacheDrop(e->hash);
  EXPECT_EQ(ANM_cacheFindByName(name), nullptr);
  // The reader is set for the whole module, so it is taken out again before another test runs.
  ANM_setStreamReader(nullptr);
}

TEST_F(AnimTest, StreamOfAKeyAlreadyOpenIsRefused) {
  AnwAnim a = chain(2);
  ANM_setPendingStream(block(ANW_buildStreamHeader(a, AnwOptions())), block(ANW_buildWindow(a, AnwOptions())));
  AnimCacheEntry* e = ANM_cacheAcquire("AnimStream:00000007", ANM_NODE_STREAMED);
  ASSERT_NE(e, nullptr) << ANM_lastRefusal();
  const uint32_t hash = e->hash;
  ANM_setPendingStream(block(ANW_buildStreamHeader(a, AnwOptions())), block(ANW_buildWindow(a, AnwOptions())));
  // A second node may not share an open stream as it may a file. The refusal still uses up the
  // pending pair and leaves the first node's count at 1.
  EXPECT_EQ(ANM_cacheAcquire("AnimStream:00000007", ANM_NODE_STREAMED), nullptr);
  EXPECT_EQ(ANM_module.streamHeader, nullptr);  // not left for another entry
  EXPECT_EQ(ANM_module.streamWindow, nullptr);
  EXPECT_EQ(ANM_cacheFindByKey(hash)->refCount, 1);
  ANM_cacheDrop(hash);
  EXPECT_EQ(ANM_cacheFindByKey(hash), nullptr);
}

TEST_F(AnimTest, RefusedStreamFreesItsBlocks) {
  AnwAnim a = chain(2);
  // A header block without a first window, then a header with a broken parent.
  ANM_setPendingStream(block(ANW_buildStreamHeader(a, AnwOptions())), nullptr);
  EXPECT_EQ(ANM_cacheAcquire("AnimStream:00000001", ANM_NODE_STREAMED), nullptr);
  EXPECT_STREQ(ANM_lastRefusal(), "AnimStream:00000001: a stream without its first window");
  MemTotals before, after;
  DEBUG_flush();  // the refusals queued on the debug output
  // Read before the two blocks are made, so equal counts at the end show that the refusal freed
  // both of them.
  MEM_getTotals(&before);
  std::vector<AnwChunk> chunks = ANW_headerChunks(a, AnwOptions());
  // Two bones have the indexes 0 and 1, so a parent of 2 names no bone.
  ANW_find(chunks, "PRNT")->data[1] = 2;
  ANM_setPendingStream(block(ANW_assemble(chunks, AnwOptions())), block(ANW_buildWindow(a, AnwOptions())));
  EXPECT_EQ(ANM_cacheAcquire("AnimStream:00000001", ANM_NODE_STREAMED), nullptr);
  // The second refusal queues its message as well, and that must be gone before the totals are
  // compared.
  DEBUG_flush();
  MEM_getTotals(&after);
  EXPECT_EQ(after.usedCount, before.usedCount);
  EXPECT_EQ(ANM_module.cacheCount, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
