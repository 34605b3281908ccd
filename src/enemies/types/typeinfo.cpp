/*
 * Turns the constant record of each enemy type into functions and state tables for the enemy core.
 * The functions handed out carry no record argument, so each is a template instantiated per type
 * id, with the id fixed inside it. ENEMY_registerTypeLookups stores the lookups in g_enemy, while
 * loaders and releasers are asked for by id. ENEMY_fillTypeStateTable lays a type's overrides over
 * the base state table and may install ENEMY_typePoseState there.
 */
#include "enemies/types/typeinfo.h"

#include <cstring>
#include <utility>

#include "enemies/core/states.h"
#include "enemies/types/cyclops.h"
#include "shell/core/str.h"
#include "shell/file/file.h"

namespace {

// The index is the type id, so the order must follow the type enumeration. Slot 14 is null: test
// the entry before using it.
const EnemyTypeInfo* const kInfos[ENEMY_TYPE_COUNT] = {
    &AXEMAN_info,    &SWORDMAN_info,    &TWOSWORDS_info,   &CYCLOPS_info,     &TRIDENT_info,     &GIMP_info,
    &LOST_info,      &SPSWORD_info,     &SPTRIDENT_info,   &SPTWOSWORDS_info, &SPCYCLOPS_info,   &SPAXEMAN_info,
    &FETTER_info,    &FURY_info,        nullptr,           &DUMMY_info};

// Each type's two path texts, written by its lookups.
char g_idle[ENEMY_TYPE_COUNT][FILE_PATH_SIZE];
char g_attack[ENEMY_TYPE_COUNT][FILE_PATH_SIZE];

template <int32_t Type>
const EnemyVariantRow* variantOf(int32_t key) {
  return ENEMY_findVariantRow(kInfos[Type]->rows, key);
}
template <int32_t Type>
const char* idleOf() {
  return ENEMY_tablePath(kInfos[Type]->table, kInfos[Type]->idleId, g_idle[Type], FILE_PATH_SIZE);
}
template <int32_t Type>
const char* attackOf() {
  return ENEMY_tablePath(kInfos[Type]->table, kInfos[Type]->attackId, g_attack[Type], FILE_PATH_SIZE);
}

template <int32_t Type>
void loadGroupOf(int32_t, int32_t group) {
  ENEMY_loadGroupRows(Type, kInfos[Type]->rows, kInfos[Type]->table, group);
}
template <int32_t Type>
void releaseGroupOf(int32_t group) {
  ENEMY_releaseGroupRows(Type, kInfos[Type]->rows, kInfos[Type]->table, group);
}

struct TypeHooks {
  EnemyGroupLoadFn load;
  EnemyGroupFlushFn release;
};
// The null type gets a row too, whose functions would read a null record. ENEMY_typeLoader and
// ENEMY_typeReleaser ask ENEMY_typeInfo first, so that row is not handed out.
template <int32_t... Types>
constexpr TypeHooks kHooks[sizeof...(Types)] = {{loadGroupOf<Types>, releaseGroupOf<Types>}...};

template <int32_t... Types>
const TypeHooks* hooksOf(std::integer_sequence<int32_t, Types...>) {
  return kHooks<Types...>;
}
const TypeHooks* typeHooks() { return hooksOf(std::make_integer_sequence<int32_t, ENEMY_TYPE_COUNT>()); }

template <int32_t Type>
void registerOne() {
  // Ends the recursion at compile time, so no lookup is instantiated for an id past the table.
  if constexpr (Type < ENEMY_TYPE_COUNT) {
    if (kInfos[Type]) g_enemy.typeLookups[Type] = {variantOf<Type>, idleOf<Type>, attackOf<Type>};
    registerOne<Type + 1>();
  }
}

}  // namespace

const EnemyTypeInfo* ENEMY_typeInfo(int32_t type) { return ENEMY_validType(type) ? kInfos[type] : nullptr; }

const char* ENEMY_tablePath(const AnimTable* table, int32_t id, char* out, int32_t size) {
  const AnimTableEntry* e = table ? ANIMTAB_find(const_cast<AnimTable*>(table), id) : nullptr;
  if (!e || !e->name) return nullptr;
  // Built locally first, so a failure leaves `out` as it was. The length test keeps room for the
  // terminator: with size 8, 7 characters fit and 8 do not.
  char path[FILE_PATH_SIZE];
  if (STR_printfN(path, sizeof path, "%s/%s", table->basePath ? table->basePath : "", e->name) < 0) return nullptr;
  if (static_cast<int32_t>(std::strlen(path)) >= size) return nullptr;
  STR_copyN(out, path, size);
  return out;
}

void ENEMY_registerTypeLookups() { registerOne<0>(); }

EnemyGroupLoadFn ENEMY_typeLoader(int32_t type) { return ENEMY_typeInfo(type) ? typeHooks()[type].load : nullptr; }

EnemyGroupFlushFn ENEMY_typeReleaser(int32_t type) {
  return ENEMY_typeInfo(type) ? typeHooks()[type].release : nullptr;
}

void ENEMY_fillTypeStateTable(const EnemyTypeInfo* info, EnemyStateTable* table) {
  if (!table) return;
  ENEMY_copyStateTable(table);
  if (!info) return;
  // Word numbers, paired by index with info->anims. Subtracting ENEMY_ANIM_DEATH (word 25) gives
  // the slot, so word 36 is anims[11].
  static const int32_t kWords[8] = {25, 26, 27, 28, 36, 37, 38, 39};
  static const int32_t kMoves[7] = {1, 2, 4, 5, 6, 7, 8};
  for (int32_t i = 0; i < 7; ++i) table->anims[ENEMY_ANIM_IDLE - ENEMY_ANIM_DEATH + i] = kMoves[i];
  for (int32_t i = 0; i < 8; ++i)
    if (info->anims[i] >= 0) table->anims[kWords[i] - ENEMY_ANIM_DEATH] = info->anims[i];
  if (info->word40 >= 0) table->word40 = info->word40;
  if (info->poseBase >= 0) table->states[ENEMY_STATE_ACTIVATED] = ENEMY_typePoseState;
  if (info->type == ENEMY_TYPE_CYCLOPS || info->type == ENEMY_TYPE_SPARTOI_CYCLOPS)
    table->states[ENEMY_STATE_ATTACK] = CYCLOPS_attackState;
}

void ENEMY_typePoseState(EntityRec* enemy) {
  EnemyDataBlock* d = ENEMY_data(enemy);
  const EnemyTypeInfo* info = d ? ENEMY_typeInfo(d->type) : nullptr;
  if (!info || info->poseBase < 0 || d->state == d->previousState) return;
  // A pose base of 40 and an activation value of 2 would give animation 42.
  const int32_t id = info->poseBase + d->activationValue;
  ENEMY_setAnimWord(enemy, ENEMY_ANIM_POSE, id);
  ENEMY_setAnim(enemy, id);
  d->status |= ENEMY_ST_DORMANT_POSE;
}
