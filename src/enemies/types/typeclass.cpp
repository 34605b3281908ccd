// The enemy types' classes: each registered type's class init (its entity
// class under "EnemyClass", its methods, its state table, loader and
// releaser, skin counts, tables and level reach) and its instance init (the
// common part, then the rig and feel of the type, its route and counts).
#include <cstring>

#include "enemies/ai/route.h"
#include "enemies/core/states.h"
#include "enemies/core/tuning.h"
#include "enemies/res/sounds.h"
#include "enemies/types/fetter.h"
#include "enemies/types/gimp.h"
#include "enemies/types/cyclops.h"
#include "enemies/types/lost.h"
#include "enemies/types/typeinfo.h"
#include "enemies/types/typetuning.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/lock.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/se/system.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

// The registered types in the order the enemy class init runs them.
const int32_t kClassOrder[] = {ENEMY_TYPE_AXEMAN,          ENEMY_TYPE_TWOSWORDS,         ENEMY_TYPE_SWORDMAN,
                               ENEMY_TYPE_CYCLOPS,         ENEMY_TYPE_THELOST,           ENEMY_TYPE_GIMP,
                               ENEMY_TYPE_SPARTOI_SWORD,   ENEMY_TYPE_SPARTOI_TWOSWORDS, ENEMY_TYPE_SPARTOI_CYCLOPS,
                               ENEMY_TYPE_SPARTOI_AXEMAN,  ENEMY_TYPE_FETTER};

// Each type's own state table (shared by its enemies).
EnemyStateTable g_tables[ENEMY_TYPE_COUNT];

template <int32_t Type>
void initOf(EntityRec* enemy) {
  ENEMY_typeInstanceInit(enemy, Type);
}

EntityCallback createOf(int32_t type) {
  static const EntityCallback kCreate[ENEMY_TYPE_COUNT] = {
      initOf<0>, initOf<1>, initOf<2>,  initOf<3>,  initOf<4>,  initOf<5>,  initOf<6>,  initOf<7>,
      initOf<8>, initOf<9>, initOf<10>, initOf<11>, initOf<12>, initOf<13>, initOf<14>, initOf<15>};
  return ENEMY_validType(type) ? kCreate[type] : nullptr;
}

EntityCallback freeOf(int32_t type) {
  switch (type) {
    case ENEMY_TYPE_CYCLOPS: return CYCLOPS_free;
    case ENEMY_TYPE_SPARTOI_CYCLOPS: return SPCYCLOPS_free;
    case ENEMY_TYPE_FETTER: return FETTER_free;
    default: return SE_emptyFunction;
  }
}

// The type's brain callback, run after the AI each think step.
EnemyBrainFn brainOf(int32_t type) {
  switch (type) {
    case ENEMY_TYPE_CYCLOPS:
    case ENEMY_TYPE_SPARTOI_CYCLOPS: return CYCLOPS_brain;
    case ENEMY_TYPE_THELOST: return LOST_brain;
    case ENEMY_TYPE_FETTER: return FETTER_brain;
    case ENEMY_TYPE_GIMP: return GIMP_brain;
    default: return nullptr;
  }
}

// The type's short tuning name: its class name without "Class".
void shortName(int32_t type, char* out, size_t size) {
  out[0] = '\0';
  const char* name = ENEMY_classNameFromType(type);
  if (!name) return;
  size_t n = std::strlen(name);
  if (n >= 5 && std::strcmp(name + n - 5, "Class") == 0) n -= 5;
  if (n >= size) n = size - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

int32_t findBone(Animator* animator, const char* name) { return name ? ANM_findBone(animator, name) : -1; }

// An enemy whose model cannot be loaded is not made: the model loader has
// named the file; this names the enemy left out, and the entity core keeps
// it from its level (a level script or a spawner finds no enemy and goes on
// without it). Its free callbacks run at the next upkeep.
void leaveOut(EntityRec* enemy, const EnemyVariantRow* row) {
  char model[FILE_PATH_SIZE] = "";
  if (row && row->model) {
    char file[FILE_PATH_SIZE];
    STR_printfN(file, sizeof file, "%s.hxd", row->model);
    FILE_userPath(file, model, sizeof model);
  }
  DEBUG_output("enemy \"%s\" (%s) left out: its model \"%s\" cannot be loaded", enemy->name,
               enemy->cls ? enemy->cls->name : "?", model);
  ENTITY_refuse(enemy);
}

}  // namespace

