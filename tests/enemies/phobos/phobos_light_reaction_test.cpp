// The closing fight's reaction to its light: when damaged ends, light 0 of
// the Phobos3 light set goes out before Phobos recovers, and the vanish
// follows.
#include <gtest/gtest.h>

#include "enemies/phobos/encounter_fixture.h"
#include "enemies/phobos/encounters.h"

namespace EMBER_TEST_FILE {

namespace {

class PhobosLightReaction : public PhobosEncounterUp {};

TEST_F(PhobosLightReaction, Phobos3sReactionPutsItsLightOut) {
  placeLight(1, 0.0f);
  PHOBOS_phobos3LightsInit();
  ArenaLightSet* lights = PHOBOS_globals()->arenaLights;
  ASSERT_NE(lights, nullptr);
  EntityRec* e = phobos(3);
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  BOSS_lightMark(lights, 0);
  d->previous = nullptr;
  d->current = d->table->states[BOSS_REACT];
  d->requests |= BOSS_RQ_HURT;
  d->current(e);
  d->previous = d->current;
  EXPECT_EQ(lights->lights[0].on, 1) << "on while damaged plays";
  atEnd(e);
  d->current(e);
  EXPECT_EQ(lights->lights[0].on, 0);
  atEnd(e);
  d->current(e);
  EXPECT_EQ(d->scriptState, PHOBOS_vanish);
  PHOBOS_phobos3LightsClose();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
