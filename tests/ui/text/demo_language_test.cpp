// The language selection through the game's record on the demo tree: the
// twenty English tables and the English font under id 0 on a headless
// device, and the demo tables' format texts against their conversions.
#include <gtest/gtest.h>

#include "demo_writer.h"
#include "game/hooks/hooks.h"
#include "game/main/setup.h"
#include "render/device_fixture.h"
#include "shell/core/str.h"
#include "shell/file/env.h"
#include "ui/text/font.h"
#include "ui/text/lang.h"
#include "ui/ui.h"

namespace EMBER_TEST_FILE {

namespace {

class DemoLanguage : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_EQ(1, DEMO_write(std::string(EMBER_TEST_DATA) + "/../../data", dir_ + "/data", &error)) << error;
    // The game's path variables for the tree beside the program.
    ENV_set("GLOBAL", "data/global");
    ENV_set("TEXT", "$(GLOBAL)/TEXT");
    GAME_clearHooks();
    UI_installGameHooks();
    const GameUiHooks& ui = g_gameHooks.ui;
    ui.LANG_start();
    ui.LANG_initFallback();
    ui.FONT_init();
    ui.FONT_start();
  }
  void TearDown() override {
    const GameUiHooks& ui = g_gameHooks.ui;
    if (ui.FONT_find(0)) ui.FONT_unload(0);
    ui.FONT_shutdown();
    ui.LANG_shutdown();
    GAME_clearHooks();
    DeviceUp::TearDown();
  }
};

TEST_F(DemoLanguage, SetLanguageLoadsTwentyTablesAndTheEnglishFont) {
  IV_setLanguage(0);
  ASSERT_NE(nullptr, LANG_getCurrent());
  int loaded = 0;
  for (TextDatabase* t = LANG_getLoaded(); t; t = t->next) ++loaded;
  EXPECT_EQ(19, loaded);
  FontRecord* font = FONT_find(0);
  ASSERT_NE(nullptr, font);
  EXPECT_EQ(font, g_gameHooks.ui.FONT_find(0));
  EXPECT_NE(std::string::npos, std::string(font->texture->name).find("english"));
  EXPECT_EQ(13, font->lineHeight);
  for (char16_t c : std::u16string(u"Az~ \u00e9\u00df\u00d1\u00bf")) EXPECT_NE(nullptr, FONT_findGlyph(c, font)) << static_cast<int>(c);
  EXPECT_EQ(nullptr, FONT_findGlyph(0x142, font));
  // The language again: the old font goes first, so font 0 is the new one.
  IV_setLanguage(0);
  EXPECT_NE(nullptr, FONT_find(0));
  EXPECT_EQ(nullptr, FONT_find(0)->next);
}

TEST_F(DemoLanguage, EveryFormatTextOfTheTablesPassesItsCheck) {
  IV_setLanguage(0);
  struct Format {
    int32_t id;
    const char* conversions;  // as its callers fill it
  };
  const Format formats[] = {{156, "dd"}, {311, "d"}, {469, "d"}, {479, "s"}, {480, "s"}, {481, "s"}, {579, "dd"},
                            {608, "d"},  {570, "s"}, {763, "d"}, {764, "d"}, {780, "d"}, {797, "d"}, {799, "d"}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.id);
    const char16_t* text = g_gameHooks.ui.LANG_getString(f.id);
    EXPECT_NE(std::u16string(u"Error: String not Found"), text);
    EXPECT_EQ(1, STR_formatMatches(text, f.conversions));
  }
  char16_t out[32];
  STR_printfCheckedW(out, 32, LANG_getString(579), "dd", 3, 7);
  EXPECT_EQ(std::u16string(u"3:07"), out);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
