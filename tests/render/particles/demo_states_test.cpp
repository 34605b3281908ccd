// The demo tree's effects draw the same whatever state was left pending
// before them. An output draws with the pending render state as it finds it
// (see AnOutputBeforeTheRenderStatesDrawsWithTheStateLeftBefore), so every
// system of every effect file of the tree that draws sets its own states
// first; and every system that draws is textured, and what it draws at its
// quads' corners leaves the frame as it was, so that its particles are round
// and soft, not squares.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_writer.h"
#include "platform/gfx.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/texture.h"
#include "render/particle_fixture.h"
#include "shell/file/env.h"

namespace EMBER_TEST_FILE {

namespace {

// The fields of the record a particle batch is drawn with.
std::string describe(const HX_RENDERSTATE& s) {
  std::ostringstream o;
  o << "blend " << s.blendMode << " zTest " << s.zTest << " zWrite " << s.zWrite << " alphaTest " << s.alphaTest
    << " cull " << s.cullMode << " lighting " << s.lighting << " fog " << s.fog << " texture "
    << static_cast<const void*>(s.stages[0].texture);
  return o.str();
}

void collect(HxPeGroup* g, std::vector<HxPeSystem*>* out) {
  for (; g; g = g->next) {
    for (HxPeSystem* s = g->firstSystem; s; s = s->next) out->push_back(s);
    collect(g->firstChild, out);
  }
}

class DemoEffectStates : public Particles {
 protected:
  // The batch state of one step of `s` with one live particle, after
  // `leave` set the pending state; empty when the system drew nothing.
  template <typename Fn>
  std::string drawnAfter(HxPeSystem* s, Fn leave) {
    HX_PE_systemFreeStreams(s);
    s->active = 1;
    HX_PE_systemAllocStreams(s);
    place(s, 0, {0, 0, 0}, {0, 0, 1});
    HX_immSwapBuffers();  // a new frame: the temporary batches of the last are given back
    HX_stateReset();
    leave();
    const uint32_t before = hx_immTemporaryCount(0);
    step(s);
    if (hx_immTemporaryCount(0) == before || !hx_PE_lastBatch()) return "";
    return describe(hx_PE_lastBatch()->state);
  }
  // The systems of an effect file, parsed; none (a failure noted) when the
  // file cannot be read or parsed.
  std::vector<HxPeSystem*> systemsOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HxPeGroup* g = in.good() ? parse(text) : nullptr;
    EXPECT_NE(nullptr, g) << file;
    std::vector<HxPeSystem*> systems;
    collect(g, &systems);
    return systems;
  }
};

bool endsWith(const std::string& f, const char* tail) {
  return f.size() >= std::strlen(tail) && f.compare(f.size() - std::strlen(tail), std::string::npos, tail) == 0;
}

// Every effect file of the demo tree: ".pea" in any letter case, in any folder.
std::vector<std::string> demoEffectFiles() {
  std::vector<std::string> files;
  const std::filesystem::path root = std::filesystem::path(EMBER_TEST_DATA) / ".." / ".." / "data";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && ext == ".pea") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every line of the tree's effect files is read whole: no key or word of
// them is passed over (their textures are not here).
TEST_F(DemoEffectStates, EveryEffectFileIsReadWithoutAWord) {
  for (const std::string& file : demoEffectFiles()) {
    testing::internal::CaptureStderr();
    systemsOf(file);
    std::istringstream said(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(said, line);) EXPECT_NE(0u, line.rfind("effect: ", 0)) << file << ": " << line;
  }
}

TEST_F(DemoEffectStates, EverySystemThatDrawsSetsItsOwnStates) {
  const std::vector<std::string> files = demoEffectFiles();
  // The walk finds the files wherever they lie, whatever their letter case.
  const auto found = [&](const char* tail) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return endsWith(f, tail); });
  };
  for (const char* tail : {"FX/greenhouse.PEA", "FX/sky.pea", "CX00/CX00.pea", "PEA/HUD.pea", "breakables/plutoSwitch.pea"})
    EXPECT_TRUE(found(tail)) << tail;
  HX_TEXTURE* stray = HX_textureGet("stray");  // not on disk: the default texture
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::vector<HxPeSystem*> systems = systemsOf(file);
    ASSERT_FALSE(systems.empty());
    int32_t drawn = 0;
    for (HxPeSystem* s : systems) {
      SCOPED_TRACE(s->name);
      // What a subtracting, depth-writing effect before it leaves, and what
      // an untextured multiplying one leaves.
      const std::string afterA = drawnAfter(s, [&] {
        HX_stateSetBlendMode(7);
        HX_stateZWriteOn();
        HX_stateSetTexture(0, stray);
      });
      const std::string afterB = drawnAfter(s, [] {
        HX_stateSetBlendMode(1);
        HX_stateZWriteOff();
        HX_stateSetTexture(0, nullptr);
      });
      EXPECT_EQ(afterA, afterB);
      drawn += !afterA.empty();
    }
    EXPECT_GT(drawn, 0);
  }
  HX_textureRelease(stray);
}

