// A particle engine on a renderer ready to draw (immediate mode and the
// context module up), the shared generator seeded, and helpers that build
// systems by hand, read the streams and read back an output's vertices.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "render/draw/imm.h"
#include "render/frame_fixture.h"
#include "render/particles/opdata.h"
#include "shell/core/rand.h"

// One vertex of an output batch: position, packed colour, texture set 0.
struct PeVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class Particles : public FrameUp {
 protected:
  void SetUp() override {
    FrameUp::SetUp();
    if (HasFatalFailure()) return;
    RAND_seed(1234);
    engine_ = HX_PE_engineCreate();
    ASSERT_NE(nullptr, engine_);
  }
  void TearDown() override {
    HX_PE_engineDestroy(engine_);
    FrameUp::TearDown();
  }

  // An enabled top-level group holding one active system with the operator
  // kinds in order; streams allocated, no particles yet.
  HxPeSystem* system(uint32_t capacity, std::initializer_list<int32_t> kinds) {
    HxPeGroup* g = HX_PE_groupCreate(engine_, nullptr);
    g->enabled = 1;
    HxPeSystem* s = HX_PE_systemCreate(engine_, g, capacity);
    for (int32_t k : kinds) HX_PE_systemAddOp(s, k);
    s->active = 1;
    HX_PE_systemAllocStreams(s);
    return s;
  }
  // The data block of the system's n-th operator.
  template <typename T>
  static T* data(HxPeSystem* s, int n) {
    HxPeOp* op = s->firstOp;
    while (n-- > 0 && op) op = op->next;
    return op ? static_cast<T*>(op->data) : nullptr;
  }
  static HxPeOp* op(HxPeSystem* s, int n) {
    HxPeOp* o = s->firstOp;
    while (n-- > 0 && o) o = o->next;
    return o;
  }
  // Puts a live particle in a slot.
  static void place(HxPeSystem* s, uint32_t slot, VEC3 pos, VEC3 vel = {0, 0, 0}, float life = 10, float age = 1) {
    s->life[slot] = life;
    if (s->age) s->age[slot] = age;
    if (s->pos) s->pos[slot] = pos;
    if (s->vel) s->vel[slot] = vel;
    s->live++;
  }
  // One step of one system, without warm-up.
  static void step(HxPeSystem* s, float dt = 1.0f) {
    s->restart = 0;
    s->step = dt;
    HX_PE_systemUpdate(s);
  }
  static int32_t slotsInUse(const HxPeSystem* s) {
    int32_t n = 0;
    for (uint32_t i = 0; i < s->capacity; i++) n += s->life[i] != 0.0f;
    return n;
  }
  // Parses effect text held in memory.
  HxPeGroup* parse(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    return hx_PE_parseText(engine_, buffer.data(), static_cast<uint32_t>(text.size()));
  }
  // The vertices written into a batch.
  static std::vector<PeVertex> vertices(const HX_IMM* b) {
    std::vector<PeVertex> out;
    if (!b) return out;
    const uint8_t* base = PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset;
    for (uint32_t i = 0; i < b->written; i++) {
      PeVertex v;
      std::memcpy(&v, base + static_cast<size_t>(i) * b->vertexSize, sizeof v);
      out.push_back(v);
    }
    return out;
  }

  HxPeEngine* engine_ = nullptr;
};
