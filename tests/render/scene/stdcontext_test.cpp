/*
 * Checks that a camera's items are sorted into buckets by material key and drawn in that order,
 * with immediate-mode batches merged in between. One group of tests calls the sort and the bucket
 * drawing directly, on small element trees or on real draw items; the other creates FX and plain
 * contexts and renders whole frames. Draw order is read back from the device trace: a test takes a
 * mark, draws, and turns the entries after the mark into text. A material points to its bucket
 * between sorting and drawing, and that pointer has to be null again once the buckets are drawn.
 */
#include "render/scene/stdcontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/gfx.h"
#include "render/core/viewport.h"
#include "render/frame_fixture.h"
#include "render/resources/light.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modifier.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

// Three floats make 12 bytes per vertex, which vertexSize and the buffer length of 12 * 64 in
// Drawables have to match.
const PfGfxVertexElement kPosition[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0}, PF_GFX_DECL_END};

// Materials and draw items that reach the device: each item is a plain
// triangle list whose primitive count names it in the trace, owned by a
// dynamic object at (0, 0, 10) unless a test moves it.
class Drawables {
 public:
  Drawables() {
    vshader_ = HX_vshaderGet(nullptr, kPosition);
    EXPECT_EQ(PF_GFX_OK, PF_gfxCreateVertexBuffer(hx_d3dDevice, 12 * 64, 0, 0, PF_GFX_POOL_MANAGED, &stream_.buffer));
    stream_.vertexSize = 12;
    object_.flags = HX_OBJECT_DYNAMIC;
    // Written straight into the world matrix. An update of this link would overwrite it from the
    // local, which is all zero here.
    MTX_translation(0, 0, 10, &object_.link.world);
    object_.sphere[3] = 1.0f;
  }
  // Items are deleted before the materials they point to, and the shader is released after the
  // materials whose passes name it. Everything handed out by material() and item() is owned here,
  // so a test must not free it or use it after this object is gone.
  ~Drawables() {
    for (PBATCH* b : items_) delete b;
    for (HX_MATERIAL* m : materials_) MEM_free(m);
    PF_gfxRelease(stream_.buffer);
    HX_vshaderRelease(vshader_);
  }
  HX_MATERIAL* material(int32_t key, int32_t passes = 1) {
    HX_MATERIAL* m = HX_materialCreate();
    m->sortKey = key;
    m->flags = 1;  // drawn by the culling processor
    m->passCount = passes;
    // Fills every slot of passes, whatever passCount says. All passes share this object's stream
    // values and shader.
    for (HX_RPASS& p : m->passes) {
      p.streamCount = 1;
      p.streamValues = streamValues_;
      p.vshader = vshader_;
      p.blendMode = 0;
      p.cullMode = 1;
    }
    materials_.push_back(m);
    return m;
  }
  // The id becomes the primitive count, so it is also limited by the buffer: 64 vertices hold 21
  // whole triangles. The largest id in use, 15, needs 45 vertices.
  PBATCH* item(HX_MATERIAL* m, uint32_t id) {
    auto* b = new PBATCH{};
    b->object = &object_;
    b->material = m;
    b->streams = &stream_;
    b->streamCount = 1;
    b->vertexCount = 64;
    b->type = HX_PRIMITIVETYPE_D3DPT;
    b->primitiveType = PF_GFX_PT_TRIANGLELIST;
    b->primitiveCount = id;
    items_.push_back(b);
    return b;
  }
  // Shared by every item made here, so moving it or changing its flags affects them all.
  HX_OBJECT object_ = {};

 private:
  HX_VSHADER* vshader_ = nullptr;
  uint32_t streamValues_[1] = {0};
  HX_STREAMDATA stream_ = {};
  std::vector<HX_MATERIAL*> materials_;
  std::vector<PBATCH*> items_;
};

