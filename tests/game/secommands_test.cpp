/*
 * Drives the game's general script commands by name and checks what reaches entities, animators,
 * cameras and hook slots. Tests mostly follow one path: fill a hook table with small recording
 * lambdas, install it, call a command through the fixture or run a script with SE_update(), then
 * compare the records. Lambdas used as hooks capture nothing, so their data sits in statics or
 * globals that are cleared at the start of a test. Derived fixtures add a camera, text and screen
 * hooks, lightning bolts or a Lua state to the common start-up. Fatal cases run in a child process
 * through EXPECT_EXIT.
 */
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/anim/animtable.h"
#include "game/main/settings.h"
#include "game/secommands_fixture.h"
#include "script/script_fixture.h"
#include "render/resources/model.h"
#include "script/se/dictionary.h"
#include "shell/core/str.h"
#include "shell/sys/appinfo.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/collision/wcoll.h"

namespace EMBER_TEST_FILE {

using setgame::entityArg;
using setgame::floatArg;
using setgame::intArg;
using setgame::pointerArg;
using setgame::textArg;

namespace {


// --- Registration ----------------------------------------------------------

TEST_F(SeGameTest, EveryRowResolvesByNameWithItsLetters) {
  // Compares the registry with the table it was filled from: function, number of letters and the
  // letters themselves.
  for (const SeCommandDef& row : IV_seCommands) {
    const SeCommand* c = SE_getCommand(SE_findCommand(row.name));
    ASSERT_NE(c, nullptr) << row.name;
    std::string letters = row.letters;
    // The table may write letters in lower case, while the registry keeps them in upper case. The
    // cast to unsigned char is needed because toupper is undefined for negative characters.
    for (char& ch : letters) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(c->letterCount, static_cast<int32_t>(letters.size())) << row.name;
    // Commands without arguments have no letter text to compare.
    if (!letters.empty()) {
      EXPECT_STREQ(SE_dictText(c->letters), letters.c_str()) << row.name;
    }
    EXPECT_EQ(c->func, row.func) << row.name;
  }
  // Names are matched in any case; a few rows by name with their letters.
  struct {
    // Written out by hand, so these rows also catch a wrong letter in the table itself, which the
    // loop above would accept on both sides.
    const char* name;
    const char* letters;
  } const rows[] = {{"SETMATRIX", "EM"},          {"anim.morph", "ESF"},     {"entity.modifyTime", "EIF"},
                    {"enemy.runKillingMove", "III"}, {"text.render", "IFF"}, {"breakable.ifIdleGoto", "EL"},
                    {"lightning.TC08Swap", "SS"}, {"ui.callOverlay", "SI"}};
  for (const auto& r : rows) {
    const SeCommand* c = SE_getCommand(SE_findCommand(r.name));
    ASSERT_NE(c, nullptr) << r.name;
    EXPECT_STREQ(SE_dictText(c->letters), r.letters) << r.name;
  }
  EXPECT_NE(SE_findCommand("deathScreen"), -1);
  EXPECT_NE(SE_findCommand("cam.Store"), -1);
}

// The numbers of "param" are character codes of argument letters: 73 is 'I', the letter intArg()
// uses, and 86 is 'V', the one passed for a vector. "centre" and "center" are two names for one
// value.
TEST_F(SeGameTest, EnumerationValues) {
  struct {
    const char* enumName;
    const char* entry;
    int32_t value;
  } const rows[] = {
      {"param", "int", 73},         {"param", "pointer", 85},
      {"param", "vector", 86},      {"feedback", "rumble1", 1},
      {"feedback", "killingmove_leaveSegment", 20}, {"feedback", "fadeToClearSlow", 23},
      {"justify", "centre", 2},     {"justify", "center", 2},
      {"justify", "right", 1},      {"font", "medium", 0},
      {"text", "GLOBAL_PRESSSTART", 53}, {"text", "LEVELTITLES_STREETS", 168},
      {"text", "INTROMENU_FINALBATTLE", 186}, {"break", "preIdle", 0},
      {"break", "broken", 4},
  };
  for (const auto& r : rows) {
    // Set to -1 so that a lookup that reports success without writing a value fails the
    // comparison.
    int32_t value = -1;
    ASSERT_EQ(SE_findEnumEntry(r.enumName, r.entry, &value), 1) << r.enumName << "#" << r.entry;
    EXPECT_EQ(value, r.value) << r.enumName << "#" << r.entry;
  }
  struct {
    const char* name;
    // The number of names, not of distinct values: both spellings of "centre" count.
    int32_t count;
  } const counts[] = {{"param", 7}, {"feedback", 23}, {"justify", 4}, {"font", 4}, {"text", 41}, {"break", 5}};
  // A handle is a byte offset, so the walk steps by the size of a record and ends at the first
  // null.
  for (int32_t h = 0; const SeEnum* e = SE_getEnum(h); h += static_cast<int32_t>(sizeof(SeEnum))) {
    // Enumerations that are not listed, such as "language" from the start-up scripts, are passed
    // over.
    for (const auto& c : counts) {
      if (std::strcmp(SE_dictText(e->name), c.name) == 0) {
        EXPECT_EQ(e->count, c.count) << c.name;
      }
    }
    if (std::strcmp(SE_dictText(e->name), "text") == 0) {
      // The capacity is separate from the count: 41 names are in use out of 79 places.
      EXPECT_EQ(e->capacity, 79);
    }
  }
}

// The names of every scripted-event global.
std::vector<std::string> globalNames() {
  std::vector<std::string> names;
  // Handles are byte offsets here too. Names come out in the order of the records, so the
  // comparisons below also check the order.
  for (int32_t h = 0; const SeGlobal* g = SE_getGlobalRecord(h); h += static_cast<int32_t>(sizeof(SeGlobal)))
    names.push_back(SE_dictText(g->name));
  return names;
}

TEST_F(SeGameTest, StartupScriptsRunOnceAsGlobalProcessesAndAreUnloaded) {
  // Sorted because the test is about each script running once, not about which of them finishes
  // first. The list was taken in SetUp, before the test body began.
  std::sort(startup_.begin(), startup_.end());
  EXPECT_EQ(startup_, (std::vector<std::string>{"flags (global)", "globals (global)", "language (global)"}));
  EXPECT_EQ(SE_getProcessCount(), 0);
  // Once run, the scripts are no longer needed, so looking up any of their paths has to fail.
  for (const char* path : IV_seStartupScripts) EXPECT_LT(SE_findEvent(path), 0) << path;
  // Another frame must not run anything again.
  SE_update();
  EXPECT_TRUE(records().empty());
  // What the scripts made stays.
  int32_t value = -1;
  // This enumeration is not in the command tables: it shows that what a script defined survives
  // the script's unloading.
  EXPECT_EQ(SE_findEnumEntry("language", "french", &value), 1);
  EXPECT_EQ(value, 1);
  // The registry keeps names in lower case, although lookups such as "deathRestart" below may use
  // capitals.
  EXPECT_EQ(globalNames(), (std::vector<std::string>{"player", "deathrestart", "levelcount", "difficulty"}));
  SeArg player;
  SE_getGlobal("player", &player);
  // The player global exists from the start as a typed but empty entity, so scripts can name it
  // before a player is there.
  EXPECT_EQ(player.letter, 'E');
  EXPECT_EQ(player.v.p, nullptr);
  SeArg restart;
  SE_getGlobal("deathRestart", &restart);
  EXPECT_EQ(restart.letter, 'I');
  EXPECT_EQ(restart.v.i, 0);
}

// All three globals hold 4 before the reset. "stale" disappears, deathRestart goes back to 0 and
// levelCount to 3, so a value set during play does not survive the segment.
TEST_F(SeGameTest, ASegmentLeaveKeepsOnlyTheGameGlobalsAndWhatGlobalsSeSets) {
  SeArg value = intArg(4);
  SE_addGlobal("stale", 'I', &value);
  SE_setGlobal("deathRestart", &value);
  SE_setGlobal("levelCount", &value);
  IV_resetSeGlobals();
  // Only this one start-up script runs again. The flags and language scripts do not.
  EXPECT_EQ(records(), (std::vector<std::string>{"globals (global)"}));
  EXPECT_EQ(globalNames(), (std::vector<std::string>{"player", "deathrestart", "levelcount", "difficulty"}));
  SeArg out;
  SE_getGlobal("deathRestart", &out);
  EXPECT_EQ(out.v.i, 0);
  SE_getGlobal("levelCount", &out);
  EXPECT_EQ(out.v.i, 3);
  // The script is unloaded again after its second run too, and its process is gone.
  EXPECT_LT(SE_findEvent("$(SE)/Globals.se"), 0);
  EXPECT_EQ(SE_getProcessCount(), 0);
}

// Resident events are loaded once and meant to stay, so an unload request on one has no effect.
TEST_F(SeGameTest, ResidentScriptsAreLoadedResident) {
  IV_preloadSeScripts();
  for (const char* path : IV_seResidentScripts) {
    const SeEvent* e = SE_getEvent(SE_findEvent(path));
    ASSERT_NE(e, nullptr) << path;
    EXPECT_TRUE(e->flags & SE_EVENT_RESIDENT) << path;
    // Released, a resident event stays.
    SE_unloadEvent(path);
    EXPECT_GE(SE_findEvent(path), 0) << path;
  }
}

// --- Location hooks ---------------------------------------------------------

TEST_F(SeGameTest, TheRestartHookKillsTheLocationsProcessesThatAreNotGlobal) {
  // A process belongs to the location that is current when it starts. Two start in location 0 and
  // one in location 1, all from the same event.
  const int32_t local = start("forever.se");
  const int32_t global = start("forever.se");
  // Marked by hand, since an ordinary start gives a process that is not global.
  SE_getProcess(global)->flags |= SE_PROC_GLOBAL;
  setgame::g_location = locations_[1].get();
  const int32_t other = start("forever.se");
  setgame::g_location = locations_[0].get();
  EXPECT_EQ(SE_getProcessCount(), 3);

  // A location that is not a game location is left alone.
  LocationBlock plain = {};
  // The block lacks the leaf flag that the fixture sets on its own locations, so the hook returns
  // without touching a process.
  IV_seRestartHook(&plain, nullptr);
  EXPECT_EQ(SE_getProcessCount(), 3);

  // Of the three processes only the first goes: the second is global and the third belongs to the
  // other location.
  IV_seRestartHook(locations_[0].get(), nullptr);
  EXPECT_EQ(SE_getProcess(local), nullptr);
  EXPECT_NE(SE_getProcess(global), nullptr);
  EXPECT_NE(SE_getProcess(other), nullptr);
  // A restart needs the event again, so it stays loaded. Only the free hook below unloads events.
  EXPECT_GE(SE_findEvent("$(SE)/forever.se"), 0);
}

TEST_F(SeGameTest, TheFreeHookAlsoUnloadsTheLocationsEventsThatAreNotResident) {
  // Loaded for location 0: one by a script, one resident, one by the game.
  const int32_t scripted = SE_loadEvent("$(SE)/forever.se");
  // Set by hand, as if a script had asked for the load. The free hook unloads an event only with
  // this mark.
  SE_getEvent(scripted)->flags |= SE_EVENT_SCRIPT;
  // Carries both marks, to show that being resident wins over being loaded by a script.
  const int32_t resident = SE_loadResidentEvent("$(SE)/death.se");
  SE_getEvent(resident)->flags |= SE_EVENT_SCRIPT;
  SE_loadEvent("$(SE)/camstore.se");
  // Loaded by a script for location 1.
  setgame::g_location = locations_[1].get();
  // Marked like the first event but loaded while location 1 was current, so freeing location 0
  // must leave it.
  const int32_t elsewhere = SE_loadEvent("$(SE)/cammove.se");
  SE_getEvent(elsewhere)->flags |= SE_EVENT_SCRIPT;
  setgame::g_location = locations_[0].get();
  // A running process makes the case harder: it has to end as well, since its event is about to be
  // unloaded.
  const int32_t process = SE_runEvent("$(SE)/forever.se", nullptr, 0);

  // Four events are loaded and one goes. death.se stays as resident, camstore.se because no script
  // loaded it, and cammove.se because of its location.
  IV_seFreeHook(locations_[0].get(), nullptr);
  EXPECT_EQ(SE_getProcess(process), nullptr);
  EXPECT_LT(SE_findEvent("$(SE)/forever.se"), 0);
  EXPECT_GE(SE_findEvent("$(SE)/death.se"), 0);
  EXPECT_GE(SE_findEvent("$(SE)/camstore.se"), 0);
  EXPECT_GE(SE_findEvent("$(SE)/cammove.se"), 0);
}

// --- Text -----------------------------------------------------------------

struct TextCall {
  // The position as handed to the print hook, already converted to screen units.
  float x, y;
  std::u16string text;
};
// Filled by printText(), which is a plain function and so cannot use fixture members.
std::vector<TextCall> g_printed;
// A bare pointer that owns nothing: the text a test assigns must live until the command has been
// called.
const char16_t* g_tableText = u"";

// Formats its arguments for real instead of only noting the format string. A command that passed
// table text as the format would therefore show up as changed text.
void printText(float x, float y, const char16_t* format, ...) {
  // Far longer than the texts used, so the buffer's end never decides a result.
  char16_t out[2048];
  va_list args;
  va_start(args, format);
  STR_vprintfWN(out, 2048, format, args);
  va_end(args);
  g_printed.push_back({x, y, out});
}

class SeGameText : public SeGameTest {
 protected:
  void SetUp() override {
    SeGameTest::SetUp();
    g_printed.clear();
    GameUiHooks ui = {};
    ui.TEXT_print = printText;
    // Only string 7 exists. Any other id gives null, the answer for a missing string.
    ui.LANG_getString = [](int32_t id) -> const char16_t* { return id == 7 ? g_tableText : nullptr; };
    GAME_setUiHooks(&ui);
  }
};

// Coordinates from -1 to 1 map to a screen of 640 by 480 with y pointing down: x becomes (x + 1) *
// 320 and y becomes (1 - y) * 240. For (0.5, -0.5) that gives 480 and 360.
TEST_F(SeGameText, RenderPlacesTheTextOnTheVirtualScreen) {
  g_tableText = u"hello";
  struct {
    float x, y, atX, atY;
  } const rows[] = {{0, 0, 320, 240}, {1, 1, 640, 0}, {-1, -1, 0, 480}, {0.5f, -0.5f, 480, 360}};
  for (const auto& r : rows) {
    g_printed.clear();
    EXPECT_EQ(call("text.render", {intArg(7), floatArg(r.x), floatArg(r.y)}), SE_RESULT_NEXT);
    // An ASSERT, since the lines after it read the first element and would run past an empty list.
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_FLOAT_EQ(g_printed[0].x, r.atX);
    EXPECT_FLOAT_EQ(g_printed[0].y, r.atY);
    EXPECT_EQ(g_printed[0].text, u"hello");
  }
  // A string the tables lack queues nothing.
  g_printed.clear();
  // Id 8 gets null from the hook, so there is nothing to hand to the print.
  call("text.render", {intArg(8), floatArg(0), floatArg(0)});
  EXPECT_TRUE(g_printed.empty());
}

TEST_F(SeGameText, ATableTextIsPrintedAsItStands) {
  // Each text holds a percent sign that a formatter would interpret, including a lone one at the
  // end. The last is also long, to show that the text is not cut.
  const std::u16string texts[] = {
      u"100%s done %n",
      u"50% %d %f %%",
      u"%",
      // Longer than one converted field of the print.
      u"A long line of a string table that runs well past forty characters, with 10% off",
  };
  for (const std::u16string& text : texts) {
    g_tableText = text.c_str();
    g_printed.clear();
    call("text.render", {intArg(7), floatArg(0), floatArg(0)});
    ASSERT_EQ(g_printed.size(), 1u);
    // Has to match character for character, so the percent signs are neither doubled nor
    // swallowed.
    EXPECT_EQ(g_printed[0].text, text);
  }
}

TEST_F(SeGameText, ColourFontAndBoxReachTheTextModule) {
  // Colour, border and box calls share one list of floats. Each hook puts its own tag in front, 1,
  // 2 or 3, so the order and the origin of the values can be checked together.
  static std::vector<float> calls;
  static int32_t fontAsked = -1;
  static void* fontSet = nullptr;
  // Only its address is used, as a font handle to recognise later.
  static int font;
  calls.clear();
  GameUiHooks ui = {};
  ui.TEXT_setColour = [](float r, float g, float b, float a) { calls.insert(calls.end(), {1, r, g, b, a}); };
  ui.TEXT_setBorderColour = [](float r, float g, float b, float a) { calls.insert(calls.end(), {2, r, g, b, a}); };
  ui.TEXT_setBoxValues = [](float x, float y, float w, float h) { calls.insert(calls.end(), {3, x, y, w, h}); };
  ui.FONT_find = [](int32_t id) -> void* {
    fontAsked = id;
    return &font;
  };
  ui.TEXT_setFont = [](void* f) { fontSet = f; };
  GAME_setUiHooks(&ui);
  // Three spellings of one command. Each must produce the same five entries.
  for (const char* name : {"text.col", "text.colour", "text.color"})
    call(name, {floatArg(0.1f), floatArg(0.2f), floatArg(0.3f), floatArg(0.4f)});
  call("text.setBorderColour", {floatArg(1), floatArg(0), floatArg(0), floatArg(1)});
  call("text.setBoxValues", {floatArg(10), floatArg(20), floatArg(300), floatArg(40)});
  call("text.font", {intArg(2)});
  // Twenty-five values: three colour calls, one border call and one box call, with five entries
  // each.
  EXPECT_EQ(calls, (std::vector<float>{1, 0.1f, 0.2f, 0.3f, 0.4f, 1, 0.1f, 0.2f, 0.3f, 0.4f, 1, 0.1f, 0.2f, 0.3f, 0.4f,
                                       2, 1, 0, 0, 1, 3, 10, 20, 300, 40}));
  // The id goes to the lookup, and the pointer the lookup returns goes to the text module.
  EXPECT_EQ(fontAsked, 2);
  EXPECT_EQ(fontSet, &font);
}

// --- Animation --------------------------------------------------------------

TEST_F(SeGameTest, MorphBlendsTheOldRootOutOverSecondsTimesThirtyFrames) {
  CombatEntity* e = gameEntity(2);
  ASSERT_NE(e, nullptr);
  Animator* animator = e->ext->model->animator;
  ASSERT_NE(animator, nullptr);
  writeCharacter("other", {});
  // A freshly spawned model may have no animation yet. One is put in, because a blend needs an old
  // root to start from.
  AnimNode* old = animator->root;
  if (!old) {
    old = ANIMTAB_instanceByName(path("body").c_str());
    ANM_setRootNode(animator, old);
  }
  ASSERT_NE(old, nullptr);

  EXPECT_EQ(call("anim.Morph", {entityArg(e->rec), textArg(path("other").c_str()), floatArg(0.5f)}), SE_RESULT_NEXT);
  AnimNode* root = animator->root;
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root, old);
  // The new node becomes the root and keeps the old one below it for as long as the blend lasts.
  EXPECT_EQ(root->chainChild, old);
  ASSERT_NE(root->ops, nullptr);
  EXPECT_EQ(root->ops->kind, ANM_OP_BLEND);
  EXPECT_FLOAT_EQ(root->ops->remaining, 15.0f);
  EXPECT_FLOAT_EQ(root->ops->value, 1.0f);
  EXPECT_FLOAT_EQ(root->ops->rate, -1.0f / 15.0f);
  EXPECT_EQ(root->ops->done, ANIMTAB_blendDone);

