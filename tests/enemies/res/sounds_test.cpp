// Enemy sounds: banks by type and variant, binding the anim-sound rows, the
// rows queued on the entity when an animation or a spawn plays, full lists,
// bad list indexes and rows that outlive the script strings they came from.
#include <gtest/gtest.h>

#include <fstream>

#include "enemies/core/states.h"
#include "enemies/res/res_fixture.h"
#include "script/core/script.h"
#include "shell/file/file.h"
#include "shell/sound/sound.h"
#include "sound_bank_writer.h"

namespace EMBER_TEST_FILE {

namespace {

using restest::bankOf;

// The Swordman's table for the anim-sound rows: ids 20 and 21.
AnimTableEntry g_sndEntries[] = {{20, "swordman_attack", 0, 30.0f, 0, 0}, {21, "swordman_walk", 1, 30.0f, 0, 0}};
// The count 2 must match the entries above. Script rows name a clip and keep its entry's id, so
// 'swordman_attack' becomes 20, the number the tests later pass to ENEMY_setAnimSounds.
AnimTable g_sndTable = {g_sndEntries, 2, "$(GLOBAL)/chars/swordman", nullptr, 0, nullptr};

// Gives the Swordman a clip table and a bank before each test. Both must stand before a test runs
// its script, since addAnimSound looks clip names up in the type's table.
class EnemySounds : public ResUp {
 protected:
  void SetUp() override {
    ResUp::SetUp();
    if (HasFatalFailure()) return;
    ENEMY_setTypeTables(ENEMY_TYPE_SWORDMAN, restest::kSwordRows, &g_sndTable);
    // The fake loader answers a table index with bankOf(index), so the tests can tell by address
    // which bank a row was bound to.
    ENEMY_bankRefType(ENEMY_TYPE_SWORDMAN);
  }
};

TEST_F(EnemySounds, EachTypeHasItsBank) {
  // Listed in the order of the type enum, with -1 for a type without a bank. A type added to the
  // enum without a number here would be expected to have bank 0, because the rest of the array is
  // zero-filled.
  const int32_t expected[ENEMY_TYPE_COUNT] = {29, 30, 37, 32, 33, 29, 34, 35, 35, 35, 35, 35, 36, -1, -1, 30};
  for (int32_t type = 0; type < ENEMY_TYPE_COUNT; ++type) EXPECT_EQ(expected[type], ENEMY_typeBankIndex(type));
  EXPECT_EQ(-1, ENEMY_typeBankIndex(-1));
}

// 'Entity' stands for the bank the enemy itself uses, so the same row binds to bank 30 in list 0
// and to the shared bank in list 1. Other names go through AUDIO_bankGet whatever the shade.
TEST_F(EnemySounds, AShadeBindsTheSharedBankAndEntityRowsTheOwnBank) {
  // The arguments of initAnimSounds are the class, the list index, the room for rows and a value
  // kept with the list. A list has to be made before rows are added to it. The capitals in the
  // first row check that clip names match in any case.
  ASSERT_EQ(0, run("EnemyLib.initAnimSounds('SwordmanClass', 0, 4, 0)\n"
                   "EnemyLib.initAnimSounds('SwordmanClass', 1, 4, 0)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'SWORDMAN_ATTACK', 0, 'Entity', 'swing', 5)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 1, 'Entity', 'swing', 5)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 1, 'Misc', 'clank', 9)\n"));
  // The enemy comes after the script because its class init hands it the lists and binds their
  // rows.
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(bankOf(30), block(e)->soundBank);
  EnemySoundList* normal = ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0];
  ASSERT_EQ(1, normal->count);
  EXPECT_EQ(bankOf(30), normal->rows[0].boundBank);
  EXPECT_EQ(20, normal->rows[0].anim);
  // Changing the shade binds again: the enemy's own bank becomes the shared one, and the rows of
  // list 1 get their banks.
  ENEMY_setShade(e, 1);
  EXPECT_EQ(bankOf(ENEMY_SHARED_BANK), block(e)->soundBank);
  EnemySoundList* shade = ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[1];
  ASSERT_EQ(2, shade->count);
  EXPECT_EQ(bankOf(ENEMY_SHARED_BANK), shade->rows[0].boundBank);
  EXPECT_EQ(&restest::g_named[0], shade->rows[1].boundBank);
  EXPECT_EQ(0, shade->rows[1].plays);
}

TEST_F(EnemySounds, APlayQueuesItsRowsAndASpawnItsSpawnRows) {
  // Of the three anim rows, two belong to clip 20 and one to clip 21. The spawn row is keyed by
  // the spawn's name instead of a clip, and the last call makes the spawn record of that name.
  ASSERT_EQ(0, run("EnemyLib.initAnimSounds('SwordmanClass', 0, 4, 0)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, 'Entity', 'swing', 5)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_walk', 0, 'Entity', 'step', 2)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, 'Nowhere', 'lost', 3)\n"
                   "EnemyLib.addSpawnSound('SwordmanClass', 'ss_upFromGround', 0, 'Misc', 'rumble', 1)\n"
                   "EnemyLib.addSpawnAnimName('SwordmanClass', '$(GLOBAL)/chars/swordman/swordman_idle.ANI', "
                   "'ss_upFromGround', 1)\n"));
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_setAnimSounds(e, 20);
  // The row of a bank that does not exist stays unbound and is not queued.
  EXPECT_EQ((std::vector<std::string>{"Entity/swing@5"}), rec_.animSounds);
  // The counter runs from the start of the test, so making the enemy emptied no list and the play
  // emptied it once.
  EXPECT_EQ(1, rec_.cleared);
  // Without this the swing of the play would still be in the record. The spawn uses the idle clip,
  // which none of the anim rows name, so the spawn row alone is expected.
  rec_.animSounds.clear();
  ENEMY_spawnWithAnim(e, "ss_upFromGround", 30.0f, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"Misc/rumble@1"}), rec_.animSounds);
}

