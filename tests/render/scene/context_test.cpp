/*
 * Exercises the list of render contexts: creating, selecting and destroying them, and running
 * their callbacks for a frame. Most calls act on the current context, so a test selects one before
 * it sets callbacks or adds content. The callbacks append to a shared log, and the tests compare
 * that log to prove the order of a frame. The last tests build element trees in the gather step
 * and count the pool to show that the finish step gives the elements back.
 */
#include "render/scene/context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/device_fixture.h"
#include "render/resources/model.h"
#include "render/resources/object.h"

namespace EMBER_TEST_FILE {

namespace {

// Global because the logging callbacks are lambdas without captures, passed as plain functions.
// SetUp clears it for each test.
std::vector<std::string> g_log;

class Contexts : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    g_log.clear();
    HX_contextInit();
  }
  void TearDown() override {
    HX_contextShutdown();
    DeviceUp::TearDown();
  }
  static std::string name(HX_CONTEXT* c) { return c->name; }
  // Gives the current context logging callbacks and HX_contextFinish.
  static void logging() {
    HX_contextSetCreateFn([](HX_CONTEXT* c) {
      g_log.push_back("create " + name(c));
      return 0;
    });
    HX_contextSetGatherFn([](HX_CONTEXT* c) {
      g_log.push_back("gather " + name(c) + " presents " + std::to_string(PF_headlessGfxCounters()->presents));
    });
    HX_contextSetRenderFn([](HX_CONTEXT* c) { g_log.push_back("render " + name(c)); });
    // This callback takes the place of a direct HX_contextFinish, so it has to call that function
    // itself.
    HX_contextSetFinishFn([](HX_CONTEXT* c) {
      g_log.push_back("finish " + name(c));
      HX_contextFinish(c);
    });
    HX_contextSetDestroyFn([](HX_CONTEXT* c) { g_log.push_back("destroy " + name(c)); });
  }
};

TEST_F(Contexts, IdsInCreationOrderNeverReusedAndSelectionByName) {
  EXPECT_EQ(0, HX_contextCreate("Vextarion"));
  EXPECT_EQ(1, HX_contextCreate("FX"));
  EXPECT_EQ(-1, HX_contextGetCurrentId());  // creating selects nothing
  ASSERT_EQ(1, HX_contextSelectByName("fx"));
  EXPECT_EQ(1, HX_contextGetCurrentId());
  HX_contextDestroy();
  EXPECT_EQ(nullptr, HX_contextGetCurrent());
  // Id 1 was freed by the destroy above, yet the next context gets 2. An old id therefore cannot
  // reach a newer context: selecting 1 fails and also leaves no context current.
  EXPECT_EQ(2, HX_contextCreate("uiScreens"));
  EXPECT_EQ(0, HX_contextSelect(1));
  EXPECT_EQ(-1, HX_contextGetCurrentId());
  EXPECT_EQ(0, HX_contextSelectByName("missing"));
  EXPECT_EQ(1, HX_contextSelect(2));
  EXPECT_STREQ("uiScreens", HX_contextGetCurrent()->name);
}

TEST_F(Contexts, CreateAllRunsEachCreateOnceAndKeepsTheCurrentContext) {
  for (const char* n : {"A", "B"}) {
    HX_contextSelect(HX_contextCreate(n));
    logging();
  }
  HX_contextSelect(0);
  HX_contextCreateAll();
  HX_contextCreateAll();
  EXPECT_EQ((std::vector<std::string>{"create A", "create B"}), g_log);
  EXPECT_EQ(0, HX_contextGetCurrentId());
  // No context has id 7, so nothing is current, and CreateAll must leave it that way.
  HX_contextSelect(7);
  HX_contextCreateAll();
  EXPECT_EQ(-1, HX_contextGetCurrentId());
}

