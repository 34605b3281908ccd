// The demo data tree: mkdemo's writer makes every file of its layout from the
// texts of data/, and the game's own readers take them: the location layer
// walks the hierarchy down to CX00, the scene loads into a world context with
// its octree, the collision mesh and the network load, the skeleton, clips
// and models read back with the names the player code looks up, and every
// script compiles as Lua 4.0. The tree is written once per suite.
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_writer.h"
#include "enemies/diemos/diemos.h"
#include "enemies/types/typeinfo.h"
#include "game/combat_fixture.h"
#include "game/main/secommands.h"
#include "game/main/setup.h"
#include "player_writer.h"
#include "render/particles/particles.h"
#include "render/world_fixture.h"
#include "script/lua4/lua4_translate.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "streamfile.h"
#include "world/anim/animfile.h"
#include "world/collision/wcoll.h"
#include "world/loc/loc_fixture.h"
#include "world/path/network.h"

namespace EMBER_TEST_FILE {

namespace {

std::string sourceFolder() { return std::string(EMBER_TEST_DATA) + "/../../data"; }

// A folder of its own under the system's temporary folder.
std::string freshFolder(const char* tag) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int i = 0;; ++i) {
    const std::filesystem::path p = base / (std::string("ember_demo_") + tag + "_" + std::to_string(::getpid()) +
                                            "_" + std::to_string(i));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p.string();
  }
}

// The tree of one suite: written by SetUpTestSuite, removed by
// TearDownTestSuite; tests link it into their working folder as "data".
struct SuiteTree {
  std::string root;  // holds "data"
  std::string error;
  int ok = 0;
  void make(const char* tag) {
    root = freshFolder(tag);
    ok = DEMO_write(sourceFolder(), root + "/data", &error);
  }
  void remove() {
    if (!root.empty()) std::filesystem::remove_all(root);
    root.clear();
  }
  void linkInto(const std::string& folder) const {
    std::filesystem::create_directory_symlink(root + "/data", folder + "/data");
  }
};

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::vector<uint8_t> b;
  TOOLS_readFile(path.c_str(), &b);
  return b;
}

// The files a layout row makes.
std::vector<std::string> filesOf(const DemoFile& f) {
  if (f.kind == DEMO_SCENE) return {std::string(f.path) + ".hxd", std::string(f.path) + ".smd"};
  if (f.kind == DEMO_BANK) return {std::string(f.path) + ".wsb", std::string(f.path) + ".wwb"};
  return {f.path};
}

// --- The writer and its layout --------------------------------------------

class DemoTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_tree.make("tree"); }
  static void TearDownTestSuite() { s_tree.remove(); }
  static SuiteTree s_tree;
};
SuiteTree DemoTree::s_tree;

TEST_F(DemoTree, EveryFileOfTheLayoutIsWritten) {
  ASSERT_EQ(1, s_tree.ok) << s_tree.error;
  std::set<std::string> listed;
  for (const DemoFile& f : DEMO_layout())
    for (const std::string& name : filesOf(f)) {
      EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
      EXPECT_GT(bytesOf(s_tree.root + "/data/" + name).size(), 0u) << name;
    }
  // The screen layouts of the sources are copied as they stand.
  for (const auto& e : std::filesystem::recursive_directory_iterator(sourceFolder()))
    if (e.is_regular_file() && e.path().extension() == ".slf") {
      const std::string name = std::filesystem::relative(e.path(), sourceFolder()).string();
      EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
      EXPECT_EQ(bytesOf(s_tree.root + "/data/" + name), bytesOf(e.path().string())) << name;
    }
  // Each particle library text of the sources becomes its library beside
  // where it stands.
  for (const auto& e : std::filesystem::recursive_directory_iterator(sourceFolder())) {
    const std::string text = e.path().string();
    if (!e.is_regular_file() || text.size() < 8 || text.compare(text.size() - 8, 8, ".psy.txt") != 0) continue;
    std::string name = std::filesystem::relative(e.path(), sourceFolder()).string();
    name.resize(name.size() - 4);
    EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
    EXPECT_GT(bytesOf(s_tree.root + "/data/" + name).size(), 0u) << name;
  }
  EXPECT_TRUE(listed.count("global/FX/IVext.psy"));
  // Nothing else is written.
  size_t written = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(s_tree.root + "/data"))
    if (e.is_regular_file()) ++written;
  EXPECT_EQ(listed.size(), written);
  // The player code's names: its model, skeleton, the clips of ids 1 to 12,
  // 44 and 45 of each weapon, the dying and hit states' clips, and each
  // weapon level's model.
  for (const char* name : {"dorran.hxd", "dorran.ANI", "idlestand.ANI", "walk.ANI", "run.ANI", "swipe.ANI",
                           "turn_right.ANI", "turn_left.ANI", "turn_around.ANI", "lockstand.ANI", "lockwalk.ANI",
                           "lockwalkback.ANI", "lockskipleft.ANI", "lockskipright.ANI", "SwordAway.ANI",
                           "SwordOut.ANI", "AxeAway.ANI", "AxeOut.ANI", "GauntletsAway.ANI", "GauntletsOut.ANI", "die2.ANI",
                           "hitback.ANI", "hitfront.ANI"})
    EXPECT_TRUE(listed.count(std::string("global/chars/dorran/") + name)) << name;
  for (const PlwModel& m : PLW_weaponModels())
    EXPECT_TRUE(listed.count(std::string("global/chars/dorran/") + m.file + ".hxd")) << m.file;
  // The particle layers' decal textures "$(FX)/Decal1" to "Decal15".
  for (int32_t k = 1; k <= 15; ++k)
    EXPECT_TRUE(listed.count("global/FX/Decal" + std::to_string(k) + ".wim")) << k;
  // The effects' texture folder: the bolt texture and the blood trails'.
  for (const char* name : {"lit008.wim", "Shape3.wim"})
    EXPECT_TRUE(listed.count(std::string("global/FX/Textures/") + name)) << name;
  // The banners' texture "$(FX)/Flags/banner01".
  EXPECT_TRUE(listed.count("global/FX/Flags/banner01.wim"));
  // The breakables' script and the eight gib models with their animations.
  EXPECT_TRUE(listed.count("global/scripts/breakable_script.lua"));
  for (const char* gib : {"gib_head", "gib_larm", "gib_rarm", "gib_leg", "gib_blob", "gib_chunk1", "gib_chunk2",
                          "gib_chunk3"})
    for (const char* ext : {".hxd", ".ANI"})
      EXPECT_TRUE(listed.count(std::string("global/chars/giblets/") + gib + ext)) << gib << ext;
  // The magic's wraith: its model, skeleton and the clips of its states.
  for (const char* name : {"wraith.hxd", "wraith.ANI", "spawn.ANI", "idle.ANI", "toEnemy.ANI", "onEnemy.ANI",
                           "kill.ANI", "toReady.ANI", "ready.ANI"})
    EXPECT_TRUE(listed.count(std::string("global/FX/WRAITHS/") + name)) << name;
}

