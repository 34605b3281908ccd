// The demo tree's effects draw the same whatever state was left pending
// before them. An output draws with the pending render state as it finds it
// (see AnOutputBeforeTheRenderStatesDrawsWithTheStateLeftBefore), so every
// system of these files that draws sets its own states first.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    HX_stateReset();
    leave();
    const uint32_t before = hx_immTemporaryCount(0);
    step(s);
    if (hx_immTemporaryCount(0) == before || !hx_PE_lastBatch()) return "";
    return describe(hx_PE_lastBatch()->state);
  }
};

TEST_F(DemoEffectStates, EverySystemThatDrawsSetsItsOwnStates) {
  const char* const files[] = {"global/FX/EnemyEffects.pea", "Rome/SoR/CX00/CX00.pea"};
  HX_TEXTURE* stray = HX_textureGet("stray");  // not on disk: the default texture
  for (const char* file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/" + file, std::ios::binary);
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

}  // namespace

}  // namespace EMBER_TEST_FILE
