// Lightning bolts on the seeded particle generator: strikes and branches,
// the frame rhythm, pause, the special gate, the quad budget, sizing, the
// location hooks and the owners' forget callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fx/sfx_fixture.h"
#include "shell/msg/sysmsg.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

using namespace layertest;
using namespace sfxtest;

namespace {

// Bolts are built between two chosen points, struck by hand or through the per-frame update, and
// checked by their arcs, nodes, flags and drawn vertices. A bolt holds pointers to its start and
// end, so the fixture owns that storage for the whole test. The default look has no variation and
// no branching: steps of one unit run straight to the end, which lets node counts be worked out by
// hand. Tests that draw a strike made by hand also raise LIGHTNING_STRIKING themselves before
// drawing.
struct BoltLook {
  float majLength = 1, majVar = 0, minLength = 0, finRad = 1;
  float branchiness = 0, branchRed = 0, spread = 0, lenMin = 0.5f, lenMax = 0.5f, lowest = 0.3f;
  int32_t duration = 5;
  float width = 0.2f;
  int32_t delayMax = 0, delayMin = 0;
  uint32_t flags = 0;
};

// Each test starts with a budget of 1000 quads and mode 0, where a bolt lives on the arc and node
// counts given to bolt(). Tests that need another budget or mode call LIGHTNING_init again.
class Lightning : public SfxUp {
 protected:
  void SetUp() override {
    SfxUp::SetUp();
    if (HasFatalFailure()) return;
    LIGHTNING_init("lit008", 1000, 0);
  }
  LightningBolt* bolt(VEC3 start, VEC3 end, const BoltLook& k = {}, uint32_t arcs = 200, uint32_t nodes = 4000,
                      const char* name = "bolt") {
    LightningBolt* b = LIGHTNING_newBolt(arcs, nodes, name);
    if (!b) return nullptr;
    // One heap array per bolt: when ends_ grows only the owning pointers move, so the addresses
    // already stored in earlier bolts stay valid.
    ends_.push_back(std::make_unique<VEC3[]>(2));
    b->start = &ends_.back()[0];
    b->end = &ends_.back()[1];
    *b->start = start;
    *b->end = end;
    LIGHTNING_setParams(b, k.majLength, k.majVar, k.minLength, k.finRad, k.branchiness, k.branchRed, k.spread,
                        k.lenMin, k.lenMax, k.lowest, k.duration, k.width, k.delayMax, k.delayMin, k.flags);
    return b;
  }
  // The update and drawing of one frame into a fresh half.
  std::vector<HX_IMM*> boltFrame() {
    HX_immSwapBuffers();
    LIGHTNING_update();
    LIGHTNING_draw();
    return batches();
  }
  static std::vector<const LightningArc*> arcsOf(const LightningBolt* b) {
    std::vector<const LightningArc*> out;
    for (const LightningArc* a = b->arcs; a; a = a->next) out.push_back(a);
    return out;
  }
  // Walks the free list itself, so the result is what the bolt can really hand out, not a counter
  // that might disagree with it.
  static uint32_t spareNodes(const LightningBolt* b) {
    uint32_t n = 0;
    for (const LightningNode* p = b->freeNodes; p; p = p->next) ++n;
    return n;
  }
  static uint32_t spareArcs(const LightningBolt* b) {
    uint32_t n = 0;
    for (const LightningArc* p = b->freeArcs; p; p = p->next) ++n;
    return n;
  }
  std::vector<std::unique_ptr<VEC3[]>> ends_;
};

TEST_F(Lightning, ShortBoltsGiveOneOrTwoNodesOnTheEnd) {
  struct Case {
    const char* what;
    VEC3 end;
    uint32_t nodes;
    size_t batches;
  } const cases[] = {
      {"start within FinRad of the end", {0, 0, 0.5f}, 1, 0},
      {"first step within FinRad", {0, 0, 1.5f}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the previous case's bolt, so that the batch count below belongs to this case alone.
    LIGHTNING_shutdown();
    LIGHTNING_init("lit008", 1000, 0);
    LightningBolt* b = bolt({0, 0, 0}, c.end);
    ASSERT_NE(nullptr, b);
    LIGHTNING_strike(b);
    b->flags |= LIGHTNING_STRIKING;
    EXPECT_EQ(1u, b->arcsInUse);
    // With steps of 1 and a FinRad of 1, an end at 0.5 is reached at once: one node, and no quad
    // to draw. An end at 1.5 takes a step to 1.0, which lies 0.5 from the end, so the second node
    // is put on the end: two nodes, one quad.
    EXPECT_EQ(c.nodes, b->nodesInUse);
    EXPECT_FLOAT_EQ(c.end.z, b->arcs->last->pos.z);
    HX_immSwapBuffers();
    LIGHTNING_draw();
    EXPECT_EQ(c.batches, batches().size());
  }
}

TEST_F(Lightning, BranchinessZeroGivesOneArcAndEachBranchLowersTheOdds) {
  BoltLook still;
  LightningBolt* one = bolt({0, 0, 0}, {0, 0, 8}, still);
  // The count stays at 1 over twenty strikes, which also shows that a strike replaces the one
  // before it instead of adding to it.
  for (int32_t k = 0; k < 20; ++k) {
    LIGHTNING_strike(one);
    EXPECT_EQ(1u, one->arcsInUse);
  }
  BoltLook branchy;
  branchy.branchiness = 1.0f;
  branchy.branchRed = 0.02f;
  // Equal limits leave no random range in the branch length, which the reasoning about short
  // branches below relies on.
  branchy.lenMin = branchy.lenMax = 0.9f;
  LightningBolt* b = bolt({0, 0, 0}, {0, 0, 6}, branchy);
  LIGHTNING_strike(b);
  const std::vector<const LightningArc*> arcs = arcsOf(b);
  ASSERT_GT(arcs.size(), 1u);
  // Branches ending close to their start (a tenth of the way back from the
  // main arc's end to their node) are too short to branch again: every arc
  // after the first grew from a node of the main arc. Each took 0.02 off the
  // main arc's odds and started with what was left.
  const LightningArc* main = arcs[0];
  std::vector<float> childOdds;
  // A branch starts on a bitwise copy of its node's position, so an exact compare finds the parent
  // node. The size check after the loop fails if a branch grew from another branch, since its
  // start would match no node of the main arc.
  for (size_t i = 1; i < arcs.size(); ++i)
    for (const LightningNode* n = main->nodes; n; n = n->next)
      if (std::memcmp(&n->pos, &arcs[i]->start, sizeof(VEC3)) == 0) childOdds.push_back(arcs[i]->branchProb);
  ASSERT_EQ(arcs.size() - 1, childOdds.size());
  EXPECT_NEAR(1.0f - 0.02f * static_cast<float>(childOdds.size()), main->branchProb, 1e-5);
  // Arcs are listed in the order they grew: the first branch starts with 0.98, the second with
  // 0.96. After five branches the main arc would be left with 0.90.
  for (size_t i = 0; i < childOdds.size(); ++i)
    EXPECT_NEAR(1.0f - 0.02f * static_cast<float>(i + 1), childOdds[i], 1e-5);
  EXPECT_EQ(arcs.size(), b->arcsInUse);
  // The marks follow the largest strike.
  EXPECT_EQ(b->arcsInUse, b->mostArcs);
  EXPECT_EQ(b->nodesInUse, b->mostNodes);
}

TEST_F(Lightning, LoopDelaysOfOneToAHundredGiveGapsOfTwoToAHundredAndOneFrames) {
  BoltLook loop;
  // A duration of 0 shows a strike for a single frame. The loop below counts every striking frame
  // as a new strike, so a longer duration would break its gap check.
  loop.duration = 0;
  loop.delayMin = 1;
  loop.delayMax = 100;
  loop.flags = LIGHTNING_LOOP;
  LightningBolt* b = bolt({0, 0, 0}, {0, 0, 3}, loop);
  int32_t gap = 0, delay = -1, strikes = 0, shortest = 1000, longest = 0;
  // Delays average about 50 frames, so 8000 frames give roughly 150 strikes: enough to pass the
  // count of 100 and to come near both ends of the range.
  for (int32_t frame = 0; frame < 8000; ++frame) {
    LIGHTNING_update();
    if (!(b->flags & LIGHTNING_STRIKING)) {
      ++gap;
      continue;
    }
    // The wait before the first strike has no recorded delay to compare with; -1 marks that.
    if (delay >= 0) {
      EXPECT_EQ(delay + 1, gap);
      shortest = std::min(shortest, gap);
      longest = std::max(longest, gap);
    }
    ASSERT_GT(b->nodesInUse, 0u);
    // Read on the strike's own frame, loopDelay is the wait until the next strike. A delay of 1
    // gives two frames without a strike, a delay of 100 gives 101.
    delay = b->loopDelay;
    gap = 0;
    ++strikes;
  }
  EXPECT_GT(strikes, 100);
  EXPECT_GE(shortest, 2);
  EXPECT_LE(longest, 101);
  // These two bounds show that the delays spread over the range; the two before them only show
  // that they stay inside it.
  EXPECT_LE(shortest, 5);
  EXPECT_GE(longest, 95);
}

TEST_F(Lightning, APausedBoltKeepsItsStrike) {
  BoltLook k;
  k.duration = 2;
  LightningBolt* b = bolt({0, 0, 0}, {0, 0, 4}, k);
  LIGHTNING_strike(b);
  b->flags |= LIGHTNING_STRIKING;
  const uint32_t nodes = b->nodesInUse;
  SFX_pauseAll(1);
  // Ten frames are well past the duration of 2, so the strike would be gone if paused frames
  // counted.
  for (int32_t f = 0; f < 10; ++f) {
    EXPECT_EQ(1u, boltFrame().size());
    EXPECT_EQ(nodes, b->nodesInUse);
  }
  SFX_pauseAll(0);
  // Three running frames outlast the duration of 2, and without LIGHTNING_LOOP no new strike
  // follows, so the nodes are back with the bolt.
  boltFrame();
  boltFrame();
  boltFrame();
  EXPECT_EQ(0, LIGHTNING_testFlag(b, LIGHTNING_STRIKING));
  EXPECT_EQ(0u, b->nodesInUse);
}

TEST_F(Lightning, TheGatesBoltsShowTwoFramesThenNothingThenStrikeAgain) {
  // Ends the fixture's set-up first, so that the budget of 300 and the texture checked below come
  // from the gate's own start.
  LIGHTNING_shutdown();
  LIGHTNING_tc08Gate();
  EXPECT_EQ(300, LIGHTNING_quadBudget());
  EXPECT_NE(nullptr, lightning_texture());
  LightningBolt* one = LIGHTNING_findByName("lightning1");
  LightningBolt* two = LIGHTNING_findByName("lightning2");
  ASSERT_NE(nullptr, one);
  ASSERT_NE(nullptr, two);
  EXPECT_EQ(nullptr, LIGHTNING_findByName("Lightning1"));
  EXPECT_FLOAT_EQ(0.6f, one->finRad);
  EXPECT_EQ(0x66u, one->flags);
  EXPECT_FLOAT_EQ(161.6184f, two->start->x);
  // Struck from outside with no strike: two frames of nothing.
  const bool shown[] = {false, false, true, true, false, true, true, false, true, true, false};
  // sizeof equals the number of entries only while an entry is one byte wide; another element type
  // needs a division.
  for (size_t f = 0; f < sizeof shown; ++f) {
    const std::vector<HX_IMM*> drawn = boltFrame();
    // Each of the two bolts draws one batch, and both keep the same rhythm.
    EXPECT_EQ(shown[f] ? 2u : 0u, drawn.size()) << "frame " << f;
    if (drawn.empty()) continue;
    // Warm-down: full on the strike's first frame, gone by its last.
    const uint32_t alpha = vertices(drawn[0])[0].colour >> 24;
    // Frame 0 draws nothing and has already been skipped, so f - 1 stays in range. A hidden frame
    // before this one means the strike is new and alpha is 255; on its second frame alpha is 0,
    // though the batch is still drawn.
    EXPECT_EQ(shown[f - 1] ? 0u : 255u, alpha) << "frame " << f;
  }
}

TEST_F(Lightning, TheBudgetCapsTheFramesQuads) {
  BoltLook k;
  // Half-unit steps over ten units give each bolt about twenty quads, so the two together exceed
  // the budget of 25 while neither does alone.
  k.majLength = 0.5f;
  k.finRad = 0.5f;
  LightningBolt* a = bolt({0, 0, 0}, {0, 0, 10}, k, 4, 100, "a");
  LightningBolt* b = bolt({1, 0, 0}, {1, 0, 10}, k, 4, 100, "b");
  for (LightningBolt* x : {a, b}) {
    LIGHTNING_strike(x);
    x->flags |= LIGHTNING_STRIKING;
  }
  struct Case {
    int32_t budget;
    uint32_t vertices;
  } const cases[] = {{1000, 6u * (a->nodesInUse - 1 + b->nodesInUse - 1)}, {25, 6u * 24}, {1, 0}};
  // An arc of n nodes has n - 1 quads of six vertices. Drawing stops one quad short of the budget:
  // 25 allows 24 quads or 144 vertices, and 1 allows none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    // Calling init again changes the budget but keeps the bolts and their strikes, so all cases
    // draw the same nodes.
    LIGHTNING_init("lit008", c.budget, 0);
    HX_immSwapBuffers();
    LIGHTNING_draw();
    uint32_t written = 0;
    for (HX_IMM* batch : batches()) written += batch->written;
    EXPECT_EQ(c.vertices, written);
  }
}

TEST_F(Lightning, ATwoNodeArcDrawsOneQuadAcrossItsOwnDirection) {
  LightningBolt* b = bolt({5, 5, 5}, {5, 5, 6.2f});
  LIGHTNING_strike(b);
  b->flags |= LIGHTNING_STRIKING;
  // The first step reaches z = 6, within FinRad of 6.2, so the second node goes onto the end. The
  // update in boltFrame leaves the strike up because its duration is 5.
  ASSERT_EQ(2u, b->nodesInUse);
  const std::vector<HX_IMM*> drawn = boltFrame();
  ASSERT_EQ(1u, drawn.size());
  const std::vector<Vertex> v = vertices(drawn[0]);
  ASSERT_EQ(6u, v.size());
  for (const Vertex& p : v) {
    // The bolt stands well away from the world origin, so a vertex at zero can only come from a
    // position that was not filled in.
    EXPECT_FALSE(p.x == 0 && p.y == 0 && p.z == 0);
    EXPECT_NEAR(5.0f, p.y, 1e-4);  // the camera looks along y: the quad lies across it
    EXPECT_GT(std::fabs(p.x - 5.0f), 0.01f);
  }
  EXPECT_NEAR(5.0f, v[0].z, 1e-5);
  EXPECT_NEAR(6.2f, v[2].z, 1e-5);
}

TEST_F(Lightning, SizingGivesExactlyTheMostARecordsAndReservesTheFrame) {
  BoltLook k;
  k.branchiness = 0.3f;
  k.branchRed = 0.05f;
  k.spread = 0.4f;
  k.majVar = 0.3f;
  k.minLength = 0.3f;
  // Two arcs and five nodes are too few for ten units at steps of about one; the sizing has to
  // replace them.
  LightningBolt* b = bolt({0, 0, 0}, {0, 0, 10}, k, 2, 5);
  LIGHTNING_reCalcMem(b);
  EXPECT_GT(b->mostArcs, 1u);
  EXPECT_GT(b->mostNodes, 10u);
  EXPECT_EQ(b->mostArcs, spareArcs(b));
  EXPECT_EQ(b->mostNodes, spareNodes(b));
  EXPECT_EQ(static_cast<int32_t>(b->mostNodes), LIGHTNING_quadBudget());
  ASSERT_NE(nullptr, lightning_reserveBatch());
  EXPECT_EQ(6u * b->mostNodes, lightning_reserveBatch()->vertexCount);
  // A sized bolt never runs short.
  for (int32_t s = 0; s < 200; ++s) {
    LIGHTNING_strike(b);
    // Exact equality is meant: a finished arc has its last node put on the end, while one that
    // runs out of nodes stops short of it.
    EXPECT_EQ(b->arcs->end.z, b->arcs->last->pos.z);
  }
}

TEST_F(Lightning, WithoutSpareNodesAnArcStopsWhereItIs) {
  LightningBolt* b = bolt({0, 0, 0}, {0, 0, 10}, {}, 1, 3);
  LIGHTNING_strike(b);
  // The three nodes lie at z = 0, 1 and 2 and the end at 10. mostNodes stays 0 after this cut-off
  // strike, unlike after a complete one.
  EXPECT_EQ(3u, b->nodesInUse);
  EXPECT_FLOAT_EQ(2.0f, b->arcs->last->pos.z);  // not moved onto the end
  EXPECT_EQ(0u, b->mostNodes);
  LightningBolt* none = bolt({0, 0, 0}, {0, 0, 10}, {}, 0, 3);
  // Without a single spare arc not even the main arc can start.
  LIGHTNING_strike(none);
  EXPECT_EQ(0u, none->arcsInUse);
}

TEST_F(Lightning, AfterADormantLocationInitBringsTheFrameHandlerBack) {
  // Declares the system messages only when they are absent, because the test sends the frame
  // message itself further down.
  if (!MSG_find(SYSMSG_FRAMESYNC)) SYS_declareMessages(nullptr);
  EXPECT_EQ(1, lightning_frameHandlerAdded());
  BoltLook loop;
  loop.flags = LIGHTNING_LOOP;
  bolt({0, 0, 0}, {0, 0, 3}, loop);
  LocationBlock block = {};
  block.state = 2;
  LIGHTNING_onDormant(&block, nullptr);  // a location that is not active: nothing
  EXPECT_NE(nullptr, LIGHTNING_list());
  block.state = 1;
  LIGHTNING_onDormant(&block, nullptr);
  EXPECT_EQ(nullptr, LIGHTNING_list());
  EXPECT_EQ(0, lightning_frameHandlerAdded());
  LIGHTNING_init("lit008", 1000, 0);
  EXPECT_EQ(1, lightning_frameHandlerAdded());
  LightningBolt* b = bolt({0, 0, 0}, {0, 0, 3}, loop);
  HX_immSwapBuffers();
  // The message alone must run both update and drawing. The loop delays are 0, so the bolt strikes
  // on this first frame.
  MSG_send(SYSMSG_FRAMESYNC);
  EXPECT_EQ(1, LIGHTNING_testFlag(b, LIGHTNING_STRIKING));
  EXPECT_EQ(1u, batches().size());
}

TEST_F(Lightning, OwnersHearOnceOfEachForgottenBolt) {
  // Static because a lambda that converts to a plain function pointer cannot capture; cleared so
  // that a repeated run starts empty.
  static std::vector<std::pair<LightningBolt*, void*>> heard;
  heard.clear();
  int owners[3];
  LightningBolt* b[3];
  for (int32_t k = 0; k < 3; ++k) {
    b[k] = bolt({0, 0, 0}, {0, 0, 3});
    if (k < 2)
      LIGHTNING_setOwner(b[k], [](LightningBolt* x, void* o) { heard.emplace_back(x, o); }, &owners[k]);
  }
  LocationBlock block = {};
  block.state = 1;
  LIGHTNING_onDormant(&block, nullptr);
  LIGHTNING_onDormant(&block, nullptr);  // registered twice: the second run finds nothing
  LIGHTNING_shutdown();
  // The third bolt has no owner and goes silently. The other two are reported newest first, each
  // with its own owner pointer.
  ASSERT_EQ(2u, heard.size());
  EXPECT_EQ(std::make_pair(b[1], static_cast<void*>(&owners[1])), heard[0]);
  EXPECT_EQ(std::make_pair(b[0], static_cast<void*>(&owners[0])), heard[1]);
}

TEST_F(Lightning, TheAllocationModeFreesEverythingAtShutDown) {
  LIGHTNING_init("lit008", 1000, 1);
  const uint32_t before = PART_memFree();
  BoltLook k;
  k.branchiness = 0.5f;
  k.branchRed = 0.1f;
  k.spread = 0.3f;
  // With counts of 0 this bolt could not strike in mode 0; in allocation mode it takes arcs and
  // nodes as it needs them.
  LightningBolt* b = bolt({0, 0, 0}, {0, 0, 10}, k, 0, 0);
  LIGHTNING_strike(b);
  EXPECT_GT(b->nodesInUse, 10u);  // taken from the general pool while striking
  EXPECT_EQ(before, PART_memFree());
  LIGHTNING_shutdown();  // AddressSanitizer's leak check sees anything left
}

TEST_F(Lightning, FlagsNamesEndsAndSpeed) {
  LightningBolt* a = bolt({1, 2, 3}, {0, 0, 0}, {}, 1, 1, "a");
  LightningBolt* b = bolt({4, 5, 6}, {0, 0, 0}, {}, 1, 1, "b");
  struct {
    int32_t (*op)(LightningBolt*, uint32_t);
    LightningBolt* bolt;
    uint32_t bit;
    int32_t result;
    uint32_t flags;
  } const rows[] = {
      {LIGHTNING_setFlag, a, 0x20, 1, 0x20},   {LIGHTNING_setFlag, a, 0x20, 0, 0x20},
      {LIGHTNING_clearFlag, a, 0x20, 1, 0},    {LIGHTNING_clearFlag, a, 0x20, 0, 0},
      {LIGHTNING_setFlag, nullptr, 2, 0, 0},   {LIGHTNING_clearFlag, nullptr, 2, 0, 0},
  };
  // The rows run in order on the same bolt. The result is 1 only when the call changed the bit,
  // and a null bolt gives 0.
  for (const auto& r : rows) {
    EXPECT_EQ(r.result, r.op(r.bolt, r.bit));
    if (r.bolt) {
      EXPECT_EQ(r.flags, r.bolt->flags);
    }
  }
  EXPECT_EQ(b, LIGHTNING_findByName("b"));
  EXPECT_EQ(nullptr, LIGHTNING_findByName("B"));
  LIGHTNING_swapEnds(a, b);
  EXPECT_FLOAT_EQ(4.0f, a->start->x);
  EXPECT_FLOAT_EQ(3.0f, b->start->z);
  LIGHTNING_setSpeed(a, 0.15f);
  EXPECT_FLOAT_EQ(0.15f, a->branchiness);
  EXPECT_FLOAT_EQ(0.7f, a->spread);
  LIGHTNING_setSpeed(a, 0.05f);
  EXPECT_FLOAT_EQ(0.05f, a->branchiness);
  EXPECT_FLOAT_EQ(0.49f, a->spread);
  // setParams adds its flags only when none of them is set yet.
  LIGHTNING_setParams(a, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0x22);
  // The 0.5 passed in is stored as 1.0, with majLength at 1.
  EXPECT_FLOAT_EQ(1.0f, a->finRad);
  EXPECT_EQ(0x22u, a->flags);
  // Bit 0x2 is part of 0x22, so the call below adds nothing and 0x20 stays clear.
  a->flags = 0x2;
  LIGHTNING_setParams(a, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0x22);
  EXPECT_EQ(0x2u, a->flags);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
