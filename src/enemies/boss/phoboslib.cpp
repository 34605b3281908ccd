/*
 * Gives the level scripts a library named PHOBOS for loading, triggering, running down and
 * removing set-piece particle effects. Each effect file has a slot, and g_phobosLib keeps the id
 * of the group loaded into it. Scripts name a slot for preLoad and cleanup but an event for
 * trigger and runDown, and tables map each event to its slot and systems. A slot must be loaded
 * before its events have any effect; until then triggering and running down do nothing. Two
 * further entries switch on the bosses' own shrouds through particlefx.
 */
#include "enemies/boss/phoboslib.h"

#include <strings.h>

#include <cstdio>

#include "enemies/boss/particlefx.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"

// One group id per slot, 0 for an empty one.
PhobosLibState g_phobosLib;

namespace {

// These values index both kSlots and the stored group ids, so a new slot must take the same
// position in the enum and the table.
enum : int32_t { kGreenhouse, kOrb, kFloorGate, kDarkGate, kCavern, kFinalPortal, kEndBlood };

struct SlotDef {
  const char* name;
  const char* file;
};
const SlotDef kSlots[BOSS_PHOBOS_SLOTS] = {
    {"greenhouse", "$(GLOBAL)/FX/greenhouse.PEA"},   {"orb", "$(GLOBAL)/FX/lifeForceOrb.PEA"},
    {"floorgate", "$(GLOBAL)/FX/floorgate.PEA"},     {"darkgate", "$(GLOBAL)/FX/darkGate.PEA"},
    {"cavern", "$(GLOBAL)/FX/cavern.PEA"},           {"finalportal", "$(GLOBAL)/FX/darkDeathPortal.PEA"},
    {"endBlood", "$(GLOBAL)/FX/bloodCascade.PEA"},
};

// An event's systems (up to two), each placed at a translation and/or made
// to follow a link of the entity's model, then started; an event without
// systems restarts the slot's whole group.
struct EventDef {
  const char* name;
  int32_t slot;
  // A null first entry stands for the whole group; a null second one is skipped.
  const char* systems[2];
  bool placed;
  // Read only when placed is true.
  VEC3 at;
  // A node name in the model of the entity passed to trigger, not of the boss.
  const char* link;
};
// Names are compared without case but otherwise exactly, so the two spellings "Diemos" and
// "Deimos" matter. Events can share a system: both dark gate rows move the same "GATE".
const EventDef kEvents[] = {
    {"closedoor", kGreenhouse, {"CLOSEDOOR", nullptr}, false, {}, nullptr},
    {"orb", kOrb, {"orb", nullptr}, false, {}, "ORB"},
    {"orbSparkle", kOrb, {"SPARKLE", nullptr}, false, {}, "ORB"},
    {"darkGatePhobos1", kDarkGate, {"GATE", nullptr}, true, {0.138722f, -11.6762f, 5.93934f}, nullptr},
    {"darkGateDeimos1", kDarkGate, {"GATE", nullptr}, true, {0.658f, -5.525f, 7.65f}, nullptr},
    {"floorGateDiemos2", kFloorGate, {"DARK", "SUCK"}, true, {1.03472f, -8.52656f, 1.03035f}, nullptr},
    {"floorGatePhobos1", kFloorGate, {"DARK", "SUCK"}, true, {0.46283f, -19.8028f, 1.78673f}, nullptr},
    {"floorGatePhobos2", kFloorGate, {"DARK", "SUCK"}, true, {0.0f, 2.18425f, 1.00078f}, nullptr},
    {"cavern", kCavern, {nullptr, nullptr}, false, {}, nullptr},
    {"finalportal", kFinalPortal, {nullptr, nullptr}, false, {}, nullptr},
    {"lavinia", kEndBlood, {"DRIP", "DRIBBLE"}, false, {}, "cpBipLav Neck"},
    {"aruntius", kEndBlood, {"DRIBBLE", nullptr}, true, {0.0f, 0.08f, 0.1f}, "cpBipArun Spine1"},
};

// The systems an event lets die out; none: every system of the group.
struct RunDownDef {
  const char* name;
  int32_t slot;
  const char* systems[2];
};
// Not every event has a row: running down "closedoor", "orbSparkle", "lavinia" or "aruntius" does
// nothing. "ORB" here is the system that the event table calls "orb", since system names are found
// without case.
const RunDownDef kRunDowns[] = {
    {"orb", kOrb, {"ORB", nullptr}},
    {"darkGatePhobos1", kDarkGate, {"GATE", nullptr}},
    {"darkGateDeimos1", kDarkGate, {"GATE", nullptr}},
    {"floorGateDiemos2", kFloorGate, {"DARK", "SUCK"}},
    {"floorGatePhobos1", kFloorGate, {"DARK", "SUCK"}},
    {"floorGatePhobos2", kFloorGate, {"DARK", "SUCK"}},
    {"cavern", kCavern, {nullptr, nullptr}},
    {"finalportal", kFinalPortal, {nullptr, nullptr}},
};

HxPeEngine* engine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

int32_t slotIndex(const char* name) {
  // A null name ends the loop at once and gives -1.
  for (int32_t i = 0; name && i < BOSS_PHOBOS_SLOTS; ++i)
    if (strcasecmp(kSlots[i].name, name) == 0) return i;
  return -1;
}

template <typename T, size_t N>
const T* findRow(const T (&rows)[N], const char* name) {
  // The first row with the name wins; a null name matches none.
  for (const T& row : rows)
    if (name && strcasecmp(row.name, name) == 0) return &row;
  return nullptr;
}

// The loaded group of a slot, none when empty or gone from the engine.
HxPeGroup* slotGroup(int32_t slot) {
  const uint16_t id = slot >= 0 ? g_phobosLib.groups[slot] : 0;
  // The id is looked up in the engine on each call, so a group destroyed elsewhere counts as an
  // empty slot and can be loaded again.
  return id && engine() ? HX_PE_groupFind(engine(), id) : nullptr;
}

// A system id of the group by name (found without case); 0 for none.
uint16_t systemOf(HxPeGroup* group, const char* name) { return HX_PE_systemFindIdByName(group, name); }

// Each system is placed, then attached, then started, so that it starts at its final spot.
void fire(const EventDef& ev, EntityRec* entity) {
  HxPeGroup* group = slotGroup(ev.slot);
  if (!group) return;
  HxPeEngine* pe = engine();
  if (!ev.systems[0]) {
    HX_PE_groupRestartById(pe, group->id);
    return;
  }
  HX_MODEL* model = entity ? GAME_ext(entity)->model : nullptr;
  // Without an entity, a model or the node, the link is null and the systems still start, just
  // unattached.
  HX_MTXLINK* link = ev.link && model ? MODEL_findLink(model, ev.link) : nullptr;
  for (const char* name : ev.systems) {
    const uint16_t id = name ? systemOf(group, name) : 0;
    // A name the loaded file does not have is passed over, and the event's other system still
    // starts.
    if (!id) continue;
    if (ev.placed) {
      MTX m;
      // Starts from identity, so the system's earlier rotation and position are both replaced.
      // "aruntius" uses placement and link together: its matrix is set to (0, 0.08, 0.1) and the
      // system is then attached to the spine node.
      MTX_identity(&m);
      m.m[3][0] = ev.at.x;
      m.m[3][1] = ev.at.y;
      m.m[3][2] = ev.at.z;
      HX_PE_systemSetMatrix(HX_PE_systemFind(pe, id), &m);
    }
    if (link) HX_PE_systemAttachById(pe, id, link);
    HX_PE_systemStartById(pe, id);
  }
}

// The functions of one argument: a boss, or a name.
template <void (*Fn)(EntityRec*)>
int luaOnBoss(lua_State* L) {
  EntityRec* boss = nullptr;
  SCRIPT_getArgs(L, "E", &boss);
  Fn(boss);
  return 0;
}

template <void (*Fn)(const char*)>
int luaOnName(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  Fn(name);
  return 0;
}

// preLoad and cleanup take a slot: a name that is none of them is named
// once at the script's line, and the call does nothing.
template <void (*Fn)(const char*)>
int luaOnSlot(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  if (slotIndex(name) < 0) {
    char known[160] = "";
    size_t at = 0;
    // snprintf returns the length it wanted to write, so the position may pass the end of the
    // buffer; the test keeps the remaining size from wrapping around. The present seven names with
    // their separators take 67 characters of the 160.
    for (const SlotDef& slot : kSlots)
      if (at < sizeof known)
        at += static_cast<size_t>(std::snprintf(known + at, sizeof known - at, "%s%s", at ? ", " : "", slot.name));
    SCRIPT_reportOnceAtCaller(L, name, "PHOBOS", "\"%s\" is no effect slot (%s); nothing is done", name ? name : "",
                              known);
  }
  // Also called for an unknown name, because the function looks the slot up again and returns by
  // itself.
  Fn(name);
  return 0;
}

int luaTrigger(lua_State* L) {
  const char* name = nullptr;
  EntityRec* entity = nullptr;
  SCRIPT_getArgs(L, "Se", &name, &entity);
  BOSS_phobosTrigger(name, entity);
  return 0;
}

}  // namespace

