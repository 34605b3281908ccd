// The debug menus on the headless interface: a virtual pad whose first
// button is the confirm code and whose second the back code, menu
// navigation from the test, the pickups module, a player record with its
// data block, and the utilities' player calls applied to that block.
#include "frontend/screens/debugmenus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screens/screentable.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "level/rules/pickups.h"
#include "platform/headless/input.h"
#include "platform/input.h"
#include "screens_fixture.h"
#include "shell/input/input.h"
#include "shell/input/pad.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"
#include "tdb_writer.h"
#include "ui/objects/list.h"
#include "ui/text/font.h"
#include "ui/text/text.h"
#include "ui/text/text_fixture.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace debugscreens {

// The debug screens are entered by name, worked with list values and pad presses, and judged by
// what their objects show and by the game state they change. The fixture puts a zeroed player
// record and data block into the globals, and routes the utilities' calls to them through its own
// functions. Input reaches the screens by two paths: these bindings turn pad buttons into confirm
// and back, while g_menu supplies list navigation. Hooks, globals and input are shared by the
// whole program, so they are saved or cleared around each test.
ControlBinding g_bindings[] = {
    {1, {1, 0x200, 0, 0, 0, 0, 0, 0, 0}},
    {2, {1, 0x800, 1, 0, 0, 0, 0, 0, 0}},
    {0, {}},
};

// The value is returned on every poll until it is changed, so a test that sets it must put it back
// to 0 after one pass or the list keeps moving.
uint32_t g_menu = 0;
uint32_t menuInput() { return g_menu; }

std::vector<std::string> g_activations;
// A null argument gets its own text because a std::string must not be built from a null pointer.
std::string word(MsgWord w) {
  const char* s = reinterpret_cast<const char*>(w);
  return s ? s : "(null)";
}
// Joins the first three message arguments with slashes, so a warp can be checked as one string
// such as "Deroriz/Hub/E01".
int noteActivate(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  g_activations.push_back(word(a[0]) + "/" + word(a[1]) + "/" + word(a[2]));
  return 0;
}

// The utilities' player calls on the data block, as the player and the
// pickups would make them: a magic pickup gives its kind.
void setMagic(EntityRec* p, int32_t kind, int on) { PLAYER_setMagicOwned(p, kind, on); }
// Type 3 is magic: the object number is taken as the kind and set straight on the owner's data
// block. Other types go on to the pickups module, whose state the tests read back with PUP_isOwned
// and PUP_state.
int32_t give(int32_t type, int32_t object, EntityRec* owner, EntityRec* data) {
  if (type == 3) {
    PLAYER_setMagicOwned(owner, object, 1);
    return 1;
  }
  return PUP_give(type, object, owner, data);
}

class DebugScreens : public ScreensUp {
 protected:
  void SetUp() override {
    ScreensUp::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    // Saved before anything below changes them; TearDown copies both back.
    savedHooks_ = g_gameHooks;
    savedGlobals_ = IV_globals;
    g_menu = 0;
    g_activations.clear();
    UI_setInputFunc(menuInput);
    INPUT_setBindings(g_bindings);
    PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
    ASSERT_EQ(PF_headlessPadAttach(&info, 1), 0);
    // Runs one frame with the pad attached, before a test presses its buttons.
    SYS_frameSync();
    PUP_create();
    UtilOps ops = {};
    ops.setMagicOwned = setMagic;
    ops.give = give;
    UTIL_setOps(&ops);
    record_ = static_cast<EntityRec*>(MEM_alloc(GAME_ENTITY_RECORD_SIZE, MEM_ZERO_FILL));
    data_ = static_cast<PlayerDataBlock*>(MEM_alloc(sizeof(PlayerDataBlock), MEM_ZERO_FILL));
    // The block is zero-filled, so without this the player's maximum blood would be 0.
    data_->bloodMax = 10.0f;
    GAME_ext(record_)->classData = data_;
    IV_globals.player = record_;
    UI_registerScreen("Pause", nullptr, nullptr, nullptr);
    SCREEN_register(GAME_SCREEN_DEBUG);
    for (int32_t row : {GAME_SCREEN_DEBUG_WEAPON, GAME_SCREEN_DEBUG_LEVEL, GAME_SCREEN_DEBUG_PICKUP,
                        GAME_SCREEN_DEBUG_COLLECTABLES, GAME_SCREEN_DEBUG_CHEATS})
      SCREEN_register(row);
  }
  void TearDown() override {
    // Leaves the current screen while the player record, the pickups and the hooks still exist;
    // they are freed or restored only after this pass.
    UI_gotoScreen("NULL");
    pass();
    UTIL_setOps(nullptr);
    PUP_free();
    MEM_free(data_);
    MEM_free(record_);
    IV_globals = savedGlobals_;
    INPUT_setBindings(nullptr);
    UI_setInputFunc(nullptr);
    g_gameHooks = savedHooks_;
    PF_headlessInputReset();
    ScreensUp::TearDown();
  }

