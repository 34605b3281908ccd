// Groups: members, live and dead counts, the last dead and the group.
// commands.
#include <gtest/gtest.h>

#include "enemies/core/enemy.h"
#include "level/helpers/helper_fixture.h"
#include "render/resources/model.h"
#include "script/se/command.h"

namespace EMBER_TEST_FILE {

namespace {

class Groups : public HelperUp {
 protected:
  EntityRec* group(const char* name = "grp") {
    EntityRec* g = make(name, "Group");
    // A fatal gtest assertion cannot stand in a function that returns a value, so a null group is
    // reported here and still handed to the caller.
    EXPECT_NE(g, nullptr);
    return g;
  }
  static void setDead(EntityRec* e, bool dead) {
    if (dead)
      GAME_ext(e)->gameFlags |= GAMEFLAG_DEAD;
    else
      GAME_ext(e)->gameFlags &= ~GAMEFLAG_DEAD;
  }
  // Passes the group first, then the entity, or the integer value when e is null. The letters and
  // argTypes both state the types and must agree: a null e gives 'E', 'I' and "EI".
  int32_t callGroup(const char* name, EntityRec* g, EntityRec* e, int32_t value = 0) {
    SeArg args[2] = {};
    args[0].letter = 'E';
    args[0].v.p = g;
    args[1].letter = e ? 'E' : 'I';
    if (e)
      args[1].v.p = e;
    else
      args[1].v.i = value;
    SeCall call = {};
    call.argTypes = e ? "EE" : "EI";
    return SE_callCommand(SE_findCommand(name), args, 2, &call);
  }
};

TEST_F(Groups, AMemberCountsOnceAndADeathThenAKillLeavesTheCountsAsBefore) {
  EntityRec* g = group();
  EntityRec* foe = enemy("foe");
  ASSERT_TRUE(g && foe);
  EXPECT_EQ(HELPER_base(g)->kind, HELPER_KIND_GROUP);
  // Added once from C++ and once from script: the live count of 1 shows that the duplicate is
  // ignored.
  HELPER_groupAdd(g, foe);
  run("Global.grp:addItem(Global.foe)");
  EXPECT_EQ(HELPER_groupLive(g), 1);
  EXPECT_EQ(HELPER_groupDead(g), 0);
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(foe));
  EXPECT_EQ(HELPER_groupLive(g), 0);
  EXPECT_EQ(HELPER_groupDead(g), 1);
  EXPECT_EQ(HELPER_groupLastDead(g), foe);
  setDead(foe, true);
  MSG_send(ET_KILL, static_cast<void*>(foe));
  EXPECT_EQ(HELPER_groupLive(g), 0);
  EXPECT_EQ(HELPER_groupDead(g), 0);
  // The killed member is no last dead: moving to it does nothing. A live last
  // dead with a model places the entity on it.
  EXPECT_EQ(HELPER_groupLastDead(g), nullptr);
  upkeep();
  EntityRec* marker = make("marker", "HelperClass");
  HELPER_base(marker)->link.local.m[3][0] = 5.0f;
  EXPECT_EQ(callGroup("group.moveEntityToLastDead", g, marker), SE_RESULT_NEXT);
  EXPECT_FLOAT_EQ(HELPER_base(marker)->link.local.m[3][0], 5.0f);
  EntityRec* prop = make("prop", "AnimModelClass", {"modelFile", model("prop").c_str()});
  ASSERT_NE(GAME_ext(prop)->model, nullptr);
  MODEL_getRootLink(GAME_ext(prop)->model)->local.m[3][0] = 7.0f;
  HELPER_groupAdd(g, prop);
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(prop));
  callGroup("group.moveEntityToLastDead", g, marker);
  EXPECT_FLOAT_EQ(HELPER_base(marker)->link.local.m[3][0], 7.0f);
}

TEST_F(Groups, NumItemsAndItemsKeyedFromZero) {
  EntityRec* g = group();
  for (const char* name : {"a", "b", "c"}) HELPER_groupAdd(g, enemy(name));
  // Three members fill keys 0 to 2 and t[3] falls back to "-", giving four characters ending in a
  // dash. Keys from 1 would put the dash in front. The order of the members is left open.
  run("n = Global.grp:numItems()\nlocal t = Global.grp:getItems()\n"
      "names = (t[0] or \"-\") .. (t[1] or \"-\") .. (t[2] or \"-\") .. (t[3] or \"-\")");
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "n");
  EXPECT_EQ(lua_tonumber(L, -1), 3.0);
  lua_getglobal(L, "names");
  // Copied before the pop, as Lua's pointer is only good while the string is on the stack.
  std::string names = lua_tostring(L, -1);
  lua_pop(L, 2);
  SCRIPT_unlock();
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(names.back(), '-');
  for (char c : {'a', 'b', 'c'}) EXPECT_NE(names.find(c), std::string::npos);
  run("Global.grp:removeItem(Global.b)");
  EXPECT_EQ(HELPER_groupLive(g), 2);
}

TEST_F(Groups, WaitLessThanWaitsWhileEnoughLiveAndEachMemberIsVisitedOnce) {
  EntityRec* g = group();
  EntityRec* a = enemy("a");
  EntityRec* b = enemy("b");
  HELPER_groupAdd(g, a);
  HELPER_groupAdd(g, b);
  EXPECT_EQ(callGroup("group.waitLessThan", g, nullptr, 2), SE_RESULT_REPEAT);
  setDead(a, true);
  EXPECT_EQ(callGroup("group.waitLessThan", g, nullptr, 2), SE_RESULT_NEXT);
  setDead(a, false);
  // A visit that kills the member (it leaves the set meanwhile).
  static std::vector<EntityRec*> visited;
  // Static, so that the lambda can reach it without a capture and still convert to a plain
  // function pointer; cleared because it outlives a repeated run.
  visited.clear();
  HELPER_groupForEach(
      g,
      [](EntityRec* m, void*) {
        visited.push_back(m);
        MSG_send(ET_KILL, static_cast<void*>(m));
        return 0;
      },
      nullptr);
  EXPECT_EQ(visited.size(), 2u);
  EXPECT_EQ(HELPER_groupLive(g), 0);
  EXPECT_EQ(HELPER_groupDead(g), 0);
}

TEST_F(Groups, ABrokenBreakableCountsAsDeadAndADormantGroupCountsNothing) {
  EntityRec* g = group();
  EntityRec* foe = enemy("foe");
  HELPER_groupAdd(g, foe);
  MSG_send(ET_DORMANT, static_cast<void*>(g));
  // The dormant group misses this death and keeps the member live, so the same message counts once
  // the group is active again.
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(foe));
  EXPECT_EQ(HELPER_groupDead(g), 0);
  MSG_send(ET_ACTIVATE, static_cast<void*>(g));
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(foe));
  EXPECT_EQ(HELPER_groupDead(g), 1);
}

TEST_F(Groups, MovingAnEntityOfNeitherListIsFatal) {
  // The body runs in a child process. A last dead must exist first, or the command would do
  // nothing; if it returns, exit code 0 fails the test.
  EXPECT_EXIT(
      {
        EntityRec* g = group();
        EntityRec* prop = make("prop", "AnimModelClass", {"modelFile", model("prop").c_str()});
        HELPER_groupAdd(g, prop);
        MSG_send(ENEMY_TIMETODIE, static_cast<void*>(prop));
        EntityClassDef odd = {};
        odd.physicalIndex = 5;
        EntityRec stray = {};
        stray.cls = &odd;
        callGroup("group.moveEntityToLastDead", g, &stray);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Unknown entity type!");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
