// Two bays of the enemy hall whose enemies fight in ways of their own, the
// whole program headless in a child process per case, the other bays'
// enemies deactivated (a test event) and the player's health refilled:
// - the champion Cyclops (second level), held back by the player's attacker
//   arbitration (the player's attack budget at 0), forces its charging
//   strike, gathers three charges with their sparks at the mace and the
//   crackle on its head, then closes in and releases the blast, which starts
//   its ring of sparks and hurts the player standing within its reach;
// - the four TheLost of bay 10, all after the player (its attack budget
//   raised to admit them together), which locks onto one:
//   the pack jumps away one by one (not awake for the fight, out of the
//   hits' way), waits hidden and lands back one by one, each going straight
//   into the ambush's two strikes.
// After the shut-down every named pool is back where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/encounter/hall_run.h"
#include "enemies/types/cyclops.h"
#include "enemies/types/lost.h"
#include "enemies/types/typeinfo.h"
#include "fx/particles/groups.h"
#include "game/combat/fight.h"
#include "game/main/gameentity.h"
#include "game/main/secommands.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "platform/headless/input.h"
#include "render/resources/model.h"
#include "shell/core/blocklist.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

const int32_t kPackHallBays = 11;
const int32_t kPackMostInABay = 4;
// The game clock's ms follow the real clock while a frame's step is fixed:
// the frames a case takes depend on the machine's pace, its game ms do not.
const int32_t kPackFrameLimit = 30000;
// The blast's reach from the Cyclops's root, and the hurt it does a player.
const float kBlastReach = 5.0f;
const float kBlastHurt = 1.0f;
// Nearer than this the player stops stepping toward the held-back Cyclops.
const float kStandOff = 3.0f;
// The pack's pace: one enemy hides or lands per this many ms at the most;
// the frames read the game clock a little after the enemies' think steps
// did, by up to about a frame's real time.
const uint32_t kPackStepMs = 100;
const uint32_t kPackSlackMs = 40;
// The player's attack budget in the pack's bay: room for four TheLost.
const float kPackBudget = 4.0f;

std::string packEnemy(int32_t bay, int32_t k) { return "EN00_bay" + std::to_string(bay) + "_" + std::to_string(k); }

// A particle group started on a matrix, as the game's effect slot saw it.
struct StartedFx {
  std::string group;
  const MTX* at;
};

// One TheLost of the pack, as the frames saw it.
struct PackMember {
  uint32_t hideMs = 0;      // game ms it entered the hide state
  uint32_t landMs = 0;      // ... the reappear state
  bool hid = false;
  bool waitedHidden = false;  // it reached the hidden state
  bool offTheFight = true;    // while hiding: never awake, always out of the hits' way
  bool landed = false;
  bool ambush = false;  // after landing its next attack was the ambush's
};

struct PackRun {
  int32_t frames = 0;
  bool started = false;   // the bay's set-up was done
  bool poisoned = false;  // the entity list poisons its freed records
  std::vector<StartedFx> fx;
  int32_t stopAt = -1;  // the frame the run ends at
  // The Cyclops.
  bool heldBack = false;          // its attack was refused
  bool forcedCharge = false;      // it forced the champion's charging strike
  bool forcedCloseIn = false;     // ... the close-in with its discharge
  int32_t mostCharges = 0;        // the highest count of charges
  bool lapsed = false;            // the crackle ran out with fewer than three charges kept
  int32_t blastFrame = -1;        // the frame of the blast's effect
  float blastDistance = -1.0f;    // the player's distance from the Cyclops then
  std::vector<int32_t> hurtFrames;  // frames the Cyclops hurt the player by the blast's amount
  bool resetByBlast = false;      // the charges were gone after the blast
  size_t fxSeen = 0;              // the started effects already placed
  std::set<std::string> onMace, onHead;  // effects started on the mace's or the head's matrix
  // The pack.
  PackMember members[kPackMostInABay];
  int32_t crowdAtFirstHide = -1;  // admitted enemies with a target the frame before the first hid
  bool locked = false;            // the player locked onto one of the pack
};
PackRun g_pack;
// The Cyclops of the case, while it stands.
EntityRec* g_cyclops = nullptr;

// The bay each case fights in and the enemies it keeps awake.
struct PackCase {
  const char* what;
  int32_t bay;
  int32_t awake;  // the bay's enemies kept active: 1 to this number
  float walkTo;   // the furthest the player walks ahead (+y) before the fight
  bool (*frame)(EntityRec* player, const MTX* at);  // false while the bay's enemies are not there
  std::string (*checks)();
};
const PackCase* g_packCase = nullptr;

// --- The game's effect slot, watched

