// A headless window, factory and device for the graphics tests. Every refusal
// a test does not take with expectRefused() fails it at tear-down, and so
// does any backend object left alive.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gfx.h"
#include "platform/headless/gfx.h"
#include "platform/headless/window.h"
#include "platform/window.h"
#include "shader_builder.h"

class GfxTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(PF_selectBackend("headless"), 1);
    PfHeadlessScreen screen = {1024, 768, {0, 0, 1024, 740}, 20, 3};
    PF_headlessReset(&screen);
    window = PF_windowCreate("gfx", 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(PF_headlessGfxUseProfile("gl-default"), 1);
    PF_gfxClearErrors();
    PF_gfxTraceEnable(1);
  }

  void TearDown() override {
    releaseAll();
    for (uint32_t i = 0; i < PF_gfxErrorCount() && i < 64; i++) ADD_FAILURE() << "unexpected refusal: " << PF_gfxErrorMessage(i);
    const PfHeadlessGfxCounters* n = PF_headlessGfxCounters();
    EXPECT_EQ(n->devicesAlive, 0u);
    EXPECT_EQ(n->resourcesAlive, 0u);
    EXPECT_EQ(n->shadersAlive, 0u);
    PF_gfxTraceEnable(0);
    PF_gfxClearErrors();
    PF_windowDestroy(window);
    PF_headlessReset(nullptr);
  }

  // Releases what the test made, last made first; the factory last.
  void releaseAll() {
    while (held > 0) {
      void* o = objects[--held];
      while (PF_gfxRefCount(o) > 0) PF_gfxRelease(o);
    }
    if (device) {
      EXPECT_EQ(PF_gfxRelease(device), 0u) << "the device outlived the test's objects";
      device = nullptr;
    }
    if (gfx) {
      EXPECT_EQ(PF_gfxRelease(gfx), 0u);
      gfx = nullptr;
    }
  }

  // Keeps an object for release at tear-down.
  template <typename T>
  T* keep(T* object) {
    if (object) objects[held++] = object;
    return object;
  }

  // The standard windowed present parameters (size and format from the window
  // and desktop).
  static PfGfxPresentParams windowedParams(uint32_t format = PF_GFX_FMT_A8R8G8B8) {
    PfGfxPresentParams p = {};
    p.windowed = 1;
    p.backBufferCount = 1;
    p.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    p.backBufferFormat = format;
    p.presentationInterval = PF_GFX_PRESENT_INTERVAL_DEFAULT;
    return p;
  }

  // Makes the factory and a windowed HAL device with hardware vertex processing.
  void makeDevice(uint32_t type = PF_GFX_DEVTYPE_HAL, uint32_t flags = PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING) {
    gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
    ASSERT_NE(gfx, nullptr);
    params = windowedParams();
    ASSERT_EQ(PF_gfxCreateDevice(gfx, 0, type, window, flags, &params, &device), PF_GFX_OK) << lastError();
  }

  // Takes the refusals made since the last check: exactly one, whose message
  // holds `text`.
  void expectRefused(const char* text) {
    ASSERT_EQ(PF_gfxErrorCount(), 1u) << "refusals: " << allErrors();
    std::string m = PF_gfxErrorMessage(0);
    EXPECT_NE(m.find(text), std::string::npos) << m;
    PF_gfxClearErrors();
  }

  static std::string lastError() { return PF_gfxLastError() ? PF_gfxLastError() : "(none)"; }
  static std::string allErrors() {
    std::string s;
    for (uint32_t i = 0; PF_gfxErrorMessage(i); i++) s += std::string(PF_gfxErrorMessage(i)) + "; ";
    return s;
  }

  // A vertex buffer of `count` vertices of 3 floats (x, y, z).
  PfGfxVertexBuffer* positions(uint32_t count, uint32_t pool = PF_GFX_POOL_MANAGED, uint32_t usage = 0) {
    PfGfxVertexBuffer* vb = nullptr;
    EXPECT_EQ(PF_gfxCreateVertexBuffer(device, count * 12, usage, PF_GFX_FVF_XYZ, pool, &vb), PF_GFX_OK) << lastError();
    return keep(vb);
  }

  PfGfxTexture* texture(uint32_t w, uint32_t h, uint32_t usage, uint32_t pool, uint32_t format = PF_GFX_FMT_A8R8G8B8,
                        uint32_t levels = 1) {
    PfGfxTexture* t = nullptr;
    EXPECT_EQ(PF_gfxCreateTexture(device, w, h, levels, usage, format, pool, &t), PF_GFX_OK) << lastError();
    return keep(t);
  }

  PfWindow* window = nullptr;
  PfGfx* gfx = nullptr;
  PfGfxDevice* device = nullptr;
  PfGfxPresentParams params = {};
  void* objects[64] = {};
  int held = 0;
};