// The scripted events the game's start loads (the resident ones) and runs
// once (the start-up ones) are all in the tree, where the file layer finds
// them: "$(SE)" is "$(GLOBAL)/ScriptedEvents", "$(GLOBAL)" the tree's
// "global", letter case aside.
TEST_F(DemoTree, HoldsEveryScriptedEventTheStartLoads) {
  ASSERT_EQ(1, s_tree.ok) << s_tree.error;
  auto lowered = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::map<std::string, std::string> listed;  // lowered path -> the layout's path
  for (const DemoFile& f : DEMO_layout()) listed.emplace(lowered(f.path), f.path);
  std::vector<std::string> events(std::begin(IV_seResidentScripts), std::end(IV_seResidentScripts));
  events.insert(events.end(), std::begin(IV_seStartupScripts), std::end(IV_seStartupScripts));
  const std::pair<std::string, std::string> folders[] = {{"$(SE)/", "global/ScriptedEvents/"},
                                                         {"$(GLOBAL)/", "global/"}};
  for (const std::string& event : events) {
    std::string path = event;
    for (const auto& [variable, folder] : folders)
      if (path.rfind(variable, 0) == 0) path = folder + path.substr(variable.size());
    auto row = listed.find(lowered(path));
    if (row == listed.end()) {
      ADD_FAILURE() << event << " is not in the tree";
      continue;
    }
    EXPECT_GT(bytesOf(s_tree.root + "/data/" + row->second).size(), 0u) << event;
  }
}

// A blood decal is a soft round splat, not a flat square: opaque red in the
// middle, clear white (what a multiplied decal leaves unchanged) in the
// corners and at the edges' middles, with alpha between them.
TEST_F(DemoTree, TheBloodDecalsAreSoftRoundSplats) {
  for (int32_t k : {1, 6}) {
    const std::vector<uint8_t> b = bytesOf(s_tree.root + "/data/global/FX/Decal" + std::to_string(k) + ".wim");
    ASSERT_GE(b.size(), 20u) << k;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    const size_t header = u16(16) | u16(18) << 16;
    ASSERT_GE(b.size(), header + 20) << k;
    const uint32_t w = u16(header + 2), h = u16(header + 8);
    ASSERT_GE(b.size(), header + 20 + size_t{w} * h * 4) << k;
    auto alpha = [&](uint32_t x, uint32_t y) { return b[header + 20 + (size_t{y} * w + x) * 4 + 3]; };
    auto red = [&](uint32_t x, uint32_t y) { return b[header + 20 + (size_t{y} * w + x) * 4 + 2]; };
    EXPECT_GT(alpha(w / 2, h / 2), 0xb0) << k;
    EXPECT_GT(red(w / 2, h / 2), b[header + 20 + (size_t{h / 2} * w + w / 2) * 4 + 1]) << k;
    for (auto [x, y] : {std::pair{0u, 0u}, {w - 1, 0u}, {0u, h - 1}, {w - 1, h - 1}, {w / 2, 0u}, {0u, h / 2}}) {
      EXPECT_EQ(alpha(x, y), 0) << k << " at " << x << ", " << y;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(b[header + 20 + (size_t{y} * w + x) * 4 + c], 0xff) << k << " at " << x << ", " << y;
    }
    size_t partial = 0;
    for (uint32_t x = 0; x < w; ++x) partial += alpha(x, h / 2) > 0 && alpha(x, h / 2) < alpha(w / 2, h / 2);
    EXPECT_GE(partial, 4u) << k;
  }
}

// The blood trails' texture is a soft streak the trail's colour tints: white,
// opaque in the middle and clear at its corners and its edges' middles (the
// strip's sides and ends), with alpha between them.
TEST_F(DemoTree, TheBloodTrailsTextureIsASoftWhiteStreak) {
  const std::vector<uint8_t> b = bytesOf(s_tree.root + "/data/global/FX/Textures/Shape3.wim");
  ASSERT_GE(b.size(), 20u);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
  const size_t header = u16(16) | u16(18) << 16;
  ASSERT_GE(b.size(), header + 20);
  const uint32_t w = u16(header + 2), h = u16(header + 8);
  ASSERT_GE(b.size(), header + 20 + size_t{w} * h * 4);
  auto texel = [&](uint32_t x, uint32_t y) { return &b[header + 20 + (size_t{y} * w + x) * 4]; };
  EXPECT_GT(texel(w / 2, h / 2)[3], 0xb0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(texel(w / 2, h / 2)[c], 0xff) << c;
  for (auto [x, y] : {std::pair{0u, 0u}, {w - 1, 0u}, {0u, h - 1}, {w - 1, h - 1}, {w / 2, 0u}, {0u, h / 2}})
    EXPECT_EQ(texel(x, y)[3], 0) << x << ", " << y;
  size_t partial = 0;
  for (uint32_t y = 0; y < h; ++y) partial += texel(w / 2, y)[3] > 0 && texel(w / 2, y)[3] < texel(w / 2, h / 2)[3];
  EXPECT_GE(partial, 4u);
}

TEST_F(DemoTree, EveryScriptCompilesAsLua4) {
  for (const DemoFile& f : DEMO_layout()) {
    // The copied scripts; scripted events (".se") are not Lua.
    const std::string path = f.path;
    if ((f.kind != DEMO_COPY && f.kind != DEMO_ENVSCRIPT) || path.size() < 4 || path.compare(path.size() - 4, 4, ".lua") != 0) continue;
    const std::vector<uint8_t> text = bytesOf(s_tree.root + "/data/" + f.path);
    const std::string chunk = std::string("@") + f.path;
    Lua4Text out{};
    const int status = LUA4_translate(reinterpret_cast<const char*>(text.data()), text.size(), chunk.c_str(), &out);
    EXPECT_EQ(LUA4_TRANSLATE_OK, status) << f.path << ": " << (out.text ? out.text : "");
    LUA4_freeText(&out);
  }
}

// The level and segment scripts are their source texts followed by their
// environment tables, each row of the environments naming one of them.
TEST_F(DemoTree, LevelAndSegmentScriptsEndWithTheirEnvironment) {
  ASSERT_EQ(1, s_tree.ok) << s_tree.error;
  ASSERT_EQ(2u, DEMO_environments().size());
  for (const DemoEnvironment& e : DEMO_environments()) {
    SCOPED_TRACE(e.path);
    const auto row = std::find_if(DEMO_layout().begin(), DEMO_layout().end(),
                                  [&](const DemoFile& f) { return std::string(f.path) == e.path; });
    ASSERT_NE(row, DEMO_layout().end());
    EXPECT_EQ(DEMO_ENVSCRIPT, row->kind);
    const std::vector<uint8_t> source = bytesOf(sourceFolder() + "/" + row->source);
    const std::vector<uint8_t> written = bytesOf(s_tree.root + "/data/" + e.path);
    const std::string expected =
        std::string(source.begin(), source.end()) + "\n" + ENV_assignLua(e.global, e.settings);
    EXPECT_EQ(expected, std::string(written.begin(), written.end()));
  }
}

// The game looks a string up by its number in every loaded table, the
// current one first, so a number given a text in two tables shows one or the
// other by the order the tables load in: each number has one text.
TEST(DemoSources, EveryStringNumberHasOneTextAcrossTheTables) {
  std::map<long, std::string> seen;
  for (const auto& e : std::filesystem::directory_iterator(sourceFolder() + "/global/text")) {
    if (e.path().extension() != ".txt") continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#' || line.find('\t') == std::string::npos) continue;
      const long id = std::strtol(line.c_str(), nullptr, 10);
      const std::string table = e.path().filename().string();
      const auto [at, fresh] = seen.emplace(id, table);
      EXPECT_TRUE(fresh) << "string " << id << " in " << table << " and " << at->second;
    }
  }
  EXPECT_GT(seen.size(), 100u);
}

