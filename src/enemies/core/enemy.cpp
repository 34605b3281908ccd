// The enemy class: registration, messages and handlers, creation and free,
// the per-frame think, physics and brains callbacks and the frame list of
// enemies to animate after every action callback.
#include "enemies/core/enemy.h"

#include <cstring>
#include <strings.h>

#include "enemies/ai/route.h"
#include "enemies/core/corpses.h"
#include "enemies/core/states.h"
#include "enemies/core/steps.h"
#include "enemies/effects/effects.h"
#include "enemies/res/enemylib.h"
#include "enemies/res/resources.h"
#include "enemies/res/sounds.h"
#include "enemies/res/spawnanims.h"
#include "enemies/types/lost.h"
#include "enemies/types/typeinfo.h"
#include "game/anim/animtable.h"
#include "game/combat/arbitration.h"
#include "game/combat/contact.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

// Runs the life of an enemy: class registration, data block, per-frame callbacks and release.
// ENEMY_think picks one of four ways to think from the status bits, runs the current state
// function and queues the enemies that need a full pose. ENEMY_runFrameList then poses the queue
// in one go on the last pass of the action message, while ENEMY_physics and ENEMY_brains handle
// collision and the relation to the player. Much of the work goes through the g_enemySteps table.
// g_enemy holds the shared state: the base state table, the frame list and the counters.
EnemyModuleState g_enemy;

namespace {

// The index is the type id, so the order must match the ENEMY_TYPE values; lookups go both ways
// through this table.
const char* const kTypeClasses[ENEMY_TYPE_COUNT] = {
    "AxemanClass",        "SwordmanClass",         "TwoSwordsClass",        "CyclopsClass",
    "TridentGirlClass",   "GimpClass",             "TheLostClass",          "SpartoiSwordClass",
    "SpartoiTridentClass", "SpartoiTwoSwordsClass", "SpartoiCyclopsClass",  "SpartoiAxemanClass",
    "FetterClass",        "FuryClass",             "TalosClass",            "DummyClass"};

// The character scripts class init runs, in their order.
const char* const kCharacterScripts[] = {
    "$(GLOBAL)/Chars/Skeletons/BigAxemanskel.lua",   "$(GLOBAL)/Chars/SwordMan/SwordMan.lua",
    "$(GLOBAL)/Chars/Skeletons/SpartoiSword.lua",    "$(GLOBAL)/Chars/Skeletons/Spartoi2Swords.lua",
    "$(GLOBAL)/Chars/Skeletons/cyclopsskel.lua",     "$(GLOBAL)/Chars/BigAxeman/Axeman.lua",
    "$(GLOBAL)/Chars/Albinos_lost/Albino.lua",       "$(GLOBAL)/Chars/Cyclops/Cyclops.lua",
    "$(GLOBAL)/Chars/agent_phobos/agphobos.lua",     "$(GLOBAL)/Chars/2swordguy/2swordguy.lua",
    "$(GLOBAL)/Chars/Gimp/gimp.lua",                 "$(GLOBAL)/Chars/SwordMan/SwordManShade.lua",
    "$(GLOBAL)/Chars/BigAxeman/AxemanShade.lua",     "$(GLOBAL)/Chars/2swordguy/2swordguyShade.lua",
    "$(GLOBAL)/Chars/Albinos_Lost/AlbinoShade.lua",  "$(GLOBAL)/Chars/Skeletons/cyclopsskelShade.lua"};

const int32_t kWaitLookMs = 2000;
const uint32_t kWatchedMask = 0x30000;
const uint32_t kTauntWaitMs = 30000;
// The push flag of an animation node (the roar's push).
const uint32_t kNodePushFlag = 0x40000;

// ENEMY_data relies on this test before it treats classData as an EnemyDataBlock; another class
// may keep a different structure there.
bool isEnemyEntity(const EntityRec* e) { return e && e->cls && e->cls->typeCode == ENEMY_CLASS_KIND; }

Animator* animatorOf(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  return model ? model->animator : nullptr;
}

AnimNode* rootNode(EntityRec* e) { return ENEMY_rootNode(e); }

// The played fraction of the current animation (1 without one).
float animProgress(EntityRec* e) {
  AnimNode* n = rootNode(e);
  // A missing or zero-length animation counts as fully played, so code waiting for progress does
  // not wait forever.
  if (!n || !n->header || !(n->header->length > 0.0f)) return 1.0f;
  return n->time / n->header->length;
}

bool animAboutToEnd(EntityRec* e) { return ENEMY_animAboutToEnd(e) != 0; }

bool animLoops(EntityRec* e) {
  AnimNode* n = rootNode(e);
  return n && (n->flags & ANM_NF_LOOP);
}

float uniform() { return static_cast<float>(RAND_next() * (1.0 / 4294967296.0)); }

void refreshHealthFraction(EntityRec* e, EnemyDataBlock* d) {
  GameEntityExt* x = GAME_ext(e);
  // A maximum of zero gives fraction 0 rather than a division by zero.
  float f = x->maxHealth > 0.0f ? x->health / x->maxHealth : 0.0f;
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  d->healthFraction = f;
}

int frameListHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ENEMY_runFrameList();
  return 0;
}

