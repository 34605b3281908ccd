// The player's scripted-event commands and enumerations, and the scripted
// player actions.
#include "game/player/playercmds.h"

#include "game/anim/animtable.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/secommands.h"
#include "game/main/setup.h"
#include "game/player/context.h"
#include "game/player/gauge.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/se/enumeration.h"
#include "shell/core/debug.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

// Gives scripts their control over the player: a table of commands, the enumerations whose names
// stand for command arguments, and a table of scripted actions. A handler gets its arguments in
// the order of the letters in its PLAYER_commands row, checks the entity it is to work on, and
// does nothing when that check fails. It then writes the player's block or game extension, calls
// into the player, pickup or message code, or asks the script to jump. PLAYER_registerCommands and
// PLAYER_registerEnums hand the tables to the script system. The state bit indices stay at -1
// until PLAYER_lookupStateBits has run.
int32_t PLAYER_stateBits[PSB_COUNT] = {-1, -1, -1, -1, -1, -1};

// The position of a row is its public number: PLAYER_registerEnums gives it to scripts as the
// value and PLAYER_playAction indexes with it. A row put in the middle renumbers every action
// after it. Counting from 0, "ready" is action 8 and "kickBack" is 21.
const PlayerActionRow PlayerActionTable[PLAYER_ACTION_ROWS] = {
    {"Idle", 1, 1},           {"Walkout", 20, 59},     {"surpriseAbove", 20, 60}, {"surpriseBehind", 20, 61},
    {"surpriseForward", 20, 62}, {"weaponAway", 20, 44}, {"weaponOut", 20, 45},   {"bigHit", 20, 63},
    {"ready", 42, 0},         {"readyLoop", 20, 28},   {"victory", 48, 0},        {"resurrect", 43, 1},
    {"walk", 44, 65},         {"idleLook", 44, 18},    {"pickup", 20, 66},        {"trauma", 20, 67},
    {"deathGrip", 45, 0},     {"dieDeathGrip", 46, 0}, {"kneel", 49, 29},         {"standUp", 50, 0},
    {"justStand", 44, 1},     {"kickBack", 35, 42},
};