EnemyTypeTuning* ENEMY_typeTuning(int32_t type) {
  char name[32];
  shortName(type, name, sizeof name);
  return ENEMY_getTuning(name);
}

EnemyStateTable* ENEMY_typeStateTable(int32_t type) {
  const EnemyTypeInfo* info = ENEMY_typeInfo(type);
  return info && info->hasClass ? &g_tables[type] : nullptr;
}

EntityCallback ENEMY_typeCreateCallback(int32_t type) {
  const EnemyTypeInfo* info = ENEMY_typeInfo(type);
  return info && info->hasClass ? createOf(type) : nullptr;
}

EntityCallback ENEMY_typeFreeCallback(int32_t type) {
  const EnemyTypeInfo* info = ENEMY_typeInfo(type);
  return info && info->hasClass ? freeOf(type) : nullptr;
}

EntityClassDef* ENEMY_typeClassInit(int32_t type) {
  const EnemyTypeInfo* info = ENEMY_typeInfo(type);
  if (!info || !info->hasClass) return nullptr;
  const char* name = ENEMY_classNameFromType(type);
  EntityClassDef* cls = ENTITY_findClass(name);
  if (!cls) cls = ENTITY_registerClass(name, "EnemyClass");
  if (!cls) return nullptr;
  cls->typeCode = ENEMY_CLASS_KIND;
  cls->init = createOf(type);
  cls->free = freeOf(type);
  ENEMY_registerMethods(cls);
  ENEMY_fillTypeStateTable(info, &g_tables[type]);
  if (type == ENEMY_TYPE_FETTER) FETTER_fillStateTable(&g_tables[type]);
  cls->userData = reinterpret_cast<uintptr_t>(&g_tables[type]);
  ENEMY_setTypeCallbacks(type, ENEMY_typeLoader(type), ENEMY_typeReleaser(type));
  ENEMY_setSkinCounts(type, info->skin.variants, info->skin.layers, info->skin.stages);
  ENEMY_setTypeTables(type, info->rows, info->table);
  if (EnemyTypeTuning* tuning = ENEMY_typeTuning(type)) ENEMY_computeLevelReach(tuning);
  if (type == ENEMY_TYPE_CYCLOPS || type == ENEMY_TYPE_SPARTOI_CYCLOPS) CYCLOPS_declareMessages();
  if (type == ENEMY_TYPE_THELOST) {
    LOST_clearGroup();
    const intptr_t any = -1;
    if (MSG_find(BE_HOOK_RESTART)) MSG_send(BE_HOOK_RESTART, reinterpret_cast<void*>(LOST_groupHook));
    if (MSG_find(BE_HOOK_FREE)) MSG_send(BE_HOOK_FREE, reinterpret_cast<void*>(LOST_groupHook), any, any, any);
  }
  return cls;
}

void ENEMY_typeClassInits() {
  // Every type's compiled-in tuning under its short name, unless a block is
  // there already, so that EnemyLib acts on the types without a class too.
  for (int32_t type = 0; type < ENEMY_TYPE_COUNT; ++type) {
    char name[32];
    shortName(type, name, sizeof name);
    if (!ENEMY_getTuning(name)) ENEMY_setTuning(name, ENEMY_compiledTuning(name));
  }
  for (int32_t type : kClassOrder) ENEMY_typeClassInit(type);
}

void ENEMY_typeRebindModel(EntityRec* enemy, HX_MODEL* old) {
  EnemyDataBlock* d = ENEMY_data(enemy);
  GameEntityExt* x = GAME_ext(enemy);
  const EnemyTypeInfo* info = d ? ENEMY_typeInfo(d->type) : nullptr;
  HX_MODEL* model = x->model;
  if (!old || old == model) return;
  // The volumes and the animation node they read belong to the old model.
  if (x->hitVolumes) ECOLL_freeRecord(x->hitVolumes, 0);
  x->collisionAnim = nullptr;
  const int32_t playing = old->animator && old->animator->root ? old->animator->root->id : 0;
  if (model) {
    HX_MTXLINK* from = MODEL_getRootLink(old);
    HX_MTXLINK* to = MODEL_getRootLink(model);
    to->local = from->local;
    to->world = from->world;
    ENTITY_setMatrix(enemy, to);
  }
  IV_releaseModelMatrices(old);
  DB_releaseModel(old);
  Animator* animator = model ? model->animator : nullptr;
  if (!info || !animator) return;
  const EnemyTypeRig& rig = info->rig;
  x->headNode = findBone(animator, rig.head);
  ANM_setRootBone(animator, rig.rootBone);
  ANM_setFlags(animator, 23);
  for (int32_t i = 0; i < 2; ++i) {
    const EnemyTrackedPoint& p = rig.tracked[i];
    if (!p.node) continue;
    x->tracked[i].link = findBone(animator, p.node);
    x->tracked[i].collisionNode = findBone(animator, p.collision);
  }
  if (playing > 0) ENEMY_setAnim(enemy, playing);
  ECOLL_createVolumes(enemy);
  if (d->type == ENEMY_TYPE_FETTER && x->headNode >= 0)
    ANM_setBoneCallback(animator, PLAYER_lookAtBoneCallback, enemy);
  ENEMY_applyScale(enemy);
}

