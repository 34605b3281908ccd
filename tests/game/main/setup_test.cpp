/*
 * Tests the set-up code of the game: language tables and fonts, screen and feedback registration,
 * sound notes, model and animation binding, ground headings and the calls a cutscene makes on an
 * entity. Fakes installed through the hook tables stand in for the text, font, screen and enemy
 * code and record what they are asked in g_seen, which the tests compare by position and exact
 * text. The Setup fixture clears the hooks, starts the renderer and the animation system, empties
 * the record and only then installs the fakes. The record keeps growing during a test, so one that
 * checks a second step clears it first.
 */
#include "game/main/setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "render/render_fixture.h"
#include "render/resources/anim.h"
#include "render/resources/model.h"
#include "shell/file/env.h"
#include "shell/sys/appinfo.h"
#include "world/anim/animcache.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/collision/pool.h"
#include "world/entity/entityclass.h"

namespace EMBER_TEST_FILE {

namespace {

// What the fakes of the areas above saw.
struct Seen {
  std::vector<std::string> calls;
  std::vector<int32_t> screens;
  // The key comes first and the path second, the reverse of the order in which the feedback hook
  // receives them.
  std::vector<std::pair<int32_t, std::string>> feedback;
  // Counts the sound bank lookups. The fake hands out no bank, so this count is how a test sees
  // that a note or query got as far as the enemy.
  int32_t bankAsked = 0;
} g_seen;

void call(const std::string& s) { g_seen.calls.push_back(s); }
void unloadAll() { call("unloadAll"); }
// The suffix is added only for a nonzero flag, so comparing the whole string also checks which
// table is loaded as the current one.
void* loadDatabase(const char* file, int32_t current) {
  call(std::string("db ") + file + (current ? " current" : ""));
  return nullptr;
}
// Says whether font 0 is loaded, and its address doubles as the font handle. Only fontLoad sets
// it; fontUnload just logs, so a test that wants to start without a font must set it back to 0.
int g_fontLoaded = 0;
void* fontFind(int32_t id) { return id == 0 && g_fontLoaded ? &g_fontLoaded : nullptr; }
void fontUnload(int32_t id) { call("unload font " + std::to_string(id)); }
void* fontLoad(const char* name, int32_t id, int32_t flags) {
  call(std::string("font ") + name + " " + std::to_string(id) + " " + std::to_string(flags));
  g_fontLoaded = 1;
  return &g_fontLoaded;
}
void setFont(void* font) { call(font ? "text font" : "text font none"); }
void registerScreen(int32_t screen) { g_seen.screens.push_back(screen); }
void registerFeedback(const char* path, int32_t key) { g_seen.feedback.push_back({key, path}); }
SoundBank* enemyBank(EntityRec*) {
  ++g_seen.bankAsked;
  return nullptr;
}
void recordContext(EntityRec*, int32_t bit) { call("context " + std::to_string(bit)); }
void recordShow(EntityRec*, int32_t on) { call("show " + std::to_string(on)); }

// A record of the game-entity list with a class of the given kind.
struct FakeEntity {
  // The default initialisers of cls and storage run before this body, so the zeroing cannot wipe
  // the objects built here. The record and its extension are constructed in place and no
  // destructor is run for them. Both rec and rec->cls point into this object, so a copy would
  // still refer to the original: keep it where it was made.
  explicit FakeEntity(int32_t kind) {
    cls.typeCode = kind;
    rec = new (storage) EntityRec();
    rec->cls = &cls;
    new (GAME_ext(rec)) GameEntityExt();
  }
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec;
};

class Setup : public RenderUp {
 protected:
  void SetUp() override {
    GAME_clearHooks();
    RenderUp::SetUp();
    // A failed ASSERT in the base class only returns from the base SetUp, so without this check
    // the animation system would start on a renderer that is not up.
    if (HasFatalFailure()) return;
    ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
    // The record is emptied after the start-up, so that each test begins with nothing seen and no
    // font loaded.
    g_seen = Seen();
    g_fontLoaded = 0;
    GameUiHooks ui;
    ui.LANG_unloadAll = unloadAll;
    ui.LANG_loadDatabase = loadDatabase;
    ui.FONT_find = fontFind;
    ui.FONT_unload = fontUnload;
    ui.FONT_load = fontLoad;
    ui.TEXT_setFont = setFont;
    ui.FEEDBACK_register = registerFeedback;
    GAME_setUiHooks(&ui);
    GameFrontHooks front;
    front.SCREEN_register = registerScreen;
    front.UTIL_entityAddContext = recordContext;
    front.UTIL_entityShow = recordShow;
    GAME_setFrontHooks(&front);
    GameEnemyHooks enemies;
    enemies.ENEMY_getSoundBank = enemyBank;
    GAME_setEnemyHooks(&enemies);
  }
  void TearDown() override {
    ANM_shutdown();
    // The sound notes' pool lives in the element pools' memory, which goes
    // with the shell: forget it so that later tests make it again.
    POOL_shutdown();
    RenderUp::TearDown();
    // The hooks go last, so the fakes are still in place while the animation system, the pools and
    // the renderer shut down.
    GAME_clearHooks();
  }
};

// --- Language ---------------------------------------------------------------

struct TableCase {
  int32_t language;
  int32_t table;
  const char* file;
};

// The spelling of the language in a file name varies by table, as in defaults_english but
// defaults_French, so the names are compared exactly. Language 6 gives the English names like
// language 0, and the out-of-range 99 falls back to English too.
TEST_F(Setup, LanguageTableNames) {
  const TableCase cases[] = {
      {0, 0, "$(TEXT)/GLOBAL_English.tdb"},       {0, 7, "$(TEXT)/LEVELTITLES_English.tdb"},
      {0, 8, "$(TEXT)/defaults_english.tdb"},     {0, 11, "$(TEXT)/ENEMY_english.tdb"},
      {0, 18, "$(TEXT)/FIGHTGAUGE_english.tdb"},  {0, 19, "$(TEXT)/PC_English.tdb"},
      {6, 6, "$(TEXT)/Big_English.tdb"},          {6, 15, "$(TEXT)/Buttons_english.tdb"},
      {1, 8, "$(TEXT)/defaults_French.tdb"},      {2, 0, "$(TEXT)/GLOBAL_German.tdb"},
      {7, 16, "$(TEXT)/XBOX_korean.tdb"},         {12, 9, "$(TEXT)/gatetitles_Debug.tdb"},
      {5, 10, "$(TEXT)/smalltitles_USA.tdb"},     {99, 13, "$(TEXT)/MISC_english.tdb"},
  };
  for (const TableCase& c : cases) {
    char name[260];
    IV_languageTableName(c.language, c.table, name, sizeof name);
    EXPECT_STREQ(name, c.file) << c.language << " " << c.table;
  }
}

TEST_F(Setup, SetLanguageLoadsTablesFontsAndCutsceneFolder) {
  for (int32_t language : {0, 6}) {
    SCOPED_TRACE(language);
    g_seen = Seen();
    IV_setLanguage(language);
    // That is 23 calls: the unload, 20 tables, then the font load and the text font. Table n is
    // therefore call n + 1: table 8 is call 9 and table 19 is call 20.
    ASSERT_EQ(g_seen.calls.size(), 1u + 20u + 2u);  // no font before the first load
    EXPECT_EQ(g_seen.calls[0], "unloadAll");
    EXPECT_EQ(g_seen.calls[1], "db $(TEXT)/GLOBAL_English.tdb current");
    EXPECT_EQ(g_seen.calls[2], "db $(TEXT)/DEBUG_English.tdb");
    EXPECT_EQ(g_seen.calls[9], "db $(TEXT)/defaults_english.tdb");
    EXPECT_EQ(g_seen.calls[20], "db $(TEXT)/PC_English.tdb");
    EXPECT_EQ(g_seen.calls[21], "font $(GLOBAL)/fonts/english 0 0");
    EXPECT_EQ(g_seen.calls[22], "text font");
    EXPECT_STREQ(ENV_get("CUTSCENES"), "$(GLOBAL)/cutscenesEng");
    // Loading the font set the flag. Without this reset the second language would find a font,
    // unload it first and shift every later index by one.
    g_fontLoaded = 0;
  }
  g_seen = Seen();
  // With a font already loaded, its unload comes right after unloadAll and takes index 1, so the
  // tables fill 2 to 21 and the font load lands on 22.
  g_fontLoaded = 1;
  IV_setLanguage(2);
  EXPECT_EQ(g_seen.calls[1], "unload font 0");
  EXPECT_EQ(g_seen.calls[2], "db $(TEXT)/GLOBAL_German.tdb current");
  EXPECT_EQ(g_seen.calls[22], "font $(GLOBAL)/fonts/German 0 0");
  EXPECT_STREQ(ENV_get("CUTSCENES"), "$(GLOBAL)/cutscenesGer");
}

// --- Screens and feedback -----------------------------------------------------

TEST_F(Setup, ScreensInOrderWithTheGermanOptions) {
  SYS_setCountry(1);
  IV_registerScreens();
  ASSERT_EQ(g_seen.screens.size(), 33u);
  EXPECT_EQ(g_seen.screens[2], GAME_SCREEN_OPTIONS);
  EXPECT_EQ(g_seen.screens[3], GAME_SCREEN_OVERLAY);
  EXPECT_EQ(g_seen.screens.back(), GAME_SCREEN_DOLBY);
  // The ids run on without a gap from the overlay at index 3 to the last at index 32, so the last
  // screen's id is the overlay's plus 29.
  for (size_t i = 4; i < g_seen.screens.size(); ++i) EXPECT_EQ(g_seen.screens[i], g_seen.screens[i - 1] + 1);
  // The fake appends, so without this index 2 would still show the options screen of the first
  // country.
  g_seen.screens.clear();
  SYS_setCountry(2);
  IV_registerScreens();
  EXPECT_EQ(g_seen.screens[2], GAME_SCREEN_OPTIONS_GERMAN);
}

TEST_F(Setup, FeedbackFilesUnderTheirIds) {
  IV_loadFeedback();
  ASSERT_EQ(g_seen.feedback.size(), 25u);
  EXPECT_EQ(g_seen.feedback[0], std::make_pair(1, std::string("$(GLOBAL)/Feedback/rumble1.fdb")));
  EXPECT_EQ(g_seen.feedback[20], std::make_pair(21, std::string("$(GLOBAL)/Feedback/shakeNRumble.fdb")));
  // The keys do not follow the order of the list to its end: key 24 comes at index 21 and key 23
  // is the last entry.
  EXPECT_EQ(g_seen.feedback[21], std::make_pair(24, std::string("$(GLOBAL)/Feedback/hercBoom.fdb")));
  EXPECT_EQ(g_seen.feedback[24], std::make_pair(23, std::string("$(GLOBAL)/Feedback/fadetoclearslow.fdb")));
}

// --- Sound notes ----------------------------------------------------------------

TEST_F(Setup, SoundNotes) {
  IV_animNoteInit();
  FakeEntity enemy(2), player(1);
  // The limit holds for the sound name alone: the accepted note with its leading "Entity " is 261
  // characters long.
  const std::string long255(255, 'a'), long254(254, 'a');
  const struct {
    const char* title;
    std::string text;
    EntityRec* owner;
    int32_t bankAsked;
  } cases[] = {
      {"the enemy's own bank", "  Entity   cue", enemy.rec, 1},
      {"on the player: nothing", "Entity cue", player.rec, 0},
      {"without an owner: nothing", "Entity cue", nullptr, 0},
      {"a sound name of 255 characters is ignored", "Entity " + long255, enemy.rec, 0},
      {"254 characters are taken", "Entity " + long254, enemy.rec, 1},
      {"a missing sound name", "Entity", enemy.rec, 0},
      {"a bank that is not loaded", "Crowds cue", enemy.rec, 0},
      {"an empty note", "", enemy.rec, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    g_seen.bankAsked = 0;
    IV_soundNoteHandler(nullptr, 0, c.text.c_str(), c.owner);
    EXPECT_EQ(g_seen.bankAsked, c.bankAsked);
    // Both words went back: the whole pool is free again.
    void* all = POOL_allocRun(IV_globals.soundNotePool, IV_SOUNDNOTE_POOL);
    ASSERT_NE(all, nullptr);
    // The run is given back so that the next case starts with a full pool. A word still held from
    // this case would have made the allocation above fail.
    POOL_freeRun(IV_globals.soundNotePool, all, IV_SOUNDNOTE_POOL);
  }
  IV_animNoteShutdown();
  EXPECT_EQ(IV_globals.soundNotePool, nullptr);
}

// --- Models ----------------------------------------------------------------------

TEST_F(Setup, AMissingModelFileLeavesNoModel) {
  FakeEntity e(4);
  IV_entitySetModel(e.rec, "$(HX)/nothing", 1, nullptr);
  EXPECT_EQ(GAME_ext(e.rec)->model, nullptr);
  // The whole list is compared, so an extra call would fail as well. In the second round the
  // entity is hidden and the third argument is 0, and the show call is gone.
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"context 0", "show 1"}));
  g_seen.calls.clear();
  GAME_ext(e.rec)->hidden = 1;
  IV_entitySetModel(e.rec, "$(HX)/nothing", 0, nullptr);
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"context 0"}));
  EXPECT_EQ(IV_loadModelInstance("$(HX)/nothing", 1, nullptr), nullptr);
}

