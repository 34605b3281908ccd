// Enemy particle effects on the particle engine: variant effects bound to the
// bones, the eye glow, dormant and activate, free, death puffs and the black
// portal.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/effects/effects_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyEffects = EffectsUp;

// Setting the shade variant starts two groups, the shade's and the eyes'. Becoming a champion must
// destroy both and also clear their flags and ids, or the record would point at groups that are
// gone.
TEST_F(EnemyEffects, AShadeBindsItsSystemsToTheBonesAndAChampionLosesThem) {
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_setShade(e, 1);
  EnemyEffectsRecord& fx = block(e)->effects;
  EXPECT_EQ(1, fx.active[ENEMY_FX_SHADE]);
  EXPECT_EQ(1, fx.active[ENEMY_FX_EYES]);
  // The ids are copied now because the record is zeroed by the champion step, and the copies are
  // what later shows that the groups themselves were destroyed.
  const uint16_t shade = fx.groups[ENEMY_FX_SHADE], eyes = fx.groups[ENEMY_FX_EYES];
  ASSERT_NE(group(shade), nullptr);
  ASSERT_NE(group(eyes), nullptr);
  HxPeSystem* arms = system(shade, "ShadeArms");
  ASSERT_NE(arms, nullptr);
  // The system as a whole hangs under the model's root; the bones come in one level lower, through
  // the links of its operators.
  EXPECT_EQ(MODEL_getRootLink(ext(e)->model), arms->link.parent);
  struct Case {
    const char* system;
    uint16_t op;
    const char* bone;
  };
  // Operator keys are unique only within their system: 30 is the right hand in ShadeArms but the
  // right foot in ShadeBack, and 26 is the left calf in ShadeBack but the head in ShadeHead. The
  // lookup therefore needs the system's id as well as the key.
  const Case cases[] = {{"ShadeArms", 25, "L Hand"},  {"ShadeArms", 30, "R Hand"},
                        {"ShadeBack", 26, "L Calf"},  {"ShadeBack", 30, "R Foot"},
                        {"ShadeHead", 26, "Head"},    {"ShadeHead", 27, "R Clavicle"}};
  for (const Case& c : cases) {
    HxPeSystem* s = system(shade, c.system);
    ASSERT_NE(s, nullptr) << c.system;
    HxPeOp* op = HX_PE_systemFindOp(engine_, static_cast<uint16_t>(s->id), c.op);
    ASSERT_NE(op, nullptr) << c.system << " " << c.op;
    EXPECT_EQ(node(e, c.bone), linkOf(op)->parent) << c.system << " " << c.op;
  }
  ENEMY_setChampion(e, 1);
  EXPECT_EQ(nullptr, group(shade));
  EXPECT_EQ(nullptr, group(eyes));
  EXPECT_EQ(0, fx.active[ENEMY_FX_SHADE] + fx.active[ENEMY_FX_EYES]);
  // The ids are unsigned, so the sum is 0 only if both are 0.
  EXPECT_EQ(0, fx.groups[ENEMY_FX_SHADE] + fx.groups[ENEMY_FX_EYES]);
}

