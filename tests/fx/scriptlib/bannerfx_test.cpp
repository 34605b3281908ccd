// "BannerFX" and "BannerInstFX" driven from Lua 4.0 text: every function and
// its argument letters, getters reading back what setters stored, banners and
// instances made from the definitions, and the location hooks the
// registration adds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fx/scriptlib/bannerfx.h"
#include "fx/sfx/banners.h"
#include "fx/sfx_fixture.h"
#include "script/script_fixture.h"
#include "shell/file/env.h"
#include "world/loc/locint.h"

namespace EMBER_TEST_FILE {

using namespace layertest;

namespace {

// Runs Lua snippets against the two banner libraries and checks what reaches the C side: the two
// definition records, the banner list and the copies hanging off each banner. Setters fill one
// record per library; bannerSetTexture then turns the banner record into a live banner, and
// instSetParent turns the other into a copy of a named banner. SetUp brings up the device, the
// script state and the hook layer before the registration that relies on them. TearDown frees the
// banners and zeroes both records while the fixture below is still up.
class BannerLibs : public SfxUp {
 protected:
  void SetUp() override {
    SfxUp::SetUp();
    // A failed ASSERT in the base returns from the base's SetUp only, so without this check the
    // rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    writeBannerTexture();
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    // The location layer's hook messages, so the registration's hooks land.
    be_hookInit();
    SFX_registerBannerLibs();
    BE_flushDeferred();  // the hook commands are carried out from the queue
  }
  void TearDown() override {
    SFX_bannerFreeAll();
    // The records live outside the fixture, so values a test left unused would otherwise turn up
    // in the next test's getters.
    std::memset(sfx_bannerDefinition(), 0, sizeof(SfxBanner));
    std::memset(sfx_bannerInstDefinition(), 0, sizeof(SfxBannerInst));
    be_hookShutdown();
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    SfxUp::TearDown();
  }
  // Returns 0 when the script ran through and something else when a call in it failed, which is
  // how the tests detect refused arguments.
  int run(const std::string& code) { return SCRIPT_runString(code.c_str(), "=test"); }
  // The result comes back as text, so numbers are compared as "1.5" and a missing value as "nil".
  std::string eval(const std::string& expression) { return scripttest::evalLocked(L, expression); }
  // A banner of the given name and length defined in front of the camera
  // (which sits at y = -10 looking along +y), up to its texture.
  std::string defineBanner(const std::string& name, const std::string& length = "4") {
    // b and n are the two halves of each call: b + "SetLength" + n + "4) " becomes
    // BannerFX.bannerSetLength("flag", 4) for the name flag. The text stops short of
    // bannerSetTexture, because that call makes the banner; a test adds further setters first and
    // that call last.
    const std::string b = "BannerFX.banner";
    const std::string n = "(\"" + name + "\", ";
    return b + "Create(\"" + name + "\") " + b + "SetMatrix" + n + "matrix(vector(-2, 0, 0))) " + b + "SetLength" +
           n + length + ") " + b + "SetWidthMin" + n + "1) " + b + "SetWidthMax" + n + "1) " + b +
           "SetDispPerpMax" + n + "0.3) " + b + "SetSpeedPerpMin" + n + "0.05) " + b + "SetSpeedPerpMax" + n +
           "0.1) " + b + "SetWindSpeed" + n + "8) " + b + "SetBrightness" + n + "1) " + b + "SetShadeIntensity" +
           n + "1) " + b + "SetOpacity" + n + "1) ";
  }
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
};

TEST_F(BannerLibs, EveryFunctionIsThereWithItsArgumentLetters) {
  // Lower-case letters are optional; B reads any value, so only the other
  // required letters can be missed.
  struct Row {
    const char* library;
    const char* name;
    const char* letters;
  } const rows[] = {
      {"BannerFX", "bannerCreate", "S"},
      {"BannerFX", "bannerSetMatrix", "SM"},
      {"BannerFX", "bannerGetMatrix", "S"},
      {"BannerFX", "bannerSetLength", "SF"},
      {"BannerFX", "bannerGetLength", "S"},
      {"BannerFX", "bannerSetWidthMin", "SF"},
      {"BannerFX", "bannerGetWidthMin", "S"},
      {"BannerFX", "bannerSetWidthMax", "SF"},
      {"BannerFX", "bannerGetWidthMax", "S"},
      {"BannerFX", "bannerSetDispPerpMax", "SF"},
      {"BannerFX", "bannerGetDispPerpMax", "S"},
      {"BannerFX", "bannerSetDispParrMax", "SF"},
      {"BannerFX", "bannerGetDispParrMax", "S"},
      {"BannerFX", "bannerSetDispLattMax", "SF"},
      {"BannerFX", "bannerGetDispLattMax", "S"},
      {"BannerFX", "bannerSetSpeedPerpMin", "SF"},
      {"BannerFX", "bannerGetSpeedPerpMin", "S"},
      {"BannerFX", "bannerSetSpeedPerpMax", "SF"},
      {"BannerFX", "bannerGetSpeedPerpMax", "S"},
      {"BannerFX", "bannerSetSpeedParrMin", "SF"},
      {"BannerFX", "bannerGetSpeedParrMin", "S"},
      {"BannerFX", "bannerSetSpeedParrMax", "SF"},
      {"BannerFX", "bannerGetSpeedParrMax", "S"},
      {"BannerFX", "bannerSetSpeedLattMin", "SF"},
      {"BannerFX", "bannerGetSpeedLattMin", "S"},
      {"BannerFX", "bannerSetSpeedLattMax", "SF"},
      {"BannerFX", "bannerGetSpeedLattMax", "S"},
      {"BannerFX", "bannerSetWeight", "SF"},
      {"BannerFX", "bannerGetWeight", "S"},
      {"BannerFX", "bannerSetBrightness", "SF"},
      {"BannerFX", "bannerGetBrightness", "S"},
      {"BannerFX", "bannerSetShadeIntensity", "SF"},
      {"BannerFX", "bannerGetShadeIntensity", "S"},
      {"BannerFX", "bannerSetOpacity", "SF"},
      {"BannerFX", "bannerGetOpacity", "S"},
      {"BannerFX", "bannerSetWindSpeed", "SI"},
      {"BannerFX", "bannerGetWindSpeed", "S"},
      {"BannerFX", "bannerSetGravity", "SB"},
      {"BannerFX", "bannerGetGravity", "S"},
      {"BannerFX", "bannerSetGravityPerp", "SB"},
      {"BannerFX", "bannerGetGravityPerp", "S"},
      {"BannerFX", "bannerSetTxtrFlipVert", "SB"},
      {"BannerFX", "bannerGetTxtrFlipVert", "S"},
      {"BannerFX", "bannerSetTxtrFlipHoriz", "SB"},
      {"BannerFX", "bannerGetTxtrFlipHoriz", "S"},
      {"BannerFX", "bannerSetUnPause", ""},
      {"BannerFX", "bannerSetTexture", "SS"},
      {"BannerFX", "bannerGetTexture", "S"},
      {"BannerInstFX", "instCreate", "Ss"},
      {"BannerInstFX", "instSetMatrix", "SM"},
      {"BannerInstFX", "instGetMatrix", "S"},
      {"BannerInstFX", "instSetLength", "SF"},
      {"BannerInstFX", "instGetLength", "S"},
      {"BannerInstFX", "instSetWidth", "SF"},
      {"BannerInstFX", "instGetWidth", "S"},
      {"BannerInstFX", "instSetDepth", "SF"},
      {"BannerInstFX", "instGetDepth", "S"},
      {"BannerInstFX", "instSetBrightness", "SF"},
      {"BannerInstFX", "instGetBrightness", "S"},
      {"BannerInstFX", "instSetTxtrFlipVert", "SB"},
      {"BannerInstFX", "instGetTxtrFlipVert", "S"},
      {"BannerInstFX", "instSetTxtrFlipHoriz", "SB"},
      {"BannerInstFX", "instGetTxtrFlipHoriz", "S"},
      {"BannerInstFX", "instSetTexture", "SS"},
      {"BannerInstFX", "instGetTexture", "S"},
      {"BannerInstFX", "instSetParent", "SS"},
      {"BannerInstFX", "instGetParent", "S"},
  };
  // 48 banner functions and 19 instance functions; the loop below counts the same numbers in the
  // Lua tables, so a function registered but not listed here fails as well.
  ASSERT_EQ(67u, sizeof rows / sizeof rows[0]);
  for (const char* library : {"BannerFX", "BannerInstFX"}) {
    // n stays behind as a Lua global for eval to read.
    ASSERT_EQ(0, run(std::string("n = 0 for k, v in ") + library + " do n = n + 1 end"));
    EXPECT_EQ(std::string(library) == "BannerFX" ? "48" : "19", eval("n")) << library;
  }
  // Supplies a valid value for a letter, so that a call can fail only for the argument left out.
  auto given = [](char letter) -> std::string {
    switch (letter) {
      case 'S': return "\"b\"";
      case 'M': return "matrix(vector(0, 0, 0))";
      default: return "1";
    }
  };
  for (const Row& r : rows) {
    const std::string fn = std::string(r.library) + "." + r.name;
    SCOPED_TRACE(fn);
    EXPECT_EQ("function", eval("type(" + fn + ")"));
    // Each missing required argument in turn, with the ones before it given,
    // fails the call.
    std::string before;
    for (const char* c = r.letters; *c; ++c) {
      if (*c == 'S' || *c == 'F' || *c == 'I' || *c == 'M') {
        // For "SF" this calls fn() and then fn("b"): each call stops just before the argument
        // under test.
        const std::string call = fn + "(" + before + ")";
        EXPECT_NE(0, run(call)) << call;
      }
      // Clearing bit 0x20 turns a lower-case letter into its capital, so an optional s is given a
      // string like a required S.
      before += (before.empty() ? "" : ", ") + given(static_cast<char>(*c & ~0x20));
    }
  }
  // The library tables refuse assignment, so a script can't replace a function by accident.
  EXPECT_NE(0, run("BannerFX.bannerCreate = 1"));
  EXPECT_NE(0, run("BannerInstFX.instCreate = 1"));
}

TEST_F(BannerLibs, GettersReturnWhatTheSettersStored) {
  const char* floats[] = {"Length",       "WidthMin",     "WidthMax",     "DispPerpMax",  "DispParrMax",
                          "DispLattMax",  "SpeedPerpMin", "SpeedPerpMax", "SpeedParrMin", "SpeedParrMax",
                          "SpeedLattMin", "SpeedLattMax", "Weight",       "Brightness",   "ShadeIntensity",
                          "Opacity"};
  // Every field gets its own value, 1.5 for Length up to 16.5 for Opacity, so a getter that reads
  // a neighbouring field is caught. The halves are exact in binary and come back as the same text.
  int32_t k = 0;
  for (const char* f : floats) {
    ++k;
    ASSERT_EQ(0, run(std::string("BannerFX.bannerSet") + f + "(\"x\", " + std::to_string(k) + ".5)"));
  }
  k = 0;
  for (const char* f : floats) {
    ++k;
    EXPECT_EQ(std::to_string(k) + ".5", eval(std::string("BannerFX.bannerGet") + f + "(\"x\")")) << f;
  }
  // Only the 8 may stick: 0 and -3 are ignored. The stored step is the reciprocal of the speed, 1
  // / 8 = 0.125, which a speed of 0 could not give.
  ASSERT_EQ(0, run("BannerFX.bannerSetWindSpeed(\"x\", 8) BannerFX.bannerSetWindSpeed(\"x\", 0)"
                   " BannerFX.bannerSetWindSpeed(\"x\", -3)"));
  EXPECT_EQ("8", eval("BannerFX.bannerGetWindSpeed(\"x\")"));
  EXPECT_FLOAT_EQ(0.125f, sfx_bannerDefinition()->params.windStep);
  struct Flag {
    const char* name;
    uint32_t bit;
  } const flags[] = {{"Gravity", SFX_BANNER_GRAVITY},
                     {"GravityPerp", SFX_BANNER_GRAVITY_PERP},
                     {"TxtrFlipVert", SFX_BANNER_FLIP_VERT},
                     {"TxtrFlipHoriz", SFX_BANNER_FLIP_HORIZ}};
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.name);
    const std::string set = std::string("BannerFX.bannerSet") + f.name + "(\"x\", ";
    const std::string get = std::string("BannerFX.bannerGet") + f.name + "(\"x\")";
    EXPECT_EQ("0", eval(get));
    ASSERT_EQ(0, run(set + "1)"));
    EXPECT_EQ("1", eval(get));
    EXPECT_EQ(f.bit, sfx_bannerDefinition()->flags & f.bit);
    // nil counts as off, which is why a B argument can't be reported as missing.
    ASSERT_EQ(0, run(set + "nil)"));
    EXPECT_EQ("0", eval(get));
    // Switched on again and left so: the next flag's getter must still read 0 while the earlier
    // bits are set, which shows that it tests its own bit.
    ASSERT_EQ(0, run(set + "1)"));
  }
  ASSERT_EQ(0, run("BannerFX.bannerSetMatrix(\"x\", matrix(vector(1, 2, 3))) m = BannerFX.bannerGetMatrix(\"x\")"));
  // matrix() given a position alone yields an unrotated matrix, hence the 1 in m.x.x.
  EXPECT_EQ("1 2 3 1", eval("m.pos.x .. \" \" .. m.pos.y .. \" \" .. m.pos.z .. \" \" .. m.x.x"));
  // Texture names are kept whole: the banner made from the definition holds
  // all 90 characters.
  const std::string longName(90, 't');
  // The definition was filled before this; naming it and setting the texture is enough to make the
  // banner.
  ASSERT_EQ(0, run("BannerFX.bannerCreate(\"x\") BannerFX.bannerSetTexture(\"x\", \"" + longName + "\")"));
  SfxBanner* made = SFX_findBanner("x");
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(longName, made->textureName);

