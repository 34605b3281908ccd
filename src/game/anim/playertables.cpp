// The player's animation tables, one per weapon: ids 1 to 68 under the
// player character's folder. The rows every weapon shares come first; the
// attacks (30 to 43) and the weapon's put-away and draw differ per weapon.
#include <cstdint>

#include "game/anim/animtable.h"

namespace {

constexpr const char* kBasePath = "$(GLOBAL)/chars/dorran";
constexpr uint32_t kLoop = 1;
constexpr float kRate = 30.0f;

// kRows has to equal the shared rows plus the weapon rows: 52 + 14 + 2 = 68. build() appends
// without a bounds check, so a new row also needs a larger kRows.
enum { kRows = 68, kFirstAttack = 30, kAttacks = 14, kWeapons = 3 };

// The part of an AnimTableEntry that differs between shared rows; build() adds kRate and a zero
// state. Ids 2 and 65 name the same file, but only id 2 has a partner (3).
struct SharedRow {
  int32_t id;
  const char* name;
  uint32_t flags;
  int32_t partner;
};

// Rows whose file does not depend on the weapon (44 and 45 are filled per
// weapon below).
constexpr SharedRow kShared[] = {
    {1, "idlestand", kLoop, 0},
    {2, "walk", kLoop, 3},
    {3, "run", kLoop, 0},
    {4, "swipe", 0, 0},
    {5, "turn_right", 0, 0},
    {6, "turn_left", 0, 0},
    {7, "turn_around", 0, 0},
    {8, "lockstand", kLoop, 0},
    {9, "lockwalk", kLoop, 0},
    {10, "lockwalkback", kLoop, 0},
    {11, "lockskipleft", kLoop, 0},
    {12, "lockskipright", kLoop, 0},
    {13, "roll_left", 0, 0},
    {14, "roll_right", 0, 0},
    {15, "hitfront", 0, 0},
    {16, "hitback", 0, 0},
    {17, "die2", 0, 0},
    {18, "idlelook", kLoop, 0},
    {19, "jump_forward", 0, 0},
    {20, "jump_back", 0, 0},
    {21, "IdleShow", 0, 0},
    {22, "IdleStretch", 0, 0},
    {23, "Jump_And_Fall", kLoop, 0},
    {24, "Jump_Land_Soft", 0, 0},
    {25, "Jump_Land_Hard", 0, 0},
    {26, "Lever_Pull", 0, 0},
    {27, "enter_power_up", 0, 0},
    {28, "power_up", kLoop, 0},
    {29, "save", 0, 0},
    {46, "Power_Leap_A", 0, 0},
    {47, "Power_Leap_B", 0, 0},
    {48, "Beam_Swing", 0, 0},
    {49, "Topple", 0, 0},
    {50, "Big_Topple", 0, 0},
    {51, "Break_Lever", 0, 0},
    {52, "Insert_Lever", 0, 0},
    {53, "Kick", 0, 0},
    {54, "Key_Open", 0, 0},
    {55, "Use_Item", 0, 0},
    {56, "Jump_To_Rope", 0, 0},
    {57, "Rope_Slide", kLoop, 0},
    {58, "Rope_Drop", 0, 0},
    {59, "WalkOut", 0, 0},
    {60, "suprise_above", 0, 0},
    {61, "suprise_behind", 0, 0},
    {62, "suprise_forward", 0, 0},
    {63, "veryhardhitback", 0, 0},
    {64, "Victory", 0, 0},
    {65, "walk", kLoop, 0},
    {66, "Show_Item", 0, 0},
    {67, "Death_Grip", 0, 0},
    {68, "Death_Grip_Death", 0, 0},
};

// The position in attacks sets the id: attacks[0] becomes 30 and attacks[13] becomes 43, so
// reordering the names changes what an id plays.
struct WeaponRows {
  const char* away;  // 44
  const char* out;   // 45
  const char* attacks[kAttacks];  // 30 to 43
};

// Indexed like g_tables, so the order sword, axe, gauntlets must match the mapping in
// ANIMTAB_playerTable. Id 42 names the same file in all three rows, outside the weapon folders.
constexpr WeaponRows kWeaponRows[kWeapons] = {
    {"SwordAway",
     "SwordOut",
     {"Sword/Opener_A", "Sword/Combo_A2", "Sword/SpinSlash", "Sword/Opener_B", "Sword/Combo_B2",
      "Sword/ShoulderBarge", "Sword/Combo_B3", "Sword/OverheadStrike", "Sword/SpinReverseKick", "Sword/Combo_B4",
      "Sword/SpinReverseStab", "Sword/WebOfDeath", "Leap_Kick_Flip", "Sword/Finisher"}},
    {"AxeAway",
     "AxeOut",
     {"Axe/Opener_A", "Axe/Combo_A2", "Axe/Combo_A3", "Axe/Opener_B", "Axe/Combo_B2", "Axe/Combo_B3",
      "Axe/Combo_B4", "Axe/Combo_B5", "Axe/Combo_B6", "Axe/Combo_B7", "Axe/Combo_B8", "Axe/Combo_B9",
      "Leap_Kick_Flip", "Axe/Finisher"}},
    {"GauntletsAway",
     "GauntletsOut",
     {"Gauntlets/Opener_A", "Gauntlets/Combo_A2", "Gauntlets/swipe3", "Gauntlets/Opener_B", "Gauntlets/Combo_B2",
      "Gauntlets/slash3", "Gauntlets/Combo_B3", "Gauntlets/Spin_slash", "Gauntlets/swipe3_with_kick",
      "Gauntlets/Combo_B4", "Gauntlets/Rightstab", "Gauntlets/Uppercut", "Leap_Kick_Flip", "Gauntlets/Finisher"}},
};

// Writable, because the loading state is kept in the entries themselves. g_tables points into this
// array.
AnimTableEntry g_entries[kWeapons][kRows];
AnimTable g_tables[kWeapons];
bool g_built = false;

void build() {
  for (int32_t w = 0; w < kWeapons; ++w) {
    AnimTableEntry* rows = g_entries[w];
    int32_t n = 0;
    auto add = [&](int32_t id, const char* name, uint32_t flags, int32_t partner) {
      rows[n++] = {id, name, flags, kRate, partner, 0};
    };
    for (const SharedRow& r : kShared) {
      // The weapon rows go in just before id 46, so the rows come out in id order and an id sits
      // at index id - 1. They hang on this one shared row: without an id 46 in kShared, ids 30 to
      // 45 would not be added.
      if (r.id == 46) {
        for (int32_t a = 0; a < kAttacks; ++a) add(kFirstAttack + a, kWeaponRows[w].attacks[a], 0, 0);
        add(44, kWeaponRows[w].away, 0, 0);
        add(45, kWeaponRows[w].out, 0, 0);
      }
      add(r.id, r.name, r.flags, r.partner);
    }
    // These tables have no animation-set file, so the bind key and the instance start empty too.
    g_tables[w] = {rows, n, kBasePath, nullptr, 0, nullptr};
  }
  g_built = true;
}

}  // namespace

AnimTable* ANIMTAB_playerTable(int32_t weaponKind) {
  if (weaponKind < 0 || weaponKind > kWeapons) return nullptr;
  // Built on the first valid request and then kept. Building again would set the state of every
  // entry back to 0 and lose what is marked as loaded.
  if (!g_built) build();
  return &g_tables[weaponKind == 0 ? 0 : weaponKind - 1];
}