// A context runs gather, render and finish before the next one starts. B is inactive and is
// skipped; A is drawn without its flag being touched, so contexts start active. Both gathers of
// the first frame see the same present count and both of the second see one more, so a single
// present lies between the two frames' gathers.
TEST_F(Contexts, RenderAllDrawsActiveContextsInOrderAndPresentsThePreviousFrame) {
  for (const char* n : {"A", "B", "C"}) {
    HX_contextSelect(HX_contextCreate(n));
    logging();
  }
  HX_contextGetCurrent()->active = 1;
  HX_contextSelect(1);
  HX_contextGetCurrent()->active = 0;
  const uint32_t presents = PF_headlessGfxCounters()->presents;
  const std::string p0 = std::to_string(presents), p1 = std::to_string(presents + 1);
  HX_contextRenderAll();
  HX_contextRenderAll();
  EXPECT_EQ((std::vector<std::string>{"gather A presents " + p0, "render A", "finish A", "gather C presents " + p0,
                                      "render C", "finish C", "gather A presents " + p1, "render A", "finish A",
                                      "gather C presents " + p1, "render C", "finish C"}),
            g_log);
  EXPECT_EQ(1, HX_contextGetCurrentId());  // not changed by the frame
}

TEST_F(Contexts, ModelsAreAddedOnceAndRemovedWholly) {
  HX_MODEL model = {};
  HX_OBJECT objects[3] = {};
  HX_OBJECT* list[3] = {&objects[0], &objects[1], &objects[2]};
  for (HX_OBJECT& o : objects) o.model = &model;
  model.objectCount = 3;
  model.objects = list;
  HX_contextSelect(HX_contextCreate("A"));
  HX_CONTEXT* c = HX_contextGetCurrent();
  HX_contextAddModel(&model);
  HX_contextAddModel(&model);
  EXPECT_EQ(3, SET_count(&c->objects));
  EXPECT_EQ(1, HX_contextHasModel(&model));
  // One object fewer still counts as having the model. RemoveModel then takes out the two that are
  // left, so the set holds no pointer to these stack objects when the test returns.
  HX_contextRemoveObject(&objects[1]);
  EXPECT_EQ(1, HX_contextHasModel(&model));
  HX_contextRemoveModel(&model);
  EXPECT_EQ(0, SET_count(&c->objects));
  EXPECT_EQ(0, HX_contextHasModel(&model));
}

TEST_F(Contexts, CommandsGoToTheCurrentContextsCallback) {
  static int value = 0;
  EXPECT_EQ(nullptr, HX_contextCommand(1, &value));
  HX_contextSelect(HX_contextCreate("A"));
  // A context without a command callback answers null, just as having no current context does.
  EXPECT_EQ(nullptr, HX_contextCommand(1, &value));
  HX_contextSetCommandFn([](HX_CONTEXT*, int32_t kind, void* data) -> void* {
    return kind == 5 ? data : nullptr;
  });
  EXPECT_EQ(&value, HX_contextCommand(5, &value));
}

TEST_F(Contexts, DestroyUnlinksCallsDestroyAndEmptiesTheSets) {
  for (const char* n : {"A", "B", "C"}) {
    HX_contextSelect(HX_contextCreate(n));
    logging();
  }
  HX_CONTEXT* b = nullptr;
  HX_contextSelect(1);
  b = HX_contextGetCurrent();
  static int cam, light;
  HX_contextAddCamera(reinterpret_cast<HX_CAMERA*>(&cam));
  HX_contextAddLight(reinterpret_cast<HX_LIGHT*>(&light));
  EXPECT_EQ(1, SET_count(&b->cameras));
  HX_contextDestroy();
  EXPECT_EQ((std::vector<std::string>{"destroy B"}), g_log);
  HX_contextSelect(2);
  HX_contextDestroy();  // the tail
  EXPECT_EQ(3, HX_contextCreate("D"));
  g_log.clear();
  // Passing over the removed middle and tail entries shows that both were unlinked properly. D
  // runs too but has no callbacks, so it logs nothing. The expected count is read after the frame,
  // which works because no present follows the gather.
  HX_contextRenderAll();
  EXPECT_EQ((std::vector<std::string>{"gather A presents " + std::to_string(PF_headlessGfxCounters()->presents),
                                      "render A", "finish A"}),
            g_log);
}

