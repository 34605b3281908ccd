/*
 * Sends the player to a numbered start level and equips them for it on arrival. A warp installs a
 * one-time location hook, stores the level and asks for the activation; the hook removes itself,
 * sets up the player for the stored level and has the difficulty worked out anew. What a level
 * gives is held as text lists in a table, which two small parsers turn into pickup grants and
 * flags. Changes to the player, pickups and flags go through the utilities' function table.
 */
#include "frontend/util/warp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/settings.h"
#include "level/rules/pickups.h"
#include "shell/core/debug.h"
#include "shell/msg/msg.h"
#include "world/loc/location.h"

namespace {

// The index is the level number, so entries must keep their places and a new one goes at the end.
const UtilWarpTarget kTargets[] = {
    {"Rome", "SoR", "CX00"},  // 0 and every value outside 1..14
    {"Demo", "Fight", "F_HUB"},
    {"Island", "Caves", "CA1A"},
    {"Island", "City", "TC01"},
    {"Rome", "Orvel1", "A1"},
    {"Rome", "Orvel2", "U01"},
    {"Edge", "Swamp", "SA1"},
    {"Edge", "Grotto", "G01"},
    {"Deroriz", "Hub", "E01"},
    {"Island", "Boss", "Greenhouse"},
    {"Edge", "Boss", "Cavern"},
    {"Edge", "Boss", "Throneroom"},
    {"Rome", "Orvel2", "Boss"},
    {"Rome", "SoR", "BOSS"},
    {"Demo", "FightingTest", "FIGHTINGTEST_CHAL1"},
};
const int32_t kLevels = static_cast<int32_t>(sizeof kTargets / sizeof kTargets[0]);

// Weapon kinds taken away again.
enum : uint32_t { kAxe = 1u << 2, kGauntlets = 1u << 3 };

// A start level's set-up. Grants are "<short type name>#<object>" separated
// by ';', in order; "*n" repeats a grant (each Gauge grant raises that
// weapon's gauge one step) and "HealthSlot#a-b" grants slots a to b. Flags
// are separated by spaces.
struct LevelSetup {
  // Rows are found by this number and not by position, so their order is free.
  int32_t level;
  // Bit n stands for weapon kind n; kAxe, for instance, is 1 << 2 and so kind 2.
  uint32_t takenAway;
  const char* grants;
  const char* flags;
  const char* further;  // unless weakDorran is 1
};

// These macros are joined to neighbouring literals by the preprocessor's plain concatenation, so
// text added after them must bring its own separator: a space before a flag, a semicolon before a
// grant.
#define SETUP_FLAGS3 "doneSoR doneCaves CD1chaldoor CC2gate1open CD2beamkick levelStarted"
#define SETUP_GRANTS12                                                                                   \
  "Sword#Basic;Sword#Level2;Sword#Level3;Sword#Level4;Axe#Basic;Axe#Level2;Gauntlets#Basic;Gauntlets#Level2;" \
  "Magic#Herculean;Magic#Plutonian;Magic#Jovian;Axe#Level3;Gauntlets#Level3"

// Levels 0, 1, 4 and 14 have a target but no row here; UTIL_warpSetupPlayer stops early for them.
const LevelSetup kSetups[] = {
    {2, kAxe | kGauntlets, "Sword#Basic;Magic#Herculean", "doneSoR levelStarted", ""},
    {3, kGauntlets, "Sword#Basic;Axe#Basic;Magic#Herculean;See#Limiter1;See#Damage1", SETUP_FLAGS3,
     "Sword#Level2;HealthSlot#1-2;Gauge#Sword;See#HealthPartial"},
    {5, 0,
     "Sword#Basic;Sword#Level2;Sword#Level3;Sword#Level4;Axe#Basic;Axe#Level2;Axe#Level3;Gauntlets#Basic;"
     "Gauntlets#Level2;Magic#Herculean;Magic#Plutonian;Magic#Jovian;See#HealthPartial;See#HealthFull;"
     "See#Limiter1;See#Limiter2;See#Damage1;See#Damage2;See#Reflect",
     SETUP_FLAGS3 " doneCity doneSwamp doneOrvel1 doneGrotto",
     "Gauntlets#Level3;Axe#Level4;HealthSlot#1-11;Gauge#Sword*3;Gauge#Axe*3;Gauge#Gauntlets*2"},
    {6, kGauntlets,
     "Sword#Basic;Axe#Basic;Axe#Level2;Magic#Herculean;Magic#Plutonian;See#HealthPartial;See#Limiter1;"
     "See#Damage1;See#Damage2",
     SETUP_FLAGS3 " doneCity doneOrvel1", "Sword#Level2;HealthSlot#1-6;Gauge#Sword*3;Gauge#Axe"},
    {7, 0,
     "Sword#Basic;Sword#Level2;Sword#Level3;Axe#Basic;Axe#Level2;Gauntlets#Basic;Gauntlets#Level2;"
     "Magic#Herculean;Magic#Plutonian;Magic#Jovian;See#HealthPartial;See#Limiter1;See#Limiter2;See#Damage1;"
     "See#Damage2",
     SETUP_FLAGS3 " doneCity doneSwamp doneOrvel1",
     "Axe#Level3;HealthSlot#1-8;Gauge#Sword*3;Gauge#Axe*2;Gauge#Gauntlets*2"},
    {8, kAxe | kGauntlets, "", "doneSoR", ""},
    {9, kGauntlets,
     "Sword#Basic;Axe#Basic;Axe#Level2;Magic#Herculean;See#HealthPartial;See#Limiter1;See#Damage1;See#Damage2",
     SETUP_FLAGS3 " doneCity", "Sword#Level2;HealthSlot#1-4;Gauge#Sword*2"},
    {10, 0,
     "Sword#Basic;Axe#Basic;Axe#Level2;Gauntlets#Basic;Gauntlets#Level2;Magic#Herculean;Magic#Plutonian;"
     "See#HealthPartial;See#Limiter1;See#Limiter2;See#Damage1;See#Damage2",
     SETUP_FLAGS3 " doneCity doneSwamp", "Sword#Level2;HealthSlot#1-4;Gauge#Sword*2"},
    {11, 0,
     "Sword#Basic;Sword#Level2;Sword#Level3;Sword#Level4;Axe#Basic;Axe#Level2;Gauntlets#Basic;Gauntlets#Level2;"
     "Magic#Herculean;Magic#Plutonian;Magic#Jovian;Axe#Level3;Gauntlets#Level3;See#HealthPartial;"
     "See#HealthFull;See#Limiter1;See#Limiter2;See#Damage1;See#Damage2;See#Reflect",
     SETUP_FLAGS3 " doneCity doneSwamp doneGrotto",
     "Axe#Level4;HealthSlot#1-11;Gauge#Gauntlets*2;Gauge#Sword*3;Gauge#Axe*3"},
    {12, 0, SETUP_GRANTS12 ";Gauntlets#Level4", SETUP_FLAGS3 " doneCity doneSwamp doneGrotto doneOrvel2",
     "Axe#Level4;HealthSlot#1-12;Gauge#Gauntlets*3;Gauge#Sword*3;Gauge#Axe*3"},
    {13, 0,
     SETUP_GRANTS12 ";See#HealthPartial;See#HealthFull;See#Limiter1;See#Limiter2;See#Damage1;See#Damage2;"
                    "See#Reflect;See#Invulnerability",
     SETUP_FLAGS3 " doneCity doneSwamp doneGrotto doneOrvel2",
     "Axe#Level4;Gauntlets#Level4;HealthSlot#1-12;Gauge#Gauntlets*4;Gauge#Sword*4;Gauge#Axe*4"},
};
#undef SETUP_GRANTS12
#undef SETUP_FLAGS3

struct WarpState {
  // Written by UTIL_warpToLevel and read by warpHook, since the hook's own arguments do not carry
  // the level.
  int32_t level;  // the start level the hook sets up
};
WarpState g_warp;

const LevelSetup* setupOf(int32_t level) {
  for (const LevelSetup& s : kSetups)
    if (s.level == level) return &s;
  return nullptr;
}

// Gives one object named "<type>#<object>" (the pickups' own names).
void giveNamed(EntityRec* player, const char* type, const char* object) {
  char typeName[40];
  // Type "Sword" with object "Basic" gives the names "Pup#Sword" and "Sword#Basic", which are
  // looked up together.
  std::snprintf(typeName, sizeof typeName, "Pup#%s", type);
  char objectName[72];
  std::snprintf(objectName, sizeof objectName, "%s#%s", type, object);
  int32_t key = 0, index = 0;
  // An unknown name is reported and skipped; the rest of the list still runs.
  if (!PUP_parseTypeAndObject(typeName, objectName, &key, &index)) {
    DEBUG_output("UTIL_warpToLevel: no pickup %s\n", objectName);
    return;
  }
  util_ops().give(key, index, player, nullptr);
}

// Runs the grants of one list in order.
void grantList(EntityRec* player, const char* list) {
  // A null or empty list grants nothing.
  for (const char* at = list; at && *at;) {
    const char* end = std::strchr(at, ';');
    const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
    char entry[64];
    // An entry of 64 characters or more is skipped whole, as is one without a '#'.
    if (length < sizeof entry) {
      std::memcpy(entry, at, length);
      entry[length] = 0;
      char* hash = std::strchr(entry, '#');
      if (hash) {
        *hash = 0;
        char* object = hash + 1;
        int32_t repeat = 1;
        // "Gauge#Sword*3" is cut to the object "Sword" with a repeat of 3, so the same grant runs
        // three times.
        if (char* star = std::strchr(object, '*')) {
          *star = 0;
          repeat = std::atoi(star + 1);
        }
        // Any dash marks a range, so an object name cannot contain one. "HealthSlot#1-11" makes
        // eleven grants, with the objects "1" to "11"; the repeat count plays no part here.
        if (char* dash = std::strchr(object, '-')) {
          *dash = 0;
          const int32_t last = std::atoi(dash + 1);
          for (int32_t n = std::atoi(object); n <= last; ++n) {
            char number[12];
            std::snprintf(number, sizeof number, "%d", n);
            giveNamed(player, entry, number);
          }
        } else {
          for (int32_t n = 0; n < repeat; ++n) giveNamed(player, entry, object);
        }
      }
    }
    // The last entry has no semicolon after it, and the null ends the loop.
    at = end ? end + 1 : nullptr;
  }
}

void setFlags(const char* list) {
  char name[64];
  for (const char* at = list; at && *at;) {
    while (*at == ' ') ++at;
    const char* end = std::strchr(at, ' ');
    const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
    // The length is 0 when only spaces were left; names that do not fit the buffer are skipped.
    if (length > 0 && length < sizeof name) {
      std::memcpy(name, at, length);
      name[length] = 0;
      util_ops().setFlag(name, 1);
    }
    // Stays on the space, which the next pass skips; a null after the last name ends the loop.
    at = end;
  }
}

void warpHook(LocationBlock*, void*) {
  const intptr_t any = -1;
  // Removed first, so that the set-up runs for this arrival only and not again at later locations.
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(warpHook), any, any, any);
  EntityRec* player = util_ops().playerGlobal ? util_ops().playerGlobal() : nullptr;
  // With no player this does nothing, yet the difficulty below is still calculated. That call
  // comes last, after the grants and flags are in place.
  UTIL_warpSetupPlayer(player, g_warp.level);
  g_gameHooks.enemies.ENEMY_calcDifficulty();
}

}  // namespace