// The draws since the mark as text: "item N" for the triangle lists of the
// draw items, "imm N" for the immediate-mode point batches by first vertex.
std::vector<std::string> drawOrder(uint32_t since) {
  std::vector<std::string> out;
  for (uint32_t i = since; i < PF_gfxTraceMark(); i++) {
    const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
    if (e->call != PF_GFXCALL_DrawPrimitive) continue;
    // Argument 0 is the device; type, first vertex and primitive count follow as 1 to 3. Any draw
    // that is not a triangle list counts as an immediate-mode batch, so draw items have to keep
    // that type.
    if (e->args[1] == PF_GFX_PT_TRIANGLELIST)
      out.push_back("item " + std::to_string(e->args[3]));
    else
      out.push_back("imm " + std::to_string(e->args[2]));
  }
  return out;
}

// The sort takes items as plain pointers and asks a callback for their material, so this small
// record is enough to test the order without a device draw.
struct FakeItem {
  HX_MATERIAL* material;
  int32_t id;
};
HX_MATERIAL* fakeMaterial(void* item) { return static_cast<FakeItem*>(item)->material; }

// What was drawn, in order: buckets by their first item and immediate-mode
// batches by their first vertex.
std::vector<std::string> g_order;
void recordBucket(HxBucket* b) {
  // The head of the list is the newest item, so a bucket that holds items 1 and 4 is recorded as
  // "bucket 4".
  g_order.push_back("bucket " + std::to_string(static_cast<FakeItem*>(b->links->item)->id));
  EXPECT_EQ(b, b->material->bucket);  // held while drawn
}

// Owns the context elements and the sort storage of a test. Both are given back before the base
// class tears down.
class StdContext : public FrameUp {
 protected:
  void TearDown() override {
    for (HX_CONTEXT_ELEMENT* e : elements_) hx_contextElementReturn(e);
    hx_stdScratchFree(&scratch_);
    FrameUp::TearDown();
  }
  // A camera element with one object element holding the items.
  HX_CONTEXT_ELEMENT* cameraWith(std::vector<FakeItem>& items) {
    HX_CONTEXT_ELEMENT* cam = take(nullptr);
    HX_CONTEXT_ELEMENT* obj = take(nullptr);
    cam->child = obj;
    // at is the slot the next element goes into: first the object's child, then the sibling of the
    // element just added, so the items hang in the order given. Elements keep the addresses of the
    // items, so the vector must outlive sorting and drawing and must not grow meanwhile.
    HX_CONTEXT_ELEMENT** at = &obj->child;
    for (FakeItem& i : items) {
      *at = take(&i);
      at = &(*at)->sibling;
    }
    return cam;
  }
  // Notes each element so that TearDown can return it.
  HX_CONTEXT_ELEMENT* take(void* item) {
    elements_.push_back(hx_contextElementTake(item));
    return elements_.back();
  }
  // All zero except the key, so the bucket pointer starts as null; good for sorting, not for
  // drawing.
  static HX_MATERIAL material(int32_t key) {
    HX_MATERIAL m = {};
    m.sortKey = key;
    return m;
  }
  // Draws the buckets, with the immediate-mode draws merged in by trace order.
  void drawAll(HxBucket* head, HX_CAMERA* cam) {
    // Works in two steps. Each bucket notes the trace position at which it ran, then the trace is
    // replayed and the bucket names are put back between the batch draws. The merged order is left
    // in g_order.
    g_order.clear();
    HX_immFlushBegin(nullptr, cam);
    PF_gfxBeginScene(hx_d3dDevice);
    std::vector<std::pair<uint32_t, std::string>> marks;
    // The lambda below captures nothing and reaches the local vector through this static pointer.
    // It is set on each call because marks is gone after the return.
    static std::vector<std::pair<uint32_t, std::string>>* s_marks;
    s_marks = &marks;
    const uint32_t from = PF_gfxTraceMark();
    hx_stdDrawBuckets(head, [](HxBucket* b) {
      recordBucket(b);
      s_marks->push_back({PF_gfxTraceMark(), g_order.back()});
    });
    PF_gfxEndScene(hx_d3dDevice);
    g_order.clear();
    size_t m = 0;
    // Goes one past the last entry, because a bucket with no draw after it has a mark equal to the
    // end. The break keeps that missing entry from being read. Recorded buckets draw nothing, so
    // several can share one mark, hence the inner loop.
    for (uint32_t i = from; i <= PF_gfxTraceMark(); i++) {
      while (m < marks.size() && marks[m].first == i) g_order.push_back(marks[m++].second);
      if (i == PF_gfxTraceMark()) break;
      const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
      if (e->call == PF_GFXCALL_DrawPrimitive) g_order.push_back("imm " + std::to_string(e->args[2]));
    }
  }
  std::vector<HX_CONTEXT_ELEMENT*> elements_;
  HxScratch scratch_ = {};
};