void queueForFrame(EntityRec* e, EnemyDataBlock* d) {
  if (!g_enemy.frameHandlerAdded) {
    // Last pass of the action message: after every entity's action callback.
    MSG_addHandler(frameListHandler, GAMENT_ACTION, MSG_HANDLER_LAST | MSG_HANDLER_NO_ARGS);
    g_enemy.frameHandlerAdded = 1;
  }
  // An enemy queued twice would have its link overwritten and could close the list into a loop.
  // The walk also needs a data block for each queued enemy, which is why ENEMY_free takes the
  // enemy out first.
  for (EntityRec* q = g_enemy.frameList; q; q = ENEMY_data(q)->nextQueued)
    if (q == e) return;
  d->nextQueued = g_enemy.frameList;
  g_enemy.frameList = e;
}

// Takes an entity out of the frame list (it is freed before the pass).
void unqueue(EntityRec* e) {
  // link points at whichever pointer leads to the current entry, so the head and a middle entry
  // are removed by the same assignment.
  EntityRec** link = &g_enemy.frameList;
  while (*link) {
    EnemyDataBlock* d = ENEMY_data(*link);
    if (*link == e) {
      *link = d->nextQueued;
      d->nextQueued = nullptr;
      return;
    }
    link = &d->nextQueued;
  }
}

// The shared gate of the message handlers: it fills the two outputs only when argument 0 is an
// enemy with data, so callers must not read them after a false.
bool handlerEnemy(MsgWord* args, EntityRec** out, EnemyDataBlock** data) {
  EntityRec* e = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (!isEnemyEntity(e)) return false;
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return false;
  *out = e;
  *data = d;
  return true;
}

int activateHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e;
  EnemyDataBlock* d;
  if (!handlerEnemy(args, &e, &d)) return 0;
  GameEntityExt* x = GAME_ext(e);
  // Both marks are needed to refuse activation; an enemy with just one of them can still be
  // switched on.
  if ((d->status & ENEMY_ST_DEAD) && (x->gameFlags & GAMEFLAG_DEAD)) return 0;
  d->activity |= ENEMY_ACT_ACTIVE;
  if (d->variant != ENEMY_VARIANT_SHADE) x->gameFlags |= GAMEFLAG_SHADOW;
  const int32_t value = MSG_argInt(args, 1);
  // A zero value, or a type without an activated state, only sets the active bit and leaves the
  // current state running.
  if (value != 0 && d->stateTable && d->stateTable->states[ENEMY_STATE_ACTIVATED]) {
    d->activationValue = value;
    ENEMY_enterState(e, ENEMY_STATE_ACTIVATED);
    g_enemySteps.reseat(e);
  }
  return 0;
}

int deactivateHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e;
  EnemyDataBlock* d;
  // Clearing the bit is enough: the next ENEMY_think sees it and takes away the awake flag, and
  // thinkNormal drops the hunt and lock requests.
  if (handlerEnemy(args, &e, &d)) d->activity &= ~ENEMY_ACT_ACTIVE;
  return 0;
}

int resetHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e;
  EnemyDataBlock* d;
  if (!handlerEnemy(args, &e, &d)) return 0;
  g_gameHooks.level.GAMENT_updateFaceAngle(e);
  g_enemySteps.reseat(e);
  return 0;
}

struct MessageDecl {
  const char* name;
  MsgSignature signature;
};
// The first row is the parent under which declareMessages puts all the others, so it has to stay
// first.
const MessageDecl kMessages[] = {
    {ENEMY_MSG, 0},
    {ENEMY_ACTIVATE, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0)},
    {ENEMY_DEACTIVATE, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0)},
    {ENEMY_DEATH_ANIM_FINISHED, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0)},
    {ENEMY_TIMETODIE, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0)},
    {ENEMY_ATTACK, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0)},
    {ENEMY_REACTION, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0)},
    {ENEMY_RESURRECTION, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0)},
    {ENEMY_FLOOR_HIT, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0)},
    {ENEMY_SPAWN, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0)},
    {ENEMY_DEADLY, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_FLOAT, 0, 0)},
};