// The top-left texel of a texture's first level as (red, green, blue,
// alpha), read from the device's copy in its own format (32-bit colour, or
// the blocks the loader compressed it into); false for other formats.
bool cornerTexel(HX_TEXTURE* t, uint8_t out[4]) {
  auto* texture = static_cast<PfGfxTexture*>(t->deviceTexture);
  PfGfxSurfaceDesc desc;
  if (!texture || PF_gfxTextureGetLevelDesc(texture, 0, &desc) != PF_GFX_OK) return false;
  if (desc.format != PF_GFX_FMT_A8R8G8B8 && desc.format != PF_GFX_FMT_DXT5) return false;
  PfGfxLockedRect locked;
  if (PF_gfxTextureLockRect(texture, 0, &locked, nullptr, PF_GFX_LOCK_READONLY) != PF_GFX_OK) return false;
  const auto* b = static_cast<const uint8_t*>(locked.bits);
  if (desc.format == PF_GFX_FMT_A8R8G8B8) {
    out[0] = b[2], out[1] = b[1], out[2] = b[0], out[3] = b[3];
  } else {
    // The first block: eight bytes of alpha (two ends, three bits a texel),
    // then two 5:6:5 colour ends and two bits a texel; the texel is the first.
    const int a0 = b[0], a1 = b[1], ai = b[2] & 7;
    if (ai < 2) out[3] = static_cast<uint8_t>(ai ? a1 : a0);
    else if (a0 > a1) out[3] = static_cast<uint8_t>(((8 - ai) * a0 + (ai - 1) * a1) / 7);
    else out[3] = static_cast<uint8_t>(ai == 6 ? 0 : ai == 7 ? 255 : ((6 - ai) * a0 + (ai - 1) * a1) / 5);
    const int c[2] = {b[8] | b[9] << 8, b[10] | b[11] << 8}, ci = b[12] & 3;
    const int bits[3] = {5, 6, 5}, shift[3] = {11, 5, 0};
    for (int k = 0; k < 3; k++) {
      const int mask = (1 << bits[k]) - 1;
      const int e0 = (c[0] >> shift[k] & mask) * 255 / mask, e1 = (c[1] >> shift[k] & mask) * 255 / mask;
      const int v = ci == 0 ? e0 : ci == 1 ? e1 : ci == 2 ? (2 * e0 + e1) / 3 : (e0 + 2 * e1) / 3;
      out[k] = static_cast<uint8_t>(v);
    }
  }
  PF_gfxTextureUnlockRect(texture, 0);
  return true;
}

