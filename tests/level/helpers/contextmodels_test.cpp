// Context models with a fixture player: the methods and their tables, the
// contact's requirements with the prompt and the hints, the activation
// through a scripted event, CONTEXT:FINISHED and the cameras found at init.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/combat/contact.h"
#include "game/main/secommands.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "level/helpers/contextmodels.h"
#include "level/helpers/helper_fixture.h"
#include "script/se/command.h"
#include "script/se/process.h"
#include "world/collision/shapeset.h"

namespace EMBER_TEST_FILE {

namespace {

// One HUD_SET_CONTEXT message, its fields in the order of the message's arguments.
struct CtxHud {
  EntityRec* player;
  int32_t action;
  int32_t show;
};
std::vector<CtxHud>* g_ctxHud = nullptr;
// The handler is registered raw, so it gets the argument words themselves: the pointer has to be
// taken out with MSG_argPtr, while the two ints are plain casts.
int ctxOnHud(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_ctxHud->push_back({static_cast<EntityRec*>(MSG_argPtr(args, 0)), static_cast<int32_t>(args[1]),
                       static_cast<int32_t>(args[2])});
  return 0;
}

// What the recording command of the argument event saw.
std::vector<SeArg>* g_ctxArgs = nullptr;
// Appending lets the event's two commands fill one list, the second continuing where the first
// ended.
void ctxRecordArgs(const SeArg* args, int32_t count) { g_ctxArgs->insert(g_ctxArgs->end(), args, args + count); }

class ContextModels : public HelperUp {
 protected:
  void SetUp() override {
    g_ctxHud = &hud_;
    HelperUp::SetUp();
    if (HasFatalFailure()) return;
    // The message is declared before its handler is added. It is immediate, so a test can look at
    // hud_ right after touch() without running any update.
    MSG_declare("HUD_SET_CONTEXT", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, MSG_PARAM_INT, 0),
                MSG_IMMEDIATE);
    MSG_addHandler(ctxOnHud, "HUD_SET_CONTEXT", MSG_HANDLER_RAW);
    // This event only waits two frames, so it can be started as a valid event without doing
    // anything else.
    std::ofstream(path("ctxevent.se")) << "waitFrame\nwaitFrame\n";
    // The nine parameters are split over two commands, four and five. The order of the names in
    // the two lines is the order in which they land in args_.
    std::ofstream(path("ctxargs.se")) << "[params] p:e, c:e, m:e, l:m, a:int, x:s, y:s, z:s, w:e\n"
                                      << "ctxfirst %p, %c, %m, %l\nctxrest %a, %x, %y, %z, %w\n";
    g_ctxArgs = &args_;
    // The letters of each signature have to match the parameters passed: p, c and m are entities
    // and l is 'm', then a is an int, x, y and z are strings and w is an entity.
    SE_addCommand("ctxfirst", "EEEm", ctxRecordArgs, 0);
    SE_addCommand("ctxrest", "ISSSE", ctxRecordArgs, 0);
  }
  void TearDown() override {
    // The handler goes first, while the log it writes to is still set, so no message sent during
    // the base teardown reaches a null log.
    MSG_removeHandler(ctxOnHud, "HUD_SET_CONTEXT");
    HelperUp::TearDown();
    g_ctxHud = nullptr;
  }
  EntityRec* model(const char* name) {
    // LevelUp::model is written out in full because this method hides the base's function of the
    // same name. The temporary path string lives until make returns.
    EntityRec* e = make(name, "ContextModelClass", {"modelFile", LevelUp::model("prop").c_str()});
    EXPECT_NE(e, nullptr);
    return e;
  }
  // The player's body touching the model's first volume.
  void touch(EntityRec* m, EntityRec* player) {
    // The touch is built by hand and passed straight to CONTEXT_contact, so no collision frame
    // runs and no positions matter. The query set has only an owner, which is how the contact
    // learns who touched the model.
    HitVolumeSet query = {};
    query.owner = player;
    HitVolumeSet* found = GAME_ext(m)->hitVolumes;
    // A fatal assertion here leaves only touch(); the calling test goes on and fails at its own
    // checks.
    ASSERT_NE(found, nullptr);
    const EcollTouch t = {found, COLL_findShape(found->shapes, 1), &query, ECOLL_CONTEXT, 0.0f};
    CONTEXT_contact(&t);
  }
  std::string text(const char* global) {
    lua_State* L = SCRIPT_lock();
    lua_getglobal(L, global);
    // Lua counts numbers as strings here, so 90 reads as "90". Booleans, tables and unset globals
    // all come back as "nil".
    const std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "nil";
    lua_pop(L, 1);
    SCRIPT_unlock();
    return v;
  }

