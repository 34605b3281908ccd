// The demo tree's screen layouts: every layout a screen or overlay of the
// game loads is in the tree under the name the game gives it (found as the
// file layer finds it, without regard to case), loads, and holds the objects
// the screen looks up in it. The layouts other suites already check object
// by object (the in-game screens, the overlays, the options, the load-game
// screen) are checked here for their presence.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "frontend/screens/screens_fixture.h"
#include "shell/file/file.h"

namespace EMBER_TEST_FILE {

namespace {

class DemoLayouts : public ScreensUp {
 protected:
  // The demo tree's interface folder as the game's "$(UI)".
  void useTreeUi() {
    std::filesystem::copy(std::string(EMBER_TEST_DATA) + "/../../data/global/UI", path("demoUI"),
                          std::filesystem::copy_options::recursive);
    ENV_set("UI", path("demoUI").c_str());
  }
};

TEST_F(DemoLayouts, EveryLayoutTheGameLoadsIsInTheTreeWithTheObjectsItLooksUp) {
  useTreeUi();
  const std::vector<const char*> hud = {"HEAL", "VAL1", "TABL", "VAL2", "COIN", "VAL3", "AMUL", "VAL4", "KEYI",
                                        "VAL5", "SWOG", "VAL6", "AXEG", "VAL7", "GAUG", "VAL8", "BEAM", "KICK",
                                        "JUMP", "ROPC", "ROPS", "UNLO", "USEI", "LEV1", "LEV2", "KILL"};
  struct Case {
    const char* layout;  // as the game names it
    std::vector<const char*> ids;
  } const cases[] = {
      // The start-up screens.
      {"newUI/layouts/langselect.slf", {"ENGL", "FREN", "GERM", "ITAL", "SPAN", "BUTX"}},
      {"newUI/layouts/tovarek.slf", {}},
      {"newUI/layouts/legal.slf", {}},
      {"newUI/layouts/legalGER.slf", {}},
      {"newUI/layouts/dolby.slf", {}},
      {"newUI/layouts/nvidia.slf", {}},
      {"newUI/layouts/memcardCheck.slf", {}},
      {"newUI/layouts/loadingEng.slf", {"bloo"}},
      {"newUI/layouts/loadingGer.slf", {"bloo"}},
      // The loading pictures' table (no row names a tenth picture).
      {"newUI/layouts/loading1.slf", {"bloo"}},
      {"newUI/layouts/loading2.slf", {"bloo"}},
      {"newUI/layouts/loading3.slf", {"bloo"}},
      {"newUI/layouts/loading4.slf", {"bloo"}},
      {"newUI/layouts/loading5.slf", {"bloo"}},
      {"newUI/layouts/loading6.slf", {"bloo"}},
      {"newUI/layouts/loading7.slf", {"bloo"}},
      {"newUI/layouts/loading8.slf", {"bloo"}},
      {"newUI/layouts/loading9.slf", {"bloo"}},
      {"newUI/layouts/loading11.slf", {"bloo"}},
      {"newUI/layouts/loading12.slf", {"bloo"}},
      {"newUI/layouts/loading13.slf", {"bloo"}},
      // The title and the menu screens.
      {"newUI/layouts/title.slf", {"Pres", "BORD", "BOR2", "BUTA", "BUTX", "OKOK"}},
      {"newUI/layouts/titleGer.slf", {"Pres", "BORD", "BOR2", "BUTA", "BUTX", "OKOK"}},
      {"newUI/layouts/mainmenu.slf", {}},
      {"newUI/layouts/credits.slf", {}},
      {"newUI/layouts/demo.slf", {}},
      {"newUI/layouts/end.slf", {"0001", "0002", "0003", "0005", "0006", "0007", "0008", "0009"}},
      {"newUI/layouts/loadsave.slf", {}},
      {"newUI/layouts/optionsPC.slf", {}},
      {"newUI/layouts/optionsPC_GERMAN.slf", {}},
      {"newUI/layouts/pc.slf", {}},
      // Play: the HUD, its message box and the in-game screens.
      {"newUI/Hud/hud.slf", hud},
      {"newui/layouts/hudmessage.slf", {"TEXT"}},
      {"newUI/layouts/die.slf", {}},
      {"newUI/layouts/pausePC.slf", {}},
      {"newUI/layouts/pausePC_GERMAN.slf", {}},
      {"newUI/layouts/challenge.slf", {}},
      {"newUI/layouts/chalwin.slf", {}},
      {"newUI/layouts/challose.slf", {}},
      // The overlays and the button bars.
      {"newui/layouts/message.slf", {}},
      {"newui/layouts/messagePCok.slf", {}},
      {"newui/layouts/messagePCokcancel.slf", {}},
      {"newui/layouts/messageXBOXcontinue.slf", {}},
      {"newui/layouts/messageXBoxOkSuccess.slf", {}},
      {"newui/layouts/autosave.slf", {}},
      {"newUI/layouts/messageBio.slf", {}},
      {"newUI/layouts/messageControl.slf", {}},
      {"newUI/layouts/quitPC.slf", {}},
      {"newUI/layouts/quitWin.slf", {}},
      {"newUI/layouts/returnPC.slf", {}},
      {"newUI/layouts/helpoverlayPC.slf", {}},
      {"newUI/layouts/helpoverlay2PC.slf", {}},
      {"newUI/layouts/helpoverlay3.slf", {}},
      {"newUI/layouts/helpoverlayJumpPC.slf", {}},
      {"newUI/layouts/helpoverlayLongPC.slf", {}},
      {"newUI/layouts/helpoverlayPCChal.slf", {}},
      {"newUI/layouts/helpoverlayPCmagic.slf", {}},
      {"newUI/layouts/pcBitsOK.slf", {}},
      {"newUI/layouts/pcBitsOKCANCEL.slf", {}},
      {"newUI/layouts/pcBitsLoadSave.slf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string path = std::string("$(UI)/") + c.layout;
    ASSERT_TRUE(FILE_exists(path.c_str()));
    UiScreen* s = UI_registerScreen((std::string("DEMO ") + c.layout).c_str(), nullptr, nullptr, nullptr);
    UI_loadLayout(s, path.c_str(), 1);
    EXPECT_NE(s->objects, nullptr) << "no object";
    for (const char* id : c.ids) EXPECT_NE(UI_findObject(UI_layoutId(id), s), nullptr) << id;
  }
}

// A layout file read as text: each section's header and its keys' first
// values ("objecttype = TEXT", "align = 16, 0" as "16").
struct LayoutSection {
  std::string header;
  std::map<std::string, std::string> keys;
};
std::vector<LayoutSection> readLayout(const std::filesystem::path& file) {
  std::vector<LayoutSection> sections;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind('[', 0) == 0) {
      sections.push_back({line, {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (sections.empty() || line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value;
    key.erase(key.find_last_not_of(" \t") + 1);
    std::istringstream(line.substr(eq + 1)) >> value;
    if (!value.empty() && value.back() == ',') value.pop_back();
    sections.back().keys[key] = value;
  }
  return sections;
}

const std::filesystem::path& treeUi() {
  static const std::filesystem::path ui = std::filesystem::path(EMBER_TEST_DATA) / "../../data/global/UI";
  return ui;
}

// A TEXT object knows the align bits 1 (left), 16 (centred) and 4 (right);
// the centre bit of the other text type, 2, leaves a TEXT left-justified at
// the point it was meant to be centred on.
TEST_F(DemoLayouts, EveryTextObjectOfTheTreesLayoutsUsesAnAlignTheTextTypeKnows) {
  size_t texts = 0;
  std::string wrong;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(treeUi())) {
    if (entry.path().extension() != ".slf") continue;
    for (const LayoutSection& s : readLayout(entry.path())) {
      const auto type = s.keys.find("objecttype"), align = s.keys.find("align");
      if (type == s.keys.end() || type->second != "TEXT") continue;
      ++texts;
      if (align != s.keys.end() && (std::atol(align->second.c_str()) & ~long{1 | 4 | 16}))
        wrong += entry.path().filename().string() + " " + s.header + ": align " + align->second + "\n";
    }
  }
  EXPECT_GT(texts, 50u);
  EXPECT_EQ(wrong, "");
}

// The slot screens (load and new game) draw their layout under the save
// screens' button bar: no text or box of theirs reaches into the bar's band,
// where it would crowd the bar's items. A text takes a line of the English
// font's height from its position down; the full-screen background lies
// behind the bar by design.
TEST_F(DemoLayouts, NoItemOfTheSlotScreensLiesInTheButtonBarsBand) {
  const std::filesystem::path layouts = treeUi() / "newUI/layouts";
  float barTop = -1.0f, barBottom = -1.0f;
  for (const LayoutSection& s : readLayout(layouts / "pcBitsLoadSave.slf"))
    if (s.keys.count("objectname") && s.keys.at("objectname") == "BORD") {
      barTop = std::stof(s.keys.at("yposition"));
      barBottom = barTop + std::stof(s.keys.at("height"));
    }
  ASSERT_GT(barBottom, barTop);
  float line = 0.0f;
  {
    std::ifstream font(std::filesystem::path(EMBER_TEST_DATA) / "../../data/global/fonts/english.font.txt");
    for (std::string l; std::getline(font, l);)
      if (l.rfind("height ", 0) == 0) line = std::stof(l.substr(7));
  }
  ASSERT_GT(line, 0.0f);
  std::string inBar;
  size_t items = 0;
  for (const LayoutSection& s : readLayout(layouts / "loadsave.slf")) {
    if (!s.keys.count("objecttype")) continue;
    const float top = std::stof(s.keys.at("yposition"));
    const float height = s.keys.count("height") ? std::stof(s.keys.at("height")) : 0.0f;
    const bool text = s.keys.at("objecttype") == "TEXT";
    if (!text && top <= 0.0f && height >= 480.0f) continue;  // the background
    ++items;
    const float bottom = top + (text ? line : height);
    if (top < barBottom && bottom > barTop)
      inBar += s.keys.at("objectname") + " at y " + s.keys.at("yposition") + "\n";
  }
  EXPECT_GT(items, 20u);
  EXPECT_EQ(inBar, "");
}

// The pause screen's counter labels name what the value beside them counts:
// 'VAL1' to 'VAL4' count the pickup kinds 7, 4, 5 and 6 (health slots,
// tablets, coins, amulets), and each label 'LALn' shows the string the game
// names that kind by (the collectables' titles: 51, 408, 410, 412).
TEST_F(DemoLayouts, ThePauseScreensCounterLabelsNameTheKindTheirValueCounts) {
  struct Row {
    const char* label;
    int32_t kind;
    int32_t title;
  } const rows[] = {{"LAL1", 7, 51}, {"LAL2", 4, 408}, {"LAL3", 5, 410}, {"LAL4", 6, 412}};
  for (const char* layout : {"pausePC.slf", "pausePC_GERMAN.slf"}) {
    SCOPED_TRACE(layout);
    const std::vector<LayoutSection> sections = readLayout(treeUi() / "newUI/layouts" / layout);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.label);
      const auto s = std::find_if(sections.begin(), sections.end(), [&](const LayoutSection& s) {
        const auto name = s.keys.find("objectname");
        return name != s.keys.end() && name->second == r.label;
      });
      ASSERT_NE(s, sections.end());
      EXPECT_EQ(s->keys.at("text"), std::to_string(r.title)) << "the label over kind " << r.kind;
    }
  }
}

// The HUD's counter column: its two panels are drawn behind every counter
// icon and value (a higher priority is drawn later, over a lower one), the
// inner panel over the outer one.
TEST_F(DemoLayouts, TheHudsCounterPanelsLieBehindTheCountersIconsAndValues) {
  useTreeUi();
  UiScreen* s = UI_registerScreen("DEMO hud", nullptr, nullptr, nullptr);
  UI_loadLayout(s, "$(UI)/newUI/Hud/hud.slf", 1);
  const UiObject* outer = UI_findObject(UI_layoutId("REC1"), s);
  const UiObject* inner = UI_findObject(UI_layoutId("REC2"), s);
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  EXPECT_LT(outer->priority, inner->priority);
  for (const char* id : {"HEAL", "VAL1", "TABL", "VAL2", "COIN", "VAL3", "AMUL", "VAL4", "KEYI", "VAL5", "SWOG",
                         "VAL6", "AXEG", "VAL7", "GAUG", "VAL8"}) {
    const UiObject* o = UI_findObject(UI_layoutId(id), s);
    ASSERT_NE(o, nullptr) << id;
    EXPECT_GT(o->priority, inner->priority) << id;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
