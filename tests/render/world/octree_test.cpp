/*
 * Exercises the octree processor and its file parser with small trees and cube models written on
 * the fly. The load helper writes a scene, loads its model into a world context and has a
 * processor read the tree, which takes matching objects out of that context. The cull helper then
 * runs one camera pass and turns the resulting elements into text for comparison. Later tests look
 * at the state that survives between passes: mask bits, remembered planes and per-camera slots.
 */
#include "render/world/octree.h"

#include <gtest/gtest.h>

#include "render/world_fixture.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr std::array<float, 6> kFront = {-1, -1, 10, 1, 1, 12};    // wholly in view
constexpr std::array<float, 6> kBehind = {-1, -1, -12, 1, 1, -10};  // behind the near plane
constexpr std::array<float, 6> kSide = {-50, -1, 10, 0, 1, 12};     // across the left or right plane
constexpr std::array<float, 6> kAll = {-60, -60, -60, 60, 60, 60};

class Octree : public WorldUp {
 protected:
  void TearDown() override {
    if (processor_) hx_octreeFree(processor_);
    WorldUp::TearDown();
  }
  // Loads the scene model into a world context and an octree processor over
  // the tree (not added to the context: the test drives it).
  HX_PROCESSOR* load(const HxdDesc& model, const SmdDesc& tree, const std::string& name = "s") {
    // The pointer in processor_ is overwritten below, so a test that loads twice has to free the
    // earlier processor first.
    world();
    writeScene(name, model, tree);
    EXPECT_EQ(1, DB_loadHxd(path(name).c_str(), 1));
    model_ = DB_findModel(path(name).c_str());
    HX_contextAddModel(model_);
    processor_ = hx_octreeCreate();
    // The context must already hold the model's objects here, because the tree picks its objects
    // out of the context while loading.
    processor_->load(processor_, HX_contextGetCurrent(), const_cast<char*>(path(name + ".smd").c_str()), 0);
    return processor_;
  }
  HX_OCTREE_DATA* tree() { return static_cast<HX_OCTREE_DATA*>(processor_->data); }
  // One camera pass; answers the objects and items produced, as "key:items".
  std::string cull(HX_CAMERA* c, int32_t maskUpdate = 1) {
    HX_CONTEXT_ELEMENT* e = hx_contextElementTake(c);
    processor_->maskUpdate = maskUpdate;
    processor_->camera(processor_, HX_contextGetCurrent(), e);
    std::string out;
    for (HX_CONTEXT_ELEMENT* o = e->child; o; o = o->sibling) {
      int items = 0;
      for (HX_CONTEXT_ELEMENT* i = o->child; i; i = i->sibling) items++;
      out += std::to_string(static_cast<HX_OBJECT*>(o->item)->key) + ":" + std::to_string(items) + " ";
    }
    // The element is made the context's whole frame list for a moment, so that HX_contextFinish
    // handles this pass and nothing else; the former list is put back afterwards.
    e->sibling = nullptr;
    HX_CONTEXT* ctx = HX_contextGetCurrent();
    HX_CONTEXT_ELEMENT* keep = ctx->frameList;
    ctx->frameList = e;
    HX_contextFinish(ctx);
    ctx->frameList = keep;
    return out;
  }
  bool inContext(HX_OBJECT* o) { return SET_contains(&HX_contextGetCurrent()->objects, o); }
  HX_PROCESSOR* processor_ = nullptr;
  HX_MODEL* model_ = nullptr;
};

// Builds four nodes that are written depth first: the root (record 0, key -1), its child in place
// 2 (record 1, key 0), that child's own child in place 7 (record 2, key 1), and the root's child
// in place 5 (record 3, key 2).
SmdDesc threeLevels() {
  SmdDesc d;
  d.root = worldNode(-1, kAll);
  d.root.values = {1, 2, 3, 4};
  SmdNode& a = SMD_addChild(d.root, 2, worldNode(0, kFront));
  // The reference a is used before the root gets another child, since adding one may move the
  // children already stored.
  SMD_addChild(a, 7, worldNode(1, kSide));
  SMD_addChild(d.root, 5, worldNode(2, kBehind));
  return d;
}

