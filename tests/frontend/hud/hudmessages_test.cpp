// The HUD's messages: enabling with the HUD setting and the lock, the magic
// help shown once per kind, the pickup rows with their notices, once-only
// help bits and key slots, level-up notices, and the shut-down that removes
// every handler and message and returns what the HUD took.
#include "frontend/hud/hud.h"

#include <strings.h>

#include "frontend/hud/hud_fixture.h"
#include "shell/core/memory.h"
#include "render/draw/imm.h"
#include "render/particles/opdata.h"
#include "render/scene/context.h"
#include "ui/core/uisystem.h"
#include "ui/ui_sound_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using HudMessages = HudUp;

bool isShown(const std::string& overlay, const std::string& want) { return strcasecmp(overlay.c_str(), want.c_str()) == 0; }

TEST_F(HudMessages, TheHudSettingZeroKeepsTheHudHidden) {
  MSG_send("HUD_DISABLE", static_cast<void*>(player_));
  EXPECT_EQ(0, HUD_state()->enabled);
  EXPECT_FALSE(shown("BLOD"));
  IV_settings.hud = 0;
  MSG_send("HUD_ENABLE", static_cast<void*>(player_));
  EXPECT_EQ(0, HUD_state()->enabled);
  EXPECT_FALSE(shown("BLOD"));
  IV_settings.hud = 1;
  MSG_send("HUD_ENABLE", static_cast<void*>(player_));
  EXPECT_EQ(1, HUD_state()->enabled);
  EXPECT_TRUE(shown("BLOD"));
}

TEST_F(HudMessages, ALockedHudIgnoresDisableAndHidesOnEnable) {
  MSG_send("HUD_LOCK", static_cast<void*>(player_));
  MSG_send("HUD_DISABLE", static_cast<void*>(player_));
  EXPECT_EQ(1, HUD_state()->enabled);
  EXPECT_TRUE(shown("BLOD"));
  // Unlock, disable, lock again: enabling now hides and stays disabled.
  MSG_send("HUD_UNLOCK", static_cast<void*>(player_));
  MSG_send("HUD_DISABLE", static_cast<void*>(player_));
  MSG_send("HUD_LOCK", static_cast<void*>(player_));
  UI_showScreenObjects(UI_findScreen("hud"));
  MSG_send("HUD_ENABLE", static_cast<void*>(player_));
  EXPECT_EQ(0, HUD_state()->enabled);
  EXPECT_FALSE(shown("BLOD"));
  MSG_send("HUD_UNLOCK", static_cast<void*>(player_));
  MSG_send("HUD_ENABLE", static_cast<void*>(player_));
  EXPECT_EQ(1, HUD_state()->enabled);
}

// The HUD with an interface bank of its two cues, long enough to stay in
// use through a test.
class HudSound : public HudUp {
 protected:
  SoundBank* interfaceBank() override {
    uisound::writeBank("hudbank", {"ScreenForward", "UpDown"}, 80000);
    uisound::start();
    SoundBank* bank = SOUND_loadResidentBank("hudbank");
    EXPECT_NE(nullptr, bank);
    return bank;
  }
  // The bank goes with the interface; the sound thread ends on the real clock.
  void TearDown() override {
    HUD_shutdown();
    UI_shutdown();
    PF_clockSetManual(0);
    uisound::stop();
    PF_clockSetManual(1);
    HudUp::TearDown();
  }
};

TEST_F(HudSound, ANewMagicKindPlaysItsSoundOnce) {
  MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), 1);
  EXPECT_EQ(1, uisound::voicesInUse(true));
  MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), 1);
  EXPECT_EQ(1, uisound::voicesInUse(true));
  MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), 2);
  EXPECT_EQ(2, uisound::voicesInUse(true));
  MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), 11, 0);
  EXPECT_EQ(3, uisound::voicesInUse(true));
}

TEST_F(HudMessages, TheMagicHelpShowsOncePerKind) {
  MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), 2);
  EXPECT_TRUE(isShown(shownOverlay(), "magic")) << shownOverlay();
  EXPECT_EQ(0x2u, IV_appliedOptions.optionFlags);
  UI_dismissOverlay();
  // The same kind again: no overlay; the bit stays as it is.
  MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), 2);
  EXPECT_EQ("", shownOverlay());
  // Another kind and back: the help of kind 2 was shown before.
  MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), 3);
  EXPECT_EQ(0x6u, IV_appliedOptions.optionFlags);
  UI_dismissOverlay();
  MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), 2);
  EXPECT_EQ("", shownOverlay());
  EXPECT_EQ(0x6u, IV_appliedOptions.optionFlags);
  // Out-of-range kinds change nothing.
  MSG_send("HUD_SET_MAGIC", static_cast<void*>(player_), 7);
  EXPECT_EQ(2, HUD_state()->magicKind);
}

TEST_F(HudMessages, PickupRowsShowTheirNoticesAndKeySlots) {
  struct Case {
    int32_t key, value;
    uint32_t helpBitsBefore;
    const char* notice;  // "" none
    uint32_t helpBitsAfter;
  };
  const Case cases[] = {
      {0, 2, 0, "Found s282", 0},
      {1, 4, 0, "Found s293", 0},
      {2, 5, 0, "", 0},
      {4, 0, 0, "s270", 0x8},
      {4, 0, 0x8, "", 0x8},
      {7, 1, 0, "s436", 0x80},
      {8, 4, 0, "Found s449", 0x1000},
      {8, 4, 0x1000, "", 0x1000},
      {8, 5, 0, "s451", 0x2000},
      {9, 1, 0, "Move: s297", 0x8000},
      {10, 2, 0, "s308", 0},
      {10, 5, 0, "", 0},
      {11, 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "/" << c.value);
    IV_appliedOptions.optionFlags = c.helpBitsBefore;
    SCREEN_setObjectText(UI_findOverlay("hudmessage"), UI_objectId("TEXT"), u"");
    UI_dismissOverlay();
    MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), c.key, c.value);
    EXPECT_EQ(c.notice, noticeText());
    EXPECT_EQ(*c.notice != 0, isShown(shownOverlay(), "hudmessage"));
    EXPECT_EQ(c.helpBitsAfter, IV_appliedOptions.optionFlags);
  }
}

