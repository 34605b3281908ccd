// Game audio's bank table: the rows, the level variants, the language step,
// loading on demand, references and the exclusive level banks.
#include <cstring>

#include "frontend/audio_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Drives the bank table through its lookup, load and release calls, then reads the rows back to
// see what they left there. A name passes the level variant and the language step before it is
// matched to a row; a get then loads that row if needed and counts a reference. A release takes
// one reference back, and the row unloads when the count reaches zero, when it is forced, or when
// another exclusive bank comes in. The row numbers are written out, so a change in the table's
// order has to be followed here.
class Banks : public AudioUp {};

// The level picks one of a pair of names, in both directions: "SoR" turns miscOrvel2 into
// miscRome, while Orvel2 or Cave turns miscRome into miscOrvel2. Case counts on both sides: "sor"
// is treated as a level other than "SoR", and MISCROME comes back unchanged. A null level leaves
// the name as it is.
TEST(BankVariants, TheMiscBanksFollowTheLevelNameExactly) {
  struct Case {
    const char* name;
    const char* level;
    const char* expected;
  };
  const Case cases[] = {
      {"miscRome", "SoR", "miscRome"},      {"miscRome", "Orvel2", "miscOrvel2"}, {"miscOrvel2", "SoR", "miscRome"},
      {"miscRome", "Cave", "miscOrvel2"},   {"miscSwamp", "Cave", "miscGrotto"},  {"miscSwamp", "Swamp", "miscSwamp"},
      {"miscGrotto", "Swamp", "miscSwamp"}, {"miscRome", "sor", "miscOrvel2"},    {"MISCROME", "SoR", "MISCROME"},
      {"Weapons", "SoR", "Weapons"},        {"miscRome", nullptr, "miscRome"},    {"miscSwamp", nullptr, "miscSwamp"},
  };
  for (const Case& c : cases) {
    // A null pointer may not be appended to a std::string, so the cases without a level get a word
    // in its place.
    SCOPED_TRACE(std::string(c.name) + " in " + (c.level ? c.level : "no location"));
    EXPECT_STREQ(AUDIO_levelVariant(c.name, c.level), c.expected);
  }
}

// A row's name may differ from the last part of its path: row 33 is called Trident but is read
// from TriGirl, and row 9 is VOb from VOeng_b. Lookups therefore go by name, file access by path.
TEST_F(Banks, TheTableHoldsTheGamesRowsAndTheirFlags) {
  struct Case {
    int32_t row;
    const char* path;
    const char* name;
    int32_t streamed, exclusive, language;
  };
  const Case cases[] = {
      {0, "$(AUDIO)/Music", "Music", 1, 0, 0},           {3, "$(CUTSCENES)/Cut_fre", "Cut_fre", 1, 0, 1},
      {9, "$(AUDIO)/VOeng_b", "VOb", 1, 0, 1},           {13, "$(AUDIO)/VOger_sc", "VOsc_g", 1, 0, 1},
      {23, "$(AUDIO)/Breakble", "Breakble", 0, 0, 0},    {33, "$(AUDIO)/TriGirl", "Trident", 0, 0, 0},
      {40, "$(AUDIO)/Phobos", "Phobos", 0, 0, 0},        {46, "$(AUDIO)/miscCliffTop", "miscClifftop", 0, 1, 0},
      {50, "$(AUDIO)/miscBoss", "miscBoss", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const AudioBank* b = AUDIO_bankRow(c.row);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->index, c.row);
    EXPECT_STREQ(b->path, c.path);
    // AUDIO_bankName gives the row's path, not the short name that is compared below.
    EXPECT_STREQ(AUDIO_bankName(c.row), c.path);
    EXPECT_STREQ(b->name, c.name);
    EXPECT_EQ(b->streamed, c.streamed);
    EXPECT_EQ(b->exclusive, c.exclusive);
    EXPECT_EQ(b->language, c.language);
    EXPECT_EQ(b->loaded, 0);
  }
  // Row numbers outside the table give null at both ends, so callers can pass an unchecked number
  // as long as they test the result.
  EXPECT_EQ(AUDIO_bankRow(AUDIO_BANK_ROWS), nullptr);
  EXPECT_EQ(AUDIO_bankRow(-1), nullptr);
  EXPECT_EQ(AUDIO_bankName(51), nullptr);
}