  std::vector<CtxHud> hud_;
  std::vector<SeArg> args_;
};

TEST_F(ContextModels, MethodsAndTheirTables) {
  EntityRec* m = model("lever");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(CONTEXT_flags(m), static_cast<uint32_t>(CONTEXT_USABLE));
  // Each table is asked for a name it has and then for one it lacks, which falls back to its empty
  // entry: 'Pull' gives Undefined, 'Key9' gives Nothing, 'Fire' gives None. Animation names lose
  // their .ani ending, and a switched-off flag reads as nil, not 0. The last call restores 'Lever
  // Pull' for the action check at the end.
  run("M = Global.lever\nM:setAction('Lever Pull')\na = M:getAction()\nM:setAction('Pull')\nb = M:getAction()\n"
      "M:setItem('Key1')\nc = M:getItem()\nM:setItem('Key9')\nd = M:getItem()\n"
      "M:setMagic('Jovian')\ne = M:getMagic()\nM:setMagic('Fire')\nf = M:getMagic()\n"
      "M:setAngle(90)\ng = M:getAngle()\nh = M:getWeaponLevel()\n"
      "M:setEntityAnim('chars/pull.ani')\ni = M:getEntityAnim()\nM:setEntityReturnAnim('back')\nj = M:getEntityReturnAnim()\n"
      "M:setJumpToEvent(1)\nk = M:getJumpToEvent()\nM:setActive(0)\nl = M:getActive()\n"
      "n = M:getCamera()\no = M:getActivationEntity()\np = M:getScriptEvent()\nM:setAction('Lever Pull')");
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"a", "Lever Pull"}, {"b", "Undefined"}, {"c", "Key1"},     {"d", "Nothing"}, {"e", "Jovian"},
      {"f", "None"},       {"g", "90"},        {"h", "-1"},       {"i", "chars/pull"}, {"j", "back"},
      {"k", "1"},          {"l", "nil"},       {"n", "nil"},      {"o", "nil"},     {"p", "nil"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(text(name), value) << name;
  EXPECT_EQ(CONTEXT_flags(m), 0u);  // setActive 0 clears usable only
  // The action is kept as a number, and 'Lever Pull' is number 7.
  EXPECT_EQ(HELPER_contextModelAction(m), 7);
}

// The scripted-event command entity.setActive reaches a context model
// through the level's own slot: the usable bit follows the argument.
TEST_F(ContextModels, TheSetActiveCommandSwitchesTheUsableBit) {
  EntityRec* m = model("lever");
  ASSERT_NE(m, nullptr);
  SeCommandFunc setActive = nullptr;
  // The function is taken from the command table by name, so the test also covers that the row
  // exists; without it setActive stays null and the assertion stops the test before the call.
  for (const SeCommandDef& row : IV_seCommands)
    if (std::string(row.name) == "entity.setActive") setActive = row.func;
  ASSERT_NE(setActive, nullptr);
  // Fills the arguments as the command expects them, the entity first and the int second, and
  // calls the function directly.
  auto command = [&](int32_t on) {
    SeArg args[2] = {};
    args[0].letter = 'E';
    args[0].v.p = m;
    args[1].letter = 'I';
    args[1].v.i = on;
    setActive(args, 2);
  };
  command(0);
  EXPECT_EQ(CONTEXT_flags(m), 0u);
  command(5);  // any value but 0 switches it on
  EXPECT_EQ(CONTEXT_flags(m), static_cast<uint32_t>(CONTEXT_USABLE));
}

TEST_F(ContextModels, ContactChecksTheRequirementsInOrder) {
  EntityRec* m = model("door");
  EntityRec* player = PlayerUp::spawn();
  ASSERT_NE(player, nullptr);
  run("Global.door:setAction('Unlock Door')\nGlobal.door:setItem('Key1')");
  // Without the key: no prompt, no offer, one of the five key hints.
  const std::vector<int32_t> keyHints = {0x121, 0x123, 0x124, 0x12C, 0x128};
  // The key hint is not the same every time, so the touch is repeated and each result only has to
  // be one of the five.
  for (int i = 0; i < 8; ++i) {
    hud_.clear();
    touch(m, player);
    ASSERT_EQ(hud_.size(), 1u);
    EXPECT_EQ(hud_[0].show, 0);
    // The message goes out even when the requirement fails: it still carries the action, 13 for
    // 'Unlock Door', and only show is 0.
    EXPECT_EQ(hud_[0].action, 13);
    EXPECT_NE(std::find(keyHints.begin(), keyHints.end(), CONTEXT_lastHint()), keyHints.end()) << CONTEXT_lastHint();
    EXPECT_EQ(PLAYER_data(player)->contextModel, nullptr);
  }
  // Idols have their own hints.
  struct Case {
    const char* item;
    int32_t hint;
  } const idols[] = {{"Idol1", 0x132}, {"Idol2", 0x130}, {"Idol3", 0x12F}};
  // Unlike the keys, each idol has one fixed hint, so a single touch is enough.
  for (const Case& c : idols) {
    run(std::string("Global.door:setItem('") + c.item + "')");
    touch(m, player);
    EXPECT_EQ(CONTEXT_lastHint(), c.hint) << c.item;
  }
  // Nothing required: the prompt shows and the model is offered.
  hud_.clear();
  run("Global.door:setItem('Nothing')");
  touch(m, player);
  ASSERT_EQ(hud_.size(), 1u);
  EXPECT_EQ(hud_[0].show, 1);
  EXPECT_EQ(hud_[0].player, player);
  // The offer is made by storing the model in the player's data; the failed touches above left
  // that pointer null.
  EXPECT_EQ(PLAYER_data(player)->contextModel, m);
  // A magic the player lacks: no prompt.
  PLAYER_data(player)->contextModel = nullptr;
  hud_.clear();
  // The item is still 'Nothing', so the magic is the only requirement that can hold the prompt
  // back.
  run("Global.door:setMagic('Herculean')");
  touch(m, player);
  ASSERT_EQ(hud_.size(), 1u);
  EXPECT_EQ(hud_[0].show, 0);
}

TEST_F(ContextModels, TheEventHoldsTheModelUntilFinished) {
  EntityRec* m = model("beam");
  EntityRec* player = PlayerUp::spawn();
  ASSERT_NE(player, nullptr);
  run("Global.beam:setAction('Beam Swing')\nGlobal.beam:setScriptEvent('$(SE)/ctxevent.se')");
  HELPER_contextModelActivate(m, player);
  EXPECT_EQ(CONTEXT_flags(m), static_cast<uint32_t>(CONTEXT_USABLE | CONTEXT_IN_USE));
  // In use: contacts are ignored.
  touch(m, player);
  EXPECT_TRUE(hud_.empty());
  // The end is announced by hand instead of letting the event run out. It clears the in-use bit,
  // and the next touch is answered again.
  MSG_send(CONTEXT_FINISHED, static_cast<void*>(m));
  EXPECT_EQ(CONTEXT_flags(m), static_cast<uint32_t>(CONTEXT_USABLE));
  touch(m, player);
  EXPECT_EQ(hud_.size(), 1u);
  // With "inactive" set, the end uses it up.
  HELPER_contextModelActivate(m, player);
  // The state is set while the event is running and looked at when it finishes: with it the model
  // comes out as used up, where the first finish left it just usable. The usable bit stays set
  // beside it.
  ENTITY_setStateByName(m, "inactive", 1);
  MSG_send(CONTEXT_FINISHED, static_cast<void*>(m));
  EXPECT_EQ(CONTEXT_flags(m), static_cast<uint32_t>(CONTEXT_USABLE | CONTEXT_USED_UP));
  // Without an event nothing starts and the model stays usable.
  EntityRec* idle = model("idle");
  // In-use is set only if an event really starts; otherwise no finish message would ever come to
  // release the model.
  HELPER_contextModelActivate(idle, player);
  EXPECT_EQ(CONTEXT_flags(idle), static_cast<uint32_t>(CONTEXT_USABLE));
}

TEST_F(ContextModels, CamerasAreFoundByTheModelsBones) {
  // "b1" carries a camera variable: camera "cammodel_b1" is needed.
  writeCharacter("objects/camprop", {{"b1", {0, 0, 1}, 0, 0.2f, 0.2f, 0.2f, {{2, {{0.0f, 1.0f}}}}},
                                      {"b2", {0, 1, 0}, 0, 0.2f, 0.2f, 0.2f, {}}});
  // The camera is made before the model because the lookup happens while the model is created. Its
  // name is the model's name, an underscore and the bone's name. "b2" has no camera variable, so
  // no "cammodel_b2" is needed.
  make("cammodel_b1", "StaticCamera");
  EntityRec* m = make("cammodel", "ContextModelClass", {"modelFile", LevelUp::model("camprop").c_str()});
  ASSERT_NE(m, nullptr);
  run("c = (Global.cammodel:getCamera() == Global.cammodel_b1) and 'yes' or 'no'");
  EXPECT_EQ(text("c"), "yes");
}

TEST_F(ContextModels, TheActivationEntityCountsOnlyWhileItLives) {
  model("gate");
  EntityRec* other = make("other", "HelperClass");
  run("Global.gate:setActivationEntity(Global.other)\na = (Global.gate:getActivationEntity() == Global.other) and 'yes'");
  EXPECT_EQ(text("a"), "yes");
  // The kill, the upkeep and the garbage collection with a second upkeep are all there to get the
  // record really freed, so that the next make can take it.
  MSG_send(ET_KILL, static_cast<void*>(other));
  upkeep();
  SCRIPT_collectGarbage();
  upkeep();
  // A newcomer takes the freed record: the kept pointer names it now.
  EntityRec* newcomer = make("newcomer", "HelperClass");
  // If the record were not reused, the check below would prove nothing about a stale pointer, so
  // this is asserted first.
  ASSERT_EQ(newcomer, other);
  // The address matches a living entity, yet the getter must answer nil, so it has to tell the
  // newcomer from the entity that was set.
  run("b = (Global.gate:getActivationEntity() == nil) and 'none' or 'some'");
  EXPECT_EQ(text("b"), "none");
}

TEST_F(ContextModels, TheStateFunctionSavesAndRestoresTheTwoBits) {
  struct Case {
    uint32_t flags;
    bool inactive;
    uint8_t bits;  // byte 2 of the saved word
  } const cases[] = {
      {CONTEXT_USABLE, false, 1},
      {CONTEXT_USABLE | CONTEXT_USED_UP, false, 3},
      {CONTEXT_USABLE, true, 3},
      {0, false, 0},
  };
  int n = 0;
  EntityRec* m = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const std::string name = "shrine" + std::to_string(n++);
    m = model(name.c_str());
    ENTITY_setStateByName(m, "inactive", c.inactive ? 1 : 0);
    run("Global." + name + ":setActive(" + std::to_string(c.flags & CONTEXT_USABLE) + ")");
    // Used up can only be reached through a finish with "inactive" set. The state is cleared again
    // afterwards, so the saved bit must come from the flag and not from the state.
    if (c.flags & CONTEXT_USED_UP) {
      ENTITY_setStateByName(m, "inactive", 1);
      MSG_send(CONTEXT_FINISHED, static_cast<void*>(m));
      ENTITY_setStateByName(m, "inactive", 0);
    }
    // The filler shows which bytes were written: after the sizing pass it must still be there,
    // although the size 4 is already returned.
    uint8_t word[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(CONTEXT_stateFunction(CONTEXT_STATE_SAVE, m, 0, word, 4), 4);
    EXPECT_EQ(word[0], 0xEE);  // the first pass only sizes
    EXPECT_EQ(CONTEXT_stateFunction(CONTEXT_STATE_SAVE, m, 1, word, 4), 4);
    EXPECT_EQ(word[0], 4);
    EXPECT_EQ(word[1], 0);
    // Bit 0 is usable; bit 1 is set by the used-up flag or by the "inactive" state. A usable model
    // with "inactive" therefore saves 1 + 2 = 3, the same as a used-up one.
    EXPECT_EQ(word[2], c.bits);
    EXPECT_EQ(word[3], 0);
  }
  // Restored: the bits go back into usable and used up, nothing else.
  uint8_t saved[4] = {4, 0, 2, 0};
  // Restoring replaces both bits instead of adding to them: 2 leaves only used up, and the
  // following 1 leaves only usable.
  EXPECT_EQ(CONTEXT_stateFunction(CONTEXT_STATE_RESTORE, m, 0, saved, 4), 4);
  EXPECT_EQ(CONTEXT_flags(m), static_cast<uint32_t>(CONTEXT_USED_UP));
  saved[2] = 1;
  CONTEXT_stateFunction(CONTEXT_STATE_RESTORE, m, 0, saved, 4);
  EXPECT_EQ(CONTEXT_flags(m), static_cast<uint32_t>(CONTEXT_USABLE));
}

TEST_F(ContextModels, TheEventReceivesItsNineArgumentsInOrder) {
  EntityRec* m = model("rope");
  EntityRec* player = PlayerUp::spawn();
  EntityRec* partner = make("partner", "HelperClass");
  ASSERT_TRUE(m && player && partner);
  run("Global.rope:setAction('Rope Slide')\nGlobal.rope:setEntityAnim('slide.ani')\n"
      "Global.rope:setEntityReturnAnim('back.ani')\nGlobal.rope:setActivationEvent('$(SE)/ctxevent.se')\n"
      "Global.rope:setActivationEntity(Global.partner)\nGlobal.rope:setScriptEvent('$(SE)/ctxargs.se')");
  HELPER_contextModelActivate(m, player);
  // Activation only starts the event; its commands run in this update, and that is when args_ is
  // filled.
  SE_update();
  ASSERT_EQ(args_.size(), 9u);
  EXPECT_EQ(args_[0].v.p, player);
  // The entity that has no value is passed as null and still takes its place, so the later
  // arguments keep their positions.
  EXPECT_EQ(args_[1].v.p, nullptr);  // no camera helper
  EXPECT_EQ(args_[2].v.p, m);
  EXPECT_EQ(args_[4].v.i, 12);
  // The animations arrive without their .ani ending, while the event path is passed as it was
  // written.
  EXPECT_STREQ(args_[5].v.s, "slide");
  EXPECT_STREQ(args_[6].v.s, "back");
  EXPECT_STREQ(args_[7].v.s, "$(SE)/ctxevent.se");
  EXPECT_EQ(args_[8].v.p, partner);
}

using ContextModelsDeathTest = ContextModels;

// The alias gives the same fixture under a name ending in DeathTest, which GoogleTest runs before
// the other suites.
TEST_F(ContextModelsDeathTest, AMissingCameraStopsTheProgram) {
  writeCharacter("objects/camless", {{"b1", {0, 0, 1}, 0, 0.2f, 0.2f, 0.2f, {{1, {{0.0f, 1.0f}}}}}});
  // The statement runs in a child process, so only that one ends, and the text is matched against
  // its error output. No "nocam_b1" was made, and the bone's variable demands it.
  EXPECT_DEATH(make("nocam", "ContextModelClass", {"modelFile", LevelUp::model("camless").c_str()}),
               "Could not find camera for context model 'nocam'");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
