// The HUD's rings and icons: health units and overflow marks, the health
// fill following damage with its loss effect at the ring's tip, the health
// effects' particles starting there, every effect's particles where the HUD
// places it, a maximum health of 0, the magic rings, the context icon table
// and the magic icon.
#include "frontend/hud/hudrings.h"

#include <algorithm>

#include "frontend/hud/hud_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using HudRings = HudUp;

// The positions of a system's live particles.
std::vector<VEC3> liveParticles(const HxPeSystem* s) {
  std::vector<VEC3> out;
  for (uint32_t i = 0; s && s->life && s->pos && i < s->capacity; ++i)
    if (s->life[i] > 0.0f) out.push_back(s->pos[i]);
  return out;
}

TEST_F(HudRings, HealthUnitsShowTheOverflowMarksFromSixAndEleven) {
  struct Case {
    int32_t owned;  // health pickups owned: units = owned + 3
    bool h2, h3;
  };
  const Case cases[] = {{0, false, false}, {2, false, false}, {3, true, false},
                        {7, true, false},  {8, true, true},   {12, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owned);
    own(7, c.owned);
    frame(16);
    EXPECT_EQ(static_cast<uint32_t>(c.owned + 3), HUD_state()->healthUnits);
    EXPECT_EQ(c.h2, shown("H2OV"));
    EXPECT_EQ(c.h3, shown("H3OV"));
    EXPECT_NEAR((c.owned + 3) * 0.06666667f, ringFill(HUD_RING_HB11), 1e-6f);
  }
}

TEST_F(HudRings, DamageLowersTheShownFillBySixPercentAndTheLossEffectFollowsTheTip) {
  own(7, 3);  // 6 units: the full fill is 0.4
  for (int i = 0; i < 200; ++i) frame(16);
  ASSERT_NEAR(0.4f, HUD_state()->healthFill, 1e-5f);
  GAME_ext(player_)->health = 75.0f;  // 0.4 x 0.75 = 0.3
  float shownFill = HUD_state()->healthFill;
  int frames = 0;
  for (; frames < 100; ++frames) {
    frame(16);
    EXPECT_NEAR(0.3f, ringFill(HUD_RING_CH11), 1e-6f);
    const float now = HUD_state()->healthFill;
    if (now == 0.3f) break;
    EXPECT_NEAR(shownFill + (0.3f - shownFill) * 0.06f, now, 1e-6f);
    EXPECT_EQ(now, ringFill(HUD_RING_DB12));
    // The loss effect runs at the tip of 'DB12'; the gain effect ends.
    HxPeSystem* loss = effectSystem(HUD_EFFECT_HEALTH_LOSS);
    ASSERT_NE(nullptr, loss);
    EXPECT_TRUE(running(HUD_EFFECT_HEALTH_LOSS));
    EXPECT_FALSE(running(HUD_EFFECT_HEALTH_GAIN));
    VEC3 tip;
    UI_radialBarTip(static_cast<UiRadialBarData*>(HUD_screenState()->rings[HUD_RING_DB12]->data), &tip);
    EXPECT_FLOAT_EQ(tip.x, loss->link.local.m[3][0]);
    EXPECT_FLOAT_EQ(tip.y, loss->link.local.m[3][1]);
    shownFill = now;
  }
  // The last step was under 0.02 of distance: the fill snapped.
  EXPECT_GT(0.02f, shownFill - 0.3f);
  EXPECT_LT(frames, 100);
  frame(16);  // unchanged: the loss effect ends
  EXPECT_FALSE(running(HUD_EFFECT_HEALTH_LOSS));
}

