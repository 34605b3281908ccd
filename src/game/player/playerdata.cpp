// The player's data block and the player module: start-up per init stage,
// the block's creation, the weapon switch, owned weapons and magic, held
// items and the killing-move start.
#include <cmath>
#include <cstring>

#include "game/anim/animtable.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/behaviours.h"
#include "game/player/pending.h"
#include "game/player/player.h"
#include "render/resources/database.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/input/pad.h"
#include "world/anim/animator.h"
#include "world/entity/entity.h"
#include "render/resources/model.h"

// Holds the module-wide player state and creates and changes the data block that hangs on each
// player entity. PLAYER_moduleInit runs in stages; its last one resets the shared state, including
// the pad counter that PLAYER_createData uses. PLAYER_createData stores the block in the entity's
// classData, and the other functions fetch it from there through PLAYER_data and do nothing
// without it. PLAYER_setWeaponKind is where a weapon change comes together: weapon entities,
// tracked bones, animation table, states and attack speed. Held items are counted both in the
// player's block and in g_player.
PlayerModuleState g_player;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr const char* kAnimFile = "$(GLOBAL)/chars/dorran/dorran";
constexpr const char* kKillingMoveEvent = "$(SE)/KillingMove.se";

// A weapon kind's bone parts: main and left, each a bone, a collision bone
// and a trail offset.
struct WeaponPart {
  const char* bone;
  const char* collisionBone;
  VEC3 offset;
};
struct WeaponParts {
  WeaponPart main;
  WeaponPart left;
};

// Indexed by weapon kind, so the rows must stay in the order none, sword, axe, gauntlets. A null
// bone marks a part the weapon lacks; only the gauntlets have a left one.
const WeaponParts kParts[PLAYER_WEAPON_KINDS] = {
    {{nullptr, nullptr, {0, 0, 0}}, {nullptr, nullptr, {0, 0, 0}}},
    {{"cpBipDorran Sword", "COLL:cpBipDorran Sword", {0.08f, 0.0f, 0.94f}}, {nullptr, nullptr, {0, 0, 0}}},
    {{"cpBipDorran R Axe", "COLL:cpBipDorran R Axe", {0.0f, -0.25f, 1.0f}}, {nullptr, nullptr, {0, 0, 0}}},
    {{"cpBipDorran R Gauntlet", "COLL:cpBipDorran R Forearm", {0.0f, -0.66f, 0.0f}},
     {"cpBipDorran L Gauntlet", "COLL:cpBipDorran L Forearm", {0.0f, -0.66f, 0.0f}}},
};

Animator* animatorOf(EntityRec* player) {
  HX_MODEL* model = GAME_ext(player)->model;
  return model ? model->animator : nullptr;
}

// Gives -1 without an animator or a name, the same value that marks an unused tracked point.
int32_t findBone(Animator* animator, const char* name) {
  return animator && name ? ANM_findBone(animator, name) : -1;
}

// Sixteen counters of four bits share one 64-bit word. Kind 3 sits at bit 12, so its unit is
// 0x1000. Kind 16 would need a shift by 64, which is undefined, hence the limit in validItem.
uint64_t itemUnit(int32_t kind) { return uint64_t{1} << (4 * kind); }
uint64_t itemCount(uint64_t items, int32_t kind) { return (items >> (4 * kind)) & 0xf; }
bool validItem(int32_t kind) { return kind >= 0 && kind < 16; }

}  // namespace

// Only null is tested; the entity must already be known to have a game extension.
PlayerDataBlock* PLAYER_data(EntityRec* player) {
  return player ? static_cast<PlayerDataBlock*>(GAME_ext(player)->classData) : nullptr;
}

uint32_t PLAYER_heldActionBits(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  return d ? d->actionBits : 0;
}

void PLAYER_moduleInit(int32_t stage) {
  switch (stage) {
    case 0:
      PAD_setDeadZone(-1, -1, 0, 0.35f, 0.1f, 1.0f);
      // A missing skeleton is reported, but the stage carries on and still preloads the sword's
      // animations.
      if (!DB_loadAniEx(kAnimFile, 0, 0.0f, 1)) {
        char file[FILE_PATH_SIZE];
        STR_printfN(file, sizeof file, "%s.ANI", kAnimFile);
        FILE_reportNotLoaded("skeleton", file, "the file is missing");
      }
      ANIMTAB_preload(ANIMTAB_playerTable(WEAPON_SWORD), 1);
      break;
    case 1:
      ANIMTAB_preload(ANIMTAB_playerTable(WEAPON_AXE), 1);
      break;
    case 2:
      ANIMTAB_preload(ANIMTAB_playerTable(WEAPON_GAUNTLETS), 1);
      g_player.nextPad = 0;
      // The cosines are worked out once here: about -0.342 for 110 degrees and -1 for 180.
      g_player.cos110 = std::cos(110.0f * kPi / 180.0f);
      g_player.cos180 = std::cos(kPi);
      PLAYER_messagesInit();
      PLAYER_behavioursInit();
      g_player.gameItemsHeld = 0;
      g_player.noInput = 0;
      g_player.restorePhase = 0;
      break;
    default:
      break;
  }
}

