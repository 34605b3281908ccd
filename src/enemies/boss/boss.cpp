// The boss class: registration, messages and handlers, creation and free,
// the per-frame action, interaction and brains callbacks, the model step
// and the animation and route operations the states use.
#include "enemies/boss/boss.h"

#include <cmath>
#include <cstring>

#include "enemies/boss/animsounds.h"
#include "enemies/boss/arenacam.h"
#include "enemies/boss/bosslib.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/methods.h"
#include "enemies/boss/registry.h"
#include "enemies/boss/states.h"
#include "enemies/core/states.h"
#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/lock.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/core/script.h"
#include "script/core/scriptmsg.h"
#include "script/se/command.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animnotes.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/collision/pool.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/path/network.h"
#include "world/path/nodes.h"
#include "world/path/route.h"

BossModuleState g_boss;

// Copied whole into each boss's block by BOSS_createData, so a boss's own values can change
// without touching these.
const BossLevelVars BOSS_defaultLevelVars = {
    nullptr, 1.0f, 2.0f, 1.0f, 1.0f, 0.1f, 0.15f, 0.1f, 0.15f, 60.0f, 3.0f, 45.0f, 1.0f, 2.0f,
    0.25f,   0.5f, 1.0f, 2,    8.0f, 3.0f, 0.6f,  30.0f, 60.0f, 30.0f, 0.0f, 0.0f, 0.0f};

namespace {

// The fight classes registered on the first class init, then the model
// class that does not collide.
const char* const kFightClasses[] = {"Phobos1Class", "Phobos2Class", "Phobos3Class",
                                     "Diemos1Class", "Diemos2Class", "Diemos3Class"};
const char* const kCharacterScripts[] = {"$(GLOBAL)/Chars/Diemos/Diemos.lua", "$(GLOBAL)/Chars/Phobos/Phobos.lua"};
const int32_t kModelClassKind = 16;
// The distance to the next route node beyond which the route is stale.
const float kRouteReach = 2.0f;
// Route nodes averaged for the walking direction.
const int32_t kLookAhead = 5;
// Bounds the release loop of a model or animation's references.
const int32_t kMaxReleases = 4096;

// Goes by the type code and not the class name, so a class built on BossClass counts only once its
// typeCode is set, as the registering functions here do.
bool isBoss(const EntityRec* e) { return e && e->cls && e->cls->typeCode == BOSS_CLASS_KIND; }

Animator* animatorOf(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  return model ? model->animator : nullptr;
}

// The route block is allocated with the boss, but its path list comes later, through occupyNode.
// Until then the route has no current node to rely on.
bool routeReady(const BossDataBlock* d) { return d->route && d->route->node.path; }

// Occupies the node with the boss's route, making the route's lists first.
void occupyNode(PathNetwork* net, BossDataBlock* d, int32_t node) {
  if (!d->route) return;
  if (routeReady(d))
    PATH_routeSetNode(net, d->route, node);
  else
    PATH_routeInit(net, d->route, node);
}

// The node nearest to the boss's model when no other boss holds it, else
// the nearest free node; -1 when there is none. Each boss holds exactly one
// node, so two bosses put down side by side never share one.
int32_t claimNode(EntityRec* e, PathNetwork* net) {
  // Only looks a node up; closing it is left to the caller. A boss that already holds a node must
  // open it first, as resetHandler and BOSS_updateModel do, or its own node counts as taken and it
  // is given a neighbouring one.
  VEC3 at;
  int32_t node = -1;
  if (!BOSS_position(e, &at) || PATH_findNearestNode(net, &at, &node, -1) < 0.0f || node < 0) return -1;
  if (PATH_isNodeEnabled(net, node)) return node;
  int32_t free = -1;
  if (PATH_findNearestFreeNode(net, &at, &free, -1) >= 0.0f && free >= 0 && PATH_isNodeEnabled(net, free))
    return free;
  return -1;
}

}  // namespace

void BOSS_releaseNode(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PathNetwork* net = BOSS_network();
  if (!d) return;
  if (!net) return;
  // With a route the held node is known exactly. Without one the nearest node to the model stands
  // in for it.
  if (routeReady(d)) {
    PATH_enableNode(net, d->route->current);
    return;
  }
  VEC3 at;
  int32_t node = -1;
  if (BOSS_position(e, &at) && PATH_findNearestNode(net, &at, &node, -1) >= 0.0f && node >= 0)
    PATH_enableNode(net, node);
}