// German shows every string English does: each German table holds the
// numbers of its English table, and a text used as a format takes the same
// conversions in both.
TEST(DemoSources, EachGermanTableHoldsItsEnglishNumbersWithTheSameConversions) {
  // The table's texts by number; the conversions of a text in order.
  auto readTable = [](const std::string& file) {
    std::map<long, std::string> texts;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#' || line.find('\t') == std::string::npos) continue;
      texts[std::strtol(line.c_str(), nullptr, 10)] = line.substr(line.find('\t') + 1);
    }
    return texts;
  };
  auto conversions = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') continue;
      size_t j = i + 1;
      while (j < text.size() && !std::isalpha(static_cast<unsigned char>(text[j])) && text[j] != '%') ++j;
      if (j < text.size()) out += text.substr(i, j - i + 1) + " ";
      i = j;
    }
    return out;
  };
  size_t tables = 0;
  for (const auto& e : std::filesystem::directory_iterator(sourceFolder() + "/global/text")) {
    if (e.path().extension() != ".txt") continue;
    SCOPED_TRACE(e.path().filename().string());
    const std::string german = sourceFolder() + "/global/text/German/" + e.path().filename().string();
    ASSERT_TRUE(std::filesystem::exists(german));
    const std::map<long, std::string> en = readTable(e.path().string()), de = readTable(german);
    for (const auto& [id, text] : en) {
      const auto other = de.find(id);
      ASSERT_NE(other, de.end()) << "string " << id;
      EXPECT_EQ(conversions(text), conversions(other->second)) << "string " << id;
    }
    EXPECT_EQ(en.size(), de.size());
    ++tables;
  }
  EXPECT_EQ(static_cast<size_t>(IV_LANGUAGE_TABLES), tables);
}