TEST_F(EnemySounds, AFullListAndBadArgumentsAddNothing) {
  // Room for two rows, and 7 as the value stored with the list.
  EXPECT_EQ(1, ENEMY_initSoundList(ENEMY_TYPE_SWORDMAN, 0, 2, 7));
  EXPECT_EQ(7, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0]->value);
  struct Case {
    int32_t type, index;
    const char* bank;
    int added;
  };
  // The order matters, because all cases work on the same lists with no clearing between them. The
  // first two fill the two places of list 0, so the third, with the same arguments, returns 0.
  const Case cases[] = {
      {ENEMY_TYPE_SWORDMAN, 0, "Entity", 1}, {ENEMY_TYPE_SWORDMAN, 0, "Entity", 1},
      {ENEMY_TYPE_SWORDMAN, 0, "Entity", 0},  // full
      {ENEMY_TYPE_SWORDMAN, 2, "Entity", 0},  {ENEMY_TYPE_SWORDMAN, -1, "Entity", 0},
      {ENEMY_TYPE_SWORDMAN, 1, "Entity", 0},  // never created
      {-1, 0, "Entity", 0},                   {ENEMY_TYPE_SWORDMAN, 0, nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.added, ENEMY_addSoundRow(c.type, c.index, 20, 0, 0, c.bank, "swing", 1)) << c.type << "/" << c.index;
  EXPECT_EQ(2, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0]->count);
  // A type has two lists, 0 and 1, so index 2 is refused. A list with room for no rows is refused
  // as well, and its pointer stays null.
  EXPECT_EQ(0, ENEMY_initSoundList(ENEMY_TYPE_SWORDMAN, 2, 4, 0));
  EXPECT_EQ(0, ENEMY_initSoundList(ENEMY_TYPE_SWORDMAN, 1, 0, 0));
  EXPECT_EQ(nullptr, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[1]);
}

TEST_F(EnemySounds, ScriptCallsWithBadIndexesOrNamesLeaveNothingBehind) {
  // The run must still return 0: a bad index or an unknown class raises no script error, so the
  // lines after it are carried out.
  ASSERT_EQ(0, run("EnemyLib.initAnimSounds('SwordmanClass', 2, 4, 0)\n"
                   "EnemyLib.initAnimSounds('NoSuchClass', 0, 4, 0)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 2, 'Entity', 'swing', 5)\n"
                   "EnemyLib.addSpawnSound('NoSuchClass', 'ss', 0, 'Entity', 'swing', 5)\n"
                   "EnemyLib.preLoad('NoSuchClass', 0, 1)\n"
                   "EnemyLib.flush('NoSuchClass', 0)\n"
                   "EnemyLib.addSpawnAnimName('NoSuchClass', 'a.ANI', 'b', 1)\n"));
  // A list here would mean that index 2 had been bent to a valid one.
  EXPECT_EQ(nullptr, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0]);
  EXPECT_EQ(nullptr, ENEMY_findSpawnAnim("b"));
}

TEST_F(EnemySounds, RowsKeepTheirNamesAfterTheScriptStringsAreCollected) {
  // Joining the pieces at run time makes strings that only the two locals hold. Once these are nil
  // the collections can free them, and the 200 filler strings are there to write over the freed
  // memory. A row that had kept a pointer would then show other text.
  ASSERT_EQ(0, run("EnemyLib.initAnimSounds('SwordmanClass', 0, 4, 0)\n"
                   "local bank, sound = 'Mi' .. 'sc', 'cl' .. 'ank'\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, bank, sound, 4)\n"
                   "bank, sound = nil, nil\n"
                   "collectgarbage() collectgarbage()\n"
                   "local filler = {} for i = 1, 200 do filler[i] = 'x' .. i end\n"));
  // Binding looks the bank up by name after the collection, so it depends on the row's own copy of
  // 'Misc'.
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_setAnimSounds(e, 20);
  EXPECT_EQ((std::vector<std::string>{"Misc/clank@4"}), rec_.animSounds);
}

