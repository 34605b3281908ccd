// The weapon entities (sword, axe, gauntlets and the helmet), their levels
// with the animation replacements each level brings, the attachment of
// their model parts to the player's bones, and the weapon trails.
#include <cstdio>
#include <cstring>

#include "game/anim/animtable.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/scene/mtxlink.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"

namespace {

// Gives a player four separate entities, three weapons and a helmet, whose models follow the body
// by hanging their matrix links under its bones. The player's data block ties the functions
// together: it holds the entities, the current weapon kind and one level per kind, and a kind's
// slot is the kind minus 1. WEAPON_registerClass has to run before PLAYER_createWeapons, and
// attaching is a separate step after creation. Raising a level swaps the weapon's model and
// rewrites entries of that kind's animation table. The trail code reads the bones' world matrices
// and the attack keys of the current collision animation.
constexpr float kPi = 3.14159265358979f;
constexpr const char* kModelFolder = "$(GLOBAL)/chars/dorran/";
enum { kHelmet = 3, kPathChars = 256 };

// Stands in for a row when the kind is WEAPON_NONE or the player has no data, so callers of
// WEAPON_getLevelData need no null check. It names no model and brings no replacements.
const WeaponLevelData kBareHands = {nullptr, 0.0f, 0.0f, 1.0f, 1.0f, {}};

// Indexed by kind minus 1, then level. A row above 0 lists only the animations that change at that
// level, so reaching it means applying the rows below it too: sword level 2 changes ids 32, 35 and
// 38, while 37 keeps what level 1 brought. Each id in a higher row must also stand in the level 0
// row, because WEAPON_restoreBaseAnims walks only that one. Unused replacement places have no file
// and are skipped.
const WeaponLevelData kLevels[3][PLAYER_WEAPON_LEVELS] = {
    {
        {"sword", 0.8f, 0.8f, 0.95f, 1.15f,
         {{"Sword/SpinSlash", 32},
          {"Sword/ShoulderBarge", 35},
          {"Sword/OverheadStrike", 37},
          {"Sword/SpinReverseKick", 38},
          {"Sword/SpinReverseStab", 40},
          {"Sword/WebOfDeath", 41}}},
        {"sword01", 1.2f, 1.2f, 0.95f, 1.15f,
         {{"Sword/ADDMOVES/SpinSlash_b", 32},
          {"Sword/ADDMOVES/ShoulderBarge_b", 35},
          {"Sword/ADDMOVES/OverheadStrike_b", 37}}},
        {"sword03", 2.0f, 2.0f, 1.045f, 1.265f,
         {{"Sword/ADDMOVES/SpinSlash_c", 32},
          {"Sword/ADDMOVES/ShoulderBarge_c", 35},
          {"Sword/ADDMOVES/SpinReverseKick_b", 38}}},
        {"sword04", 4.0f, 4.0f, 1.045f, 1.265f,
         {{"Sword/ADDMOVES/SpinSlash_d", 32},
          {"Sword/ADDMOVES/ShoulderBarge_d", 35},
          {"Sword/ADDMOVES/SpinReverseStab_b", 40}}},
        {"sword02", 10.0f, 10.0f, 1.1875f, 1.4375f,
         {{"Sword/ADDMOVES/SpinSlash_e", 32},
          {"Sword/ADDMOVES/ShoulderBarge_e", 35},
          {"Sword/ADDMOVES/WebOfDeath_b", 41}}},
    },
    {
        {"axe", 2.0f, 2.0f, 1.12f, 1.25f, {}},
        {"axe01", 3.0f, 3.0f, 1.2096f, 1.3125f, {}},
        {"axe02", 4.8f, 4.8f, 1.2096f, 1.3125f, {}},
        {"axe03", 8.0f, 8.0f, 1.344f, 1.4f, {}},
        {"axe04", 14.0f, 14.0f, 1.344f, 1.5f, {}},
    },
    {
        {"gauntlets", 1.0f, 1.0f, 0.9f, 1.05f,
         {{"Gauntlets/swipe3", 32},
          {"Gauntlets/slash3", 35},
          {"Gauntlets/Rightstab", 40},
          {"Gauntlets/Spin_slash", 37},
          {"Gauntlets/swipe3_with_kick", 38},
          {"Gauntlets/Uppercut", 41}}},
        {"gauntlets4", 1.5f, 1.5f, 0.9f, 1.05f,
         {{"Gauntlets/ADDMOVES/swipe3_b", 32},
          {"Gauntlets/ADDMOVES/slash3_b", 35},
          {"Gauntlets/ADDMOVES/Rightstab_b", 40}}},
        {"gauntlets2", 3.0f, 3.0f, 0.99f, 1.155f,
         {{"Gauntlets/ADDMOVES/swipe3_c", 32},
          {"Gauntlets/ADDMOVES/slash3_c", 35},
          {"Gauntlets/ADDMOVES/Spin_slash_b", 37}}},
        {"gauntlets3", 5.0f, 5.0f, 0.99f, 1.155f,
         {{"Gauntlets/ADDMOVES/swipe3_d", 32},
          {"Gauntlets/ADDMOVES/slash3_d", 35},
          {"Gauntlets/ADDMOVES/swipe3_with_kick_b", 38}}},
        {"gauntlets5", 8.0f, 8.0f, 1.08f, 1.26f,
         {{"Gauntlets/ADDMOVES/swipe3_e", 32},
          {"Gauntlets/ADDMOVES/slash3_e", 35},
          {"Gauntlets/ADDMOVES/Uppercut_b", 41}}},
    },
};

// Indexed by slot, in the order of the weapon kinds with the helmet last. The suffix keeps the
// four names of one player apart, which matters because makeWeapon finds its entity by name.
const char* const kSuffix[4] = {"_sword", "_axe", "_gauntlets", "_helmet"};

bool live(EntityRec* e) { return e && (e->flags & ENTITY_LIVE); }

HX_MODEL* modelOf(EntityRec* e) { return e ? GAME_ext(e)->model : nullptr; }

void weaponInit(EntityRec* e) { GAME_ext(e)->gameFlags |= WEAPON_GAMEFLAG; }

void weaponFree(EntityRec*) {}

void weaponDormant(EntityRec* e) {
  if (modelOf(e)) g_gameHooks.front.UTIL_entityToggleContext(e, 0);
}

void weaponActivate(EntityRec* e) {
  if (!modelOf(e)) return;
  g_gameHooks.front.UTIL_entityAddContext(e, 0);
  g_gameHooks.front.UTIL_entityShow(e, 1);
}

// The sword's model is turned half a turn about z on its first link.
void turnSword(EntityRec* sword) {
  HX_MODEL* model = modelOf(sword);
  HX_MTXLINK* link = model ? MODEL_getLink(model, 0) : nullptr;
  // The turn is kept in the model's own link matrix, so a swapped model needs it again. Both
  // callers do it after GAMENT_resetPartMatrices; keep that order.
  if (link) MTX_rotationXYZ(0.0f, 0.0f, kPi, &link->local);
}

// Detaches every link of the model that has a parent.
void detachModel(HX_MODEL* model) {
  if (!model) return;
  for (uint32_t i = 0; i < model->objectCount; i++) {
    HX_MTXLINK* link = MODEL_getLink(model, i);
    // Parts that matched no bone when attached may have no parent, hence the test.
    if (link && link->parent) HX_mtxLinkDetachAll(link);
  }
}

// A weapon entity named after the player with the model of the file name.
EntityRec* makeWeapon(EntityRec* player, int slot, const char* model) {
  // The 16 extra characters hold the longest suffix, "_gauntlets" (10), and the terminator.
  char name[ENTITY_NAME_CHARS + 16];
  std::snprintf(name, sizeof name, "%s%s", player->name, kSuffix[slot]);
  char file[kPathChars];
  std::snprintf(file, sizeof file, "%s%s.hxd", kModelFolder, model);
  // Names and values alternate; the 2 passed below counts pairs, not strings.
  const char* const fields[] = {"modelFile", file, "animFile", ""};
  entity_scriptNewFields(name, "WeaponClass", nullptr, fields, 2);
  // The new entity is fetched back by its global name; none found means creation failed, and the
  // caller stores null in the slot.
  EntityRec* weapon = ENTITY_findGlobal(name);
  if (!weapon) return nullptr;
  g_gameHooks.level.GAMENT_resetPartMatrices(weapon);
  return weapon;
}

// Guards each use of kind - 1 as an index: WEAPON_NONE would give -1.
bool validKind(int32_t kind) { return kind >= WEAPON_SWORD && kind <= WEAPON_GAUNTLETS; }

int32_t clampLevel(int32_t level) {
  return level < 0 ? 0 : level >= PLAYER_WEAPON_LEVELS ? PLAYER_WEAPON_LEVELS - 1 : level;
}

// PLAYER_setWeaponAnim takes a position in the table, not an animation id, so the id is turned
// into one by its distance from the first entry; -1 when the table lacks it.
int32_t entryIndex(AnimTable* table, int32_t id) {
  AnimTableEntry* e = ANIMTAB_find(table, id);
  return e ? static_cast<int32_t>(e - table->entries) : -1;
}

// The hit volume that follows the bone, or -1.
int32_t volumeOfBone(EntityRec* player, int32_t bone) {
  HitVolumeSet* set = GAME_ext(player)->hitVolumes;
  // A negative bone means the part has no collision node; it is refused here so that it cannot
  // match a volume holding the same negative value.
  if (!set || bone < 0) return -1;
  for (int32_t i = 0; i < set->capacity; i++)
    if (set->volumes[i].bone == bone) return i;
  return -1;
}

// Feeds a trail from a bone while the part's volume has an attack key in the
// current collision animation, else ends it.
void feedTrail(EntityRec* player, void* trail, const MTX* bone, int32_t collisionBone, int32_t interpolate) {
  if (!trail) return;
  float time = 0.0f;
  const int32_t volume = volumeOfBone(player, collisionBone);
  // Only the presence of an attack key counts; the time it returns is not used. The volume test
  // comes first so that -1 is not passed on as a volume.
  if (volume >= 0 && ECOLL_firstAttackTime(player, volume, &time))
    g_gameHooks.fx.SFX_trailAddPoint(trail, bone, interpolate);
  else
    g_gameHooks.fx.SFX_trailRelease(trail);
}

void feedBloodTrail(const char* name, const MTX* bone) {
  void* trail = g_gameHooks.fx.SFX_findTrail(name);
  // Unlike feedTrail, no attack key is looked up: the trail's own flags decide. Without flag 1 it
  // is left alone, and with flag 8 as well it is released instead of fed. The bone may be null
  // when the left hand has no link.
  if (!trail || !bone || !g_gameHooks.fx.SFX_trailTestFlag(trail, 1)) return;
  if (g_gameHooks.fx.SFX_trailTestFlag(trail, 8))
    g_gameHooks.fx.SFX_trailRelease(trail);
  else
    g_gameHooks.fx.SFX_trailAddPoint(trail, bone, 0);
}

}  // namespace

