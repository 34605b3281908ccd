/*
 * Keeps the table of pickup types and their objects, gives and takes them, shows their models, and
 * saves which are owned. PUP_give runs the type's give operation and puts the object in the
 * frame-sync table; PUP_frameSync then waits until its display is finished, marks it collected and
 * either keeps it owned or frees it. Script commands and the save packet work on the same state,
 * one byte per object in the ownership records. PUP_create must come before PUP_start, and
 * PUP_free undoes both.
 */
#include "level/rules/pickups.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/gauge.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "level/entities/kinds.h"
#include "level/entities/models.h"
#include "level/helpers/helper.h"
#include "level/rules/services.h"
#include "render/particles/particles.h"
#include "render/resources/database.h"
#include "script/se/enumeration.h"
#include "script/se/globals.h"
#include "shell/core/bytes.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/save/save.h"

namespace {

constexpr float kDisplayLifetime = 6.0f;
constexpr int32_t kBlingBank = 25;
// One fifteenth: 15 units * 100 * kHealthUnit gives a full health of 100.
constexpr float kHealthUnit = 0.06666667f;
constexpr int32_t kMaxHealthSlots = 15;
// The engine steps a pickup drop's effect emits for (half a second at 30
// steps a second) before it is ended.
constexpr float kFxBurstSteps = 15.0f;

// The frame-sync entries point into g_types, so the two are cleared together in PUP_free.
struct PickupState {
  int32_t initialised;
  int32_t started;
  PickupOwnership* ownership;  // PUP_TYPE_COUNT records
  // Objects given whose display has not finished yet; a null entry is a free slot.
  PickupObject* frameSync[PUP_FRAME_SYNC_SLOTS];
  // The pickup effects in the game's particle engine: the group's id and
  // the systems the bursts copy (0 when missing).
  uint16_t effectGroup;
  uint16_t healthUpSystem;
  uint16_t damageSystem;
};
PickupState g_pup;

// A killed entity's record waits for its script object to go and may then be
// taken by another entity: the kept one counts while it is the same entity
// and alive.
EntityRec* live(EntityRec* e, uint32_t serial) {
  return e && ENTITY_isSameEntity(e, serial) && (e->flags & ENTITY_LIVE) ? e : nullptr;
}
EntityRec* ownerOf(const PickupObject* o) { return live(o->owner, o->ownerSerial); }
EntityRec* displayOf(const PickupObject* o) { return live(o->display, o->displaySerial); }

bool isPlayer(const EntityRec* e) { return e && e->cls && e->cls->typeCode == PLAYER_CLASS_TYPE; }
// Null also when the owner is alive but not a player. Most give operations use this, so for them
// such an owner gets nothing.
EntityRec* playerOwner(const PickupObject* o) {
  EntityRec* e = ownerOf(o);
  return isPlayer(e) ? e : nullptr;
}

// The serial must be stored with the pointer, as here, because live() uses it to tell the same
// entity from a later one in the same record.
void setOwner(PickupObject* o, EntityRec* e) {
  o->owner = e;
  o->ownerSerial = e ? e->serial : 0;
}
void setDisplay(PickupObject* o, EntityRec* e) {
  o->display = e;
  o->displaySerial = e ? e->serial : 0;
}

uint8_t* stateByte(const PickupObject* o);

// The file of the object's model, under the shared objects folder; without
// its extension (the name its model and animation are kept under) when
// asked. False for an object without a model.
bool modelPath(const PickupObject* o, char* out, size_t size, bool withoutExtension) {
  // Cuts the last four characters when asked: "pickups/amulet.hxd" becomes
  // "$(GLOBAL)/objects/pickups/amulet". A name shorter than four characters is kept whole.
  if (!o->modelFile) return false;
  const size_t length = std::strlen(o->modelFile);
  const int keep = static_cast<int>(withoutExtension && length >= 4 ? length - 4 : length);
  std::snprintf(out, size, "$(GLOBAL)/objects/%.*s", keep, o->modelFile);
  return true;
}

HxPeEngine* particleEngine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

void hudSet(const PickupObject* o, EntityRec* owner) {
  MSG_send("HUD_SET_PICKUP", static_cast<void*>(owner), o->typeKey, o->index);
}
void hudRemove(const PickupObject* o, EntityRec* entity) {
  MSG_send("HUD_REMOVE_PICKUP", static_cast<void*>(entity), o->typeKey, o->index);
}

// --- The type operations -----------------------------------------------------

// What every give operation with a model ends with.
void showAndTell(PickupObject* o, EntityRec* owner) {
  PUP_showModel(o, owner);
  hudSet(o, owner);
}

// Like the other give operations, answers "owned" even without a player to receive it. The object
// then counts as owned, with no model shown and no HUD message sent.
int32_t givePlain(PickupObject* o) {
  if (EntityRec* p = playerOwner(o)) {
    showAndTell(o, p);
  }
  return PUP_STATE_OWNED;
}

// Whichever slot is given adds one unit: from 10 units to 11, health and maximum become 11 * 100 /
// 15, about 73.3. At 15 units nothing is added, but health is still filled to 100.
int32_t giveHealthSlot(PickupObject* o) {
  if (EntityRec* p = playerOwner(o)) {
    PlayerDataBlock* d = PLAYER_data(p);
    if (d) {
      if (d->healthUnits < kMaxHealthSlots) d->healthUnits++;
      GameEntityExt* x = GAME_ext(p);
      x->health = x->maxHealth = static_cast<float>(d->healthUnits) * 100.0f * kHealthUnit;
    }
    showAndTell(o, p);
  }
  return PUP_STATE_OWNED;
}

// Accepts any live owner, not only a player. Object 0 adds 6.67, the worth of one health unit, and
// object 1 fills the health up.
int32_t giveHealth(PickupObject* o) {
  if (EntityRec* e = ownerOf(o)) {
    if (o->index == 0) PLAYER_addHealth(e, 6.6666665f);
    if (o->index == 1) PLAYER_fullHealth(e);
    showAndTell(o, e);
  }
  return PUP_STATE_OWNED;
}

int32_t givePowerUp(PickupObject* o) {
  if (EntityRec* p = playerOwner(o)) {
    PLAYER_applyPowerUp(p, o->index, 0.0f);
    showAndTell(o, p);
  }
  return PUP_STATE_OWNED;
}

int32_t giveItem(PickupObject* o) {
  if (EntityRec* p = playerOwner(o)) {
    PLAYER_giveItem(p, o->index);
    showAndTell(o, p);
  }
  return PUP_STATE_OWNED;
}

int32_t giveGauge(PickupObject* o) {
  if (EntityRec* p = playerOwner(o)) {
    PLAYER_gaugeLevelUp(p, o->index);
    showAndTell(o, p);
  }
  return PUP_STATE_OWNED;
}

// The type keys 0 to 2 stand for weapon kinds 1 to 3, so the axe with key 1 is kind 2. The
// object's index is the level. Weapons have no model, so only the HUD is told.
int32_t giveWeapon(PickupObject* o) {
  if (EntityRec* p = playerOwner(o)) {
    const int32_t kind = o->typeKey + 1;
    WEAPON_setLevel(p, kind, o->index);
    PLAYER_setWeaponOwned(p, kind, 1);
    hudSet(o, p);
  }
  return PUP_STATE_OWNED;
}

int32_t giveMagic(PickupObject* o) {
  EntityRec* p = playerOwner(o);
  // Object 0, "NoMagic", gives the player nothing, yet its state still becomes owned.
  if (p && o->index >= 1 && o->index <= 3) {
    PLAYER_setMagicOwned(p, o->index, 1);
    showAndTell(o, p);
  }
  return PUP_STATE_OWNED;
}

// A display gone (killed with its location, say) counts as finished.
int32_t busyDisplay(PickupObject* o) {
  // Answers 1, which holds the object in the frame-sync table, only while the display lives, has
  // not expired and belongs to a live player.
  EntityRec* d = displayOf(o);
  if (!d || !playerOwner(o)) return 0;
  return (GAME_ext(d)->gameFlags & GAMEFLAG_PICKUP_EXPIRED) == 0 ? 1 : 0;
}
int32_t neverBusy(PickupObject*) { return 0; }

// Asks for the kill but leaves the reference alone. Callers that are done with the display clear
// it themselves; otherwise live() rejects it once the entity is dead.
void killDisplay(PickupObject* o) {
  if (EntityRec* d = displayOf(o)) MSG_send(ET_KILL, static_cast<void*>(d));
}

int32_t takeHud(PickupObject* o, EntityRec* e) {
  hudRemove(o, e);
  return PUP_STATE_FREE;
}

// A kept item loses its collected mark when taken, so "IfFirstTime" jumps for it again.
int32_t takeItem(PickupObject* o, EntityRec* e) {
  if (e) PLAYER_takeItem(e, o->index);
  if (o->flags & PUP_OBJ_KEEP) o->flags &= ~PUP_OBJ_COLLECTED;
  return PUP_STATE_FREE;
}

// A magic in use is ended before the player loses it. Without an entity the mark is still cleared
// and the HUD still told.
int32_t takeMagic(PickupObject* o, EntityRec* e) {
  if (e) {
    PlayerDataBlock* d = PLAYER_data(e);
    if (d && d->activeMagic == o->index) MAGIC_end(e);
    PLAYER_setMagicOwned(e, o->index, 0);
  }
  o->flags &= ~PUP_OBJ_COLLECTED;
  hudRemove(o, e);
  return PUP_STATE_FREE;
}

// --- The type table ----------------------------------------------------------

#define PUP_OBJ(name, flags, model) {name, flags, model, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0}
// Five levels shared by the three weapon types. Without a model file, PUP_start loads nothing for
// them.
#define PUP_WEAPON_OBJECTS                                                                      \
  {PUP_OBJ("Basic", 2, nullptr), PUP_OBJ("Level2", 2, nullptr), PUP_OBJ("Level3", 2, nullptr), \
   PUP_OBJ("Level4", 2, nullptr), PUP_OBJ("Max", 2, nullptr)}

// Each row holds the name, key, object count, flags, the operations give, busy, remove object and
// take away, the short name and the objects. The key is not the row number ("Damage Modifier" is
// row 0 with key 8), so find rows with PUP_type. A null take-away operation means the object
// simply becomes free. The object count must agree with the objects listed.
const PickupType kTypeTable[PUP_TYPE_COUNT] = {
    {"Damage Modifier", 8, 6, 0, givePowerUp, busyDisplay, killDisplay, takeHud, "Damage",
     {PUP_OBJ("Multiplier1", 4, "pickups/DmMulti2.hxd"), PUP_OBJ("Multiplier2", 4, "pickups/DmMulti4.hxd"),
      PUP_OBJ("Limiter1", 4, "pickups/DblDamage.hxd"), PUP_OBJ("Limiter2", 4, "pickups/Q_armour.hxd"),
      PUP_OBJ("Reflect", 4, "pickups/reflect_armour.hxd"), PUP_OBJ("Invulnerability", 4, "pickups/Invincibility.hxd")},
     0, nullptr},
    {"Health Up", 9, 2, 0, giveHealth, busyDisplay, killDisplay, nullptr, "HealthUp",
     {PUP_OBJ("Partial", 4, "pickups/healthup.hxd"), PUP_OBJ("Full", 4, "pickups/healthupfull.hxd")}, 0, nullptr},
    {"Health Slot", 7, 12, 0, giveHealthSlot, busyDisplay, killDisplay, nullptr, "HealthSlot",
     {PUP_OBJ("1", 2, "pickups/healthslots.hxd"), PUP_OBJ("2", 2, "pickups/healthslots.hxd"),
      PUP_OBJ("3", 2, "pickups/healthslots.hxd"), PUP_OBJ("4", 2, "pickups/healthslots.hxd"),
      PUP_OBJ("5", 2, "pickups/healthslots.hxd"), PUP_OBJ("6", 2, "pickups/healthslots.hxd"),
      PUP_OBJ("7", 2, "pickups/healthslots.hxd"), PUP_OBJ("8", 2, "pickups/healthslots.hxd"),
      PUP_OBJ("9", 2, "pickups/healthslots.hxd"), PUP_OBJ("10", 2, "pickups/healthslots.hxd"),
      PUP_OBJ("11", 2, "pickups/healthslots.hxd"), PUP_OBJ("12", 2, "pickups/healthslots.hxd")},
     0, nullptr},
    {"Titan Tablet", 4, 8, 0, givePlain, busyDisplay, killDisplay, nullptr, "Titan",
     {PUP_OBJ("1", 6, "tablet.hxd"), PUP_OBJ("2", 6, "tablet.hxd"), PUP_OBJ("3", 6, "tablet.hxd"),
      PUP_OBJ("4", 6, "tablet.hxd"), PUP_OBJ("5", 6, "tablet.hxd"), PUP_OBJ("6", 6, "tablet.hxd"),
      PUP_OBJ("7", 6, "tablet.hxd"), PUP_OBJ("8", 6, "tablet.hxd")},
     0, nullptr},
    {"Emperor's Coin", 5, 4, 0, givePlain, busyDisplay, killDisplay, nullptr, "Coin",
     {PUP_OBJ("1", 6, "pickups/coin_emperor.hxd"), PUP_OBJ("2", 6, "pickups/coin_emperor.hxd"),
      PUP_OBJ("3", 6, "pickups/coin_emperor.hxd"), PUP_OBJ("4", 6, "pickups/coin_emperor.hxd")},
     0, nullptr},
    {"Priest's Amulet", 6, 8, 0, givePlain, busyDisplay, killDisplay, nullptr, "Amulet",
     {PUP_OBJ("1", 6, "pickups/amulet.hxd"), PUP_OBJ("2", 6, "pickups/amulet.hxd"),
      PUP_OBJ("3", 6, "pickups/amulet.hxd"), PUP_OBJ("4", 6, "pickups/amulet.hxd"),
      PUP_OBJ("5", 6, "pickups/amulet.hxd"), PUP_OBJ("6", 6, "pickups/amulet.hxd"),
      PUP_OBJ("7", 6, "pickups/amulet.hxd"), PUP_OBJ("8", 6, "pickups/amulet.hxd")},
     0, nullptr},
    {"Sword", 0, 5, 0, giveWeapon, neverBusy, nullptr, nullptr, "Sword", PUP_WEAPON_OBJECTS, 0, nullptr},
    {"Axe", 1, 5, 0, giveWeapon, neverBusy, nullptr, nullptr, "Axe", PUP_WEAPON_OBJECTS, 0, nullptr},
    {"Gauntlets", 2, 5, 0, giveWeapon, neverBusy, nullptr, nullptr, "Gauntlets", PUP_WEAPON_OBJECTS, 0, nullptr},
    {"Magic", 3, 4, 0, giveMagic, busyDisplay, killDisplay, takeMagic, "Magic",
     {PUP_OBJ("NoMagic", 0, nullptr), PUP_OBJ("Herculean", 2, "pickups/herculean_magic.hxd"),
      PUP_OBJ("Plutonian", 2, "pickups/plutonium_magic.hxd"), PUP_OBJ("Jovian", 2, "pickups/jovian_magic.hxd")},
     0, nullptr},
    {"Item", 10, 10, 0, giveItem, busyDisplay, killDisplay, takeItem, "Item",
     {PUP_OBJ("Lever", 0, nullptr), PUP_OBJ("Key1", 0, "key.hxd"), PUP_OBJ("Key2", 0, "key.hxd"),
      PUP_OBJ("Key3", 0, "key.hxd"), PUP_OBJ("FerryCoin", 2, "pickups/ferrymans_coin.hxd"),
      PUP_OBJ("Laurel", 2, nullptr), PUP_OBJ("Special3", 2, nullptr), PUP_OBJ("Idol1", 2, "pickups/jupitermask.hxd"),
      PUP_OBJ("Idol2", 0, nullptr), PUP_OBJ("Idol3", 0, nullptr)},
     0, nullptr},
    {"See", 11, 8, 0, givePlain, busyDisplay, killDisplay, nullptr, "See",
     {PUP_OBJ("HealthPartial", 2, "pickups/healthup.hxd"), PUP_OBJ("HealthFull", 2, "pickups/healthupfull.hxd"),
      PUP_OBJ("Damage1", 2, "pickups/DmMulti2.hxd"), PUP_OBJ("Damage2", 2, "pickups/DmMulti4.hxd"),
      PUP_OBJ("Limiter1", 2, "pickups/DblDamage.hxd"), PUP_OBJ("Limiter2", 2, "pickups/Q_armour.hxd"),
      PUP_OBJ("Reflect", 2, "pickups/reflect_armour.hxd"), PUP_OBJ("Invulnerability", 2, "pickups/Invincibility.hxd")},
     0, nullptr},
    {"Gauge", 12, 4, 0, giveGauge, busyDisplay, killDisplay, nullptr, "Gauge",
     {PUP_OBJ("None", 0, nullptr), PUP_OBJ("Sword", 8, "pickups/sword_gauge.hxd"),
      PUP_OBJ("Axe", 8, "pickups/axe_gauge.hxd"), PUP_OBJ("Gauntlets", 8, "pickups/Gauntlets_gauge.hxd")},
     0, nullptr},
};
#undef PUP_WEAPON_OBJECTS
#undef PUP_OBJ

// The live table: the static rows copied at start-up, with their state.
PickupType g_types[PUP_TYPE_COUNT];

// Null before PUP_create or when the ownership records could not be allocated. Objects then read
// as free, and setting a state does nothing.
uint8_t* stateByte(const PickupObject* o) {
  PickupType* t = PUP_type(o->typeKey);
  return t && t->ownership ? &t->ownership->states[o->index] : nullptr;
}
// The state is in the low two bits; setState keeps the upper six, so state 2 put into 0x41 gives
// 0x42.
int32_t stateOf(const PickupObject* o) {
  const uint8_t* s = stateByte(o);
  return s ? (*s & 3) : PUP_STATE_FREE;
}
void setState(PickupObject* o, int32_t state) {
  if (uint8_t* s = stateByte(o)) *s = static_cast<uint8_t>((*s & ~3u) | (static_cast<uint32_t>(state) & 3u));
}

// Empties the first frame-sync entry holding the object.
void leaveFrameSync(const PickupObject* o) {
  // Taken by reference so that the slot itself is emptied, not a copy of the pointer.
  for (PickupObject*& entry : g_pup.frameSync)
    if (entry == o) {
      entry = nullptr;
      return;
    }
}

// Out of the frame-sync table, the type's remove object run, display cleared.
void endDisplay(PickupType* t, PickupObject* o) {
  // The remove operation finds the entity through o->display, so the reference is cleared last.
  leaveFrameSync(o);
  if (t->removeObject) t->removeObject(o);
  setDisplay(o, nullptr);
}

int frameSyncHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  PUP_frameSync();
  return 0;
}

