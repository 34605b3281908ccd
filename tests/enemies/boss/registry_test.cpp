// The active list, the registry, the resource slots and the waypoint
// pickers.
#include <gtest/gtest.h>

#include <algorithm>

#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/registry.h"

namespace EMBER_TEST_FILE {

namespace {

// Drives the boss module's bookkeeping through its public calls and checks the result in g_boss
// and in the lookups. The registry and active-list cases make bosses with the fixture, give them
// an identity and follow how entries close up when one leaves. The resource slot case passes
// callbacks without captures, so their counts are kept here at file scope and cleared in SetUp.
// The picker case first runs without a path network, then builds one and reseeds the generator
// before its draws.
int g_rgLoads = 0, g_rgUnloads = 0;

class BossRegistry : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    g_rgLoads = g_rgUnloads = 0;
  }
  // The identity is the key BOSS_register files a boss under, so it has to be set before that
  // call. A null from boss() is passed on, and the case asserts on it.
  EntityRec* withIdentity(const char* name, int32_t identity, VEC3 at = {0, 0, 0}) {
    EntityRec* e = boss(name, at);
    if (e) bd(e)->identity = identity;
    return e;
  }
};

TEST_F(BossRegistry, AThirdActiveBossIsRefusedAndRemovalMovesTheRestDown) {
  EntityRec* a = boss("a");
  EntityRec* b = boss("b", {3, 0, 0});
  EntityRec* c = boss("c", {6, 0, 0});
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(BOSS_addActive(a), 1);
  EXPECT_EQ(BOSS_addActive(b), 1);
  // The list has two places: the third boss is refused with 0, as a null is, and the count stays
  // at 2.
  EXPECT_EQ(BOSS_addActive(c), 0);
  EXPECT_EQ(BOSS_addActive(nullptr), 0);
  EXPECT_EQ(g_boss.activeCount, 2);
  // Removing a boss that is not listed gives 0 and disturbs nothing. Removing a then moves b from
  // index 1 to 0, which leaves the place that c takes below.
  EXPECT_EQ(BOSS_removeActive(c), 0);
  EXPECT_EQ(BOSS_removeActive(a), 1);
  EXPECT_EQ(BOSS_activeAt(0), b);
  EXPECT_EQ(BOSS_activeAt(1), nullptr);
  EXPECT_EQ(BOSS_addActive(c), 1);
  EXPECT_EQ(BOSS_activeAt(1), c);
  // A released boss counts as none.
  MSG_send(ET_KILL, c);
  upkeep();
  EXPECT_EQ(BOSS_activeAt(1), nullptr);
}

TEST_F(BossRegistry, UnregisteringEntryZeroMovesEntryOneUp) {
  EntityRec* phobos = withIdentity("p", 0);
  EntityRec* diemos = withIdentity("d", 1, {3, 0, 0});
  EntityRec* another = withIdentity("x", 0, {6, 0, 0});
  EntityRec* third = withIdentity("t", 5, {9, 0, 0});
  ASSERT_TRUE(phobos && diemos && another && third);
  BOSS_register(phobos);
  BOSS_register(diemos);
  // A second boss of a registered identity is listed active but not stored.
  BOSS_register(another);
  // Three registrations leave the count at the list's two places, and key 0 still finds phobos,
  // the first to take it.
  EXPECT_EQ(g_boss.activeCount, 2);
  EXPECT_EQ(BOSS_findRegistered(0), phobos);
  EXPECT_EQ(BOSS_findRegistered(1), diemos);
  // Both entries hold other keys: nothing is stored.
  BOSS_register(third);
  EXPECT_EQ(BOSS_findRegistered(5), nullptr);
  // Unregistering also takes the boss off the active list: diemos moves to the front of both.
  BOSS_unregister(phobos);
  EXPECT_EQ(g_boss.registry[0].key, 1);
  EXPECT_EQ(BOSS_findRegistered(1), diemos);
  // A free entry has key -1, because 0 is an identity in use.
  EXPECT_EQ(g_boss.registry[1].key, -1);
  EXPECT_EQ(BOSS_findRegistered(0), nullptr);
  EXPECT_EQ(BOSS_activeAt(0), diemos);
  // Shutdown empties the registry although diemos is still alive.
  BOSS_moduleShutdown();
  EXPECT_EQ(BOSS_findRegistered(1), nullptr);
}