PlayerDataBlock* PLAYER_createData(EntityRec* player) {
  // The zero fill is relied on: whatever is not set below starts at 0, which means no weapon, no
  // items and no owned magic.
  PlayerDataBlock* d = static_cast<PlayerDataBlock*>(MEM_alloc(sizeof(PlayerDataBlock), MEM_ZERO_FILL));
  if (!d) {
    // The player who cannot be made is named by the title's notice.
    DEBUG_developerNotice("PLAYER_createData(): no memory for the data block of '%s'\n", player ? player->name : "");
    // Returning here leaves nextPad untouched, so pad 0 is still free for a later player.
    return nullptr;
  }
  d->padIndex = -1;
  d->maxAttackWeight = 1.01f;
  d->attackMultiplier = 0.8f;
  // Only the first player created after the counter was reset gets pad 0; later ones keep -1.
  if (g_player.nextPad == 0) {
    d->padIndex = 0;
    g_player.nextPad = 1;
    PAD_setButtonThreshold(0, 0x40, 0.15f);
    PAD_setButtonThreshold(0, 0x80, 0.15f);
  }
  GAME_ext(player)->classData = d;
  return d;
}

void PLAYER_setWeaponKind(EntityRec* player, int32_t kind) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || kind < 0 || kind >= PLAYER_WEAPON_KINDS) return;
  // The old weapon entity has to be looked up before weaponKind changes, and the new one after it.
  if (EntityRec* current = PLAYER_currentWeaponEntity(player)) MSG_send(ET_DORMANT, current);
  // Choosing the same kind again keeps the combo and gauge, though the rest of the setup is still
  // redone.
  if (kind != d->weaponKind) PLAYER_resetComboGaugeUpdate(player);
  d->weaponKind = kind;
  if (EntityRec* next = PLAYER_currentWeaponEntity(player)) MSG_send(ET_ACTIVATE, next);

  GameEntityExt* ext = GAME_ext(player);
  // Cleared first because the loop below skips parts the weapon lacks. Going from gauntlets to
  // sword would otherwise leave the left gauntlet's bones tracked.
  for (GameTrackedPoint& part : ext->tracked) {
    part.link = -1;
    part.collisionNode = -1;
  }
  Animator* animator = animatorOf(player);
  if (animator) {
    if (kind == WEAPON_SWORD)
      ANM_setBonePassCallback(animator, PLAYER_swordBonePass, player);
    else
      ANM_setBonePassCallback(animator, nullptr, nullptr);
  }
  const WeaponParts& parts = kParts[kind];
  const WeaponPart* byPart[2] = {&parts.main, &parts.left};
  for (int i = 0; i < 2; i++) {
    if (!byPart[i]->bone) continue;
    ext->tracked[i].link = findBone(animator, byPart[i]->bone);
    ext->tracked[i].collisionNode = findBone(animator, byPart[i]->collisionBone);
    ext->tracked[i].offset = byPart[i]->offset;
  }
  // Without a weapon the player borrows the sword's animations and states, so both are set for
  // every valid kind.
  const int32_t table = kind == WEAPON_NONE ? WEAPON_SWORD : kind;
  d->moves.animTable = ANIMTAB_playerTable(table);
  d->moves.states = PLAYER_weaponStates(table);
  PLAYER_refreshAttackSpeed(player);
}

const WeaponLevelData* PLAYER_refreshAttackSpeed(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return nullptr;
  const WeaponLevelData* row = WEAPON_getLevelData(player);
  // The level row carries two speeds, and the second applies only while magic 1 is active.
  // PLAYER_setWeaponKind calls this for WEAPON_NONE too, so a row is needed even then.
  d->attackSpeed = d->activeMagic == 1 ? row->attackSpeedMagic1 : row->attackSpeed;
  return row;
}

AnimTable* PLAYER_weaponAnimTable(int32_t kind) {
  // Kind 0 ends the program here, while PLAYER_setWeaponKind accepts it.
  if (kind < WEAPON_SWORD || kind > WEAPON_GAUNTLETS) DEBUG_ABORT("Unknown weapon type %d\n", kind);
  return ANIMTAB_playerTable(kind);
}