void* (*g_addRefMatrix)(void*, const MTX*) = nullptr;
void* watchedAddRefMatrix(void* group, const MTX* m) {
  if (group) g_pack.fx.push_back({static_cast<PartGroup*>(group)->name, m});
  return g_addRefMatrix(group, m);
}

bool fxStarted(const char* group) {
  for (const StartedFx& s : g_pack.fx)
    if (s.group == group) return true;
  return false;
}

// --- The run

int onDamageInfo(MsgHandle, MsgHandlerHandle, MsgWord* args);

void packStop() {
  PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
  MSG_removeHandler(onDamageInfo, FMESS_DAMAGED_INFO);
  g_cyclops = nullptr;
  if (g_addRefMatrix && g_gameHooks.fx.PART_addRefMatrix == watchedAddRefMatrix)
    g_gameHooks.fx.PART_addRefMatrix = g_addRefMatrix;
  IV_stopRunning();
}

float groundDistance(const MTX* a, const MTX* b) {
  return a && b ? std::hypot(a->m[3][0] - b->m[3][0], a->m[3][1] - b->m[3][1]) : 1e9f;
}

// Every frame: the bay's set-up once, the health refill, then the case's
// script and watch.
int packFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_pack.frames;
  if (g_pack.frames >= kPackFrameLimit || (g_pack.stopAt >= 0 && g_pack.frames >= g_pack.stopAt)) {
    packStop();
    return 0;
  }
  if (!IV_mainState.inGameLoop) return 0;
  LocationBlock* block = nullptr;
  void* data = nullptr;
  if (!BE_findLocBlock(&block, &data, "Rome", "SoR", "EN00") || block->state != BE_STATE_ACTIVE) return 0;
  EntityRec* player = IV_getPlayer();
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  if (!m || !ENTITY_findGlobal(packEnemy(g_packCase->bay, 1).c_str())) return 0;
  if (!g_pack.started) {
    g_pack.started = true;
    if (IV_globals.entityList) {
      BLOCKLIST_setPoisonFree(IV_globals.entityList->blocks, 1);
      g_pack.poisoned = true;
    }
    for (int32_t b = 1; b <= kPackHallBays; ++b)
      for (int32_t k = 1; k <= kPackMostInABay; ++k)
        if (b != g_packCase->bay || k > g_packCase->awake)
          if (EntityRec* other = ENTITY_findGlobal(packEnemy(b, k).c_str())) MSG_send(ENEMY_DEACTIVATE, other);
    g_addRefMatrix = g_gameHooks.fx.PART_addRefMatrix;
    g_gameHooks.fx.PART_addRefMatrix = watchedAddRefMatrix;
    MSG_addHandler(onDamageInfo, FMESS_DAMAGED_INFO, MSG_HANDLER_RAW);
  }
  // The test's refill keeps the player alive through the fight.
  GameEntityExt* px = GAME_ext(player);
  if (px->health < 0.3f * px->maxHealth) px->health = px->maxHealth;
  if (!g_packCase->frame(player, m)) PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
  return 0;
}

void runPack() {
  std::string failures;
  if (hallrun::run(packFrame, wholerun::mainKeepingPools) != 0) failures += "status\n";
  if (!g_pack.poisoned) failures += "the entity list was never reached\n";
  if (g_pack.stopAt < 0) failures += "the case did not come to its end within the frames\n";
  failures += g_packCase->checks();
  failures += wholerun::endChecks(wholerun::g_poolDifferences);
  wholerun::endRun(failures);
}

// Walks the player ahead into the bay while `ahead`, else toward a point
// once it is further than `near` from it, else stands.
void packSteer(const MTX* m, bool ahead, const MTX* toward, float near) {
  if (ahead && m->m[3][1] < g_packCase->walkTo)
    PF_headlessPadSetAxes(0, 32768, 0, 32768, 32768);
  else if (toward && groundDistance(m, toward) > near)
    wholerun::pushToward(m, toward->m[3][0], toward->m[3][1]);
  else
    PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
}

// --- The Cyclops

HX_MTXLINK* cyclopsNode(const char* name) {
  HX_MODEL* model = g_cyclops ? GAME_ext(g_cyclops)->model : nullptr;
  return model && name ? MODEL_findLink(model, name) : nullptr;
}

// Where the effects started since the last frame stand: on the mace (the
// first tracked point's node) or the head of the Cyclops's rig.
void placeCyclopsFx() {
  const EnemyTypeRig& rig = CYCLOPS_info.rig;
  HX_MTXLINK* mace = cyclopsNode(rig.tracked[0].node);
  HX_MTXLINK* head = cyclopsNode(rig.head);
  for (; g_pack.fxSeen < g_pack.fx.size(); ++g_pack.fxSeen) {
    const StartedFx& s = g_pack.fx[g_pack.fxSeen];
    if (mace && s.at == &mace->world) g_pack.onMace.insert(s.group);
    if (head && s.at == &head->world) g_pack.onHead.insert(s.group);
  }
}

