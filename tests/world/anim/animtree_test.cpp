// Node trees: editing, walking, destruction, callbacks that reshape the tree
// while it is advanced, and streamed nodes.
#include "world/anim/animtree.h"

#include <cstring>
#include <string>
#include <vector>

#include "shell/core/blocklist.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::chain;
using animtest::key;

// Names of nodes freed, in order (through their free callbacks).
std::vector<std::string> g_freed;
void recordFree(void* user) { g_freed.push_back(static_cast<const char*>(user)); }

class Tree : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    write("a.ANI", chain(2, 40));
    write("b.ANI", chain(3, 40));
    const char* names[] = {"bone0", "bone1", "bone2"};
    animator_ = ANM_allocAnimator(3, names, nullptr, 0);
    g_freed.clear();
    ANM_setFrameTime(1);
  }
  void TearDown() override {
    ANM_freeAnimator(animator_);
    AnimTest::TearDown();
  }
  // A live node named `name` (its id the name's first letter's code).
  AnimNode* node(const char* name, const char* file = "a.ANI") {
    AnimNode* n = ANM_newNode(file, ANM_NF_LOOP, 1);
    ANM_nodeSetFreeCallback(n, recordFree, const_cast<char*>(name));
    names_.push_back({n, name});
    return n;
  }
  std::string nameOf(const AnimNode* n) const {
    for (const auto& p : names_)
      if (p.first == n) return p.second;
    return "?";
  }
  std::vector<std::pair<AnimNode*, std::string>> names_;
  Animator* animator_ = nullptr;
};

// Root r with chain r1 -> r2; siblings s (chain s1) and t.
struct Shape {
  AnimNode *r, *r1, *r2, *s, *s1, *t;
};

TEST_F(Tree, EditingBindsAndUnbinds) {
  Shape x = {node("r"), node("r1"), node("r2"), node("s"), node("s1"), node("t")};
  ANM_setRootNode(animator_, x.r);
  ANM_chainAppend(animator_, x.r, x.r1);
  ANM_chainAppend(animator_, x.r, x.r2);  // at the end of the chain
  ANM_insertAfter(animator_, x.r, x.t);
  ANM_insertAfter(animator_, x.r, x.s);
  ANM_chainAppend(animator_, x.s, x.s1);
  EXPECT_EQ(animator_->root, x.r);
  EXPECT_EQ(x.r->chainChild, x.r1);
  EXPECT_EQ(x.r1->chainChild, x.r2);
  EXPECT_EQ(x.r2->chainParent, x.r1);
  EXPECT_EQ(x.r->next, x.s);
  EXPECT_EQ(x.s->next, x.t);
  EXPECT_EQ(x.t->prev, x.s);
  for (AnimNode* n : {x.r, x.r1, x.r2, x.s, x.s1, x.t}) {
    EXPECT_NE(n->boneMap, nullptr) << nameOf(n);
    EXPECT_EQ(ANM_hasNode(animator_, n), 1) << nameOf(n);
  }
  EXPECT_EQ(ANM_lastNode(x.r), x.t);
  EXPECT_EQ(ANM_lastNode(x.s1), x.s1);
  EXPECT_EQ(ANM_firstNode(x.s1), x.r);
  EXPECT_EQ(ANM_firstNode(x.r2), x.r);

  // Removing the root: the next sibling becomes the root; its maps and its
  // chain's go, the node itself stays.
  ANM_removeNode(animator_, x.r);
  EXPECT_EQ(animator_->root, x.s);
  EXPECT_EQ(x.s->prev, nullptr);
  EXPECT_EQ(x.r->next, nullptr);
  for (AnimNode* n : {x.r, x.r1, x.r2}) {
    EXPECT_EQ(n->boneMap, nullptr) << nameOf(n);
    EXPECT_EQ(ANM_hasNode(animator_, n), 0) << nameOf(n);
  }
  // Cutting a chain: the node and what follows leave it.
  ANM_chainRemove(x.r1);
  EXPECT_EQ(x.r->chainChild, nullptr);
  EXPECT_EQ(x.r1->chainParent, nullptr);
  EXPECT_EQ(x.r1->chainChild, x.r2);
  // Pushing makes a new root in front.
  ANM_pushNode(animator_, x.r);
  EXPECT_EQ(animator_->root, x.r);
  EXPECT_EQ(x.r->next, x.s);
  EXPECT_EQ(x.s->prev, x.r);
  EXPECT_NE(x.r->boneMap, nullptr);
  // Removing a middle sibling.
  ANM_removeNode(animator_, x.s);
  EXPECT_EQ(x.r->next, x.t);
  EXPECT_EQ(x.t->prev, x.r);
  EXPECT_EQ(x.s1->boneMap, nullptr);
  // Detaching empties the tree and unbinds it.
  EXPECT_EQ(ANM_detachRoot(animator_), x.r);
  EXPECT_EQ(animator_->root, nullptr);
  EXPECT_EQ(x.t->boneMap, nullptr);
  EXPECT_EQ(ANM_detachRoot(animator_), nullptr);
  EXPECT_EQ(ANM_advance(animator_), 0);
  // Setting a root drops the earlier one without freeing it.
  ANM_setRootNode(animator_, x.r1);
  ANM_setRootNode(animator_, x.s);
  EXPECT_TRUE(g_freed.empty());
  ANM_freeNode(x.r);
  ANM_freeNode(x.r1);
  ANM_setRootNode(animator_, nullptr);
  ANM_freeNode(x.s);
  EXPECT_EQ(ANM_liveNodeCount(), 0);
}