void PLAYER_setWeaponAnim(int32_t kind, int32_t index, const char* file) {
  ANIMTAB_setEntryName(PLAYER_weaponAnimTable(kind), index, file, 1);
}

int32_t PLAYER_contextActionCount() { return 19; }
int32_t PLAYER_itemKindCount() { return 18; }
int32_t PLAYER_magicKindCount() { return 4; }
// Equal to PLAYER_ACTION_ROWS; change both when an action is added.
int32_t PLAYER_actionCount() { return 22; }

int PLAYER_ownsWeapon(EntityRec* player, int32_t kind) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || kind < 0 || kind >= 32) return 0;
  // One bit per kind: the sword, kind 1, is the mask 2.
  return (d->ownedWeapons >> kind) & 1;
}

void PLAYER_setWeaponOwned(EntityRec* player, int32_t kind, int on) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || kind < 0 || kind >= 32) return;
  if (on)
    d->ownedWeapons |= 1u << kind;
  else
    d->ownedWeapons &= ~(1u << kind);
}

void PLAYER_setMagicOwned(EntityRec* player, int32_t kind, int on) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || kind < 0 || kind >= 32) return;
  if (on)
    d->ownedMagic |= 1u << kind;
  else
    d->ownedMagic &= ~(1u << kind);
  // The highest owned magic sets the limit, so the tests go from the top down. With kinds 1 and 3
  // owned the mask is 10 and the limit 9.99001; losing kind 3 leaves 2 and 3.33001. The cap comes
  // last: with a bloodMax of 5, kind 2 gives 5 and not 6.66001.
  if (d->ownedMagic & 8)
    d->bloodLimit = 9.99001f;
  else if (d->ownedMagic & 4)
    d->bloodLimit = 6.66001f;
  else if (d->ownedMagic & 2)
    d->bloodLimit = 3.33001f;
  else
    d->bloodLimit = 0.0f;
  if (d->bloodLimit > d->bloodMax) d->bloodLimit = d->bloodMax;
}

// The entity is ignored: the answer is whether the item is held in the game as a whole.
int PLAYER_hasItem(EntityRec*, int32_t kind) {
  return validItem(kind) && itemCount(g_player.gameItemsHeld, kind) != 0 ? 1 : 0;
}

void PLAYER_giveItem(EntityRec* player, int32_t kind) {
  PlayerDataBlock* d = PLAYER_data(player);
  // An item already held by anyone is not given again, so giving never takes a counter above 1.
  if (!d || !validItem(kind) || itemCount(g_player.gameItemsHeld, kind) != 0) return;
  d->itemsHeld += itemUnit(kind);
  g_player.gameItemsHeld += itemUnit(kind);
}

void PLAYER_takeItem(EntityRec* player, int32_t kind) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || !validItem(kind)) return;
  if (itemCount(g_player.gameItemsHeld, kind) == 0) return;
  g_player.gameItemsHeld -= itemUnit(kind);
  // Tested first because subtracting from a counter at 0 would borrow from the counters of higher
  // kinds.
  if (itemCount(d->itemsHeld, kind) != 0) d->itemsHeld -= itemUnit(kind);
}

void PLAYER_startKillingMove(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  // A victim reference of 0, as in a fresh block, is turned into -1 before the lookup.
  EntityRec* victim = ENTITY_fromRef(d->killVictim ? d->killVictim : -1);
  if (!victim) return;
  const int32_t move = g_gameHooks.enemies.ENEMY_chooseKillingMove(victim, d->weaponKind, d->activeMagic);
  if (!move) return;
  // The event receives the player, the victim, the chosen move and a string, in this order; each
  // letter must agree with the member that is filled.
  SeArg args[4];
  args[0].letter = 'E';
  args[0].v.p = player;
  args[1].letter = 'E';
  args[1].v.p = victim;
  args[2].letter = 'I';
  args[2].v.i = move;
  args[3].letter = 'S';
  args[3].v.s = "DEATH1";
  SE_runEvent(kKillingMoveEvent, args, 4);
}

void PLAYER_resetComboAndGauge(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  d->gauge.value = 0.0f;
  PLAYER_resetCombo(player);
}

void PLAYER_resetComboGaugeUpdate(EntityRec* player) {
  PLAYER_resetComboAndGauge(player);
  // The update comes after the reset, so it works on a gauge value of 0.
  PLAYER_updateGauge(player);
}
