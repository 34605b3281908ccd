// The interface objects on the headless device: the interface system of
// ui_fixture.h, and what one draw of an object queued, read back from this
// frame's immediate-mode batches with their render states. Object vertices
// are in the virtual screen's own units (the interface camera places them).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "ui/core/ui_fixture.h"
#include "ui/core/uiobject.h"

namespace uiobj {

struct Vertex {
  float x, y, z;
  uint32_t colour;  // a8r8g8b8
  float u, v;
};

struct Batch {
  int32_t kind, key, screenSpace;
  int32_t zTest, blend, stageOp, addressU, addressV;
  HX_TEXTURE* texture;
  std::vector<Vertex> v;
};

// The packed colour a batch holds for an RGBA in 0..1.
inline uint32_t packed(const float* c) {
  return hx_channelByte(c[3]) << 24 | hx_channelByte(c[0]) << 16 | hx_channelByte(c[1]) << 8 |
         hx_channelByte(c[2]);
}

}  // namespace uiobj

class UiObjects : public UiTest {
 protected:
  // This frame's batches in the order they were taken.
  static std::vector<uiobj::Batch> batches() {
    std::vector<uiobj::Batch> out;
    for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) {
      uiobj::Batch r{};
      r.kind = b->kind;
      r.key = b->sortKey;
      r.screenSpace = b->screenSpace;
      r.zTest = b->state.zTest;
      r.blend = b->state.blendMode;
      r.stageOp = b->state.stages[0].stageOp;
      r.addressU = b->state.stages[0].addressU;
      r.addressV = b->state.stages[0].addressV;
      r.texture = b->state.stages[0].texture;
      const uint8_t* p = PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset;
      for (uint32_t n = 0; n < b->written; ++n, p += b->vertexSize) {
        uiobj::Vertex v{};
        std::memcpy(&v.x, p, 12);
        std::memcpy(&v.colour, p + 12, 4);
        if (b->texSets) {
          std::memcpy(&v.u, p + 16, 4);
          std::memcpy(&v.v, p + 20, 4);
        }
        r.v.push_back(v);
      }
      out.push_back(r);
    }
    return out;
  }
  // A new frame, one call of the object's draw operation, and what it queued.
  static std::vector<uiobj::Batch> drawn(UiObject* o) {
    HX_immSwapBuffers();
    o->draw(o->data);
    return batches();
  }
  // An object on the screen of no update function, kept until the test ends.
  UiObject* make(const char (&id)[5]) {
    UiObject* o = UI_createObject(UI_objectId(id));
    if (!screen_) screen_ = UI_registerScreen("objects", nullptr, nullptr, nullptr);
    UI_addObject(screen_, o, 0);
    return o;
  }
  // Takes the object off its screen and frees it (destroy, data, object).
  static void drop(UiObject* o) {
    if (o->owner) UI_removeObject(o->owner, o);
    ui_freeObject(o);
  }

  UiScreen* screen_ = nullptr;
};