  // Goes to the screen, from "Pause" so that going back has a place.
  static void show(const char* name) {
    UI_gotoScreen("Pause");
    // Lets "Pause" be entered before the next screen is asked for. It also means that showing a
    // screen twice leaves it and enters it anew.
    pass();
    UI_gotoScreen(name);
    pass();
  }
  // A frame in which the pad's button (0 confirm, 1 back) went down.
  static void pressButton(int button) {
    // One frame with the button down and one with it up, so two calls in a row count as two
    // presses. The cheat test depends on that when it confirms twice.
    PF_headlessPadSetButton(0, button, 1);
    SYS_frameSync();
    PF_headlessPadSetButton(0, button, 0);
    SYS_frameSync();
  }
  static void confirm() { pressButton(0); }
  static void back() { pressButton(1); }
  // Looks on the current screen only and gives null for an id that is not there, so the same id
  // can mean another object after a screen change.
  static UiObject* find(const char* id) { return UI_findObject(UI_layoutId(id), UI_getCurrentScreen()); }
  static void setList(const char* id, int32_t value) {
    UiObject* list = find(id);
    // Stops this helper before a null list is used, but the calling test carries on.
    ASSERT_NE(list, nullptr) << id;
    UI_setListValue(list, value);
  }
  // Each UTF-16 unit is cut down to one char, so the strings compared must be plain ASCII. A
  // missing object or one that is not a text gives "(none)", while a null text gives an empty
  // string.
  static std::string text(UiObject* o) {
    if (!o || o->type != 1) return "(none)";
    std::string out;
    for (const char16_t* c = UI_getText(static_cast<UiTextData*>(o->data)); c && *c; ++c) out += static_cast<char>(*c);
    return out;
  }
  // The colour a text shows in state 0.
  static std::vector<float> colour(UiObject* o) {
    // A missing object gives an empty vector, which equals neither kGreen nor kRed.
    return o ? std::vector<float>{o->colours[0][0][0], o->colours[0][0][1], o->colours[0][0][2]} : std::vector<float>{};
  }
  void strings(std::initializer_list<TdbEntry> entries) {
    writeFile("debug.tdb", TDB_write(entries));
    ASSERT_NE(LANG_loadDatabase(path("debug.tdb").c_str(), 1), nullptr);
  }

  GameHooks savedHooks_;
  GameGlobals savedGlobals_ = {};
  // Both blocks belong to the fixture. The record reaches the data through its classData, and
  // IV_globals.player points at the record until TearDown.
  EntityRec* record_ = nullptr;
  PlayerDataBlock* data_ = nullptr;
};

// Green marks a cheat that is on or an item that is owned, red a cheat that is off.
const std::vector<float> kGreen = {0.0f, 1.0f, 0.0f}, kRed = {1.0f, 0.0f, 0.0f};

// A language change loads font 0 again; the screens draw with the font
// loaded when they are entered, never with one unloaded since.
TEST_F(DebugScreens, TheStylesTakeTheCurrentFontOnEntering) {
  FONT_init();
  auto load = [&](const std::string& name) {
    FontwDesc desc;
    std::string error;
    EXPECT_EQ(1, FONTW_fromText(texttest::fontText(texttest::fixtureGlyphs()), &desc, &error)) << error;
    writeFile(name + ".wff", FONTW_write(desc));
    return FONT_load(path(name).c_str(), 0);
  };
  FontRecord* first = load("first");
  ASSERT_NE(first, nullptr);
  show("DEBUG");
  EXPECT_EQ(SCREEN_debugStyle(DEBUG_STYLE_TITLE)->font, first);
  // The screen is left before its font is unloaded, so no pass draws with a font that is gone.
  UI_gotoScreen("Pause");
  pass();
  FONT_unload(first);
  FontRecord* second = load("second");
  ASSERT_NE(second, nullptr);
  show("DEBUG");
  for (int32_t i = 0; i < DEBUG_STYLES; ++i) EXPECT_EQ(SCREEN_debugStyle(i)->font, second) << i;
  pass();  // drawn with the font loaded now
  UI_gotoScreen("Pause");
  pass();
  FONT_unload(second);
  FONT_shutdown();
}

