// Loading textures through the renderer on the headless device: a 512x512
// A8R8G8B8 ".wim" of four levels (compression off, then on: DXT5 encoding of
// every level) and a 512x512 32-bit TGA through the image role, beside the
// reference of reading the same ".wim" file's bytes alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/gfx.h"
#include "platform/window.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/device/options.h"
#include "render/resources/database.h"
#include "render/resources/texture.h"
#include "shell/core/memory.h"
#include "headless_device.h"
#include "standalone.h"
#include "wim_writer.h"

namespace {

struct Rig {
  std::string dir;

  // Works in a fixed order: the folder, the memory, the two configure calls, the locks, the two
  // init calls and then the renderer. The input files are written last, before any load is timed.
  Rig() {
    dir = "/tmp/ember-bench-tex-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so dir holds the real folder name from here
    // on.
    if (!mkdtemp(dir.data()) || !PF_setCurrentDir(dir.c_str())) std::abort();
    standalone::prepareMemory(PF_allocRoot, 96u << 20);
    FILE_configure();
    sysfile_configure();
    standalone::startLocksAndMemory();
    FILE_init();
    sysfile_init();
    standalone::startHeadlessRenderer(64u << 20);

    WimDesc d;
    d.format = PF_GFX_FMT_A8R8G8B8;
    d.width = d.height = 512;
    // Halving from 512, the levels are 512, 256, 128 and 64 pixels wide.
    d.levels = 4;
    d.images.push_back(WIM_pattern(d, 7));
    write("big.wim", WIM_write(d));
    std::vector<uint32_t> px(512 * 512);
    // The multiplication scatters the colours from pixel to pixel, and the OR sets each alpha byte
    // to 255.
    for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
    write("image.tga", TGA_write32(512, 512, px, false));
  }
  void write(const char* name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void load(benchmark::State& state, const char* name, int compression) {
  Rig& r = rig();
  // The defaults come first: they clear what an earlier benchmark set, and would undo the
  // compression choice if called after it.
  hx_optionsDefaults();
  HX_setTextureCompression(compression);
  const std::string full = r.dir + "/" + name;
  for (auto _ : state) {
    // The name carries no extension: "big" leads to the ".wim" and "image" to the TGA.
    HX_TEXTURE* t = HX_textureGet(full.c_str());
    benchmark::DoNotOptimize(t->deviceTexture);
    HX_textureRelease(t);
    HX_textureRelease(t);
  }
}

void BM_ReadWimBytes(benchmark::State& state) {
  Rig& r = rig();
  const std::string file = r.dir + "/big.wim";
  for (auto _ : state) {
    uint32_t size = 0;
    uint8_t* data = hx_textureFileData(file.c_str(), &size);
    benchmark::DoNotOptimize(data);
    // Freed in every iteration under the same name it was read with, so memory does not build up
    // over the run.
    hx_textureFileFree(file.c_str(), data);
  }
}
void BM_LoadWim(benchmark::State& state) { load(state, "big", 0); }
void BM_LoadWimCompressed(benchmark::State& state) { load(state, "big", 1); }
void BM_LoadTga(benchmark::State& state) { load(state, "image", 0); }

}  // namespace

BENCHMARK(BM_ReadWimBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWimCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTga)->Unit(benchmark::kMillisecond);
