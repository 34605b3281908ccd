// One frame of skeletal animation for 64 skeletons of 60 bones: each plays a
// two-node slerp blend (the root node a TCB animation fading over a chained
// linear one), and every frame each animator is advanced and evaluated into
// bone matrices. The budget is 10% of a 16.7 ms frame, 1.67 ms for all 64:
// the counter "budget_share" is a frame's time over it, "per_skeleton_us" the
// cost of one skeleton. Argument 0 runs the fast matrix path (every bone
// inherits everything, unit scales), 1 the general path with its
// inherit-flag logic on the same skeletons. BM_BoneMatrices64 times the
// matrix paths alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"

namespace {

constexpr int kSkeletons = 64;
constexpr int kBones = 60;
constexpr float kLength = 60;
constexpr double kBudgetSeconds = 0.00167;

// A skeleton of 60 bones, three children per bone, keyed every `step`
// frames; the position and rotation tracks are TCB splines when `tcb`.
AnwAnim skeleton(float step, bool tcb, float phase) {
  AnwAnim a;
  a.length = kLength;
  a.xflg = true;
  a.xflgBits = 1;
  for (int i = 0; i < kBones; ++i) {
    AnwBone b;
    b.name = "bone" + std::to_string(i);
    b.parent = i ? (i - 1) / 3 : -1;
    for (float t = 0; t <= kLength; t += step) {
      const float angle = 0.3f * std::sin(0.1f * t + phase + 0.2f * static_cast<float>(i));
      AnwKey p;
      p.time = t;
      p.v[0] = 0.1f * static_cast<float>(i % 5);
      p.v[1] = 0.5f + 0.05f * std::cos(0.2f * t);
      p.v[2] = 0.02f * t;
      b.pos.push_back(p);
      AnwKey r;
      r.time = t;
      r.v[0] = std::sin(angle * 0.5f);
      r.v[1] = 0;
      r.v[2] = 0;
      r.v[3] = std::cos(angle * 0.5f);
      b.rot.push_back(r);
    }
    AnwKey s;
    s.v[0] = s.v[1] = s.v[2] = 1;
    b.scale.push_back(s);
    if (tcb) b.posFormat = b.rotFormat = 1;
    a.bones.push_back(b);
  }
  return a;
}

struct Scene {
  std::string folder;
  std::string previous;
  std::vector<Animator*> animators;

  explicit Scene(bool general) {
    previous = std::filesystem::current_path().string();
    folder = standalone::startFilesIn((std::filesystem::temp_directory_path() / "ember-bench-anim-XXXXXX").string());
    if (folder.empty()) std::abort();
    DEBUG_init();
    ENV_init();
    DEBUG_start();
    ENV_open();
    if (!ANM_init(0, 64, 16, kBones)) std::abort();
    if (!ANW_writeFile("tcb.ANI", ANW_build(skeleton(6, true, 0), AnwOptions())) ||
        !ANW_writeFile("linear.ANI", ANW_build(skeleton(2, false, 1), AnwOptions())))
      std::abort();
    ANM_setFrameTime(1.0f / 60);
    std::vector<std::string> names;
    for (int i = 0; i < kBones; ++i) names.push_back("bone" + std::to_string(i));
    std::vector<const char*> p;
    for (const auto& s : names) p.push_back(s.c_str());
    for (int k = 0; k < kSkeletons; ++k) {
      Animator* a = ANM_newAnimator(kBones, p.data(), nullptr, 0);
      AnimNode* root = ANM_newNode("tcb.ANI", 0, 30);
      AnimNode* under = ANM_newNode("linear.ANI", 0, 30);
      if (!a || !root || !under) std::abort();
      ANM_opInit(root->ops, ANM_OP_SLERP);
      root->ops->value = 0.5f;
      if (general) root->flags &= ~ANM_NF_INHERIT_ALL;
      ANM_setRootNode(a, root);
      ANM_chainAppend(a, root, under);
      ANM_nodeSetTime(root, static_cast<float>(k) * 0.7f);
      ANM_nodeSetTime(under, static_cast<float>(k) * 0.3f);
      if (ANM_matrixPath(a, root) != (general ? ANM_PATH_GENERAL : ANM_PATH_FAST)) std::abort();
      animators.push_back(a);
    }
  }
  ~Scene() {
    for (Animator* a : animators) ANM_freeAnimator(a);
    ANM_shutdown();
    ENV_close();
    DEBUG_shutdown();
    standalone::stopFiles();
    PF_setCurrentDir(previous.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void BM_Pose64Skeletons(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  for (auto _ : state) {
    for (Animator* a : scene.animators) {
      ANM_advance(a);
      ANM_evaluate(a);
    }
    benchmark::DoNotOptimize(scene.animators.back()->matrices[kBones - 1].m[3][0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSkeletons);
  state.counters["budget_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBudgetSeconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_skeleton_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSkeletons * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["budget_ms"] = kBudgetSeconds * 1000;
}
BENCHMARK(BM_Pose64Skeletons)->ArgName("general")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The matrix paths alone: the bone matrices of the 64 skeletons built from
// one evaluated pose, by the path the argument names.
void BM_BoneMatrices64(benchmark::State& state) {
  const bool general = state.range(0) != 0;
  Scene scene(general);
  ANM_evaluate(scene.animators.front());
  for (auto _ : state) {
    for (Animator* a : scene.animators) {
      for (int32_t b = 0; b < kBones; ++b) a->done[b] = 0;
      ANM_buildBoneMatrices(a, a->root, general ? ANM_PATH_GENERAL : ANM_PATH_FAST);
    }
    benchmark::DoNotOptimize(scene.animators.back()->matrices[kBones - 1].m[3][0]);
    benchmark::ClobberMemory();
  }
  state.counters["per_skeleton_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSkeletons * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoneMatrices64)->ArgName("general")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