// --- The commands ------------------------------------------------------------


// The object the first two arguments name; null when the type is unknown or
// the index lies outside its objects.
PickupObject* objectArg(const SeArg* args, int32_t count) {
  // Commands rely on this for their argument count too: with fewer than two arguments there is no
  // object.
  return count >= 2 ? PUP_object(args[0].v.i, args[1].v.i) : nullptr;
}

void requireEntities(const SeArg* args, int32_t count, int32_t from, const char* text) {
  for (int32_t i = from; i < count; ++i)
    if (args[i].letter != 'E') DEBUG_ABORT(text, i);
}

// The entities may come in either order: a player is the owner, anything else the data entity, and
// the last of each kind counts.
void cmdCreate(const SeArg* args, int32_t count) {
  requireEntities(args, count, 2, "Incorrect Arg type for pupCreate SE command, should be an entity: arg %d\n");
  EntityRec* owner = nullptr;
  EntityRec* data = nullptr;
  for (int32_t i = 2; i < count; ++i) {
    EntityRec* e = static_cast<EntityRec*>(args[i].v.p);
    if (isPlayer(e))
      owner = e;
    else
      data = e;
  }
  if (!objectArg(args, count)) return;
  PUP_give(args[0].v.i, args[1].v.i, owner, data);
  if (owner && owner->transform) {
    // The fourth row of the matrix is the translation, so the effect appears at the owner's
    // position.
    const MTX& m = owner->transform->local;
    const VEC3 at = {m.m[3][0], m.m[3][1], m.m[3][2]};
    PUP_playFx(&at, args[0].v.i, args[1].v.i);
  }
}

