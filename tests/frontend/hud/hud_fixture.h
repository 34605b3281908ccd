// The HUD on the headless interface with the manual clock: a writer-made
// "hud.slf" holding every object the HUD names, a string table of the HUD's
// texts, the interface effect engine with the demo tree's "HUD.pea", a fake
// player entity (its data block is the fixture's) in a game-entity list
// reached through the level hooks, the scripted-event global "player" and
// the pickups' ownership records. The screen "hud" is current after SetUp.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/hud/fightgauge.h"
#include "frontend/hud/hud.h"
#include "frontend/hud/hudcounters.h"
#include "frontend/hud/hudrings.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/screens_fixture.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/options.h"
#include "game/main/settings.h"
#include "game/player/player.h"
#include "level/rules/pickups.h"
#include "render/particles/particles.h"
#include "script/se/globals.h"
#include "script/se/system.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "tdb_writer.h"
#include "ui/objects/effectobj.h"
#include "ui/objects/gauge.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace hudtest {

// Sets up a complete HUD without a game around it. The hudtest helpers supply the layout, the
// texts and the entity list; HudUp::SetUp writes them to files, starts the systems the HUD draws
// on, makes the player and registers the screens, in that order. A test then changes data_ or the
// global settings, calls frame() and reads the result through the small helpers at the end of the
// class. g_list carries the fixture's list to the hook function, so it is set before the hooks are
// installed and cleared in TearDown.
inline EntityList* g_list = nullptr;
// The hook slot takes a plain function, which cannot reach the fixture's members and so reads the
// list from g_list. Either argument may be null if the caller does not want that list.
inline void entityLists(EntityList** helpers, EntityList** game) {
  if (helpers) *helpers = nullptr;
  if (game) *game = g_list;
}

// The names and types point at string literals, so nothing here is owned. Width and height count
// for rectangles only; the texts leave them at 0.
struct LayoutObject {
  const char* name;
  const char* type;  // "RECTANGLE" or "TEXT"
  int x, y, width, height;
};

// Every object the HUD names, at the demo layout's places.
inline std::vector<LayoutObject> layoutObjects() {
  std::vector<LayoutObject> l = {
      {"REC1", "RECTANGLE", 9, 88, 200, 270},  {"REC2", "RECTANGLE", 8, 92, 200, 262},
      {"BLOD", "RECTANGLE", 505, 362, 48, 48}, {"H2OV", "RECTANGLE", 575, 350, 8, 8},
      {"H3OV", "RECTANGLE", 575, 362, 8, 8},   {"MAGI", "RECTANGLE", 556, 296, 36, 36},
      {"HERC", "RECTANGLE", 558, 298, 32, 32}, {"PLUT", "RECTANGLE", 558, 298, 32, 32},
      {"JOVE", "RECTANGLE", 558, 298, 32, 32}, {"CLOC", "TEXT", 320, 30, 0, 0},
      {"GLOW", "RECTANGLE", 216, 54, 208, 26}, {"APT1", "RECTANGLE", 316, 50, 8, 8},
      {"APT2", "RECTANGLE", 316, 76, 8, 8},
  };
  const char* labels[8] = {"HEAL", "TABL", "COIN", "AMUL", "KEYI", "SWOG", "AXEG", "GAUG"};
  const char* values[8] = {"VAL1", "VAL2", "VAL3", "VAL4", "VAL5", "VAL6", "VAL7", "VAL8"};
  for (int i = 0; i < 8; ++i) {
    // The rows are 30 apart, from y 100 for "HEAL" to 310 for "GAUG", each value standing 30 to
    // the right of its label and 4 lower.
    l.push_back({labels[i], "RECTANGLE", 20, 100 + 30 * i, 24, 24});
    l.push_back({values[i], "TEXT", 50, 104 + 30 * i, 0, 0});
  }
  for (const char* n : {"BEAM", "KICK", "JUMP", "ROPC", "ROPS", "KEY1", "UNLO", "USEI", "LEV1", "LEV2", "KILL"})
    l.push_back({n, "RECTANGLE", 304, 400, 32, 32});
  for (int i = 0; i < 3; ++i) l.push_back({i == 0 ? "PIC1" : i == 1 ? "PIC2" : "PIC3", "RECTANGLE", 20 + 40 * i, 420, 36, 36});
  for (const char* n : {"P101", "P102", "P103", "P201", "P202", "P301"}) l.push_back({n, "RECTANGLE", 22, 422, 32, 32});
  const char* bgr[5] = {"BGR0", "BGR1", "BGR2", "BGR3", "BGR4"};
  const char* rai[5] = {"RAI0", "RAI1", "RAI2", "RAI3", "RAI4"};
  for (int i = 0; i < 5; ++i) {
    // Five segments of 40 stand edge to edge from 220 to 420, the rails directly under them at 60
    // + 12 = 72. The gauge tests calculate with these numbers, such as the centre 220 + 2 x 40 =
    // 300, so the two have to change together.
    l.push_back({bgr[i], "RECTANGLE", 220 + 40 * i, 60, 40, 12});
    l.push_back({rai[i], "RECTANGLE", 220 + 40 * i, 72, 40, 4});
  }
  for (const char* n : {"VER1", "VER2", "VER3", "VER4"}) l.push_back({n, "RECTANGLE", 200, 58, 16, 16});
  for (const char* n : {"SH12", "MUL2", "SH30", "DLBL", "SHBR", "SH24", "MUQU", "SH3I", "QUBL", "ANGE"})
    l.push_back({n, "RECTANGLE", 0, 58, 12, 16});
  return l;
}

