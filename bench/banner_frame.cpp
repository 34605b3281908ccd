// Waving banners through the effects' frame: 20 banners of 10 nodes and 20
// samples, each with two instances, their cloth moved every other frame and
// all 60 strips drawn, for 600 frames. Beside it, in the same run, the
// reference: the strips those 600 frames produced, recorded beforehand,
// handed to immediate mode batch by batch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "fx/sfx/banners.h"
#include "fx/sfx/sfx.h"
#include "fx_rig.h"
#include "ratio.h"
#include "shell/file/env.h"
#include "wim_writer.h"

namespace {

constexpr int32_t kBanners = 20;
constexpr int32_t kInstances = 2;
// Used for both the recording and the timed run, so the two benchmarks cover the same number of
// frames; change it in one place only.
constexpr int32_t kFrames = 600;

// Parameters not set here stay zero, because the struct is value-initialised first.
SfxBannerParams bannerLook() {
  SfxBannerParams p = {};
  p.length = 3;
  p.widthMin = 0.9f;
  p.widthMax = 1.1f;
  p.dispPerpMax = 0.3f;
  p.dispParrMax = 0.05f;
  p.dispLattMax = 0.05f;
  p.speedPerpMin = 0.05f;
  p.speedPerpMax = 0.1f;
  p.speedParrMin = p.speedLattMin = 0.0005f;
  p.speedParrMax = p.speedLattMax = 0.001f;
  p.weight = 0.01f;
  p.windSpeed = 8;
  p.brightness = 1;
  p.shadeIntensity = 1;
  p.opacity = 1;
  return p;
}

// Hanging upright and facing the camera at (x, y, z).
MTX facing(float x, float y, float z) {
  MTX m;
  // A quarter turn about x. The matrix starts uninitialised, so this call comes before the
  // position is written into row 3.
  MTX_rotationXYZ(1.5707964f, 0, 0, &m);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The constructor's order matters: effects memory and tables first, then the texture file and the
// FX variable, then the banners that look the texture up, and the recording last, once all strips
// exist.
struct Rig {
  immrec::RecordedFrames recorded;

  Rig() {
    const std::string folder = immrec::startFxRig("ember-bench-banner", {0, -12, 0});
    PART_memInit(1u << 20);
    PART_initTables();

    WimDesc d;
    d.width = d.height = 16;
    d.images = {WIM_solid(d, 0xffa02020)};
    const std::vector<uint8_t> bytes = WIM_write(d);
    std::filesystem::create_directories(folder + "/Flags");
    std::ofstream(folder + "/Flags/banner01.wim", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ENV_set("FX", folder.c_str());

    const SfxBannerParams params = bannerLook();
    for (int32_t k = 0; k < kBanners; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "banner%d", k);
      SfxBanner* b = SFX_bannerCreate(name, "banner01", 10, 20, &params,
                                      SFX_BANNER_ACTIVE | SFX_BANNER_USE_MATRIX | SFX_BANNER_GRAVITY);
      if (!b || !b->texture) std::abort();
      // Five columns by four rows, centred roughly on the origin: k = 7 is column 2, row 1, giving
      // x = 6.4 - 8 = -1.6 and z = 2.5 - 4 = -1.5.
      const float x = static_cast<float>(k % 5) * 3.2f - 8.0f, z = static_cast<float>(k / 5) * 2.5f - 4.0f;
      b->matrix = facing(x, 0, z);
      for (int32_t i = 0; i < kInstances; ++i) {
        std::snprintf(name, sizeof name, "banner%d_%d", k, i);
        // Each instance is shifted from its banner: the first by 0.3 in x and 2 in y, the second
        // by 0.6 and 4. Only the second is flipped.
        const MTX at = facing(x + 0.3f * static_cast<float>(i + 1), 2.0f * static_cast<float>(i + 1), z);
        SfxBannerInst* in = SFX_bannerInstCreate(b, name, nullptr, &at, i ? uint32_t{SFX_BANNER_FLIP_HORIZ} : 0u);
        if (!in || !in->texture) std::abort();
        in->brightness = 0.8f;
      }
    }
    // Runs the same SFX_frame that is timed later, so the recording also advances the banners,
    // which are not rebuilt afterwards.
    recorded = immrec::recordFrames(kFrames, [](int32_t) { SFX_frame(); });
  }
};

// Built on the first call and then shared, so whichever benchmark runs first pays for the set-up
// and the recording.
Rig& rig() {
  static Rig r;
  return r;
}

void BM_BannerFrames(benchmark::State& state) {
  // Called only for its effect: the banners must exist before SFX_frame is timed.
  rig();
  immrec::benchFrames(state, kFrames, [](int32_t) { SFX_frame(); });
}

// The argument is evaluated before benchReplay starts, which keeps building the rig out of the
// replay's timing.
void BM_PrecomputedStrips(benchmark::State& state) { immrec::benchReplay(state, rig().recorded); }

BENCHMARK(BM_BannerFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrecomputedStrips)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These strings must match the names of the registered benchmark functions.
  reporter.printRatios({{"BM_BannerFrames", "BM_PrecomputedStrips"}});
  benchmark::Shutdown();
  return 0;
}