void declareMessages() {
  for (const MessageDecl& m : kMessages)
    MSG_declare(m.name, &m == &kMessages[0] ? nullptr : ENEMY_MSG, m.signature, MSG_IMMEDIATE);
  MSG_addHandler(activateHandler, ENEMY_ACTIVATE, 0);
  MSG_addHandler(deactivateHandler, ENEMY_DEACTIVATE, 0);
  MSG_addHandler(resetHandler, GAMENT_RESET, 0);
}

void enemyDormant(EntityRec* e) { g_enemySteps.effectsOff(e); }
void enemyActivate(EntityRec* e) { g_enemySteps.effectsOn(e); }

}  // namespace

// ---------------------------------------------------------------------------

void ENEMY_refSet(EnemyRef* ref, EntityRec* entity) {
  ref->entity = entity;
  // The serial tells this entity from a later one that reuses the same record; ENEMY_refGet
  // compares it before handing out the pointer.
  ref->serial = entity ? entity->serial : 0;
}

EntityRec* ENEMY_refGet(const EnemyRef* ref) {
  if (!ref->entity) return nullptr;
  return FIGHT_entityValid(ref->entity, ref->serial) ? ref->entity : nullptr;
}

EnemyDataBlock* ENEMY_data(EntityRec* enemy) {
  if (!isEnemyEntity(enemy)) return nullptr;
  return static_cast<EnemyDataBlock*>(GAME_ext(enemy)->classData);
}

// Case is ignored; a null or unknown name gives -1, which ENEMY_classNameFromType answers with
// null.
int32_t ENEMY_typeFromClassName(const char* className) {
  if (!className) return -1;
  for (int32_t i = 0; i < ENEMY_TYPE_COUNT; ++i)
    if (strcasecmp(className, kTypeClasses[i]) == 0) return i;
  return -1;
}

const char* ENEMY_classNameFromType(int32_t type) { return ENEMY_validType(type) ? kTypeClasses[type] : nullptr; }

void enemy_clear() {
  // The handler goes first, because the reset below wipes the flag that says it was added.
  if (g_enemy.frameHandlerAdded) MSG_removeHandler(frameListHandler, GAMENT_ACTION);
  ENEMY_corpsesClear();
  ENEMY_resourcesClear();
  ENEMY_spawnAnimsClear();
  ENEMY_soundsClear();
  ENEMY_effectsClear();
  ENEMY_libClear();
  // This clears classRegistered too, so the next ENEMY_classInit does the whole registration
  // again.
  g_enemy = EnemyModuleState();
  g_enemy.aggression = 0.95f;
  g_enemy.patience = 19;
}

void ENEMY_classInit() {
  // The guarded part runs once. classRegistered is set at its end, so a call that fails for lack
  // of the base class can be repeated later.
  if (!g_enemy.classRegistered) {
    EntityClassDef* cls = ENTITY_findClass("EnemyClass");
    if (!cls) cls = ENTITY_registerClass("EnemyClass", "GameEntityClass");
    if (!cls) {
      // The code registers that class itself, before this.
      DEBUG_developerNotice("ENEMY_classInit(): no class \"GameEntityClass\" to build on\n");
      return;
    }
    cls->typeCode = ENEMY_CLASS_KIND;
    cls->init = ENEMY_createData;
    cls->free = ENEMY_free;
    cls->dormant = enemyDormant;
    cls->activate = enemyActivate;
    g_enemy.enemyClass = cls;
    declareMessages();
    g_enemy.aggression = 0.95f;
    g_enemy.patience = 19;
    ENEMY_registerLib();
    ENEMY_effectsStartup();
    ENEMY_registerTypeLookups();
    // The types copy the base table into their own.
    ENEMY_fillBaseTable(&g_enemy.baseTable);
    // Needs the base table filled just above: a type copying it earlier would get empty slots.
    ENEMY_typeClassInits();
    // The script run names its own file (or its error) on the debug output;
    // the panel line is for a developer.
    for (const char* script : kCharacterScripts) {
      // A script that fails is reported and skipped; the rest still run.
      if (SCRIPT_runDataFile("enemy script", script) != 0) DEBUG_print(0, 0, "ENEMY_classInit(): skipped %s\n", script);
    }
    g_enemy.counters = EnemyCounters();
    g_enemy.classRegistered = 1;
  }
  // Every call: the base state table and the animation speed.
  ENEMY_fillBaseTable(&g_enemy.baseTable);
  IV_globals.enemyAnimSpeed = 1.0f;
}