namespace {

// ---------------------------------------------------------------------------
// Messages and handlers

int activateHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (!isBoss(e)) return 0;
  GameEntityExt* x = GAME_ext(e);
  BossDataBlock* d = BOSS_data(e);
  // A dead boss cannot be activated again, while deactivateHandler takes dead ones too.
  if (!d || (x->gameFlags & GAMEFLAG_DEAD)) return 0;
  d->stateFlags |= BOSS_SF_ACTIVE;
  // The two bosses cast no engine shadow of their own.
  if (d->identity == BOSS_ID_PHOBOS || d->identity == BOSS_ID_DIEMOS)
    x->gameFlags &= ~GAMEFLAG_SHADOW;
  else
    x->gameFlags |= GAMEFLAG_SHADOW;
  return 0;
}

int deactivateHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (BossDataBlock* d = BOSS_data(e)) d->stateFlags &= ~BOSS_SF_ACTIVE;
  return 0;
}

int resetHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  if (!isBoss(e)) return 0;
  g_gameHooks.level.GAMENT_updateFaceAngle(e);
  BossDataBlock* d = BOSS_data(e);
  PathNetwork* net = BOSS_network();
  if (!d || !net) return 0;
  // The held node is opened before claiming, so that a boss that has not moved can get the same
  // node back. If nothing can be claimed, the old node is closed again below.
  if (routeReady(d)) PATH_enableNode(net, d->route->current);
  const int32_t node = claimNode(e, net);
  if (node >= 0) {
    occupyNode(net, d, node);
    // The node claimed at reset becomes home, where BOSS_brains sends the boss when it has no
    // target.
    d->homeNode = node;
  } else if (routeReady(d)) {
    PATH_disableNode(net, d->route->current);
  }
  return 0;
}

struct MessageRow {
  const char* name;
  MsgSignature signature;
  const char* format;
};
// A row with a null format is declared as a message, but gets no script format.
const MessageRow kMessages[] = {
    {BOSS_MSG, 0, nullptr},
    {BOSS_ACTIVATE, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), "=e"},
    {BOSS_DEACTIVATE, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), "=e"},
    {BOSS_DEATH_ANIM_FINISHED, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), "=e"},
    {BOSS_ATTACK, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0), "=ei"},
    {BOSS_REACTION, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0), "=ei"},
    {BOSS_DEADLY, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_FLOAT, 0, 0), "=ef"},
};

void declareMessages() {
  for (const MessageRow& m : kMessages) {
    // Class init can run more than once, so a message that exists is not declared again.
    if (!MSG_find(m.name)) MSG_declare(m.name, nullptr, m.signature, MSG_IMMEDIATE);
    if (m.format) SCRIPT_setMessageFormat(m.name, m.format);
  }
  // Removed before being added, so that a repeated class init does not leave a handler installed
  // twice.
  MSG_removeHandler(activateHandler, BOSS_ACTIVATE);
  MSG_removeHandler(deactivateHandler, BOSS_DEACTIVATE);
  MSG_removeHandler(resetHandler, GAMENT_RESET);
  MSG_addHandler(activateHandler, BOSS_ACTIVATE, 0);
  MSG_addHandler(deactivateHandler, BOSS_DEACTIVATE, 0);
  MSG_addHandler(resetHandler, GAMENT_RESET, 0);
}

void removeHandlers() {
  MSG_removeHandler(activateHandler, BOSS_ACTIVATE);
  MSG_removeHandler(deactivateHandler, BOSS_DEACTIVATE);
  MSG_removeHandler(resetHandler, GAMENT_RESET);
}

// The boss. commands; each completes at once.

// Sends a message to every boss of the game entity list that passes a test.
template <typename Test>
void sendToBosses(const char* message, Test test) {
  // A missing entity list counts as empty, and nothing is sent.
  EntityList* list = IV_globals.entityList;
  for (EntityRec* e = list ? list->first : nullptr; e; e = e->next)
    if (isBoss(e) && test(e)) MSG_send(message, e);
}

bool bossDead(EntityRec* e) { return (GAME_ext(e)->gameFlags & GAMEFLAG_DEAD) != 0; }

void cmdFreezeAll(const SeArg*, int32_t) {
  // Bosses already hijacked are passed over, so none is sent a second hijack; cmdUnfreezeAll picks
  // just the hijacked ones. Both skip the dead.
  sendToBosses(ET_HIJACK, [](EntityRec* e) { return !(e->flags & ENTITY_HIJACKED) && !bossDead(e); });
}
void cmdUnfreezeAll(const SeArg*, int32_t) {
  sendToBosses(ET_RELEASE, [](EntityRec* e) { return (e->flags & ENTITY_HIJACKED) && !bossDead(e); });
}
void cmdToArenaCam(const SeArg*, int32_t) { MSG_send(BOSS_CAMERA_MSG, "special", BOSS_ARENA_CAM); }
void cmdCutToArenaCam(const SeArg*, int32_t) { BOSS_arenaCamCut(); }
void cmdHideFightGauge(const SeArg*, int32_t) { g_gameHooks.front.HUD_setFightGaugeHidden(1); }
void cmdShowFightGauge(const SeArg*, int32_t) { g_gameHooks.front.HUD_setFightGaugeHidden(0); }
void cmdForceKill(const SeArg*, int32_t) {
  // No test at all: bosses already dead get the kill message too.
  sendToBosses(ET_KILL, [](EntityRec*) { return true; });
}
void cmdUnload(const SeArg*, int32_t) { BOSS_unloadAllResourceSlots(); }