std::vector<int32_t> g_feedback;
// Stands in for the feedback hook: it notes the key and returns a non-null pointer.
void* noteFeedbackKey(int32_t key, void*, void*) {
  g_feedback.push_back(key);
  return &g_feedback;
}

TEST_F(DebugScreens, TheHubRemembersItsItemAndGoesBackToPause) {
  g_feedback.clear();
  g_gameHooks.ui.FEEDBACK_run = noteFeedbackKey;
  show("DEBUG");
  EXPECT_EQ(g_feedback, std::vector<int32_t>{13});  // the bars off at once
  ASSERT_NE(find("BACK"), nullptr);
  setList("list", 3);
  confirm();
  EXPECT_STREQ(UI_getCurrentScreen()->name, "DEBUGCOLLECTABLES");
  // Going by way of "Pause" builds the hub again, so the 3 read below was remembered across a
  // leave and not just left in a live list.
  show("DEBUG");
  EXPECT_EQ(UI_getListValue(find("list")), 3);
  back();
  EXPECT_STREQ(UI_getCurrentScreen()->name, "PAUSE");
}

TEST_F(DebugScreens, TogglingACheatTwiceLeavesItAsItWas) {
  // Starting from both values shows that confirming flips the cheat and does not merely switch it
  // on.
  for (int32_t start : {0, 1}) {
    SCOPED_TRACE(start);
    IV_mainState.instagib = start;
    show("DEBUGCHEATS");
    UiObject* value = find("g000");
    ASSERT_NE(value, nullptr);
    const std::vector<float> first = colour(value);
    EXPECT_EQ(first, start ? kGreen : kRed);
    setList("list", 0);
    confirm();
    EXPECT_EQ(IV_mainState.instagib, !start);
    EXPECT_EQ(colour(value), start ? kRed : kGreen);
    confirm();
    EXPECT_EQ(IV_mainState.instagib, start);
    EXPECT_EQ(colour(value), first);
  }
}

TEST_F(DebugScreens, CheatActionsHealAndFillMagic) {
  // Set below bloodMax, which is 10, so the result tells filling up to the limit from filling up
  // to the maximum.
  data_->bloodLimit = 6.66f;
  show("DEBUGCHEATS");
  setList("list", 3);
  confirm();
  EXPECT_EQ(data_->blood, 6.66f);
  setList("list", 2);
  confirm();
  EXPECT_EQ(data_->healTime, 1.0f);
}

TEST_F(DebugScreens, ThePickupWindowFollowsTheCurrentRow) {
  show("DEBUGPICKUP");
  UiObject* list = find("list");
  ASSERT_NE(list, nullptr);
  // Checked first because the loop below indexes the items up to this count.
  ASSERT_EQ(static_cast<UiListData*>(list->data)->count, DEBUG_PICKUP_ROWS);
  // Fourteen rows fit, so with row 0 at the top row 13 is the last one visible. One step down to
  // row 14 has to move the window to rows 1 to 14.
  UI_setListValue(list, 13);
  pass();
  EXPECT_EQ(SCREEN_debugPickupFirstRow(), 0);
  g_menu = 8;  // down
  pass();
  g_menu = 0;
  pass();
  EXPECT_EQ(UI_getListValue(list), 14);
  EXPECT_EQ(SCREEN_debugPickupFirstRow(), 1);
  const UiListData* d = static_cast<UiListData*>(list->data);
  for (int32_t row = 0; row < DEBUG_PICKUP_ROWS; ++row)
    EXPECT_EQ(d->items[row]->visible, row >= 1 && row <= 14 ? 1 : 0) << row;
  // Row 1 now stands where row 0 stood.
  EXPECT_NEAR(d->items[1]->y, (1.0f - 0.63f) * 240.0f, 1e-3);
  EXPECT_EQ(d->items[1]->x, 272.0f);
  // The objects skip 'op11', 'op18' and 'op21'.
  EXPECT_EQ(d->items[10], find("op12"));
  // Counting from one, 'op29' less the three skipped names is the 26th object, hence index 25.
  EXPECT_EQ(d->items[25], find("op29"));
  // Wrapping to the first row brings the window back to the top.
  UI_setListValue(list, 0);
  pass();
  EXPECT_EQ(SCREEN_debugPickupFirstRow(), 0);
}