TEST(DemoSources, AMissingOrBrokenSourceStopsTheWriterNamingIt) {
  struct Case {
    const char* file;
    const char* text;     // null: the file is removed
    const char* message;  // the error holds it
  };
  const Case cases[] = {
      {"game.lua", nullptr, "/game.lua: cannot read"},
      {"Rome/SoR/CX00/CX00.wcd.txt", "vertex 0 0\n", "CX00.wcd.txt: line 1"},
      {"Rome/SoR/CX00/CX00.wnd.txt", "node 0 0 0 0\nlink 0 5\n", "CX00.wnd.txt: line 2"},
      {"global/chars/dorran/dorran.ani.txt", "bone \"cpBipDorran Head -\n", "dorran.ani.txt: line 1: a quote is not closed"},
      {"global/chars/dorran/walk.ani.txt", "pos nobody 0 0 0 0\n", "walk.ani.txt: line 1"},
      {"global/chars/fighter.char.txt", "skeleton\nbone \"$ROOT\" -\nclip idle\nfrobnicate\n",
       "fighter.char.txt: clip idle line 4"},
      {"global/chars/fighter.char.txt", "skeleton\nbone \"$ROOT\" -\nclip idle\nlength 1\n",
       "has no clip \"walk\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string src = freshFolder("src"), out = freshFolder("out");
    std::filesystem::copy(sourceFolder(), src, std::filesystem::copy_options::recursive);
    if (c.text)
      std::ofstream(src + "/" + c.file, std::ios::binary) << c.text;
    else
      std::filesystem::remove(src + "/" + c.file);
    std::string error;
    EXPECT_EQ(0, DEMO_write(src, out, &error));
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    std::filesystem::remove_all(src);
    std::filesystem::remove_all(out);
  }
}

// --- The hierarchy through the location layer ----------------------------

int noteEnsureCreated(lua_State*) {
  loctest::log("Player.ensureCreated");
  return 0;
}
int noteNewObject(lua_State* L) {
  loctest::log(std::string("new ") + (lua_isstring(L, 1) ? lua_tostring(L, 1) : "?"));
  return 0;
}

// The object classes and libraries the segment's activate uses, as
// stand-ins: each new object notes its name, and answers every method by
// doing nothing.
const char kObjectStandIns[] =
    "DemoStandInTag = newtag()\n"
    "function demoStandInMethod() end\n"
    "function demoStandInIndex(t, name)\n"
    "  if name == \"box\" then return t end\n"
    "  return demoStandInMethod\n"
    "end\n"
    "settagmethod(DemoStandInTag, \"index\", demoStandInIndex)\n"
    "function demoStandInNew(self, fields)\n"
    "  noteNew(fields.name)\n"
    "  local object = {}\n"
    "  settag(object, DemoStandInTag)\n"
    "  return object\n"
    "end\n"
    "BreakableClass = {new = demoStandInNew}\n"
    "GateClass = {new = demoStandInNew}\n"
    "BoxClass = {new = demoStandInNew}\n"
    "Group = {new = demoStandInNew}\n"
    "SpawnPoint = {new = demoStandInNew}\n"
    "SpawnPointManager = {new = demoStandInNew}\n"
    "LightningFXClass = {new = demoStandInNew}\n"
    "HelperFXClass = {new = demoStandInNew}\n"
    "SoundClass = {new = demoStandInNew}\n"
    "SegSwitchClass = {new = demoStandInNew}\n"
    "BannerFX = {}\n"
    "settag(BannerFX, DemoStandInTag)\n"
    "BannerInstFX = {}\n"
    "settag(BannerInstFX, DemoStandInTag)\n"
    "beSetPlayerStart = demoStandInMethod\n"
    // The resource lists' constant tables: any name answers the stand-in.
    "DemoResTag = newtag()\n"
    "Res = {}\n"
    "function demoResIndex(t, name) return Res end\n"
    "settagmethod(DemoResTag, \"index\", demoResIndex)\n"
    "settag(Res, DemoResTag)\n"
    "Helper = {flags = {once = 2}}\n";

class DemoScripts : public loctest::LocTest {
 protected:
  static void SetUpTestSuite() { s_tree.make("scripts"); }
  static void TearDownTestSuite() { s_tree.remove(); }
  void SetUp() override {
    LocTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(1, s_tree.ok) << s_tree.error;
    s_tree.linkInto(folder_);
    ENV_set("ROOT", ".");
    lua_State* state = SCRIPT_lock();
    lua_newtable(state);
    lua_pushstring(state, "ensureCreated");
    lua_pushcfunction(state, noteEnsureCreated);
    lua_settable(state, -3);
    lua_setglobal(state, "Player");
    lua_register(state, "noteNew", noteNewObject);
    SCRIPT_unlock();
    ASSERT_EQ(0, SCRIPT_runString(kObjectStandIns, "=stand-ins"));
  }
  static BeConfig demoConfig() {
    BeConfig c = loctest::recordingConfig();
    c.gameScript = "$(ROOT)/data/game.lua";
    return c;
  }
  static SuiteTree s_tree;
};
SuiteTree DemoScripts::s_tree;

TEST_F(DemoScripts, TheLevelZeroWarpActivatesCX00WithItsMapAndMakesThePlayer) {
  start(demoConfig());
  EXPECT_EQ(4, g_be.steps);
  activate("Rome", "SoR", "CX00", "TP0");
  ASSERT_EQ(BE_STATE_ACTIVE, stateOf("Rome", "SoR", "CX00"));
  EXPECT_EQ("Rome/SoR/CX00", current());
  // The world's and the level's tables become Active, the segment is loaded
  // (the game's activate callback), then its script makes the player and,
  // the first time, its level objects.
  const std::vector<std::string> expected = {"step1 Rome/SoR/CX00",   "step2 Rome/SoR/CX00",
                                             "leafActivate Rome/SoR/CX00 tp=TP0", "switch // -> Rome/SoR/CX00",
                                             "Player.ensureCreated",  "new vase1",
                                             "new checkpoint1",       "new door1",
                                             "new Switch",            "new wave1",
                                             "new wave1north",        "new wave1south",
                                             "new spm_wave1",         "new arena1",
                                             "new bolt1",             "new motes1",
                                             "new chime1",            "new TP1"};
  EXPECT_EQ(expected, loctest::g_log);
  LocationBlock* b = find("Rome", "SoR", "CX00");
  EXPECT_STREQ("Normal", b->segmentType);
  EXPECT_STREQ("CX00_FRAMESYNC", b->frameSyncMsg);
  EXPECT_STREQ("$(HERE)/CX00", b->map);
  // The map names the segment's files from the working folder.
  for (const char* ext : {".hxd", ".smd", ".wcd", ".wnd"})
    EXPECT_GT(FILE_getPathSize((std::string(b->map) + ext).c_str()), 0u) << ext;
  for (const char* macro : {"WORLD", "LEVEL", "SEGMENT", "LOCAL", "HERE"}) EXPECT_NE(nullptr, ENV_get(macro)) << macro;
  float initialised = 0;
  EXPECT_EQ(0, SCRIPT_evaluate(&initialised, 'f', "beCX00SegmentInfo.initialised"));
  EXPECT_EQ(1.0f, initialised);
}

TEST_F(DemoScripts, FreeingCX00RunsItsFreeAndClearsItsMark) {
  start(demoConfig());
  activate("Rome", "SoR", "CX00", "TP0");
  command(BE_LOC_FREE, "Rome", "SoR", "CX00");
  EXPECT_EQ(BE_STATE_NOT_LOADED, stateOf("Rome", "SoR", "CX00"));
  EXPECT_TRUE(logged("leafFree Rome/SoR/CX00"));
}

// --- The binary files through the game's readers -------------------------

class DemoFiles : public CombatUp {
 protected:
  static void SetUpTestSuite() { s_tree.make("files"); }
  static void TearDownTestSuite() { s_tree.remove(); }
  void SetUp() override {
    CombatUp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(1, s_tree.ok) << s_tree.error;
    s_tree.linkInto(dir_);
  }
  // The parsed header of an animation file of the tree (of the player's
  // folder unless another is given); freed at TearDown.
  AnimHeader* anim(const std::string& name, const std::string& folder = "global/chars/dorran/") {
    return animAt(folder + name);
  }
  // A path of the tree in the spelling of its folders and file on disk
  // (each part matched without regard to case), without ".ANI".
  static std::string spelledInTree(const std::string& path) {
    std::filesystem::path at = s_tree.root + "/data";
    std::string spelled;
    size_t from = 0;
    while (from <= path.size()) {
      size_t slash = path.find('/', from);
      if (slash == std::string::npos) slash = path.size();
      std::string part = path.substr(from, slash - from);
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(at, ec))
        if (strcasecmp(e.path().filename().c_str(), part.c_str()) == 0) part = e.path().filename().string();
      at /= part;
      spelled += (spelled.empty() ? "" : "/") + part;
      from = slash + 1;
    }
    return spelled.substr(0, spelled.size() - std::strlen(".ANI"));
  }
  // The same for any animation of the tree, by its path without ".ANI".
  AnimHeader* animAt(const std::string& name) {
    files_.push_back(bytesOf(s_tree.root + "/data/" + name + ".ANI"));
    const std::vector<uint8_t>& b = files_.back();
    uint32_t flags = 0, alignment = 0;
    char why[ANM_WHY_BYTES] = {};
    AnimHeader* h = ANM_parseHeader(b.data(), static_cast<uint32_t>(b.size()), nullptr, 0, &flags, &alignment, why);
    EXPECT_NE(nullptr, h) << name << ": " << why;
    if (h) headers_.push_back(h);
    return h;
  }
  void TearDown() override {
    for (AnimHeader* h : headers_) ANM_freeHeader(h);
    CombatUp::TearDown();
  }
  static std::vector<std::string> objectNames(HX_MODEL* m) {
    std::vector<std::string> names;
    for (uint32_t i = 0; m && i < m->objectCount; ++i) names.push_back(m->objects[i]->name);
    return names;
  }
  static SuiteTree s_tree;
  std::list<std::vector<uint8_t>> files_;
  std::vector<AnimHeader*> headers_;
};
SuiteTree DemoFiles::s_tree;

