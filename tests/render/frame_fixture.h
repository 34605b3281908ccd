// The renderer ready to draw a frame on the headless device: front buffers,
// the frame target chosen, the context module and immediate mode set up as
// the game sets them (96 temporary batches, 0x90000 temporary and 0x40000
// persistent bytes in set 0, set 1 empty, 256 sort links), with the trace on.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "render/device_fixture.h"
#include "render/draw/imm.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"

// One DrawPrimitive of the trace.
struct TracedDraw {
  uint32_t type, start, count;
  bool operator==(const TracedDraw&) const = default;
};

class FrameUp : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    HX_frontBuffersInit();
    HX_contextInit();
    initImm();
    hx_frameTargetsBegin();
    HX_stateReset();
    PF_gfxClearErrors();
    PF_gfxTraceEnable(1);
  }
  void TearDown() override {
    PF_gfxTraceEnable(0);
    for (HX_CAMERA* c : cameras_) HX_cameraFree(c);
    HX_immShutdown();
    HX_contextShutdown();
    DeviceUp::TearDown();
  }
  virtual void initImm() { HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256); }

  // The DrawPrimitive calls since the mark.
  static std::vector<TracedDraw> draws(uint32_t since) {
    std::vector<TracedDraw> out;
    for (uint32_t i = since; i < PF_gfxTraceMark(); i++) {
      const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
      if (e->call == PF_GFXCALL_DrawPrimitive)
        out.push_back({static_cast<uint32_t>(e->args[1]), static_cast<uint32_t>(e->args[2]),
                       static_cast<uint32_t>(e->args[3])});
    }
    return out;
  }
  HX_CAMERA* camera() {
    cameras_.push_back(HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 1));
    return cameras_.back();
  }
  // A closed temporary batch of n vertices.
  static HX_IMM* batch(int32_t kind, int32_t screen, uint32_t n, int32_t key = 0, int32_t set = 0) {
    HX_IMM* b = HX_immBegin(kind, screen, n, 0, nullptr, key, 0, set, __FILE__, __LINE__);
    if (!b) return nullptr;
    for (uint32_t i = 0; i < n; i++) {
      HX_immColour(1, 1, 1, 1);
      HX_immVertex(static_cast<float>(i), 0, 0);
    }
    HX_immEnd();
    return b;
  }
  std::vector<HX_CAMERA*> cameras_;
};