void cmdRemove(const SeArg* args, int32_t count) {
  requireEntities(args, count, 2, "Incorrect Arg type for pupRemove SE command, should be an entity: arg %d\n");
  EntityRec* taker = nullptr;
  // Entities that are not players are passed over; without a player the object is removed with a
  // null taker.
  for (int32_t i = 2; i < count; ++i)
    if (isPlayer(static_cast<EntityRec*>(args[i].v.p))) taker = static_cast<EntityRec*>(args[i].v.p);
  if (objectArg(args, count)) PUP_removeOwned(args[0].v.i, args[1].v.i, taker);
}

template <bool Owned>
void cmdIfOwned(const SeArg* args, int32_t count) {
  // Further arguments must be players, but they do not change the answer, since ownership is held
  // per object and not per player.
  for (int32_t i = 3; i < count; ++i)
    if (args[i].letter != 'E' || !isPlayer(static_cast<EntityRec*>(args[i].v.p)))
      DEBUG_ABORT("Incorrect Arg type for _pupSeIfGot SE command, should be a player entity: arg %d\n", i);
  if (count < 3) return;
  const bool owned = PUP_isOwned(args[0].v.i, args[1].v.i, nullptr) != 0;
  if (owned == Owned) RULES_seJump(args[2]);
}

// Travels through the group walk as its user pointer. It lives on the stack of cmdAssignGroup, so
// a member must copy the values, as assignMember does.
struct GroupPickup {
  int32_t type;
  int32_t object;
};
int assignMember(EntityRec* member, void* user) {
  const GroupPickup* g = static_cast<const GroupPickup*>(user);
  GameEntityExt* x = GAME_ext(member);
  // The first assignment stands: a member that already carries a pickup, or is dead, is left as it
  // is.
  if (x->hasPickup == 0 && (x->gameFlags & GAMEFLAG_DEAD) == 0) {
    x->hasPickup = 1;
    x->pickupType = g->type;
    x->pickupObject = g->object;
  }
  return 0;
}
void cmdAssignGroup(const SeArg* args, int32_t count) {
  if (count < 3 || !args[0].v.s) return;
  EntityRec* group = ENTITY_findGlobal(args[0].v.s);
  if (!group) return;
  GroupPickup g = {args[1].v.i, args[2].v.i};
  HELPER_groupForEach(group, assignMember, &g);
}

