// The cut-scene parser's fixture: the animation fixture's memory, files and
// animation module (camera animations load from writer-made files), sound
// started on the headless device with a "UI" bank loaded, and the script
// module's state cleared. Scripts are written by the script writer into the
// test's folder and fetched from there.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "csm_writer.h"
#include "ui/cutscene/csmscript.h"
#include "ui/ui_sound_fixture.h"
#include "world/anim_fixture.h"

// A test name from a case's description.
template <typename Case>
std::string csmCaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string n = info.param.what;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class CsmTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    if (HasFatalFailure()) return;
    uisound::startThreads();
    uisound::start();
    uisound::writeBank("UI", {"Select", "Back"});
    uisound::writeBank("Theme", {"Intro"});
    ui_ = SOUND_loadResidentBank("UI");
    ASSERT_NE(nullptr, ui_) << sound_lastError();
    csm_scriptInit();
    write("cam1.ani", animtest::chain(2));
    write("cam2.ani", animtest::chain(3));
  }

  void TearDown() override {
    CSM_freeScene(scene_);
    csm_scriptShutdown();
    uisound::stop();
    AnimTest::TearDown();
  }

  // Writes the script and fetches it; the scene is freed by the fixture.
  CsmScene* fetch(const CsmDesc& desc) {
    CSM_freeScene(scene_);
    EXPECT_EQ(1, CSMW_writeFile("scene.cs", desc));
    scene_ = CSM_fetchScript("scene.cs");
    return scene_;
  }

  static std::vector<CsmEvent*> events(const CsmScene* scene) {
    std::vector<CsmEvent*> out;
    for (CsmEvent* e = scene ? scene->events : nullptr; e; e = e->next) out.push_back(e);
    return out;
  }
  static std::vector<int32_t> kinds(const CsmScene* scene) {
    std::vector<int32_t> out;
    for (CsmEvent* e : events(scene)) out.push_back(e->kind);
    return out;
  }
  template <typename T>
  static T* payload(const CsmScene* scene, size_t index) {
    std::vector<CsmEvent*> all = events(scene);
    return index < all.size() ? static_cast<T*>(all[index]->payload) : nullptr;
  }

  static CsmwEvent section(const std::string& name, int64_t frame, std::vector<CsmwKey> keys = {}) {
    return CSMW_section(name, frame, std::move(keys));
  }

  SoundBank* ui_ = nullptr;
  CsmScene* scene_ = nullptr;
};