// The blast's hurt: a hit of its amount from the Cyclops to the player.
int onDamageInfo(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (g_cyclops && MSG_argPtr(args, 2) == g_cyclops && MSG_argPtr(args, 0) == IV_getPlayer() &&
      MSG_argFloat(args, 1) == kBlastHurt)
    g_pack.hurtFrames.push_back(g_pack.frames);
  return 0;
}

bool cyclopsFrame(EntityRec* player, const MTX* m) {
  EntityRec* e = ENTITY_findGlobal(packEnemy(g_packCase->bay, 1).c_str());
  EnemyDataBlock* d = e ? ENEMY_data(e) : nullptr;
  const MTX* at = e ? IV_getEntityMatrix(e) : nullptr;
  if (!d || !at) return false;
  g_cyclops = e;
  placeCyclopsFx();
  // Every attack asked of the player is refused: the Cyclops is held back.
  PLAYER_data(player)->maxAttackWeight = 0.0f;
  if (GAME_ext(e)->gameFlags & ENEMY_GF_NOT_ATTACKER) g_pack.heldBack = true;
  if (d->chosen == &CYCLOPS_championSequence) g_pack.forcedCharge = true;
  if (d->chosen == &CYCLOPS_closeInSequence) g_pack.forcedCloseIn = true;
  const CyclopsCharge* c = CYCLOPS_charge(e);
  if (c) {
    g_pack.mostCharges = std::max(g_pack.mostCharges, c->count);
    if (!c->charged && c->count > 0 && c->count < 3) g_pack.lapsed = true;
  }
  // The blast, seen in the frame its ring of sparks started.
  if (g_pack.blastFrame < 0 && fxStarted("CycAreaEffect")) {
    g_pack.blastFrame = g_pack.frames;
    g_pack.blastDistance = groundDistance(m, at);
    g_pack.resetByBlast = c && c->count == 0 && !c->charged;
    g_pack.stopAt = g_pack.frames + 10;
  }
  const bool targeted = ENEMY_refGet(&d->target) == player;
  packSteer(m, !targeted, targeted ? at : nullptr, kStandOff);
  return true;
}

std::string cyclopsChecks() {
  std::string out;
  auto onMace = [](const char* group) { return g_pack.onMace.count(group) != 0; };
  if (!g_pack.heldBack) out += "the Cyclops was never held back\n";
  if (!g_pack.forcedCharge) out += "the held-back champion never forced its charging strike\n";
  if (g_pack.mostCharges != 3) out += "charges gathered: " + std::to_string(g_pack.mostCharges) + "\n";
  if (!g_pack.lapsed) out += "the crackle of one or two charges never lapsed\n";
  if (!g_pack.forcedCloseIn) out += "the fully charged Cyclops never closed in\n";
  if (!onMace("CycHit") || !onMace("CycWeapon")) out += "no charge's sparks at the mace\n";
  if (!g_pack.onHead.count("CycCharged")) out += "no crackle on the head\n";
  if (g_pack.blastFrame < 0) {
    out += "no blast\n";
  } else {
    if (!onMace("CycAreaEffect")) out += "the blast's ring not at the mace\n";
    if (!g_pack.resetByBlast) out += "the charges outlived the blast\n";
    if (g_pack.blastDistance >= kBlastReach)
      out += "the player stood " + std::to_string(g_pack.blastDistance) + " away at the blast\n";
    else if (std::none_of(g_pack.hurtFrames.begin(), g_pack.hurtFrames.end(),
                          [](int32_t f) { return std::abs(f - g_pack.blastFrame) <= 1; }))
      out += "the blast did not hurt the player " + std::to_string(g_pack.blastDistance) + " away\n";
  }
  return out;
}

// --- TheLost

bool hiding(const EnemyDataBlock* d) { return d->state == LOST_hideState || d->state == LOST_hiddenState; }