const SeCommandDef kCommands[] = {
    {"freezeAll", "", cmdFreezeAll, 0},           {"unfreezeAll", "", cmdUnfreezeAll, 0},
    {"toArenaCam", "", cmdToArenaCam, 0},         {"cutToArenaCam", "", cmdCutToArenaCam, 0},
    {"hideFightGauge", "", cmdHideFightGauge, 0}, {"showFightGauge", "", cmdShowFightGauge, 0},
    {"forceKill", "", cmdForceKill, 0},           {"unload", "", cmdUnload, 0},
};

void registerFightClasses() {
  for (const char* name : kFightClasses) {
    // A class that exists under the name is reused and given the boss type code and methods; only
    // a missing one is registered.
    EntityClassDef* cls = ENTITY_findClass(name);
    if (!cls) cls = ENTITY_registerClass(name, "BossClass");
    if (cls) cls->typeCode = BOSS_CLASS_KIND;
    BOSS_registerMethods(cls);
  }
  // The model class that does not collide builds on the animated models
  // where they are registered.
  if (!ENTITY_findClass("BossNonCollModelClass")) {
    const char* base = ENTITY_findClass("AnimModelClass") ? "AnimModelClass" : "GameEntityClass";
    if (EntityClassDef* cls = ENTITY_registerClass("BossNonCollModelClass", base)) cls->typeCode = kModelClassKind;
  }
}

void bossDormant(EntityRec*) {}

}  // namespace

// ---------------------------------------------------------------------------

BossDataBlock* BOSS_data(EntityRec* boss) {
  // Null for a null entity, for one that is not a boss, and for a boss without a block, as after a
  // failed allocation or BOSS_free. Most functions here rely on this as their only guard.
  if (!isBoss(boss)) return nullptr;
  return static_cast<BossDataBlock*>(GAME_ext(boss)->classData);
}

const BossAttackDef* BOSS_attackDef(EntityRec* boss, int32_t number) {
  BossDataBlock* d = BOSS_data(boss);
  // Attack numbers start at 1. With three definitions, 1 to 3 give indices 0 to 2, while 0 and 4
  // give null.
  if (!d || !d->tuning || !d->tuning->attackDefs) return nullptr;
  if (number < 1 || number > d->tuning->attackDefCount) return nullptr;
  return &d->tuning->attackDefs[number - 1];
}

PathNetwork* BOSS_network() {
  // Looked up on each call and not kept, so it follows the current level; null without a level,
  // which callers must allow for.
  EcollLevel* level = ECOLL_currentLevel();
  return level ? static_cast<PathNetwork*>(level->waypoints) : nullptr;
}

int32_t BOSS_hurtKind(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d ? d->hurtFilter : 0;
}

void boss_clear() {
  removeHandlers();
  BOSS_arenaCamReset();
  BOSS_clearAnimSounds();
  // This also clears classRegistered, so the next BOSS_classInit goes through its one-time part
  // again. The keys are then set to -1, the value the registry also gets at first init and
  // shutdown.
  g_boss = BossModuleState();
  for (BossRegistryEntry& r : g_boss.registry) r.key = -1;
}