  const std::string i = "BannerInstFX.inst";
  // No parent is named here, so the definition stays a definition and every getter below can still
  // read it.
  ASSERT_EQ(0, run(i + "SetLength(\"c\", 1.5) " + i + "SetWidth(\"c\", 2.5) " + i + "SetDepth(\"c\", 3.5) " + i +
                   "SetBrightness(\"c\", 0.5) " + i + "SetTxtrFlipVert(\"c\", 1) " + i + "SetTexture(\"c\", \"" +
                   longName + "\") " + i + "SetMatrix(\"c\", matrix(vector(4, 5, 6)))"));
  EXPECT_EQ("1.5", eval(i + "GetLength(\"c\")"));
  EXPECT_EQ("2.5", eval(i + "GetWidth(\"c\")"));
  EXPECT_EQ("3.5", eval(i + "GetDepth(\"c\")"));
  EXPECT_EQ("0.5", eval(i + "GetBrightness(\"c\")"));
  EXPECT_EQ("1", eval(i + "GetTxtrFlipVert(\"c\")"));
  // Only the vertical flip was set, so the horizontal one must still read 0.
  EXPECT_EQ("0", eval(i + "GetTxtrFlipHoriz(\"c\")"));
  EXPECT_EQ(longName, eval(i + "GetTexture(\"c\")"));
  EXPECT_EQ("5", eval(i + "GetMatrix(\"c\").pos.y"));
  EXPECT_EQ("nil", eval(i + "GetParent(\"c\")"));
}