bool lostFrame(EntityRec* player, const MTX* m) {
  // The player's attack budget admits the whole pack at once (a level
  // script may raise it so): the crowd the ambush waits for.
  PLAYER_data(player)->maxAttackWeight = kPackBudget;
  const uint32_t now = TIME_getGameMs();
  int32_t targeting = 0, hidden = 0, landed = 0;
  const MTX* nearest = nullptr;
  for (int32_t k = 0; k < kPackMostInABay; ++k) {
    EntityRec* e = ENTITY_findGlobal(packEnemy(g_packCase->bay, k + 1).c_str());
    EnemyDataBlock* d = e ? ENEMY_data(e) : nullptr;
    if (!d) return false;
    PackMember& p = g_pack.members[k];
    if (ENEMY_refGet(&d->target) == player) ++targeting;
    if (d->relation & ENEMY_REL_LOCK) g_pack.locked = true;
    if (hiding(d) && !p.hid) {
      p.hid = true;
      p.hideMs = now;
      if (g_pack.crowdAtFirstHide < 0) g_pack.crowdAtFirstHide = g_enemy.counters.lastTargeting;
    }
    if (hiding(d) && ((GAME_ext(e)->gameFlags & ENEMY_GF_AWAKE) || !(d->status & ENEMY_ST_KILL_PENDING)))
      p.offTheFight = false;
    if (d->state == LOST_hiddenState) p.waitedHidden = true;
    if (d->state == LOST_reappearState && p.hid && !p.landed) {
      p.landed = true;
      p.landMs = now;
    }
    if (p.landed && d->chosen == &LOST_ambushSequence) p.ambush = true;
    hidden += p.hid ? 1 : 0;
    landed += p.ambush ? 1 : 0;
    const MTX* at = IV_getEntityMatrix(e);
    if (at && (!nearest || groundDistance(m, at) < groundDistance(m, nearest))) nearest = at;
  }
  // The wave is over once every hider has landed into its ambush.
  if (g_pack.stopAt < 0 && hidden > 2 && landed == hidden) g_pack.stopAt = g_pack.frames + 30;
  // In among the pack until enough of it is after the player, then locked on.
  const bool crowd = targeting > 2;
  packSteer(m, !crowd, nearest, kStandOff);
  // Pressed afresh until the lock takes (a press finds no lockable target
  // while the pack is still coming), then held.
  const bool lockMode = (GAME_ext(player)->gameFlags & PLAYER_GF_LOCK_MODE) != 0;
  PF_headlessPadSetButton(0, hallrun::kPadLock, crowd && (lockMode || (g_pack.frames / 4) % 2 == 0) ? 1 : 0);
  return true;
}

std::string lostChecks() {
  std::string out;
  if (!g_pack.locked) out += "the player never locked onto one of the pack\n";
  std::vector<uint32_t> hides, lands;
  for (int32_t k = 0; k < kPackMostInABay; ++k) {
    const PackMember& p = g_pack.members[k];
    const std::string who = "TheLost " + std::to_string(k + 1);
    if (!p.hid) continue;
    hides.push_back(p.hideMs);
    if (!p.offTheFight) out += who + " was in the fight while hiding\n";
    if (!p.waitedHidden) out += who + " never waited hidden\n";
    if (!p.landed) out += who + " never landed\n";
    if (!p.ambush) out += who + " did not go into the ambush's strikes\n";
    if (p.landed) lands.push_back(p.landMs);
  }
  if (hides.size() < 3) out += std::to_string(hides.size()) + " of the pack hid\n";
  if (g_pack.crowdAtFirstHide <= 2)
    out += "the wave started with " + std::to_string(g_pack.crowdAtFirstHide) + " admitted enemies after the player\n";
  // One by one: the hides, and the landings after the last hide.
  for (std::vector<uint32_t>* times : {&hides, &lands}) {
    std::sort(times->begin(), times->end());
    for (size_t i = 1; i < times->size(); ++i)
      if ((*times)[i] - (*times)[i - 1] + kPackSlackMs < kPackStepMs)
        out += "two of the pack moved " + std::to_string((*times)[i] - (*times)[i - 1]) + " ms apart\n";
  }
  if (!hides.empty() && !lands.empty() && lands.front() <= hides.back()) out += "one landed before the last hid\n";
  return out;
}

// --- The cases

const PackCase kPackCases[] = {
    {"ChampionCyclopsChargesAndBlasts", 5, 1, 52.0f, cyclopsFrame, cyclopsChecks},
    {"TheLostHideAndLandAsAPack", 10, 4, 112.0f, lostFrame, lostChecks},
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.what; }

class HallPacks : public WholeRun, public testing::WithParamInterface<PackCase> {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_pack = PackRun();
  }
};

TEST_P(HallPacks, TheBaysEnemiesFightAsTheirKindDoesAndTheEndLeavesNothing) {
  g_packCase = &GetParam();
  EXPECT_EXIT(runPack(), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Hall, HallPacks, testing::ValuesIn(kPackCases),
                         [](const testing::TestParamInfo<PackCase>& info) { return std::string(info.param.what); });

}  // namespace

}  // namespace EMBER_TEST_FILE