TEST_F(DemoFiles, TheSkeletonHasThePlayerBonesAndHitVolumes) {
  AnimHeader* h = anim("dorran");
  ASSERT_NE(nullptr, h);
  ASSERT_EQ(static_cast<int32_t>(PLW_boneNames().size()) + 1, h->boneCount);
  EXPECT_STREQ("DorranPivot", h->names[0]);
  for (size_t i = 0; i < PLW_boneNames().size(); ++i) EXPECT_EQ(PLW_boneNames()[i], h->names[i + 1]);
  std::map<std::string, int32_t> varOf;
  for (int32_t v = 0; v < h->varCount; ++v) varOf[h->names[h->vars[v].bone]] = h->vars[v].id;
  std::set<std::string> volumes;
  for (int32_t c = 0; c < h->collCount; ++c) volumes.insert(h->names[h->collNodes[c].bone]);
  for (const std::string& bone : PLW_boneNames()) {
    if (bone.rfind("COLL:", 0) != 0) continue;
    EXPECT_TRUE(volumes.count(bone)) << bone;
    // The plain capsule carries no variable: it is the body volume.
    if (bone == "COLL:cpBipDorran Capsule") {
      EXPECT_EQ(0u, varOf.count(bone)) << bone;
      continue;
    }
    EXPECT_EQ(bone == "COLL:cpBipDorran Body" ? 12 : 13, varOf[bone]) << bone;
  }
  EXPECT_EQ(static_cast<size_t>(h->collCount), volumes.size());
}

TEST_F(DemoFiles, EveryClipCarriesTheSkeletonAndTheWalksRunAndStrafeMoveTheRoot) {
  AnimHeader* skeleton = anim("dorran");
  ASSERT_NE(nullptr, skeleton);
  struct Clip {
    const char* name;
    float length;
    float forward;   // the root offset's y
    float side = 0;  // and its x; both 0: no "ROOF"
  };
  const Clip clips[] = {
      {"idlestand", 60, 0},  {"walk", 30, -2.0f},  {"run", 20, -3.0f},   {"swipe", 20, 0},
      {"turn_right", 20, 0}, {"turn_left", 20, 0}, {"turn_around", 20, 0}, {"lockstand", 60, 0},
      {"lockwalk", 30, -1.5f}, {"lockwalkback", 30, 1.5f}, {"lockskipleft", 30, 0, 1.5f},
      {"lockskipright", 30, 0, -1.5f},
      {"SwordAway", 20, 0},  {"SwordOut", 20, 0},  {"AxeAway", 20, 0},   {"AxeOut", 20, 0},
      {"GauntletsAway", 20, 0}, {"GauntletsOut", 20, 0}, {"Sword/Opener_A", 20, 0}, {"Sword/Opener_B", 20, 0},
      {"die2", 60, 0},       {"hitback", 15, 0},   {"hitfront", 15, 0},
  };
  // The attack variables' keys as (frame, value): the weapons are armed
  // only inside a swing, and the swipe's blade from frame 4 to 16.
  auto attackKeys = [](const AnimHeader* h, const char* bone) {
    std::vector<std::pair<float, float>> keys;
    for (int32_t v = 0; v < h->varCount; ++v) {
      const AnimVar& var = h->vars[v];
      if (var.id != 13 || std::string(h->names[var.bone]) != bone) continue;
      for (uint16_t k = 0; k < var.keyCount; ++k) {
        float key[2];
        std::memcpy(key, var.keys + 8 * k, sizeof key);
        keys.emplace_back(key[0], key[1]);
      }
    }
    return keys;
  };
  const std::vector<std::pair<float, float>> off = {{0.0f, 0.0f}}, swing = {{0.0f, 0.0f}, {4.0f, 1.0f}, {16.0f, 0.0f}};
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    AnimHeader* h = anim(c.name);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(c.length, h->length);
    ASSERT_EQ(skeleton->boneCount, h->boneCount);
    // Whoever plays the clip has its hit volumes from it, its variables in
    // the order of their bones (the game looks them up by a binary search).
    EXPECT_EQ(skeleton->collCount, h->collCount);
    EXPECT_EQ(skeleton->varCount, h->varCount);
    for (int32_t v = 1; v < h->varCount; ++v) EXPECT_LE(h->vars[v - 1].bone, h->vars[v].bone);
    const bool swipe = std::string(c.name) == "swipe" || std::string(c.name).rfind("Sword/", 0) == 0;
    EXPECT_EQ(swipe ? swing : off, attackKeys(h, "COLL:cpBipDorran Sword"));
    for (const char* weapon : {"COLL:cpBipDorran R Axe", "COLL:cpBipDorran R Forearm", "COLL:cpBipDorran L Forearm"})
      EXPECT_EQ(off, attackKeys(h, weapon)) << weapon;
    for (int32_t b = 0; b < h->boneCount; ++b) EXPECT_STREQ(skeleton->names[b], h->names[b]);
    if (c.forward == 0 && c.side == 0) {
      EXPECT_EQ(nullptr, h->rootOffset);
      continue;
    }
    ASSERT_NE(nullptr, h->rootOffset);
    EXPECT_FLOAT_EQ(c.forward, h->rootOffset->y);
    EXPECT_FLOAT_EQ(c.side, h->rootOffset->x);
    // The root's last key is the offset: the motion goes on across the loop.
    const AnimPosKey last = ANM_posKey(h, 0, h->posCounts[0] - 1);
    EXPECT_FLOAT_EQ(c.forward, last.v.y);
    EXPECT_FLOAT_EQ(c.side, last.v.x);
    EXPECT_FLOAT_EQ(c.length, last.time);
  }
}

TEST_F(DemoFiles, TheFigureHasABoxPerBoneAndEachWeaponItsBonesObject) {
  HX_MODEL* figure = loadSync("data/global/chars/dorran/dorran");
  ASSERT_NE(nullptr, figure);
  std::vector<std::string> expected;
  for (const std::string& bone : PLW_boneNames())
    if (bone.rfind("COLL:", 0) != 0) expected.push_back(bone);
  EXPECT_EQ(expected, objectNames(figure));
  for (uint32_t i = 0; i < figure->objectCount; ++i) EXPECT_EQ(1u, figure->objects[i]->batchCount);
  for (const PlwModel& m : PLW_weaponModels()) {
    HX_MODEL* weapon = loadSync(std::string("data/global/chars/dorran/") + m.file);
    ASSERT_NE(nullptr, weapon) << m.file;
    EXPECT_EQ(std::vector<std::string>{m.bone}, objectNames(weapon)) << m.file;
  }
}