TEST_F(BannerLibs, SetTextureMakesTheBannerAndClearsTheDefinition) {
  // Gravity has to come before the texture, since the banner takes its values from the definition
  // at the moment bannerSetTexture runs.
  ASSERT_EQ(0, run(defineBanner("flag") + "BannerFX.bannerSetGravity(\"flag\", 1)"
                                          " BannerFX.bannerSetTexture(\"flag\", \"banner01\")"));
  SfxBanner* b = SFX_findBanner("flag");
  ASSERT_NE(nullptr, b);
  // No script function sets these two; they are worked out while the banner is made, here for a
  // length of 4.
  EXPECT_EQ(10, b->nodeCount);
  EXPECT_EQ(22u, b->samples);
  // The whole word is compared, so a stray flag fails the test as much as a missing one.
  EXPECT_EQ(SFX_BANNER_ACTIVE | SFX_BANNER_USE_MATRIX | SFX_BANNER_GRAVITY, b->flags);
  // Row 3 of the matrix holds the position, so this is the x given in defineBanner.
  EXPECT_FLOAT_EQ(-2.0f, b->matrix.m[3][0]);
  EXPECT_FLOAT_EQ(4.0f, b->params.length);
  EXPECT_EQ(8, b->params.windSpeed);
  EXPECT_STREQ("banner01", b->textureName);
  // Getters now read the cleared definition.
  for (const char* getter : {"Length", "WindSpeed", "Opacity", "Gravity"})
    EXPECT_EQ("0", eval(std::string("BannerFX.bannerGet") + getter + "(\"flag\")")) << getter;
  EXPECT_EQ("", eval("BannerFX.bannerGetTexture(\"flag\")"));
  EXPECT_EQ("0", eval("BannerFX.bannerGetMatrix(\"flag\").pos.x"));
  // One banner gives one draw in a frame.
  EXPECT_EQ(1u, frame().size());

  // A second banner of that name is not made and its definition stays.
  ASSERT_EQ(0, run(defineBanner("flag", "99") + "BannerFX.bannerSetTexture(\"flag\", \"banner01\")"));
  EXPECT_EQ(b, SFX_bannerList());
  // Being the head of the list with nothing after it, b is the only banner.
  EXPECT_EQ(nullptr, b->next);
  EXPECT_FLOAT_EQ(4.0f, b->params.length);
  EXPECT_EQ("99", eval("BannerFX.bannerGetLength(\"flag\")"));
  EXPECT_EQ("banner01", eval("BannerFX.bannerGetTexture(\"flag\")"));
}