void WEAPON_registerClass() {
  // A repeated call finds the class and changes nothing.
  if (ENTITY_findClass("WeaponClass")) return;
  EntityClassDef* cls = ENTITY_registerClass("WeaponClass", "StaticModelClass");
  if (!cls) return;
  cls->typeCode = WEAPON_CLASS_TYPE;
  cls->init = weaponInit;
  cls->free = weaponFree;
  cls->dormant = weaponDormant;
  cls->activate = weaponActivate;
}

// The level is clamped but the kind is not: a level past the end gives the last row, while an
// unknown kind aborts. WEAPON_NONE must be answered first, since validKind refuses it.
const WeaponLevelData* WEAPON_levelRow(int32_t kind, int32_t level) {
  if (kind == WEAPON_NONE) return &kBareHands;
  if (!validKind(kind)) DEBUG_ABORT("Unknown weapon type '%d'\n", kind);
  return &kLevels[kind - 1][clampLevel(level)];
}

void PLAYER_createWeapons(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  for (int slot = 0; slot < 4; slot++) {
    // The helmet has no level and no row, so its slot must not reach weaponLevels or the table.
    const char* model = slot == kHelmet ? "helm" : WEAPON_levelRow(slot + 1, d->weaponLevels[slot])->model;
    EntityRec* weapon = makeWeapon(player, slot, model);
    if (weapon && slot == 0) turnSword(weapon);
    // Weapons start dormant, whichever kind is current; the helmet is left active.
    if (weapon && slot != kHelmet) MSG_send(ET_DORMANT, weapon);
    d->weapons[slot] = weapon;
  }
}