// The part up to the classRegistered test runs on each call and refreshes callbacks, messages,
// template and commands. The rest, with the fight classes, the library and the character scripts,
// runs once until boss_clear.
void BOSS_classInit() {
  EntityClassDef* cls = ENTITY_findClass("BossClass");
  if (!cls) cls = ENTITY_registerClass("BossClass", "GameEntityClass");
  if (!cls) {
    // The code registers that class itself, before this.
    DEBUG_developerNotice("BOSS_classInit(): no class \"GameEntityClass\" to build on\n");
    return;
  }
  cls->typeCode = BOSS_CLASS_KIND;
  BOSS_registerMethods(cls);
  cls->init = BOSS_createData;
  cls->free = BOSS_free;
  cls->dormant = bossDormant;
  g_boss.bossClass = cls;
  declareMessages();
  BOSS_fillTemplate(&g_boss.templ);
  SE_addCommands("boss.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
  if (g_boss.classRegistered) return;
  // Set before the scripts run, so a class init reached from within them would not start the
  // one-time part again.
  g_boss.classRegistered = 1;
  registerFightClasses();
  BOSS_registerLib();
  // The script run names its own file (or its error) on the debug output;
  // the panel line is for a developer.
  for (const char* script : kCharacterScripts)
    if (SCRIPT_runDataFile("enemy script", script) != 0) DEBUG_print(0, 0, "BOSS_classInit(): skipped %s\n", script);
  for (BossRegistryEntry& r : g_boss.registry) {
    r.key = -1;
    ENEMY_refSet(&r.boss, nullptr);
  }
}

void BOSS_moduleShutdown() {
  // Only the registry is emptied; classes, handlers and the template stay.
  for (BossRegistryEntry& r : g_boss.registry) {
    r.key = -1;
    ENEMY_refSet(&r.boss, nullptr);
  }
}

BossBehaviourTable* BOSS_copyBehaviourTable(BossBehaviourTable* dest) {
  // The caller gets its own copy, so changing its slots leaves the template as it was. A null
  // destination is passed back unchanged.
  if (dest) *dest = g_boss.templ;
  return dest;
}

void BOSS_createData(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  x->action = BOSS_action;
  x->interaction = BOSS_interaction;
  x->brains = BOSS_brains;
  x->gameFlags = (x->gameFlags & ~BOSS_GF_LOCK_ON) | BOSS_GF_1 | BOSS_GF_4 | GAMEFLAG_SHADOW;
  BossDataBlock* d = static_cast<BossDataBlock*>(x->classData);
  // A block already in the slot is used again, and a new one starts zero-filled. Without memory
  // the boss is asked to die and gets no block, so BOSS_data gives null for it.
  if (!d) d = static_cast<BossDataBlock*>(MEM_alloc(sizeof(BossDataBlock), MEM_ZERO_FILL));
  if (!d) {
    MSG_send(ET_KILL, e);
    return;
  }
  x->classData = d;
  d->level = 1;
  d->mode = 0;
  d->stateFlags = BOSS_SF_PATHS;
  // Masked rather than zeroed, so a reused block keeps its other control flags.
  d->controlFlags &= ~(BOSS_CF_WAS_ACTIVE | 0x2u | BOSS_CF_FORCED_SEQUENCE);
  d->forcedSequence = -1;
  d->kindWords39[0] = d->kindWords39[1] = 1;
  d->vars = BOSS_defaultLevelVars;
  d->previous = nullptr;
  d->champion = 0;
  d->championData = nullptr;
  d->stepWait = -1.0f;
  // No home until GAMENT_RESET claims a node; the code that uses homeNode tests for a negative
  // value.
  d->homeNode = -1;
  d->route = static_cast<PathRoute*>(MEM_alloc(sizeof(PathRoute), MEM_ZERO_FILL));
  // The route may be null after a failed allocation, and has no node lists yet; routeReady covers
  // both cases.
  if (d->route) PATH_routeReset(d->route);
  x->visualRange = 35.0f;
  x->visualFov = 60.0f;
  x->audioRange = 8.0f;
  x->maxHeightDifference = 3.0f;
  x->hurtMultiplier = 1.0f;
  d->baseHurtMultiplier = 1.0f;
  x->hurtMultiplierModifier = 1.0f;
  x->minHurtMultiplier = 0.25f;
  x->maxHurtMultiplier = 10.0f;
  x->hitPushModifier = 1.0f;
  x->initPushedSpeed = 0.08f;
  x->pushedModifier = 1.0f;
  x->invulnerabilityTime = 0.2f;
  x->invulnerabilityTimer = 0.0f;
  x->stunned = 30.0f;
  x->bonePairs[0][0] = x->bonePairs[1][0] = -1;
  if (!x->worldCollide)
    x->worldCollide = static_cast<WorldCollideState*>(MEM_alloc(sizeof(WorldCollideState), MEM_ZERO_FILL));
}

void BOSS_free(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  // Freed before the block is looked at, so it goes even when the boss has no block.
  if (x->worldCollide) MEM_free(x->worldCollide);
  x->worldCollide = nullptr;
  BossDataBlock* d = static_cast<BossDataBlock*>(x->classData);
  if (!d) return;
  BOSS_releaseAnimSounds(e);
  PathNetwork* net = BOSS_network();
  // Three cases: a ready route is freed with the network when there is one, else with null to
  // release just its own storage. Without a ready route, BOSS_releaseNode opens the nearest node
  // instead; it reads the block, so this must come before the block is freed.
  if (net && routeReady(d)) {
    PATH_routeFree(net, d->route);
  } else if (d->route && routeReady(d)) {
    PATH_routeFree(nullptr, d->route);
  } else {
    BOSS_releaseNode(e);
  }
  if (d->route) MEM_free(d->route);
  ECOLL_removeFromFrame(e);
  MEM_free(d);
  // Cleared so that BOSS_data gives null from here on, not a freed block.
  x->classData = nullptr;
}

// ---------------------------------------------------------------------------
// State changes

void BOSS_changeState(EntityRec* e, int32_t entry) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !d->table || entry < 0 || entry >= BOSS_STATE_COUNT) return;
  BossStateFn next = d->table->states[entry];
  if (!next) return;
  // While the new state runs for the first time, previous still holds the old one, so a state can
  // tell its entry by previous differing from current. Going from A to B, B first sees previous A
  // and current B; afterwards both are B. If the state changes state itself, the last line takes
  // over the newer one.
  d->previous = d->current;
  d->current = next;
  next(e);
  d->previous = d->current;
}

