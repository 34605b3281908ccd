// The PLAY save packet: the lasting state of the first player (health,
// weapons and levels, blood, magic, items, gauge levels, helmet) as eighteen
// little-endian words. Restoring runs over several calls: the first removes
// the players, later ones wait until they are gone, then a new player is
// spawned and filled.
#include <cstring>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "script/se/command.h"
#include "script/se/globals.h"
#include "shell/core/memory.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/save/save.h"

namespace {

// The gauge levels start at word 12 and kFlags sits at 16, so PLAYER_WEAPON_KINDS may be at most 4
// before the levels run into the flags. Writer and reader share these positions, so moving one
// changes the meaning of packets already saved.
enum {
  kWords = PLAY_PACKET_SIZE / 4,
  kHealth = 0,
  kMaxHealth,
  kWeaponKind,
  kOwnedWeapons,
  kSwordLevel,
  kAxeLevel,
  kGauntletsLevel,
  kBlood,
  kBloodMax,
  kOwnedMagic,
  kItemsLow,
  kItemsHigh,
  kGauge0,
  kFlags = 16,
  kPhase = 17,
};

// These bits sit on either side of the health units, which take bits 1 to 4. With 10 units and the
// helmet shown the word is 10 * 2 + 1 = 21, and reading gives (21 >> 1) & 0xf = 10 back.
enum : uint32_t { kHelmetShown = 1, kNoDamage = 0x20 };

constexpr uint32_t kTag = SAVE_tag("PLAY");

void putWord(uint8_t* out, int word, uint32_t v) {
  for (int i = 0; i < 4; i++) out[word * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putFloat(uint8_t* out, int word, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  putWord(out, word, v);
}
uint32_t getWord(const uint8_t* in, int word) {
  uint32_t v = 0;
  // The cast comes before the shift because a uint8_t is promoted to int, where a top byte of 0x80
  // or more shifted by 24 would not fit.
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(in[word * 4 + i]) << (8 * i);
  return v;
}
float getFloat(const uint8_t* in, int word) {
  const uint32_t v = getWord(in, word);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

EntityRec* firstPlayer() {
  EntityRec* players[PLAYER_MAX_PLAYERS];
  IV_getPlayers(players);
  for (EntityRec* p : players)
    if (p) return p;
  return nullptr;
}

// Any player entity still in the game-entity list (live, or killed and not
// yet freed by the upkeep); up to four records of the player class looked at.
bool anyPlayerLeft() {
  EntityList* list = IV_globals.entityList;
  if (!list) return false;
  for (EntityRec* e = list->first; e; e = e->next)
    if (e->cls && e->cls->typeCode == PLAYER_CLASS_TYPE) return true;
  return false;
}

void setPlayerGlobal(EntityRec* player) {
  SeArg value;
  value.letter = 'E';
  value.v.p = player;
  SE_setGlobal("player", &value);
}

}  // namespace

// Without a player block the packet is still made and stays all zero; 0 is returned only when the
// buffer cannot be allocated. The buffer leaves in the packet with freeData set, and nothing here
// frees it.
int PLAYER_packetWrite(SavePacketRecord* packet) {
  uint8_t* out = static_cast<uint8_t*>(MEM_alloc(PLAY_PACKET_SIZE, MEM_ZERO_FILL));
  if (!out) return 0;
  EntityRec* player = firstPlayer();
  PlayerDataBlock* d = PLAYER_data(player);
  if (d) {
    GameEntityExt* ext = GAME_ext(player);
    putFloat(out, kHealth, ext->health);
    putFloat(out, kMaxHealth, ext->maxHealth);
    putWord(out, kWeaponKind, static_cast<uint32_t>(d->weaponKind));
    putWord(out, kOwnedWeapons, d->ownedWeapons);
    for (int i = 0; i < 3; i++) putWord(out, kSwordLevel + i, static_cast<uint32_t>(d->weaponLevels[i]));
    // Blood is stored as 0 while a magic kind is active, so such a save brings the player back
    // with none.
    putFloat(out, kBlood, d->activeMagic == 0 ? d->blood : 0.0f);
    putFloat(out, kBloodMax, d->bloodMax);
    putWord(out, kOwnedMagic, d->ownedMagic);
    putWord(out, kItemsLow, static_cast<uint32_t>(d->itemsHeld));
    putWord(out, kItemsHigh, static_cast<uint32_t>(d->itemsHeld >> 32));
    for (int i = 0; i < PLAYER_WEAPON_KINDS; i++) putWord(out, kGauge0 + i, static_cast<uint32_t>(d->gauge.levels[i]));
    uint32_t flags = (static_cast<uint32_t>(d->healthUnits) & 0xf) << 1;
    EntityRec* helmet = d->weapons[3];
    if (helmet && !(helmet->flags & ENTITY_DORMANT)) flags |= kHelmetShown;
    if (d->flags & PLAYERFLAG_NO_DAMAGE) flags |= kNoDamage;
    putWord(out, kFlags, flags);
  }
  putWord(out, kPhase, 0);
  packet->data = out;
  packet->size = PLAY_PACKET_SIZE;
  packet->freeData = 1;
  packet->valueA = 0;
  packet->valueB = 0;
  return 1;
}

int PLAYER_packetRead(SaveRestoreRecord* packet) {
  uint8_t in[PLAY_PACKET_SIZE] = {};
  // A short packet leaves the remaining words zero, and a longer one is cut at PLAY_PACKET_SIZE so
  // the copy cannot overrun the local buffer.
  if (packet->data) std::memcpy(in, packet->data, packet->size < PLAY_PACKET_SIZE ? packet->size : static_cast<uint32_t>(PLAY_PACKET_SIZE));

  if (g_player.restorePhase == 0) {
    IV_removePlayers();
    g_player.restorePhase = 1;
    // If the packets are dropped while the wait is under way, this callback puts the phase back to
    // 0; otherwise the next restore would skip removing the players.
    SAVE_setDroppedCallback(kTag, PLAYER_packetsFreed);
    return SAVE_STATE_FRAMESYNC;
  }
  if (anyPlayerLeft()) return SAVE_STATE_FRAMESYNC;

  EntityRec* player = IV_spawnPlayer(0, -1);
  PlayerDataBlock* d = PLAYER_data(player);
  // Reset before the check for a block, so a failed spawn also leaves the next restore starting
  // from its first phase.
  g_player.restorePhase = 0;
  if (!d) return SAVE_STATE_DONE;
  GameEntityExt* ext = GAME_ext(player);
  const uint32_t flags = getWord(in, kFlags);
  d->healthUnits = static_cast<int32_t>((flags >> 1) & 0xf);
  // Health comes from the unit count in the flags word, each unit worth about 6.67: 15 units give
  // about 100 and 10 about 66.7. The player returns at full health.
  ext->maxHealth = ext->health = static_cast<float>(d->healthUnits) * 100.0f * 0.06666667f;
  d->bloodMax = getFloat(in, kBloodMax);
  d->ownedWeapons = getWord(in, kOwnedWeapons);
  d->blood = getFloat(in, kBlood);
  const uint32_t magic = getWord(in, kOwnedMagic);
  // Kind k is bit k, so a word of 6 grants kinds 1 and 2; bit 0 is not looked at.
  for (int32_t k = 1; k <= 3; k++)
    if (magic & (1u << k)) PLAYER_setMagicOwned(player, k, 1);
  const uint64_t items = getWord(in, kItemsLow) | (static_cast<uint64_t>(getWord(in, kItemsHigh)) << 32);
  d->itemsHeld = items;
  g_player.gameItemsHeld = items;
  for (int i = 0; i < PLAYER_WEAPON_KINDS; i++) d->gauge.levels[i] = static_cast<int32_t>(getWord(in, kGauge0 + i));
  if (!g_gameHooks.level.IV_isCheckpointActive()) PLAYER_hideWeapons(player);
  PLAYER_setWeaponKind(player, static_cast<int32_t>(getWord(in, kWeaponKind)));
  for (int32_t k = 1; k <= 3; k++) WEAPON_setLevel(player, k, static_cast<int32_t>(getWord(in, kSwordLevel + k - 1)));
  PLAYER_helmetOff(player);
  if (flags & kHelmetShown)
    PLAYER_helmetOn(player);
  else
    PLAYER_helmetOff(player);
  if (flags & kNoDamage)
    d->flags |= PLAYERFLAG_NO_DAMAGE;
  else
    d->flags &= ~PLAYERFLAG_NO_DAMAGE;
  setPlayerGlobal(player);
  g_gameHooks.front.HUD_refreshPlayerLevel(player);
  return SAVE_STATE_DONE;
}

void PLAYER_packetsFreed() { g_player.restorePhase = 0; }