EntityRec* PLAYER_currentWeaponEntity(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || !validKind(d->weaponKind)) return nullptr;
  return d->weapons[d->weaponKind - 1];
}

void PLAYER_detachWeaponModels(EntityRec* player) {
  EntityRec* weapon = PLAYER_currentWeaponEntity(player);
  // The slot may still point to an entity that is no longer live, so the flag is checked before
  // its model is touched.
  if (live(weapon)) detachModel(modelOf(weapon));
}

void PLAYER_attachWeaponModels(EntityRec* player) {
  EntityRec* weapon = PLAYER_currentWeaponEntity(player);
  HX_MODEL* model = modelOf(weapon);
  HX_MODEL* body = modelOf(player);
  if (!model || !body) return;
  for (uint32_t i = 0; i < model->objectCount; i++) {
    HX_OBJECT* object = model->objects[i];
    HX_MTXLINK* link = MODEL_getLink(model, i);
    // Parts are paired with bones by name, so an unnamed object cannot be placed. A named one
    // without a matching link in the body stays unattached.
    if (!link || !(object->flags & HX_OBJECT_NAMED)) continue;
    HX_MTXLINK* bone = MODEL_findLink(body, object->name);
    if (bone) HX_mtxLinkAddChild(bone, link);
  }
}