void BOSS_phobosPreLoad(const char* slot) {
  const int32_t i = slotIndex(slot);
  // A slot whose group is still in the engine is kept, so repeated calls do not load the file
  // twice.
  if (i < 0 || slotGroup(i) || !engine()) return;
  HxPeGroup* group = HX_PE_loadEffect(engine(), kSlots[i].file);
  // A failed load stores 0, leaving the slot empty so that a later call can try again.
  g_phobosLib.groups[i] = group ? group->id : 0;
}

void BOSS_phobosTrigger(const char* event, EntityRec* entity) {
  if (const EventDef* ev = findRow(kEvents, event)) fire(*ev, entity);
}

void BOSS_phobosRunDown(const char* event) {
  const RunDownDef* row = findRow(kRunDowns, event);
  HxPeGroup* group = row ? slotGroup(row->slot) : nullptr;
  if (!group) return;
  // "cavern" and "finalportal" name no systems and end their whole group.
  if (!row->systems[0]) {
    HX_PE_groupEndById(engine(), group->id);
    return;
  }
  for (const char* name : row->systems)
    if (const uint16_t id = name ? systemOf(group, name) : 0) HX_PE_systemEndById(engine(), id);
}

void BOSS_phobosCleanup(const char* slot) {
  const int32_t i = slotIndex(slot);
  if (i < 0) return;
  if (slotGroup(i)) HX_PE_groupDestroyById(engine(), g_phobosLib.groups[i]);
  // Cleared even if the engine no longer had the group, so no old id is left behind.
  g_phobosLib.groups[i] = 0;
}

uint16_t BOSS_phobosSlotGroup(const char* slot) {
  const int32_t i = slotIndex(slot);
  // Returns the stored id as it is, without asking the engine whether the group still exists.
  return i >= 0 ? g_phobosLib.groups[i] : 0;
}

void BOSS_registerPhobosLib() {
  static const ScriptLibEntry library[] = {
      {"enableEffects", luaOnBoss<BOSS_fxPhobosOn>},
      {"enableDeimosEffects", luaOnBoss<BOSS_fxShroudOn>},
      {"preLoad", luaOnSlot<BOSS_phobosPreLoad>},
      {"trigger", luaTrigger},
      {"runDown", luaOnName<BOSS_phobosRunDown>},
      {"cleanup", luaOnSlot<BOSS_phobosCleanup>},
  };
  lua_State* L = SCRIPT_lock();
  if (L) SCRIPT_registerLibrary(L, "PHOBOS", library, static_cast<int>(sizeof library / sizeof library[0]));
  // Runs even when the lock gave no state, so that each lock call is paired with an unlock.
  SCRIPT_unlock();
}

// Only forgets the ids: unlike cleanup, it destroys no group in the engine.
void BOSS_phobosLibClear() { g_phobosLib = PhobosLibState(); }
