// The utilities' smaller services: movies, the language-mask test, quitting,
// string copies and the script table readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/util/util_fixture.h"
#include "script/script_fixture.h"
#include "shell/core/memory.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

class UtilServices : public UtilFront {};

TEST_F(UtilServices, MoviesPlayOnlyWhileShowFmvIsOn) {
  // With the setting off, the four valid kinds make no call at all, not even the audio pause.
  IV_settings.showFMV = 0;
  for (int32_t kind = 0; kind < 4; ++kind) UTIL_playMovie(kind);
  EXPECT_TRUE(utiltest::g_calls.empty());
  IV_settings.showFMV = 1;
  const char* const names[] = {"intro", "attract", "cred", "dorrannvidia"};
  // One step past each end: -1 and 4 name no movie and must leave the audio alone too. Kind 2
  // gives "audio pause", "movie cred 34", "audio resume", in that order.
  for (int32_t kind = -1; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    utiltest::g_calls.clear();
    UTIL_playMovie(kind);
    if (kind < 0 || kind > 3) {
      EXPECT_TRUE(utiltest::g_calls.empty());
      continue;
    }
    const std::vector<std::string> expected = {"audio pause", std::string("movie ") + names[kind] + " 34",
                                               "audio resume"};
    EXPECT_EQ(utiltest::g_calls, expected);
  }
}

struct MaskCase {
  int32_t index;
  uint32_t mask;
  int32_t expected;
};

TEST_F(UtilServices, MaskHasIndex) {
  // The index counts bits from 0, so index 5 goes with 0x20. Of these rows 12 is the highest index
  // accepted: 13, 31 and -1 answer 0 even with every bit set.
  const MaskCase cases[] = {
      {0, 1, 1}, {0, 2, 0}, {12, 1u << 12, 1}, {13, 0xffffffffu, 0}, {-1, 0xffffffffu, 0}, {31, 0xffffffffu, 0},
      {5, 0x20, 1},
  };
  for (const MaskCase& c : cases) EXPECT_EQ(UTIL_maskHasIndex(c.index, c.mask), c.expected) << c.index;
  // The record's slot takes the mask first.
  UTIL_installFrontHooks();
  // Read the other way round this would ask for bit 32 of the mask 5, which a 32-bit mask does not
  // have, so the 1 proves the order.
  EXPECT_EQ(g_gameHooks.front.UTIL_maskHasIndex(0x20, 5), 1);
  EXPECT_EQ(g_gameHooks.front.UTIL_maskHasIndex(0x20, 13), 0);
}

TEST_F(UtilServices, QuitStopsTheGameAndTheInput) {
  UTIL_quitGame();
  EXPECT_EQ(utiltest::g_calls, (std::vector<std::string>{"sound stop", "stop running"}));
  // An ASSERT, because the next line calls through the pointer that the recording slot caught.
  ASSERT_NE(utiltest::g_uiInput, nullptr);
  EXPECT_EQ(utiltest::g_uiInput(), 0u);
}

// Before the location layer is entered there is no location to save.
TEST_F(UtilServices, NoLocationNoAutoSave) {
  utiltest::inPlay();
  ASSERT_EQ(BE_getCurrentLoc(), nullptr);
  EXPECT_EQ(UTIL_canAutoSave(), 0);
}

TEST_F(UtilServices, StringCopies) {
  EXPECT_EQ(UTIL_strDup(nullptr), nullptr);
  EXPECT_EQ(UTIL_strDupW(nullptr), nullptr);
  char* copy = UTIL_strDup("Deroriz");
  EXPECT_STREQ(copy, "Deroriz");
  // The copy belongs to the caller and goes back through MEM_free.
  MEM_free(copy);
  char16_t* wide = UTIL_strDupW(u"CHAL2");
  // EXPECT_STREQ takes no char16_t strings, so the text is compared as a std::u16string.
  EXPECT_EQ(std::u16string(wide), u"CHAL2");
  MEM_free(wide);
}

// The table readers on the script core.
class UtilScriptReaders : public scripttest::ScriptCoreTest {
 protected:
  // The caller owns the reference and ends it with SCRIPT_unref. The check inside is an EXPECT
  // because an ASSERT cannot be used in a function that returns a value.
  ScriptRef table(const char* text) {
    EXPECT_EQ(0, SCRIPT_runString(text, "=t"));
    return SCRIPT_refGlobal("t", 1);
  }
};

TEST_F(UtilScriptReaders, FieldsAndItems) {
  const ScriptRef t = table("t = { speed = 2.75, name = 'axe', count = '7', [1] = 12, [2] = 'two', [3] = {} }");
  float v = -1;
  EXPECT_TRUE(UTIL_luaGetNumber(L, t, "speed", &v, 1));
  EXPECT_FLOAT_EQ(v, 2.75f);
  // With a last argument of 0 the fraction is cut off, not rounded: 2.75 gives 2, where rounding
  // would give 3.
  EXPECT_TRUE(UTIL_luaGetNumber(L, t, "speed", &v, 0));
  EXPECT_FLOAT_EQ(v, 2.0f);
  // A marker value: the two failing reads below must leave it untouched.
  v = -1;
  EXPECT_FALSE(UTIL_luaGetNumber(L, t, "count", &v, 1));  // a string, though it converts
  EXPECT_FALSE(UTIL_luaGetNumber(L, t, "missing", &v, 1));
  EXPECT_FLOAT_EQ(v, -1.0f);
  EXPECT_STREQ(UTIL_luaGetString(L, t, "name"), "axe");
  EXPECT_EQ(UTIL_luaGetString(L, t, "speed"), nullptr);
  // Items count from 0 while the Lua table starts at 1, so item 0 is [1] = 12 and item 1 is 'two'.
  // Item 2 is a table and item 3 is absent; both read as none.
  const int32_t kinds[] = {UTIL_ITEM_INTEGER, UTIL_ITEM_STRING, UTIL_ITEM_NONE, UTIL_ITEM_NONE};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(UTIL_luaGetArrayItem(L, t, i).kind, kinds[i]) << i;
  EXPECT_EQ(UTIL_luaGetArrayItem(L, t, 0).integer, 12);
  EXPECT_STREQ(UTIL_luaGetArrayItem(L, t, 1).text, "two");
  // Compared again at the end: reads that fail must leave nothing on the Lua stack either.
  const int top = lua_gettop(L);
  // A dead reference and a reference to a non-table read as nothing.
  SCRIPT_unref(t);
  EXPECT_FALSE(UTIL_luaGetNumber(L, t, "speed", &v, 1));
  EXPECT_EQ(UTIL_luaGetArrayItem(L, t, 0).kind, UTIL_ITEM_NONE);
  const ScriptRef n = table("t = 5");
  EXPECT_EQ(UTIL_luaGetString(L, n, "name"), nullptr);
  EXPECT_EQ(lua_gettop(L), top);
  SCRIPT_unref(n);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
