// EnemyLib's functions in their order and their resource, spawn and corpse
// calls, and the enemy. commands flush, killAll and bixHack.
#include <gtest/gtest.h>

#include "enemies/core/corpses.h"
#include "enemies/res/res_fixture.h"
#include "game/combat/fight.h"
#include "script/se/command.h"

namespace EMBER_TEST_FILE {

namespace {

using restest::g_rec;

void libFakeLoad(int32_t argument, int32_t group) {
  g_rec->calls.push_back(restest::text("load", argument, group));
  ENEMY_typeResources(ENEMY_TYPE_SWORDMAN)->groups[group].present = 1;
}
void libFakeRelease(int32_t group) {
  g_rec->calls.push_back(restest::text("release", group, 0));
  ENEMY_typeResources(ENEMY_TYPE_SWORDMAN)->groups[group].present = 0;
}

using EnemyLibrary = ResUp;

// Checks sample positions in the name list, the last one included, and then asks the script side
// whether every listed name is really a function.
TEST_F(EnemyLibrary, HasItsThirtyThreeFunctionsInOrder) {
  int32_t count = 0;
  const char* const* names = ENEMY_libNames(&count);
  ASSERT_EQ(33, count);
  EXPECT_STREQ("setAttackSequence", names[0]);
  EXPECT_STREQ("preLoad", names[3]);
  EXPECT_STREQ("initAnimSounds", names[15]);
  EXPECT_STREQ("runKillingMove", names[26]);
  EXPECT_STREQ("deathSetCurrentAsDefault", names[32]);
  for (int32_t i = 0; i < count; ++i) {
    const std::string code = std::string("assert(type(EnemyLib.") + names[i] + ") == 'function')";
    EXPECT_EQ(0, run(code.c_str())) << names[i];
  }
  // A second registration changes nothing.
  ENEMY_registerLib();
  EXPECT_EQ(0, run("assert(EnemyLib.flushAll)"));
}

// The two spellings of the class name show that the lookup ignores case. The 3 reaches the loader
// as its argument for groups 0 to 2, and the flush given 1 starts at group 1 and leaves group 0
// alone.
TEST_F(EnemyLibrary, PreloadAndFlushReachTheTypeGroups) {
  ENEMY_setTypeCallbacks(ENEMY_TYPE_SWORDMAN, libFakeLoad, libFakeRelease);
  ASSERT_EQ(0, run("EnemyLib.preLoad('swordmanclass', 3, 1)"));
  EXPECT_EQ((std::vector<std::string>{"load(3,0)", "load(3,1)", "load(3,2)"}), rec_.calls);
  rec_.calls.clear();
  ASSERT_EQ(0, run("EnemyLib.flush('SwordmanClass', 1)"));
  EXPECT_EQ((std::vector<std::string>{"release(1,0)", "release(2,0)"}), rec_.calls);
  rec_.calls.clear();
  ASSERT_EQ(0, run("EnemyLib.flushAll(0)"));
  EXPECT_EQ(6u, rec_.calls.size());
}

// Each call is followed by a look at the loaded flags, so the steps depend on their order: ss_b is
// still loaded from its own preload when the group preload brings ss_a back.
TEST_F(EnemyLibrary, SpawnFunctionsPreloadAndFlushRecords) {
  ASSERT_EQ(0, run("EnemyLib.addSpawnAnimName('SwordmanClass', '$(GLOBAL)/chars/swordman/swordman_idle.ANI', "
                   "'ss_a', 1)\n"
                   "EnemyLib.addSpawnAnimName('SwordmanClass', '$(GLOBAL)/chars/swordman/swordman_walk.ANI', "
                   "'ss_b', 2)\n"));
  EnemySpawnAnim* a = ENEMY_findSpawnAnim("ss_a");
  EnemySpawnAnim* b = ENEMY_findSpawnAnim("ss_b");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(0, run("EnemyLib.preLoadSpawnName('ss_a')"));
  EXPECT_EQ(1, a->loaded);
  EXPECT_EQ(0, b->loaded);
  ASSERT_EQ(0, run("EnemyLib.preLoadSpawn('SwordmanClass', 'x', 'ss_b', 0)"));
  EXPECT_EQ(1, b->loaded);
  ASSERT_EQ(0, run("EnemyLib.flushSpawn('ss_a')"));
  EXPECT_EQ(0, a->loaded);
  ASSERT_EQ(0, run("EnemyLib.preLoadSpawnGroup('SwordmanClass')"));
  EXPECT_EQ(1, a->loaded);
  ASSERT_EQ(0, run("EnemyLib.flushSpawnGroup('SwordmanClass')"));
  EXPECT_EQ(0, a->loaded + b->loaded);
  // Everything was flushed just before, so the group is loaded again to give flushAllSpawns
  // something to do.
  ASSERT_EQ(0, run("EnemyLib.preLoadSpawnGroup('SwordmanClass') EnemyLib.flushAllSpawns()"));
  EXPECT_EQ(0, a->loaded + b->loaded);
}

TEST_F(EnemyLibrary, CorpseSettingsAreSetAndRead) {
  ASSERT_EQ(0, run("EnemyLib.setDeathCullTime(9) EnemyLib.setMaximumOnScreen(3)\n"
                   "EnemyLib.setDeathCullDistance(2.5) EnemyLib.setAutoCleanUp(0)\n"
                   "EnemyLib.setDeathOnScreenPurge(0) EnemyLib.setDeathCullType(2) EnemyLib.setDeathCullNumbers(5)\n"
                   "assert(EnemyLib.getDeathCullTime() == 9)\n"
                   "assert(EnemyLib.getMaximumOnScreen() == 3)\n"
                   "assert(EnemyLib.getDeathCullDistance() == 2.5)\n"
                   "assert(EnemyLib.getAutoCleanUpState() == 0)\n"
                   "assert(EnemyLib.getDeathOnScreenPurge() == 0)\n"));
  // These two are read straight from the settings structure; the others go through the script's
  // own getters above.
  EXPECT_EQ(2, ENEMY_deathSettings()->type);
  EXPECT_EQ(5, ENEMY_deathSettings()->numbers);
  // The default of 4 differs from the 9 set earlier, so a restore that did nothing would fail.
  ASSERT_EQ(0, run("EnemyLib.deathRestoreDefaults() assert(EnemyLib.getDeathCullTime() == 4)"));
}

// Takes the command through three situations: group absent, group in use by a living swordsman,
// and that swordsman's death, which carries out the flush that was only marked.
TEST_F(EnemyLibrary, FlushCommandFlushesOrMarksGroupZero) {
  ENEMY_setTypeCallbacks(ENEMY_TYPE_SWORDMAN, libFakeLoad, libFakeRelease);
  SeArg arg = {};
  arg.letter = 'S';
  arg.v.s = "SwordmanClass";
  // Nothing while group 0 is absent.
  ENEMY_cmdFlush(&arg, 1);
  EXPECT_TRUE(rec_.calls.empty());
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  // Creating the swordsman may already have called the loader, so the record is emptied to leave
  // just what the command causes.
  rec_.calls.clear();
  ENEMY_cmdFlush(&arg, 1);
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(1, ENEMY_typeResources(ENEMY_TYPE_SWORDMAN)->groups[0].flushPending);
  kill(e);
  EXPECT_EQ(6u, rec_.calls.size());
}

// The unknown class comes first, with an upkeep of its own, so that a wrongly killed swordsman
// would be gone by the first check.
TEST_F(EnemyLibrary, KillAllCommandKillsTheClass) {
  EntityRec* a = swordsman("a");
  ASSERT_NE(a, nullptr);
  SeArg arg = {};
  arg.letter = 'S';
  arg.v.s = "NoSuchClass";
  ENEMY_cmdKillAll(&arg, 1);
  upkeep();
  EXPECT_NE(nullptr, ENTITY_findGlobal("a"));
  arg.v.s = "SwordmanClass";
  ENEMY_cmdKillAll(&arg, 1);
  upkeep();
  EXPECT_EQ(nullptr, ENTITY_findGlobal("a"));
}

std::vector<std::string> g_libCamera;
int libCameraHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  // The vector holds strings, so the text is copied and stays readable after the message is over.
  g_libCamera.push_back(static_cast<const char*>(MSG_argPtr(args, 0)));
  return 0;
}
int32_t g_libDamaged;
int libDamagedHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_libDamaged++;
  return 0;
}

