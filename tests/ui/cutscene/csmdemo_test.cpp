// The demo tree's opening cut-scene: its script parses into the scene the
// demo level plays, its camera path loads, and its streamed animation opens
// from its first two packets.
#include <cstring>
#include <string>
#include <vector>

#include "demo_writer.h"
#include "game/hooks/hooks.h"
#include "game/main/setup.h"
#include "script/se/hooks.h"
#include "shell/core/bytes.h"
#include "shell/file/env.h"
#include "streamfile.h"
#include "ui/cutscene/csm.h"
#include "ui/cutscene/csm_fixture.h"
#include "ui/cutscene/feedback.h"
#include "ui/ui.h"
#include "world/anim/animnode.h"
#include "world/camera/camanim.h"

namespace EMBER_TEST_FILE {

namespace {

// The data of the n-th packet of a stream file, empty past its end.
std::vector<uint8_t> csmDemoPacket(const std::vector<uint8_t>& file, int n, uint32_t* tag) {
  size_t at = 0;
  for (int i = 0; at + 8 <= file.size(); ++i) {
    uint32_t length = 0;
    std::memcpy(tag, &file[at], 4);
    std::memcpy(&length, &file[at + 4], 4);
    if (at + 8 + length > file.size()) break;
    if (i == n) return std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + length);
    at += 8 + length;
  }
  return {};
}

}  // namespace

class CsmDemo : public CsmTest {
 protected:
  void SetUp() override {
    CsmTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_EQ(1, DEMO_write(std::string(EMBER_TEST_DATA) + "/../../data", folder_ + "/data", &error)) << error;
    ASSERT_EQ(0, ENV_set("CUTSCENES", "data/global/cutscenesEng"));
  }
};

TEST_F(CsmDemo, TheOpeningSceneParses) {
  CsmScene* scene = CSM_fetchScript("$(CUTSCENES)/cx00intro");
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ((std::vector<int32_t>{CSM_EV_START_PASSIVE, CSM_EV_CAMERA, CSM_EV_ANIMATION, CSM_EV_FADE_SCREEN,
                                  CSM_EV_MESSAGE, CSM_EV_STOP}),
            kinds(scene));
  scene_ = scene;
  EXPECT_EQ(1, scene->passive);
  EXPECT_EQ(90u, scene->lastFrame);
  auto* camera = payload<CsmCameraData>(scene, 1);
  ASSERT_NE(nullptr, camera->anim);
  EXPECT_EQ(1, camera->anim->cameraCount);
  auto* anim = payload<CsmAnimationData>(scene, 2);
  ASSERT_EQ(1, anim->bindingCount);
  EXPECT_STREQ("player1", anim->bindings->entityName);
  EXPECT_STREQ("cpBipDorran", anim->bindings->bonePrefix);
  EXPECT_EQ(1, anim->bindings->relative);
  auto* fade = payload<CsmFadeData>(scene, 3);
  EXPECT_EQ(1.0f, fade->fadeFrom[3]);
  EXPECT_EQ(30.0f, fade->frames);
}

TEST_F(CsmDemo, TheStreamedWalkOpensFromItsFirstTwoPackets) {
  std::vector<uint8_t> file;
  ASSERT_EQ(1, TOOLS_readFile((folder_ + "/data/global/cutscenesEng/cx00introwalk.ANI").c_str(), &file));
  uint32_t tag = 0;
  const std::vector<uint8_t> header = csmDemoPacket(file, 0, &tag);
  EXPECT_EQ(CSMW_TAG_HEADER, tag);
  const std::vector<uint8_t> window = csmDemoPacket(file, 1, &tag);
  EXPECT_EQ(CSMW_TAG_WINDOW, tag);
  ASSERT_FALSE(header.empty());
  ASSERT_FALSE(window.empty());
  AnimNode* node = ANM_openStream(block(header), block(window), 7);
  ASSERT_NE(nullptr, node);
  EXPECT_LT(0, node->header->boneCount);
  ANM_freeNode(node);
  EXPECT_TRUE(csmDemoPacket(file, 2, &tag).empty());  // one window of 30 frames, then the end
  EXPECT_EQ(0u, tag);
}

// The game's start-up registers the demo tree's 25 feedback files through
// its record, and each parses into a scene.
TEST_F(CsmDemo, TheFeedbackFilesRegisterAndParse) {
  ASSERT_EQ(0, ENV_set("GLOBAL", "data/global"));
  const GameUiHooks saved = g_gameHooks.ui;
  const SeHooks savedSe = *SE_getHooks();
  UI_installGameHooks();
  CSM_init();
  IV_loadFeedback();
  int32_t count = 0;
  for (FeedbackEntry* f = feedback_entries(); f; f = f->next, ++count) {
    SCOPED_TRACE(f->file);
    ASSERT_NE(nullptr, f->entry);
    ASSERT_NE(nullptr, f->entry->scene);
    EXPECT_NE(nullptr, f->entry->scene->events);
  }
  EXPECT_EQ(IV_FEEDBACK_FILES, count);
  // "fadetoblack": a relative fade to opaque black over 30 frames.
  CsmScene* black = CSM_fetchScript("$(GLOBAL)/Feedback/fadetoblack.fdb");
  ASSERT_NE(nullptr, black);
  scene_ = black;
  auto* fade = payload<CsmFadeData>(black, 1);
  ASSERT_NE(nullptr, fade);
  EXPECT_EQ(1, fade->relative);
  EXPECT_EQ(1.0f, fade->fadeTo[3]);
  EXPECT_EQ(30.0f, fade->frames);
  EXPECT_EQ(30u, black->lastFrame);
  FEEDBACK_shutdown();
  CSM_stop();
  GAME_setUiHooks(&saved);
  SE_setHooks(&savedSe);
}

}  // namespace EMBER_TEST_FILE