TEST_F(StdContext, BucketsRunInAscendingKeyWithTheLaterOfEqualKeysFirst) {
  HX_MATERIAL a = material(5), b = material(5), c = material(-3);
  std::vector<FakeItem> items = {{&a, 1}, {&b, 2}, {&c, 3}, {&a, 4}};
  // The keys are 5, 5, -3: c comes first, then b before a because b's bucket was made later. The
  // fourth item joins a's existing bucket, which does not move a ahead of b.
  HxBucket* head = hx_stdSortCamera(&scratch_, cameraWith(items), fakeMaterial);
  ASSERT_NE(nullptr, head);
  std::vector<HX_MATERIAL*> order;
  for (HxBucket* k = head; k; k = k->next) order.push_back(k->material);
  EXPECT_EQ((std::vector<HX_MATERIAL*>{&c, &b, &a}), order);
  // Items of one material share its bucket, newest first.
  HxBucket* bucketA = static_cast<HxBucket*>(a.bucket);
  ASSERT_NE(nullptr, bucketA);
  EXPECT_EQ(4, static_cast<FakeItem*>(bucketA->links->item)->id);
  EXPECT_EQ(1, static_cast<FakeItem*>(bucketA->links->next->item)->id);
  EXPECT_EQ(nullptr, bucketA->links->next->next);
  drawAll(head, camera());
  EXPECT_EQ((std::vector<std::string>{"bucket 3", "bucket 2", "bucket 4"}), g_order);
  for (HX_MATERIAL* m : {&a, &b, &c}) EXPECT_EQ(nullptr, m->bucket);
}