// A name a character script gives the anim-sound functions that finds
// nothing is named once at its line, however often the line runs, and the
// line adds nothing: a class no enemy has, a bank no bank of the game is, a
// clip the type's table lacks, a row past the list's size. The names of the
// game's own data name nothing.
TEST_F(EnemySounds, ANameTheSoundFunctionsFindNothingForIsNamedOnceAtItsLine) {
  GameFrontHooks front = g_gameHooks.front;
  // Here -1 means that no bank has the name. Only "SwrdMan" gets it; the other names are taken as
  // known.
  front.AUDIO_bankRowOf = [](const char* name) -> int32_t { return std::string(name) == "SwrdMan" ? -1 : 30; };
  GAME_setFrontHooks(&front);
  const std::string init = "EnemyLib.initAnimSounds('SwordmanClass', 0, 4, 0)\n";
  // Each case in a file of its own, run twice: a line said for one file is
  // said anew for another.
  int32_t file = 0;
  // Returns what both runs wrote to stderr, with the leading file and line prefix cut down to "@".
  // Only the first prefix is cut, so a message said twice leaves a second full one in the text and
  // fails the comparison.
  const auto runFile = [&](const std::string& text) {
    const std::string name = "chars" + std::to_string(++file) + ".lua";
    // The unnamed stream closes at the end of this statement, so the file is complete before it is
    // run.
    std::ofstream(path(name)) << text;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(0, SCRIPT_runFile(path(name).c_str()));
    // Running initAnimSounds again starts the list afresh: a case that adds one row per run ends
    // with 1 row, not 2.
    EXPECT_EQ(0, SCRIPT_runFile(path(name).c_str()));
    const std::string said = ::testing::internal::GetCapturedStderr();
    char user[FILE_PATH_SIZE];
    // Messages show the path in its user form, so the expected prefix is built the same way.
    FILE_userPath(path(name).c_str(), user, sizeof user);
    const std::string shown = "enemy script: " + std::string(user) + ":2: ";
    return said.rfind(shown, 0) == 0 ? "@" + said.substr(shown.size()) : said;
  };
  struct Case {
    const char* line;
    const char* said;  // after "enemy script: <file>:2: "
    // Rows in list 0 after the second run; spawn sounds go into the same list and count too.
    int32_t rows;
  } cases[] = {
      {"EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, 'SwrdMan1', 'Attack', 10)", "", 1},
      {"EnemyLib.addAnimSound('swordmanclass', 'SWORDMAN_ATTACK', 0, 'Entity', 'Attack', 10)", "", 1},
      {"EnemyLib.addSpawnSound('SwordmanClass', 'ss_up', 0, 'SwrdMan1', 'Attack', 10)", "", 1},
      {"EnemyLib.initAnimSounds('SwordsmanClass', 0, 1, 0)",
       "initAnimSounds: there is no enemy class \"SwordsmanClass\"; the line does nothing", 0},
      {"EnemyLib.addAnimSound('SwordsmanClass', 'swordman_attack', 0, 'SwrdMan1', 'Attack', 10)",
       "addAnimSound: there is no enemy class \"SwordsmanClass\"; the line does nothing", 0},
      {"EnemyLib.addSpawnSound('SwordsmanClass', 'ss_up', 0, 'SwrdMan1', 'Attack', 10)",
       "addSpawnSound: there is no enemy class \"SwordsmanClass\"; the line does nothing", 0},
      {"EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, 'SwrdMan', 'Attack', 10)",
       "addAnimSound: there is no sound bank \"SwrdMan\"; the sound is not added", 0},
      {"EnemyLib.addSpawnSound('SwordmanClass', 'ss_up', 0, 'SwrdMan', 'Attack', 10)",
       "addSpawnSound: there is no sound bank \"SwrdMan\"; the sound is not added", 0},
      {"EnemyLib.addAnimSound('SwordmanClass', 'swordman_atack', 0, 'SwrdMan1', 'Attack', 10)",
       "addAnimSound: SwordmanClass has no clip \"swordman_atack\" in its animation table; the sound is not added", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Drops the list of the case before, whose rows could otherwise be counted for this one.
    ENEMY_soundsClear();
    EXPECT_EQ(c.said[0] ? std::string("@") + c.said + "\n" : std::string(), runFile(init + c.line + "\n"));
    const EnemySoundList* list = ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0];
    EXPECT_EQ(c.rows, list ? list->count : 0);
  }
  // A list made for one row takes the first of three and names the rest
  // once.
  ENEMY_soundsClear();
  // Two runs of three calls make six. The first call of each run finds room, the other four are
  // refused, and they share one message because they come from the same line.
  EXPECT_EQ("@addAnimSound: the sound list 0 of SwordmanClass holds 1 rows, as initAnimSounds made it; the sound is "
            "not added\n",
            runFile("EnemyLib.initAnimSounds('SwordmanClass', 0, 1, 0)\n"
                    "for i = 1, 3 do EnemyLib.addAnimSound('SwordmanClass', 'swordman_walk', 0, 'Entity', 'Step', 2) "
                    "end\n"));
  EXPECT_EQ(1, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0]->count);
}

