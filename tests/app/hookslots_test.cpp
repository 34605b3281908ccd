// The records through which the game and the enemies call upward, as the
// program installs them: after the game's own installers every slot holds a
// body of the area that owns it, except the few listed below, which keep the
// neutral answer on purpose. A slot that an installer forgets fails here by
// name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "enemies/core/steps.h"
#include "game/hooks/hooks.h"
#include "shell/sys/startup.h"

namespace EMBER_TEST_FILE {

namespace {

// The slots that stay neutral in the installed game on purpose, each with a
// line on why doing nothing is the game's answer there. None at present.
const std::set<std::string> kNeutralOnPurpose = {};

// Collects the names of the slots of a record that still hold the neutral
// answer.
#define SLOT_IF_NEUTRAL(ret, name, params) \
  if (rec.name == HookNeutral<ret(*) params>::call) out->push_back(#name);

void neutralEnemySlots(const GameEnemyHooks& rec, std::vector<std::string>* out) { GAME_ENEMY_SLOTS(SLOT_IF_NEUTRAL) }
void neutralLevelSlots(const GameLevelHooks& rec, std::vector<std::string>* out) { GAME_LEVEL_SLOTS(SLOT_IF_NEUTRAL) }
void neutralFxSlots(const GameFxHooks& rec, std::vector<std::string>* out) { GAME_FX_SLOTS(SLOT_IF_NEUTRAL) }
void neutralUiSlots(const GameUiHooks& rec, std::vector<std::string>* out) { GAME_UI_SLOTS(SLOT_IF_NEUTRAL) }
void neutralFrontSlots(const GameFrontHooks& rec, std::vector<std::string>* out) { GAME_FRONT_SLOTS(SLOT_IF_NEUTRAL) }

// The enemy core's steps, slot by slot; the size check below catches a step
// added to the record but not to this list.
#define ENEMY_STEP_LIST(X)                                                                                      \
  X(takeDamage) X(applyRequests) X(roar) X(updateTarget) X(updateMove) X(decide) X(alertOthers) X(chooseAttack) \
  X(updateRoute) X(groundProbes) X(reclaimNode) X(reseat) X(corpseCull) X(effectsOn) X(effectsOff)            \
  X(effectsCreate) X(effectsFree) X(variantEffect) X(loadGroup) X(useGroup) X(selectSoundBank)                \
  X(chooseKillingMove) X(setModel) X(spawnWithAnim) X(corpseForget) X(diemosForgetCorpse) X(corpseAdd)        \
  X(turn) X(turnToTarget) X(testAttack) X(routeDirection) X(bindAnimSounds) X(spawnEffect) X(deathEffects)    \
  X(queueRoarSound) X(releaseNode) X(pullStep) X(freeResources) X(fetterRecordHit)
#define COUNT_STEP(name) +1
static_assert(sizeof(EnemySteps) == (0 ENEMY_STEP_LIST(COUNT_STEP)) * sizeof(void (*)()),
              "every step of EnemySteps is in ENEMY_STEP_LIST");
#define STEP_IF_NEUTRAL(name)                                                                 \
  if (!g_enemySteps.name || g_enemySteps.name == HookNeutral<decltype(EnemySteps::name)>::call) \
    out->push_back("step " #name);

void neutralSteps(std::vector<std::string>* out) { ENEMY_STEP_LIST(STEP_IF_NEUTRAL) }

class InstalledHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    GAME_clearHooks();
    steps_ = g_enemySteps;
    ENEMY_resetSteps();
    start_ = APP_gameStartHooks();
    APP_installGame(start_);
  }
  void TearDown() override {
    SYS_setGameHooks(nullptr);
    GAME_clearHooks();
    g_enemySteps = steps_;
  }

  static std::vector<std::string> neutralSlots() {
    std::vector<std::string> out;
    neutralEnemySlots(g_gameHooks.enemies, &out);
    neutralLevelSlots(g_gameHooks.level, &out);
    neutralFxSlots(g_gameHooks.fx, &out);
    neutralUiSlots(g_gameHooks.ui, &out);
    neutralFrontSlots(g_gameHooks.front, &out);
    neutralSteps(&out);
    return out;
  }

  EnemySteps steps_ = {};
  SysGameHooks start_ = {};
};

TEST_F(InstalledHooks, EverySlotCalledUpwardHasItsAreasBody) {
  std::vector<std::string> unfilled;
  for (const std::string& name : neutralSlots())
    if (!kNeutralOnPurpose.count(name)) unfilled.push_back(name);
  std::string list;
  for (const std::string& name : unfilled) list += name + "\n";
  EXPECT_TRUE(unfilled.empty()) << "slots left at the neutral answer:\n" << list;
}

}  // namespace

#undef SLOT_IF_NEUTRAL
#undef ENEMY_STEP_LIST
#undef COUNT_STEP
#undef STEP_IF_NEUTRAL

}  // namespace EMBER_TEST_FILE