// The HUD's texts, with the formats as the demo tables have them.
inline std::vector<TdbEntry> strings() {
  std::vector<TdbEntry> t = {{156, u"%d/%d"}, {579, u"%d:%02d"}, {479, u"%s"}, {480, u"Found %s"},
                             {481, u"Move: %s"}, {362, u"notice"}, {41, u"stage"}};
  // These get their own number as text, 306 becoming "s306", so a test can tell from the shown
  // text which string was chosen.
  for (int id : {102, 103, 104, 306, 307, 310, 482, 483, 484, 485, 486, 487, 452, 453, 454, 265, 270, 271, 274, 281,
                 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 308, 309, 436, 437,
                 438, 439, 440, 442, 443, 444, 446, 447, 448, 449, 450, 451}) {
    std::u16string s = u"s";
    // The digits are ASCII, so each char can be widened to a char16_t as it is.
    for (char c : std::to_string(id)) s += static_cast<char16_t>(c);
    t.push_back({id, s});
  }
  return t;
}

// Cuts each unit to one char, which is right for the ASCII texts used here and not for others.
// Null gives an empty string.
inline std::string narrow(const char16_t* text) {
  std::string out;
  for (const char16_t* c = text; c && *c; ++c) out += static_cast<char>(*c);
  return out;
}

}  // namespace hudtest

