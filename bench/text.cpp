// Printing a paragraph of 200 characters word-wrapped in a box 300 units
// wide, in the demo tree's English font on the headless device, beside the
// same number of glyph quads written straight into one immediate-mode batch
// in the same run. Each iteration is one frame (the temporary batches start
// empty). The program ends by printing the ratio: layout cost over the bare
// batch.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "font_writer.h"
#include "headless_device.h"
#include "ratio.h"
#include "text_rig.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/draw/present.h"
#include "render/scene/context.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "streamfile.h"
#include "ui/text/font.h"
#include "ui/text/text.h"
#include "wim_writer.h"

namespace {

const char16_t kParagraph[] =
    u"The gate at the end of the bridge will not open while the guards still stand. Defeat them all, "
    u"then strike the seal with the axe; its runes glow red until the last guard falls. Hurry. Go now, quickly!";
static_assert(sizeof kParagraph / sizeof kParagraph[0] - 1 == 200, "a paragraph of 200 characters");

struct Rig {
  int32_t glyphs = 0;  // quads the print draws

  Rig() {
    int32_t scene = 0;
    bench::startTextRig("/tmp/ember-bench-text-XXXXXX", &scene);
    TEXT_setBox(1);
    TEXT_setWordWrap(1);
    TEXT_setBoxValues(20, 20, 300, 200);
    TEXT_print(20, 40, u"%s", kParagraph);
    for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i)
      glyphs += static_cast<int32_t>(b->written / 6);
    HX_immSwapBuffers();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_TextPrintWrapped(benchmark::State& state) {
  rig();
  for (auto _ : state) {
    HX_immSwapBuffers();
    TEXT_print(20, 40, u"%s", kParagraph);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareGlyphBatch(benchmark::State& state) {
  const int32_t glyphs = rig().glyphs;
  for (auto _ : state) {
    HX_immSwapBuffers();
    if (!HX_immBegin(HX_IMM_TRIANGLES, 1, 6 * static_cast<uint32_t>(glyphs), 1, nullptr, 200, 0, 0, __FILE__,
                     __LINE__))
      std::abort();
    for (int32_t g = 0; g < glyphs; ++g) {
      const float x = static_cast<float>(g % 50) * 0.01f, y = static_cast<float>(g / 50) * 0.05f;
      const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
      for (const auto& c : corners) {
        HX_immColour(1, 1, 1, 1);
        HX_immTexCoord(0, c[0] * 0.01f, c[1] * 0.01f);
        HX_immVertex2D(x + c[0] * 0.01f, y - c[1] * 0.05f);
      }
    }
    HX_immEnd();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TextPrintWrapped);
BENCHMARK(BM_BareGlyphBatch);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_TextPrintWrapped", "BM_BareGlyphBatch"}});
  std::printf("glyph quads per print: %d\n", rig().glyphs);
  benchmark::Shutdown();
  return 0;
}