// With the sound engine on, a row whose bank is loaded but holds no sound
// of its name is named once, with the script line that added it, when the
// first enemy binds it; a sound the bank holds names nothing.
class EnemySoundsWithABank : public EnemySounds {
 protected:
  // Builds a real bank with a single cue, "Attack", and has AUDIO_bankGet return it in place of
  // the fake banks. The base set-up goes first because it installs the hooks that are copied and
  // changed here.
  void SetUp() override {
    EnemySounds::SetUp();
    if (HasFatalFailure()) return;
    SbwWaveBank w;
    w.name = "swordwaves";
    w.waves = {SBW_tone(8000, 1, 800, 400.0, 4000)};
    SbwSoundBank s;
    s.sounds.resize(1);
    s.sounds[0].tracks = {SbwTrack{}};
    // The wave is found by bank name and index, so the name must equal w.name.
    s.sounds[0].tracks[0].waves = {{"swordwaves", 0}};
    s.cues = {{"Attack", {0}}};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(SBW_buildWaveBank(w, &bytes), 1);
    // The same buffer serves both banks, so the wave bank is written out before the sound bank is
    // built.
    ASSERT_EQ(SBW_writeFile("SwrdMan1.wwb", bytes), 1);
    ASSERT_EQ(SBW_buildSoundBank(s, &bytes), 1);
    ASSERT_EQ(SBW_writeFile("SwrdMan1.wsb", bytes), 1);
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    g_bank = SOUND_loadResidentBank("SwrdMan1");
    ASSERT_NE(g_bank, nullptr);
    GameFrontHooks front = g_gameHooks.front;
    front.AUDIO_bankGet = [](const char* name) -> void* { return std::string(name) == "SwrdMan1" ? g_bank : nullptr; };
    GAME_setFrontHooks(&front);
  }
  void TearDown() override {
    SOUND_shutdown();
    g_bank = nullptr;
    EnemySounds::TearDown();
  }
  // Static because the hook is a plain function pointer, and its lambda cannot capture the
  // fixture.
  static inline SoundBank* g_bank = nullptr;
};

TEST_F(EnemySoundsWithABank, ASoundTheBankLacksIsNamedOnceWhenBound) {
  const std::string file = path("SwordMan.lua");
  std::ofstream(file) << "EnemyLib.initAnimSounds('SwordmanClass', 0, 4, 0)\n"
                         "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, 'SwrdMan1', 'Attack', 10)\n"
                         "EnemyLib.addAnimSound('SwordmanClass', 'swordman_walk', 0, 'SwrdMan1', 'Atack', 2)\n";
  // Run before the capture starts, so a message found in the captured text came from binding and
  // not from the script call.
  ASSERT_EQ(0, SCRIPT_runFile(file.c_str()));
  ::testing::internal::CaptureStderr();
  EntityRec* a = swordsman("a");
  // Binds the same rows a second time, which must add no message.
  EntityRec* b = swordsman("b");
  ASSERT_TRUE(a && b);
  const std::string said = ::testing::internal::GetCapturedStderr();
  char user[FILE_PATH_SIZE];
  FILE_userPath(file.c_str(), user, sizeof user);
  const std::string line =
      "enemy script: " + std::string(user) + ":3: the bank \"SwrdMan1\" holds no sound \"Atack\"; the clip plays no sound there\n";
  const size_t at = said.find(line);
  EXPECT_NE(std::string::npos, at) << said;
  // The search starts behind the first message, so a repeat for the second enemy would be found.
  EXPECT_EQ(std::string::npos, said.find("holds no sound", at + line.size())) << said;
  const EnemySoundList* list = ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0];
  // "Attack" is the bank's only cue, hence 0; -1 marks a name the bank lacks.
  EXPECT_EQ(0, list->rows[0].boundCue);
  EXPECT_EQ(-1, list->rows[1].boundCue);
  ENEMY_setAnimSounds(a, 20);
  EXPECT_EQ((std::vector<std::string>{"SwrdMan1/Attack@10"}), rec_.animSounds);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