void PLAYER_attachHelmet(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  HX_MODEL* helmet = d ? modelOf(d->weapons[kHelmet]) : nullptr;
  HX_MODEL* body = modelOf(player);
  if (!helmet || !body) return;
  // Only the helmet's first link is hung on the head, with no matching by part name.
  HX_MTXLINK* link = MODEL_getLink(helmet, 0);
  HX_MTXLINK* head = MODEL_findLink(body, "cpBipDorran Head");
  if (link && head) HX_mtxLinkAddChild(head, link);
}

void PLAYER_detachHelmet(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (d && live(d->weapons[kHelmet])) detachModel(modelOf(d->weapons[kHelmet]));
}

void PLAYER_releaseWeapons(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  // The loop variable is a reference, so the null is written into the data block and later calls
  // see an empty slot.
  for (EntityRec*& weapon : d->weapons) {
    if (weapon) MSG_send(ET_KILL, weapon);
    weapon = nullptr;
  }
}

// Levels only go up. A level that is not above the stored one, or is past the last row, changes
// nothing, though a current weapon is still detached and attached again. Without an entity the
// model swap is skipped, but animations and the stored level still advance.
void WEAPON_setLevel(EntityRec* player, int32_t kind, int32_t level) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  const bool current = kind == d->weaponKind;
  // The links under the player's bones belong to the old model, so they must come off before the
  // swap; the new model's links are attached at the end.
  if (current) PLAYER_detachWeaponModels(player);
  if (validKind(kind) && level < PLAYER_WEAPON_LEVELS && level > d->weaponLevels[kind - 1]) {
    EntityRec* weapon = d->weapons[kind - 1];
    if (weapon) {
      char file[kPathChars];
      std::snprintf(file, sizeof file, "%s%s", kModelFolder, kLevels[kind - 1][level].model);
      g_gameHooks.level.GAMENT_swapModel(weapon, file, nullptr);
      g_gameHooks.level.GAMENT_resetPartMatrices(weapon);
      if (kind == WEAPON_SWORD) turnSword(weapon);
    }
    AnimTable* table = PLAYER_weaponAnimTable(kind);
    // Skipped levels are applied in order, later ones overriding earlier ones. Going from sword
    // level 0 to 3 sets id 32 to SpinSlash_b, _c and then _d, while 37, 38 and 40 each end with
    // their _b file. The table is found by kind alone, so the change is not limited to this
    // player.
    for (int32_t l = d->weaponLevels[kind - 1] + 1; l <= level; l++) {
      for (const WeaponReplacement& r : kLevels[kind - 1][l].replacements) {
        if (!r.file) continue;
        const int32_t index = entryIndex(table, r.id);
        if (index >= 0) PLAYER_setWeaponAnim(kind, index, r.file);
      }
    }
    // Stored last, because the loop above starts from the old level.
    d->weaponLevels[kind - 1] = level;
  }
  if (current) PLAYER_attachWeaponModels(player);
}

