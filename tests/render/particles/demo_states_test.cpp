// The demo tree's effects draw the same whatever state was left pending
// before them. An output draws with the pending render state as it finds it
// (see AnOutputBeforeTheRenderStatesDrawsWithTheStateLeftBefore), so every
// system of every effect file of the tree that draws sets its own states
// first.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/texture.h"
#include "render/particle_fixture.h"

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
};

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

TEST_F(DemoEffectStates, EverySystemThatDrawsSetsItsOwnStates) {
  const std::vector<std::string> files = demoEffectFiles();
  // The walk finds the files wherever they lie, whatever their letter case.
  const auto found = [&](const char* tail) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& f) {
      return f.size() >= std::strlen(tail) && f.compare(f.size() - std::strlen(tail), std::string::npos, tail) == 0;
    });
  };
  for (const char* tail : {"FX/greenhouse.PEA", "FX/sky.pea", "CX00/CX00.pea", "PEA/HUD.pea", "breakables/plutoSwitch.pea"})
    EXPECT_TRUE(found(tail)) << tail;
  HX_TEXTURE* stray = HX_textureGet("stray");  // not on disk: the default texture
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HxPeGroup* g = parse(text);
    ASSERT_NE(nullptr, g);
    std::vector<HxPeSystem*> systems;
    collect(g, &systems);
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

// The effects of the boss fights (the player's magic, Phobos's and Diemos's
// shrouds) draw soft sprites: each system that draws names its texture, so
// that no particle is drawn as a hard-edged square, whatever texture was
// left pending before it.
TEST_F(DemoEffectStates, TheFightsEffectsDrawTexturedSprites) {
  const std::vector<std::string> files = demoEffectFiles();
  for (const char* tail : {"FX/dorranMagic.pea", "FX/phobos.pea", "FX/diemos.pea"}) {
    SCOPED_TRACE(tail);
    const auto file = std::find_if(files.begin(), files.end(), [&](const std::string& f) {
      return f.size() >= std::strlen(tail) && f.compare(f.size() - std::strlen(tail), std::string::npos, tail) == 0;
    });
    ASSERT_NE(files.end(), file);
    std::ifstream in(*file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HxPeGroup* g = parse(text);
    ASSERT_NE(nullptr, g);
    std::vector<HxPeSystem*> systems;
    collect(g, &systems);
    int32_t drawn = 0;
    for (HxPeSystem* s : systems) {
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
