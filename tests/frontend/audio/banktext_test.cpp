// Bank texts: the statements, their errors, and the demo tree's banks that
// game audio loads at the start-up.
#include <initializer_list>
#include <string>

#include "demo_writer.h"
#include "frontend/audio_fixture.h"
#include "streamfile.h"

namespace EMBER_TEST_FILE {

namespace {

// Turns bank texts into cues and waves in memory, then writes the demo banks to disk and loads
// them the way game audio does. The parser test stands alone. The demo tests need an order: write
// the files, point the path variables at them, set the language, load the banks, and then look for
// cues by bank name.
TEST(BankText, StatementsAndTheirErrors) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;  // a part of the reason
  };
  // The failing cases sit at the edges. A frequency has to lie above 0 and below 11025, half of
  // the 22050 Hz rate of the waves. A length of 0 or of 60001 ms is refused, and "8x0" shows that
  // digits at the front do not make a field a number.
  const Case cases[] = {
      {"cue Select tone 880 80\n# a comment\n\ncue Music tone 220 500 loop  # looping\n", true, ""},
      {"", false, "no cue"},
      {"# nothing but a comment\n", false, "no cue"},
      {"sound Select tone 880 80\n", false, "line 1: unknown statement"},
      {"cue Select tone 880\n", false, "expected"},
      {"cue Select noise 880 80\n", false, "expected"},
      {"cue Select tone 880 80 once\n", false, "expected"},
      {"cue Select tone 0 80\n", false, "bad frequency"},
      {"cue Select tone 11025 80\n", false, "bad frequency"},
      {"cue Select tone 8x0 80\n", false, "bad frequency"},
      {"cue Select tone 880 0\n", false, "bad length"},
      {"cue Select tone 880 60001\n", false, "bad length"},
      {"cue Select tone 880 nan\n", false, "bad length"},
      {"cue A tone 880 80\ncue A tone 440 80\n", false, "line 2: cue \"A\" named twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SbwTextBank bank;
    std::string error;
    EXPECT_EQ(SBW_bankFromText(c.text, "UI", &bank, &error), c.ok ? 1 : 0);
    // A part of the message is searched for, so the wording around it can change without breaking
    // the case.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  SbwTextBank bank;
  std::string error;
  ASSERT_EQ(SBW_bankFromText(cases[0].text, "AVeryLongBankNameOfMoreThanThirtyOne", &bank, &error), 1);
  // The name given has 36 characters; the wave name is cut to 31 and the text is still accepted.
  EXPECT_EQ(bank.waveName.size(), 31u);
  ASSERT_EQ(bank.sounds.cues.size(), 2u);
  EXPECT_EQ(bank.sounds.sounds[1].tracks[0].loop, 1);
  // 22050 samples a second times 0.080 s is 1764 samples, with two entries of data for each, 3528
  // in all.
  EXPECT_EQ(bank.waves.waves[0].data.size(), 2u * 1764);  // 80 ms at 22050 Hz
}

class BankTextDemo : public AudioUp {
 protected:
  // Each bank, by its row's name, holds its cue.
  struct Cue {
    const char* bank;
    const char* cue;
  };
  // A failed ASSERT in here leaves this helper but not the test that called it, so later checks of
  // the test still run.
  static void expectCues(std::initializer_list<Cue> cues) {
    for (const Cue& c : cues) {
      SCOPED_TRACE(std::string(c.bank) + "/" + c.cue);
      SoundBank* bank = AUDIO_bankGet(c.bank);
      ASSERT_NE(bank, nullptr);
      EXPECT_GE(SOUND_findCue(bank, c.cue), 0);
      // Gives back the reference the get above took, so that the checks leave no extra counts
      // behind.
      AUDIO_bankRelease(bank);
    }
  }
};

TEST_F(BankTextDemo, TheDemoTreeHasTheBanksOfTheStartUpWithTheirCues) {
  std::string error;
  ASSERT_EQ(DEMO_writeBanks(std::string(EMBER_TEST_DATA) + "/../../data", "tree", &error), 1) << error;
  // The rows' paths begin with $(AUDIO) and $(CUTSCENES), so both variables must point into the
  // tree before the first load.
  ENV_set("AUDIO", "tree/audio");
  ENV_set("CUTSCENES", "tree/global/cutscenesEng");
  SYS_setLanguage(0);
  AUDIO_loadStreamBanks();
  AUDIO_loadVoBanks();
  AUDIO_loadCutsceneBank();
  for (int32_t row = AUDIO_ROW_RESIDENT_FIRST; row <= AUDIO_ROW_RESIDENT_LAST; ++row) AUDIO_bankLoadByIndex(row);
  for (int32_t row : {0, 1, 2, 7, 8, 9, 10, 24, 25, 26, 27, 28}) {
    EXPECT_EQ(AUDIO_bankRow(row)->loaded, 1) << row;
    // The handle is checked besides the flag, because a row whose files are absent can count as
    // loaded without a handle.
    EXPECT_NE(AUDIO_bankRow(row)->handle, nullptr) << row << " " << sound_lastError();
  }
  // Phobos and Trident are not in the list of rows checked above; the get loads a bank that is not
  // there yet.
  expectCues({{"Misc", "Bling"},
              {"Music", "TitleMusic"},
              {"Music", "StreetsOfRome"},
              {"Music", "DerorizAmbience"},
              {"Crowds", "Surge"},
              {"VOa", "AJAXV1"},
              {"VOb", "DORRANV1"},
              {"Phobos", "Attack"},
              {"Trident", "Die"}});
  // This bank is loaded by its path and not through a row, so it is given back with
  // SOUND_releaseBank; AUDIO_bankRelease finds banks by the handles its rows hold.
  SoundBank* ui = SOUND_loadResidentBank("$(AUDIO)/UI");
  ASSERT_NE(ui, nullptr);
  for (const char* cue : {"Select", "UpDown", "ScreenForward", "CycleUp", "CycleDown"})
    EXPECT_GE(SOUND_findCue(ui, cue), 0) << cue;
  SOUND_releaseBank(ui);
}

// The German voice-over is written apart from the tree, where its bank "a"
// would make every run German: with it, German loads the German rows, whose
// banks give the English banks' lines under the same names.
TEST_F(BankTextDemo, TheGermanVoiceBacksTheEnglishLinesAndStaysOutOfTheTree) {
  for (const DemoFile& f : DEMO_layout()) EXPECT_EQ(std::string(f.path).find("VOger"), std::string::npos) << f.path;
  const std::string source = std::string(EMBER_TEST_DATA) + "/../../data";
  std::string error;
  ASSERT_EQ(DEMO_writeBanks(source, "tree", &error), 1) << error;
  // The German files go into the same tree as the demo banks, so one AUDIO path serves both.
  ASSERT_EQ(DEMO_writeGermanVoice(source, "tree", &error), 1) << error;
  ENV_set("AUDIO", "tree/audio");
  SYS_setLanguage(2);
  AUDIO_loadStreamBanks();
  AUDIO_loadVoBanks();
  for (int32_t row : {11, 12, 13}) {
    EXPECT_EQ(AUDIO_bankRow(row)->loaded, 1) << row;
    EXPECT_NE(AUDIO_bankRow(row)->handle, nullptr) << row << " " << sound_lastError();
  }
  for (int32_t row : {8, 9, 10}) EXPECT_EQ(AUDIO_bankRow(row)->loaded, 0) << row;
  // AJAXV1 and DORRANV1 are also looked for in the English banks above; a line keeps its cue name
  // across languages.
  expectCues({{"VOa_g", "AJAXV1"},
              {"VOa_g", "ARRUNTIUSV03"},
              {"VOb_g", "DORRANV1"},
              {"VOb_g", "DORRANV2"},
              {"VOsc_g", "SceneLine"}});
  // Puts language 0 back so that German does not carry over.
  SYS_setLanguage(0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