// Every box object of the tree's figures, weapons, gibs and props is culled
// by its bounding sphere: the sphere holds every corner of each of its
// batches' boxes, so a box is drawn while any of it is in view.
TEST_F(DemoFiles, EveryDynamicObjectsSphereHoldsItsBatchBoxes) {
  int objects = 0;
  for (const DemoFile& f : DEMO_layout()) {
    const std::string p = f.path;
    if (f.kind == DEMO_SCENE || p.size() < 4 || strcasecmp(p.c_str() + p.size() - 4, ".hxd") != 0) continue;
    HX_MODEL* model = loadSync("data/" + p.substr(0, p.size() - 4));
    ASSERT_NE(nullptr, model) << p;
    for (uint32_t i = 0; i < model->objectCount; ++i) {
      const HX_OBJECT* o = model->objects[i];
      if (!(o->flags & HX_OBJECT_DYNAMIC)) continue;
      objects++;
      float farthest = 0;
      for (uint32_t l = 0; l < o->levelCount; ++l)
        for (uint32_t b = 0; b < o->levelTable[l].batchCount; ++b)
          for (const auto& c : o->levelTable[l].batches[b]->box) {
            const float dx = c[0] - o->sphere[0], dy = c[1] - o->sphere[1], dz = c[2] - o->sphere[2];
            farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
          }
      EXPECT_GT(farthest, 0.0f) << p << " " << i;
      EXPECT_LE(farthest, o->sphere[3] * 1.0001f)
          << p << " " << ((o->flags & HX_OBJECT_NAMED) ? o->name : "") << " " << i;
    }
  }
  EXPECT_GT(objects, 50);
}

TEST_F(DemoFiles, TheLevelObjectsHaveTheirVolumesClipsAndModels) {
  struct Prop {
    const char* base;
    const char* volume;   // the "COLL:" bone
    int32_t variable;     // its combat variable, -1 none
    std::vector<const char*> clips;
  };
  const Prop props[] = {
      {"global/breakables/clayvase01", "COLL:vase Body", 12, {"_breaking"}},
      {"global/breakables/Lightswitch", "COLL:switch Post", 12, {"_breaking"}},
      {"Rome/SoR/CX00/door", "COLL:door Slab", -1, {"_open", "_close"}},
  };
  for (const Prop& p : props) {
    SCOPED_TRACE(p.base);
    AnimHeader* skeleton = animAt(p.base);
    ASSERT_NE(nullptr, skeleton);
    std::vector<std::string> volumes, variables, boxes;
    for (int32_t c = 0; c < skeleton->collCount; ++c) volumes.push_back(skeleton->names[skeleton->collNodes[c].bone]);
    EXPECT_EQ(std::vector<std::string>{p.volume}, volumes);
    for (int32_t v = 0; v < skeleton->varCount; ++v)
      variables.push_back(std::string(skeleton->names[skeleton->vars[v].bone]) + " " +
                          std::to_string(skeleton->vars[v].id));
    EXPECT_EQ(p.variable < 0 ? std::vector<std::string>{}
                             : std::vector<std::string>{std::string(p.volume) + " " + std::to_string(p.variable)},
              variables);
    for (const char* clip : p.clips) {
      AnimHeader* h = animAt(std::string(p.base) + clip);
      ASSERT_NE(nullptr, h) << clip;
      ASSERT_EQ(skeleton->boneCount, h->boneCount) << clip;
      for (int32_t b = 0; b < h->boneCount; ++b) EXPECT_STREQ(skeleton->names[b], h->names[b]) << clip;
    }
    // One box per bone but the root and the volume.
    for (int32_t b = 1; b < skeleton->boneCount; ++b)
      if (std::string(skeleton->names[b]).rfind("COLL:", 0) != 0) boxes.push_back(skeleton->names[b]);
    HX_MODEL* model = loadSync("data/" + std::string(p.base));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(boxes, objectNames(model));
  }
  EXPECT_NE(nullptr, loadSync("data/global/objects/tablet"));
}

TEST_F(DemoFiles, TheCollisionMeshHasFloorWallsAndRamp) {
  WcollMesh* mesh = WCOLL_load((dir_ + "/data/Rome/SoR/CX00/CX00").c_str());
  ASSERT_NE(nullptr, mesh);
  EXPECT_STREQ("CX00", mesh->name);
  int32_t floors = 0, walls = 0;
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    if (mesh->faces[f].flags == WCOLL_SLOPE_FLOOR) ++floors;
    if (mesh->faces[f].flags == WCOLL_SLOPE_WALL) ++walls;
  }
  EXPECT_EQ(mesh->faceCount, floors + walls);
  // Four sides of ten 4-unit panels but the east and west doorways', the
  // ramp's sides, the passage behind the west doorway (two sides and its
  // end), the south and north panels the wall across the room splits in
  // two, and that wall's two faces (five pieces a side on either half of
  // it) and its two ends at the door's place.
  EXPECT_EQ(80 - 4 + 6 + 6 + 4 + 40 + 4, walls);
  // The floor height under points of the floor and of the ramp, and a walk
  // from the origin through the wall in front stops at it.
  struct Probe {
    float x, y, z;
  };
  for (const Probe& p : {Probe{0, 0, 0}, Probe{-15, 15, 0}, Probe{2, 14, 0.5f}, Probe{-2, 19, 1.75f}}) {
    WorldCollideState state = {};
    WcollWalkResult result = {};
    const VEC3 at = {p.x, p.y, p.z + 0.5f};
    EXPECT_EQ(WCOLL_LOCATED, WCOLL_locate(mesh, &state, &result, &at)) << p.x << "," << p.y;
    EXPECT_NEAR(p.z, state.located.z, 1e-4f) << p.x << "," << p.y;
  }
  WorldCollideState state = {};
  WcollWalkResult result = {};
  const VEC3 start = {0, 0, 0.5f}, through = {0, -25, 0.5f};
  ASSERT_EQ(WCOLL_LOCATED, WCOLL_locate(mesh, &state, &result, &start));
  EXPECT_EQ(WCOLL_BLOCKED, WCOLL_locateCached(mesh, &state, &result, &through));
  EXPECT_NEAR(-20.0f, result.crossing.y, 1e-3f);
  // West through the doorway: past the wall's line into the passage, up to
  // its end.
  WorldCollideState west = {};
  const VEC3 door = {0, 2, 0.5f}, beyond = {-30, 2, 0.5f};
  ASSERT_EQ(WCOLL_LOCATED, WCOLL_locate(mesh, &west, &result, &door));
  EXPECT_EQ(WCOLL_BLOCKED, WCOLL_locateCached(mesh, &west, &result, &beyond));
  EXPECT_NEAR(-24.0f, result.crossing.x, 1e-3f);
  // East across the room: the wall across stops the walk at its west face
  // but in the door's place (y from -0.9 to 0.9), whose floor goes through.
  struct East {
    float y;
    bool blocked;
  };
  for (const East& e : {East{-19.5f, true}, East{-6, true}, East{-0.95f, true}, East{0.95f, true},
                        East{19.5f, true}, East{0, false}, East{-0.8f, false}, East{0.8f, false}}) {
    WorldCollideState east = {};
    const VEC3 from = {8, e.y, 0.5f}, to = {14, e.y, 0.5f};
    ASSERT_EQ(WCOLL_LOCATED, WCOLL_locate(mesh, &east, &result, &from)) << e.y;
    EXPECT_EQ(e.blocked ? WCOLL_BLOCKED : WCOLL_LOCATED, WCOLL_locateCached(mesh, &east, &result, &to)) << e.y;
    if (e.blocked) {
      EXPECT_NEAR(10.75f, result.crossing.x, 1e-3f) << e.y;
    }
  }
  WCOLL_free(mesh);
}