  // The blend's end removes the old node.
  root->ops->done(root, root->ops->doneUser);
  EXPECT_EQ(root->chainChild, nullptr);

  // A missing animation changes nothing.
  call("anim.Morph", {entityArg(e->rec), textArg(path("missing").c_str()), floatArg(0.5f)});
  // The root must be the same node as before, so a failed load must not have taken the tree apart
  // first.
  EXPECT_EQ(animator->root, root);
}

// Only the lowest bit of the argument counts. Moving absolutely clears the animator's 0x10, and
// moving relatively sets it. skeletonRelative switches 0x17 as a group and leaves 0x08 alone: 0x08
// becomes 0x1f when on, and 0x1f becomes 0x08 when off.
TEST_F(SeGameTest, AnimatorFlagsOfMoveAbsoluteAndSkeletonRelative) {
  CombatEntity* e = gameEntity(2);
  ASSERT_NE(e, nullptr);
  Animator* animator = e->ext->model->animator;
  ASSERT_NE(animator, nullptr);
  struct {
    const char* command;
    int32_t on;
    uint32_t flagsBefore;
    uint32_t flagsAfter;
    uint32_t gameFlagsAfter;
  } const rows[] = {
      {"entity.moveAbsolute", 1, 0x10, 0x00, GAMEFLAG_MOVE_ABSOLUTE},
      {"entity.moveAbsolute", 0, 0x00, 0x10, 0},
      {"entity.moveAbsolute", 2, 0x00, 0x10, 0},  // only the lowest bit counts
      {"entity.skeletonRelative", 1, 0x00, 0x17, 0},
      {"entity.skeletonRelative", 5, 0x08, 0x1f, 0},
      {"entity.skeletonRelative", 0, 0x1f, 0x08, 0},
  };
  for (const auto& r : rows) {
    // The flags are assigned afresh for each row, so each starts from the stated value.
    animator->flags = r.flagsBefore;
    e->ext->gameFlags = 0;
    call(r.command, {entityArg(e->rec), intArg(r.on)});
    // The mask limits the check to the five bits the table describes. Higher bits of the animator
    // are not judged here.
    EXPECT_EQ(animator->flags & 0x1f, r.flagsAfter) << r.command << " " << r.on;
    EXPECT_EQ(e->ext->gameFlags, r.gameFlagsAfter) << r.command << " " << r.on;
  }
  // Without an entity nothing happens.
  call("entity.moveAbsolute", {entityArg(nullptr), intArg(1)});
}

// --- Placement --------------------------------------------------------------

TEST_F(SeGameTest, SetMatrixOnThePlayerTurnsItAndResetsItsWorldCollision) {
  // Kind 1 is the player. The heading and collision checks below depend on it.
  CombatEntity* e = gameEntity(1);
  ASSERT_NE(e, nullptr);
  WorldCollideState state = {};
  state.moverFlags = 3;
  e->ext->worldCollide = &state;
  // Static for the hook's sake, and assigned on its own line because a static's initialiser runs
  // only once per program.
  static int resets;
  resets = 0;
  GameLevelHooks level = {};
  level.GAMENT_reset = [](EntityRec*) { ++resets; };
  GAME_setLevelHooks(&level);
  struct {
    // The matrix's second row. The headings are π for -y, 3π/2 for -x and 2π, not 0, for +y.
    VEC3 forward;
    float heading;
  } const rows[] = {{{0, -1, 0}, kPi}, {{-1, 0, 0}, kPi / 2 + kPi}, {{0, 1, 0}, 2 * kPi}};
  for (const auto& r : rows) {
    MTX m;
    MTX_identity(&m);
    m.m[1][0] = r.forward.x;
    m.m[1][1] = r.forward.y;
    m.m[1][2] = r.forward.z;
    m.m[3][0] = 5;
    m.m[3][1] = 6;
    m.m[3][2] = 7;
    // Set again for each row, because the call before cleared it.
    state.moverFlags = 3;
    call("setMatrix", {entityArg(e->rec), pointerArg('M', &m)});
    EXPECT_NEAR(e->ext->targetFacing, r.heading, 1e-5f);
    EXPECT_EQ(state.moverFlags, 0u);
    const HX_MTXLINK* root = MODEL_getRootLink(e->ext->model);
    // The world matrix has to be right immediately, before any model update.
    EXPECT_EQ(root->world.m[3][0], 5.0f);
    EXPECT_EQ(root->world.m[3][2], 7.0f);
    // For a game entity the function returns the root link's local matrix itself, so writing
    // through the pointer moves the entity.
    EXPECT_EQ(IV_getEntityMatrix(e->rec), &root->local);
  }
  EXPECT_EQ(resets, 3);
  // The state lives on the stack, so it is detached before the entity is torn down.
  e->ext->worldCollide = nullptr;
}

TEST_F(SeGameTest, SetPosMovesOnlyThePosition) {
  CombatEntity* e = gameEntity(2);
  ASSERT_NE(e, nullptr);
  MTX& local = MODEL_getRootLink(e->ext->model)->local;
  // A marker in the rotation part. If the command rebuilt the matrix instead of writing only the
  // last row, the 2 would be lost.
  local.m[0][0] = 2;
  VEC3 to = {1, 2, 3};
  call("setPos", {entityArg(e->rec), pointerArg('V', &to)});
  EXPECT_EQ(local.m[3][0], 1);
  EXPECT_EQ(local.m[3][1], 2);
  EXPECT_EQ(local.m[3][2], 3);
  EXPECT_EQ(local.m[0][0], 2);
  // Both matrices are updated, so a reader of the world position in the same frame sees the move.
  EXPECT_EQ(MODEL_getRootLink(e->ext->model)->world.m[3][1], 2);

  // A helper without a matrix does nothing; with one, its matrix moves.
  static MTX own;
  // Static because the hook returns its address and cannot capture a local.
  MTX_identity(&own);
  EntityRec* h = helper(5);
  call("setPos", {entityArg(h), pointerArg('V', &to)});
  GameLevelHooks level = {};
  level.HELPER_getMatrix = [](EntityRec*) { return &own; };
  GAME_setLevelHooks(&level);
  call("setPos", {entityArg(h), pointerArg('V', &to)});
  EXPECT_EQ(own.m[3][2], 3);
  // Helpers have no model, so their matrix is whatever the hook hands out, and the same pointer
  // comes back.
  EXPECT_EQ(IV_getEntityMatrix(h), &own);
}

TEST_F(SeGameTest, ASetMatrixOutsideBothListsIsFatal) {
  EntityRec* h = helper(5);
  // Index 0 is what the fixture gives helpers and 1 what it gives game entities. With 3 the entity
  // is in neither group, and there is no matrix to write.
  h->cls->physicalIndex = 3;
  MTX m;
  MTX_identity(&m);
  EXPECT_EXIT(call("setMatrix", {entityArg(h), pointerArg('M', &m)}), testing::ExitedWithCode(1),
              "Invalid entity type\n");
  EXPECT_EXIT(IV_getEntityMatrix(h), testing::ExitedWithCode(1), "Unknown entity type!\n");
}

// --- Entities -------------------------------------------------------------

std::vector<std::string> g_calls;

// Installs hooks that note their calls in g_calls. The two pointers are kept in statics, so the
// caller's variables must live as long as the hooks are used, and changing them changes what the
// hooks answer.
void setHookRecorders(uint32_t* helperFlags, int32_t* spawnerKind) {
  static uint32_t* s_flags;
  static int32_t* s_kind;
  s_flags = helperFlags;
  s_kind = spawnerKind;
  GameEnemyHooks enemies = {};
  enemies.ENEMY_setDataActive = [](EntityRec*, int32_t on) { g_calls.push_back("enemy " + std::to_string(on)); };
  GAME_setEnemyHooks(&enemies);
  GameLevelHooks level = {};
  level.GAMENT_setDataActive = [](EntityRec*, int32_t on) { g_calls.push_back("data " + std::to_string(on)); };
  level.SPM_setActive = [](EntityRec*, int32_t on) { g_calls.push_back("spm " + std::to_string(on)); };
  // Returns the address of the caller's word, so the command changes the caller's variable in
  // place.
  level.HELPER_flagsWord = [](EntityRec*) { return s_flags; };
  level.HELPER_spawnerKind = [](EntityRec*) { return *s_kind; };
  GAME_setLevelHooks(&level);
}

// The class kind decides the route. Enemies (2 and 3), kind 11 and spawners of kind 7 go through
// hooks, while kind 5 and spawners of kind 5 set bit 0x20 in the helper's flags. The remaining
// kinds listed are accepted and do nothing.
TEST_F(SeGameTest, SetActiveByClassKind) {
  uint32_t flags = 0;
  int32_t spawnerKind = 5;
  setHookRecorders(&flags, &spawnerKind);
  struct {
    int32_t kind;
    int32_t spawner;
    // Any non-zero number means on: 7 reaches the enemy hook as 1, and 3 sets the same bit as 1
    // does.
    int32_t on;
    const char* call;
    uint32_t flags;
  } const rows[] = {
      {2, 0, 1, "enemy 1", 0},   {3, 0, 7, "enemy 1", 0},  {2, 0, 0, "enemy 0", 0},   {11, 0, 1, "data 1", 0},
      {5, 0, 1, nullptr, 0x20},  {6, 5, 3, nullptr, 0x20}, {6, 7, 1, "spm 1", 0},     {6, 7, 0, "spm 0", 0},
      {1, 0, 1, nullptr, 0},     {4, 0, 1, nullptr, 0},    {7, 0, 1, nullptr, 0},     {10, 0, 1, nullptr, 0},
      {12, 0, 1, nullptr, 0},    {14, 0, 1, nullptr, 0},
  };
  for (const auto& r : rows) {
    g_calls.clear();
    flags = 0;
    // The spawner hook reads this variable, so one installed hook serves all rows. It matters for
    // kind 6 only.
    spawnerKind = r.spawner;
    EntityRec* e = helper(r.kind);
    call("entity.setActive", {entityArg(e), intArg(r.on)});
    EXPECT_EQ(g_calls, r.call ? std::vector<std::string>{r.call} : std::vector<std::string>{}) << r.kind;
    EXPECT_EQ(flags, r.flags) << r.kind;
  }
  // Switching off clears only the activation bit.
  flags = 0xff;
  spawnerKind = 5;
  call("entity.setActive", {entityArg(helper(5)), intArg(0)});
  EXPECT_EQ(flags, 0xdfu);
}

TEST_F(SeGameTest, SetActiveOfAnUnknownKindIsFatal) {
  uint32_t flags = 0;
  int32_t spawnerKind = 3;
  setHookRecorders(&flags, &spawnerKind);
  // These three numbers lie next to or between the accepted kinds. The exit happens in a child
  // process, so the loop goes on to the next one.
  for (int32_t kind : {0, 13, 15}) {
    EntityRec* e = helper(kind);
    EXPECT_EXIT(call("entity.setActive", {entityArg(e), intArg(1)}), testing::ExitedWithCode(1),
                "Unknown entity type!\n")
        << kind;
  }
  // Kind 6 itself is known, but its spawner kind of 3 is not, and the message says which of the
  // two checks failed.
  EXPECT_EXIT(call("entity.setActive", {entityArg(helper(6)), intArg(1)}), testing::ExitedWithCode(1),
              "Unknown spawner type!\n");
}

TEST_F(SeGameTest, CollideTimeAndSoundOfGameEntities) {
  CombatEntity* e = gameEntity(1);
  ASSERT_NE(e, nullptr);
  // The argument is the opposite of the flag: collision 0 sets "intangible", and 1 clears it.
  call("entity.setCollide", {entityArg(e->rec), intArg(0)});
  EXPECT_TRUE(e->ext->gameFlags & GAMEFLAG_INTANGIBLE);
  call("entity.setCollide", {entityArg(e->rec), intArg(1)});
  EXPECT_FALSE(e->ext->gameFlags & GAMEFLAG_INTANGIBLE);
  // Kinds other than characters and context models keep the flag.
  CombatEntity* prop = gameEntity(4);
  call("entity.setCollide", {entityArg(prop->rec), intArg(0)});
  EXPECT_FALSE(prop->ext->gameFlags & GAMEFLAG_INTANGIBLE);

  // The first number switches the entity's own time on or off, and the second is the factor.
  call("entity.modifyTime", {entityArg(e->rec), intArg(1), floatArg(0.25f)});
  EXPECT_FLOAT_EQ(e->ext->timeFactor, 0.25f);
  EXPECT_TRUE(e->ext->gameFlags & GAMEFLAG_OWN_TIME);
  call("entity.modifyTime", {entityArg(e->rec), intArg(0), floatArg(1)});
  EXPECT_FALSE(e->ext->gameFlags & GAMEFLAG_OWN_TIME);

  static std::vector<std::string> sounds;
  // Two addresses that serve as sound slots. They are never read as sounds, only compared in the
  // stop hook.
  static int slot, helperSlot;
  sounds.clear();
  e->ext->defaultSound = reinterpret_cast<SoundSlot*>(&slot);
  GameLevelHooks level = {};
  level.GAMENT_playDefaultSound = [](EntityRec*) { sounds.push_back("entity play"); };
  level.HELPER_playSound = [](EntityRec*) { sounds.push_back("helper play"); };
  level.HELPER_soundSlot = [](EntityRec*) -> void* { return &helperSlot; };
  GAME_setLevelHooks(&level);
  GameFrontHooks front = {};
  // One stop hook serves both groups, so the slot's address tells whether the entity's or the
  // helper's sound was passed.
  front.AUDIO_slotStop = [](void* s) { sounds.push_back(s == &slot ? "entity stop" : "helper stop"); };
  GAME_setFrontHooks(&front);
  EntityRec* h = helper(5);
  call("entity.playSound", {entityArg(e->rec)});
  call("entity.stopSound", {entityArg(e->rec)});
  call("entity.playSound", {entityArg(h)});
  call("entity.stopSound", {entityArg(h)});
  EXPECT_EQ(sounds, (std::vector<std::string>{"entity play", "entity stop", "helper play", "helper stop"}));
  // An index of 2 belongs to neither helpers nor game entities, so neither way of finding a sound
  // applies.
  h->cls->physicalIndex = 2;
  EXPECT_EXIT(call("entity.playSound", {entityArg(h)}), testing::ExitedWithCode(1), "Unknown entity type!\n");
  EXPECT_EXIT(call("entity.stopSound", {entityArg(h)}), testing::ExitedWithCode(1), "Unknown entity type!\n");
}

// A waiting command returns "repeat", and the process calls it again on a later frame. The hook
// answers 2, 1 and 0, which gives two repeats and then "next".
TEST_F(SeGameTest, SpawnManagerWaitRepeatsUntilItsScriptFinished) {
  static int running;
  running = 2;
  GameLevelHooks level = {};
  level.SPM_isRunning = [](EntityRec*) -> int32_t { return running > 0 ? running-- : 0; };
  GAME_setLevelHooks(&level);
  EntityRec* manager = helper(6);
  // Filled with a pattern so that stale scratch bytes cannot pass for a cleared word. The same
  // block is handed to all the calls, as it would be for one process.
  std::memset(scratch_, 0xab, sizeof scratch_);
  EXPECT_EQ(call("spm.waitFinished", {entityArg(manager)}), SE_RESULT_REPEAT);
  EXPECT_EQ(call("spm.waitFinished", {entityArg(manager)}), SE_RESULT_REPEAT);
  EXPECT_EQ(call("spm.waitFinished", {entityArg(manager)}), SE_RESULT_NEXT);
  void* word;
  std::memcpy(&word, scratch_, sizeof word);
  // On finishing, the command leaves its scratch word null.
  EXPECT_EQ(word, nullptr);
  EXPECT_EQ(call("spm.waitFinished", {entityArg(nullptr)}), SE_RESULT_NEXT);
}

// Of three members only one is killed: the second already carries the dead flag, and the third is
// kind 3, which this command leaves out.
TEST_F(SeGameTest, GroupKillTakesLiveEnemiesOnlyCreditedToThePlayerGlobal) {
  CombatEntity* player = gameEntity(1);
  CombatEntity* live = gameEntity(2);
  CombatEntity* dead = gameEntity(2);
  CombatEntity* boss = gameEntity(3);
  ASSERT_TRUE(player && live && dead && boss);
  dead->ext->gameFlags |= GAMEFLAG_DEAD;
  SeArg p = entityArg(player->rec);
  // The command takes no killer as an argument. It reads the script global, so that has to be set
  // first.
  SE_setGlobal("player", &p);
  static std::vector<EntityRec*> members;
  members = {live->rec, dead->rec, boss->rec};
  static std::vector<std::pair<EntityRec*, EntityRec*>> killed;
  killed.clear();
  GameLevelHooks level = {};
  // Stands in for the group walk and passes each member on to the command's callback, with the
  // callback's own user pointer.
  level.HELPER_groupForEach = [](EntityRec*, int (*fn)(EntityRec*, void*), void* user) {
    for (EntityRec* m : members) fn(m, user);
  };
  GAME_setLevelHooks(&level);
  GameEnemyHooks enemies = {};
  enemies.ENEMY_killBy = [](EntityRec* enemy, EntityRec* killer) { killed.push_back({enemy, killer}); };
  GAME_setEnemyHooks(&enemies);
  call("enemy.killAllInGroup", {entityArg(helper(7))});
  // Checked with ASSERT, because the next lines read the first pair.
  ASSERT_EQ(killed.size(), 1u);
  EXPECT_EQ(killed[0].first, live->rec);
  EXPECT_EQ(killed[0].second, player->rec);
}

// --- Cameras ----------------------------------------------------------------

class SeGameCamera : public SeGameTest {
 protected:
  void SetUp() override {
    SeGameTest::SetUp();
    if (HasFatalFailure()) return;
    // Starts on target a_. The camera is not freed here: the base TearDown frees all cameras.
    camera_ = CAM_new(nullptr, nullptr, 0, &a_);
    ASSERT_NE(camera_, nullptr);
  }
  // Two targets without content. The tests only compare their addresses.
  CameraTarget a_ = {}, b_ = {};
  Camera* camera_ = nullptr;
};

// The script stores the target in the first update. The cut to b_ in between gives the restore
// something to undo in the second.
TEST_F(SeGameCamera, RestoreCutReturnsToTheStoredTarget) {
  start("camstore.se");
  SE_update();
  CAM_cutTo(camera_, &b_);
  SE_update();
  EXPECT_EQ(records(), (std::vector<std::string>{"restored"}));
  EXPECT_EQ(camera_->target, &a_);
}

// Unlike the cut, the move keeps b_ as the previous target and blends. Half a second at thirty
// frames gives a rate of 1/15 per frame.
TEST_F(SeGameCamera, RestoreMoveBlendsBackOverSecondsTimesThirtyFrames) {
  start("cammove.se");
  SE_update();
  CAM_cutTo(camera_, &b_);
  SE_update();
  EXPECT_EQ(camera_->target, &a_);
  EXPECT_EQ(camera_->previous, &b_);
  EXPECT_NEAR(camera_->blendRate, 1.0f / 15.0f, 1e-6f);
}

// Once a target has been forgotten, a stored pointer to it must not be used again. The script
// still runs on to its record, and the camera stays on b_.
TEST_F(SeGameCamera, AForgottenStoredTargetIsNotRestored) {
  for (const char* script : {"camstore.se", "cammove.se"}) {
    // Puts the camera back on a_ for the second script, since the first round ended on b_.
    CAM_cutTo(camera_, &a_);
    start(script);
    SE_update();
    CAM_cutTo(camera_, &b_);
    CAM_forgetTarget(&a_);
    SE_update();
    EXPECT_EQ(records(), (std::vector<std::string>{"restored"})) << script;
    EXPECT_EQ(camera_->target, &b_) << script;
  }
}

TEST_F(SeGameCamera, CutAndMoveGoToTheCameraEntitysTarget) {
  static CameraTarget entityTarget;
  // The camera asks this callback for an entity's target, so the helper needs no camera data of
  // its own.
  camera_->targetOf = [](EntityRec*) { return &entityTarget; };
  EntityRec* camEntity = helper(8);
  call("cam.Cut", {entityArg(camEntity)});
  EXPECT_EQ(camera_->target, &entityTarget);
  // Moves the camera away first. Otherwise the target would already be the expected one before the
  // move command ran.
  CAM_cutTo(camera_, &a_);
  call("cam.Move", {entityArg(camEntity), floatArg(1.0f)});
  EXPECT_EQ(camera_->target, &entityTarget);
  // One second is thirty frames, hence 1/30 per frame.
  EXPECT_NEAR(camera_->blendRate, 1.0f / 30.0f, 1e-6f);
}

// --- Death screen, lightning, feedback and interface ---------------------

int32_t g_dieChoice = 0;
// Screens and overlays share this list. Overlays get a prefix so that a test can tell which hook
// was called.
std::vector<std::string> g_screens;

class SeGameScreens : public SeGameTest {
 protected:
  void SetUp() override {
    SeGameTest::SetUp();
    g_dieChoice = 0;
    g_screens.clear();
    GameUiHooks ui = {};
    ui.UI_gotoScreen = [](const char* name) -> void* {
      g_screens.push_back(name);
      return nullptr;
    };
    ui.UI_showOverlay = [](const char* name, void*, int32_t) { g_screens.push_back(std::string("overlay ") + name); };
    GAME_setUiHooks(&ui);
    GameFrontHooks front = {};
    // Reads the global on every call, so a test can make the choice between two frames. Zero means
    // none has been made yet.
    front.SCREEN_getDieResult = []() { return g_dieChoice; };
    GAME_setFrontHooks(&front);
  }
};

// Frame by frame: the first update opens the screen, and the next two only wait. The update that
// sees choice 1 ends the command, and the script's next line runs one update later.
TEST_F(SeGameScreens, DeathScreenRepeatsUntilAChoiceThenOneGoesOnNextFrame) {
  const int32_t p = start("death.se");
  SE_update();
  EXPECT_EQ(g_screens, (std::vector<std::string>{"die"}));
  SE_update();
  SE_update();
  EXPECT_TRUE(records().empty());
  g_dieChoice = 1;
  SE_update();
  EXPECT_TRUE(records().empty());  // the choice yields: what follows runs next frame
  SE_update();
  EXPECT_EQ(records(), (std::vector<std::string>{"after"}));
  // The process carries on after choice 1, in contrast to choice 2 in the next test.
  EXPECT_NE(SE_getProcess(p), nullptr);
  // The command was repeated over several frames, yet the screen was opened only on the first.
  EXPECT_EQ(g_screens.size(), 1u);
}

// Choice 2 never reaches the script's next line, so there is no record and the process is gone.
TEST_F(SeGameScreens, DeathScreenChoiceTwoEndsTheProcess) {
  const int32_t p = start("death.se");
  SE_update();
  g_dieChoice = 2;
  SE_update();
  SE_update();
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(SE_getProcess(p), nullptr);
}

TEST_F(SeGameScreens, HelpOverlaysOpenOnlyInLanguagesZeroAndFive) {
  // The current language counts, not the one the settings started with.
  struct {
    // The language in force, set through SYS_setLanguage(). Rows pair it with a different settings
    // value, so reading the wrong source gives the wrong answer.
    int32_t language;
    int32_t settings;
    const char* overlay;
    // The language matters for helpLock and helpHold only. "map" and even plain "help" open in
    // languages other than 0 and 5.
    bool shown;
  } const rows[] = {{0, 2, "helpLock", true}, {5, 2, "helpHold", true}, {2, 0, "helpLock", false},
                    {2, 5, "helpHold", false}, {2, 0, "map", true},     {1, 1, "help", true}};
  // The language belongs to the whole process, so it is put back at the end for the tests that
  // follow.
  const int32_t savedLanguage = SYS_getLanguage();
  for (const auto& r : rows) {
    g_screens.clear();
    SYS_setLanguage(r.language);
    IV_settings.language = r.settings;
    call("ui.callOverlay", {textArg(r.overlay), intArg(1)});
    EXPECT_EQ(g_screens.size(), r.shown ? 1u : 0u) << r.language << " " << r.overlay;
  }
  SYS_setLanguage(savedLanguage);
  IV_settings.language = 0;
  g_screens.clear();
  call("ui.gotoScreen", {textArg("Title")});
  EXPECT_EQ(g_screens, (std::vector<std::string>{"Title"}));
}

// A screen no one has is named with the event's file and line, once however
// often the line runs; a known screen and "NULL" (no screen) say nothing.
TEST_F(SeGameScreens, AScreenNoOneHasIsNamedOnceWithItsLine) {
  DEBUG_init();
  GameUiHooks ui = {};
  // A non-null result means the screen exists, so only "END" is known here. The address itself
  // carries no meaning.
  ui.UI_gotoScreen = [](const char* name) -> void* {
    g_screens.push_back(name);
    static int known;
    return std::strcmp(name, "END") == 0 ? &known : nullptr;
  };
  GAME_setUiHooks(&ui);
  std::ofstream(dir_ + "/se/end.se") << "[PARAMS] box:e, who:e\n-- the end\nui.gotoScreen END\nui.gotoScreen NULL\n"
                                        "top:\nui.gotoScreen ENDD\nwaitFrame\ngoto top\n";
  testing::internal::CaptureStderr();
  start("end.se");
  SE_update();
  SE_update();
  const std::string said = testing::internal::GetCapturedStderr();
  // "ENDD" is asked for twice, once per update, while only one message is expected. "NULL" reaches
  // the hook as an ordinary name but stays silent.
  EXPECT_EQ(g_screens, (std::vector<std::string>{"END", "NULL", "ENDD", "ENDD"}));
  EXPECT_EQ(said, "SE ERROR: se/end.se:6: ui.gotoScreen: there is no screen \"ENDD\"; the command does nothing\n");
}

struct Bolt {
  int32_t ends[3];
  float speed;
};
Bolt g_bolts[2];

class SeGameLightning : public SeGameTest {
 protected:
  void SetUp() override {
    SeGameTest::SetUp();
    // Global bolts keep changes from the test before, so both are rebuilt. All six numbers differ,
    // so each end shows which bolt it came from.
    g_bolts[0] = {{1, 2, 3}, 0.05f};
    g_bolts[1] = {{4, 5, 6}, 0.05f};
    GameFxHooks fx = {};
    fx.LIGHTNING_find = [](const char* name) -> void* {
      if (std::strcmp(name, "boltA") == 0) return &g_bolts[0];
      if (std::strcmp(name, "boltB") == 0) return &g_bolts[1];
      return nullptr;
    };
    // Exchanges the ends and leaves the speeds alone, so a change of speed must come from the
    // separate hook.
    fx.LIGHTNING_swapEnds = [](void* a, void* b) {
      std::swap(static_cast<Bolt*>(a)->ends, static_cast<Bolt*>(b)->ends);
    };
    fx.LIGHTNING_setSpeed = [](void* bolt, float speed) { static_cast<Bolt*>(bolt)->speed = speed; };
    GAME_setFxHooks(&fx);
  }
  // Both lightning commands take the same pair of names.
  std::vector<SeArg> names() { return {textArg("boltA"), textArg("boltB")}; }
};

// The first swap gives the first bolt 4, 5, 6 and raises both speeds from 0.05 to 0.15. The second
// brings back the ends and the slower speed.
TEST_F(SeGameLightning, TwoSwapsRestoreTheBoltsAndTheSlowSpeed) {
  call("lightning.TC08Swap", names());
  EXPECT_EQ(g_bolts[0].ends[0], 4);
  EXPECT_EQ(g_bolts[1].ends[2], 3);
  EXPECT_FLOAT_EQ(g_bolts[0].speed, 0.15f);
  EXPECT_FLOAT_EQ(g_bolts[1].speed, 0.15f);
  call("lightning.TC08Swap", names());
  EXPECT_EQ(g_bolts[0].ends[0], 1);
  EXPECT_EQ(g_bolts[1].ends[2], 6);
  EXPECT_FLOAT_EQ(g_bolts[0].speed, 0.05f);
  EXPECT_FLOAT_EQ(g_bolts[1].speed, 0.05f);
}

// Reset undoes a swap that is in force and does nothing otherwise. If it always swapped, the first
// and the last call here would each leave the bolts exchanged.
TEST_F(SeGameLightning, ResetSwapsBackOnlyAfterASwap) {
  call("lightning.TC08Reset", names());
  EXPECT_EQ(g_bolts[0].ends[0], 1);
  call("lightning.TC08Swap", names());
  call("lightning.TC08Reset", names());
  EXPECT_EQ(g_bolts[0].ends[0], 1);
  EXPECT_FLOAT_EQ(g_bolts[0].speed, 0.05f);
  call("lightning.TC08Reset", names());
  EXPECT_EQ(g_bolts[0].ends[0], 1);
  // A bolt that is not found does nothing.
  call("lightning.TC08Swap", {textArg("boltA"), textArg("none")});
  // One name was found and the other was not. Nothing may be changed on the bolt that exists.
  EXPECT_EQ(g_bolts[0].ends[0], 1);
}

TEST_F(SeGameTest, MissingNamesDoNothing) {
  static int asked = 0, switched = 0;
  // Statics keep their values when the test is repeated in one run, so they are set here as well.
  asked = switched = 0;
  GameFxHooks fx = {};
  fx.PART_findGroup = [](const char*) -> void* {
    ++asked;
    return nullptr;
  };
  fx.PART_setGroupStatus = [](void*, int32_t) { ++switched; };
  GAME_setFxHooks(&fx);
  call("particle.status", {textArg("nothing"), intArg(1)});
  EXPECT_EQ(asked, 1);
  // The group was looked up once, but the null result was not passed on to the status hook.
  EXPECT_EQ(switched, 0);
  CombatEntity* e = gameEntity(2);
  ASSERT_NE(e, nullptr);
  // This line and the next have nothing to compare. They pass if the calls return normally.
  call("anim.Play", {entityArg(e->rec), textArg("missing")});
  call("feedBack.runName", {textArg("missing")});
}

// Rows whose behaviour belongs to other areas reach their hook slots with
// the arguments given.
TEST_F(SeGameTest, RowsOfOtherAreasCallTheirSlots) {
  static std::vector<std::string> reached;
  reached.clear();
  GameEnemyHooks enemies = {};
  // Some slots take the script arguments as they come and unpack them on their own. Others, such
  // as the flush below, get plain values from the command.
  enemies.ENEMY_cmdRunKillingMove = [](const SeArg* args, int32_t count) {
    reached.push_back("kill move " + std::to_string(count) + " " + std::to_string(args[2].v.i));
  };
  // Notes whether a centre was given. The command called without arguments passes null.
  enemies.ENEMY_bomb = [](EntityRec*, const VEC3* centre) { reached.push_back(centre ? "bomb at" : "bomb"); };
  enemies.ENEMY_flushTypeGroup = [](int32_t type, int32_t group) {
    reached.push_back("flush " + std::to_string(type) + " " + std::to_string(group));
  };
  GAME_setEnemyHooks(&enemies);
  GameLevelHooks level = {};
  // A slot of this form decides the flow of the script itself: it sets the target and the result,
  // and call() then returns that result.
  level.BRK_cmdIfBrokenGoto = [](const SeArg*, int32_t) {
    SE_setJumpTarget(12);
    SE_setResult(SE_RESULT_JUMP);
  };
  level.GAMENT_cmdFreezeAll = [](const SeArg*, int32_t count) { reached.push_back("freeze " + std::to_string(count)); };
  GAME_setLevelHooks(&level);
  GameUiHooks ui = {};
  ui.TEXT_cmdJustify = [](const SeArg* args, int32_t) { reached.push_back("justify " + std::to_string(args[0].v.i)); };
  GAME_setUiHooks(&ui);
  GameFrontHooks front = {};
  // Two commands share this slot. Plain autosave passes 0, and the other one passes its argument.
  front.UTIL_autoSave = [](int32_t pause) { reached.push_back("autosave " + std::to_string(pause)); };
  front.UTIL_autoLoad = []() { reached.push_back("autoload"); };
  GAME_setFrontHooks(&front);

  call("enemy.runKillingMove", {intArg(1), intArg(2), intArg(3)});
  call("enemy.Bomb");
  // Called without arguments, yet the slot receives 12 and 0: these two numbers are fixed in the
  // command.
  call("fetter.flush");
  EXPECT_EQ(call("breakable.ifBrokenGoto", {entityArg(nullptr), intArg(12)}), SE_RESULT_JUMP);
  call("entity.freezeAll");
  call("text.justify", {intArg(2)});
  call("save.autosave");
  call("save.autoSavePauseGame", {intArg(1)});
  call("save.autoload");
  EXPECT_EQ(reached, (std::vector<std::string>{"kill move 3 3", "bomb", "flush 12 0", "freeze 0", "justify 2",
                                               "autosave 0", "autosave 1", "autoload"}));
  // Left empty, they do nothing.
  GAME_clearHooks();
  // The same call that jumped above now goes on to the next line, because an empty slot leaves the
  // result at its default.
  EXPECT_EQ(call("breakable.ifBrokenGoto", {entityArg(nullptr), intArg(12)}), SE_RESULT_NEXT);
  call("text.purgeAll");
  call("save.loadCheckpoint");
}

TEST_F(SeGameTest, FeedbackValueAndFeedbackRuns) {
  static std::vector<std::string> runs;
  runs.clear();
  GameUiHooks ui = {};
  ui.FEEDBACK_run = [](int32_t key, void*, void*) -> void* {
    runs.push_back("key " + std::to_string(key));
    return nullptr;
  };
  ui.FEEDBACK_runFile = [](const char* name) -> void* {
    runs.push_back(name);
    return nullptr;
  };
  GAME_setUiHooks(&ui);
  call("hx.feedback", {floatArg(0.75f)});
  // The value goes to a global and not through a hook, which is why it is set back to 0 at the
  // end.
  EXPECT_FLOAT_EQ(IV_hxFeedback, 0.75f);
  call("feedBack.run", {intArg(2)});
  call("feedBack.runName", {textArg("shake")});
  // One command passes a number and the other a name. They use two different slots, and the order
  // shows that each call reached its own.
  EXPECT_EQ(runs, (std::vector<std::string>{"key 2", "shake"}));
  IV_hxFeedback = 0;
}

}  // namespace