TEST_F(HudMessages, TheKeyPickupShowsItsSlotUntilRemoved) {
  MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), 8, 4);
  frame(16);
  EXPECT_TRUE(shown("PIC3") && shown("P301"));
  EXPECT_EQ("Found s449", noticeText());
  MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), 8, 1);
  MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), 8, 5);
  frame(16);
  EXPECT_TRUE(shown("PIC2") && shown("P202") && !shown("P201"));
  EXPECT_TRUE(shown("PIC1") && shown("P103"));
  struct Removal {
    int32_t value;
    const char* slot;
  };
  for (const Removal& r : {Removal{4, "PIC3"}, Removal{0, "PIC2"}, Removal{5, "PIC1"}}) {
    MSG_send("HUD_REMOVE_PICKUP", nullptr, 8, r.value);
    frame(16);
    EXPECT_FALSE(UI_isObjectVisible(UI_findObject(UI_layoutId(r.slot), UI_findScreen("hud")))) << r.slot;
  }
  // Other types remove nothing.
  MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), 8, 4);
  MSG_send("HUD_REMOVE_PICKUP", nullptr, 7, 4);
  EXPECT_EQ(1, HUD_state()->keySlot3);
}

TEST_F(HudMessages, AWeaponPickupNamesItsLevel) {
  struct Case {
    int32_t value, axeLevel;
    const char* notice;
  };
  for (const Case& c : {Case{2, 1, "s444"}, Case{2, 2, "s447"}, Case{1, 0, "s438"}, Case{3, 3, "s448"}}) {
    data_.weaponLevels[1] = c.axeLevel;
    MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), 12, c.value);
    EXPECT_EQ(c.notice, noticeText()) << c.value << " " << c.axeLevel;
  }
}

TEST_F(HudMessages, AMagicPickupAsksForItsLevelUpNotice) {
  MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), 3, 2);
  EXPECT_EQ(2u, HUD_state()->levelUpBits);
  EXPECT_EQ(2.0f, HUD_state()->magicCount);
  frame(16);
  EXPECT_EQ("Found s453", noticeText());
  EXPECT_EQ(0u, HUD_state()->levelUpBits);
}

// The HUD's effects share the particle engine with the world's, which faces
// the game camera; each copy is drawn in the interface's scene facing the
// interface camera, as the rest of the HUD, never in the world's pass.
TEST_F(HudMessages, EveryHudEffectDrawsInTheInterfacesSceneFacingItsCamera) {
  HX_CAMERA world = {};
  HX_PE_setCamera(engine_, &world);
  ASSERT_NE(nullptr, ui_camera());
  const int32_t worldContext = HX_contextGetCurrentId();
  ASSERT_NE(worldContext, ui_scene());
  for (int32_t i = 0; i < HUD_EFFECTS; ++i) {
    SCOPED_TRACE(i);
    HxPeSystem* s = effectSystem(i);
    ASSERT_NE(nullptr, s);
    HX_PE_systemStartById(engine_, static_cast<uint16_t>(s->id));
    const uint32_t before = hx_immTemporaryCount(0);
    for (int step = 0; step < 3; ++step) HX_PE_update(engine_);
    HX_PE_systemStopById(engine_, static_cast<uint16_t>(s->id));
    HX_contextSelect(worldContext);
    ASSERT_GT(hx_immTemporaryCount(0), before);  // it drew
    ASSERT_NE(nullptr, hx_PE_lastBatch());
    EXPECT_EQ(ui_scene(), hx_PE_lastBatch()->contextId);
    EXPECT_EQ(ui_camera(), s->cameraOverride);
  }
  HX_PE_setCamera(engine_, nullptr);
}

TEST_F(HudMessages, ShutdownRemovesEveryHandlerAndMessageAndWhatItTook) {
  const char* names[] = {"HUD_ENABLE",        "HUD_DISABLE",    "HUD_LOCK",       "HUD_UNLOCK",
                         "HUD_SET_CONTEXT",   "HUD_REMOVE_CONTEXT", "HUD_SET_MAGIC", "HUD_SET_PICKUP",
                         "HUD_REMOVE_PICKUP", "HUD:PICKUPKEY",  "HUD:REMOVEKEY"};
  EXPECT_EQ(0x10103u, MSG_find("HUD_SET_PICKUP")->signature);
  EXPECT_EQ(0x103u, MSG_find("HUD_SET_MAGIC")->signature);
  int handlers = 0;
  for (const char* n : names) {
    ASSERT_NE(nullptr, MSG_find(n)) << n;
    handlers += MSG_find(n)->handlers != nullptr;
  }
  EXPECT_EQ(HUD_HANDLERS, handlers);
  HUD_shutdown();
  for (const char* n : names) EXPECT_EQ(nullptr, MSG_find(n)) << n;
  EXPECT_EQ(nullptr, HUD_state());
  // A second start and shut-down leaves every pool as it was.
  MemTotals before, after;
  MEM_getTotals(&before);
  HUD_initMessages(UI_findScreen("hud"));
  EXPECT_NE(nullptr, HUD_state());
  HUD_shutdown();
  MEM_getTotals(&after);
  EXPECT_EQ(before.usedCount, after.usedCount);
  EXPECT_EQ(before.usedRequested, after.usedRequested);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