void visitRecord(Animator*, AnimNode* n, void* context) {
  static_cast<std::vector<AnimNode*>*>(context)->push_back(n);
}

TEST_F(Tree, VisitAndFindOrder) {
  Shape x = {node("r"), node("r1"), node("r2"), node("s"), node("s1"), node("t")};
  ANM_setRootNode(animator_, x.r);
  ANM_chainAppend(animator_, x.r, x.r1);
  ANM_chainAppend(animator_, x.r, x.r2);
  ANM_insertAfter(animator_, x.r, x.s);
  ANM_insertAfter(animator_, x.s, x.t);
  ANM_chainAppend(animator_, x.s, x.s1);
  std::vector<AnimNode*> order;
  ANM_visitNodes(animator_, visitRecord, &order);
  std::vector<std::string> names;
  for (AnimNode* n : order) names.push_back(nameOf(n));
  EXPECT_EQ(names, (std::vector<std::string>{"r2", "r1", "s1", "t", "s", "r"}));

  // Ids: the root, then its chain depth first, then its siblings.
  struct Case {
    AnimNode* n;
    int32_t id;
  } ids[] = {{x.r, 1}, {x.r1, 2}, {x.r2, 3}, {x.s, 2}, {x.s1, 3}, {x.t, 4}};
  for (const Case& c : ids) ANM_nodeSetId(c.n, c.id);
  struct Find {
    int32_t id;
    AnimNode* found;
  } finds[] = {{1, x.r}, {2, x.r1}, {3, x.r2}, {4, x.t}, {5, nullptr}};
  for (const Find& f : finds) EXPECT_EQ(ANM_findNodeById(animator_, f.id), f.found) << f.id;
  ANM_nodeSetId(x.r1, 0);
  EXPECT_EQ(ANM_findNodeById(animator_, 2), x.s);
  ANM_nodeSetId(x.r2, 0);
  EXPECT_EQ(ANM_findNodeById(animator_, 3), x.s1);
  ANM_clearTree(animator_);
  order.clear();
  ANM_visitNodes(animator_, visitRecord, &order);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(ANM_findNodeById(animator_, 1), nullptr);
}