namespace {

// A script entity's activation is its script object's field "active".
class SeGameScript : public SeGameTest {
 protected:
  void SetUp() override {
    SeGameTest::SetUp();
    // Guards the Lua start-up below against a base fixture that failed half-way.
    if (HasFatalFailure()) return;
    L_ = scripttest::startScript(rows_);
    ASSERT_NE(L_, nullptr);
    // The field starts at 7, a value the command never writes, so both the later 1 and the later 0
    // prove a change.
    ASSERT_EQ(SCRIPT_runString("scriptEntity = {active = 7}", "=test"), 0);
    s_ref = SCRIPT_refGlobal("scriptEntity", 1);
    ASSERT_GT(s_ref, 0);
    SeHooks hooks = {};
    // The new table takes the place of the one from the base SetUp, so the location hook has to be
    // given again.
    hooks.currentLocation = []() { return setgame::g_location; };
    hooks.entityScriptRef = [](EntityRec*) -> int32_t { return s_ref; };
    SE_setHooks(&hooks);
  }
  void TearDown() override {
    // Taken down in reverse: the script system first, then the memory it allocates from, and the
    // base fixture last.
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    SeGameTest::TearDown();
  }
  // Static so that the hook lambda can read it without capturing the fixture.
  static inline int32_t s_ref = 0;
  lua_State* L_ = nullptr;
  // Handed over when the script system starts. As a member it lasts until the memory layer has
  // been shut down.
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
};

// The number is reduced to 0 or 1 before it reaches the script object: 5 is stored as 1.
TEST_F(SeGameScript, SetActiveOfAScriptEntitySetsItsActiveField) {
  EntityRec* e = helper(14);
  call("entity.setActive", {entityArg(e), intArg(5)});
  EXPECT_EQ(scripttest::evalLocked(L_, "scriptEntity.active"), "1");
  call("entity.setActive", {entityArg(e), intArg(0)});
  EXPECT_EQ(scripttest::evalLocked(L_, "scriptEntity.active"), "0");
}

}  // namespace