class HudUp : public ScreensUp {
 protected:
  // The steps depend on each other: files are written before they are loaded, the entity system
  // starts before its list, class and player, and the hooks and pickups are there before the HUD
  // is registered. The ASSERTs end the set-up at the first step that fails, so TearDown has to
  // cope with a half-built fixture.
  void SetUp() override {
    ScreensUp::SetUp();
    if (HasFatalFailure()) return;
    GAME_clearHooks();
    // These are globals of the whole program; the copies let TearDown hand them on to the next
    // test unchanged.
    savedSettings_ = IV_settings;
    savedOptions_ = IV_appliedOptions;
    savedTiming_ = SYS_frameTiming;
    IV_settings.hud = -1;
    IV_appliedOptions.optionFlags = 0;
    IV_mainState.frozen = 0;
    SYS_frameTiming.frameTime = 1.0f / 60.0f;
    writeLayout();
    {
      std::vector<uint8_t> bytes = TDB_write(hudtest::strings());
      // Built from a pair of iterators because the table is binary: a string made from a plain
      // char pointer would end at the first zero byte.
      writeText("strings.tdb", std::string(bytes.begin(), bytes.end()));
    }
    ASSERT_NE(nullptr, LANG_loadDatabase(path("strings.tdb").c_str(), 1));
    if (SoundBank* bank = interfaceBank()) {
      // The base fixture has already started the interface, so it is taken down and started again
      // with the bank. This has to come before the effect engine is set and the screens are
      // registered, as both belong to the running interface.
      UI_shutdown();
      UI_init(scene_, bank);  // the interface releases it at its shut-down
      UI_start();
    }
    engine_ = HX_PE_engineCreate();
    ASSERT_NE(nullptr, engine_);
    UI_setEffectEngine(engine_);
    std::filesystem::create_directories(path("newUI/PEA"));
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/../../data/global/UI/newUI/PEA/HUD.pea",
                               path("newUI/PEA/HUD.pea"));
    SE_init(8);
    SeArg none = {};
    none.letter = 'E';
    SE_addGlobal("player", 'E', &none);
    ASSERT_EQ(1, ENTITY_init(16));
    list_ = ENTITY_newList(4, 4, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1);
    ASSERT_NE(nullptr, list_);
    ASSERT_NE(nullptr, ENTITY_registerClass("PlayerClass", "GameEntityClass"));
    player_ = ENTITY_create(ENTITY_findClass("PlayerClass"));
    ASSERT_NE(nullptr, player_);
    // Starts each test from an empty block; a test changes the player by writing to data_
    // directly, because the entity points at it.
    data_ = PlayerDataBlock();
    data_.healthUnits = 3;
    data_.bloodLimit = 10.0f;
    data_.weaponKind = WEAPON_SWORD;
    GAME_ext(player_)->classData = &data_;
    GAME_ext(player_)->health = 100.0f;
    GAME_ext(player_)->maxHealth = 100.0f;
    hudtest::g_list = list_;
    // Takes a copy of the level hooks, replaces the one entry needed and sets the whole again, so
    // the other entries stay as they were.
    GameLevelHooks level = g_gameHooks.level;
    level.IV_getEntityLists = hudtest::entityLists;
    GAME_setLevelHooks(&level);
    PUP_create();
    // The overlay layouts must be on disk before the screens that use them are registered.
    textLayout("hudmessage.slf", {"TEXT"});
    textLayout("helpoverlayPCmagic.slf", {"TEXT"});
    SCREEN_registerOverlays();
    HUD_register();
    HUD_initMessages(UI_findScreen("hud"));
    ASSERT_NE(nullptr, HUD_state());
    UI_gotoScreen("hud");
    // A pass without any time gone by; the screen's state is asserted to exist right after it.
    frame(0);
    ASSERT_NE(nullptr, HUD_screenState());
  }
  void TearDown() override {
    HUD_shutdown();
    UI_shutdown();  // the effect copies go while the engine is there
    // Null if SetUp ended before the engine was made; the player and the list are tested for the
    // same reason.
    if (engine_) HX_PE_engineDestroy(engine_);
    UI_setEffectEngine(nullptr);
    PUP_free();
    // The block is a member of the fixture and not the entity's own, so the link is cut before the
    // list is destroyed.
    if (player_) GAME_ext(player_)->classData = nullptr;
    if (list_) ENTITY_destroyList(list_);
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    SE_shutdown();
    hudtest::g_list = nullptr;
    GAME_clearHooks();
    IV_settings = savedSettings_;
    IV_appliedOptions = savedOptions_;
    SYS_frameTiming = savedTiming_;
    ScreensUp::TearDown();
  }

  // The interface's sound bank, null for none.
  virtual SoundBank* interfaceBank() { return nullptr; }

  void writeLayout() {
    SlfLayout l;
    int n = 1;
    for (const hudtest::LayoutObject& o : hudtest::layoutObjects()) {
      // Each section needs a name of its own, so they are numbered object1, object2 and so on; the
      // four-letter name is what the HUD looks the object up by.
      SlfSection s = SLF_object("object" + std::to_string(n++), o.name, o.type);
      SLF_key(&s, "xposition", {std::to_string(o.x)});
      SLF_key(&s, "yposition", {std::to_string(o.y)});
      if (std::string(o.type) == "TEXT") {
        // Every text object starts with string 156, the "%d/%d" format, until the HUD gives it
        // another text.
        SLF_key(&s, "text", {"156"});
      } else {
        SLF_key(&s, "width", {std::to_string(o.width)});
        SLF_key(&s, "height", {std::to_string(o.height)});
        SLF_key(&s, "rectcolour", {"200", "100", "50", "255"});
      }
      l.sections.push_back(s);
    }
    std::filesystem::create_directories(path("newUI/Hud"));
    writeText("newUI/Hud/hud.slf", SLF_write(l));
  }

  // One frame of `ms` milliseconds: the clock, the interpolators, the pass.
  static void frame(uint32_t ms) {
    if (ms) PF_clockAdvance(ms);
    // The interpolators move before the pass, so that the pass works with the values of the new
    // time.
    HX_interpUpdate();
    UI_frameUpdate();
  }
  // The array reference takes exactly four characters and the closing zero, so an id of the wrong
  // length does not compile. Null if the screen or the object is not found.
  static UiObject* find(const char (&id)[5]) {
    UiScreen* s = UI_findScreen("hud");
    return s ? UI_findObject(UI_objectId(id), s) : nullptr;
  }
  // An object that is not found counts as not shown, so false alone does not prove that it exists.
  static bool shown(const char (&id)[5]) {
    UiObject* o = find(id);
    return o && UI_isObjectVisible(o);
  }
  static UiObject* effect(int32_t i) { return HUD_state()->effectObjects[i]; }
  // Null when the object has no effect data, when its id is 0, or when the engine no longer knows
  // the system.
  HxPeSystem* effectSystem(int32_t i) {
    auto* e = static_cast<UiEffectData*>(effect(i)->data);
    return e && e->id ? HX_PE_systemFind(engine_, e->id) : nullptr;
  }
  // The effect's copy runs: started and not asked to end.
  bool running(int32_t i) {
    HxPeSystem* s = effectSystem(i);
    return s && s->active && !s->endRequested;
  }
  static float ringFill(int32_t ring) {
    return static_cast<UiRadialBarData*>(HUD_screenState()->rings[ring]->data)->fill;
  }
  static void own(int32_t type, int32_t count) {
    PickupType* t = PUP_type(type);
    // Marks the first `count` objects as owned and the others as free: 2 of 5 gives states 0 and 1
    // owned. A count above objectCount owns them all and writes nothing past the end.
    for (int32_t j = 0; j < t->objectCount; ++j) t->ownership->states[j] = j < count ? PUP_STATE_OWNED : PUP_STATE_FREE;
  }
  static std::string hudText(const char (&id)[5]) {
    UiObject* o = find(id);
    // The type is tested before the data is read as text. "(none)" tells a missing object or one
    // of another type from a text that is empty.
    return o && o->type == 1 ? hudtest::narrow(UI_getText(static_cast<UiTextData*>(o->data))) : "(none)";
  }
  static std::string noticeText() { return textOf("hudmessage", "TEXT"); }
  // The shown overlay's name, "" when none.
  static std::string shownOverlay() {
    UiOverlaySlots* s = ui_overlaySlots();
    return s->shown ? std::string(s->shown->name) : std::string();
  }

  HxPeEngine* engine_ = nullptr;
  EntityList* list_ = nullptr;
  EntityRec* player_ = nullptr;
  PlayerDataBlock data_ = {};
  GameSettings savedSettings_ = {};
  GameOptions savedOptions_ = {};
  FrameTiming savedTiming_ = {};
};
