// The variant effects on the demo tree's own enemies: every type's character
// and the effect file as the demo writer makes them, placed where the game
// looks for them. Shade, flame and electric enemies of every type bind each
// emitter of their effects to a node of their own model (the root when the
// rig lacks the node the effect names), so the first particles start at the
// enemy and none at the world's origin.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_writer.h"
#include "enemies/effects/effects.h"
#include "enemies/types/fetter.h"
#include "enemies/types/type_fixture.h"
#include "game/main/gamestate.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"

namespace EMBER_TEST_FILE {

namespace {

// Farther than this from the enemy's root a first particle is not the
// enemy's: the figures stand below 2 units and the effects rise slowly.
constexpr float kNearTheEnemy = 3.0f;
// Where the enemies stand, well away from the world's origin.
constexpr float kAtX = 20.0f, kAtY = 30.0f;

class DemoEnemyEffects : public TypeUp {
 protected:
  void beforeClassInit() override {
    engine_ = HX_PE_engineCreate();
    IV_mainState.particleEngine = engine_;
    std::string error;
    ASSERT_EQ(1, DEMO_writeUnder(source(), tree(), "global/FX/EnemyEffects.pea", &error)) << error;
    std::filesystem::create_directories(path("FX"));
    std::filesystem::copy_file(tree() + "/global/FX/EnemyEffects.pea", path("FX/EnemyEffects.pea"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void SetUp() override {
    TypeUp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(0, g_enemyFx.group);
    // The demo tree's characters in place of the fixture's swordsman.
    std::string error;
    ASSERT_EQ(1, DEMO_writeUnder(source(), tree(), "global/chars/", &error)) << error;
    std::filesystem::remove_all(path("chars"));
    std::filesystem::copy(tree() + "/global/chars", path("chars"), std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    TypeUp::TearDown();
    IV_mainState.particleEngine = nullptr;
    if (engine_) HX_PE_engineDestroy(engine_);
    engine_ = nullptr;
  }

  static std::string source() { return std::string(EMBER_TEST_DATA) + "/../../data"; }
  std::string tree() { return path("demotree"); }

  HxPeEngine* engine_ = nullptr;
};

// The link, or one of the links it hangs under, is `node`.
bool under(const HX_MTXLINK* link, const HX_MTXLINK* node) {
  for (; link; link = link->parent)
    if (link == node) return true;
  return false;
}

// Every emitter of the group's systems hangs under the enemy's root; every
// live particle is near the enemy. Answers what is wrong, empty when
// nothing; counts the live particles.
std::string checkGroup(HxPeEngine* pe, uint16_t id, HX_MODEL* model, int32_t* live) {
  const HxPeGroup* g = id ? HX_PE_groupFind(pe, id) : nullptr;
  if (!g) return "";
  const HX_MTXLINK* root = MODEL_getRootLink(model);
  const VEC3 at = {root->world.m[3][0], root->world.m[3][1], root->world.m[3][2]};
  std::string faults;
  for (const HxPeSystem* s = g->firstSystem; s; s = s->next) {
    for (HxPeOp* op = s->firstOp; op; op = op->next) {
      const HX_MTXLINK* link = HX_PE_opLink(op);
      if (link && !under(link, root))
        faults += std::string(s->name) + " operator " + std::to_string(op->key) + " follows no node; ";
    }
    for (uint32_t i = 0; s->life && i < s->capacity; ++i) {
      if (s->life[i] <= 0.0f) continue;
      ++*live;
      const VEC3& p = s->pos[i];
      const VEC3 d = {p.x - at.x, p.y - at.y, p.z - at.z};
      const float away = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (away > kNearTheEnemy) {
        faults += std::string(s->name) + " particle at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                  std::to_string(p.z) + "); ";
        break;
      }
    }
  }
  return faults;
}

TEST_F(DemoEnemyEffects, EveryVariantEmitterFollowsANodeAndItsParticlesStartAtTheEnemy) {
  struct Variant {
    const char* name;
    void (*set)(EntityRec*, int32_t);
    int32_t effect;
  };
  const Variant variants[] = {{"shade", ENEMY_setShade, ENEMY_FX_SHADE},
                              {"flame", ENEMY_setFlame, ENEMY_FX_FLAME},
                              {"electric", ENEMY_setElectric, ENEMY_FX_SPARKS}};
  int32_t made = 0;
  for (int32_t type = 0; type < 16; ++type) {
    const EnemyTypeInfo* info = ENEMY_typeInfo(type);
    if (!info || !info->hasClass) continue;
    const char* cls = ENEMY_classNameFromType(type);
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(cls) + " " + v.name);
      EntityRec* e = make("demo", cls);
      ASSERT_NE(nullptr, e);
      ASSERT_NE(nullptr, ext(e)->model) << "the demo tree has no figure of the type";
      placeAt(e, kAtX, kAtY);
      v.set(e, 1);
      HX_MODEL* model = ext(e)->model;
      ASSERT_NE(nullptr, model);
      // The champion Fetter shows no variant effect; every other type does.
      const EnemyEffectsRecord& fx = block(e)->effects;
      if (block(e)->champion == 0) {
        EXPECT_NE(0, fx.groups[v.effect]);
        ++made;
      }
      HX_mtxLinkUpdate(MODEL_getRootLink(model));
      for (int32_t step = 0; step < 3; ++step) HX_PE_update(engine_);
      int32_t live = 0;
      std::string faults;
      for (int32_t which = 0; which < ENEMY_FX_COUNT; ++which)
        faults += checkGroup(engine_, fx.groups[which], model, &live);
      if (const FetterState* f = FETTER_state(e)) faults += checkGroup(engine_, f->group, model, &live);
      EXPECT_EQ("", faults);
      if (block(e)->champion == 0) {
        EXPECT_GT(live, 0) << "no particle to look at";
      }
      kill(e);
    }
  }
  EXPECT_EQ(30, made);  // ten types of three variants each
}

}  // namespace

}  // namespace EMBER_TEST_FILE