// With no location the level step is skipped, so miscRome keeps its own row 42. The row search
// ignores case, unlike the variant step, which compares names exactly.
TEST_F(Banks, WithoutALocationTheNamesAreFoundAsTheyStandInAnyCase) {
  EXPECT_EQ(AUDIO_bankRowOf("miscRome"), 42);
  EXPECT_EQ(AUDIO_bankRowOf("MISCSWAMP"), 49);
  EXPECT_EQ(AUDIO_bankRowOf("trident"), 33);
  EXPECT_EQ(AUDIO_bankRowOf("nothing"), -1);
  EXPECT_EQ(AUDIO_bankGet("nothing"), nullptr);
  EXPECT_EQ(AUDIO_bankGet(nullptr), nullptr);
  // By row, the variants are skipped too.
  SoundBank* rome = AUDIO_bankGetByIndex(42);
  ASSERT_NE(rome, nullptr);
  EXPECT_EQ(AUDIO_bankRow(42)->handle, rome);
  EXPECT_EQ(AUDIO_bankGetByIndex(51), nullptr);
}

// Rows 11 to 13 are the German voice-over and row 8 belongs to language 0. Setting the language
// loads nothing by itself; AUDIO_loadVoBanks has to follow it.
TEST_F(Banks, TheLanguageStepGivesTheVoiceOverBankOfTheLanguageLoadedOnly) {
  SYS_setLanguage(2);  // German
  AUDIO_loadVoBanks();
  for (int32_t row : {11, 12, 13}) EXPECT_EQ(AUDIO_bankRow(row)->loaded, 1) << row;
  EXPECT_EQ(AUDIO_bankRow(8)->loaded, 0);
  ASSERT_NE(AUDIO_voBankA(), nullptr);
  EXPECT_EQ(AUDIO_voBankA(), AUDIO_bankRow(11)->handle);
  EXPECT_EQ(AUDIO_voBankB(), AUDIO_bankRow(12)->handle);
  struct Case {
    const char* name;
    int32_t row;
  };
  // A row of another language gives the same bank of the language loaded;
  // the cut-scene rows keep their own.
  const Case cases[] = {{"VOa", 11}, {"VOb", 12}, {"VOsc", 13}, {"VOb_f", 12}, {"VOsc_i", 13},
                        {"Cut_fre", 3}, {"Cut_eng", 2}, {"Music", 0}};
  for (const Case& c : cases) EXPECT_EQ(AUDIO_bankRowOf(c.name), c.row) << c.name;
  EXPECT_EQ(AUDIO_bankGet("VOb"), AUDIO_bankRow(12)->handle);
  // The same language again keeps the banks; another replaces them.
  const uint32_t generation = AUDIO_bankRow(11)->generation;
  AUDIO_loadVoBanks();
  EXPECT_EQ(AUDIO_bankRow(11)->generation, generation);
  SYS_setLanguage(0);
  AUDIO_loadVoBanks();
  EXPECT_EQ(AUDIO_bankRow(11)->loaded, 0);
  EXPECT_EQ(AUDIO_bankRow(8)->loaded, 1);
  // The name's own language suffix does not decide: VOb_g now leads to row 9, because language 0
  // is the one loaded.
  EXPECT_EQ(AUDIO_bankRowOf("VOb_g"), 9);
}

