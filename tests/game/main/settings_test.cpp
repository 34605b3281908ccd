#include "game/main/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/game_fixture.h"
#include "shell/sys/plat.h"

namespace EMBER_TEST_FILE {

namespace {

class Settings : public GameUp {};

TEST_F(Settings, DefaultsWithoutAFile) {
  IV_settings.instagib = 7;  // anything left from before is replaced
  IV_readSettings();
  const GameSettings& s = IV_settings;
  for (int32_t v : {s.hud, s.screenText, s.camButtons, s.showCurrLoc, s.smartbomb, s.instagib, s.fmvMusic, s.audio,
                    s.music, s.territory, s.country, s.language, s.languageMask, s.triggerBoxes})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(s.weakDorran, 0);
  EXPECT_EQ(s.showFMV, 1);
  EXPECT_EQ(s.disableStateCams, 0);
  EXPECT_EQ(s.reserved, 0);
  EXPECT_EQ(s.sectionHandler, nullptr);
}

struct FieldCase {
  const char* file;
  int32_t GameSettings::*field;
  int32_t expected;
};

TEST_F(Settings, KeysTakeEffectOnlyInTheirSection) {
  const FieldCase cases[] = {
      {"instagib_options.ini", &GameSettings::instagib, 1},
      {"instagib_video.ini", &GameSettings::instagib, -1},
      {"instagib_before.ini", &GameSettings::instagib, -1},
      // Flags: "1" is on, any other value off; section and key names in any case.
      {"mixed.ini", &GameSettings::audio, 0},
      {"mixed.ini", &GameSettings::hud, 1},
      {"mixed.ini", &GameSettings::screenText, 0},
      {"mixed.ini", &GameSettings::showFMV, 0},
      {"mixed.ini", &GameSettings::weakDorran, 1},
      {"mixed.ini", &GameSettings::camButtons, 0},
      {"mixed.ini", &GameSettings::languageMask, 0x6},
      {"mixed.ini", &GameSettings::country, 2},
      {"mixed.ini", &GameSettings::territory, 1},
      {"mixed.ini", &GameSettings::language, 12},
      {"mixed.ini", &GameSettings::smartbomb, -1},  // under [video]
      {"mixed.ini", &GameSettings::music, -1},      // under an unknown section
      // Unknown names leave country and language, but a mask starts from 0.
      {"unknown_values.ini", &GameSettings::languageMask, 0},
      {"unknown_values.ini", &GameSettings::country, -1},
      {"unknown_values.ini", &GameSettings::language, -1},
      {"unknown_values.ini", &GameSettings::audio, 0},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.file);
    placeData(std::string("settings/") + c.file, "settings.ini");
    IV_readSettings();
    EXPECT_EQ(IV_settings.*c.field, c.expected);
  }
}

// A line the game passes over, or reads otherwise than it says, is named
// in one line with its line number and what happens; the field keeps what
// the rules give it. A key set twice is named where it is set again, with
// the line that set it before and the value that holds (the last); a
// language mask of no language, with what the language select offers.
TEST_F(Settings, LinesReadOtherwiseThanTheySayAreNamed) {
  const struct {
    const char* text;
    int32_t GameSettings::*field;
    int32_t expected;
    const char* says;  // null: no line about the file; else from the line number on
  } cases[] = {
      {"[options]\nHUD = 1\nlanguagemask = uk, germany\n", &GameSettings::hud, 1, nullptr},
      {"[options]\naudio = yes\n", &GameSettings::audio, 0, "2: \"audio = yes\" is not 0 or 1; it is taken as 0"},
      {"[options]\naudio\n", &GameSettings::audio, 0, "2: \"audio\" is not 0 or 1; it is taken as 0"},
      {"[options]\ncountry = atlantis\n", &GameSettings::country, -1,
       "2: \"country = atlantis\" names no country the game knows; the value before it is kept"},
      {"[options]\nlanguage = uk\nlanguage = moon\n", &GameSettings::language, 0,
       "3: \"language = moon\" names no language the game knows; the value before it is kept"},
      {"[options]\nterritory\n", &GameSettings::territory, -1,
       "2: \"territory\" names no territory the game knows; the value before it is kept"},
      {"[options]\nlanguagemask = uk, moon\n", &GameSettings::languageMask, 0x1,
       "2: \"languagemask = uk, moon\" names no language the game knows in \"moon\"; it adds none"},
      // A file cut inside a key.
      {"[options]\nHUD = 0\nshowF", &GameSettings::showFMV, 1,
       "3: \"showF\" is no setting of [options]; the line is skipped"},
      {"[video]\nsmartbomb = 1\n", &GameSettings::smartbomb, -1,
       "2: \"smartbomb = 1\" is no setting of [video]; the line is skipped"},
      {"[video]\nfullscreen = one\n", &GameSettings::hud, -1,
       "2: \"fullscreen = one\" is not a number; the line changes nothing"},
      {"[sound]\nmusic = 1\n", &GameSettings::music, -1,
       "1: \"[sound]\" is no section the game reads; its lines are skipped"},
      // A key written twice: the last line holds, in any letters and over
      // two [options] sections.
      {"[options]\nHUD = 1\nscreenText = 1\nHUD = 0\n", &GameSettings::hud, 0,
       "4: \"HUD = 0\" sets HUD again after line 2; the last line holds: 0"},
      {"[options]\ncountry = uk\n[video]\n[options]\nCOUNTRY = france\n", &GameSettings::country, 1,
       "5: \"COUNTRY = france\" sets COUNTRY again after line 2; the last line holds: france"},
      {"[options]\nlanguagemask = uk\nlanguagemask = france, spain\n", &GameSettings::languageMask, 0x12,
       "3: \"languagemask = france, spain\" sets languagemask again after line 2; the last line holds: france, "
       "spain"},
      // A value that holds nothing keeps the one before: that says so alone.
      {"[options]\ncountry = uk\ncountry = atlantis\n", &GameSettings::country, 0,
       "3: \"country = atlantis\" names no country the game knows; the value before it is kept"},
      {"[options]\nHUD = 1\nscreenText = 0\n", &GameSettings::hud, 1, nullptr},
      // A mask of no language is 0, not the mask left out.
      {"[options]\nlanguagemask =\n", &GameSettings::languageMask, 0,
       "2: \"languagemask\" gives no language: the mask is empty, so the language select offers no language to "
       "choose and the game keeps the language it starts in (leave the line out to skip the language select)"},
      {"[options]\nlanguagemask = moon\n", &GameSettings::languageMask, 0,
       "2: \"languagemask = moon\" names no language the game knows in \"moon\"; it adds none\n"
       "settings: settings.ini:2: \"languagemask = moon\" gives no language: the mask is empty, so the language "
       "select offers no language to choose and the game keeps the language it starts in (leave the line out to "
       "skip the language select)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream("settings.ini", std::ios::binary | std::ios::trunc) << c.text;
    testing::internal::CaptureStderr();
    IV_readSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(IV_settings.*c.field, c.expected);
    if (c.says)
      EXPECT_THAT(said, testing::HasSubstr(std::string("settings: settings.ini:") + c.says + "\n"));
    else
      EXPECT_EQ(said, "");
  }
}

TEST_F(Settings, FullScreenAsksForTheDesktopSizeOnlyForOne) {
  placeData("settings/fullscreen_2.ini", "settings.ini");
  IV_readSettings();
  EXPECT_EQ(PLAT_getWidth(), 640);
  EXPECT_EQ(PLAT_getHeight(), 480);

  placeData("settings/fullscreen_1.ini", "settings.ini");
  IV_readSettings();
  EXPECT_EQ(PLAT_getWidth(), 1920);  // the headless desktop
  EXPECT_EQ(PLAT_getHeight(), 1080);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