TEST_F(BossRegistry, AnUnloadWaitsForTheSlotsLastUser) {
  BOSS_registerResourceSlot(1, [] { g_rgLoads++; }, [] { g_rgUnloads++; });
  BOSS_loadResourceSlot(1);
  // The second load finds the slot loaded and does not run its callback again.
  BOSS_loadResourceSlot(1);
  EXPECT_EQ(g_rgLoads, 1);
  EXPECT_EQ(BOSS_isResourceSlotLoaded(1), 1);
  BOSS_resourceSlotAddUser(1);
  BOSS_resourceSlotAddUser(1);
  // With two users the unload is only remembered. The first release leaves one user and the slot
  // stays loaded; the second leaves none and runs the callback.
  BOSS_unloadResourceSlot(1);
  EXPECT_EQ(BOSS_isResourceSlotLoaded(1), 1);
  BOSS_resourceSlotReleaseUser(1);
  EXPECT_EQ(g_rgUnloads, 0);
  BOSS_resourceSlotReleaseUser(1);
  EXPECT_EQ(g_rgUnloads, 1);
  EXPECT_EQ(BOSS_isResourceSlotLoaded(1), 0);
  // Without users an unload happens at once; slots outside 0 and 1 do nothing.
  BOSS_loadResourceSlot(1);
  BOSS_unloadResourceSlot(1);
  EXPECT_EQ(g_rgUnloads, 2);
  BOSS_loadResourceSlot(2);
  EXPECT_EQ(BOSS_isResourceSlotLoaded(2), 0);
  EXPECT_EQ(BOSS_isResourceSlotLoaded(0), 0);
}

TEST_F(BossRegistry, TheClassIndexIsOneForTheDiemosKindsInAnyCase) {
  struct Case {
    const char* name;
    int32_t index;
  };
  // Whole names count, not the prefix. An unknown, empty or null name gives 0 just as a Phobos
  // class does, so 0 does not prove a known class.
  const Case cases[] = {{"Diemos1Class", 1}, {"diemos2class", 1}, {"DIEMOS3CLASS", 1}, {"Phobos1Class", 0},
                        {"Diemos4Class", 0}, {"", 0},             {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(BOSS_classIndex(c.name), c.index) << (c.name ? c.name : "null");
}

TEST_F(BossRegistry, ThePickersShuffleUsableNodesAndNeedANetwork) {
  VEC3 out = {7, 7, 7};
  int32_t list[100];
  EXPECT_EQ(BOSS_listUsableNodes(list), 0);
  EXPECT_EQ(BOSS_randomNodeInRing(0, 0, 0, 0, 100, &out), -1);
  EXPECT_EQ(BOSS_randomNodeWithin(0, 0, 0, 100, &out), -1);
  ASSERT_TRUE(useNetwork(10, 10));
  // Switching off the first and last of the 100 nodes leaves 98, numbered 1 to 98.
  PATH_disableNode(net_, 0);
  PATH_disableNode(net_, 99);
  RAND_seed(11);
  const int32_t n = BOSS_listUsableNodes(list);
  ASSERT_EQ(n, 98);
  std::vector<int32_t> first(list, list + n);
  // The same seed must give the same order again.
  RAND_seed(11);
  ASSERT_EQ(BOSS_listUsableNodes(list), 98);
  EXPECT_EQ(first, std::vector<int32_t>(list, list + n));
  std::vector<int32_t> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  // Sorted, the list is 1 to 98 without gaps, so the shuffle neither lost nor repeated a node.
  for (int32_t i = 0; i < 98; ++i) EXPECT_EQ(sorted[i], i + 1);
  EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
  // A ring: the out position holds the chosen node's.
  for (uint32_t seed : {1u, 2u, 3u}) {
    RAND_seed(seed);
    const int32_t k = BOSS_randomNodeInRing(5, 5, 0, 2.0f, 3.0f, &out);
    ASSERT_GE(k, 0);
    const VEC3& p = net_->nodes[k].pos;
    EXPECT_EQ(out.x, p.x);
    EXPECT_EQ(out.y, p.y);
    // Squared distances avoid a root: radii 2 and 3 become 4 and 9.
    const float d2 = (p.x - 5) * (p.x - 5) + (p.y - 5) * (p.y - 5);
    EXPECT_GE(d2, 4.0f);
    EXPECT_LE(d2, 9.0f);
  }
  // An inner radius above the outer one gives -1, as does a ring that lies wholly outside the
  // grid.
  EXPECT_EQ(BOSS_randomNodeInRing(5, 5, 0, 3.0f, 2.0f, &out), -1);
  EXPECT_EQ(BOSS_randomNodeInRing(5, 5, 0, 50.0f, 60.0f, &out), -1);
  const int32_t w = BOSS_randomNodeWithin(0, 0, 0, 1.0f, &out);
  // Node 0 is not usable: its neighbours at distance 1.
  EXPECT_TRUE(w == 1 || w == 10) << w;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