// The enemies' characters: the rig's nodes each type looks up, and every
// file of its animation table written as the clip of its role over the
// skeleton, with its volumes; an attack switches the weapon's attack
// variable on inside the swing, the other clips keep the skeleton's (off).
TEST_F(DemoFiles, EachEnemyHasItsRigAndEveryFileOfItsTableAClipOfItsRole) {
  // The skeleton and the base figure of each type, as the tree spells them
  // (a skeleton type shares the clips of its living fighter, and the
  // skeleton axeman the axeman's skeleton too).
  const struct {
    const char* skeleton;
    const char* figure;
    const EnemyTypeInfo* info;
  } characters[] = {
      {"global/chars/SwordMan/SwordMan", "global/chars/SwordMan/SwordMan", &SWORDMAN_info},
      {"global/chars/BigAxeMan/BigAxeMan", "global/chars/BigAxeMan/BigAxeMan", &AXEMAN_info},
      {"global/chars/2swordguy/2swordguy", "global/chars/2swordguy/2swordguy", &TWOSWORDS_info},
      {"global/chars/Cyclops/Cyclops", "global/chars/Cyclops/Cyclops", &CYCLOPS_info},
      {"global/chars/Gimp/Gimp", "global/chars/Gimp/Gimp", &GIMP_info},
      {"global/chars/skeletons/swordskel", "global/chars/skeletons/swordskel", &SPSWORD_info},
      {"global/chars/skeletons/DblSwordSkel", "global/chars/skeletons/DblSwordSkel", &SPTWOSWORDS_info},
      {"global/chars/skeletons/Cyclopsskel", "global/chars/skeletons/Cyclopsskel", &SPCYCLOPS_info},
      {"global/chars/BigAxeMan/BigAxeMan", "global/chars/skeletons/BigAxeManSkel", &SPAXEMAN_info},
      {"global/chars/albinos_lost/albino", "global/chars/albinos_lost/albino", &LOST_info},
      {"global/chars/agent_phobos/Agphobos", "global/chars/agent_phobos/Agphobos", &FETTER_info},
  };
  const std::vector<std::pair<float, float>> off = {{0.0f, 0.0f}};
  const std::vector<std::pair<float, float>> swing = {{0.0f, 0.0f}, {10.0f, 1.0f}, {20.0f, 0.0f}};
  for (const auto& c : characters) {
    SCOPED_TRACE(c.skeleton);
    AnimHeader* skeleton = animAt(c.skeleton);
    ASSERT_NE(nullptr, skeleton);
    std::set<std::string> bones;
    for (int32_t b = 0; b < skeleton->boneCount; ++b) bones.insert(skeleton->names[b]);
    const EnemyTypeRig& rig = c.info->rig;
    for (const char* name : {rig.pelvis, rig.head, rig.rootBone, rig.tracked[0].node, rig.tracked[0].collision})
      EXPECT_TRUE(bones.count(name)) << name;
    EXPECT_GT(bytesOf(s_tree.root + "/data/" + c.figure + ".hxd").size(), 0u);
    // The weapon's attack variable's keys (time, value; 8 bytes each).
    auto bladeKeys = [&](const AnimHeader* h) {
      std::vector<std::pair<float, float>> keys;
      for (int32_t v = 0; v < h->varCount; ++v) {
        const AnimVar& var = h->vars[v];
        if (var.id != 13 || std::string(h->names[var.bone]) != rig.tracked[0].collision) continue;
        for (uint16_t k = 0; k < var.keyCount; ++k) {
          float key[2];
          std::memcpy(key, var.keys + 8 * k, sizeof key);
          keys.emplace_back(key[0], key[1]);
        }
      }
      return keys;
    };
    const AnimTable* table = c.info->table;
    // The clips' folder as the table spells it under "$(GLOBAL)".
    const std::string clips = "global/" + std::string(table->basePath).substr(std::strlen("$(GLOBAL)/")) + "/";
    for (int32_t i = 0; i < table->count; ++i) {
      const std::string file = table->entries[i].name;
      SCOPED_TRACE(file);
      ASSERT_NE(nullptr, DEMO_clipRole(file.c_str()));
      // The tables spell one folder in several letter cases; the file layer
      // takes them as one.
      AnimHeader* h = animAt(spelledInTree(clips + file + ".ANI"));
      ASSERT_NE(nullptr, h);
      EXPECT_EQ(skeleton->boneCount, h->boneCount);
      EXPECT_EQ(skeleton->collCount, h->collCount);
      const bool attack = std::string(DEMO_clipRole(file.c_str())) == "attack";
      EXPECT_EQ(attack ? swing : off, bladeKeys(h));
    }
  }
  EXPECT_STREQ("spawn_idle", DEMO_clipRole("skeletons/Ani/Sword/SPAWN_BONES_IDLE"));
  EXPECT_STREQ("death", DEMO_clipRole("skeletons/ani/2swords/TWO_SWORD_SLOW_DEATH"));
  EXPECT_STREQ("hide", DEMO_clipRole("Albinos_lost/ani/spawn_high_jump"));
  EXPECT_STREQ("land", DEMO_clipRole("Albinos_lost/ani/spawn_high_land"));
  EXPECT_EQ(nullptr, DEMO_clipRole("nosuchclip"));
}