TEST_F(Setup, TheOneRootNodeBecomesTheRootBone) {
  AnwAnim oneRoot;
  oneRoot.length = 10;
  // Copied while there are no bones yet, so it takes over only the length and gets its own bones
  // in the loop.
  AnwAnim twoRoots = oneRoot;
  for (const char* name : {"hips", "spine", "head"}) {
    AnwBone b;
    b.name = name;
    // The first bone finds an empty list and becomes the root with parent -1; spine and head then
    // hang from bone 0, the hips.
    b.parent = oneRoot.bones.empty() ? -1 : 0;
    b.pos.push_back(AnwKey());
    b.rot.push_back(AnwKey());
    oneRoot.bones.push_back(b);
    b.parent = twoRoots.bones.size() == 2 ? 0 : -1;  // hips and spine have no parent
    twoRoots.bones.push_back(b);
  }
  ASSERT_EQ(ANW_writeFile("one.ANI", ANW_build(oneRoot, AnwOptions())), 1);
  ASSERT_EQ(ANW_writeFile("two.ANI", ANW_build(twoRoots, AnwOptions())), 1);
  HX_MODEL* master = MODEL_create("hero");
  ASSERT_NE(master, nullptr);
  DB_addModel(master);
  const struct {
    const char* anim;
    int32_t rootBone;
  } cases[] = {{"one", 0}, {"two", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anim);
    // Each case binds to a fresh instance, so the animator checked below cannot be left over from
    // the case before.
    HX_MODEL* instance = MODEL_createInstance(master);
    ASSERT_NE(instance, nullptr);
    HX_ANIM* anim = IV_modelBindAnim(c.anim, instance, 0);
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(instance->animator, nullptr);
    EXPECT_EQ(instance->animator->controls[0].bone, c.rootBone);
    DB_releaseModel(instance);
  }
  EXPECT_EQ(IV_modelBindAnim("absent", master, 0), nullptr);
}