void ENEMY_typeInstanceInit(EntityRec* enemy, int32_t type) {
  const EnemyTypeInfo* info = ENEMY_typeInfo(type);
  EnemyDataBlock* d = ENEMY_data(enemy);
  if (!info || !d) return;
  const EnemyTypeTuning* tuning = ENEMY_typeTuning(type);
  ENEMY_initCommon(enemy, type, tuning, info->rows);
  // Counted before the rig so that the free, which always uncounts, stays
  // balanced for an enemy that stops below.
  ENEMY_countTypeInstance(type);
  GameEntityExt* x = GAME_ext(enemy);
  if (!x->model) {
    leaveOut(enemy, ENEMY_findVariantRow(info->rows, 0));
    return;
  }
  Animator* animator = x->model->animator;
  // Without an animator there is nothing to rig: the enemy keeps only the
  // common part (no state, no route, no tracked points).
  if (!animator) return;
  const EnemyTypeRig& rig = info->rig;
  x->shadowAnchor = rig.pelvis;
  x->headNode = findBone(animator, rig.head);
  ANM_setRootBone(animator, rig.rootBone);
  ANM_setFlags(animator, 23);
  if (type == ENEMY_TYPE_FETTER) ECOLL_createVolumes(enemy);
  d->brain = brainOf(type);
  d->state = g_enemy.baseTable.states[ENEMY_STATE_IDLE];
  d->stateTable = &g_tables[type];
  d->animTable = info->table;
  d->attackDefs = tuning ? tuning->attackDefs : nullptr;
  d->attackDefCount = tuning ? tuning->attackDefCount : 0;
  d->sequences = tuning ? tuning->sequences : nullptr;
  d->sequenceCount = tuning ? tuning->sequenceCount : 0;
  d->chosen = nullptr;
  d->sequenceStage = 0;
  d->stageWait = 0.0f;
  d->word48 = 0;
  d->tuning = tuning;
  d->turnRate = rig.turnRate;
  d->animSounds = ENEMY_typeSoundLists(type);
  if (type == ENEMY_TYPE_FETTER) d->champion = 1;
  for (int32_t i = 0; i < 2; ++i) {
    const EnemyTrackedPoint& p = rig.tracked[i];
    if (!p.node) continue;
    x->tracked[i].link = findBone(animator, p.node);
    x->tracked[i].collisionNode = findBone(animator, p.collision);
    x->tracked[i].offset = p.offset;
  }
  x->hitPushModifier = rig.hitPush;
  x->initPushedSpeed = rig.initPushed;
  x->pushedModifier = 1.0f;
  x->shadowSizeFactor = rig.shadowSize;
  if (type != ENEMY_TYPE_FETTER) ECOLL_createVolumes(enemy);
  ENEMY_routeCreate(enemy);
  if (type == ENEMY_TYPE_FETTER && x->headNode >= 0) ANM_setBoneCallback(animator, PLAYER_lookAtBoneCallback, enemy);
  ENEMY_chooseAttackWeight(enemy, 0);
  ENEMY_resetHealth(enemy);
  ENEMY_applyScale(enemy);
  ENEMY_bindSounds(enemy);
  EnemySoundList* const* lists = d->animSounds;
  const int32_t capacity = lists && lists[0] ? lists[0]->capacity : 0;
  g_gameHooks.level.GAMENT_initAnimSounds(enemy, capacity);
  // The Fetter's record and effects.
  if (type == ENEMY_TYPE_FETTER) FETTER_createRecord(enemy);
  if (type == ENEMY_TYPE_CYCLOPS || type == ENEMY_TYPE_SPARTOI_CYCLOPS) CYCLOPS_allocCharge(enemy);
}
