// Every string id that the save flow's state table and overlays name, that
// the screens', HUD's and debug menus' tables name, that the challenge rules'
// info lines name and that a layout of the demo tree names is in the string
// tables of each language of the demo tree: no message of the tree shows the
// fallback text. The ids are read from the code's own tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/hud/fightgauge.h"
#include "frontend/hud/hud.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/chalinfo.h"
#include "frontend/screens/debugmenus.h"
#include "frontend/screens/loadgame.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/options.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/pause.h"
#include "frontend/screens/startup.h"
#include "frontend/screens/title.h"
#include "level/rules/challenge.h"
#include "tdb_writer.h"

namespace EMBER_TEST_FILE {

namespace {

const std::string kData = std::string(EMBER_TEST_DATA) + "/../../data";

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ids of the string tables of one language's folder (its ".txt"
// sources, as the demo writer turns them into tables).
std::set<int32_t> languageIds(const std::string& folder) {
  std::set<int32_t> ids;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().extension() != ".txt") continue;
    std::vector<TdbEntry> entries;
    std::string error;
    EXPECT_EQ(1, TDB_fromText(readAll(e.path()), &entries, &error)) << e.path() << ": " << error;
    for (const TdbEntry& t : entries) ids.insert(t.id);
  }
  return ids;
}

// Where each id is named: "save flow state 12", "layout quitPC.slf", ...
using Named = std::multimap<int32_t, std::string>;

void addSaveFlow(Named* named) {
  const SaveFlowState* table = saveui_table();
  for (int32_t i = 0; i < SAVEUI_STATE_COUNT; ++i) {
    const SaveFlowState& row = table[i];
    const std::string where = "save flow state " + std::to_string(i);
    if (row.text > 0) named->emplace(row.text, where);
    if (row.button1 > 0) named->emplace(row.button1, where + " (first button)");
    if (row.button2 > 0) named->emplace(row.button2, where + " (second button)");
  }
}

// The string-id tables compiled into the save flow, the screens, the HUD and
// the challenge rules, each walked by its own module: the test copies no id.
struct IdTable {
  const char* name;
  void (*walk)(void (*visit)(int32_t id, void* user), void* user);
};
const IdTable kIdTables[] = {
    {"save flow overlays", SAVEUI_overlayStringIds},
    {"title menu and notices", SCREEN_titleStringIds},
    {"overlay texts", SCREEN_overlayStringIds},
    {"options", SCREEN_optionStringIds},
    {"load game", SCREEN_loadGameStringIds},
    {"level select", SCREEN_levelSelectStringIds},
    {"loading pictures", SCREEN_loadingPictureStringIds},
    {"pause counters", SCREEN_pauseStringIds},
    {"challenge info rows", SCREEN_chalInfoStringIds},
    {"debug menus", SCREEN_debugStringIds},
    {"HUD texts", HUD_noticeStringIds},
    {"fight gauge", HUD_gaugeStringIds},
    {"challenge info", CHAL_infoStringIds},
};

void addTables(Named* named) {
  for (const IdTable& table : kIdTables) {
    struct Walk {
      Named* named;
      const char* name;
      int32_t count;
    } walk = {named, table.name, 0};
    table.walk(
        [](int32_t id, void* user) {
          Walk& w = *static_cast<Walk*>(user);
          w.named->emplace(id, w.name);
          ++w.count;
        },
        &walk);
    EXPECT_GT(walk.count, 0) << table.name;
  }
}

void addLayouts(Named* named) {
  const std::regex text(R"(^\s*text\s*=\s*(\d+))", std::regex::icase);
  for (const auto& e : std::filesystem::recursive_directory_iterator(kData)) {
    if (e.path().extension() != ".slf") continue;
    std::istringstream lines(readAll(e.path()));
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, text)) named->emplace(std::stoi(m[1]), "layout " + e.path().filename().string());
    }
  }
}

TEST(DemoTexts, EveryIdTheCodesTablesAndTheLayoutsNameIsInEachLanguage) {
  Named named;
  addSaveFlow(&named);
  addTables(&named);
  addLayouts(&named);
  ASSERT_GT(named.size(), 100u);
  const std::map<std::string, std::string> languages = {{"English", kData + "/global/text"},
                                                        {"German", kData + "/global/text/German"}};
  for (const auto& [language, folder] : languages) {
    SCOPED_TRACE(language);
    const std::set<int32_t> ids = languageIds(folder);
    ASSERT_FALSE(ids.empty());
    std::string missing;
    for (const auto& [id, where] : named)
      if (!ids.count(id)) missing += std::to_string(id) + " (" + where + ")\n";
    EXPECT_EQ("", missing);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