void BOSS_switchDirect(EntityRec* e, int32_t entry) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !d->table || entry < 0 || entry >= BOSS_STATE_COUNT) return;
  // Both fields are set to the target first, so the state runs without seeing an entry. An empty
  // slot leaves current null here, whereas BOSS_changeState keeps the old state.
  d->current = d->table->states[entry];
  d->previous = d->current;
  BOSS_changeState(e, entry);
}

// ---------------------------------------------------------------------------
// Animation

AnimNode* BOSS_rootNode(EntityRec* e) {
  Animator* a = animatorOf(e);
  return a ? a->root : nullptr;
}

int BOSS_playAnim(AnimTable* table, int32_t id, EntityRec* e) {
  Animator* a = animatorOf(e);
  if (!table || !a) return 0;
  // Notes of the outgoing animation are reset before the new one starts. Sounds are bound by the
  // id asked for, even when ANIMTAB_play returns 0.
  ANM_resetNotes(a);
  const int played = ANIMTAB_play(table, id, e);
  BOSS_bindAnimSounds(e, id);
  return played;
}

void BOSS_crossFade(EntityRec* e, AnimTable* table, int32_t id, float duration) {
  Animator* a = animatorOf(e);
  if (!a || !table) return;
  AnimNode* old = a->root;
  // With no animation to fade from, the new one simply starts.
  if (!old) {
    BOSS_playAnim(table, id, e);
    return;
  }
  // The old tree is detached first and kept aside, so that it can be put back as root if the new
  // animation cannot be played.
  ANM_removeNode(a, old);
  if (!BOSS_playAnim(table, id, e) || !a->root) {
    // Nothing to fade into: the old node stays the root.
    ANM_setRootNode(a, old);
    return;
  }
  // The old chain is frozen in its last pose and hung under the new root. The blend then runs from
  // 0 to 1 over the duration, and the callback gets the boss when it is done.
  ANM_chainPause(old);
  ANM_chainAppend(a, a->root, old);
  AnimOp* op = ANIMTAB_firstOp(a->root, ANM_OP_SLERP);
  if (!op) return;
  ANM_opSetBlend(a->root, op, 0, 0.0f, 1.0f, duration);
  ANM_opSetCallback(op, ENEMY_blendDoneCallback, e);
}

int BOSS_animWillEnd(EntityRec* e) {
  AnimNode* n = BOSS_rootNode(e);
  return n && n->header && ANM_nodeWillEnd(n) ? 1 : 0;
}

int32_t BOSS_chooseReaction(EntityRec* e, int32_t key, int32_t filter) {
  BossDataBlock* d = BOSS_data(e);
  // Picks a row by weight in a single pass, without summing first. Each matching row replaces the
  // choice with a chance of its weight over the sum so far: for weights 1 and 3 the first is
  // taken, then the second replaces it when u * 4 <= 3, giving 1/4 and 3/4. A row with filter 0
  // matches whatever filter is asked for.
  int32_t taken = -1;
  if (d && d->tuning && d->tuning->reactions) {
    float sum = 0.0f;
    for (int32_t i = 0; i < d->tuning->reactionCount; ++i) {
      const BossReactionRow& r = d->tuning->reactions[i];
      if (r.key != key || (r.filter != 0 && r.filter != filter)) continue;
      sum += r.weight;
      const float u = static_cast<float>(RAND_next() * (1.0 / 4294967296.0));
      if (taken < 0 || u * sum <= r.weight) taken = i;
    }
  }
  // The message carries the row index, and 0 both for row 0 and for no match; the returned
  // animation is 0 without a match.
  MSG_send(BOSS_REACTION, e, taken < 0 ? 0 : taken);
  return taken < 0 ? 0 : d->tuning->reactions[taken].anim;
}