// The type's mark is set in PUP_frameSync when a display finishes, so the first pickup still
// counts as the first time while its model is shown. An unknown type does not jump.
void cmdIfFirstTimeType(const SeArg* args, int32_t count) {
  const PickupType* t = count >= 2 ? PUP_type(args[0].v.i) : nullptr;
  if (t && (t->flags & PUP_TYPE_COLLECTED) == 0) RULES_seJump(args[1]);
}

// Tests the mark of one object, which PUP_reset clears and loading a save sets for owned objects.
void cmdIfFirstTime(const SeArg* args, int32_t count) {
  const PickupObject* o = objectArg(args, count);
  if (o && count >= 3 && (o->flags & PUP_OBJ_COLLECTED) == 0) RULES_seJump(args[2]);
}

// Kills only the shown model; the ownership and the HUD stay. The next frame sync sees that the
// display is gone and finishes the pickup.
void cmdKillEntity(const SeArg* args, int32_t count) {
  PickupObject* o = objectArg(args, count);
  if (!o) return;
  PickupType* t = PUP_type(o->typeKey);
  if (t->removeObject) t->removeObject(o);
}

enum CountCompare { kCountEqual, kCountGreater, kCountLess };
// Compares as unsigned numbers: with 3 owned, 3 is equal and 2 makes "greater" jump, while -1
// turns into 4294967295 and makes "less than" jump.
template <CountCompare C>
void cmdCount(const SeArg* args, int32_t count) {
  if (count < 3) return;
  const uint32_t owned = static_cast<uint32_t>(PUP_countOwned(args[0].v.i, 0));
  const uint32_t given = static_cast<uint32_t>(args[1].v.i);
  const bool yes = C == kCountEqual ? owned == given : C == kCountGreater ? owned > given : owned < given;
  if (yes) RULES_seJump(args[2]);
}