// Diemos's rig holds every node its kinds, its effects and the summon's
// conjuring look up, every file of its animation table is a clip over that
// skeleton, the figure has a box per node, and its effects file has the
// shroud's two systems, each with the operator that follows the pelvis.
TEST_F(DemoFiles, DiemosHasItsRigFigureClipsAndShroud) {
  const char* const nodes[] = {"DeimosPivot", "cpBipDeimos Pelvis", "cpBipDeimos Head", "cpBipDeimos L Hand",
                               "cpBipDeimos R Hand"};
  AnimHeader* skeleton = animAt("global/chars/Diemos/Diemos");
  ASSERT_NE(nullptr, skeleton);
  std::set<std::string> bones;
  for (int32_t b = 0; b < skeleton->boneCount; ++b) bones.insert(skeleton->names[b]);
  for (const char* name : nodes) EXPECT_TRUE(bones.count(name)) << name;
  // The body volume is vulnerable; nothing of Diemos strikes with a blow.
  std::set<std::pair<std::string, int32_t>> vars;
  for (int32_t v = 0; v < skeleton->varCount; ++v)
    vars.insert({skeleton->names[skeleton->vars[v].bone], skeleton->vars[v].id});
  EXPECT_EQ((std::set<std::pair<std::string, int32_t>>{{"COLL:Body", 12}}), vars);

  // The table as the kinds hold it: every file a clip of the skeleton.
  DIEMOS_clear();
  const AnimTable* table = DIEMOS_animTable();
  ASSERT_STREQ("$(GLOBAL)/chars/Diemos/Ani", table->basePath);
  for (int32_t i = 0; i < table->count; ++i) {
    SCOPED_TRACE(table->entries[i].name);
    AnimHeader* h = animAt(std::string("global/chars/Diemos/Ani/") + table->entries[i].name);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(skeleton->boneCount, h->boneCount);
    EXPECT_EQ(skeleton->collCount, h->collCount);
  }

  // A box for each node but the root.
  HX_MODEL* figure = loadSync("data/global/chars/Diemos/Diemos");
  ASSERT_NE(nullptr, figure);
  const std::vector<std::string> boxes = objectNames(figure);
  for (size_t i = 1; i < std::size(nodes); ++i)
    EXPECT_NE(boxes.end(), std::find(boxes.begin(), boxes.end(), nodes[i])) << nodes[i];

  HxPeEngine* engine = HX_PE_engineCreate();
  HxPeGroup* top = HX_PE_loadEffect(engine, "data/global/FX/diemos.pea");
  ASSERT_NE(nullptr, top);
  EXPECT_NE(0, HX_PE_groupFindIdByName(engine, "Breath", top->id));
  HxPeGroup* shroud = HX_PE_groupFind(engine, HX_PE_groupFindIdByName(engine, "Shroud", top->id));
  ASSERT_NE(nullptr, shroud);
  for (const char* system : {"Dark", "Sprites"}) {
    const uint16_t id = HX_PE_systemFindIdByName(shroud, system);
    const HxPeSystem* found = HX_PE_systemFind(engine, id);
    ASSERT_NE(nullptr, found) << system;
    EXPECT_EQ(0, strcasecmp(system, found->name)) << found->name;
    EXPECT_NE(nullptr, HX_PE_opLink(HX_PE_systemFindOp(engine, id, 20))) << system;
  }
  HX_PE_engineDestroy(engine);
}

TEST_F(DemoFiles, TheHallsFloorAndNetworkReachEveryBay) {
  WcollMesh* mesh = WCOLL_load((dir_ + "/data/Rome/SoR/EN00/EN00").c_str());
  ASSERT_NE(nullptr, mesh);
  EXPECT_STREQ("EN00", mesh->name);
  for (float y : {0.0f, 8.0f, 68.0f, 128.0f}) {
    WorldCollideState state = {};
    WcollWalkResult result = {};
    const VEC3 at = {-2.0f, y, 0.5f};
    EXPECT_EQ(WCOLL_LOCATED, WCOLL_locate(mesh, &state, &result, &at)) << y;
    EXPECT_NEAR(0.0f, state.located.z, 1e-4f) << y;
  }
  WCOLL_free(mesh);
  PATH_init();
  PathNetwork* net = PATH_load((dir_ + "/data/Rome/SoR/EN00/EN00").c_str());
  ASSERT_NE(nullptr, net);
  EXPECT_EQ(68, net->nodeCount);
  PATH_free(net);
  PATH_shutdown();
}

TEST_F(DemoFiles, TheNetworkLoads) {
  PATH_init();
  PathNetwork* net = PATH_load((dir_ + "/data/Rome/SoR/CX00/CX00").c_str());
  ASSERT_NE(nullptr, net);
  EXPECT_EQ(9, net->nodeCount);
  PATH_free(net);
  PATH_shutdown();
}

// --- The scene through the world context ---------------------------------

class DemoScene : public WorldUp {
 protected:
  static void SetUpTestSuite() { s_tree.make("scene"); }
  static void TearDownTestSuite() { s_tree.remove(); }
  void SetUp() override {
    WorldUp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(1, s_tree.ok) << s_tree.error;
    s_tree.linkInto(dir_);
    world();
  }
  static SuiteTree s_tree;
};
SuiteTree DemoScene::s_tree;

TEST_F(DemoScene, CX00LoadsIntoTheWorldWithItsOctreeTakingEveryObject) {
  const std::string map = path("data/Rome/SoR/CX00/CX00");
  HX_contextCommand(HXW_LOAD_SCENE, const_cast<char*>(map.c_str()));
  HX_WORLD_SCENE_QUERY q = {map.c_str(), -1};
  HX_contextCommand(HXW_QUERY_SCENE, &q);
  EXPECT_EQ(1, q.loaded);
  const HX_WORLD_SCENE& s = data()->scenes[0];
  ASSERT_NE(nullptr, s.processor);
  EXPECT_EQ(1, s.processor->loaded);
  EXPECT_EQ(0u, SET_count(&HX_contextGetCurrent()->objects));  // floor, walls and ramp in the tree
  EXPECT_EQ(1u, s.lightCount);
  HX_MODEL* model = DB_findModel(map.c_str());
  ASSERT_NE(nullptr, model);
  EXPECT_EQ(3u, model->objectCount);
  HX_contextCommand(HXW_UNLOAD_SCENE, const_cast<char*>(map.c_str()));
  EXPECT_EQ(0u, data()->sceneCount);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