EntityClassDef* BOSS_registerKindClass(const char* name, void (*create)(EntityRec*), void (*free)(EntityRec*)) {
  EntityClassDef* cls = ENTITY_findClass(name);
  if (!cls) cls = ENTITY_registerClass(name, "BossClass");
  if (!cls) return nullptr;
  cls->typeCode = BOSS_CLASS_KIND;
  // The kind's own create and free take the place of BOSS_createData and BOSS_free on this class.
  cls->init = create;
  cls->free = free;
  BOSS_registerMethods(cls);
  BOSS_registerLib();
  return cls;
}

// The table's animation slots are counted from BOSS_ANIM_DYING, hence the subtraction. It returns
// a reference to write through, and the block must already have its table.
int32_t& BOSS_animSlot(BossDataBlock* d) { return d->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING]; }

void BOSS_playSlot(EntityRec* e, BossDataBlock* d, int32_t id, float speed) {
  BOSS_animSlot(d) = id;
  BOSS_playAnim(d->animTable, id, e);
  // A speed of 0 or less keeps the speed the table started the animation with.
  if (speed > 0.0f)
    if (AnimNode* n = BOSS_rootNode(e)) ANM_nodeSetSpeed(n, speed);
}

void BOSS_setUpRig(EntityRec* e, const char* model, const char* pelvis, const char* head, const char* pivot) {
  GameEntityExt* x = GAME_ext(e);
  IV_entitySetModel(e, model, 1, model);
  x->shadowAnchor = pelvis;
  if (Animator* a = x->model ? x->model->animator : nullptr) {
    x->headNode = ANM_findBone(a, head);
    // The look-at callback is installed only when the head bone was found; a negative index means
    // it was not.
    if (x->headNode >= 0) ANM_setBoneCallback(a, PLAYER_lookAtBoneCallback, e);
    ANM_setRootBone(a, pivot);
    ANM_setFlags(a, 23);
  }
  // Volumes are made once; setting up the rig again keeps those that exist.
  if (x->model && !x->hitVolumes) ECOLL_createVolumes(e);
}

void BOSS_restoreAnimRates(AnimTable* table, const AnimTableEntry* compiled) {
  // A null name in the first entry marks a table that was never filled, and the whole table is
  // copied. Otherwise only the rates go back, so other changes to the entries survive. The
  // compiled table needs at least table->count entries.
  if (!table->entries[0].name) {
    std::memcpy(table->entries, compiled, sizeof(AnimTableEntry) * static_cast<size_t>(table->count));
    return;
  }
  for (int32_t i = 0; i < table->count; ++i) table->entries[i].rate = compiled[i].rate;
}

void BOSS_speedUpAnims(AnimTable* table, const AnimTableEntry* compiled, int32_t stage) {
  if (!table->entries[0].name) BOSS_restoreAnimRates(table, compiled);
  // Stage 4 gives 1 + 0.025 * 4 = 1.1. The factor multiplies the present rates, so two calls at
  // stage 4 give 1.21 unless BOSS_restoreAnimRates is called in between. Entries with ids 2 and 3
  // keep their rates.
  const float factor = 1.0f + 0.025f * static_cast<float>(stage);
  for (int32_t i = 0; i < table->count; ++i)
    if (table->entries[i].id != 2 && table->entries[i].id != 3) table->entries[i].rate *= factor;
}

void BOSS_releaseModelAndAnim(const char* name) {
  if (!name) return;
  // References are dropped until the name is no longer found, so this ends the resource for
  // whoever still uses it. The bound keeps the loop finite if a release does not remove the entry.
  for (int32_t i = 0; i < kMaxReleases; ++i) {
    HX_MODEL* model = DB_findModel(name);
    if (!model) break;
    DB_releaseModel(model);
  }
  for (int32_t i = 0; i < kMaxReleases; ++i) {
    HX_ANIM* anim = DB_findAni(name);
    if (!anim) break;
    DB_releaseAni(anim);
  }
  if (AnimCacheEntry* entry = ANM_cacheFindByName(name)) ANM_cacheRelease(entry);
}

// ---------------------------------------------------------------------------
// Routes

int BOSS_routeDirection(EntityRec* e, VEC3* out) {
  BossDataBlock* d = BOSS_data(e);
  PathNetwork* net = BOSS_network();
  // 0 means no route, and out is then untouched. Once there is a route the result is 1, with a
  // zero vector when no direction can be found.
  if (!d || !net || !routeReady(d)) return 0;
  VEC3 at, mean;
  *out = {0.0f, 0.0f, 0.0f};
  if (!BOSS_position(e, &at)) return 1;
  if (!PATH_routeLookAhead(net, d->route, kLookAhead, &mean)) return 1;
  const VEC3 v = {mean.x - at.x, mean.y - at.y, mean.z - at.z};
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Skipped for a tiny length, which would divide by nearly zero. A boss at the origin with the
  // mean at (3, 4, 0) gets length 5 and direction (0.6, 0.8, 0).
  if (l > 1.1920929e-7f) *out = {v.x / l, v.y / l, v.z / l};
  return 1;
}