// The health effects' particles leave the tip of 'DB12', the loss's as the
// fill falls and the gain's as it rises (drift of one unit a step down or up
// the screen), not the screen's corner.
TEST_F(HudRings, TheHealthEffectsParticlesStartAtTheRingsTip) {
  struct Case {
    const char* what;
    float from, to;  // the player's health of 100
    int32_t effect;
  };
  const Case cases[] = {{"loss", 100.0f, 75.0f, HUD_EFFECT_HEALTH_LOSS}, {"gain", 75.0f, 100.0f, HUD_EFFECT_HEALTH_GAIN}};
  own(7, 3);  // 6 units: the ring's tip stands left of its centre
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GAME_ext(player_)->health = c.from;
    for (int i = 0; i < 200; ++i) frame(16);
    GAME_ext(player_)->health = c.to;
    // The tips of the frames: each particle left one of them and has drifted
    // a unit a step along y since.
    const int32_t steps = 6;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < steps; ++i) {
      frame(16);
      VEC3 tip;
      UI_radialBarTip(static_cast<UiRadialBarData*>(HUD_screenState()->rings[HUD_RING_DB12]->data), &tip);
      minX = std::min(minX, tip.x), maxX = std::max(maxX, tip.x);
      minY = std::min(minY, tip.y), maxY = std::max(maxY, tip.y);
      HX_PE_update(engine_);
    }
    ASSERT_TRUE(running(c.effect));
    ASSERT_GT(minX, 400.0f);  // the ring's tip, far from the screen's corner
    const std::vector<VEC3> live = liveParticles(effectSystem(c.effect));
    ASSERT_FALSE(live.empty());
    for (const VEC3& p : live) {
      EXPECT_LE(minX - 0.01f, p.x);
      EXPECT_GE(maxX + 0.01f, p.x);
      EXPECT_LE(minY - static_cast<float>(steps), p.y);
      EXPECT_GE(maxY + static_cast<float>(steps), p.y);
    }
  }
}

// Every HUD effect emits where the HUD places its copy (the tip of a ring,
// the magic icon), whichever place that is.
TEST_F(HudRings, EveryEffectsParticlesStartWhereTheHudPlacesIt) {
  for (int32_t i = 0; i < HUD_EFFECTS; ++i) {
    SCOPED_TRACE(i);
    const float x = 300.0f + 20.0f * static_cast<float>(i), y = 150.0f;
    UI_setEffectPos(effect(i), x, y, 0.0f);
    UI_showObject(effect(i));
    const int32_t steps = 5;
    for (int s = 0; s < steps; ++s) HX_PE_update(engine_);
    const std::vector<VEC3> live = liveParticles(effectSystem(i));
    ASSERT_FALSE(live.empty());
    for (const VEC3& p : live) {
      EXPECT_NEAR(x, p.x, 0.01f);
      EXPECT_NEAR(y, p.y, static_cast<float>(steps));
    }
    UI_hideObject(effect(i));
  }
}

TEST_F(HudRings, AMaximumHealthOfZeroGivesAnEmptyFill) {
  GAME_ext(player_)->health = 50.0f;
  GAME_ext(player_)->maxHealth = 0.0f;
  frame(16);
  EXPECT_EQ(0.0f, ringFill(HUD_RING_CH11));
  EXPECT_FALSE(std::isnan(HUD_state()->healthFill));
}

TEST_F(HudRings, MagicRingsFillInTurnAndShowTheReadyEffects) {
  struct Case {
    float blood;  // of a limit of 10, with three magics owned
    float ring1, ring2, ring3;
    int32_t ready;  // the ready effect shown, -1 none
  };
  const Case cases[] = {
      {2.0f, 0.6f, 0.0f, 0.0f, -1},
      {5.0f, 1.0f, 0.5f, 0.0f, HUD_EFFECT_HERC},
      {25.0f / 3.0f, 1.0f, 1.0f, 0.5f, HUD_EFFECT_PLUTO},
      {10.0f, 1.0f, 1.0f, 1.0f, HUD_EFFECT_JOVE},
  };
  data_.ownedMagic = 2 | 4 | 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blood);
    data_.blood = c.blood;
    for (int i = 0; i < 400; ++i) frame(16);
    EXPECT_EQ(3.0f, HUD_state()->magicCount);
    EXPECT_NEAR(c.ring1, ringFill(HUD_RING_BRB1), 1e-4f);
    EXPECT_NEAR(c.ring2, ringFill(HUD_RING_BRB2), 1e-4f);
    EXPECT_NEAR(c.ring3, ringFill(HUD_RING_BRB3), 1e-4f);
    for (int32_t e = HUD_EFFECT_HERC; e <= HUD_EFFECT_JOVE; ++e)
      EXPECT_EQ(e == c.ready, running(e)) << e;
    EXPECT_TRUE(shown("BLOD"));
  }
  // Without magic the rings and effects go.
  data_.ownedMagic = 0;
  frame(16);
  EXPECT_EQ(0.0f, HUD_state()->magicFill);
  EXPECT_FALSE(UI_isObjectVisible(HUD_screenState()->rings[HUD_RING_BRB1]));
  EXPECT_FALSE(UI_isObjectVisible(effect(HUD_EFFECT_JOVE)));
  EXPECT_FALSE(running(HUD_EFFECT_JOVE));
}

