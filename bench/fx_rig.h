// The set-up of the effects benchmarks (a headless renderer with an "FX"
// context, immediate mode and a camera) and their reference side: the
// immediate-mode batches a frame queued, recorded vertex by vertex, and
// handed back to immediate mode as they were, so that a benchmark can set its
// own work beside the cost of drawing the very same vertices.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "headless_device.h"

#include "platform/gfx.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "standalone.h"
#include "world/camera/camera.h"

namespace immrec {

inline HX_CAMERA* g_camera = nullptr;
inline HX_CAMERA* renderCamera() { return g_camera; }
inline CameraTarget* noTarget(EntityRec*) { return nullptr; }

// Files in a temporary folder, the messages, the headless renderer, the
// contexts with "FX", immediate mode and a camera of the camera base at
// `eye` looking at the origin; answers the folder.
inline std::string startFxRig(const char* prefix, const VEC3& eye) {
  const std::string folder = standalone::startFilesInTempFolder(prefix, 128u << 20);
  if (folder.empty()) std::abort();
  standalone::startMessages();
  standalone::startHeadlessRenderer(64u << 20);
  PF_gfxTraceEnable(0);
  HX_contextInit();
  HX_immInit(96, 0x200000, 0x100000, 0, 0, 0, 256);
  HX_contextCreate("FX");
  g_camera = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 0);
  const VEC3 origin = {0, 0, 0};
  CAM_lookAt(&eye, &origin, 0, &g_camera->world);
  HX_cameraUpdateView(g_camera);
  HX_cameraUpdateFrustum(g_camera);
  CAM_new(renderCamera, noTarget, 0, nullptr);
  return folder;
}

struct RecordedBatch {
  int32_t kind;
  uint32_t texSets;
  int32_t sortKey;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint32_t> colours;
  std::vector<float> coords;  // u, v per vertex when the batch has a set
};

// The batches queued into the current half since its swap.
inline std::vector<RecordedBatch> record() {
  std::vector<RecordedBatch> out;
  for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) {
    RecordedBatch r{b->kind, b->texSets, b->sortKey, {}, {}, {}};
    const uint8_t* base = PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset;
    for (uint32_t v = 0; v < b->written; ++v) {
      const uint8_t* p = base + static_cast<size_t>(v) * b->vertexSize;
      float xyz[3], uv[2];
      uint32_t colour;
      std::memcpy(xyz, p, sizeof xyz);
      std::memcpy(&colour, p + 12, 4);
      r.positions.insert(r.positions.end(), xyz, xyz + 3);
      r.colours.push_back(colour);
      if (b->texSets) {
        std::memcpy(uv, p + 16, sizeof uv);
        r.coords.insert(r.coords.end(), uv, uv + 2);
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Queues the recorded batches again; answers the vertices handed over.
inline uint64_t replay(const std::vector<RecordedBatch>& frame) {
  uint64_t vertices = 0;
  for (const RecordedBatch& b : frame) {
    HX_stateReset();
    const uint32_t n = static_cast<uint32_t>(b.colours.size());
    if (!HX_immBegin(b.kind, 0, n, b.texSets, nullptr, b.sortKey, 0, 0, __FILE__, __LINE__)) continue;
    for (uint32_t v = 0; v < n; ++v) {
      HX_immColourPacked(b.colours[v]);
      if (b.texSets) HX_immTexCoord(0, b.coords[2 * v], b.coords[2 * v + 1]);
      HX_immVertex(b.positions[3 * v], b.positions[3 * v + 1], b.positions[3 * v + 2]);
    }
    HX_immEnd();
    vertices += n;
  }
  return vertices;
}

// Vertices queued into the current half.
inline uint64_t queuedVertices() {
  uint64_t n = 0;
  for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) n += b->written;
  return n;
}

// Every frame's batches of a run.
using RecordedFrames = std::vector<std::vector<RecordedBatch>>;

// Runs `frames` frames of step(f), each on a fresh half, recording each.
template <class Step>
RecordedFrames recordFrames(int32_t frames, Step step) {
  RecordedFrames out;
  for (int32_t f = 0; f < frames; ++f) {
    HX_immSwapBuffers();
    step(f);
    out.push_back(record());
  }
  return out;
}

// The benchmark's side: each iteration runs `frames` frames of step(f), each
// on a fresh half; the counter "vertices/frame" tells what they queued.
template <class Step>
void benchFrames(benchmark::State& state, int32_t frames, Step step) {
  uint64_t vertices = 0;
  for (auto _ : state)
    for (int32_t f = 0; f < frames; ++f) {
      HX_immSwapBuffers();
      step(f);
      vertices += queuedVertices();
    }
  state.counters["vertices/frame"] =
      static_cast<double>(vertices) / static_cast<double>(state.iterations() * frames);
}

// The reference side: each iteration hands every recorded frame back to
// immediate mode, each on a fresh half.
inline void benchReplay(benchmark::State& state, const RecordedFrames& recorded) {
  uint64_t vertices = 0;
  for (auto _ : state)
    for (const std::vector<RecordedBatch>& frame : recorded) {
      HX_immSwapBuffers();
      vertices += replay(frame);
    }
  state.counters["vertices/frame"] =
      static_cast<double>(vertices) / static_cast<double>(state.iterations() * recorded.size());
}

}  // namespace immrec