TEST_F(Octree, AWrittenTreeReadsBackNodeForNode) {
  const std::vector<uint8_t> bytes = SMD_write(threeLevels());
  ASSERT_EQ(16u + 4 * (116 + 32), bytes.size());
  HX_OCTREE_DATA d{};
  ASSERT_EQ(1, hx_octreeParse(&d, bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_EQ(4u, d.count);
  const HX_OCTREE_NODE* n = d.nodes;
  EXPECT_EQ(-1, n[0].key);
  EXPECT_EQ(3u, n[0].values[2]);
  EXPECT_EQ(&n[1], n[0].children[2]);
  EXPECT_EQ(&n[2], n[1].children[7]);
  EXPECT_EQ(&n[3], n[0].children[5]);
  EXPECT_EQ(1, n[2].key);
  EXPECT_EQ(3, n[3].index);
  EXPECT_EQ(2, n[3].key);
  EXPECT_FLOAT_EQ(-10.0f, n[3].box[0][2]);  // corner 0 lies on the far (max z) face
  hx_octreeFreeNodes(&d);
}

TEST_F(Octree, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  SmdDesc more = threeLevels();
  more.countOverride = 3;  // more records than counted
  SmdDesc fewer = threeLevels();
  fewer.countOverride = 5;
  SmdDesc wrongWord = threeLevels();
  wrongWord.root.children[0].wordOverride = 3;  // not the record that follows
  SmdDesc self = threeLevels();
  self.root.children[0].wordOverride = 0x7fffffff;
  SmdDesc deep;
  deep.root = worldNode(-1, kAll);
  SmdNode* at = &deep.root;
  // Each step hangs a child under the last one, so this tree has HX_OCTREE_MAX_DEPTH + 1 levels
  // with the root; deepOk stops one step earlier and sits exactly at the limit.
  for (int i = 0; i < HX_OCTREE_MAX_DEPTH; ++i) at = &SMD_addChild(*at, 0, worldNode(-1, kAll));
  SmdDesc deepOk;
  deepOk.root = worldNode(-1, kAll);
  at = &deepOk.root;
  for (int i = 0; i < HX_OCTREE_MAX_DEPTH - 1; ++i) at = &SMD_addChild(*at, 0, worldNode(-1, kAll));
  std::vector<uint8_t> truncated = SMD_write(threeLevels());
  truncated.resize(truncated.size() - 5);
  SmdDesc none;
  none.countOverride = 0;
  std::vector<uint8_t> huge = SMD_write(threeLevels());
  huge[12] = huge[13] = huge[14] = huge[15] = 0xff;
  const Case cases[] = {{"more records than the count", SMD_write(more)},
                        {"fewer records than the count", SMD_write(fewer)},
                        {"a child word naming another record", SMD_write(wrongWord)},
                        {"a child word past the tree", SMD_write(self)},
                        {"a tree deeper than the limit", SMD_write(deep)},
                        {"truncated", truncated},
                        {"no node", SMD_write(none)},
                        {"a count beyond the file", huge},
                        {"shorter than the header", {'S', 'C', 'M', 'D'}}};
  for (const Case& c : cases) {
    HX_OCTREE_DATA d{};
    EXPECT_EQ(0, hx_octreeParse(&d, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.what;
    EXPECT_EQ(nullptr, d.nodes) << c.what;
  }
  const std::vector<uint8_t> ok = SMD_write(deepOk);
  HX_OCTREE_DATA d{};
  EXPECT_EQ(1, hx_octreeParse(&d, ok.data(), static_cast<uint32_t>(ok.size())));
  hx_octreeFreeNodes(&d);
}

TEST_F(Octree, ARefusedFileLeavesTheObjectsInTheContext) {
  SmdDesc bad = threeLevels();
  bad.countOverride = 3;
  load(cubes({kFront}), bad);
  EXPECT_EQ(0, processor_->loaded);
  EXPECT_EQ(0, processor_->enabled);
  // The header block stays allocated after a refusal, so the count covers the processor and that
  // block but no nodes.
  EXPECT_EQ(uint32_t{HX_OCTREE_PROCESSOR_BYTES + HX_OCTREE_HEADER_BYTES}, processor_->byteCount);
  EXPECT_TRUE(inContext(model_->objects[0]));
  // A missing path likewise.
  processor_->load(processor_, HX_contextGetCurrent(), const_cast<char*>(path("nothing.smd").c_str()), 0);
  EXPECT_EQ(0, processor_->loaded);
  EXPECT_NE(nullptr, processor_->data);
  EXPECT_EQ(nullptr, tree()->nodes);
}

TEST_F(Octree, NodesTakeTheUnnamedObjectsOfTheirKeys) {
  load(cubes({kFront, kSide}), threeLevels());
  ASSERT_EQ(1, processor_->loaded);
  EXPECT_EQ(model_->objects[0], tree()->nodes[1].object);
  EXPECT_EQ(model_->objects[1], tree()->nodes[2].object);
  EXPECT_EQ(nullptr, tree()->nodes[3].object);  // key 2 names no object
  EXPECT_FALSE(inContext(model_->objects[0]));
  // Four nodes at 156 bytes add 624 to the fixed 244, so 868 in all.
  EXPECT_EQ(uint32_t{40 + 204 + 4 * 156}, processor_->byteCount);
  // A second load frees the first tree, and the count restarts.
  processor_->load(processor_, HX_contextGetCurrent(), const_cast<char*>(path("s.smd").c_str()), 0);
  EXPECT_EQ(uint32_t{40 + 204 + 4 * 156}, processor_->byteCount);
  EXPECT_EQ(nullptr, tree()->nodes[1].object);  // the objects were taken by the first tree
}

TEST_F(Octree, NamedObjectsAreNeverMatchedByKey) {
  HxdDesc named = cubes({kFront});
  named.objectFlags = 1;
  named.objects[0].name = "crate";
  SmdDesc t;
  t.root = worldNode(0, kFront);
  load(named, t);
  ASSERT_EQ(1, processor_->loaded);
  // The node's key 0 would fit the only object, but that object has a name, so it stays in the
  // context and the node remains empty.
  EXPECT_EQ(nullptr, tree()->nodes[0].object);
  EXPECT_TRUE(inContext(model_->objects[0]));
}

TEST_F(Octree, TheNodeArrayIsReadOnlyWhileLoaded) {
  load(cubes({kFront}), threeLevels());
  ASSERT_EQ(1, processor_->loaded);
  // The write runs in a child process. If it went through, exit(0) would end that child normally,
  // which counts as a failed death test; the parent's tree is untouched either way.
  EXPECT_DEATH(
      {
        tree()->nodes[0].key = 5;
        std::exit(0);
      },
      "");
  // Unloading makes the pages writable again before they are freed.
  hx_octreeUnload(processor_);
  EXPECT_EQ(nullptr, processor_->data);
}

TEST_F(Octree, CullingHangsTheVisibleObjectsUnderTheCamera) {
  HX_CAMERA* c = camera();
  struct Case {
    const char* what;
    SmdDesc tree;
    std::string produced;
  };
  SmdDesc emptyRoot;
  emptyRoot.root = worldNode(-1, kAll);
  SmdDesc unmatched;  // key 9 names no object; its child is still culled
  unmatched.root = worldNode(9, kAll);
  SMD_addChild(unmatched.root, 0, worldNode(0, kFront));
  SmdDesc behind;
  behind.root = worldNode(0, kBehind);
  SmdDesc straddling;  // the node crosses a side plane: its item is tested alone
  straddling.root = worldNode(1, kSide);
  const Case cases[] = {{"a root of key -1 without children", emptyRoot, ""},
                        {"an unmatched key", unmatched, "0:1 "},
                        {"a box behind the camera", behind, ""},
                        {"a straddling box", straddling, "1:1 "}};
  int n = 0;
  for (const Case& k : cases) {
    const std::string name = "c" + std::to_string(n++);
    // Each case gets a new context and its own file name; the old processor goes first, while the
    // context it was loaded into still exists.
    if (processor_) hx_octreeFree(processor_);
    HX_contextShutdown();
    HX_contextInit();
    load(cubes({kFront, kSide}), k.tree, name);
    EXPECT_EQ(k.produced, cull(c)) << k.what;
  }
}

TEST_F(Octree, MaskBitsFollowWhatTheCameraSees) {
  HX_CAMERA* c = camera();
  // A camera's slot owns two neighbouring bits starting at slotBit. A visible object gets both; on
  // a batch the upper bit marks a box that crosses a plane, so one wholly in view carries just the
  // lower bit.
  const uint32_t b = static_cast<uint32_t>(c->slotBit);
  SmdDesc t;
  t.root = worldNode(0, kFront);  // wholly inside
  SMD_addChild(t.root, 1, worldNode(1, kSide));  // added with its parent, no test
  load(cubes({kFront, kSide}), t);
  // The child comes out ahead of its parent because later finds go to the front of the list.
  EXPECT_EQ("1:1 0:1 ", cull(c));
  HX_OBJECT* inside = model_->objects[0];
  EXPECT_EQ(3u << b, inside->cameraMask & (3u << b));
  EXPECT_EQ(1u << b, inside->batches[0]->cameraMask & (3u << b));
  // Without the mask-update flag nothing is cleared or set.
  inside->cameraMask = 0;
  cull(c, 0);
  EXPECT_EQ(0u, inside->cameraMask);
  // A straddling leaf: its object gets both bits, an item across the plane both.
  SmdDesc s;
  s.root = worldNode(1, kSide);
  hx_octreeFree(processor_);
  load(cubes({kFront, kSide}), s, "t");
  cull(c);
  HX_OBJECT* leaf = model_->objects[1];
  EXPECT_EQ(3u << b, leaf->cameraMask & (3u << b));
  EXPECT_EQ(3u << b, leaf->batches[0]->cameraMask & (3u << b));
  // A camera without a slot records nothing and still gets the items.
  HX_CAMERA* noSlot = camera(0);
  leaf->cameraMask = 0;
  EXPECT_EQ("1:1 ", cull(noSlot));
  EXPECT_EQ(0u, leaf->cameraMask);
}

TEST_F(Octree, ARejectingPlaneIsTriedFirstNextFrame) {
  HX_CAMERA* c = camera();
  SmdDesc t;
  t.root = worldNode(0, kBehind);
  load(cubes({kFront}), t);
  cull(c);
  // The hint is the index of the plane that rejected the node, kept per camera and node; a value
  // below 6 names one of the six planes.
  const uint8_t hint = tree()->slots[0].nodes[0].hint;
  EXPECT_LT(hint, 6);
  // The counter keeps running across passes, so the difference is taken. With a single node and
  // the right plane tried first, one test settles the second pass.
  const uint64_t before = hx_octreePlaneTests;
  EXPECT_EQ("", cull(c));
  EXPECT_EQ(1u, hx_octreePlaneTests - before);
}

// Sixteen slots hold the per-camera state. After the nested loop slot 0 has been used once and
// slot 15 sixteen times, so camera 16 displaces camera 0 and its count starts again at 1; camera
// 15 keeps its slot and goes from 16 to 17.
TEST_F(Octree, ASeventeenthCameraTakesTheLeastUsedSlot) {
  SmdDesc t;
  t.root = worldNode(-1, kFront);
  load(cubes({kFront}), t);
  std::vector<HX_CAMERA*> cams;
  for (int i = 0; i < 17; ++i) cams.push_back(camera(0));
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k <= i; ++k) cull(cams[i]);  // camera i seen i + 1 times
  cull(cams[16]);
  EXPECT_EQ(cams[16], tree()->slots[0].camera);
  EXPECT_EQ(1u, tree()->slots[0].useCount);
  EXPECT_EQ(cams[15], tree()->slots[15].camera);
  cull(cams[15]);
  EXPECT_EQ(17u, tree()->slots[15].useCount);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