namespace {

// The location layer's hook commands as the game sends them: each hook for
// any location (-1 for the three names), removed by its callback.
std::vector<std::string> g_hookSends;

// Turns one hook command into a line of text: its name, which callback it carries and, except for
// a removal, whether each of the three location names is left open.
int recordHookSend(const char* name, MsgWord* args) {
  std::string text = name;
  // The first argument is the callback in all three commands, and it is what identifies a hook
  // when it is removed.
  const void* fn = MSG_argPtr(args, 0);
  text += fn == reinterpret_cast<const void*>(IV_seRestartHook) ? " restart" : fn == reinterpret_cast<const void*>(IV_seFreeHook) ? " free" : " ?";
  // A removal is identified by its callback alone, so its other arguments are not looked at.
  if (std::string(name) != BE_HOOK_REMOVE)
    for (int i = 1; i < 4; ++i) text += args[i] == static_cast<MsgWord>(-1) ? " any" : " named";
  g_hookSends.push_back(text);
  return 0;
}
// A handler is given handles rather than the command's name, so each of the three passes its own
// name on.
int onRestartHook(MsgHandle, MsgHandlerHandle, MsgWord* args) { return recordHookSend(BE_HOOK_RESTART_PRE_UPDATE, args); }
int onFreeHook(MsgHandle, MsgHandlerHandle, MsgWord* args) { return recordHookSend(BE_HOOK_FREE, args); }
int onRemoveHook(MsgHandle, MsgHandlerHandle, MsgWord* args) { return recordHookSend(BE_HOOK_REMOVE, args); }

TEST_F(SeGameTest, TheHooksAreAddedForAnyLocationAndRemovedByTheirCallbacks) {
  // All three commands share one signature: the callback and three names, all as pointers.
  const MsgSignature four =
      MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER);
  struct {
    const char* name;
    MsgHandlerFn fn;
  } const rows[] = {{BE_HOOK_RESTART_PRE_UPDATE, onRestartHook}, {BE_HOOK_FREE, onFreeHook}, {BE_HOOK_REMOVE, onRemoveHook}};
  for (const auto& r : rows) {
    ASSERT_TRUE(MSG_declare(r.name, nullptr, four, MSG_IMMEDIATE));
    // The handlers are attached only now, so the registration done in SetUp is not among the
    // records.
    ASSERT_TRUE(MSG_addHandler(r.fn, r.name, 0));
  }
  g_hookSends.clear();
  // SetUp has already registered the hooks, and registering again would send nothing. They are
  // removed first so that the next call really adds them.
  IV_removeSeHooks();
  IV_registerSeCommands();
  IV_registerSeCommands();  // registered once
  // Four sends for three calls: two removals, then one addition for each hook. The second
  // registration adds none.
  EXPECT_EQ(g_hookSends, (std::vector<std::string>{BE_HOOK_REMOVE + std::string(" restart"),
                                                   BE_HOOK_REMOVE + std::string(" free"),
                                                   BE_HOOK_RESTART_PRE_UPDATE + std::string(" restart any any any"),
                                                   BE_HOOK_FREE + std::string(" free any any any")}));
  // Taken away before TearDown, which removes the hooks once more and would otherwise still reach
  // these handlers.
  for (const auto& r : rows) {
    MSG_removeHandler(r.fn, r.name);
    MSG_undeclare(r.name);
  }
}

}  // namespace