void ENEMY_moduleShutdown() {
  LOST_removeHooks();
  ENEMY_effectsShutdown();
  if (g_enemy.frameHandlerAdded) MSG_removeHandler(frameListHandler, GAMENT_ACTION);
  // With the flag cleared, the next enemy queued adds the handler again.
  g_enemy.frameHandlerAdded = 0;
  g_enemy.frameList = nullptr;
}

// Prepares an enemy's callbacks, data block and default tuning. A data block already present is
// kept, and fields not named here keep their contents in that case; a new block starts
// zero-filled.
void ENEMY_createData(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  x->action = ENEMY_think;
  x->interaction = ENEMY_physics;
  x->brains = ENEMY_brains;
  x->gameFlags = (x->gameFlags & ~0x2u) | 0x1u | 0x4u;
  EnemyDataBlock* d = static_cast<EnemyDataBlock*>(x->classData);
  if (!d) d = static_cast<EnemyDataBlock*>(MEM_alloc(sizeof(EnemyDataBlock), MEM_ZERO_FILL));
  // Without a data block none of the callbacks could work, so the entity is asked to be removed
  // instead.
  if (!d) {
    MSG_send(ET_KILL, e);
    return;
  }
  x->classData = d;
  d->activity &= ~ENEMY_ACT_ACTIVE;
  d->activity |= ENEMY_ACT_WAYPOINTS;
  d->level = ENEMY_defaultLevelRow;
  // Derived from the level row, so it has to follow the copy of the row above.
  d->damageModifier = d->level.damageModifier;
  x->visualRange = 500.0f;
  x->audioRange = 500.0f;
  x->visualFov = 360.0f;
  x->maxHeightDifference = 1.0f;
  x->gameFlags |= GAMEFLAG_SHADOW;
  d->previousState = nullptr;
  x->hurtMultiplier = 1.0f;
  d->baseHurtMultiplier = 1.0f;
  x->hurtMultiplierModifier = 1.0f;
  x->hitPushModifier = 1.0f;
  x->pushedModifier = 1.0f;
  // Counted down by step30 in ENEMY_takeDamage, which starts it again after each hit it accepts.
  x->invulnerabilityTime = 6.0f;
  x->minHurtMultiplier = 0.25f;
  x->maxHurtMultiplier = 10.0f;
  // The base of the knock-back speed. With the modifiers of both fighters at 1, ENEMY_knockBack
  // gives 0.08.
  x->initPushedSpeed = 0.08f;
  x->stunned = 30.0f;
  x->knockbackTime = 0.0f;
  x->damageHook = ENEMY_damageHook;
  x->bonePairs[0][0] = x->bonePairs[1][0] = -1;
  d->champion = d->variant = d->group = 0;
  d->roarLength = 500;
  d->roarGain = 1.0f;
  d->stageWait = -1.0f;
  if (!x->worldCollide)
    x->worldCollide = static_cast<WorldCollideState*>(MEM_alloc(sizeof(WorldCollideState), MEM_ZERO_FILL));
}

void ENEMY_free(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  EnemyDataBlock* d = static_cast<EnemyDataBlock*>(x->classData);
  // Released before the check for a data block, since it is allocated separately and may exist
  // without one.
  if (x->worldCollide) MEM_free(x->worldCollide);
  x->worldCollide = nullptr;
  if (!d) return;
  // The frame list runs through the data blocks, so the enemy leaves it while its block still
  // exists.
  unqueue(e);
  g_enemySteps.diemosForgetCorpse(e);
  g_enemySteps.corpseForget(e);
  g_enemySteps.effectsFree(e);
  ENEMY_routeFree(e);
  ECOLL_removeFromFrame(e);
  IV_entityFreeModel(e);
  // Reads the type and group from the block, and so must come before MEM_free.
  g_enemySteps.useGroup(d->type, d->group, -1);
  g_enemySteps.freeResources(e);
  // The block goes last, because the steps above look it up through the entity.
  MEM_free(d);
  x->classData = nullptr;
}

void ENEMY_enterState(EntityRec* e, int32_t slot) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || slot < 0 || slot >= ENEMY_STATE_SLOTS) return;
  // A type without its own table uses the base one. An empty slot is ignored by
  // ENEMY_enterStateFn, and the enemy stays in its current state.
  const EnemyStateTable* table = d->stateTable ? d->stateTable : &g_enemy.baseTable;
  ENEMY_enterStateFn(e, table->states[slot]);
}