TEST_F(StdContext, CameraBatchesAreDrawnBetweenTheBucketsByKey) {
  batch(HX_IMM_POINTS, 0, 1, 10);  // vertex 0
  batch(HX_IMM_POINTS, 0, 1, 20);  // vertex 1: the earlier 20
  batch(HX_IMM_POINTS, 0, 1, 20);  // vertex 2: the later 20
  HX_MATERIAL m15 = material(15), m25 = material(25);
  std::vector<FakeItem> items = {{&m25, 25}, {&m15, 15}};
  HxBucket* head = hx_stdSortCamera(&scratch_, cameraWith(items), fakeMaterial);
  drawAll(head, camera());
  // Batch key 10 goes before bucket 15, both batches of key 20 go between 15 and 25 with the later
  // one first, and nothing is left after 25.
  EXPECT_EQ((std::vector<std::string>{"imm 0", "bucket 15", "imm 2", "imm 1", "bucket 25"}), g_order);
  // Without buckets the last range draws them all.
  drawAll(nullptr, camera());
  // The first draw did not use the batches up; the same three are drawn again.
  EXPECT_EQ((std::vector<std::string>{"imm 0", "imm 2", "imm 1"}), g_order);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(StdContext, ACameraWithManyItemsGrowsItsStorageBeforeSorting) {
  std::vector<HX_MATERIAL> materials(5000);
  std::vector<FakeItem> items(5000);
  for (int i = 0; i < 5000; i++) {
    // 7919 shares no factor with 1000, so the keys are scattered over -500 to 499 and each value
    // occurs five times. Item 1, for example, gets 919 - 500 = 419.
    materials[i] = material((i * 7919) % 1000 - 500);
    items[i] = {&materials[i], i};
  }
  // Starts far below the 5000 needed. Buckets are chained by pointer and materials point to them,
  // so storage that moved halfway through a sort would leave those pointers behind.
  ASSERT_EQ(1, hx_stdScratchReserve(&scratch_, 250));
  HxBucket* head = hx_stdSortCamera(&scratch_, cameraWith(items), fakeMaterial);
  EXPECT_GE(scratch_.capacity, 5000u);
  EXPECT_EQ(5000u, scratch_.bucketsUsed);
  EXPECT_EQ(5000u, scratch_.linksUsed);
  uint32_t n = 0;
  for (HxBucket* b = head; b; b = b->next, n++) {
    if (b->next) {
      ASSERT_LE(b->material->sortKey, b->next->material->sortKey);
    }
  }
  EXPECT_EQ(5000u, n);
  // These buckets are not drawn, so the pointers that drawing would clear are reset by hand.
  for (HX_MATERIAL& m : materials) m.bucket = nullptr;
}

TEST_F(StdContext, ABucketDrawsEachPassOverItsItemsWithTheirObjectsWorld) {
  Drawables d;
  HX_MATERIAL* m = d.material(0, 2);
  for (HX_RPASS& p : m->passes) p.depthTest = 1;
  PBATCH* a = d.item(m, 3);
  PBATCH* b = d.item(m, 4);
  // The newest item heads the list, the same shape the sort builds, so 4 is drawn before 3.
  HxItemLink older = {a, nullptr}, newer = {b, &older};
  HxBucket bucket = {m, &newer, nullptr};
  const struct {
    uint32_t flags;
    float z;  // of the world matrix's translation: a static object draws at the identity
  } cases[] = {{HX_OBJECT_DYNAMIC, 10.0f}, {0, 0.0f}};
  for (const auto& c : cases) {
    d.object_.flags = c.flags;
    ASSERT_EQ(1, HX_cameraApply(camera()));
    PF_gfxBeginScene(hx_d3dDevice);
    const uint32_t mark = PF_gfxTraceMark();
    hx_stdDrawBucket(&bucket);
    PF_gfxEndScene(hx_d3dDevice);
    // Pass by pass, the items newest first.
    EXPECT_EQ((std::vector<std::string>{"item 4", "item 3", "item 4", "item 3"}), drawOrder(mark));
    // The last draw is item 3 in the second pass, so its recorded state shows both that item's
    // world matrix and the settings of that pass.
    const PfGfxTraceDraw* last = PF_gfxTraceLastDraw();
    ASSERT_NE(nullptr, last);
    const PfGfxMatrix& world = last->state.transform[PF_gfxTransformSlot(PF_GFX_TS_WORLD)];
    EXPECT_EQ(c.z, world.m[3][2]) << c.flags;
    EXPECT_EQ(1.0f, world.m[2][2]) << c.flags;
    // The second pass was applied before its items: no depth writes.
    EXPECT_EQ(0u, last->state.renderState[PF_GFX_RS_ZWRITEENABLE]) << c.flags;
  }
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

// Modifier calls, in order.
std::vector<std::string> g_modifierCalls;
// Fills the pass and item slots with recorders.
void takeOver(HX_MODIFIER* m) {
  // The recorders draw nothing, so a step they take over disappears from the device trace and
  // shows up in g_modifierCalls instead.
  m->passBegin = [](HX_MODIFIER*, HX_MATERIAL*, int32_t pass) {
    g_modifierCalls.push_back("begin " + std::to_string(pass));
  };
  m->itemSetup = [](HX_MODIFIER*, PBATCH* item) {
    g_modifierCalls.push_back("setup " + std::to_string(item->primitiveCount));
  };
  m->itemDraw = [](HX_MODIFIER*, PBATCH* item, int32_t pass) {
    g_modifierCalls.push_back("draw " + std::to_string(item->primitiveCount) + " " + std::to_string(pass));
  };
}

TEST_F(StdContext, AModifierTakesOverItsPassAndOnlyItsItems) {
  Drawables d;
  HX_MATERIAL* m = d.material(0, 2);
  PBATCH* a = d.item(m, 3);
  PBATCH* b = d.item(m, 4);
  HX_MODIFIER modifier = {};
  m->passes[0].modifier = &modifier;
  // Item a draws pass 0 through the modifier; b has no modifier arrays.
  HX_MODIFIER* perPass[2] = {&modifier, nullptr};
  a->modifiers = perPass;
  HxItemLink older = {a, nullptr}, newer = {b, &older};
  HxBucket bucket = {m, &newer, nullptr};
  // The same bucket is drawn twice, first with all slots of the modifier empty and then with
  // recorders in them.
  for (bool slots : {false, true}) {
    if (slots) takeOver(&modifier);
    g_modifierCalls.clear();
    ASSERT_EQ(1, HX_cameraApply(camera()));
    PF_gfxBeginScene(hx_d3dDevice);
    const uint32_t mark = PF_gfxTraceMark();
    hx_stdDrawBucket(&bucket);
    PF_gfxEndScene(hx_d3dDevice);
    if (!slots) {
      // A record with empty slots leaves every step to the defaults.
      EXPECT_EQ((std::vector<std::string>{"item 4", "item 3", "item 4", "item 3"}), drawOrder(mark));
      EXPECT_TRUE(g_modifierCalls.empty());
    } else {
      // In pass 0 item 4 draws by default while item 3 goes to the modifier; in pass 1 both draw
      // by default. Item 3 is therefore traced once.
      EXPECT_EQ((std::vector<std::string>{"item 4", "item 4", "item 3"}), drawOrder(mark));
      // The pass begins once, through the pass's own modifier, and the item's setup comes before
      // its draw.
      EXPECT_EQ((std::vector<std::string>{"begin 0", "setup 3", "draw 3 0"}), g_modifierCalls);
    }
  }
  // perPass is destroyed before d, so the item lets go of it first.
  a->modifiers = nullptr;
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

// Contexts of the two types made as the game makes them.
class StdTypes : public FrameUp {
 protected:
  // Drops the contexts a test made and brings the context system up again before the base class
  // tears down.
  void TearDown() override {
    HX_contextShutdown();
    HX_contextInit();
    FrameUp::TearDown();
  }
  static int32_t make(const char* name, int32_t fx) {
    const int32_t id = HX_contextCreate(name);
    // The calls that set the type take no id and act on the selected context, so the new one has
    // to be selected first.
    HX_contextSelect(id);
    fx ? HX_fxContextSetType() : HX_plainContextSetType();
    HX_contextCreateAll();
    return id;
  }
  static void destroy(int32_t id) {
    HX_contextSelect(id);
    HX_contextDestroy();
  }
};

TEST_F(StdTypes, TheLastContextOfATypeFreesItsStorageAndANewOneTakesItAgain) {
  // Taken before any context is made, to be compared with the count after everything is shut down.
  const uint32_t resources = PF_headlessGfxCounters()->resourcesAlive;
  const int32_t a = make("FX", 1);
  EXPECT_EQ(1, hx_fxType.live);
  // All FX contexts share the storage in hx_fxType. live goes to 1 and 2 with a and b, and the
  // buckets survive the first destroy but not the second.
  EXPECT_NE(nullptr, hx_fxType.scratch.buckets);
  const int32_t b = make("FX2", 1);
  EXPECT_EQ(2, hx_fxType.live);
  const int32_t p = make("uiScreens", 0);
  EXPECT_EQ(1, hx_plainType.live);
  EXPECT_EQ(500u, hx_plainType.scratch.capacity);
  EXPECT_EQ(250u, hx_fxType.scratch.capacity);
  destroy(a);
  EXPECT_NE(nullptr, hx_fxType.scratch.buckets);
  destroy(b);
  EXPECT_EQ(0, hx_fxType.live);
  EXPECT_EQ(nullptr, hx_fxType.scratch.buckets);
  make("FX", 1);
  EXPECT_NE(nullptr, hx_fxType.scratch.buckets);
  HX_contextSelect(p);
  HX_contextDestroy();
  EXPECT_EQ(nullptr, hx_plainType.scratch.buckets);
  // The FX context made last is still alive; without this shutdown its resources would be part of
  // the count below.
  HX_contextShutdown();
  HX_contextInit();
  EXPECT_EQ(resources, PF_headlessGfxCounters()->resourcesAlive);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(StdTypes, EachContextStartsWithTheCullingProcessor) {
  for (int32_t fx : {1, 0}) {
    const int32_t id = make(fx ? "FX" : "uiScreens", fx);
    HX_contextSelect(id);
    PointerSet* processors = &HX_contextGetCurrent()->processors;
    ASSERT_EQ(1u, SET_count(processors)) << fx;
    // Starting from null gives the first node, which is the only one since the count was just
    // asserted.
    auto* p = static_cast<HX_PROCESSOR*>(SET_nodeValue(SET_next(processors, nullptr)));
    EXPECT_EQ(hx_tfcCamera, p->camera) << fx;
    EXPECT_EQ(1, p->loaded & p->enabled) << fx;
  }
}

TEST_F(StdTypes, AFrameDrawsTheCulledItemsByKeyWithTheCameraBatchesBetween) {
  Drawables d;
  HX_MATERIAL* m5 = d.material(5);
  HX_MATERIAL* m5b = d.material(5);
  // The culling processor hangs an object's items in reverse, so the sort
  // meets 14, 13, 12 and then 11: 11's bucket is the later of key 5.
  PBATCH* items[] = {d.item(m5, 11), d.item(m5b, 12), d.item(d.material(-3), 13), d.item(d.material(9), 14)};
  d.object_.batches = items;
  d.object_.batchCount = 4;
  // An object behind the camera is culled with its item.
  HX_OBJECT behind = d.object_;
  // The copy gives this object its own world matrix and, below, its own item list. Its item shares
  // m5 with a visible item, so item 15 can only be missing because of its object, not its
  // material.
  MTX_translation(0, 0, -10, &behind.link.world);
  PBATCH* hidden[] = {d.item(m5, 15)};
  behind.batches = hidden;
  behind.batchCount = 1;
  HX_OBJECT* objects[] = {&d.object_, &behind};
  HX_MODEL model = {};
  model.objectCount = 2;
  model.objects = objects;

  const int32_t fx = make("FX", 1);
  HX_contextSelect(fx);
  HX_contextAddModel(&model);
  HX_CAMERA* cam = camera();
  HX_contextAddCamera(cam);
  ASSERT_NE(nullptr, batch(HX_IMM_POINTS, 0, 1, 5));    // vertex 0
  ASSERT_NE(nullptr, batch(HX_IMM_POINTS, 0, 1, -10));  // vertex 1
  ASSERT_NE(nullptr, batch(HX_IMM_POINTS, 0, 1, 100));  // vertex 2
  uint32_t mark = PF_gfxTraceMark();
  HX_contextRenderAll();
  // Buckets have the keys -3, 5, 5 and 9, batches 5, -10 and 100. The batch at -10 leads, the one
  // at 5 follows both buckets of the same key, and the one at 100 comes after the last bucket.
  EXPECT_EQ((std::vector<std::string>{"imm 1", "item 13", "item 11", "item 12", "imm 0", "item 14", "imm 2"}),
            drawOrder(mark));
  for (HX_MATERIAL* m : {m5, m5b}) EXPECT_EQ(nullptr, m->bucket);
  // A camera whose viewport is empty draws neither items nor batches.
  HX_cameraSetViewport(cam, HX_viewportCreate(0, 0, 0, 0, 0));
  mark = PF_gfxTraceMark();
  HX_contextRenderAll();
  EXPECT_EQ(std::vector<std::string>{}, drawOrder(mark));
  // After both frames every element is back in the pool, also after the one whose camera drew
  // nothing.
  EXPECT_EQ(HX_CONTEXT_ELEMENTS, hx_contextElementsFree());
  HX_contextSelect(fx);
  // The model and its objects are locals of this test, while the context lives until TearDown, so
  // it must drop the model here.
  HX_contextRemoveModel(&model);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(StdTypes, TheFxTextureBelongsToFxContextsOnly) {
  EXPECT_EQ(nullptr, HX_fxGetTexture());
  const int32_t fx = make("FX", 1);
  const int32_t ui = make("uiScreens", 0);
  // HX_fxGetTexture takes no context and answers for the selected one: null for the plain context,
  // a texture once the FX context is selected.
  HX_contextSelect(ui);
  EXPECT_EQ(nullptr, HX_fxGetTexture());
  HX_contextSelect(fx);
  HX_TEXTURE* t = HX_fxGetTexture();
  ASSERT_NE(nullptr, t);
  auto* std = static_cast<HX_STDCONTEXT*>(HX_contextGetCurrent()->typeData);
  EXPECT_EQ(128, std->surface->width);
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, std->surface->colourFormat);
  EXPECT_NE(std->surface, nullptr);
}

TEST_F(StdTypes, AFrameCopiesThePictureDrawsTheCamerasAndThenTheScreenBatches) {
  const int32_t fx = make("FX", 1);
  HX_contextSelect(fx);
  HX_CAMERA* cam = camera();
  HX_contextAddCamera(cam);
  HX_IMM* onCamera = batch(HX_IMM_POINTS, 0, 1, 0);
  batch(HX_IMM_POINTS, 1, 2, 0);
  ASSERT_NE(nullptr, onCamera);
  // A variable called std does not disturb std::vector below, because a name in front of :: is not
  // looked up among variables.
  auto* std = static_cast<HX_STDCONTEXT*>(HX_contextGetCurrent()->typeData);
  uint32_t mark = PF_gfxTraceMark();
  HX_contextRenderAll();
  // The camera's single point at vertex 0 comes first, then the two points of the screen batch,
  // which start at vertex 1.
  EXPECT_EQ((std::vector<TracedDraw>{{1, 0, 1}, {1, 1, 2}}), draws(mark));
  // The frame copy went into the context's surface, which the FX texture shows.
  EXPECT_LE(1u, PF_gfxTraceCountOf(PF_GFXCALL_SetRenderTarget,
                                   {PF_gfxArg(hx_d3dDevice), 0, PF_gfxArg(std->surface->colourSurface)}, mark));
  EXPECT_EQ(std->texture, std->surface->texture);
  EXPECT_EQ(HX_CONTEXT_ELEMENTS, hx_contextElementsFree());  // the finish gave them back
  // A camera whose viewport is empty draws none of its batches.
  HX_cameraSetViewport(cam, HX_viewportCreate(0, 0, 0, 0, 0));
  mark = PF_gfxTraceMark();
  HX_contextRenderAll();
  // Only the camera batch is gone; the screen batch does not depend on a camera's viewport.
  EXPECT_EQ((std::vector<TracedDraw>{{1, 1, 2}}), draws(mark));
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

// Follows the active count across two frames with the same light. It can still be 1 after a frame
// whose only camera was skipped, so code that runs between frames must not assume 0.
TEST_F(StdTypes, LightsStayAppliedPastACameraWithAnEmptyViewport) {
  HX_lightsInit();
  HX_LIGHT* light = HX_lightCreate();
  ASSERT_NE(nullptr, light);
  light->type = HX_LIGHT_DIRECTIONAL;
  const int32_t fx = make("FX", 1);
  HX_contextSelect(fx);
  HX_contextAddLight(light);
  HX_CAMERA* cam = camera();
  HX_contextAddCamera(cam);
  HX_contextRenderAll();
  EXPECT_EQ(0, HX_lightsActiveCount());  // removed after the camera
  HX_cameraSetViewport(cam, HX_viewportCreate(0, 0, 0, 0, 0));
  HX_contextRenderAll();
  EXPECT_EQ(1, HX_lightsActiveCount());  // the empty camera did not remove it
  HX_contextSelect(fx);
  // The context lets go of the light before it is freed, since the context itself lives on until
  // TearDown.
  HX_contextRemoveLight(light);
  HX_lightFree(light);
  HX_lightsShutdown();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