namespace {

TEST_F(SeGameTest, ForceToEndWipeAndPause) {
  CombatEntity* e = gameEntity(2);
  ASSERT_NE(e, nullptr);
  Animator* animator = e->ext->model->animator;
  ASSERT_NE(animator, nullptr);
  // Pausing and jumping to the end act on the root node, so one is supplied if the model came
  // without.
  if (!animator->root) ANM_setRootNode(animator, ANIMTAB_instanceByName(path("body").c_str()));
  AnimNode* root = animator->root;
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->header, nullptr);
  // Two flags are set so that the check can tell them apart: moving the time makes the stored pose
  // outdated and clears its flag, while visibility has to stay.
  e->ext->gameFlags = GAMEFLAG_POSE_VALID | GAMEFLAG_VISIBLE;
  call("anim.ForceToEnd", {entityArg(e->rec)});
  // The end is the length from the animation's own header, so the test does not depend on the
  // fixture's numbers.
  EXPECT_FLOAT_EQ(root->time, root->header->length);
  EXPECT_EQ(e->ext->gameFlags, static_cast<uint32_t>(GAMEFLAG_VISIBLE));
  call("anim.Pause", {entityArg(e->rec), intArg(1)});
  EXPECT_TRUE(root->flags & ANM_NF_PAUSED);
  call("anim.Pause", {entityArg(e->rec), intArg(0)});
  EXPECT_FALSE(root->flags & ANM_NF_PAUSED);
  // Comes last because it empties the tree, after which the node used above must not be touched.
  call("anim.Wipe", {entityArg(e->rec)});
  EXPECT_EQ(animator->root, nullptr);
}

// Both commands use one slot, with 0 to hide and 1 to show. The call without an entity never gets
// there, so only two entries are expected.
TEST_F(SeGameTest, HideAndUnhideShowTheEntity) {
  static std::vector<int32_t> shown;
  shown.clear();
  GameFrontHooks front = {};
  front.UTIL_entityShow = [](EntityRec*, int32_t show) { shown.push_back(show); };
  GAME_setFrontHooks(&front);
  EntityRec* h = helper(4);
  call("entity.hide", {entityArg(h)});
  call("entity.unhide", {entityArg(h)});
  call("entity.hide", {entityArg(nullptr)});
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1}));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