TEST_F(EnemyEffects, EyeParticlesSitBesideTheHead) {
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  const float size = 0.3f;
  ENEMY_eyeGlowOn(e, size, 0.2f, 0.4f);
  const uint16_t eyes = block(e)->effects.groups[ENEMY_FX_EYES];
  struct Case {
    const char* system;
    float first, second;
  };
  // With a size of 0.3 the emitters sit at half the size and 0.05 farther out: -0.15 and -0.2 on
  // the left, 0.15 and 0.2 on the right.
  const Case cases[] = {{"EyeLeft", -size * 0.5f, -size * 0.5f - 0.05f},
                        {"EyeRight", size * 0.5f, 0.05f + size * 0.5f}};
  for (const Case& c : cases) {
    HxPeSystem* s = system(eyes, c.system);
    ASSERT_NE(s, nullptr);
    std::vector<HX_MTXLINK*> links;
    for (HxPeOp* op = s->firstOp; op; op = op->next) {
      // The links are gathered in operator order, so the first point emitter must be the inner
      // one; swapping the two in the effect file would fail the offsets below.
      if (op->kind == HX_PE_POINTEMITTERS) links.push_back(linkOf(op));
      if (op->kind == HX_PE_INITSCALESCALE) {
        EXPECT_FLOAT_EQ(0.2f, static_cast<HxPeInitScale*>(op->data)->min);
        EXPECT_FLOAT_EQ(0.4f, static_cast<HxPeInitScale*>(op->data)->max);
      }
    }
    ASSERT_EQ(2u, links.size());
    // Row 3 of the local matrix is the offset from the parent, which is the head, so the eyes
    // follow it when it moves.
    EXPECT_FLOAT_EQ(c.first, links[0]->local.m[3][0]) << c.system;
    EXPECT_FLOAT_EQ(c.second, links[1]->local.m[3][0]) << c.system;
    EXPECT_EQ(node(e, "Head"), links[0]->parent);
  }
  // A second call only redoes the attachment.
  ENEMY_eyeGlowOn(e, size, 0.2f, 0.4f);
  // The same id means that the group was kept; a new group on each call would pile up glows on one
  // head.
  EXPECT_EQ(eyes, block(e)->effects.groups[ENEMY_FX_EYES]);
}

TEST_F(EnemyEffects, DormantPausesAndActivateResumesTheGroups) {
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_setShade(e, 1);
  EnemyEffectsRecord& fx = block(e)->effects;
  g_enemySteps.effectsOff(e);
  EXPECT_EQ(0, fx.visible);
  // Dormancy only disables the groups. They still exist and the record keeps their ids, which is
  // how waking can enable the same ones again.
  EXPECT_EQ(0, group(fx.groups[ENEMY_FX_SHADE])->enabled);
  EXPECT_EQ(0, group(fx.groups[ENEMY_FX_EYES])->enabled);
  g_enemySteps.effectsOn(e);
  EXPECT_EQ(1, fx.visible);
  EXPECT_EQ(1, group(fx.groups[ENEMY_FX_SHADE])->enabled);
  EXPECT_EQ(1, group(fx.groups[ENEMY_FX_EYES])->enabled);
}

TEST_F(EnemyEffects, FreeingTheEnemyDestroysItsGroups) {
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_setFlame(e, 1);
  // The id is taken before the kill, since the enemy's block must not be read afterwards.
  const uint16_t flame = block(e)->effects.groups[ENEMY_FX_FLAME];
  ASSERT_NE(group(flame), nullptr);
  EXPECT_EQ(node(e, "R Calf"), linkOf(HX_PE_systemFindOp(
                                   engine_, static_cast<uint16_t>(system(flame, "FlameBack")->id), 31))
                                   ->parent);
  kill(e);
  EXPECT_EQ(nullptr, group(flame));
}

TEST_F(EnemyEffects, AnElectricEnemyDiesWithoutPuffsButLosesItsSparks) {
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_setElectric(e, 1);
  const uint16_t sparks = block(e)->effects.groups[ENEMY_FX_SPARKS];
  ASSERT_NE(group(sparks), nullptr);
  // Here the system itself is tied to a bone, unlike the shade's arms, which hang under the root.
  EXPECT_EQ(node(e, "Pelvis"), system(sparks, "skirt")->link.parent);
  ENEMY_deathEffects(e);
  EXPECT_EQ(nullptr, group(sparks));
  EXPECT_EQ(0, block(e)->effects.active[ENEMY_FX_SPARKS]);
  // The effects group holds one original of each puff, so a count of 1 means that no copy was made
  // for this death.
  EXPECT_EQ(1, countSystems("ShadePuff"));
  EXPECT_EQ(1, countSystems("FlamePuff"));
}