int32_t g_pupEnum = -1;

}  // namespace

// The rows with '?' places have loose typing, so their handlers check those arguments themselves.
const SeCommandDef PUP_commands[PUP_COMMAND_COUNT] = {
    {"Create", "II??", cmdCreate, SE_TYPE_LOOSE},
    {"Remove", "II?", cmdRemove, SE_TYPE_LOOSE},
    {"IfOwnedGoto", "IIL?", cmdIfOwned<true>, SE_TYPE_LOOSE},
    {"IfNotOwnedGoto", "IIL?", cmdIfOwned<false>, SE_TYPE_LOOSE},
    {"AssignGroup", "SII", cmdAssignGroup, 0},
    {"IfFirstTimeType", "IL", cmdIfFirstTimeType, 0},
    {"IfFirstTime", "IIL", cmdIfFirstTime, 0},
    {"KillEntity", "II", cmdKillEntity, 0},
    {"IfNumOwnedEqual", "IIL", cmdCount<kCountEqual>, 0},
    {"IfNumOwnedGreater", "IIL", cmdCount<kCountGreater>, 0},
    {"IfNumOwnedLessThan", "IIL", cmdCount<kCountLess>, 0},
};

// Answers null for everything until PUP_create has run. The functions that look up a type or
// object through here then do nothing.
PickupType* PUP_type(int32_t key) {
  if (!g_pup.initialised) return nullptr;
  for (PickupType& t : g_types)
    if (t.key == key) return &t;
  return nullptr;
}

// The one place where an index from a script is checked against the type's object count.
PickupObject* PUP_object(int32_t key, int32_t index) {
  PickupType* t = PUP_type(key);
  if (!t || index < 0 || index >= t->objectCount) return nullptr;
  return &t->objects[index];
}

int32_t PUP_state(int32_t key, int32_t index) {
  const PickupObject* o = PUP_object(key, index);
  return o ? stateOf(o) : PUP_STATE_FREE;
}

PickupObject* PUP_frameSyncEntry(int32_t i) {
  return i >= 0 && i < PUP_FRAME_SYNC_SLOTS ? g_pup.frameSync[i] : nullptr;
}

// Frees any earlier state first, so calling it again starts anew without losing the old
// allocation.
void PUP_create() {
  PUP_free();
  std::memcpy(static_cast<void*>(g_types), kTypeTable, sizeof g_types);
  g_pup.ownership = static_cast<PickupOwnership*>(
      MEM_alloc(static_cast<uint32_t>(sizeof(PickupOwnership) * PUP_TYPE_COUNT), MEM_ZERO_FILL));
  // Records are matched to rows by position, not by key. If the allocation failed, the rows get
  // null and their objects read as free.
  for (int32_t i = 0; i < PUP_TYPE_COUNT; ++i) g_types[i].ownership = g_pup.ownership ? &g_pup.ownership[i] : nullptr;
  // Must be set before PUP_reset, which returns at once otherwise.
  g_pup.initialised = 1;
  PUP_reset();
  HxPeEngine* engine = particleEngine();
  // Without an engine or the file the system ids stay 0, and PUP_playFx then does nothing.
  HxPeGroup* group = engine ? HX_PE_loadEffect(engine, "$(GLOBAL)/fx/pickups.pea") : nullptr;
  if (group) {
    g_pup.effectGroup = group->id;
    g_pup.healthUpSystem = HX_PE_systemFindIdByName(group, "healthUp");
    g_pup.damageSystem = HX_PE_systemFindIdByName(group, "damage");
  }
}

