// The renderer up with its graphics device started on a headless profile:
// the shell's window, a display mode the shell applies, and HX_apiStart.
// Files for the textures go into the test's folder ($(HX) and $(RENDER))
// through writeFile.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/headless/gfx.h"
#include "platform/headless/window.h"
#include "render/device/device.h"
#include "render/device/options.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/render_fixture.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"
#include "shell/file/env.h"
#include "shell/sys/plat.h"

// A float's bits, as render states hold float values.
inline uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline int acceptModeChange(void*) { return 1; }

class DeviceUp : public RenderUp {
 protected:
  // The profile the device starts on; tests that start it themselves set
  // startDevice_ to false.
  virtual const char* profile() const { return "gl-default"; }
  bool startDevice_ = true;

  void SetUp() override {
    RenderUp::SetUp();
    if (HasFatalFailure()) return;
    const PlatHookFn table[PLAT_HOOK_COUNT] = {nullptr, nullptr, acceptModeChange};
    PLAT_installHooks("HX", table);
    PLAT_requestDisplayMode(800, 600, 32, 0);
    window_ = plat_createWindow(nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(PF_headlessGfxUseProfile(profile()), 1);
    hx_deviceReset0();
    hx_optionsDefaults();
    hx_presentInit();
    hx_renderStateInit();
    // Textures are found in the test's folder, the default one too.
    ENV_set("HX", dir_.c_str());
    ENV_set("RENDER", dir_.c_str());
    if (startDevice_) {
      ASSERT_EQ(HX_apiStart(), 0);
    }
  }

  void TearDown() override {
    // A frame begun and never presented still holds its target references.
    if (hx_front.backBuffer) PF_gfxRelease(hx_front.backBuffer);
    if (hx_front.depth) PF_gfxRelease(hx_front.depth);
    hx_frontBuffersFree();
    hx_surfaceListClear();
    hx_texturesFreeAll();  // the textures go while the device is there
    HX_apiStop();
    hx_deviceReset0();
    plat_destroyWindow();
    RenderUp::TearDown();
  }

  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  void writeText(const std::string& name, const std::string& text) {
    writeFile(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  HX_TEXTURE* get(const std::string& name) { return HX_textureGet(path(name).c_str()); }

  PfWindow* window_ = nullptr;
};