TEST_F(HudRings, ContextMessagesShowTheIconOfTheLowestBit) {
  MSG_send("HUD_SET_CONTEXT", static_cast<void*>(player_), 3, 1);
  frame(16);
  EXPECT_TRUE(shown("ROPC"));
  MSG_send("HUD_SET_CONTEXT", static_cast<void*>(player_), 11, 1);
  frame(16);
  EXPECT_EQ(0x400u, HUD_state()->contextBits);
  EXPECT_TRUE(shown("USEI"));
  EXPECT_FALSE(shown("ROPC"));
  // Kind 5 and an unknown kind show nothing; a cleared value no bit.
  for (int32_t kind : {5, 16, 17, 99}) {
    MSG_send("HUD_SET_CONTEXT", static_cast<void*>(player_), kind, 1);
    frame(16);
    for (const char* id : {"BEAM", "KICK", "JUMP", "ROPC", "ROPS", "UNLO", "USEI", "LEV1", "LEV2", "KILL"})
      EXPECT_FALSE(UI_isObjectVisible(UI_findObject(UI_layoutId(id), UI_findScreen("hud")))) << kind << " " << id;
  }
  MSG_send("HUD_SET_CONTEXT", static_cast<void*>(player_), 18, 1);
  frame(16);
  EXPECT_TRUE(shown("KILL"));
  MSG_send("HUD_REMOVE_CONTEXT", static_cast<void*>(player_));
  frame(16);
  EXPECT_EQ(HUD_CONTEXT_NONE, HUD_state()->contextBits);
  EXPECT_FALSE(shown("KILL"));
  MSG_send("HUD_SET_CONTEXT", static_cast<void*>(player_), 4, 0);
  EXPECT_EQ(0u, HUD_state()->contextBits);
}

TEST_F(HudRings, TheContextSearchStopsAtTheSilentBits) {
  EXPECT_EQ(UI_objectId("JUMP"), HUD_contextIcon(0x1 | 0x400));
  EXPECT_EQ(0u, HUD_contextIcon(0x10 | 0x400));
  EXPECT_EQ(0u, HUD_contextIcon(0x8000 | 0x20000));
  EXPECT_EQ(UI_objectId("USEI"), HUD_contextIcon(0x2000));
  EXPECT_EQ(0x10000u, HUD_contextBit(42));
  EXPECT_EQ(0x40000u, HUD_contextBit(17));
}

TEST_F(HudRings, TheMagicIconShowsTheKind) {
  for (int32_t kind : {1, 2, 3, 0}) {
    SCOPED_TRACE(kind);
    MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), kind);
    frame(16);
    EXPECT_EQ(kind != 0, shown("MAGI"));
    EXPECT_EQ(kind == 1, shown("HERC"));
    EXPECT_EQ(kind == 2, shown("PLUT"));
    EXPECT_EQ(kind == 3, shown("JOVE"));
  }
}

TEST_F(HudRings, ThePlayerLevelRefreshReadsTheMagicBits) {
  struct Case {
    uint32_t bits;
    float count;
  };
  for (const Case& c : {Case{0, 0.0f}, Case{2, 1.0f}, Case{4 | 2, 2.0f}, Case{8, 3.0f}, Case{1, 0.0f}}) {
    data_.ownedMagic = c.bits;
    HUD_refreshPlayerLevel(player_);
    EXPECT_EQ(c.count, HUD_state()->magicCount) << c.bits;
    EXPECT_EQ(c.count > 0.0f, UI_isObjectVisible(HUD_screenState()->rings[HUD_RING_BRB1]) != 0) << c.bits;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
