// The options screen on the headless interface over layouts written into the
// test folder, with the renderer's option setters recorded, the headless
// sound engine's volumes, a feedback that notes its keys, menu input from
// the test and virtual pads; "config.dat" goes into the test's folder.
#include "frontend/screens/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/screens/screentable.h"
#include "frontend/util/activepad.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/options.h"
#include "platform/headless/input.h"
#include "platform/input.h"
#include "screens_fixture.h"
#include "shell/input/pad.h"
#include "shell/sound/sound.h"
#include "shell/sys/appinfo.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"
#include "ui/objects/gauge.h"
#include "ui/objects/list.h"

namespace EMBER_TEST_FILE {

namespace optionsscreen {

const char* const kFlagKeys[] = {"BLOOM", "FEEDBCK", "DISTORT", "FOG", "BLOOD",
                                 "SPLAT", "SHADOW",  "TDETAIL", "TLEVEL", "TCOMP"};

// The renderer's options as the screen sees them, and the setters called.
struct Record {
  float gamma = 0.5f;
  int32_t flags[10] = {1, 1, 0, 1, 0, 1, 0, 1, 1, 0};
  std::vector<std::string> set;
  std::vector<int32_t> feedback;
  uint32_t input = 0;
} g_rec;

float getGamma() { return g_rec.gamma; }
void setGamma(float v) {
  g_rec.gamma = v;
  g_rec.set.push_back("GAMMA");
}
template <int I>
int32_t getFlag() {
  return g_rec.flags[I];
}
template <int I>
void setFlag(int32_t v) {
  g_rec.flags[I] = v;
  g_rec.set.push_back(std::string(kFlagKeys[I]) + " " + std::to_string(v));
}
// Every flag slot reads and records through the record.
template <size_t... I>
void recordFlags(GameOptionModules* m, std::index_sequence<I...>) {
  ((m->getFlag[I] = getFlag<I>, m->setFlag[I] = setFlag<I>), ...);
}
void* noteFeedback(int32_t key, void*, void*) {
  static int32_t scene;
  g_rec.feedback.push_back(key);
  return &scene;
}
uint32_t menuInput() { return g_rec.input; }

// Menu actions as the interface's input codes.
enum : uint32_t { kLeft = 1, kRight = 2, kConfirm = 512, kBack = 256 };

const std::initializer_list<const char*> kPcIds = {
    "OPT1", "OPT2", "OPT3", "OPT4", "OPT6", "OPT5", "OPT9", "OP10", "OP11", "OP14", "OP13", "OP15", "OP18",
    "OP20", "OP16", "OP19", "OP21", "OP17", "OP12", "VAL1", "VAL2", "VAL3", "VAL4", "VAL5", "VAL6", "VAL7",
    "VAL8", "VA11", "VAL9", "VA10", "VA12", "REC3", "REC4", "REC6", "REC7"};
const std::initializer_list<const char*> kGermanIds = {
    "OPT1", "OPT2", "OPT3", "OPT4", "OPT6", "OPT5", "OPT9", "OP10", "OP11", "OP14", "OP18", "OP20",
    "OP16", "OP19", "OP21", "OP17", "OP12", "VAL1", "VAL2", "VAL3", "VAL4", "VAL5", "VAL8", "VA11",
    "VAL9", "VA10", "VA12", "REC3", "REC4", "REC6", "REC7"};

class OptionsScreen : public ScreensUp {
 protected:
  void SetUp() override {
    ScreensUp::SetUp();
    if (HasFatalFailure()) return;
    g_rec = Record();
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    savedHooks_ = g_gameHooks;
    savedOptions_ = IV_appliedOptions;
    GameOptionModules m = {};
    m.getGamma = getGamma;
    m.setGamma = setGamma;
    recordFlags(&m, std::make_index_sequence<10>());
    IV_setOptionModules(&m);
    g_gameHooks.ui.FEEDBACK_run = noteFeedback;
    UI_setInputFunc(menuInput);
    IV_mainState.screenPhase = 1;
    IV_mainState.inGameMenuUp = 0;
    IV_mainState.inGameLoop = 0;
    GameOptions o = {GAMEOPT_VIBRATION, 0, 60, 70};
    IV_applyOptions(&o);
    UTIL_resetActivePad();
    textLayout("optionsPC.slf", kPcIds);
    textLayout("optionsPC_GERMAN.slf", kGermanIds);
    UI_registerScreen("Title", nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    UI_gotoScreen("NULL");
    pass();
    UTIL_resetActivePad();
    UI_setInputFunc(nullptr);
    IV_setOptionModules(nullptr);
    IV_appliedOptions = savedOptions_;
    g_gameHooks = savedHooks_;
    PF_headlessInputReset();
    SOUND_shutdown();
    ScreensUp::TearDown();
  }

  // Enters the options screen (the PC or German form) from the title.
  void open(bool german = false) {
    UI_gotoScreen("Title");
    pass();
    // One screen of the name: its functions are those of the form asked for.
    UiScreen* s = UI_findScreen("OPTIONS");
    if (!s) s = german ? SCREEN_registerOptionsGerman() : SCREEN_registerOptions();
    s->enter = german ? SCREEN_optionsGermanEnter : SCREEN_optionsEnter;
    s->exit = german ? SCREEN_optionsGermanExit : SCREEN_optionsExit;
    s->update = german ? SCREEN_optionsGermanUpdate : SCREEN_optionsUpdate;
    UI_gotoScreen("OPTIONS");
    pass();
  }
  // One frame with the menu action.
  static void act(uint32_t code) {
    g_rec.input = code;
    pass();
    g_rec.input = 0;
  }
  static UiObject* find(const char* id) { return UI_findObject(UI_layoutId(id), UI_getCurrentScreen()); }
  // Puts a list on the item of the id.
  static void pick(const char* list, const char* item) {
    UiObject* l = find(list);
    ASSERT_NE(l, nullptr);
    const UiListData* d = static_cast<UiListData*>(l->data);
    for (int32_t i = 0; i < d->count; ++i)
      if (d->items[i] == find(item)) return UI_setListValue(l, i);
    FAIL() << item << " is not in " << list;
  }
  static float barLength(const char* id) {
    UiObject* o = find(id);
    return o && o->data ? static_cast<UiBarData*>(o->data)->length : -1.0f;
  }
  static std::string text(const char* id) {
    UiObject* o = find(id);
    if (!o || o->type != 1) return "(none)";
    std::string out;
    for (const char16_t* c = UI_getText(static_cast<UiTextData*>(o->data)); c && *c; ++c) out += static_cast<char>(*c);
    return out;
  }
  // Attaches virtual pads with force feedback and makes their devices.
  static void pads(int count) {
    for (int i = 0; i < count; ++i) {
      PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
      ASSERT_EQ(PF_headlessPadAttach(&info, 1), i);
    }
    SYS_frameSync();
  }
  // Opens a sub-menu from the main menu.
  void openSub(const char* item) {
    pick("menu", item);
    act(kConfirm);
  }

  GameHooks savedHooks_;
  GameOptions savedOptions_ = {};
};

// --- Display menu ----------------------------------------------------------------

TEST_F(OptionsScreen, GammaStaysWithinItsRangeAndTheBarFollows) {
  struct Case {
    float start;
    uint32_t code;
    float gamma, bar;
  } const cases[] = {
      {0.0f, kLeft, 0.0f, 1.0f},
      {1.0f, kRight, 1.0f, 101.0f},
      {0.5f, kLeft, 0.4f, 41.0f},
      // A value from a damaged options file is held to the range first.
      {7.0f, kLeft, 0.9f, 91.0f},
      {-3.0f, kRight, 0.1f, 11.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    g_rec.gamma = c.start;
    open();
    openSub("OPT2");
    ASSERT_EQ(SCREEN_optionsValues().menu, OPTIONS_MENU_DISPLAY);
    pick("men2", "OPT5");
    act(c.code);
    EXPECT_NEAR(SCREEN_optionsValues().gamma, c.gamma, 1e-5);
    // Gamma is applied at once while browsing.
    EXPECT_NEAR(g_rec.gamma, c.gamma, 1e-5);
    EXPECT_NEAR(barLength("GBAR"), c.bar, 1e-3);
    UI_gotoScreen("Title");
    pass();
  }
}

TEST_F(OptionsScreen, TextureDetailWraps) {
  struct Case {
    int32_t start;
    uint32_t code;
    int32_t detail;
  } const cases[] = {{0, kLeft, 2}, {2, kRight, 0}, {1, kRight, 2}, {-4, kRight, 1}, {5, kLeft, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    g_rec.flags[7] = c.start;
    open();
    openSub("OPT2");
    pick("men2", "OP20");
    act(c.code);
    EXPECT_EQ(SCREEN_optionsValues().flags[7], c.detail);
    UI_gotoScreen("Title");
    pass();
  }
}

// The "many-modes" adapter lists 600 modes; the screen keeps the first 256.
class OptionsManyModes : public OptionsScreen {
 protected:
  const char* profile() const override { return "many-modes"; }
};

TEST_F(OptionsManyModes, TheModeListIsCutAndTheIndexWraps) {
  open();
  OptionsValues v = SCREEN_optionsValues();
  EXPECT_EQ(v.modeCount, OPTIONS_MAX_MODES);
  EXPECT_EQ(v.mode, 0);  // no mode of the display's size: the first
  EXPECT_EQ(text("VA12"), "640x480");
  openSub("OPT2");
  pick("men2", "OP21");
  act(kLeft);
  EXPECT_EQ(SCREEN_optionsValues().mode, OPTIONS_MAX_MODES - 1);
  EXPECT_EQ(text("VA12"), "1150x735");
  act(kRight);
  EXPECT_EQ(SCREEN_optionsValues().mode, 0);
  EXPECT_EQ(text("VA12"), "640x480");
}

// An adapter that lists no mode, or whose listing fails: the mode item shows
// nothing new and accepting sets no mode.
int32_t g_listAnswer = 0;
int32_t g_modesSelected = 0;
int32_t listAnswer(HXDevice*, HX_DISPLAYMODE*, int32_t) { return g_listAnswer; }
int32_t noteSelect(HXDevice*, HX_DISPLAYMODE*, int32_t) {
  ++g_modesSelected;
  return 0;
}

TEST_F(OptionsScreen, WithoutModesNoModeIsShownOrSet) {
  const HXDeviceOps* real = hx_device.ops;
  HXDeviceOps ops = *real;
  ops.listDisplayModes = listAnswer;
  ops.selectDisplayMode = noteSelect;
  hx_device.ops = &ops;
  for (int32_t answer : {0, -2147467259 /* a failed listing */}) {
    SCOPED_TRACE(answer);
    g_listAnswer = answer;
    g_modesSelected = 0;
    open();
    const std::string before = text("VA12");
    EXPECT_EQ(SCREEN_optionsValues().modeCount, 0);
    openSub("OPT2");
    pick("men2", "OP21");
    act(kLeft);
    act(kRight);
    act(kRight);
    EXPECT_EQ(SCREEN_optionsValues().mode, 0);
    EXPECT_EQ(text("VA12"), before);
    act(kConfirm);
    pick("menu", "OPT4");
    act(kConfirm);
    pass();
    EXPECT_EQ(g_modesSelected, 0);
  }
  hx_device.ops = real;
}

TEST_F(OptionsScreen, TheCurrentModeIsTheDisplaysSize) {
  open();
  const OptionsValues v = SCREEN_optionsValues();
  ASSERT_GT(v.modeCount, 1);
  EXPECT_EQ(text("VA12"), std::to_string(PLAT_getWidth()) + "x" + std::to_string(PLAT_getHeight()));
}

// --- Accept and cancel ------------------------------------------------------------

TEST_F(OptionsScreen, AcceptSetsOnlyTheChangedOptionsAndCancelNone) {
  open();
  openSub("OPT2");
  pick("men2", "OP10");  // feedback: 1 -> 0
  act(kRight);
  pick("men2", "OP19");  // compression: 0 -> 1
  act(kLeft);
  act(kConfirm);  // closes the display menu keeping the values
  EXPECT_EQ(SCREEN_optionsValues().menu, OPTIONS_MENU_MAIN);
  EXPECT_TRUE(g_rec.set.empty());
  pick("menu", "OPT4");
  act(kConfirm);
  EXPECT_EQ(g_rec.set, (std::vector<std::string>{"FEEDBCK 0", "TCOMP 1"}));
  pass();  // the screen is left
  EXPECT_STREQ(UI_getCurrentScreen()->name, "TITLE");

  // Cancel: the values tried are dropped and vibration comes back.
  pads(1);
  g_rec.set.clear();
  open();
  openSub("OPT2");
  pick("men2", "OP11");
  act(kRight);
  act(kConfirm);
  pick("menu", "OPT3");
  act(kRight);  // vibration off
  EXPECT_EQ(SCREEN_optionsValues().vibration, 0);
  EXPECT_EQ(PAD_rumble(0, 0, 1.0f), 0);
  pick("menu", "OPT6");
  act(kConfirm);
  pass();
  EXPECT_TRUE(g_rec.set.empty());
  EXPECT_EQ(PAD_rumble(0, 0, 1.0f), 1);
  PAD_rumble(0, 0, 0.0f);
  GameOptions o = {};
  IV_getOptions(&o);
  EXPECT_EQ(o.flags & GAMEOPT_VIBRATION, GAMEOPT_VIBRATION);
}

// Cancelling after a gamma was kept in the display menu puts it back on the
// display, so that the options file written on leaving does not hold it.
TEST_F(OptionsScreen, CancelPutsBackAGammaTriedInTheDisplayMenu) {
  g_rec.gamma = 0.5f;
  open();
  openSub("OPT2");
  pick("men2", "OPT5");
  act(kRight);
  act(kConfirm);
  EXPECT_NEAR(g_rec.gamma, 0.6f, 1e-6);
  pick("menu", "OPT6");
  act(kConfirm);
  pass();
  EXPECT_NEAR(g_rec.gamma, 0.5f, 1e-6);
  g_rec.gamma = 0.9f;
  ASSERT_EQ(IV_loadConfig(), 1);
  EXPECT_NEAR(g_rec.gamma, 0.5f, 1e-6);
}

TEST_F(OptionsScreen, BackingOutOfTheDisplayMenuPutsTheValuesBack) {
  g_rec.gamma = 0.5f;
  open();
  openSub("OPT2");
  pick("men2", "OPT5");
  act(kRight);
  pick("men2", "OP14");
  act(kRight);
  act(kBack);
  const OptionsValues v = SCREEN_optionsValues();
  EXPECT_EQ(v.menu, OPTIONS_MENU_MAIN);
  EXPECT_NEAR(v.gamma, 0.5f, 1e-6);
  EXPECT_EQ(v.flags[3], 1);
  // The display shows the gamma that accepting would keep.
  EXPECT_NEAR(g_rec.gamma, 0.5f, 1e-6);
}

// --- Sound menu -------------------------------------------------------------------

TEST_F(OptionsScreen, MusicVolumeBackRestoresAndAcceptKeepsAndSaves) {
  open();
  openSub("OPT1");
  ASSERT_EQ(SCREEN_optionsValues().menu, OPTIONS_MENU_SOUND);
  EXPECT_EQ(barLength("MBAR"), 60.0f);
  pick("men3", "OP12");
  act(kRight);
  EXPECT_EQ(SOUND_getMusicVolume(), 70);
  EXPECT_EQ(barLength("MBAR"), 70.0f);
  act(kBack);
  EXPECT_EQ(SOUND_getMusicVolume(), 60);
  EXPECT_EQ(SCREEN_optionsValues().musicVolume, 60);

  // Raised to the top (the engine keeps it at 100), accepted, saved.
  openSub("OPT1");
  pick("men3", "OP12");
  for (int i = 0; i < 6; ++i) act(kRight);
  EXPECT_EQ(SOUND_getMusicVolume(), 100);
  act(kConfirm);
  pick("menu", "OPT4");
  act(kConfirm);
  pass();
  GameOptions o = {};
  IV_getOptions(&o);
  EXPECT_EQ(o.musicVolume, 100);
  EXPECT_EQ(o.fxVolume, 70);
  // The options file read back holds the volume.
  SOUND_setMusicVolume(10);
  ASSERT_EQ(IV_loadConfig(), 1);
  EXPECT_EQ(SOUND_getMusicVolume(), 100);
}

// The vibration's value text belongs to the main menu: it goes while a
// sub-menu is open (whose rows stand where it stood) and comes back after.
TEST_F(OptionsScreen, TheMainMenusValueTextGoesWhileASubMenuIsOpen) {
  open();
  ASSERT_NE(nullptr, find("VAL1"));
  EXPECT_TRUE(UI_isObjectVisible(find("VAL1")));
  for (const char* sub : {"OPT1", "OPT2"}) {
    SCOPED_TRACE(sub);
    openSub(sub);
    EXPECT_FALSE(UI_isObjectVisible(find("VAL1")));
    act(kBack);
    EXPECT_EQ(SCREEN_optionsValues().menu, OPTIONS_MENU_MAIN);
    EXPECT_TRUE(UI_isObjectVisible(find("VAL1")));
  }
}

TEST_F(OptionsScreen, EffectsVolumeStepsByTenWithinTheEngine) {
  open();
  openSub("OPT1");
  pick("men3", "OP17");
  for (int i = 0; i < 9; ++i) act(kLeft);
  EXPECT_EQ(SOUND_getFxVolume(), 0);
  EXPECT_EQ(SCREEN_optionsValues().fxVolume, 0);
  EXPECT_EQ(barLength("SBAR"), 0.0f);
  act(kRight);
  EXPECT_EQ(SOUND_getFxVolume(), 10);
}

TEST_F(OptionsScreen, VolumesFromADamagedOptionsRecordAreHeldToTheirRange) {
  IV_appliedOptions.musicVolume = 250;
  IV_appliedOptions.fxVolume = -20;
  open();
  EXPECT_EQ(SCREEN_optionsValues().musicVolume, 100);
  EXPECT_EQ(SCREEN_optionsValues().fxVolume, 0);
  pick("menu", "OPT4");
  act(kConfirm);
  GameOptions o = {};
  IV_getOptions(&o);
  EXPECT_EQ(o.musicVolume, 100);
  EXPECT_EQ(o.fxVolume, 0);
}

// The demo tree's layouts hold every item of their form.
TEST_F(OptionsScreen, TheDemoLayoutsOfferEveryItem) {
  const std::string demo = std::string(EMBER_TEST_DATA) + "/../../data/global/UI/newUI/layouts/";
  for (const bool german : {false, true}) {
    SCOPED_TRACE(german);
    const std::string file = german ? "optionsPC_GERMAN.slf" : "optionsPC.slf";
    std::filesystem::copy_file(demo + file, path("newui/layouts/" + file),
                               std::filesystem::copy_options::overwrite_existing);
    open(german);
    EXPECT_EQ(SCREEN_optionsValues().displayItems, german ? 10 : 12);
    EXPECT_EQ(static_cast<UiListData*>(find("menu")->data)->count, 5);
    EXPECT_EQ(static_cast<UiListData*>(find("men3")->data)->count, 2);
    for (const char* id : {"VAL1", "VAL2", "VA12", "REC3", "REC4", "REC6", "REC7"}) EXPECT_NE(find(id), nullptr) << id;
    UI_gotoScreen("Title");
    pass();
  }
}

// --- The German form ---------------------------------------------------------------

TEST_F(OptionsScreen, TheGermanFormNeverChangesBloodOrSplat) {
  SYS_setCountry(2);
  g_gameHooks.front.SCREEN_register = SCREEN_register;
  SCREEN_register(GAME_SCREEN_OPTIONS_GERMAN);
  SYS_setCountry(0);
  UI_gotoScreen("Title");
  pass();
  UI_gotoScreen("OPTIONS");
  pass();
  EXPECT_EQ(SCREEN_optionsValues().displayItems, 10);
  openSub("OPT2");
  UiObject* list = find("men2");
  ASSERT_NE(list, nullptr);
  for (int32_t i = 0; i < 10; ++i) {
    UI_setListValue(list, i);
    act(kRight);
  }
  act(kConfirm);
  pick("menu", "OPT4");
  act(kConfirm);
  std::vector<std::string> flags;
  for (const std::string& s : g_rec.set)
    if (s != "GAMMA") flags.push_back(s);
  // Every other option changed and was set; blood and splat never.
  EXPECT_EQ(flags, (std::vector<std::string>{"BLOOM 0", "FEEDBCK 0", "DISTORT 1", "FOG 0", "SHADOW 1", "TDETAIL 2",
                                             "TLEVEL 0", "TCOMP 1"}));
  EXPECT_EQ(g_rec.flags[4], 0);
  EXPECT_EQ(g_rec.flags[5], 1);
}

// --- Vibration --------------------------------------------------------------------

TEST_F(OptionsScreen, VibrationFromTheTitleTakesThePadHoldingLeft) {
  pads(3);
  PF_headlessPadSetPov(2, 27000);  // pad 2 holds left
  SYS_frameSync();
  ASSERT_EQ(PAD_getHeld(2) & PAD_LEFT, PAD_LEFT);
  struct Case {
    int32_t inGameMenuUp;
    int32_t activeBefore;
    int32_t activeAfter;
    std::vector<int32_t> feedback;
  } const cases[] = {
      {0, -1, 2, {1}},
      // From the pause menu the active pad stays and no test rumble runs.
      {1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inGameMenuUp);
    IV_mainState.inGameMenuUp = c.inGameMenuUp;
    GameOptions off = {0, 0, 60, 70};
    IV_applyOptions(&off);
    UTIL_resetActivePad();
    if (c.activeBefore >= 0) {
      PF_headlessPadSetPov(0, 27000);
      SYS_frameSync();
      UTIL_selectActivePad(PAD_LEFT);
      PF_headlessPadSetPov(0, PF_POV_CENTRED);
      SYS_frameSync();
    }
    ASSERT_EQ(UTIL_getActivePad(), c.activeBefore);
    g_rec.feedback.clear();
    open();
    pick("menu", "OPT3");
    act(kLeft);
    EXPECT_EQ(SCREEN_optionsValues().vibration, 1);
    EXPECT_EQ(UTIL_getActivePad(), c.activeAfter);
    EXPECT_EQ(g_rec.feedback, c.feedback);
    // The test rumble's end forgets the pad again outside the in-game menus.
    SCREEN_optionsRumbleDone(nullptr);
    EXPECT_EQ(UTIL_getActivePad(), c.inGameMenuUp ? c.activeAfter : -1);
    UI_gotoScreen("Title");
    pass();
  }
}

}  // namespace optionsscreen

}  // namespace EMBER_TEST_FILE