namespace {

constexpr float kPi = 3.14159265f;
// How far below the rope bone the player hangs.
constexpr float kRopeDrop = 3.5f;
// Pickup types of the pickups module.
enum : int32_t { PUP_TYPE_MAGIC = 3, PUP_TYPE_ITEM = 10 };
// Game flags of a player: candidate, targetable, targeting.
constexpr uint32_t kTargetable = PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE;
// The gauge event slot and value of a finished killing move.
enum : int32_t { GAUGE_KILL_MOVE_STAGE = 9 };
// Waking a dormant helmet stops once its dormancy stops falling.
enum { HELMET_WAKE_LIMIT = 64 };

// Reads the pointer without looking at the argument's letter, so use it only where the command's
// row has an E.
EntityRec* entityArg(const SeArg& a) { return static_cast<EntityRec*>(a.v.p); }

// Takes null as well. GAME_ext is used on an entity after this test, because the class has to be
// of the game kind for the extension's fields to mean anything.
bool isGameEntity(const EntityRec* e) { return e && e->cls && e->cls->physicalIndex == 1; }
bool isPlayer(const EntityRec* e) { return isGameEntity(e) && e->cls->typeCode == PLAYER_CLASS_TYPE; }

// The block of a player given as the command's first argument, or none.
PlayerDataBlock* dataArg(const SeArg& a) { return isPlayer(entityArg(a)) ? PLAYER_data(entityArg(a)) : nullptr; }

// Folds three cases into one null: no entity, an entity that is not a game entity, and a game
// entity without a model.
HX_MODEL* modelOf(EntityRec* e) { return isGameEntity(e) ? GAME_ext(e)->model : nullptr; }

// The conditional commands call this only when their test holds. Otherwise neither the target nor
// the result is touched and the script runs on.
void jumpTo(const SeArg& label) {
  SE_setJumpTarget(label.v.i);
  SE_setResult(SE_RESULT_JUMP);
}

// The bit may be a mask of several flags; isTarget switches two at once this way.
void setBit(uint32_t* word, uint32_t bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

// Calls back for every player entity of the game entity list.
template <typename F>
void forEachPlayer(F each) {
  // Both lists are handed back by the hook, but only the second one is searched for players.
  EntityList* helpers = nullptr;
  EntityList* entities = nullptr;
  g_gameHooks.level.IV_getEntityLists(&helpers, &entities);
  if (!entities) return;
  // Each search resumes from the entity found last, so the callback must leave that entity in the
  // list.
  for (EntityRec* e = ENTITY_findByType(entities, nullptr, PLAYER_CLASS_TYPE); e;
       e = ENTITY_findByType(entities, e, PLAYER_CLASS_TYPE))
    if (isGameEntity(e)) each(e);
}

void doContext(const SeArg* args, int32_t) {
  if (EntityRec* p = entityArg(args[0])) PLAYER_doContext(p, args[1].v.i);
}

void setRopeEntity(const SeArg* args, int32_t) {
  // Passing no rope entity lets go of the rope: the pointer becomes null and the bone -1.
  PlayerDataBlock* d = dataArg(args[0]);
  if (!d) return;
  EntityRec* rope = entityArg(args[1]);
  d->rope = rope;
  // Cleared before the search so that a rope without a model or animator does not keep the bone
  // index of the previous rope.
  d->ropeBone = -1;
  HX_MODEL* model = modelOf(rope);
  if (model && model->animator) d->ropeBone = ANM_findBone(model->animator, "ropeslide");
}

void setRopeBone(const SeArg* args, int32_t) {
  EntityRec* player = entityArg(args[0]);
  PlayerDataBlock* d = dataArg(args[0]);
  if (!d) return;
  // Without a bone name or a rope the bone is only forgotten; the player stays where it is.
  if (!args[1].v.s || !d->rope) {
    d->ropeBone = -1;
    return;
  }
  HX_MODEL* ropeModel = modelOf(d->rope);
  if (!ropeModel || !ropeModel->animator) return;
  d->ropeBone = ANM_findBone(ropeModel->animator, args[1].v.s);
  // A bone the rope lacks places nothing.
  HX_MTXLINK* bone = d->ropeBone >= 0 ? MODEL_getLink(ropeModel, static_cast<uint32_t>(d->ropeBone)) : nullptr;
  HX_MODEL* model = GAME_ext(player)->model;
  if (!bone || !model) return;
  // Copying the bone's whole world matrix gives the player its orientation as well as its
  // position. Only the height is then lowered: a bone at 20 puts the root at 16.5.
  MTX& root = MODEL_getRootLink(model)->local;
  root = bone->world;
  root.m[3][2] -= kRopeDrop;
  // The facing is taken from the second row of the bone's matrix and turned by half a circle, so
  // the player looks against that axis.
  const VEC3 along = {bone->world.m[1][0], bone->world.m[1][1], bone->world.m[1][2]};
  GAME_ext(player)->facing = IV_vectorYaw(&along) + kPi;
}

// The item is requested from the pickups module through the hook and not written to the player's
// block here, whereas takeItem below goes straight to PLAYER_takeItem.
void giveItem(const SeArg* args, int32_t) {
  if (EntityRec* p = entityArg(args[0])) g_gameHooks.level._pupAddFrameSyncObj(PUP_TYPE_ITEM, args[1].v.i, p, nullptr);
}

void takeItem(const SeArg* args, int32_t) {
  if (dataArg(args[0])) PLAYER_takeItem(entityArg(args[0]), args[1].v.i);
}

void giveWeapon(const SeArg* args, int32_t) {
  EntityRec* p = entityArg(args[0]);
  const int32_t kind = args[1].v.i;
  // Weapon kinds 1 to 3 become pickup types 0 to 2, so the axe, kind 2, asks for type 1. The range
  // test keeps kind 0 from turning into type -1.
  if (p && kind >= WEAPON_SWORD && kind <= WEAPON_GAUNTLETS)
    g_gameHooks.level._pupAddFrameSyncObj(kind - 1, 0, p, nullptr);
}

// The order matters: detaching runs while weaponKind still holds the old kind, attaching once it
// holds the new one. For a kind out of range PLAYER_setWeaponKind returns early, so attaching then
// runs with the old kind.
void changeWeapon(EntityRec* p, int32_t kind) {
  PLAYER_detachWeaponModels(p);
  PLAYER_setWeaponKind(p, kind);
  PLAYER_attachWeaponModels(p);
}

void takeWeapon(const SeArg* args, int32_t) {
  PlayerDataBlock* d = dataArg(args[0]);
  if (!d) return;
  EntityRec* p = entityArg(args[0]);
  // A weapon in use is put away before its ownership bit is cleared; one that is not in use only
  // loses the bit.
  if (d->weaponKind == args[1].v.i) changeWeapon(p, WEAPON_NONE);
  PLAYER_setWeaponOwned(p, args[1].v.i, 0);
}

// Ownership is not tested here, so the script decides whether the player should have the weapon.
void setWeapon(const SeArg* args, int32_t) {
  if (dataArg(args[0])) changeWeapon(entityArg(args[0]), args[1].v.i);
}

// The position row of an entity's matrix, none when it has no matrix.
const VEC3* positionOf(EntityRec* e) {
  const MTX* m = IV_getEntityMatrix(e);
  return m ? reinterpret_cast<const VEC3*>(m->m[3]) : nullptr;
}

void faceEntity(const SeArg* args, int32_t) { PLAYER_faceEntity(entityArg(args[0]), entityArg(args[1])); }

void faceExit(const SeArg* args, int32_t) {
  EntityRec* p = entityArg(args[0]);
  EntityRec* exit = entityArg(args[1]);
  if (!p || !exit || !isGameEntity(p)) return;
  // The exit's angle is turned by half a circle, so the player faces the opposite way to what the
  // hook reports.
  GAME_ext(p)->facing = g_gameHooks.level.TP_getFaceAngle(exit, 0) + kPi;
}

void gotoTP(const SeArg* args, int32_t) {
  EntityRec* p = entityArg(args[0]);
  EntityRec* tp = entityArg(args[1]);
  if (!p || !tp || !isGameEntity(p) || !GAME_ext(p)->model) return;
  const VEC3* to = positionOf(tp);
  if (!to) return;
  // Only the position row is replaced, so the player keeps its rotation. The new position is
  // written first, then the link is updated from it, and the world collision is reset last, when
  // the player is already at the new place.
  HX_MTXLINK* root = MODEL_getRootLink(GAME_ext(p)->model);
  root->local.m[3][0] = to->x;
  root->local.m[3][1] = to->y;
  root->local.m[3][2] = to->z;
  g_gameHooks.level.GAMENT_reset(p);
  HX_mtxLinkUpdate(root);
  ECOLL_resetWorldCollision(p);
}

void ifWeaponGoto(const SeArg* args, int32_t) {
  PlayerDataBlock* d = dataArg(args[0]);
  if (d && d->weaponKind == args[1].v.i) jumpTo(args[2]);
}

void ifOwnWeaponGoto(const SeArg* args, int32_t) {
  PlayerDataBlock* d = dataArg(args[0]);
  if (!d) return;
  const int32_t kind = args[1].v.i;
  const int32_t level = args[2].v.i;
  if (!PLAYER_ownsWeapon(entityArg(args[0]), kind)) return;
  // A negative level accepts any level of an owned weapon. Otherwise the level is read at kind -
  // 1, since there is no entry for "none": the axe, kind 2, reads weaponLevels[1].
  // PLAYER_ownsWeapon accepts kinds up to 31, so the range test here is what keeps the index
  // inside the array.
  const bool levelOk =
      level < 0 || (kind >= WEAPON_SWORD && kind <= WEAPON_GAUNTLETS && d->weaponLevels[kind - 1] >= level);
  if (levelOk) jumpTo(args[3]);
}

// Players already hijacked are passed over, so running the command twice does not send a second
// ET_HIJACK. unfreezeAll makes the opposite test and releases only hijacked players.
void freezeAll(const SeArg*, int32_t) {
  forEachPlayer([](EntityRec* p) {
    if (!(p->flags & ENTITY_HIJACKED)) MSG_send(ET_HIJACK, static_cast<void*>(p));
  });
}

void unfreezeAll(const SeArg*, int32_t) {
  forEachPlayer([](EntityRec* p) {
    if (p->flags & ENTITY_HIJACKED) MSG_send(ET_RELEASE, static_cast<void*>(p));
  });
}

void noInput(const SeArg* args, int32_t) { PLAYER_setNoInput(args[0].v.i); }

// Makes a handler that passes the float in argument 1 to a player function. The dataArg test means
// an entity that is not a player, or a player without a block, is silently ignored.
#define PLAYER_FLOAT_ROW(name, fn)                                    \
  void name(const SeArg* args, int32_t) {                             \
    if (dataArg(args[0])) fn(entityArg(args[0]), args[1].v.f);        \
  }
// The same for functions that need nothing but the player.
#define PLAYER_ENTITY_ROW(name, fn)                                   \
  void name(const SeArg* args, int32_t) {                             \
    if (dataArg(args[0])) fn(entityArg(args[0]));                     \
  }
PLAYER_FLOAT_ROW(setHealth, PLAYER_setHealth)
PLAYER_ENTITY_ROW(fullHealth, PLAYER_fullHealth)
PLAYER_FLOAT_ROW(setMaxHealth, PLAYER_setMaxHealth)
PLAYER_FLOAT_ROW(setBlood, PLAYER_setBlood)
PLAYER_ENTITY_ROW(fullBlood, PLAYER_fullBlood)
PLAYER_FLOAT_ROW(setMaxBlood, PLAYER_setMaxBlood)
PLAYER_ENTITY_ROW(hideWeapons, PLAYER_hideWeapons)
PLAYER_ENTITY_ROW(showWeapons, PLAYER_showWeapons)
#undef PLAYER_FLOAT_ROW
#undef PLAYER_ENTITY_ROW

// The players other than `self` that are not hidden.
template <typename F>
void forEachOtherPlayer(EntityRec* self, F each) {
  forEachPlayer([&](EntityRec* p) {
    PlayerDataBlock* d = PLAYER_data(p);
    if (p != self && d && !(d->flags & PLAYERFLAG_HIDDEN)) each(p);
  });
}

void dormantOthers(const SeArg* args, int32_t) {
  EntityRec* self = entityArg(args[0]);
  // Without this test a missing entity would match no player, and every one of them would count as
  // another.
  if (!self) return;
  forEachOtherPlayer(self, [](EntityRec* p) { MSG_send(ET_DORMANT, static_cast<void*>(p)); });
}

void wakeOthers(const SeArg* args, int32_t) {
  EntityRec* self = entityArg(args[0]);
  if (!self) return;
  forEachOtherPlayer(self, [](EntityRec* p) { MSG_send(ET_ACTIVATE, static_cast<void*>(p)); });
}

// In this command and the two after it only the first entity is tested; the second is passed on as
// it is, even when null.
void fakeHit(const SeArg* args, int32_t) {
  if (EntityRec* a = entityArg(args[0])) PLAYER_sendFakeHit(a, entityArg(args[1]), args[2].v.f, args[3].v.i, 0);
}

void forceHit(const SeArg* args, int32_t) {
  if (EntityRec* a = entityArg(args[0]))
    FIGHT_sendDamage(a, entityArg(args[1]), args[2].v.f, args[3].v.i, args[4].v.i, 0);
}

void makeDead(const SeArg* args, int32_t) {
  if (EntityRec* a = entityArg(args[0])) PLAYER_sendKill(a, entityArg(args[1]), args[2].v.i, 0);
}

void plutoDeath(const SeArg* args, int32_t) {
  PlayerDataBlock* d = dataArg(args[0]);
  if (!d) return;
  // The count is capped at the size of plutoVictims, so a larger plutoCount cannot read past the
  // array.
  const int32_t count = d->plutoCount < PLAYER_PLUTO_VICTIMS ? d->plutoCount : PLAYER_PLUTO_VICTIMS;
  for (int32_t i = 0; i < count; ++i) PLAYER_sendKill(entityArg(args[0]), d->plutoVictims[i], args[1].v.i, 0);
  // Emptied after the kills so that a second plutoDeath does not send them again to the same
  // victims.
  d->plutoCount = 0;
}

// Wakes the helmet until it is not dormant; stops when a wake does not lower
// its dormancy.
void wakeHelmet(EntityRec* player, EntityRec* helmet) {
  // Dormancy is a count, so one wake may not be enough: if each wake takes off one, a count of 3
  // needs three passes. If the count is still 3 after the first wake, the loop ends there.
  for (int i = 0; i < HELMET_WAKE_LIMIT && helmet->dormantCount > 0; ++i) {
    const int32_t before = helmet->dormantCount;
    PLAYER_helmetOn(player);
    if (helmet->dormantCount >= before) break;
  }
}

void helmet(const SeArg* args, int32_t) {
  PlayerDataBlock* d = dataArg(args[0]);
  if (!d || !d->weapons[3]) return;
  EntityRec* p = entityArg(args[0]);
  // The helmet is woken fully even when it is to be taken off. The single PLAYER_helmetOff that
  // follows then starts from an awake helmet, whatever its dormancy was before.
  wakeHelmet(p, d->weapons[3]);
  if (!args[1].v.i) PLAYER_helmetOff(p);
}

// Only the lowest bit of the argument counts, so 1 switches on while 0 and 2 switch off.
// enemyLook, isTarget and noDamage read their argument the same way.
void noIdle(const SeArg* args, int32_t) {
  if (PlayerDataBlock* d = dataArg(args[0])) setBit(&d->flags, PLAYERFLAG_NO_IDLE, args[1].v.i & 1);
}

void weaponLevel(const SeArg* args, int32_t) {
  if (dataArg(args[0])) WEAPON_setLevel(entityArg(args[0]), args[1].v.i, args[2].v.i);
}

void giveMagic(const SeArg* args, int32_t) {
  if (EntityRec* p = entityArg(args[0])) g_gameHooks.level._pupAddFrameSyncObj(PUP_TYPE_MAGIC, args[1].v.i, p, nullptr);
}

void takeMagic(const SeArg* args, int32_t) {
  if (EntityRec* p = entityArg(args[0])) g_gameHooks.level.PUP_removeOwned(PUP_TYPE_MAGIC, args[1].v.i, p);
}

// Writes the same flag that PLAYER_setNoInput writes for every player, so whichever of the two ran
// last decides.
void enemyLook(const SeArg* args, int32_t) {
  EntityRec* p = entityArg(args[0]);
  if (isGameEntity(p)) setBit(&GAME_ext(p)->gameFlags, PLAYER_GF_TARGETING, args[1].v.i & 1);
}

// One factor goes into both fields, unclamped. Any game entity is accepted, not just a player.
void hurt(const SeArg* args, int32_t) {
  EntityRec* p = entityArg(args[0]);
  if (!isGameEntity(p)) return;
  GAME_ext(p)->hurtMultiplier = args[1].v.f;
  GAME_ext(p)->damageTakenFactor = args[1].v.f;
}

void help(const SeArg* args, int32_t) { HELP_setEnabled(args[0].v.i); }

void killMoveDone(const SeArg* args, int32_t) {
  if (EntityRec* p = entityArg(args[0])) PLAYER_gaugeEvent(p, GAUGE_SLOT_STAGE, GAUGE_KILL_MOVE_STAGE);
}

void deactivateMagicAll(const SeArg*, int32_t) { forEachPlayer([](EntityRec* p) { MAGIC_end(p); }); }

// Candidate and targetable are set or cleared together, so this command never leaves one without
// the other.
void isTarget(const SeArg* args, int32_t) {
  EntityRec* p = entityArg(args[0]);
  if (isGameEntity(p)) setBit(&GAME_ext(p)->gameFlags, kTargetable, args[1].v.i & 1);
}

void noDamage(const SeArg* args, int32_t) {
  if (PlayerDataBlock* d = dataArg(args[0])) setBit(&d->flags, PLAYERFLAG_NO_DAMAGE, args[1].v.i & 1);
}

// The gauge level of a weapon kind 1 to 3; any other kind ends the program.
int32_t gaugeLevelOf(PlayerDataBlock* d, int32_t kind) {
  if (kind < WEAPON_SWORD || kind > WEAPON_GAUNTLETS) DEBUG_ABORT("Unknown weapon type : %d\n", kind);
  // Indexed by the kind itself, unlike weaponLevels, which is indexed by kind - 1.
  return d->gauge.levels[kind];
}

void ifGaugeLevelGoto(const SeArg* args, int32_t) {
  PlayerDataBlock* d = dataArg(args[0]);
  // The block is tested first, so a bad weapon kind ends the program only when the entity really
  // is a player with a block.
  if (d && gaugeLevelOf(d, args[1].v.i) == args[2].v.i) jumpTo(args[3]);
}

// Not the exact opposite of ifGaugeLevelGoto: for an entity without a player block neither command
// jumps.
void ifNotGaugeLevelGoto(const SeArg* args, int32_t) {
  PlayerDataBlock* d = dataArg(args[0]);
  if (d && gaugeLevelOf(d, args[1].v.i) != args[2].v.i) jumpTo(args[3]);
}

struct EnumRow {
  const char* name;
  int32_t value;
};
// These values are compared directly with weaponKind, so they must stay equal to the WEAPON_
// constants.
const EnumRow kWeapons[] = {{"none", 0}, {"sword", 1}, {"axe", 2}, {"gauntlets", 3}};
const EnumRow kHits[] = {{"generic", 0}, {"spin", 1}, {"power", 2}, {"overhead", 3}, {"uppercut", 4}, {"magic", 5}};
// Hit and death kinds are numbered separately. "stab" takes 5 here, so "magic" is 6 as a death but
// 5 as a hit.
const EnumRow kDeaths[] = {{"generic", 0}, {"spin", 1},     {"power", 2}, {"overhead", 3},
                           {"uppercut", 4}, {"stab", 5}, {"magic", 6}};

// The number of entries is deduced from the array, so adding a row to a table needs no other
// change.
template <size_t N>
void addEnum(const char* name, const EnumRow (&rows)[N]) {
  const int32_t handle = SE_createEnum(name, static_cast<int32_t>(N));
  for (const EnumRow& row : rows) SE_addEnumEntry(handle, row.name, row.value);
}

}  // namespace

const SeCommandDef PLAYER_commands[PLAYER_COMMAND_COUNT] = {
    {"doContext", "EI", doContext, 0},
    {"setRopeEntity", "EE", setRopeEntity, 0},
    {"setRopeBone", "ES", setRopeBone, 0},
    {"giveItem", "EI", giveItem, 0},
    {"takeItem", "EI", takeItem, 0},
    {"giveWeapon", "EI", giveWeapon, 0},
    {"takeWeapon", "EI", takeWeapon, 0},
    {"setWeapon", "EI", setWeapon, 0},
    {"faceEntity", "EE", faceEntity, 0},
    {"faceExit", "EE", faceExit, 0},
    {"gotoTP", "EE", gotoTP, 0},
    {"ifWeaponGoto", "EIL", ifWeaponGoto, 0},
    {"ifOwnWeaponGoto", "EIIL", ifOwnWeaponGoto, 0},
    {"freezeAll", "", freezeAll, 0},
    {"unfreezeAll", "", unfreezeAll, 0},
    {"noInput", "I", noInput, 0},
    {"setHealth", "EF", setHealth, 0},
    {"fullHealth", "E", fullHealth, 0},
    {"setMaxHealth", "EF", setMaxHealth, 0},
    {"setBlood", "EF", setBlood, 0},
    {"fullBlood", "E", fullBlood, 0},
    {"setMaxBlood", "EF", setMaxBlood, 0},
    {"dormantOthers", "E", dormantOthers, 0},
    {"wakeOthers", "E", wakeOthers, 0},
    {"fakeHit", "EEFI", fakeHit, 0},
    {"forceHit", "EEFII", forceHit, 0},
    {"makeDead", "EEI", makeDead, 0},
    {"plutoDeath", "EI", plutoDeath, 0},
    {"hideWeapons", "E", hideWeapons, 0},
    {"showWeapons", "E", showWeapons, 0},
    {"helmet", "EI", helmet, 0},
    {"noIdle", "EI", noIdle, 0},
    {"weaponLevel", "EII", weaponLevel, 0},
    {"giveMagic", "EI", giveMagic, 0},
    {"takeMagic", "EI", takeMagic, 0},
    {"enemyLook", "EI", enemyLook, 0},
    {"hurt", "EF", hurt, 0},
    {"help", "I", help, 0},
    {"killMoveDone", "E", killMoveDone, 0},
    {"deactivateMagicAll", "", deactivateMagicAll, 0},
    {"isTarget", "EI", isTarget, 0},
    {"noDamage", "EI", noDamage, 0},
    {"ifGaugeLevelGoto", "EIIL", ifGaugeLevelGoto, 0},
    {"ifNotGaugeLevelGoto", "EIIL", ifNotGaugeLevelGoto, 0},
};

void PLAYER_registerCommands() { SE_addCommands("player.", PLAYER_COMMAND_COUNT, PLAYER_commands); }

void PLAYER_registerEnums() {
  const int32_t actions = SE_createEnum("playerAction", PLAYER_ACTION_ROWS);
  for (int32_t i = 0; i < PLAYER_ACTION_ROWS; ++i) SE_addEnumEntry(actions, PlayerActionTable[i].name, i);
  addEnum("weapon", kWeapons);
  addEnum("hit", kHits);
  addEnum("death", kDeaths);
}

void PLAYER_lookupStateBits(EntityClassDef* cls) {
  // A null class resets all the indices to -1.
  for (int32_t i = 0; i < PSB_COUNT; ++i) PLAYER_stateBits[i] = cls ? ENTITY_stateIndex(cls, PLAYER_stateBitName(i)) : -1;
}

int32_t PLAYER_playAction(EntityRec* player, int32_t action) {
  if (!player || action < 0 || action >= PLAYER_ACTION_ROWS) return 0;
  const PlayerActionRow& row = PlayerActionTable[action];
  if (row.state != -1) {
    // The state is entered before its finished bit is cleared, so a bit left over from an earlier
    // action does not survive into this one. Action 2, "surpriseAbove", enters state 20, clears
    // the bit and plays entry 60 of the current weapon's table.
    PLAYER_setState(player, row.state);
    PLAYER_setStateBit(player, PSB_ACTION_FINISHED, 0);
  }
  if (row.anim != 0) {
    PlayerDataBlock* d = PLAYER_data(player);
    // Returns 0 as well when no weapon's animation table has been set yet, so 0 does not tell
    // whether a state was entered.
    return d && d->moves.animTable ? ANIMTAB_play(d->moves.animTable, row.anim, player) : 0;
  }
  return 0;
}

void PLAYER_setNoInput(int32_t value) {
  g_player.noInput = value;
  // The flag is the reverse of the value: anything but 0 clears targeting on every player, and 0
  // sets it again, even on a player for whom enemyLook had cleared it.
  forEachPlayer([value](EntityRec* p) { setBit(&GAME_ext(p)->gameFlags, PLAYER_GF_TARGETING, value == 0); });
}

void PLAYER_faceEntity(EntityRec* entity, EntityRec* target) {
  if (!entity || !target || !isGameEntity(entity)) return;
  const VEC3* from = positionOf(entity);
  const VEC3* to = positionOf(target);
  if (!from || !to) return;
  // The vector runs from the target back to the entity, and the half turn reverses it. With the
  // entity at (0, 0) and the target at (5, 0) it is (-5, 0), so the facing ends up along +x.
  // Height is left out because facing is a yaw only.
  const VEC3 d = {from->x - to->x, from->y - to->y, 0.0f};
  GAME_ext(entity)->facing = IV_vectorYaw(&d) + kPi;
}