TEST_F(Tree, DestroyingTheSecondOfThreeSiblings) {
  AnimNode* a = node("a");
  AnimNode* b = node("b");
  AnimNode* c = node("c");
  ANM_setRootNode(animator_, a);
  ANM_insertAfter(animator_, a, b);
  ANM_insertAfter(animator_, b, c);
  ANM_freeNode(b);
  EXPECT_EQ(g_freed, (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(animator_->root, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(ANM_liveNodeCount(), 1);
  ANM_advance(animator_);
  EXPECT_EQ(a->time, 1);
}

TEST_F(Tree, ClearingATreeFreesEveryNode) {
  const int32_t live = ANM_liveNodeCount();
  AnimNode* probe = ANM_newNode("b.ANI", 0, 1);  // the entries exist before
  ANM_freeNode(ANM_newNode("a.ANI", 0, 1));
  const int32_t refA = ANM_cacheFindByName("a.ANI")->refCount, refB = ANM_cacheFindByName("b.ANI")->refCount;
  const uint32_t opsUsed = static_cast<uint32_t>(ANM_module.ops->used);
  Shape x = {node("r"), node("r1", "b.ANI"), node("r2"), node("s", "b.ANI"), node("s1"), node("t", "b.ANI")};
  ANM_setRootNode(animator_, x.r);
  ANM_chainAppend(animator_, x.r, x.r1);
  ANM_chainAppend(animator_, x.r1, x.r2);
  ANM_insertAfter(animator_, x.r, x.s);
  ANM_insertAfter(animator_, x.s, x.t);
  ANM_chainAppend(animator_, x.s, x.s1);
  AnimOp* extra = ANM_allocOp();
  ANM_opInit(extra, ANM_OP_BLEND);
  ANM_nodeAddOp(x.r2, extra);
  EXPECT_EQ(ANM_cacheFindByName("a.ANI")->refCount, refA + 3);
  EXPECT_EQ(ANM_cacheFindByName("b.ANI")->refCount, refB + 3);
  ANM_clearTree(animator_);
  EXPECT_EQ(animator_->root, nullptr);
  EXPECT_EQ(g_freed.size(), 6u);
  EXPECT_EQ(g_freed.back(), "r");  // the free callback runs last, after the siblings and chain
  EXPECT_EQ(ANM_liveNodeCount(), live + 1);
  EXPECT_EQ(ANM_cacheFindByName("a.ANI")->refCount, refA);
  EXPECT_EQ(ANM_cacheFindByName("b.ANI")->refCount, refB);
  EXPECT_EQ(static_cast<uint32_t>(ANM_module.ops->used), opsUsed);
  ANM_freeNode(probe);
  EXPECT_EQ(ANM_liveNodeCount(), live);
  // A node freed from the middle of a chain leaves its parent's chain.
  AnimNode* p = node("p");
  AnimNode* q = node("q");
  ANM_setRootNode(animator_, p);
  ANM_chainAppend(animator_, p, q);
  ANM_freeNode(q);
  EXPECT_EQ(p->chainChild, nullptr);
  ANM_advance(animator_);
}

// ---- Callbacks that reshape the tree --------------------------------------------

struct Reshape {
  Animator* animator;
  AnimNode* victim;  // freed by the callback
  int answer;
  bool clear;        // clear the whole tree instead
  AnimNode* replacement = nullptr;  // made root after a clear, when set
  int calls = 0;
};

int reshape(AnimNode*, void* user) {
  Reshape* r = static_cast<Reshape*>(user);
  ++r->calls;
  if (r->clear) {
    ANM_clearTree(r->animator);
    if (r->replacement) ANM_setRootNode(r->animator, r->replacement);
  } else {
    ANM_removeNode(r->animator, r->victim);
    ANM_freeNode(r->victim);
  }
  return r->answer;
}

// A ramp of one frame on the node, with the callback; more operators around
// it when asked, so the walk has operators before and after it.
AnimOp* rampOn(AnimNode* n, Reshape* r, bool crowd) {
  AnimOp* op = ANM_allocOp();
  ANM_opInit(op, ANM_OP_SLERP);
  ANM_nodeAddOp(n, op);
  ANM_opSetBlend(n, op, 0, 0, 1, 1);
  ANM_opSetCallback(op, reshape, r);
  if (crowd) {
    for (int32_t kind : {ANM_OP_BLEND, ANM_OP_SUBTRACT}) {
      AnimOp* other = ANM_allocOp();
      ANM_opInit(other, kind);
      ANM_nodeAddOp(n, other);
      AnimOp* after = ANM_allocOp();
      ANM_opInit(after, kind);
      ANM_nodeAppendOp(n, after);
    }
  }
  return op;
}

TEST_F(Tree, CallbacksThatFreeTheirOwnNode) {
  struct Case {
    const char* what;
    bool root;  // the node is the only one
    int answer;
    int result;
  } cases[] = {{"sibling, answer 0", false, 0, 0},
               {"sibling, answer 1", false, 1, 0},
               {"only node, answer 0", true, 0, 0},
               {"only node, answer 1", true, 1, 1},
               {"only node, answer 3", true, 3, 3}};
  for (const Case& c : cases) {
    g_freed.clear();
    AnimNode* a = node("a");
    AnimNode* b = node("b");
    ANM_setRootNode(animator_, a);
    AnimNode* own = b;
    if (c.root) {
      ANM_freeNode(b);
      own = a;
    } else {
      ANM_insertAfter(animator_, a, b);
    }
    g_freed.clear();
    Reshape r = {animator_, own, c.answer, false};
    rampOn(own, &r, true);
    EXPECT_EQ(ANM_advance(animator_), c.result) << c.what;
    EXPECT_EQ(r.calls, 1) << c.what;
    EXPECT_EQ(g_freed, std::vector<std::string>{c.root ? "a" : "b"}) << c.what;
    if (!c.root) {
      EXPECT_EQ(animator_->root, a);
      EXPECT_EQ(a->time, 1);  // the rest of the tree advanced
      EXPECT_EQ(ANM_advance(animator_), 0);
      EXPECT_EQ(a->time, 2);
    } else {
      EXPECT_EQ(animator_->root, nullptr);
    }
    ANM_clearTree(animator_);
  }
}

TEST_F(Tree, CallbacksThatFreeASiblingOrTheWholeTree) {
  // The root's ramp frees its sibling, which advanced already.
  {
    AnimNode* a = node("a");
    AnimNode* b = node("b");
    ANM_setRootNode(animator_, a);
    ANM_insertAfter(animator_, a, b);
    Reshape r = {animator_, b, 6, false};
    AnimOp* op = rampOn(a, &r, true);
    a->speed = 2;
    op->speed = 1;
    EXPECT_EQ(ANM_advance(animator_), 6);
    EXPECT_EQ(g_freed, std::vector<std::string>{"b"});
    EXPECT_EQ(a->speed, 1);  // the root still there: its speed put back
    EXPECT_EQ(a->next, nullptr);
    ANM_clearTree(animator_);
  }
  // The sibling's ramp frees the root, whose advance is still running.
  {
    g_freed.clear();
    AnimNode* a = node("a");
    AnimNode* b = node("b");
    ANM_setRootNode(animator_, a);
    ANM_insertAfter(animator_, a, b);
    Reshape r = {animator_, a, 1, false};
    rampOn(b, &r, true);
    rampOn(a, &r, true);  // never reached: a is gone before its operators run
    EXPECT_EQ(ANM_advance(animator_), 0);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(g_freed, std::vector<std::string>{"a"});
    EXPECT_EQ(animator_->root, b);
    ANM_clearTree(animator_);
  }
  // A chain node's ramp clears the whole tree, its own node's ancestors with it.
  {
    g_freed.clear();
    AnimNode* a = node("a");
    AnimNode* a1 = node("a1");
    AnimNode* a2 = node("a2");
    AnimNode* b = node("b");
    ANM_setRootNode(animator_, a);
    ANM_chainAppend(animator_, a, a1);
    ANM_chainAppend(animator_, a, a2);
    ANM_insertAfter(animator_, a, b);
    Reshape r = {animator_, nullptr, 4, true};
    rampOn(a1, &r, true);
    rampOn(a, &r, false);
    EXPECT_EQ(ANM_advance(animator_), 4);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(g_freed.size(), 4u);
    EXPECT_EQ(animator_->root, nullptr);
    EXPECT_EQ(ANM_liveNodeCount(), 0);
  }
  // A clear followed by a new root: the new node is not taken for the old one,
  // even at the old one's address.
  {
    g_freed.clear();
    AnimNode* a = node("a");
    ANM_setRootNode(animator_, a);
    Reshape r = {animator_, nullptr, 0, true};
    rampOn(a, &r, true);
    a->speed = 3;  // the ramp remembers 1
    r.replacement = ANM_newNode("a.ANI", 0, 7);
    EXPECT_EQ(ANM_advance(animator_), 0);
    EXPECT_EQ(animator_->root, r.replacement);
    EXPECT_EQ(r.replacement->speed, 7);
    EXPECT_EQ(r.replacement->time, 0);
    ANM_clearTree(animator_);
  }
}

TEST_F(Tree, EndCallbacksThatFreeTheirNode) {
  for (bool sibling : {false, true}) {
    g_freed.clear();
    AnimNode* a = node("a");
    ANM_setRootNode(animator_, a);
    AnimNode* own = a;
    if (sibling) {
      own = node("b");
      ANM_insertAfter(animator_, a, own);
    }
    ANM_nodeSetTimeRaw(own, 38.5f);
    own->flags &= ~ANM_NF_LOOP;
    Reshape r = {animator_, own, 2, false};
    for (int32_t kind : {ANM_OP_ADD, ANM_OP_SUBTRACT}) {
      AnimOp* op = ANM_allocOp();
      ANM_opInit(op, kind);
      ANM_opSetEndCallback(op, reshape, &r);
      ANM_nodeAddOp(own, op);
    }
    EXPECT_EQ(ANM_advance(animator_), sibling ? 0 : 2);
    EXPECT_EQ(r.calls, 1);  // the first end callback freed the node
    EXPECT_EQ(g_freed, std::vector<std::string>{sibling ? "b" : "a"});
    ANM_clearTree(animator_);
  }
}

TEST_F(Tree, TheResultIsTheLastCallbacksAnswer) {
  // Chain first, then siblings, then the node's operators.
  AnimNode* a = node("a");
  AnimNode* a1 = node("a1");
  AnimNode* b = node("b");
  ANM_setRootNode(animator_, a);
  ANM_chainAppend(animator_, a, a1);
  ANM_insertAfter(animator_, a, b);
  struct Answer {
    int value;
    std::vector<int>* order;
  };
  std::vector<int> order;
  Answer answers[] = {{11, &order}, {22, &order}};
  auto answer = [](AnimNode*, void* user) {
    Answer* x = static_cast<Answer*>(user);
    x->order->push_back(x->value);
    return x->value;
  };
  AnimOp* chainRamp = ANM_allocOp();
  ANM_opInit(chainRamp, ANM_OP_SLERP);
  ANM_nodeAddOp(a1, chainRamp);
  ANM_opSetBlend(a1, chainRamp, 0, 0, 1, 1);
  ANM_opSetCallback(chainRamp, answer, &answers[0]);
  AnimOp* siblingRamp = ANM_allocOp();
  ANM_opInit(siblingRamp, ANM_OP_SLERP);
  ANM_nodeAddOp(b, siblingRamp);
  ANM_opSetBlend(b, siblingRamp, 0, 0, 1, 1);
  ANM_opSetCallback(siblingRamp, answer, &answers[1]);
  EXPECT_EQ(ANM_advance(animator_), 22);
  EXPECT_EQ(order, (std::vector<int>{11, 22}));
  // Operators without callbacks do not change the answer.
  ANM_opSetBlend(a1, chainRamp, 0, 0, 1, 1);
  AnimOp* quiet = ANM_allocOp();
  ANM_opInit(quiet, ANM_OP_BLEND);
  ANM_nodeAddOp(a, quiet);
  ANM_opSetBlend(a, quiet, 0, 0, 1, 1);
  EXPECT_EQ(ANM_advance(animator_), 11);
  EXPECT_EQ(ANM_advance(animator_), 0);
}

// ---- Streams ------------------------------------------------------------------

std::vector<std::vector<uint8_t>> g_streamWindows;
std::vector<uint32_t> g_streamAsked;
size_t g_streamNext;

void* streamReader(uint32_t key) {
  g_streamAsked.push_back(key);
  if (g_streamNext >= g_streamWindows.size()) return nullptr;
  const std::vector<uint8_t>& w = g_streamWindows[g_streamNext++];
  void* b = MEM_alloc(static_cast<uint32_t>(w.size()), 0);
  std::memcpy(b, w.data(), w.size());
  return b;
}

class Stream : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    anim_ = chain(2, 60);
    anim_.windowLength = 20;
    anim_.bones[1].pos = {key(0, 0), key(10, 1), key(20, 2), key(30, 3), key(40, 4), key(50, 5), key(60, 6)};
    anim_.bones[1].posFormat = 1;
    options_.alignment = 4;
    g_streamAsked.clear();
    g_streamNext = 0;
    ANM_setStreamReader(streamReader);
    ANM_setFrameTime(1.0f / 3);  // 10 frames an advance at 30 frames a second
    MEM_getTotals(&before_);
  }
  void TearDown() override {
    ANM_setStreamReader(nullptr);
    AnimTest::TearDown();
  }
  AnimNode* open(uint32_t key) {
    return ANM_openStream(block(ANW_buildStreamHeader(anim_, options_)),
                          block(ANW_buildWindow(ANW_windowOf(anim_, 0, 20), options_)), key);
  }
  AnwAnim anim_;
  AnwOptions options_;
  MemTotals before_;
};

TEST_F(Stream, WindowsAreAskedOncePerWindowUntilTheLength) {
  g_streamWindows = {ANW_buildWindow(ANW_windowOf(anim_, 20, 40), options_),
               ANW_buildWindow(ANW_windowOf(anim_, 40, 60), options_)};
  AnimNode* n = open(0x2a);
  ASSERT_NE(n, nullptr) << ANM_lastRefusal();
  EXPECT_EQ(n->flags & ANM_NF_STREAMED, ANM_NF_STREAMED);
  EXPECT_EQ(n->flags & ANM_NF_UNIT_SCALE, 0u);
  EXPECT_EQ(n->speed, 30);
  EXPECT_EQ(n->streamKey, 0x2au);
  EXPECT_EQ(ANM_module.nodes, n);
  AnimCacheEntry* e = ANM_cacheFindByName("AnimStream:0000002a");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(n->window, e->window);
  const char* names[] = {"bone0", "bone1"};
  Animator* a = ANM_allocAnimator(2, names, nullptr, 0);
  ANM_setRootNode(a, n);

  struct Step {
    float time;
    size_t asked;
    float windowStart;
    float firstKey;  // time of bone 1's first position key in the current data
  } steps[] = {{10, 0, 0, 0}, {20, 1, 20, 10}, {30, 1, 20, 10}, {40, 2, 40, 30}, {50, 2, 40, 30}, {60, 2, 40, 30},
               {60, 2, 40, 30}};
  for (const Step& s : steps) {
    ANM_advance(a);
    EXPECT_EQ(n->time, s.time);
    EXPECT_EQ(g_streamAsked.size(), s.asked) << s.time;
    EXPECT_EQ(n->header->windowStart, s.windowStart) << s.time;
    EXPECT_EQ(ANM_posKey(n->header, 1, 0).time, s.firstKey) << s.time;
    e = ANM_cacheFindByKey(n->key);
    EXPECT_EQ(n->window, e->window) << s.time;
    EXPECT_EQ(n->tcb[TCB_POSITION], e->tcb[TCB_POSITION]) << s.time;
  }
  EXPECT_EQ(g_streamAsked, (std::vector<uint32_t>{0x2a, 0x2a}));
  // The last node takes the entry and its window with it.
  ANM_freeAnimator(a);
  EXPECT_EQ(ANM_cacheFindByName("AnimStream:0000002a"), nullptr);
  MemTotals after;
  MEM_getTotals(&after);
  EXPECT_EQ(after.usedCount, before_.usedCount);
}

TEST_F(Stream, AReaderThatRunsDryIsNotAskedAgain) {
  g_streamWindows = {ANW_buildWindow(ANW_windowOf(anim_, 20, 40), options_)};
  AnimNode* n = open(7);
  ASSERT_NE(n, nullptr) << ANM_lastRefusal();
  n->flags |= ANM_NF_LOOP;
  Animator* a = ANM_allocAnimator(0, nullptr, nullptr, 0);
  ANM_setRootNode(a, n);
  for (int i = 0; i < 4; ++i) ANM_advance(a);  // 10, 20 (a window), 30, 40 (none)
  EXPECT_EQ(g_streamAsked.size(), 2u);
  EXPECT_EQ(n->window, nullptr);
  // It keeps playing from the last data it had, and asks nothing more.
  for (int i = 0; i < 6; ++i) ANM_advance(a);
  EXPECT_EQ(g_streamAsked.size(), 2u);
  EXPECT_EQ(n->header->windowStart, 20);
  EXPECT_EQ(ANM_posKey(n->header, 1, 0).time, 10);
  ANM_freeAnimator(a);
  EXPECT_EQ(ANM_cacheFindByName("AnimStream:00000007"), nullptr);
  MemTotals after;
  MEM_getTotals(&after);
  EXPECT_EQ(after.usedCount, before_.usedCount);
}

TEST_F(Stream, AStreamOfAKeyAlreadyPlayingIsRefused) {
  // Counted in the root pool once the debug output has made its own pool, in
  // which refusals are queued.
  DEBUG_print(0, 0, "streams\n");
  MemPoolInfo start, after;
  MEM_getPoolInfo(nullptr, &start);
  AnimNode* n = open(9);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(open(9), nullptr);
  EXPECT_STREQ(ANM_lastRefusal(), "AnimStream:00000009: a stream of this key is already open");
  EXPECT_EQ(ANM_liveNodeCount(), 1);
  ANM_freeNode(n);
  EXPECT_EQ(ANM_liveNodeCount(), 0);
  MEM_getPoolInfo(nullptr, &after);
  EXPECT_EQ(after.usedCount, start.usedCount);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