// Switches state and runs the new state function at once. During that call previousState still
// holds the old state, so the function can tell its entry from a later step, when both are equal.
void ENEMY_enterStateFn(EntityRec* e, EnemyStateFn next) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !next) return;
  d->previousState = d->state;
  d->state = next;
  next(e);
  // Reads d->state again rather than next, because the function may itself have entered another
  // state.
  d->previousState = d->state;
}

// ---------------------------------------------------------------------------
// Think

namespace {

// Runs the held function without storing it as the current state, so d->state is still there when
// the hold ends. Hits are taken only while the enemy is being pulled.
void thinkHeld(EntityRec* e, EnemyDataBlock* d) {
  d->requests &= ~(ENEMY_RQ_LOCK | ENEMY_RQ_HUNT);
  // The default held state whatever the type's table holds.
  if (EnemyStateFn held = g_enemy.baseTable.states[ENEMY_STATE_HELD]) held(e);
  if (d->status & ENEMY_ST_PULLED) {
    g_enemySteps.takeDamage(e);
    g_enemySteps.applyRequests(e);
  }
}

void thinkDormantPose(EntityRec* e, EnemyDataBlock* d) {
  GameEntityExt* x = GAME_ext(e);
  x->gameFlags &= ~GAMEFLAG_SHADOW;
  d->requests &= ~(ENEMY_RQ_LOCK | ENEMY_RQ_HUNT);
  x->gameFlags = (x->gameFlags & ~ENEMY_GF_AWAKE) | 0x20081u;
  if (animAboutToEnd(e)) {
    x->gameFlags &= ~ENEMY_GF_80;
    // A looping pose keeps playing; one that ends is frozen, and ENEMY_runFrameList then neither
    // advances nor poses it.
    if (!animLoops(e)) d->status |= ENEMY_ST_POSE_FROZEN;
  }
}

void thinkSpawning(EntityRec* e, EnemyDataBlock* d) {
  GameEntityExt* x = GAME_ext(e);
  d->status &= ~ENEMY_ST_POSE_FROZEN;
  if (d->variant != ENEMY_VARIANT_SHADE) x->gameFlags |= GAMEFLAG_SHADOW;
  x->gameFlags &= ~GAMEFLAG_INTANGIBLE;
  x->gameFlags |= ENEMY_GF_40000 | ENEMY_GF_80;
  d->requests &= ~(ENEMY_RQ_LOCK | ENEMY_RQ_HUNT);
  x->gameFlags |= ENEMY_GF_1;
  x->gameFlags &= ~ENEMY_GF_AWAKE;
  // The enemy wakes a little before the animation ends: at length 50, once its time is past 40.
  if (animProgress(e) > 0.8f) x->gameFlags |= ENEMY_GF_AWAKE;
  if (animAboutToEnd(e)) {
    d->status &= ~ENEMY_ST_SPAWNING;
    x->gameFlags &= ~ENEMY_GF_80;
    x->invulnerabilityTimer = 0.0f;
    // Such an enemy goes from its spawn animation straight to the dead state, without dying or
    // idling in between.
    if (d->status & ENEMY_ST_SPAWN_DIE) {
      MSG_send(ENEMY_TIMETODIE, e);
      ENEMY_enterState(e, ENEMY_STATE_DEAD);
    } else {
      x->gameFlags |= ENEMY_GF_AWAKE;
      if (ENEMY_isSkeletonType(d->type)) d->skeletonBlend = 1;
      const uint32_t now = TIME_getGameMs();
      if (d->status & ENEMY_ST_SPAWN_TAUNT) {
        d->status &= ~ENEMY_ST_SPAWN_TAUNT;
        d->tauntTime = now;
        d->requests |= ENEMY_RQ_TAUNT;
        ENEMY_enterState(e, ENEMY_STATE_TAUNT);
      } else {
        d->tauntTime = now + static_cast<uint32_t>((0.25f + uniform() * 0.5f) * 30000.0f);
        ENEMY_enterState(e, ENEMY_STATE_IDLE);
      }
    }
  }
  // While the spawning bit is set an unguarded hit is thrown away. On the last step the bit and
  // the timer were cleared above, so a hit can count; its requests are not applied in this
  // function.
  g_enemySteps.takeDamage(e);
}

void thinkNormal(EntityRec* e, EnemyDataBlock* d) {
  if ((d->status & ENEMY_ST_DEAD) && (d->status & ENEMY_ST_OFF)) {
    // A dead, switched-off enemy only runs its state (the corpse removal
    // keeps counting).
  } else if (d->type == ENEMY_TYPE_DUMMY) {
    // A dummy takes hits and changes state but has no targeting, movement or attack choice.
    g_enemySteps.takeDamage(e);
    g_enemySteps.applyRequests(e);
  } else {
    d->scratch = 0;
    if (d->activity & ENEMY_ACT_ACTIVE) {
      // Damage comes before any decision, so an enemy killed in this step no longer picks targets
      // or attacks.
      g_enemySteps.takeDamage(e);
      if (!(d->requests & ENEMY_RQ_DIE)) {
        if (d->status & ENEMY_ST_ATTACK_REQUEST) {
          EntityRec* target = ENEMY_refGet(&d->target);
          // A standing attack request replaces the decision steps for this think, even when the
          // target is gone or a segment change holds the message back.
          if (target && !IV_mainState.segmentChanging) MSG_send(FIGHT_ATTACK_REQUEST, e, target);
        } else {
          g_enemySteps.updateTarget(e);
          g_enemySteps.updateMove(e);
          g_enemySteps.decide(e);
          g_enemySteps.alertOthers(e);
          g_enemySteps.chooseAttack(e);
        }
      }
    } else {
      d->requests &= ~(ENEMY_RQ_HUNT | ENEMY_RQ_LOCK);
    }
    if (d->status & ENEMY_ST_ROAR) {
      if (d->requests & (ENEMY_RQ_KILLING_MOVE | ENEMY_RQ_DIE)) {
        // A killing move or death ends the roar, so the node's push flag must go here; the roar
        // step that would clear it is not run.
        if (AnimNode* n = rootNode(e)) n->flags &= ~kNodePushFlag;
      } else {
        g_enemySteps.roar(e);
      }
    }
    // The type's own brain runs before the requests are applied, so what it adds or removes counts
    // in this same step.
    if (d->brain) d->brain(e);
    g_enemySteps.applyRequests(e);
  }
  // Cleared after the steps above have read them and before the state runs, so a bit present at
  // the next think was set again in the meantime.
  d->status &= ~(ENEMY_ST_ATTACK_REQUEST | ENEMY_ST_ATTACKING | ENEMY_ST_ROAR);
  if (EnemyStateFn state = d->state) {
    state(e);
    // Marks the state as continuing, so its next call is not taken for an entry.
    d->previousState = d->state;
  }
}

}  // namespace