TEST_F(BannerLibs, InstancesComeFromTheirDefinition) {
  ASSERT_EQ(0, run(defineBanner("flag") + "BannerFX.bannerSetTexture(\"flag\", \"banner01\")"));
  SfxBanner* b = SFX_findBanner("flag");
  ASSERT_NE(nullptr, b);
  // Without its brightness the instance is black; its texture is the
  // banner's when none was set.
  const std::string i = "BannerInstFX.inst";
  // instSetParent comes last because it makes the copy from what has been set so far. Brightness
  // is left out on purpose for the check on black below.
  ASSERT_EQ(0, run(i + "Create(\"copy\") " + i + "SetMatrix(\"copy\", matrix(vector(-2, 0, 1))) " + i +
                   "SetLength(\"copy\", 1) " + i + "SetWidth(\"copy\", 1) " + i + "SetDepth(\"copy\", 1) " + i +
                   "SetTxtrFlipHoriz(\"copy\", 1) " + i + "SetParent(\"copy\", \"flag\")"));
  SfxBannerInst* in = b->instances;
  ASSERT_NE(nullptr, in);
  EXPECT_STREQ("copy", in->name);
  EXPECT_STREQ("banner01", in->textureName);
  EXPECT_FLOAT_EQ(0.0f, in->brightness);
  EXPECT_FLOAT_EQ(1.0f, in->matrix.m[3][2]);
  // The copy carries its own flip alone; the parent's active and matrix flags are not passed on.
  EXPECT_EQ(SFX_BANNER_FLIP_HORIZ, in->flags);
  // Making the copy has emptied the definition, as it does for banners.
  EXPECT_EQ("0", eval(i + "GetLength(\"copy\")"));
  EXPECT_EQ("0", eval(i + "GetTxtrFlipHoriz(\"copy\")"));
  const std::vector<HX_IMM*> drawn = frame();
  ASSERT_EQ(2u, drawn.size());
  // The banner is drawn first and its copy second, so index 1 is the copy.
  const std::vector<Vertex> v = vertices(drawn[1]);
  // The mask drops the top byte and keeps the three colour bytes, all 0 at brightness 0.
  EXPECT_EQ(0u, v[0].colour & 0xffffffu);
  // The horizontal flip shows as u = 1 at the first vertex.
  EXPECT_FLOAT_EQ(1.0f, v[0].u);

  // The parent's name is matched exactly; the definition goes either way. A
  // parent no banner has is named once.
  for (int k = 0; k < 2; ++k) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(0, run(i + "Create(\"other\") " + i + "SetBrightness(\"other\", 1) " + i +
                     "SetParent(\"other\", \"FLAG\")"));
    EXPECT_EQ(k == 0 ? "banner: a script: instSetParent: there is no banner \"FLAG\"; the copy \"other\" is not made\n"
                     : "",
              ::testing::internal::GetCapturedStderr());
    // The first copy is still the last in the list, so no second one was hung on the banner.
    EXPECT_EQ(nullptr, in->next);
    // The definition is emptied even though no copy was made, so its brightness can't leak into
    // the next instance.
    EXPECT_EQ("0", eval(i + "GetBrightness(\"other\")"));
  }
}

