// The demo tree's character scripts and Phobos's feedback, placed where the
// game looks for them: the enemy and boss classes' start runs every
// character script they ask for, each type's scripts give it anim sounds of
// its own clips from cues its banks hold, and each feedback file a Phobos
// registers when its resources load is read as a sequence that ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_writer.h"
#include "enemies/phobos/phobos_fixture.h"
#include "enemies/res/sounds.h"
#include "enemies/types/typeinfo.h"
#include "ui/cutscene/feedback.h"

namespace EMBER_TEST_FILE {

namespace {

std::string demoSources() { return std::string(EMBER_TEST_DATA) + "/../../data"; }

// Writes the tree's characters and copies them under `chars` beside the
// fixture's own (which stay as they are).
void placeDemoCharacters(const std::string& scratch, const std::string& chars) {
  std::string error;
  ASSERT_EQ(1, DEMO_writeUnder(demoSources(), scratch, "global/chars/", &error)) << error;
  std::filesystem::create_directories(chars);
  std::filesystem::copy(scratch + "/global/chars", chars,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
}

// The lines of the text that name a file of the kind as not loaded.
std::string notLoaded(const std::string& text, const std::string& what) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);)
    if (line.find(what + " \"") != std::string::npos && line.find("\" not loaded: ") != std::string::npos)
      out += line + "\n";
  return out;
}

// The cue names of a bank text of the sources ("cue <name> ...").
std::set<std::string> bankCues(const std::string& bank) {
  std::ifstream in(demoSources() + "/audio/" + bank + ".bank.txt");
  std::set<std::string> cues;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, name;
    if (words >> word >> name && word == "cue") cues.insert(name);
  }
  return cues;
}

// The class start over the tree's characters: what it said on stderr.
class DemoCharacterScripts : public BossUp {
 protected:
  void beforeClassInit() override {
    placeDemoCharacters(path("demotree"), path("chars"));
    if (HasFatalFailure()) return;
    testing::internal::CaptureStderr();
    capturing_ = true;
  }
  void SetUp() override {
    BossUp::SetUp();
    if (capturing_) said_ = testing::internal::GetCapturedStderr();
    capturing_ = false;
  }
  bool capturing_ = false;
  std::string said_;
};

TEST_F(DemoCharacterScripts, EveryScriptTheClassesAskForIsInTheTree) {
  EXPECT_EQ("", notLoaded(said_, "enemy script"));
  EXPECT_EQ(std::string::npos, said_.find("skipped")) << said_;
}

// Each type of the demo has sounds on its own clips (list 0), and the five
// with a shade script on list 1 too; each row is an id of the type's table
// and a cue of the bank it names.
TEST_F(DemoCharacterScripts, EachTypeGetsSoundsOfItsClipsFromCuesItsBanksHold) {
  const struct {
    int32_t type;
    bool shade;
  } cases[] = {
      {ENEMY_TYPE_AXEMAN, true},          {ENEMY_TYPE_SWORDMAN, true},         {ENEMY_TYPE_TWOSWORDS, true},
      {ENEMY_TYPE_CYCLOPS, false},        {ENEMY_TYPE_GIMP, false},            {ENEMY_TYPE_THELOST, true},
      {ENEMY_TYPE_SPARTOI_SWORD, false},  {ENEMY_TYPE_SPARTOI_TWOSWORDS, false}, {ENEMY_TYPE_SPARTOI_CYCLOPS, true},
      {ENEMY_TYPE_SPARTOI_AXEMAN, false}, {ENEMY_TYPE_FETTER, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const AnimTable* table = ENEMY_typeInfo(c.type)->table;
    std::set<int32_t> ids;
    for (int32_t i = 0; i < table->count; ++i) ids.insert(table->entries[i].id);
    EnemySoundList** lists = ENEMY_typeSoundLists(c.type);
    ASSERT_NE(nullptr, lists);
    for (int32_t index = 0; index < (c.shade ? 2 : 1); ++index) {
      SCOPED_TRACE(index);
      const EnemySoundList* list = lists[index];
      ASSERT_NE(nullptr, list);
      EXPECT_GT(list->count, 0);
      for (int32_t r = 0; r < list->count; ++r) {
        const EnemySoundRow& row = list->rows[r];
        EXPECT_TRUE(ids.count(row.anim)) << row.anim;
        EXPECT_TRUE(bankCues(row.bank).count(row.sound)) << row.bank << " " << row.sound;
      }
    }
  }
}

// Phobos's feedback: the files its resources register, read by the
// feedback module from the tree.
class DemoPhobosFeedback : public PhobosUp {
 protected:
  void beforeClassInit() override { placeDemoCharacters(path("demotree"), path("chars")); }
  void TearDown() override {
    FEEDBACK_shutdown();
    PhobosUp::TearDown();
  }
};

TEST_F(DemoPhobosFeedback, EveryFileAPhobosRegistersIsInTheTreeAndEnds) {
  ASSERT_NE(nullptr, phobos(1));
  ASSERT_FALSE(registered_.empty());
  for (const phobostest::Registered& r : registered_) {
    SCOPED_TRACE(r.path);
    testing::internal::CaptureStderr();
    FEEDBACK_register(r.path.c_str(), r.key);
    EXPECT_EQ("", notLoaded(testing::internal::GetCapturedStderr(), "feedback script"));
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
