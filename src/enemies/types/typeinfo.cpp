#include "enemies/types/typeinfo.h"

#include <cstring>

#include "shell/core/str.h"
#include "shell/file/file.h"

namespace {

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
void registerOne() {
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
  char path[FILE_PATH_SIZE];
  if (STR_printfN(path, sizeof path, "%s/%s", table->basePath ? table->basePath : "", e->name) < 0) return nullptr;
  if (static_cast<int32_t>(std::strlen(path)) >= size) return nullptr;
  STR_copyN(out, path, size);
  return out;
}

void ENEMY_registerTypeLookups() { registerOne<0>(); }