void ENEMY_think(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // A limbo enemy or a frozen game skips the whole step, so the counters and the pose stay
  // untouched too.
  if ((d->status & ENEMY_ST_LIMBO) || IV_mainState.frozen) return;
  GameEntityExt* x = GAME_ext(e);
  EnemyCounters& c = g_enemy.counters;
  if (!(x->gameFlags & GAMEFLAG_DEAD) && !(d->status & (ENEMY_ST_DEAD | ENEMY_ST_OFF))) {
    c.active++;
    if (ENEMY_refGet(&d->target) && !(x->gameFlags & ENEMY_GF_NOT_ATTACKER)) {
      c.targeting++;
      // The attacking bit dates from an earlier step; thinkNormal clears it further on, so it has
      // to be counted here.
      if (d->status & ENEMY_ST_ATTACKING) c.attacking++;
    }
  }
  const bool active = (d->activity & ENEMY_ACT_ACTIVE) != 0;
  // An inactive enemy is never awake. One that has just become active is woken once; after that
  // the flag belongs to the other code.
  if (!active)
    x->gameFlags &= ~ENEMY_GF_AWAKE;
  else if (!(d->status & ENEMY_ST_WAS_ACTIVE))
    x->gameFlags |= ENEMY_GF_AWAKE;

  const bool off = (d->status & ENEMY_ST_OFF) != 0;
  // The first matching condition wins: held, then dormant pose, then spawning. An enemy that is
  // off skips all three and goes to thinkNormal.
  if ((d->status & ENEMY_ST_HELD) && !off)
    thinkHeld(e, d);
  else if ((d->status & ENEMY_ST_DORMANT_POSE) && !off)
    thinkDormantPose(e, d);
  else if ((d->status & ENEMY_ST_SPAWNING) && !off)
    thinkSpawning(e, d);
  else
    thinkNormal(e, d);

  if (!(d->status & ENEMY_ST_OFF)) {
    g_gameHooks.level.GAMENT_testVisible(e);
    const bool visible = (x->gameFlags & GAMEFLAG_VISIBLE) != 0;
    const bool engaged = (d->requests & (ENEMY_RQ_HUNT | ENEMY_RQ_LOCK)) != 0;
    // Read again, since the thinking above may have switched the enemy on or off.
    const bool active_now = (d->activity & ENEMY_ACT_ACTIVE) != 0;
    // A full pose is computed only for an active enemy that is seen or engaged, or when there is
    // no valid pose yet. The others just advance their animation time, so they are at the right
    // point when they come into view.
    if (((visible || engaged) && active_now) || !(x->gameFlags & GAMEFLAG_POSE_VALID)) {
      x->gameFlags |= GAMEFLAG_POSE_VALID;
      queueForFrame(e, d);
    } else if (Animator* a = animatorOf(e)) {
      ANM_advance(a);
    }
    refreshHealthFraction(e, d);
    ENEMY_computeSkinIndex(e);
  }
  // Remembered for the next think, which compares it with the active bit to catch the moment of
  // activation.
  if (d->activity & ENEMY_ACT_ACTIVE)
    d->status |= ENEMY_ST_WAS_ACTIVE;
  else
    d->status &= ~ENEMY_ST_WAS_ACTIVE;
}