// A gather that hangs a camera element with object and draw-item elements.
int g_items[64];
// Takes 1 camera, 3 objects and 3 * 5 items, 19 elements in total, and links each new one at the
// head of its parent's child list. The addresses in g_items serve as payload; the same five are
// used under each object, and every take still uses up an element.
void gatherTree(HX_CONTEXT* c) {
  HX_CONTEXT_ELEMENT* cam = hx_contextElementTake(&g_items[0]);
  c->frameList = cam;
  for (int i = 1; i < 4; i++) {
    HX_CONTEXT_ELEMENT* obj = hx_contextElementTake(&g_items[i]);
    obj->sibling = cam->child;
    cam->child = obj;
    for (int k = 0; k < 5; k++) {
      HX_CONTEXT_ELEMENT* item = hx_contextElementTake(&g_items[8 + k]);
      item->sibling = obj->child;
      obj->child = item;
    }
  }
}

TEST_F(Contexts, TheElementPoolIsWholeAgainAfterEachFrame) {
  HX_contextSelect(HX_contextCreate("A"));
  HX_contextSetGatherFn(gatherTree);
  HX_contextSetRenderFn([](HX_CONTEXT*) { g_log.push_back(std::to_string(hx_contextElementsFree())); });
  HX_contextSetFinishFn(HX_contextFinish);
  EXPECT_EQ(static_cast<uint32_t>(HX_CONTEXT_ELEMENTS), hx_contextElementsFree());
  HX_contextRenderAll();
  HX_contextRenderAll();
  EXPECT_EQ((std::vector<std::string>{"8173", "8173"}), g_log);  // 1 + 3 + 15 taken
  EXPECT_EQ(static_cast<uint32_t>(HX_CONTEXT_ELEMENTS), hx_contextElementsFree());
  EXPECT_EQ(nullptr, HX_contextGetCurrent()->frameList);
}

// The loop asks for three elements more than the pool holds, so three takes are refused. The take
// after the return is refused as well, which makes the overflow count 4. The chain left in
// frameList is one short of the pool size, and with the element already returned the pool is whole
// after the finish step.
TEST_F(Contexts, AnEmptyPoolRefusesElementsForTheRestOfTheFrame) {
  HX_contextSelect(HX_contextCreate("A"));
  HX_contextSetFinishFn(HX_contextFinish);
  HX_contextSetGatherFn([](HX_CONTEXT* c) {
    HX_CONTEXT_ELEMENT* last = nullptr;
    for (int i = 0; i < HX_CONTEXT_ELEMENTS + 3; i++) {
      HX_CONTEXT_ELEMENT* e = hx_contextElementTake(&g_items[0]);
      if (!e) continue;
      e->sibling = last;
      last = e;
    }
    // One element goes back, but the pool stays closed this frame.
    HX_CONTEXT_ELEMENT* back = last;
    last = last->sibling;
    hx_contextElementReturn(back);
    EXPECT_EQ(nullptr, hx_contextElementTake(&g_items[1]));
    c->frameList = last;
  });
  HX_contextRenderAll();
  EXPECT_EQ(4u, hx_contextElementOverflow());
  EXPECT_EQ(static_cast<uint32_t>(HX_CONTEXT_ELEMENTS), hx_contextElementsFree());
  // The next frame opens the pool again and starts the overflow count from 0.
  HX_contextGetCurrent()->gather = gatherTree;
  HX_contextRenderAll();
  EXPECT_EQ(0u, hx_contextElementOverflow());
  EXPECT_EQ(static_cast<uint32_t>(HX_CONTEXT_ELEMENTS), hx_contextElementsFree());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