int BOSS_nextNodeUsable(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PathNetwork* net = BOSS_network();
  if (!d || !net || !routeReady(d)) return 0;
  const int32_t next = PATH_routeNextNode(d->route);
  // The index is checked against the node count before the array is read, and -1 for no next node
  // gives 0.
  return next >= 0 && next < net->nodeCount && (net->nodes[next].flags & PATH_USABLE) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Per-frame callbacks

void BOSS_action(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if ((d->stateFlags & BOSS_SF_ACTIVE) && (d->controlFlags & BOSS_CF_LOCK_ON))
    x->gameFlags |= BOSS_GF_LOCK_ON;
  else
    x->gameFlags &= ~BOSS_GF_LOCK_ON;
  // These three run before the requests are tested, so that a request they raise is acted on in
  // the same frame. Dying is tested first and so wins over being hurt.
  BOSS_hurt(e);
  BOSS_steer(e);
  BOSS_targetAndAttack(e);
  if (d->requests & BOSS_RQ_DYING) {
    BOSS_changeState(e, BOSS_THINK);
  } else if (d->requests & BOSS_RQ_HURT) {
    // With current cleared, the reaction state sees previous as null and enters anew, even when
    // the boss was hurt while already reacting.
    d->current = nullptr;
    BOSS_changeState(e, BOSS_REACT);
  } else {
    PathNetwork* net = BOSS_network();
    // Without a target, a boss away from a usable home node asks for a new route. The request also
    // keeps BOSS_brains and the model step running while the boss is out of sight.
    if ((d->stateFlags & BOSS_SF_PATHS) && net && !ENEMY_refGet(&d->target) && d->homeNode >= 0 &&
        d->homeNode < net->nodeCount && (net->nodes[d->homeNode].flags & PATH_USABLE) &&
        !(routeReady(d) && d->route->current == d->homeNode)) {
      d->requests |= BOSS_RQ_REROUTE;
      d->crossFadeRate = 0.25f;
    }
    if (d->preState) d->preState(e);
    if (d->mode == 1 && d->current)
      d->current(e);
    else if (d->mode == 2 && d->scriptState)
      d->scriptState(e);
  }
  // A state may have freed the block's owner's tree but never the block.
  if (d->mode == 0)
    d->previous = nullptr;
  else if (d->mode == 1)
    d->previous = d->current;
  else if (d->mode == 2)
    d->previous = d->scriptState;
  // Comes after the state, so that an animation chosen this frame is also posed this frame.
  BOSS_updateModel(e);
  // Recorded last, so during the next frame the flag still tells whether the boss was active in
  // the one before.
  if (d->stateFlags & BOSS_SF_ACTIVE)
    d->controlFlags |= BOSS_CF_WAS_ACTIVE;
  else
    d->controlFlags &= ~BOSS_CF_WAS_ACTIVE;
}

void BOSS_updateModel(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  g_gameHooks.level.GAMENT_testVisible(e);
  const bool moving = (d->stateFlags & BOSS_SF_ACTIVE) &&
                      ((x->gameFlags & GAMEFLAG_VISIBLE) || (d->requests & (BOSS_RQ_REROUTE | BOSS_RQ_ENGAGED)));
  Animator* a = animatorOf(e);
  // A boss that is inactive, or unseen with nothing to pursue, only has its animation time
  // advanced and skips the posing. The first call goes on regardless, so that there is a valid
  // pose to keep.
  if ((x->gameFlags & GAMEFLAG_POSE_VALID) && !moving) {
    if (a) ANM_advance(a);
    return;
  }
  x->gameFlags |= GAMEFLAG_POSE_VALID;
  if (x->gameFlags & GAMEFLAG_DEAD) return;
  ANIMTAB_update(e);
  ANIMTAB_rootMotion(e);
  if (PathNetwork* net = BOSS_network()) {
    // The boss's own node is opened before the search, so that it can be chosen again, and
    // whichever node is current afterwards is closed. If no node is free, that is the old one.
    if (routeReady(d)) PATH_enableNode(net, d->route->current);
    const int32_t node = claimNode(e, net);
    if (node >= 0) {
      if (!routeReady(d))
        occupyNode(net, d, node);
      else
        d->route->current = static_cast<uint16_t>(node);
    }
    if (routeReady(d)) PATH_disableNode(net, d->route->current);
  }
  if (HX_MODEL* model = x->model) {
    // Root motion has moved the model by now; links must follow the new pose before the hit
    // volumes are updated from it.
    MODEL_applyAnimation(model);
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
  }
  ECOLL_updateVolumes(e);
}

void BOSS_interaction(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  // The dead neither hit, touch triggers nor collide with the world.
  if (x->gameFlags & GAMEFLAG_DEAD) return;
  if (x->hitVolumes) ECOLL_hitTest(e);
  ECOLL_addToFrame(e);
  ECOLL_triggerContacts(e);
  ECOLL_worldUpdate(e);
  BOSS_probeWalls(e);
}

namespace {

// The last node of the route's node path, -1 without one.
int32_t lastPathNode(PathRoute* route) {
  PoolList* path = route->node.path;
  // Read before a new route replaces the path, this gives BOSS_brains the old goal to fall back
  // on.
  if (!path || path->count <= 0) return -1;
  const uint16_t* node = static_cast<const uint16_t*>(POOL_listGet(path, path->count - 1));
  return node ? *node : -1;
}

bool pathEmpty(const PathRoute* route) { return !route->node.path || route->node.path->count <= 0; }

// Drops a pending replan as it marks the route failed.
void markStale(PathRoute* route) { route->flags = (route->flags & ~PATH_ROUTE_REPLAN) | PATH_ROUTE_FAILED; }

}  // namespace

void BOSS_brains(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (x->gameFlags & GAMEFLAG_DEAD) return;
  // An unseen boss does no thinking unless it is on its way to a new route.
  if (!(x->gameFlags & GAMEFLAG_VISIBLE) && !(d->requests & BOSS_RQ_REROUTE)) return;
  // net is set only when the route is ready, so the code below that tests net may use the route
  // without a further check.
  PathNetwork* net = routeReady(d) ? BOSS_network() : nullptr;
  PathRoute* route = d->route;
  VEC3 at = {0, 0, 0};
  BOSS_position(e, &at);
  if ((d->stateFlags & BOSS_SF_PATHS) && net) {
    int32_t nearest = -1;
    const float dist = PATH_routeDistance(net, route, &at, &nearest);
    const int32_t next = PATH_routeNextNode(route);
    // Negative means no distance could be found; beyond 2 units the boss has strayed too far from
    // its route to follow it.
    if (dist < 0.0f || dist > kRouteReach) {
      markStale(route);
    } else if (next >= 0 && next == nearest) {
      PATH_routeAdvance(net, route);
      // After advancing, a closed next node is harmless if it became the boss's own current node.
      // If it did not, something else holds it and the route is stale.
      if (!PATH_isNodeEnabled(net, next) && next != route->current) markStale(route);
    }
  }
  EntityRec* target = ENEMY_refGet(&d->target);
  if (!target) {
    if (net && d->homeNode >= 0 && d->homeNode < net->nodeCount && PATH_isNodeEnabled(net, d->homeNode) &&
        d->homeNode != route->current) {
      PATH_routeTo(net, route, d->homeNode);
    } else {
      // Home is reached or cannot be routed to, so the boss holds its facing. Facing 0 gives the
      // direction (0, -1, 0).
      const float a = x->facing;
      VEC3 dir = {std::sin(a), -std::cos(a), 0.0f};
      const float l = std::sqrt(dir.x * dir.x + dir.y * dir.y);
      if (l > 1.1920929e-7f) dir = {dir.x / l, dir.y / l, 0.0f};
      d->moveDirection = dir;
      BOSS_turnToward(e, d->turnRate);
      if (route && route->node.path) POOL_listClear(route->node.path);
      // Clearing these lets an unseen idle boss drop out at the top of this function and out of
      // the full model step.
      d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_ENGAGED);
    }
  } else if (net) {
    VEC3 to;
    int32_t n = -1;
    if (BOSS_position(target, &to) && PATH_findNearestNode(net, &to, &n, -1) >= 0.0f && n >= 0) {
      // Taken before PATH_routeTo changes the path. If the target's nearest node cannot be
      // reached, perhaps because the target's own node is closed, the nearest free node to it is
      // tried, and then this old goal.
      const int32_t last = lastPathNode(route);
      PATH_routeTo(net, route, n);
      if (pathEmpty(route)) {
        int32_t free = -1;
        if (PATH_findNearestFreeNode(net, &to, &free, -1) >= 0.0f && free >= 0) PATH_routeTo(net, route, free);
        if (pathEmpty(route) && last >= 0) PATH_routeTo(net, route, last);
      }
    }
  }
  // The kind's hook comes last, so it can override the route and direction chosen above. It is not
  // reached by dead bosses or unseen ones without a reroute.
  if (d->brainsHook) d->brainsHook(e);
}