// Works in separate passes over the same list: animation and root motion, then model matrices,
// then hit volumes, then node reclaiming. Volumes are thus updated when all queued models have
// their new pose.
void ENEMY_runFrameList() {
  EntityRec* list = g_enemy.frameList;
  for (EntityRec* e = list; e; e = ENEMY_data(e)->nextQueued) {
    EnemyDataBlock* d = ENEMY_data(e);
    GameEntityExt* x = GAME_ext(e);
    if (d->status & (ENEMY_ST_OFF | ENEMY_ST_POSE_FROZEN)) continue;
    // An enemy with its own time scales the global clock for its update. The clock is restored
    // before the next enemy, or the factors would pile up: 0.5 twice would give 0.25.
    const GameClockTiming saved = g_clockTiming;
    if (x->gameFlags & GAMEFLAG_OWN_TIME) g_clockTiming.rate *= x->timeFactor;
    ANIMTAB_update(e);
    ANIMTAB_rootMotion(e);
    g_clockTiming = saved;
  }
  for (EntityRec* e = list; e; e = ENEMY_data(e)->nextQueued) {
    EnemyDataBlock* d = ENEMY_data(e);
    HX_MODEL* model = GAME_ext(e)->model;
    // A frozen pose keeps its last matrices, and an enemy without a model has none to update.
    if ((d->status & ENEMY_ST_POSE_FROZEN) || !model) continue;
    MODEL_applyAnimation(model);
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
  }
  for (EntityRec* e = list; e; e = ENEMY_data(e)->nextQueued)
    if (!(ENEMY_data(e)->status & (ENEMY_ST_OFF | ENEMY_ST_DORMANT_POSE))) ECOLL_updateVolumes(e);
  for (EntityRec* e = list; e; e = ENEMY_data(e)->nextQueued)
    if (!(ENEMY_data(e)->status & (ENEMY_ST_OFF | ENEMY_ST_DEAD | ENEMY_ST_SPAWNING | ENEMY_ST_DORMANT_POSE)))
      g_enemySteps.reclaimNode(e);
  // Empty the list.
  for (EntityRec* e = list; e;) {
    EnemyDataBlock* d = ENEMY_data(e);
    // The link is read before it is cleared, or the walk would end at the first enemy.
    EntityRec* next = d->nextQueued;
    d->nextQueued = nullptr;
    e = next;
  }
  g_enemy.frameList = nullptr;
  // Called once per pass, even when no enemy was queued.
  g_enemySteps.corpseCull();
}

// ---------------------------------------------------------------------------
// Physics and brains

void ENEMY_physics(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || IV_mainState.frozen) return;
  // Spawning enemies are not in this list, so they collide and are hit-tested while they appear.
  if (d->status & (ENEMY_ST_LIMBO | ENEMY_ST_OFF | ENEMY_ST_DORMANT_POSE)) return;
  // An enemy without volumes skips the hit test but still takes part in contacts and world
  // collision.
  if (GAME_ext(e)->hitVolumes) ECOLL_hitTest(e);
  ECOLL_addToFrame(e);
  ECOLL_triggerContacts(e);
  ECOLL_worldUpdate(e);
  g_enemySteps.groundProbes(e);
}