// --- Helpers -------------------------------------------------------------------

TEST(VectorYaw, HeadingsOfGroundDirections) {
  const float pi = 3.14159265358979f;
  // Each yaw a solves x = -sin a, y = -cos a for the direction scaled to length 1 on the ground; z
  // plays no part. For (1, -1) the sine is -0.707 and the cosine 0.707, which is -pi/4, brought
  // into the range from 0 up to 2 pi as 7 pi/4. Directions that are nearly zero give 0.
  const struct {
    VEC3 v;
    float yaw;
  } cases[] = {
      {{0, -1, 0}, 0.0f},          {{-1, 0, 0}, pi / 2},      {{0, 1, 0}, pi},
      {{1, 0, 0}, 3 * pi / 2},     {{-1, -1, 5}, pi / 4},     {{1, -1, 0}, 2 * pi - pi / 4},
      {{0.0005f, 0.0005f, 9}, 0},  {{0, 0, 0}, 0},            {{0, -1e-3f, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v.x << ", " << c.v.y);
    float yaw = IV_vectorYaw(&c.v);
    EXPECT_NEAR(yaw, c.yaw, 1e-5);
    EXPECT_GE(yaw, 0.0f);
    EXPECT_LT(yaw, 2 * pi);
    // The heading looks back along the direction: (-sin a, -cos a).
    if (c.v.x * c.v.x + c.v.y * c.v.y > 1e-6f) {
      // Directions too short to have a heading are left out: (0.0005, 0.0005) has a squared length
      // of 5e-7, and its yaw of 0 would not point back along it.
      float len = std::sqrt(c.v.x * c.v.x + c.v.y * c.v.y);
      EXPECT_NEAR(-std::sin(yaw), c.v.x / len, 1e-5);
      EXPECT_NEAR(-std::cos(yaw), c.v.y / len, 1e-5);
    }
  }
}

}  // namespace