// Whether a quad's corner, where the texture has faded out, leaves the frame
// as it was under the blend mode: what it adds or takes is the texel's colour
// (by one, by its alpha or by the frame), what it lays over is weighed by
// its alpha, what it multiplies by is white.
bool rimLeavesTheFrame(int32_t blend, const uint8_t t[4]) {
  const bool black = t[0] == 0 && t[1] == 0 && t[2] == 0;
  const bool white = t[0] == 255 && t[1] == 255 && t[2] == 255;
  switch (blend) {
    case 1: return white;                       // frame x colour
    case 6: case 7: case 10: return black;      // frame +/- colour, frame + frame x colour
    case 8: return t[3] == 0;                   // laid over by alpha
    case 11: return black || t[3] == 0;         // frame + colour x alpha
    default: return false;                      // drawn opaque, or a mode no effect of the tree asks for
  }
}

// A particle is a quad; a texture gives it its round, soft shape only if
// what the quad's corners draw leaves the frame as it was. Untextured, every
// particle is a hard square; a glow whose colour stays white to its rim and
// fades in alpha alone, added by one (BLEND:ADD), is one too: a cluster of
// them is a jagged slab. Every system of the demo tree that draws is drawn
// with the textures the tree holds and judged at its texture's corner.
TEST_F(DemoEffectStates, EverySystemThatDrawsLeavesTheFrameAsItWasAtItsQuadsCorners) {
  std::string error;
  const std::string source = std::string(EMBER_TEST_DATA) + "/../../data";
  for (const char* folder : {"global/FX/Textures", "global/UI/newUI/PEA"})
    ASSERT_EQ(1, DEMO_writeUnder(source, dir_ + "/data", folder, &error)) << error;
  ENV_set("GLOBAL", (dir_ + "/data/global").c_str());
  ENV_set("FX", "$(GLOBAL)/FX");
  ENV_set("UI", "$(GLOBAL)/UI");
  HX_TEXTURE* stray = HX_textureGet("stray");  // not on disk: the default texture
  int32_t judged = 0;
  for (const std::string& file : demoEffectFiles()) {
    SCOPED_TRACE(file);
    for (HxPeSystem* s : systemsOf(file)) {
      SCOPED_TRACE(s->name);
      if (drawnAfter(s, [] {}).empty()) continue;
      const HX_RENDERSTATE& state = hx_PE_lastBatch()->state;
      HX_TEXTURE* texture = state.stages[0].texture;
      EXPECT_NE(nullptr, texture) << "drawn untextured: every particle a hard square";
      if (!texture) continue;
      EXPECT_NE(stray, texture) << "names a texture the tree does not hold";
      if (texture == stray) continue;
      EXPECT_EQ(1, state.stages[0].stageOp) << "judged as texture x particle colour";
      uint8_t texel[4];
      ASSERT_TRUE(cornerTexel(texture, texel)) << texture->name;
      EXPECT_TRUE(rimLeavesTheFrame(state.blendMode, texel))
          << texture->name << " blend " << state.blendMode << " corner " << int{texel[0]} << "," << int{texel[1]}
          << "," << int{texel[2]} << "," << int{texel[3]};
      judged++;
    }
  }
  EXPECT_GT(judged, 10);
  HX_textureRelease(stray);
}

// The effects of the boss fights (the player's magic, Phobos's and Diemos's
// shrouds) draw soft sprites: each system that draws names its texture, so
// that no particle is drawn as a hard-edged square, whatever texture was
// left pending before it.
TEST_F(DemoEffectStates, TheFightsEffectsDrawTexturedSprites) {
  const std::vector<std::string> files = demoEffectFiles();
  for (const char* tail : {"FX/dorranMagic.pea", "FX/phobos.pea", "FX/diemos.pea"}) {
    SCOPED_TRACE(tail);
    const auto file =
        std::find_if(files.begin(), files.end(), [&](const std::string& f) { return endsWith(f, tail); });
    ASSERT_NE(files.end(), file);
    int32_t drawn = 0;
    for (HxPeSystem* s : systemsOf(*file)) {
      const std::string after = drawnAfter(s, [] { HX_stateSetTexture(0, nullptr); });
      if (after.empty()) continue;
      ++drawn;
      EXPECT_NE(nullptr, hx_PE_lastBatch()->state.stages[0].texture) << s->name << ": " << after;
    }
    EXPECT_GT(drawn, 0);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