namespace {

// The lock target and the second reference of a player.
void playerReferences(EntityRec* player, EntityRec** lock, EntityRec** second) {
  *lock = *second = nullptr;
  PlayerDataBlock* p = PLAYER_data(player);
  if (!p) return;
  *lock = ENTITY_fromRef(p->lockTarget);
  *second = ENTITY_fromRef(p->secondaryTarget);
}

void setRelationClass(EnemyDataBlock* d) {
  // ENEMY_REL_20 outranks ENEMY_REL_8: with both set the class is 0, with the second alone 2, with
  // neither 3.
  if (d->relation & ENEMY_REL_20)
    d->relationClass = 0;
  else if (d->relation & ENEMY_REL_8)
    d->relationClass = 2;
  else
    d->relationClass = 3;
}

bool hasBlockAnim(const EnemyDataBlock* d) {
  // A null table ends the loop at once, whatever the count says.
  for (int32_t i = 0; i < d->attackDefCount && d->attackDefs; ++i)
    if (d->attackDefs[i].kind == 2) return true;
  return false;
}

}  // namespace

void ENEMY_brains(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || IV_mainState.frozen) return;
  GameEntityExt* x = GAME_ext(e);
  if ((d->status & 0xe0u) || (d->status & (ENEMY_ST_DORMANT_POSE | ENEMY_ST_SPAWNING))) return;
  if (x->gameFlags & GAMEFLAG_DEAD) return;
  EntityRec* target = ENEMY_refGet(&d->target);
  // With no target, or one that is not a player, the relation bits keep their last values.
  if (target && PLAYER_data(target)) {
    EntityRec *lock, *second;
    playerReferences(target, &lock, &second);
    if (lock == e) {
      // The enemy the player is locked on gets ENEMY_REL_20 without ENEMY_REL_8, hence class 0.
      d->relation = (d->relation | ENEMY_REL_LOCK | ENEMY_REL_20) & ~(ENEMY_REL_SECOND | ENEMY_REL_8);
    } else if (second == e) {
      d->relation = (d->relation & ~ENEMY_REL_LOCK) | ENEMY_REL_SECOND;
      d->relation &= ~(ENEMY_REL_8 | ENEMY_REL_20);
      // Two separate coin tosses, made anew at each call. Class 0 comes up half the time, and
      // classes 2 and 3 a quarter each, because ENEMY_REL_20 is looked at first.
      if (RAND_next() & 0x80000000u) d->relation |= ENEMY_REL_8;
      if (RAND_next() & 0x80000000u) d->relation |= ENEMY_REL_20;
    } else {
      d->relation &= ~(ENEMY_REL_LOCK | ENEMY_REL_SECOND | ENEMY_REL_8 | ENEMY_REL_20);
      const uint32_t now = TIME_getGameMs();
      if (x->health > 1.0f && (x->gameFlags & ENEMY_GF_NOT_ATTACKER) && now - d->tauntTime > kTauntWaitMs) {
        d->tauntTime = now;
        d->requests |= ENEMY_RQ_TAUNT;
        d->activity &= ~ENEMY_ACT_GUARD;
      }
    }
    setRelationClass(d);
  }
  // A run of hits overrides the class set above. The block request also needs a level above 1 and
  // an attack definition of kind 2, so an enemy that cannot block is not asked to.
  if (d->recentHits > 2) {
    d->relationClass = 2;
    if (ENEMY_effectiveLevel(e) > 1 && hasBlockAnim(d)) d->requests |= ENEMY_RQ_BLOCK;
  }
  g_enemySteps.updateRoute(e);
}

// ---------------------------------------------------------------------------
// Frame begin

void ENEMY_frameBegin() {
  EnemyCounters& c = g_enemy.counters;
  // The finished totals are put aside before the reset, so readers of the last values see complete
  // numbers while ENEMY_think counts anew.
  c.lastActive = c.active;
  c.lastTargeting = c.targeting;
  c.lastAttacking = c.attacking;
  c.active = c.targeting = c.attacking = 0;
  EntityRec* player = IV_globals.entityList ? ENTITY_findByName(IV_globals.entityList, nullptr, "PlayerClass") : nullptr;
  const uint32_t bits = PLAYER_heldActionBits(player) & kWatchedMask;
  const uint32_t now = TIME_getGameMs();
  const uint32_t since = now - c.lookTime;
  if (bits) {
    // The same bits seen again within 2000 ms lengthen the streak by one per call, even across a
    // short release: held at 1000 and pressed again at 2500 still counts on. Different bits or a
    // longer gap start at 0.
    if (bits == c.watchedBits && since < static_cast<uint32_t>(kWaitLookMs)) {
      c.streak++;
    } else {
      c.watchedBits = bits;
      c.streak = 0;
    }
    c.lookTime = now;
  } else if (since >= static_cast<uint32_t>(kWaitLookMs)) {
    // Reached with nothing held for 2000 ms; a shorter release keeps the bits and the streak.
    c.watchedBits = 0;
    c.streak = 0;
  }
}