namespace {

// Not part of g_seen, so the fixture does not empty it between tests.
std::vector<std::string> g_swaps;
int recordSwap(EntityRec* e, const char* model, const char* anim) {
  g_swaps.push_back(std::string(e ? "entity" : "none") + " " + model + " " + anim);
  // Returning 1 lets a test tell a swap that took place from the 0 given when no entity has the
  // name.
  return 1;
}

TEST_F(Setup, CutsceneEntityInfoAndSwap) {
  FakeEntity enemy(2), prop(4);
  // Nonzero start values show whether the words were written: an enemy leaves them alone, any
  // leftover bit in the prop's would survive the OR below.
  int32_t out[3] = {7, 8, 9};
  EXPECT_EQ(IV_csmEntityInfo(enemy.rec, out), nullptr);
  EXPECT_EQ(g_seen.bankAsked, 1);
  EXPECT_EQ(out[0], 7);  // an enemy's words stay
  EXPECT_EQ(IV_csmEntityInfo(prop.rec, out), nullptr);
  EXPECT_EQ(g_seen.bankAsked, 1);
  EXPECT_EQ(out[0] | out[1] | out[2], 0);
  GameLevelHooks level;
  level.GAMENT_swapModel = recordSwap;
  GAME_setLevelHooks(&level);
  EXPECT_EQ(IV_csmSwapModel("nobody", "m", "a"), 0);  // no such entity: nothing swapped
  EXPECT_TRUE(g_swaps.empty());
  EXPECT_EQ(IV_csmModel(prop.rec), nullptr);
  EXPECT_EQ(IV_csmAnimPlayer(prop.rec), nullptr);
  EXPECT_EQ(IV_csmMatrix(prop.rec), nullptr);
}

// The root bone's transform places the model; the heading follows its
// forward direction (minus the matrix's second row).
TEST_F(Setup, CutsceneAnimationUpdatePlacesTheModel) {
  FakeEntity e(4);
  HX_MODEL* master = MODEL_create("hero");
  DB_addModel(master);
  HX_MODEL* model = MODEL_createInstance(master);
  const char* names[] = {"root", "arm"};
  // The animator is built by hand, so the test sets the root bone's transform directly and needs
  // no animation file.
  model->animator = ANM_allocAnimator(2, names, "root", 0);
  ASSERT_NE(model->animator, nullptr);
  GAME_ext(e.rec)->model = model;
  AnimBoneControl& root = model->animator->controls[0];
  root.position = {1, 2, 3};
  QUAT_fromAxisAngle(&root.rotation, 0.5f, 0, 0, 1);
  // With a scale of 1 the rows of the resulting matrix hold the rotation alone.
  root.scale = {1, 1, 1};

  IV_csmAnimUpdate(e.rec, nullptr);
  // A reference, so the checks after the second update read the new matrix through it.
  const MTX& m = model->root.local;
  EXPECT_FLOAT_EQ(m.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 2.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 3.0f);
  const float facing = GAME_ext(e.rec)->facing;
  EXPECT_EQ(GAME_ext(e.rec)->targetFacing, facing);
  // The second row is scaled to length 1 on the ground, since the sine and cosine of the heading
  // are compared with its x and y.
  const float len = std::sqrt(m.m[1][0] * m.m[1][0] + m.m[1][1] * m.m[1][1]);
  EXPECT_NEAR(-std::sin(facing), -m.m[1][0] / len, 1e-5);
  EXPECT_NEAR(-std::cos(facing), -m.m[1][1] / len, 1e-5);
  EXPECT_GT(std::fabs(facing), 0.1f);  // turned

  // Relative to a placement: the offset from its origin, placed by its matrix.
  CsmPlacement placement = {};
  placement.relative = 1;
  // The origin and rotation equal the root bone's own, so the offset is zero and the rotation
  // cancels out. What remains is the placement matrix, which moves the model to x = 10 with a
  // heading of 0.
  placement.origin = {1, 2, 3};
  placement.rotation = root.rotation;
  placement.scale = {1, 1, 1};
  MTX_identity(&placement.matrix);
  placement.matrix.m[3][0] = 10;
  IV_csmAnimUpdate(e.rec, &placement);
  EXPECT_NEAR(m.m[3][0], 10.0f, 1e-5);
  EXPECT_NEAR(m.m[3][1], 0.0f, 1e-5);
  EXPECT_NEAR(m.m[0][0], 1.0f, 1e-5);  // the rotation taken out
  EXPECT_NEAR(GAME_ext(e.rec)->facing, 0.0f, 1e-5);
  // FakeEntity has no destructor that would release the model, so the instance is released here,
  // before the fixture shuts the animation system down.
  DB_releaseModel(model);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