// A damage message is left waiting in the queue, the command runs, and the queue is delivered
// afterwards. The handler must not hear of it.
TEST_F(EnemyLibrary, BixHackDropsWaitingFightMessagesRunsFeedbackAndHandsOverTheCamera) {
  g_libCamera.clear();
  g_libDamaged = 0;
  // Declared immediate, so the camera handler runs as soon as the message is sent and needs no
  // delivery step.
  MSG_declare("camera", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
  MSG_addHandler(libCameraHandler, "camera", 0);
  // Declared deferred here when the game's fight messages are not.
  if (!MSG_find(FMESS_DAMAGED)) MSG_declare(FMESS_DAMAGED, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  MSG_addHandler(libDamagedHandler, FMESS_DAMAGED, 0);
  const uint32_t modeBefore = MSG_getFlags(MSG_find(FMESS_DAMAGED)) & MSG_IMMEDIATE;
  // The test depends on this: an immediate message would reach the handler at the send, before the
  // command could drop it.
  ASSERT_EQ(0u, modeBefore);  // deferred
  MsgWord words[4] = {};
  MSG_sendArgs(FMESS_DAMAGED, words);
  ENEMY_cmdBixHack(nullptr, 0);
  msg_deliverQueued();
  EXPECT_EQ(0, g_libDamaged);
  // The command must leave the message deferred as it found it, or later damage would be handled
  // at a different moment.
  EXPECT_EQ(modeBefore, MSG_getFlags(MSG_find(FMESS_DAMAGED)) & MSG_IMMEDIATE);
  EXPECT_EQ((std::vector<int32_t>{15}), rec_.feedback);
  EXPECT_EQ((std::vector<std::string>{"script"}), g_libCamera);
  MSG_removeHandler(libDamagedHandler, FMESS_DAMAGED);
  MSG_removeHandler(libCameraHandler, "camera");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
