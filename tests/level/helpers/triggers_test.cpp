// Triggers' own messages, the been-triggered mark, and death triggers.
#include <gtest/gtest.h>

#include "enemies/core/enemy.h"
#include "level/helpers/helper_fixture.h"
#include "script/se/command.h"

namespace EMBER_TEST_FILE {

namespace {

// Checks triggers through their message, script commands and script handlers, without moving
// anything through a volume. Messages reach the fixture's vector through g_trgSent, while
// jumpCommand calls an event command directly and hands back its result code. Death triggers are
// driven by sending ENEMY_TIMETODIE by hand, so no enemy has to be fought.
std::vector<EntityRec*>* g_trgSent = nullptr;
int trgRecord(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_trgSent->push_back(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

class Triggers : public HelperUp {
 protected:
  void SetUp() override {
    g_trgSent = &sent_;
    HelperUp::SetUp();
  }
  void TearDown() override {
    HelperUp::TearDown();
    g_trgSent = nullptr;
  }
  // Builds the arguments an event would pass: the entity, then optionally a label. The type text
  // and the count both follow withLabel, so they agree with each other.
  int32_t jumpCommand(const char* name, EntityRec* e, bool withLabel) {
    SeArg args[2] = {};
    args[0].letter = 'E';
    args[0].v.p = e;
    args[1].letter = 'L';
    args[1].v.i = 9;
    SeCall call = {};
    call.argTypes = withLabel ? "EL" : "E";
    return SE_callCommand(SE_findCommand(name), args, withLabel ? 2 : 1, &call);
  }
  std::vector<EntityRec*> sent_;
};

TEST_F(Triggers, ATriggerOwnsAMessageNamedAfterItsSerialAndKeepsItWhole) {
  EntityRec* t = make("t", "TriggerClass");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(HELPER_base(t)->kind, HELPER_KIND_TRIGGER);
  const std::string name = "TRIGGER" + std::to_string(t->serial);
  EXPECT_EQ(TRIGGER_messageName(t), name);
  ASSERT_NE(MSG_find(name.c_str()), nullptr);
  run("triggerMessage = Global.t.message");
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "triggerMessage");
  EXPECT_EQ(std::string(lua_tostring(L, -1)), name);
  lua_pop(L, 1);
  SCRIPT_unlock();
  char whole[TRIGGER_MESSAGE_CHARS];
  TRIGGER_formMessage(whole, 4294967295u);
  // The largest 32-bit serial: 7 letters and 10 digits, so the buffer needs 18 characters with the
  // terminator.
  EXPECT_STREQ(whole, "TRIGGER4294967295");
  // Freed, the message goes.
  MSG_send(ET_KILL, t);
  upkeep();
  EXPECT_EQ(MSG_find(name.c_str()), nullptr);
}

TEST_F(Triggers, HasBeenTriggeredJumpsAfterSetBeenTriggered) {
  EntityRec* t = make("t", "TriggerClass");
  // Without the mark the command goes on to the next one even though a label is given; the same
  // call jumps once the mark is set.
  EXPECT_EQ(jumpCommand("trigger.hasBeenTriggered", t, true), SE_RESULT_NEXT);
  EXPECT_EQ(jumpCommand("trigger.setBeenTriggered", t, false), SE_RESULT_NEXT);
  EXPECT_EQ(jumpCommand("trigger.hasBeenTriggered", t, true), SE_RESULT_JUMP);
  EXPECT_TRUE(HELPER_base(t)->flags & HELPER_TRIGGERED);
}

TEST_F(Triggers, AScriptHandlerAddedWithAddHandlerReceivesTheEntity) {
  EntityRec* t = make("t", "TriggerClass");
  EntityRec* foe = enemy("foe");
  ASSERT_TRUE(t && foe);
  // The handler gets the message first and the entity second, and writes "none" when no entity
  // comes.
  run("function trgOn(m, e) trgName = e and e.name or \"none\" end\nGlobal.t:addHandler(trgOn)");
  TRIGGER_fire(t, foe);
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "trgName");
  EXPECT_STREQ(lua_tostring(L, -1), "foe");
  lua_pop(L, 1);
  SCRIPT_unlock();
}

// The count 2.9 acts as 2. The outsider is not in the group and does not count, a is the first
// death, b the second and the one reported, and c comes after the trigger has fired.
TEST_F(Triggers, ADeathTriggerOf2Point9FiresOnTheSecondDeathOnce) {
  EntityRec* g = make("grp", "Group");
  EntityRec* a = enemy("a");
  EntityRec* b = enemy("b");
  EntityRec* c = enemy("c");
  EntityRec* outsider = enemy("outsider");
  for (EntityRec* m : {a, b, c}) HELPER_groupAdd(g, m);
  EntityRec* t = make("dt", "DeathTriggerClass", {"numToDie", "2.9", "group", "grp"});
  ASSERT_NE(t, nullptr);
  MSG_addHandler(trgRecord, TRIGGER_messageName(t), 0);
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(outsider));
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(a));
  EXPECT_TRUE(sent_.empty());
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(b));
  EXPECT_EQ(sent_, std::vector<EntityRec*>{b});
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(c));
  EXPECT_EQ(sent_.size(), 1u);
  // A count of nothing never fires.
  EntityRec* never = make("never", "DeathTriggerClass", {"numToDie", "0", "group", "grp"});
  MSG_addHandler(trgRecord, TRIGGER_messageName(never), 0);
  // The first trigger is still listening here, so an unchanged size of 1 also shows that it stays
  // spent.
  MSG_send(ENEMY_TIMETODIE, static_cast<void*>(a));
  EXPECT_EQ(sent_.size(), 1u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