// The cases depend on their order, as they share one table: language 7 gives row 4 because
// language 2 ran just before it. Language 12 falls to row 2, the row of language 0.
TEST_F(Banks, TheCutSceneBankFollowsTheLanguage) {
  struct Case {
    int32_t language;
    int32_t row;
  };
  // Language 7 has no bank of its own: the previous row is loaded again.
  const Case cases[] = {{0, 2}, {1, 3}, {2, 4}, {7, 4}, {12, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    SYS_setLanguage(c.language);
    AUDIO_loadCutsceneBank();
    // The whole cut-scene range is checked, so a row left loaded from the case before would show.
    for (int32_t row = 2; row <= 6; ++row) EXPECT_EQ(AUDIO_bankRow(row)->loaded, row == c.row ? 1 : 0) << row;
  }
}

TEST_F(Banks, AGotBankKeepsItsLoadReferenceUntilAForcedRelease) {
  SoundBank* weapons = AUDIO_bankGet("Weapons");
  ASSERT_NE(weapons, nullptr);
  EXPECT_EQ(AUDIO_bankGet("weapons"), weapons);
  EXPECT_EQ(AUDIO_bankRow(24)->references, 3);  // the load's and two callers'
  // A release returns the count that is left, here 3 to 2 to 1. The last one is the load's own,
  // which keeps the bank in memory between uses.
  EXPECT_EQ(AUDIO_bankRelease(weapons), 2);
  EXPECT_EQ(AUDIO_bankRelease(weapons), 1);
  EXPECT_EQ(AUDIO_bankRow(24)->loaded, 1);
  EXPECT_EQ(AUDIO_bankHandle(24), weapons);
  // The forced release does not wait for the count to run down: it goes from 1 to 0 and the row's
  // handle is cleared.
  AUDIO_bankForceRelease(weapons);
  EXPECT_EQ(AUDIO_bankRow(24)->loaded, 0);
  EXPECT_EQ(AUDIO_bankRow(24)->references, 0);
  EXPECT_EQ(AUDIO_bankRow(24)->handle, nullptr);
  EXPECT_EQ(AUDIO_bankRelease(nullptr), 0);
  // The address of a local variable is no row's handle; such a pointer is answered with 0 and
  // changes no count.
  EXPECT_EQ(AUDIO_bankRelease(reinterpret_cast<SoundBank*>(&weapons)), 0);
  // Loading by row counts the load only.
  SoundBank* misc = AUDIO_bankLoadByIndex(25);
  ASSERT_NE(misc, nullptr);
  EXPECT_EQ(AUDIO_bankRow(25)->references, 1);
  EXPECT_EQ(AUDIO_bankLoadByIndex(25), misc);
  EXPECT_EQ(AUDIO_bankRow(25)->references, 1);
  // Here the load's reference is the last one, so an ordinary release is enough to unload the row.
  EXPECT_EQ(AUDIO_bankRelease(misc), 0);
  EXPECT_EQ(AUDIO_bankRow(25)->loaded, 0);
}

TEST_F(Banks, AnExclusiveBankReplacesTheLoadedOneWhateverItsReferences) {
  SoundBank* rome = AUDIO_bankGet("miscRome");
  ASSERT_NE(rome, nullptr);
  AUDIO_bankGet("miscRome");
  AUDIO_bankGet("miscRome");
  // One reference for the load and three for the gets. None of them stops miscCave from taking the
  // place, so a kept handle of a level bank ends with the next level bank.
  EXPECT_EQ(AUDIO_bankRow(42)->references, 4);
  SoundBank* cave = AUDIO_bankGet("miscCave");
  ASSERT_NE(cave, nullptr);
  EXPECT_EQ(AUDIO_bankRow(42)->loaded, 0);
  EXPECT_EQ(AUDIO_bankRow(42)->references, 0);
  EXPECT_EQ(AUDIO_bankRelease(rome), 0);  // no row holds the old handle
  EXPECT_EQ(AUDIO_bankRow(44)->loaded, 1);
  // miscCave still has the load's reference and that of its get, yet the level release unloads it.
  AUDIO_releaseLevelBank();
  EXPECT_EQ(AUDIO_bankRow(44)->loaded, 0);
  AUDIO_releaseLevelBank();  // none left: nothing happens
}

TEST_F(Banks, TheStreamedSetsLoadAndFree) {
  AUDIO_loadStreamBanks();
  for (int32_t row = 0; row < AUDIO_BANK_ROWS; ++row) {
    const AudioBank* b = AUDIO_bankRow(row);
    // All rows are walked, so a bank loaded beyond the three streamed ones would be noticed too.
    EXPECT_EQ(b->loaded, (row == 0 || row == 1 || row == 7) ? 1 : 0) << row;
  }
  // EnvStreams has no files: loaded, without a handle.
  EXPECT_NE(AUDIO_bankRow(0)->handle, nullptr);
  // A loaded row may have a null handle, so the flag alone does not allow the handle to be used.
  EXPECT_EQ(AUDIO_bankRow(1)->handle, nullptr);
  AUDIO_freeStreamBanks();
  for (int32_t row : {0, 1, 7}) EXPECT_EQ(AUDIO_bankRow(row)->loaded, 0) << row;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