// Works in two passes per kind: entries with an owned name are cleared, then entries left without
// a name get their level 0 file. Entries that still have a name are kept. Stored weapon levels and
// models are not touched, and the axe has no replacements to undo.
void WEAPON_restoreBaseAnims() {
  for (int32_t kind = WEAPON_SWORD; kind <= WEAPON_GAUNTLETS; kind++) {
    const WeaponLevelData& base = kLevels[kind - 1][0];
    AnimTable* table = PLAYER_weaponAnimTable(kind);
    for (const WeaponReplacement& r : base.replacements) {
      if (!r.file) continue;
      const int32_t index = entryIndex(table, r.id);
      if (index >= 0 && (table->entries[index].state & ANIMTAB_OWNED)) PLAYER_setWeaponAnim(kind, index, nullptr);
    }
    for (const WeaponReplacement& r : base.replacements) {
      if (!r.file) continue;
      const int32_t index = entryIndex(table, r.id);
      if (index < 0) continue;
      AnimTableEntry& e = table->entries[index];
      if (e.name) continue;
      PLAYER_setWeaponAnim(kind, index, r.file);
      // The owned copy of the name is exchanged for the table's string literal, which lives as
      // long as the program. The flag must go with it, or the literal would later count as memory
      // to free; without it, the first pass of the next call also skips this entry.
      if (e.state & ANIMTAB_OWNED) {
        MEM_free(const_cast<char*>(e.name));
        e.state &= ~ANIMTAB_OWNED;
        e.name = r.file;
      }
    }
  }
}

const WeaponLevelData* WEAPON_getLevelData(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return &kBareHands;
  const int32_t kind = d->weaponKind;
  // The range test protects weaponLevels from a kind of 0, which would index -1.
  return WEAPON_levelRow(kind, kind >= WEAPON_SWORD && kind <= WEAPON_GAUNTLETS ? d->weaponLevels[kind - 1] : 0);
}

float WEAPON_getDamage(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  const WeaponLevelData* row = WEAPON_getLevelData(player);
  return d && d->activeMagic == 1 ? row->damageMagic1 : row->damage;
}

void PLAYER_updateWeaponTrails(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  HX_MODEL* body = modelOf(player);
  if (!d || !body || d->weaponKind == WEAPON_NONE) return;
  GameEntityExt* ext = GAME_ext(player);
  const GameTrackedPoint& main = ext->tracked[0];
  HX_MTXLINK* mainLink = main.link >= 0 ? MODEL_getLink(body, static_cast<uint32_t>(main.link)) : nullptr;
  // The main hand's link is required for all trails, so without it the left hand is not fed
  // either.
  if (!mainLink || !main.valid) return;
  const MTX* m = &mainLink->world;
  const GameTrackedPoint& left = ext->tracked[1];
  HX_MTXLINK* leftLink = left.link >= 0 ? MODEL_getLink(body, static_cast<uint32_t>(left.link)) : nullptr;
  const MTX* l = leftLink ? &leftLink->world : nullptr;

  void* trail1 = g_gameHooks.fx.SFX_findTrail("sword_trail_1");
  if (d->weaponKind == WEAPON_SWORD || d->weaponKind == WEAPON_AXE) {
    if (trail1) {
      const bool sword = d->weaponKind == WEAPON_SWORD;
      // All weapon kinds share sword_trail_1, so the offsets are set again on each call. They run
      // along z, from 0.3 to 1.3 for the sword and from -0.2 to 1.0 for the axe.
      const VEC3 a = {0.0f, 0.0f, sword ? 0.3f : -0.2f};
      const VEC3 b = {0.0f, 0.0f, sword ? 1.3f : 1.0f};
      g_gameHooks.fx.SFX_trailSetOffsets(trail1, &a, &b);
      feedTrail(player, trail1, m, main.collisionNode, sword ? 1 : 0);
    }
  } else if (l) {
    const VEC3 a = {0.0f, 0.2f, 0.15f};
    const VEC3 b = {0.0f, -0.6f, 0.1f};
    if (trail1) {
      g_gameHooks.fx.SFX_trailSetOffsets(trail1, &a, &b);
      feedTrail(player, trail1, m, main.collisionNode, 0);
    }
    void* trail2 = g_gameHooks.fx.SFX_findTrail("sword_trail_2");
    if (trail2) {
      g_gameHooks.fx.SFX_trailSetOffsets(trail2, &a, &b);
      feedTrail(player, trail2, l, left.collisionNode, 0);
    }
  }
  feedBloodTrail("sword_blood_trail_1", m);
  if (d->weaponKind == WEAPON_GAUNTLETS) feedBloodTrail("sword_blood_trail_2", l);
}