// Levels 1 to 14 use their own entry; 0, negative numbers and 15 or more give entry 0.
UtilWarpTarget UTIL_warpTarget(int32_t level) { return kTargets[level >= 1 && level < kLevels ? level : 0]; }

void UTIL_warpToLevel(int32_t level) {
  const intptr_t any = -1;
  // The hook and the level are both in place before the activation is sent, so the hook finds the
  // right level however soon it runs.
  MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(warpHook), any, any, any);
  g_warp.level = level;
  const UtilWarpTarget t = UTIL_warpTarget(level);
  // Once the utilities are started, this message also reaches their activation handler, which bars
  // pausing until a location hook allows it again.
  MSG_send(BE_LOC_ACTIVATE, t.world, t.level, t.location, "TP0");
}

// Drops only the pending set-up. An activation already sent is not called back, and the stored
// level stays but is not read without the hook.
void UTIL_warpCancel() {
  const intptr_t any = -1;
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(warpHook), any, any, any);
}

void UTIL_warpSetupPlayer(EntityRec* player, int32_t level) {
  if (!player) return;
  const UtilOps& ops = util_ops();
  // Earlier magic is cleared for kinds 1 to 3, so what the player owns of these afterwards comes
  // from the grants.
  for (int32_t kind = 1; kind <= 3; ++kind) {
    ops.setMagicOwned(player, kind, 0);
  }
  // All three weapons are handed out first, and the level's row then takes some away. A level
  // without a row therefore keeps all three.
  for (int32_t kind = 1; kind <= 3; ++kind) {
    ops.setWeaponOwned(player, kind, 1);
  }
  // Decided from the number alone, before the row lookup, because level 0 needs the helmet but has
  // no row.
  const bool helmet = level == 0 || level == 5 || level == 12 || level == 13;
  ops.helmet(player, helmet ? 1 : 0);
  const LevelSetup* s = setupOf(level);
  if (!s) return;
  for (int32_t kind = 1; kind <= 3; ++kind) {
    // Level 2 has bits 2 and 3 set, so kinds 2 and 3 go and kind 1 stays.
    if (s->takenAway & (1u << kind)) ops.setWeaponOwned(player, kind, 0);
  }
  // Grants follow the removals, so a removal cannot undo a weapon that the list gives.
  grantList(player, s->grants);
  setFlags(s->flags);
  if (IV_settings.weakDorran != 1) grantList(player, s->further);
}