TEST_F(BannerLibs, UnPauseAndTheLocationHooks) {
  ASSERT_EQ(0, run(defineBanner("flag") + "BannerFX.bannerSetTexture(\"flag\", \"banner01\")"));
  SfxBanner* b = SFX_findBanner("flag");
  ASSERT_NE(nullptr, b);
  SFX_pauseAll(1);
  EXPECT_EQ(SFX_BANNER_PAUSED, b->flags & SFX_BANNER_PAUSED);
  // Takes no name: it lifts the pause that SFX_pauseAll put on the banner.
  ASSERT_EQ(0, run("BannerFX.bannerSetUnPause()"));
  EXPECT_EQ(0u, b->flags & SFX_BANNER_PAUSED);

  // The registration added the hooks for any location; the banner belongs to
  // the location current when it was made.
  LocationBlock* where = b->location;
  // The count while the banner holds its texture, which the steps below are measured against.
  const int32_t held = textureReferences();
  // Going dormant takes away both the active flag and the texture, so the frame has nothing to
  // draw, but the banner itself stays in the list.
  be_fireHooks(BE_HOOK_EV_DORMANT, nullptr, where, nullptr, 0);
  EXPECT_EQ(0u, b->flags & SFX_BANNER_ACTIVE);
  EXPECT_EQ(nullptr, b->texture);
  EXPECT_TRUE(frame().empty());
  be_fireHooks(BE_HOOK_EV_ACTIVATE, nullptr, where, nullptr, 0);
  EXPECT_NE(nullptr, b->texture);
  // Back at the starting count: the texture given up on going dormant was taken again exactly
  // once.
  EXPECT_EQ(held, textureReferences());
  EXPECT_EQ(1u, frame().size());
  be_fireHooks(BE_HOOK_EV_FREE, nullptr, where, nullptr, 0);
  // Freeing the location destroys its banners, so b must not be read from here on; the lookup by
  // name shows that it is gone.
  EXPECT_EQ(nullptr, SFX_findBanner("flag"));
  // One below the starting count, since the freed banner gave back its single reference.
  EXPECT_EQ(held - 1, textureReferences());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