// Needs PUP_create first, and does nothing when already started, so the commands and model
// references are not added twice.
void PUP_start() {
  if (!g_pup.initialised || g_pup.started) return;
  SE_addCommands("pup.", PUP_COMMAND_COUNT, PUP_commands);
  g_pupEnum = SE_createEnum("pup", PUP_TYPE_COUNT);
  for (PickupType& t : g_types) {
    // Scripts get two levels of names: in "pup", "Coin" is 5, the type key; in the enumeration
    // "Coin", the object "3" is 2, its index.
    SE_addEnumEntry(g_pupEnum, t.shortName, t.key);
    t.enumHandle = SE_createEnum(t.shortName, t.objectCount);
    for (int32_t j = 0; j < t.objectCount; ++j) SE_addEnumEntry(t.enumHandle, t.objects[j].name, j);
  }
  // Every shown model and its animation stay loaded while the pickups run,
  // one model reference per object showing it.
  char name[256];
  for (PickupType& t : g_types) {
    for (int32_t j = 0; j < t.objectCount; ++j) {
      if (!modelPath(&t.objects[j], name, sizeof name, true)) continue;
      // A model the tree lacks is left out (loading it would be fatal).
      if (MODELS_fileExists(name, "hxd") && DB_loadHxd(name, 1)) DB_getModel(name);
      DB_loadAniEx(name, 0, 30.0f, 1);
    }
  }
  MSG_addHandler(frameSyncHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  g_pup.started = 1;
}

void PUP_stop() {
  if (!g_pup.started) return;
  // Removed before the models go, so that no frame sync runs while they are being released.
  MSG_removeHandler(frameSyncHandler, SYSMSG_FRAMESYNC);
  char name[256];
  for (PickupType& t : g_types) {
    for (int32_t j = 0; j < t.objectCount; ++j) {
      if (!modelPath(&t.objects[j], name, sizeof name, true)) continue;
      // Called once per object, even for objects sharing a file, to match the reference that
      // PUP_start took for each of them.
      MODELS_releaseModelFully(DB_findModel(name));
      MODELS_releaseAnimFully(DB_findAni(name));
    }
  }
  g_pup.started = 0;
}

// Stops first, because releasing the models reads the names in g_types, which is zeroed at the
// end.
void PUP_free() {
  PUP_stop();
  if (g_pup.ownership) MEM_free(g_pup.ownership);
  g_pup = PickupState();
  std::memset(static_cast<void*>(g_types), 0, sizeof g_types);
}

// Ends the displays and returns every object to its starting state. Both PUP_create and the
// loading of a save rely on it.
void PUP_reset() {
  if (!g_pup.initialised) return;
  for (PickupObject*& entry : g_pup.frameSync) {
    PickupObject* o = entry;
    if (!o) continue;
    // The slot is emptied here directly, so endDisplay and its search of the table are not needed.
    entry = nullptr;
    if (PickupType* t = PUP_type(o->typeKey); t && t->removeObject) t->removeObject(o);
    setDisplay(o, nullptr);
  }
  for (PickupType& t : g_types) {
    if (t.ownership) {
      std::memset(t.ownership, 0, sizeof *t.ownership);
      t.ownership->typeKey = t.key;
      t.ownership->objectCount = t.objectCount;
    }
    for (int32_t j = 0; j < t.objectCount; ++j) {
      PickupObject& o = t.objects[j];
      o.flags &= ~PUP_OBJ_COLLECTED;
      // The static table leaves the key and index at zero. They are filled in here, and stateByte
      // and the HUD messages depend on them.
      o.typeKey = t.key;
      o.index = j;
      o.dataEntity = nullptr;
      o.dataSerial = 0;
      setOwner(&o, nullptr);
      setDisplay(&o, nullptr);
    }
  }
}

// Returns 1 when the object was given and waits in the frame-sync table, 0 when it was refused or
// does not exist.
int32_t PUP_give(int32_t type, int32_t object, EntityRec* owner, EntityRec* data) {
  PickupType* t = PUP_type(type);
  PickupObject* o = PUP_object(type, object);
  if (!t || !o) return 0;
  // The sound is for types that can be given repeatedly, and only once one of the type has been
  // collected, so the first pickup of a type is without it.
  if ((t->flags & PUP_TYPE_GIVE_ONCE) == 0 && (t->flags & PUP_TYPE_COLLECTED))
    g_gameHooks.front.AUDIO_playBankSound(kBlingBank, "Bling");
  const int32_t state = stateOf(o);
  // An object still being given is refused. One already owned is refused only for give-once types;
  // for others the give operation runs again.
  if (state == PUP_STATE_GIVING) return 0;
  if (state == PUP_STATE_OWNED && (t->flags & PUP_TYPE_GIVE_ONCE)) return 0;
  // The owner must be in place before the give operation, which gets only the object and reads the
  // owner from it.
  setOwner(o, owner);
  o->dataEntity = data;
  o->dataSerial = data ? data->serial : 0;
  setState(o, t->give ? t->give(o) : PUP_STATE_OWNED);
  if (stateOf(o) == PUP_STATE_FREE) return 0;
  // The object goes into the first free slot. Giving it again while it is displayed adds no second
  // entry, because PUP_showModel takes out the old one first.
  for (PickupObject*& entry : g_pup.frameSync)
    if (!entry) {
      entry = o;
      return 1;
    }
  DEBUG_ABORT("_pupAddFrameSyncObj(): Max number of FSync objects reached, increase MAX\n");
  return 0;
}

// Carries each waiting object forward by its state: one being given has its give operation called
// again, and an owned one is finished as soon as its display is no longer busy.
void PUP_frameSync() {
  for (PickupObject*& entry : g_pup.frameSync) {
    PickupObject* o = entry;
    if (!o) continue;
    PickupType* t = PUP_type(o->typeKey);
    if (!t) continue;
    switch (stateOf(o)) {
      case PUP_STATE_FREE:
        break;
      case PUP_STATE_GIVING:
        if (t->give) setState(o, t->give(o));
        break;
      case PUP_STATE_OWNED:
        // Nothing is marked while the model is still shown; types without a busy operation finish
        // at their first frame sync.
        if (t->busy && t->busy(o) == 1) break;
        t->flags |= PUP_TYPE_COLLECTED;
        o->flags |= PUP_OBJ_COLLECTED;
        // Without the keep flag, ownership lasts only as long as the display. Such an object can
        // be given again and is not in later saves, while a kept one stays owned.
        if ((o->flags & PUP_OBJ_KEEP) == 0) setState(o, PUP_STATE_FREE);
        // Empties the slot the loop stands on. The table is a fixed array, so the walk goes on
        // with the next slot unchanged.
        endDisplay(t, o);
        break;
      default:
        DEBUG_ABORT("Unknown pickup state\n");
    }
  }
}

// The entity is not looked at: an object is owned or not, whoever holds it.
int32_t PUP_isOwned(int32_t type, int32_t object, EntityRec*) {
  return PUP_state(type, object) == PUP_STATE_OWNED ? 1 : 0;
}

// An unknown type counts as 0 owned, and the second argument has no effect.
int32_t PUP_countOwned(int32_t type, int32_t) {
  const PickupType* t = PUP_type(type);
  int32_t n = 0;
  for (int32_t j = 0; t && j < t->objectCount; ++j) n += stateOf(&t->objects[j]) == PUP_STATE_OWNED;
  return n;
}

// Only an owned object can be removed. The take-away operation decides the new state, and the
// answer is 1 only if that state is free.
int32_t PUP_removeOwned(int32_t type, int32_t object, EntityRec* entity) {
  PickupType* t = PUP_type(type);
  PickupObject* o = PUP_object(type, object);
  if (!t || !o || stateOf(o) != PUP_STATE_OWNED) return 0;
  setState(o, t->takeAway ? t->takeAway(o, entity) : PUP_STATE_FREE);
  return stateOf(o) == PUP_STATE_FREE ? 1 : 0;
}

void PUP_removeFrameSyncObj(int32_t type, int32_t object) {
  PickupObject* o = PUP_object(type, object);
  // Tests the raw pointer and not displayOf, so a reference to an entity that has died is cleared
  // as well. The ownership does not change.
  if (o && o->display) endDisplay(PUP_type(type), o);
}

void PUP_showModel(PickupObject* o, EntityRec* owner) {
  char path[256];
  // Without a model there is no display, so busyDisplay lets the object finish at the next frame
  // sync.
  if (!modelPath(o, path, sizeof path, false)) return;
  // An earlier display of the same object is ended first. This also frees its frame-sync slot,
  // which PUP_give then fills again.
  if (o->display) endDisplay(PUP_type(o->typeKey), o);
  EntityRec* d = PICKUP_spawnEntity(path, kDisplayLifetime);
  setDisplay(o, d);
  if (!d || !owner) return;
  // A first pickup with neither flag goes to the hand. Once collected, the same object is shown
  // 2.1 above its owner, unless PUP_OBJ_IN_HAND forces the hand.
  if ((o->flags & PUP_OBJ_IN_HAND) || (o->flags & (PUP_OBJ_COLLECTED | PUP_OBJ_ABOVE)) == 0)
    PICKUP_attachToLink(d, owner, "cpBipDorran L Hand", 0.0f, 0.0f, 0.0f);
  else
    PICKUP_attachToEntity(d, owner, 0.0f, 0.0f, 2.1f);
}

void PUP_playFx(const VEC3* position, int32_t type, int32_t) {
  HxPeEngine* engine = particleEngine();
  // Only keys 8 (damage modifiers) and 9 (health) have an effect; for other types the source is 0
  // and the function returns.
  const uint16_t source = type == 8 ? g_pup.damageSystem : type == 9 ? g_pup.healthUpSystem : 0;
  if (!engine || !g_pup.effectGroup || !source || !position) return;
  // Each burst plays on its own copy, so several can run at once and the loaded system stays
  // unchanged as the source.
  const uint16_t copy = HX_PE_systemDuplicateById(engine, source);
  if (!copy) return;
  HX_PE_systemStartById(engine, copy);
  HxPeSystem* system = HX_PE_systemFind(engine, copy);
  if (!system) return;
  MTX m;
  MTX_identity(&m);
  m.m[3][0] = position->x;
  m.m[3][1] = position->y;
  m.m[3][2] = position->z;
  HX_PE_systemSetMatrix(system, &m);
  // Each drop makes a copy that nothing else ends: unless the effect file
  // gives it a self-destruct time of its own, it emits for one burst, then
  // ends and is freed by the engine once its last particle has died.
  if (!system->selfDestruct) {
    system->selfDestruct = 1;
    system->selfDestructTime = kFxBurstSteps;
  }
}

// --- Names -------------------------------------------------------------------

namespace {

int32_t objectIndexByName(const PickupType& t, const char* name) {
  for (int32_t j = 0; j < t.objectCount; ++j)
    if (strcasecmp(t.objects[j].name, name) == 0) return j;
  return -1;
}

// Takes a length because the name may be followed by '#' and more text. Comparing lengths as well
// keeps "Health" from matching "HealthUp".
const PickupType* typeByShortName(const char* text, size_t length) {
  for (const PickupType& t : g_types)
    if (t.shortName && std::strlen(t.shortName) == length && strncasecmp(t.shortName, text, length) == 0) return &t;
  return nullptr;
}

}  // namespace

// "Pup#Coin" gives key 5; case does not matter. The key is written only on success.
int32_t PUP_parseTypeName(const char* text, int32_t* key) {
  if (!text || strncasecmp(text, "Pup#", 4) != 0) return 0;
  const PickupType* t = typeByShortName(text + 4, std::strlen(text + 4));
  if (!t) return 0;
  if (key) *key = t->key;
  return 1;
}

// Splits at the first '#': "Coin#3" looks up the type by its first four characters, then the
// object "3", which has index 2. Only the index is handed back, so a caller who needs the type
// must get it separately.
int32_t PUP_parseObjectName(const char* text, int32_t* index) {
  const char* hash = text ? std::strchr(text, '#') : nullptr;
  if (!hash) return 0;
  const PickupType* t = typeByShortName(text, static_cast<size_t>(hash - text));
  const int32_t j = t ? objectIndexByName(*t, hash + 1) : -1;
  if (j < 0) return 0;
  if (index) *index = j;
  return 1;
}

// Both texts must name the same type. With "Pup#Coin" and "Coin#3", n is 4, the object name starts
// at text2 + 5, and the result is key 5 and index 2. The outputs are written only when everything
// matched.
int32_t PUP_parseTypeAndObject(const char* text1, const char* text2, int32_t* key, int32_t* index) {
  int32_t k = 0;
  if (!text2 || !PUP_parseTypeName(text1, &k)) return 0;
  // Cannot be null here, as the key was just read from a row of the live table.
  const PickupType* t = PUP_type(k);
  const size_t n = std::strlen(t->shortName);
  if (strncasecmp(text2, t->shortName, n) != 0 || text2[n] == 0) return 0;
  const int32_t j = objectIndexByName(*t, text2 + n + 1);
  if (j < 0) return 0;
  if (key) *key = k;
  if (index) *index = j;
  return 1;
}

// Numbers all objects through in row order, so a caller can count up from 0 until the answer is 0.
// Ordinal 7 passes the 6 damage objects, leaves 1 and names "HealthUp" and "Full".
int32_t PUP_objectByOrdinal(int32_t n, const char** shortName, const char** objectName) {
  if (n < 0 || !g_pup.initialised) return 0;
  for (const PickupType& t : g_types) {
    if (n < t.objectCount) {
      if (shortName) *shortName = t.shortName;
      if (objectName) *objectName = t.objects[n].name;
      return 1;
    }
    n -= t.objectCount;
  }
  return 0;
}

// --- The PUPS packet ---------------------------------------------------------

namespace {
// Sizes in bytes: a head, then for each type its key and a mask of owned objects, four bytes each.
enum : uint32_t { kPupsHead = 4, kPupsEntry = 8 };
}

int PUP_packetWrite(SavePacketRecord* packet) {
  // With 13 types this is 13 * 8 + 4 = 108 bytes.
  const uint32_t size = kPupsEntry * static_cast<uint32_t>(PUP_TYPE_COUNT) + kPupsHead;
  uint8_t* data = static_cast<uint8_t*>(MEM_alloc(size, MEM_ZERO_FILL));
  if (!data) return 0;
  // The head records its own size, the entry size and the count, and the reader steps by these
  // instead of by its own constants.
  data[0] = kPupsHead;
  data[1] = kPupsEntry;
  data[2] = PUP_TYPE_COUNT;
  for (int32_t i = 0; i < PUP_TYPE_COUNT; ++i) {
    const PickupType& t = g_types[i];
    // One bit per object, so objects 0 and 2 owned give 5. A type can therefore have at most 32
    // objects; the largest in the table has 12.
    uint32_t mask = 0;
    for (int32_t j = 0; j < t.objectCount; ++j)
      if (stateOf(&t.objects[j]) == PUP_STATE_OWNED) mask |= 1u << j;
    BYTES_putU32(data + kPupsHead + kPupsEntry * i, static_cast<uint32_t>(t.key));
    BYTES_putU32(data + kPupsHead + kPupsEntry * i + 4, mask);
  }
  packet->data = data;
  packet->size = size;
  // Marks the data as the packet's to free, since this function keeps no pointer to it.
  packet->freeData = 1;
  packet->valueA = 0;
  packet->valueB = 0;
  return 1;
}

int PUP_packetRead(SaveRestoreRecord* packet) {
  const uint8_t* data = static_cast<const uint8_t*>(packet->data);
  const uint64_t size = data ? packet->size : 0;
  // The head and every entry must lie inside the packet: one that claims more
  // than it holds (or a head or entry too short to read) changes nothing.
  const uint64_t h = size >= 1 ? data[0] : 0;
  const uint64_t e = size >= 2 ? data[1] : 0;
  const uint64_t n = size >= 3 ? data[2] : 0;
  // A head of 4 with 13 entries of 8 needs at least 108 bytes. The three numbers are single bytes
  // widened to 64 bits, so the sum cannot overflow.
  if (size < kPupsHead || h < 3 || (n > 0 && e < kPupsEntry) || h + n * e > size) {
    DEBUG_output("save \"%s\": the pickup packet's entries run past its end (%u bytes); the pickups keep their state",
                 SAVE_loadedSlotName(), packet->size);
    return SAVE_STATE_DONE;
  }
  // Comes only after the checks, so a refused packet leaves the present pickups as they were.
  PUP_reset();
  SeArg player = {};
  // If the global is not set or is not an entity, the objects are restored as owned but without an
  // owner.
  SE_getGlobal("player", &player);
  EntityRec* owner = player.letter == 'E' ? static_cast<EntityRec*>(player.v.p) : nullptr;
  for (uint64_t i = 0; i < n; ++i) {
    // Steps by the packet's own entry size, so longer entries still read correctly from their
    // first eight bytes.
    const uint8_t* entry = data + h + i * e;
    PickupType* t = PUP_type(static_cast<int32_t>(BYTES_getU32(entry)));
    const uint32_t mask = BYTES_getU32(entry + 4);
    // An entry with an unknown key is skipped, and mask bits beyond the type's objects are
    // ignored.
    for (int32_t j = 0; t && j < t->objectCount; ++j) {
      if ((mask & (1u << j)) == 0) continue;
      // The state is set directly and not through PUP_give, so loading repeats no give operation,
      // shows no model and puts nothing in the frame-sync table.
      setState(&t->objects[j], PUP_STATE_OWNED);
      setOwner(&t->objects[j], owner);
      t->objects[j].flags |= PUP_OBJ_COLLECTED;
    }
  }
  return SAVE_STATE_DONE;
}
