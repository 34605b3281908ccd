// The title screen on the headless interface with the demo tree's title
// layout and leaves effect in an interface particle engine of its own, over
// the save flow's fake save system, a feedback and a movie player that only
// note their calls, pad input the test sets per frame and the manual clock.
#include "frontend/screens/title.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/save/saveflow_fixture.h"
#include "frontend/screens/overlays.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/settings.h"
#include "platform/clock.h"
#include "platform/headless/input.h"
#include "render/particles/particles.h"
#include "screens_fixture.h"
#include "shell/input/input.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/appinfo.h"
#include "tdb_writer.h"
#include "ui/layout/overlay.h"
#include "ui/objects/effectobj.h"
#include "ui/objects/list.h"

namespace EMBER_TEST_FILE {

namespace titletest {

struct Record {
  std::vector<int32_t> feedback;
  std::vector<std::string> movies;
  int32_t stops = 0;
  uint32_t pressed = 0;  // this frame's menu buttons
  uint32_t held = 0;     // the buttons held on the active pad
};
Record g_titleRec;

void* feedback(int32_t key, void*, void*) {
  static int32_t scene;
  g_titleRec.feedback.push_back(key);
  return &scene;
}
int32_t movie(const char* name, uint32_t) {
  g_titleRec.movies.push_back(name);
  return 1;
}
void stopRunning() { ++g_titleRec.stops; }
uint32_t pressed() { return g_titleRec.pressed; }
uint32_t held() { return g_titleRec.held; }

const std::string kDemoUi = std::string(EMBER_TEST_DATA) + "/../../data/global/UI/newUI";
constexpr int kScanEscape = 1;
constexpr uint32_t kStart = 16, kUp = 4, kDown = 8;

// Systems of the engine with the name, in every group.
void collect(HxPeGroup* g, const char* name, std::vector<HxPeSystem*>* out) {
  for (; g; g = g->next) {
    for (HxPeSystem* s = g->firstSystem; s; s = s->next)
      if (std::string(s->name) == name) out->push_back(s);
    collect(g->firstChild, name, out);
  }
}

}  // namespace titletest

class TitleScreen : public ScreensUp {
 protected:
  void SetUp() override {
    PF_headlessInputReset();
    ScreensUp::SetUp();
    if (HasFatalFailure()) return;
    using namespace titletest;
    g_titleRec = Record();
    SYS_frameSync();  // opens the keyboard
    INPUT_update();
    engine_ = HX_PE_engineCreate();
    ASSERT_NE(engine_, nullptr);
    IV_mainState.uiParticleEngine = engine_;
    UI_setEffectEngine(engine_);
    std::filesystem::create_directories(path("newui/pea"));
    std::filesystem::copy_file(kDemoUi + "/PEA/leaves.pea", path("newui/pea/leaves.pea"));
    std::filesystem::copy_file(kDemoUi + "/layouts/title.slf", path("newui/layouts/title.slf"));
    savedHooks_ = g_gameHooks;
    savedSettings_ = IV_settings;
    language_ = SYS_getLanguage();
    SYS_setLanguage(0);
    IV_settings.showFMV = 1;
    IV_mainState.frozen = 0;
    g_gameHooks.ui.FEEDBACK_run = feedback;
    UtilOps util = {};
    util.playMovie = movie;
    util.stopRunning = stopRunning;
    UTIL_setOps(&util);
    UI_setInputFunc(pressed);
    SCREEN_setTitleHeldFunc(held);
    // The save flow over the fake save system: a present device with three
    // formatted, empty slots.
    fake_ = flowtest::Fake();
    flowtest::g_fake = &fake_;
    using namespace flowtest;
    const SaveUiCalls calls = {check,  rescan,     format,   clear,  save, load,    writeUser, idle,
                               status, slotStatus, uiActive, header, user, capture, enable,    folder,
                               show,   text,       buttons,  string, menu, pause,   resume};
    SAVEUI_setCalls(&calls);
    SAVEUI_clear();
    fake_.status.devicePresent = 1;
    fake_.status.slotsUsable = 1;
    for (SlotHeader& h : fake_.headers) h.flags = SAVE_FLAG_COMPLETE;
    title_ = SCREEN_registerTitle();
    for (const char* name : {"LOADGAME", "OPTIONS", "CONTROL"}) UI_registerScreen(name, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    UI_gotoScreen("NULL");
    UI_frameUpdate();
    SCREEN_titleShutdown();
    SAVEUI_clear();
    SAVEUI_setCalls(nullptr);
    flowtest::g_fake = nullptr;
    SCREEN_setTitleHeldFunc(nullptr);
    UI_setInputFunc(nullptr);
    UTIL_setOps(nullptr);
    SYS_setLanguage(language_);
    IV_settings = savedSettings_;
    g_gameHooks = savedHooks_;
    ScreensUp::TearDown();  // the interface frees the effect objects in the engine
    UI_setEffectEngine(nullptr);
    HX_PE_engineDestroy(engine_);
    PF_headlessInputReset();
  }

  // One interface pass with the buttons pressed in it.
  static void frame(uint32_t buttons = 0) {
    titletest::g_titleRec.pressed = buttons;
    UI_frameUpdate();
    titletest::g_titleRec.pressed = 0;
  }
  static void enterTitle() {
    UI_gotoScreen("Title");
    frame();
  }
  // The title with its menu: the first entering's press-start pressed.
  void enterMenu() const {
    enterTitle();
    if (!find("menu")) frame(titletest::kStart);
  }
  static void leaveTitle() {
    UI_gotoScreen("NULL");
    frame();
  }
  UiObject* find(const char* id) const { return UI_findObject(UI_layoutId(id), title_); }
  UiObject* item(int32_t i) const { return UI_findObject(0xF0000000u + static_cast<uint32_t>(i), title_); }
  int32_t current() const { return UI_getListValue(find("menu")); }
  static void savedGameInSlot(int32_t slot) { fake_.headers[slot].flags = SAVE_FLAG_COMPLETE | SAVE_FLAG_PACKETS; }
  std::vector<HxPeSystem*> leafSystems() const {
    std::vector<HxPeSystem*> out;
    titletest::collect(engine_->firstGroup, "LEAF1", &out);
    return out;
  }
  // The leaf layer: the copy of "Leaf1" that is neither the file's system
  // nor the 'LEAV' object's.
  HxPeSystem* leafLayer() const {
    UiObject* leav = UI_findObject(UI_objectId("LEAV"), UI_getRootScreen());
    const uint16_t objectCopy = leav ? static_cast<UiEffectData*>(leav->data)->id : 0;
    for (HxPeSystem* s : leafSystems())
      if (s->duplicate && s->id != objectCopy) return s;
    return nullptr;
  }

  inline static flowtest::Fake fake_;
  HxPeEngine* engine_ = nullptr;
  UiScreen* title_ = nullptr;
  GameHooks savedHooks_;
  GameSettings savedSettings_ = {};
  int32_t language_ = 0;
};

TEST_F(TitleScreen, FirstThePressStartThenTheMenuWhichALaterReturnShowsAtOnce) {
  enterTitle();
  EXPECT_EQ(titletest::g_titleRec.feedback, (std::vector<int32_t>{13, 22}));
  UiObject* men2 = find("men2");
  ASSERT_NE(men2, nullptr);
  EXPECT_EQ(men2->state, 1);
  EXPECT_FLOAT_EQ(men2->colours[1][2][0], 164.0f / 255.0f);
  EXPECT_EQ(static_cast<UiListData*>(men2->data)->items[0], find("Pres"));
  EXPECT_TRUE(UI_isObjectVisible(find("Pres")));
  EXPECT_EQ(find("menu"), nullptr);
  EXPECT_EQ(item(0), nullptr);
  for (const char* hint : {"BUTA", "BUTX", "BORD", "BOR2", "OKOK"}) EXPECT_FALSE(UI_isObjectVisible(find(hint)));
  UiScreen* root = UI_getRootScreen();
  for (const char* id : {"LEAV", "CLOU", "LIGH", "LEA2"}) {
    UiObject* o = UI_findObject(UI_layoutId(id), root);
    ASSERT_NE(o, nullptr) << id;
    EXPECT_TRUE(UI_isObjectVisible(o)) << id;
    EXPECT_NE(static_cast<UiEffectData*>(o->data)->id, 0) << id;
  }
  frame(titletest::kStart);  // the single-button press opens the menu
  ASSERT_NE(find("menu"), nullptr);
  EXPECT_FALSE(UI_isObjectVisible(find("Pres")));
  EXPECT_FALSE(UI_isObjectVisible(men2));
  EXPECT_EQ(find("menu")->state, 1);
  for (int32_t i = 0; i < 6; ++i) {
    ASSERT_NE(item(i), nullptr) << i;
    float x = 0, y = 0;
    UI_getObjectPos(item(i), &x, &y);
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 278.0f + 24.0f * static_cast<float>(i));
    EXPECT_EQ(static_cast<UiListData*>(find("menu")->data)->items[i], item(i));
  }
  EXPECT_FLOAT_EQ(item(0)->colours[2][0][0], 0.5f);  // the disabled look
  // No saves: the menu starts on new game and moving up skips the load item.
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(item(0)->state, 2);
  frame(titletest::kUp);
  EXPECT_EQ(current(), 5);
  frame(titletest::kDown);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(fake_.log.front(), "enable 1");  // the menu entered the save flow
  leaveTitle();
  enterTitle();
  ASSERT_NE(find("menu"), nullptr);
  EXPECT_FALSE(UI_isObjectVisible(find("Pres")));
  EXPECT_FALSE(UI_isObjectVisible(find("men2")));
}

TEST_F(TitleScreen, TheLoadItemFollowsTheSavedGames) {
  enum class Found { kAtOpening, kByTheOpeningScan, kAfterTheScan };
  struct Case {
    const char* what;
    Found found;
    int32_t current;  // once the save is seen
  } const cases[] = {
      {"a save known as the menu opens: the menu starts on it", Found::kAtOpening, 0},
      {"a save the scan started with the menu finds: the menu moves onto it", Found::kByTheOpeningScan, 0},
      {"a save found after that scan: the current item stays", Found::kAfterTheScan, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (SlotHeader& h : fake_.headers) h.flags = SAVE_FLAG_COMPLETE;
    if (c.found == Found::kAtOpening) savedGameInSlot(2);
    enterTitle();
    frame(titletest::kStart);
    if (c.found == Found::kByTheOpeningScan) {
      EXPECT_EQ(current(), 1);
      frame();  // the scan asks the save system
      savedGameInSlot(0);  // its answer: a game in the first slot
      for (int i = 0; i < 100 && SAVEUI_getState() != SAVEUI_NO_STATE; ++i) {
        flowtest::finishQueued();
        frame();
      }
      EXPECT_EQ(SAVEUI_getState(), SAVEUI_NO_STATE);
    }
    if (c.found == Found::kAfterTheScan) {
      for (int i = 0; i < 100 && SAVEUI_getState() != SAVEUI_NO_STATE; ++i) {
        flowtest::finishQueued();
        frame();
      }
      frame(titletest::kDown);  // onto options
      EXPECT_EQ(item(0)->state, 2);
      savedGameInSlot(1);
      frame();
    }
    EXPECT_EQ(current(), c.current);
    EXPECT_NE(item(0)->state, 2);
    frame(titletest::kUp);  // the load item can be reached now
    EXPECT_EQ(current(), c.current == 0 ? 5 : 1);
    leaveTitle();
    SCREEN_titleShutdown();  // the next case starts at the press-start again
  }
}

TEST_F(TitleScreen, ConfirmRunsTheCurrentItemsAction) {
  struct Case {
    int32_t item;
    const char* screen;  // the screen gone to, or null
    const char* movie;
  } const cases[] = {
      {0, "LOADGAME", nullptr}, {1, "LOADGAME", nullptr}, {2, "OPTIONS", nullptr},
      {3, "CONTROL", nullptr},  {4, nullptr, "cred"},
  };
  savedGameInSlot(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    titletest::g_titleRec.movies.clear();
    enterMenu();
    UI_setListValue(find("menu"), c.item);
    frame(titletest::kStart);  // confirm
    EXPECT_EQ(titletest::g_titleRec.movies, c.movie ? std::vector<std::string>{c.movie} : std::vector<std::string>{});
    frame();
    if (c.screen) {
      ASSERT_NE(UI_getCurrentScreen(), nullptr);
      EXPECT_EQ(UI_getCurrentScreen(), UI_findScreen(c.screen));
    } else {
      EXPECT_EQ(UI_getCurrentScreen(), title_);
    }
    leaveTitle();
  }
}

TEST_F(TitleScreen, OnlyButtonsAboveTheDirectionsHoldOffTheAttractMovie) {
  struct Case {
    const char* what;
    uint32_t held;
    uint32_t heldAtMs;   // while the buttons are held (from entering)
    uint32_t movieAtMs;  // the first frame past the idle time
  } const cases[] = {
      {"only directions", 0x0F, 30000, 45001},
      {"a button above them", 0x10, 30000, 75001},
      {"start and a direction", 0x14, 10000, 55001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    titletest::g_titleRec.movies.clear();
    enterMenu();
    uint32_t at = 0;
    auto stepTo = [&](uint32_t ms) {
      PF_clockAdvance(ms - at);
      at = ms;
      frame();
    };
    titletest::g_titleRec.held = c.held;
    stepTo(c.heldAtMs);
    titletest::g_titleRec.held = 0;
    stepTo(c.movieAtMs - 1);
    EXPECT_TRUE(titletest::g_titleRec.movies.empty());
    stepTo(c.movieAtMs);
    EXPECT_EQ(titletest::g_titleRec.movies, std::vector<std::string>{"attract"});
    stepTo(c.movieAtMs + 1000);
    EXPECT_EQ(titletest::g_titleRec.movies.size(), 1u);  // the idle time starts again
    leaveTitle();
  }
}

TEST_F(TitleScreen, BackAsksQuitWindowsWhoseAnswersKeepTheTitleOrQuit) {
  textLayout("quitWin.slf", {"TEXT"});
  SCREEN_registerOverlays();
  enterTitle();
  frame(titletest::kStart);
  PF_headlessKey(titletest::kScanEscape, 1);
  INPUT_update();
  frame();
  PF_headlessKey(titletest::kScanEscape, 0);
  INPUT_update();
  UiOverlaySlots* overlay = ui_overlaySlots();
  ASSERT_NE(overlay->shown, nullptr);
  EXPECT_STREQ(overlay->shown->name, "QUITWINDOWS");
  EXPECT_EQ(overlay->function, SCREEN_titleQuitResult);
  EXPECT_EQ(overlay->modal, 1);
  SCREEN_titleQuitResult(2);
  frame();
  EXPECT_EQ(titletest::g_titleRec.stops, 0);
  EXPECT_EQ(UI_getCurrentScreen(), title_);
  SCREEN_titleQuitResult(1);
  EXPECT_EQ(titletest::g_titleRec.stops, 1);
}

// A level left because something of it could not be loaded: the title's
// notice is worded by the demo tree's table of the player's language, the
// place named in it; the player who could not be made has a text of its own.
TEST_F(TitleScreen, TheNoticesAreInThePlayersLanguage) {
  const std::string text = std::string(EMBER_TEST_DATA) + "/../../data/global/text";
  struct Case {
    const char* table;
    int32_t what;
    const char* place;
    const char* says;
  } const cases[] = {
      {"/INTROMENU.txt", GAME_NOT_LOADED_PLACE, "Rome/SoR/CX00", "Rome/SoR/CX00 could not be loaded"},
      {"/INTROMENU.txt", GAME_NOT_LOADED_PLAYER, nullptr, "The player could not be loaded"},
      {"/German/INTROMENU.txt", GAME_NOT_LOADED_PLACE, "Rome/SoR/CX00", "Rome/SoR/CX00 konnte nicht geladen werden"},
      {"/German/INTROMENU.txt", GAME_NOT_LOADED_PLAYER, nullptr, "Der Spieler konnte nicht geladen werden"},
      // The player's notice is chosen by what could not be loaded, never by
      // the text of a place.
      {"/INTROMENU.txt", GAME_NOT_LOADED_PLACE, "The player", "The player could not be loaded"},
      {"/German/INTROMENU.txt", GAME_NOT_LOADED_PLACE, "The player", "The player konnte nicht geladen werden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.what) + " " + (c.place ? c.place : "(none)"));
    std::ifstream in(text + c.table, std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    std::vector<TdbEntry> entries;
    std::string error;
    ASSERT_EQ(1, TDB_fromText(source.str(), &entries, &error)) << error;
    writeFile("intromenu.tdb", TDB_write(entries));
    ASSERT_NE(nullptr, LANG_loadDatabase(path("intromenu.tdb").c_str(), 1));
    SCREEN_titleLeaveLevelNotLoaded(c.what, c.place);
    std::string said;
    for (const char16_t* u = SCREEN_titleNotice(); *u; ++u) said += static_cast<char>(*u);  // all ASCII
    EXPECT_EQ(said, c.says);
    // Entering the title shows it, once.
    enterTitle();
    EXPECT_EQ(SCREEN_titleNotice()[0], u'\0');
    leaveTitle();
  }
}

TEST_F(TitleScreen, TheLeafLayerIsMadeOnceAndMovesOnlyWhileFrozen) {
  enterTitle();
  leaveTitle();
  enterTitle();  // entering again makes no second layer or handler
  // The file's system, the 'LEAV' object's copy and the layer: the first
  // entering's object went with its replacement.
  EXPECT_EQ(leafSystems().size(), 3u);
  int32_t leavObjects = 0;
  for (UiObject* o = UI_getRootScreen()->objects; o; o = o->next) leavObjects += o->id == UI_objectId("LEAV");
  EXPECT_EQ(leavObjects, 1);
  HxPeSystem* layer = leafLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->active, 0);
  SYS_frameTiming.frameTime30 = 1.0f;
  auto frames = [](int n) {
    for (int i = 0; i < n; ++i) MSG_send(SYSMSG_FRAMESYNC);
  };
  IV_mainState.frozen = 1;
  frames(10);  // stopped: nothing moves
  EXPECT_EQ(layer->live, 0);
  SCREEN_titleLeafStart();
  EXPECT_EQ(layer->active, 1);
  IV_mainState.frozen = 0;
  frames(10);  // not frozen: the game's engine steps it, not the title
  EXPECT_EQ(layer->live, 0);
  IV_mainState.frozen = 1;
  frames(10);  // half a leaf per step, one step per frame
  EXPECT_EQ(layer->live, 5);
  SYS_frameTiming.frameTime30 = 2.0f;  // the shell's frame time
  frames(5);
  EXPECT_EQ(layer->live, 10);
  EXPECT_FLOAT_EQ(layer->step, 2.0f);
  SCREEN_titleLeafStop();
  frames(5);
  EXPECT_EQ(layer->live, 10);
  // The shut-down frees the layer and takes the handler away.
  leaveTitle();
  SCREEN_titleShutdown();
  EXPECT_EQ(leafSystems().size(), 2u);
  frames(3);
}

}  // namespace EMBER_TEST_FILE