TEST_F(EnemyEffects, AShadeDiesWithPuffsPointingAwayFromItsKiller) {
  // The killer stands at y = -5 and the enemy at the origin, so the direction away from the killer
  // is (0, 1, 0) once normalised. The puff's z axis is expected to be exactly that.
  EntityRec* e = swordsman("e", 0.0f, 0.0f);
  EntityRec* killer = swordsman("k", 0.0f, -5.0f);
  ASSERT_TRUE(e && killer);
  ENEMY_setShade(e, 1);
  // The direction is worked out from this reference, so it has to be set before the death effects
  // run.
  ENEMY_refSet(&block(e)->killer, killer);
  ENEMY_deathEffects(e);
  // Two means the original plus one copy. The flame puff stays at 1 because a shade makes only its
  // own kind of puff.
  EXPECT_EQ(2, countSystems("ShadePuff"));
  EXPECT_EQ(2, countSystems("ShadePuff2"));
  EXPECT_EQ(1, countSystems("FlamePuff"));
  // The original and the copy have the same name, so the duplicate flag picks out the one made for
  // this death.
  HxPeSystem* puff = nullptr;
  for (HxPeSystem* s = group(g_enemyFx.group)->firstSystem; s; s = s->next)
    if (strcasecmp(s->name, "ShadePuff") == 0 && s->duplicate) puff = s;
  ASSERT_NE(puff, nullptr);
  EXPECT_EQ(1, puff->active);
  const MTX& m = puff->link.local;
  EXPECT_NEAR(0.0f, m.m[2][0], 1e-5f);
  EXPECT_NEAR(1.0f, m.m[2][1], 1e-5f);
  EXPECT_NEAR(0.0f, m.m[2][2], 1e-5f);
  // x = (0, 0, 1) x z and y = z x x.
  EXPECT_NEAR(-1.0f, m.m[0][0], 1e-5f);
  EXPECT_NEAR(0.0f, m.m[1][2] - 1.0f, 1e-5f);
  EXPECT_EQ(0, block(e)->effects.groups[ENEMY_FX_SHADE] + block(e)->effects.groups[ENEMY_FX_EYES]);
}

TEST_F(EnemyEffects, TheFettersDeathClosesThePortal) {
  EntityRec* e = swordsman("e", 2.0f, 3.0f);
  ASSERT_NE(e, nullptr);
  // The Fetter's rules by its type id alone.
  block(e)->type = ENEMY_TYPE_FETTER;
  ENEMY_deathEffects(e);
  // The type is put back at once, so that the rest of the test and the clean-up treat the entity
  // as the swordsman it was created as.
  block(e)->type = ENEMY_TYPE_SWORDMAN;
  // The size is asserted first because the lines below index the recorded lists.
  ASSERT_EQ(1u, rec_.groupsStarted.size());
  EXPECT_EQ("BlackSpawn", rec_.groupsStarted[0]);
  // The portal opens at the enemy's x and y, raised by 0.15.
  const MTX* m = rec_.refMatrices[0];
  EXPECT_FLOAT_EQ(2.0f, m->m[3][0]);
  EXPECT_FLOAT_EQ(3.0f, m->m[3][1]);
  EXPECT_FLOAT_EQ(0.15f, m->m[3][2]);
  // A spawn of the Fetter's intro opens it offset.
  EnemySpawnAnim* intro =
      ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, "$(GLOBAL)/chars/swordman/swordman_idle.ANI", "f_intro", 1);
  // The spawn record is attached only for this one call and taken off again, so the enemy does not
  // keep it afterwards.
  block(e)->spawnAnim = intro;
  ENEMY_spawnEffect(e);
  block(e)->spawnAnim = nullptr;
  // The list keeps the death's matrix at index 0, so the spawn's is the second entry.
  ASSERT_EQ(2u, rec_.refMatrices.size());
  EXPECT_FLOAT_EQ(0.5f, rec_.refMatrices[1]->m[3][0]);
  EXPECT_FLOAT_EQ(1.3f, rec_.refMatrices[1]->m[3][1]);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