TEST_F(DebugScreens, CollectablesToggleOwnershipWithCheckedTexts) {
  // A kind's item text taking the wrong conversion is shown as written.
  strings({{409, u"Tablet %d"}, {407, u"Slot %s"}, {404, u"owned"}, {405, u"free"}});
  show("DEBUGCOLLECTABLES");
  EXPECT_EQ(text(find("0000")), "Slot %s");
  // The number shown counts from one: '0012' is the first tablet and '0019' the eighth.
  EXPECT_EQ(text(find("0012")), "Tablet 1");
  EXPECT_EQ(text(find("0019")), "Tablet 8");
  EXPECT_EQ(find("0032"), nullptr);
  // Slot 2 is owned before its menu opens, so the menu must read the present state; slot 3 is then
  // toggled by hand.
  ASSERT_EQ(PUP_give(4, 2, nullptr, nullptr), 1);
  setList("main", 1);
  confirm();
  EXPECT_EQ(find("men1")->visible, 1);
  EXPECT_EQ(find("main")->visible, 0);
  EXPECT_EQ(text(find("g002")), "owned");
  EXPECT_EQ(text(find("g003")), "free");
  EXPECT_EQ(find("g008")->visible, 0);  // the tablets have eight slots
  setList("men1", 3);
  confirm();
  EXPECT_EQ(PUP_isOwned(4, 3, nullptr), 1);
  EXPECT_EQ(text(find("g003")), "owned");
  EXPECT_EQ(colour(find("g003")), kGreen);
  confirm();
  EXPECT_EQ(PUP_isOwned(4, 3, nullptr), 0);
  EXPECT_EQ(text(find("g003")), "free");
  // With an item list open, back returns to the main list; only the second press leaves the
  // screen.
  back();
  EXPECT_EQ(find("main")->visible, 1);
  EXPECT_EQ(find("men1")->visible, 0);
  back();
  EXPECT_STREQ(UI_getCurrentScreen()->name, "PAUSE");
}

TEST_F(DebugScreens, MagicLevelOneLeavesOnlyTheFirstMagic) {
  strings({{425, u"none"}, {42, u"one"}, {426, u"two"}, {427, u"three"}});
  // Owning all three kinds is what makes the level read "three" below.
  for (int32_t kind = 1; kind <= 3; ++kind) PLAYER_setMagicOwned(record_, kind, 1);
  show("DEBUGWEAPON");
  EXPECT_EQ(text(find("val3")), "three");
  // 'men5' is the outer list, and its entry 3 opens the magic levels in 'men4'.
  setList("men5", 3);
  confirm();
  EXPECT_EQ(find("men4")->visible, 1);
  EXPECT_EQ(UI_getListValue(find("men4")), 3);  // opened at the current level
  setList("men4", 1);
  confirm();
  // Kind 1 is held in bit 1, so the whole mask must be 2, with kinds 2 and 3 cleared.
  EXPECT_EQ(data_->ownedMagic, 1u << 1);
  EXPECT_EQ(text(find("val3")), "one");
  EXPECT_EQ(find("men5")->visible, 1);
  EXPECT_EQ(UI_getListValue(find("men5")), 3);
}

TEST_F(DebugScreens, WeaponLevelGivesThePickupOfTheSlotBelow) {
  show("DEBUGWEAPON");
  setList("men5", 1);  // axe
  confirm();
  // Level 3 stands for slot 2, as slots count from zero. Choosing it also closes the level list,
  // since a single back then reaches "Pause".
  setList("men2", 3);
  confirm();
  EXPECT_EQ(PUP_state(1, 2), PUP_STATE_OWNED);
  back();
  EXPECT_STREQ(UI_getCurrentScreen()->name, "PAUSE");
}

TEST_F(DebugScreens, ALevelWarpsThere) {
  const MsgSignature four = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER);
  // The warp's messages are declared just for this test and removed at its end, so the handler can
  // note their arguments.
  for (const char* name : {BE_LOC_ACTIVATE, BE_HOOK_ACTIVATE})
    ASSERT_NE(MSG_declare(name, nullptr, four, MSG_IMMEDIATE), nullptr);
  MSG_addHandler(noteActivate, BE_LOC_ACTIVATE, 0);
  UI_registerScreen("hud", nullptr, nullptr, nullptr);
  // Starts frozen, so the 0 expected below shows that the warp itself unfreezes the game.
  IV_mainState.frozen = 1;
  show("DEBUGLEVEL");
  setList("list", 1);  // level 8
  confirm();
  EXPECT_EQ(g_activations, std::vector<std::string>{"Deroriz/Hub/E01"});
  EXPECT_EQ(IV_mainState.selectedLevel, 8);
  EXPECT_EQ(IV_mainState.frozen, 0);
  EXPECT_STREQ(UI_getCurrentScreen()->name, "HUD");
  for (const char* name : {BE_LOC_ACTIVATE, BE_HOOK_ACTIVATE}) MSG_undeclare(name);
}

}  // namespace debugscreens

}  // namespace EMBER_TEST_FILE
