/*
 * Binds Lua functions to the particle, trail and lightning code. A binding reads what it needs off
 * the Lua stack, makes its engine calls and returns the count of results it pushed, so the script
 * gets no value where that count is 0. Arguments come either through the raw helpers, which
 * tolerate a missing one, or through SCRIPT_getArgs with a format string. The one piece of state
 * is a list of matrix copies: addMatrix links a copy in once a group has taken it, and
 * removeMatrix, reached from scripts and from shutdown, detaches and frees it.
 */
#include "fx/scriptlib/specialfx.h"

#include <cstring>

#include "fx/layers/layers.h"
#include "fx/lightning/lightning.h"
#include "fx/particles/groups.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "fx/particles/system.h"
#include "fx/sfx/trails.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/core/maths.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"

namespace {

// A script matrix handed to a group: the group keeps a pointer, so the
// library keeps the matrix until a script removes an equal one.
struct ScriptMatrix {
  ScriptMatrix* next;
  // Groups point straight at this member, so a node stays at its address until
  // PART_removeRefMatrix has been called for it.
  MTX m;
};

struct SpecialFxState {
  ScriptMatrix* matrices;
};
SpecialFxState g_sfxLib;

// Raw arguments: a missing string is null (the function then does nothing),
// a missing number reads 0.
const char* rawString(lua_State* L, int index) { return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr; }
float rawNumber(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
// The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int32_t rawInt(lua_State* L, int index) { return static_cast<int32_t>(lua_tonumber(L, index)); }

// Particle memory the script asks for and cannot have (none, or more than
// can be taken) is stood in for at once, named with the script's line: the
// effects the script loads next need it.
int sfx_memPoolInit(lua_State* L) {
  const double size = lua_tonumber(L, 1);
  // The range is tested on the double, because converting one that does not fit uint32_t is
  // undefined. 4294967296 is one past the largest value that fits; from there up, and for negative
  // sizes and NaN, bytes is 0.
  const uint32_t bytes = size > 0 && size < 4294967296.0 ? static_cast<uint32_t>(size) : 0;
  uint32_t total = PART_memInit(bytes);
  if (!total) {
    total = PART_memInitStandIn(PART_HX_STAND_IN_MEMORY);
    if (total)
      SCRIPT_reportAtCaller(L, "particle memory",
                            "memPoolInit sets up no particle memory of the size it is given; %u bytes stand in", total);
    else
      SCRIPT_reportAtCaller(L, "particle memory",
                            "memPoolInit sets up no particle memory of the size it is given, and none could be had in "
                            "its place");
  }
  lua_pushnumber(L, total);
  return 1;
}

int sfx_memSetReserveLower(lua_State*) {
  PART_memSetReserveLower();
  return 0;
}
int sfx_memSetReserveUpper(lua_State*) {
  PART_memSetReserveUpper();
  return 0;
}
int sfx_memFreeToReservedLower(lua_State*) {
  PART_memFreeToReserveLower();
  return 0;
}
int sfx_memFreeToReservedUpper(lua_State*) {
  PART_memFreeToReserveUpper();
  return 0;
}
int sfx_memFreeAll(lua_State*) {
  PART_memFreeAll();
  return 0;
}
int sfx_trailInit(lua_State*) {
  SFX_trailInit();
  return 0;
}

int sfx_lightningInit(lua_State* L) {
  const char* texture = rawString(L, 1);
  if (texture) LIGHTNING_init(texture, rawInt(L, 2), 0);
  return 0;
}

int sfx_particleInit(lua_State*) {
  PART_initTables();
  return 0;
}

int sfx_particleLoadGameFile(lua_State* L) {
  if (const char* file = rawString(L, 1)) PART_HX_loadGameFile(file);
  return 0;
}

int sfx_particleLoadLevelFile(lua_State* L) {
  if (const char* file = rawString(L, 1)) PART_HX_loadLevelFile(file);
  return 0;
}

int sfx_particleRemoveLevelData(lua_State*) {
  PART_HX_removeLevelData();
  return 0;
}

int sfx_particleLoadSegmentFile(lua_State* L) {
  const char* file = nullptr;
  const char* segment = nullptr;
  SCRIPT_getArgs(L, "SS", &file, &segment);
  lua_pushnumber(L, PART_HX_loadSegmentFile(file, segment));
  return 1;
}

// Removes the linked segment data first, then makes the named library current. The number returned
// is the removal's result, or 0 when nothing was linked; it does not tell whether the new segment
// was found.
int sfx_particleSetSegmentData(lua_State* L) {
  const char* segment = nullptr;
  SCRIPT_getArgs(L, "S", &segment);
  ParticleLayers* layers = PART_HX_layers();
  int32_t result = 0;
  if (layers->segmentLinked) result = PART_HX_removeSegmentData();
  if (PART_HX_setCurrentData(segment)) {
    layers->segmentLinked = 1;
  } else if (segment) {
    // A segment name no library was loaded under (particleLoadSegmentFile
    // gave it another): named at the script's line, with a loaded name near
    // it, if any.
    const char* near = nullptr;
    // There is no break on a match, so with several similar names the last slot wins.
    for (const SegmentSlot& slot : layers->slots)
      if (slot.name[0] && STR_nameSlips(segment, slot.name)) near = slot.name;
    if (near)
      SCRIPT_reportOnceAtCaller(L, segment, "particle effects",
                                "particleSetSegmentData: no segment's particle library is loaded as \"%s\", but one "
                                "is as \"%s\" (one of the two names is likely misspelt); the segment shows only the "
                                "game's and the level's effects",
                                segment, near);
    else
      SCRIPT_reportOnceAtCaller(L, segment, "particle effects",
                                "particleSetSegmentData: no segment's particle library is loaded as \"%s\"; the "
                                "segment shows only the game's and the level's effects",
                                segment);
  }
  lua_pushnumber(L, result);
  return 1;
}

// Stands behind particleRemoveSegmentData and particlePrintGroups in the table, so scripts can
// call these names without an error. Segment data is removed in sfx_particleSetSegmentData.
int sfx_nothing(lua_State*) { return 0; }

int sfx_particleCreateParticles(lua_State*) {
  PART_HX_createParticles();
  return 0;
}

int sfx_particleCreateJustSegParticles(lua_State*) {
  PART_HX_createSegParticles();
  return 0;
}

int sfx_particleSetGroupStatus(lua_State* L) {
  if (const char* name = rawString(L, 1)) PART_setGroupStatus(PART_findGroup(name), rawInt(L, 2));
  return 0;
}

// Tests for a true string, where rawString would let a number through as well. A non-string gives
// the script no value, while an unknown group gives 0, just like a group whose status is 0.
int sfx_particleGetGroupStatus(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  const PartGroup* g = PART_findGroup(lua_tostring(L, 1));
  lua_pushnumber(L, g ? g->status : 0);
  return 1;
}

// Hands a copy of the script's matrix to the group; the copy stays with the
// library while a group holds it.
PartGroup* addMatrix(lua_State* L) {
  const char* name = nullptr;
  MTX m;
  SCRIPT_getArgs(L, "SM", &name, &m);
  PartGroup* g = PART_findGroup(name);
  if (!g) return nullptr;
  auto* kept = static_cast<ScriptMatrix*>(MEM_alloc(sizeof(ScriptMatrix), MEM_ZERO_FILL | 3));
  if (!kept) return nullptr;
  kept->m = m;
  // The local m is gone on return, so the group is given the address of the heap copy.
  PartGroup* taker = PART_addRefMatrix(g, &kept->m);
  // Null means no group took the copy, so it can be freed at once. Linking comes after this test,
  // which keeps the list to matrices that were taken.
  if (!taker) {
    MEM_free(kept);
    return nullptr;
  }
  kept->next = g_sfxLib.matrices;
  g_sfxLib.matrices = kept;
  return taker;
}

int sfx_particleAddRefMatrix(lua_State* L) {
  addMatrix(L);
  return 0;
}

// Activates the group that PART_addRefMatrix returned rather than the one looked up by name; with
// no taker no status changes.
int sfx_particleAddRefMatrixAndActivate(lua_State* L) {
  if (PartGroup* taker = addMatrix(L)) PART_setGroupStatus(taker, 1);
  return 0;
}

// Detaches and frees every kept matrix equal to `m`: 1 when a group held one.
int32_t removeMatrix(const MTX* m) {
  int32_t any = 0;
  // link points at the pointer that leads to the current node, first the head and then some node's
  // next, so unlinking the first node needs no special case.
  ScriptMatrix** link = &g_sfxLib.matrices;
  while (ScriptMatrix* k = *link) {
    // A null m matches every node, which is how shutdown empties the list. Otherwise the compare
    // is bit by bit: 0.0 and -0.0 count as different, so a script has to pass the same values it
    // added.
    if (m && std::memcmp(&k->m, m, sizeof(MTX)) != 0) {
      link = &k->next;
      continue;
    }
    // Detach before free, as the group points into the node until this call. After the unlink,
    // link already leads to the following node and must not advance.
    any |= PART_removeRefMatrix(&k->m);
    *link = k->next;
    MEM_free(k);
  }
  return any;
}

int sfx_particleRemoveRefMatrix(lua_State* L) {
  MTX m;
  SCRIPT_getArgs(L, "M", &m);
  lua_pushnumber(L, removeMatrix(&m));
  return 1;
}

int sfx_particleMakeGroupCopies(lua_State* L) {
  const char* name = rawString(L, 1);
  // The count is cut to a signed byte, so one call makes at most 127 copies; 200 turns into -56
  // and the loop makes none.
  const int8_t n = static_cast<int8_t>(rawInt(L, 2));
  PartGroup* g = name ? PART_findGroup(name) : nullptr;
  if (!g) return 0;
  for (int32_t k = 0; k < n; ++k) PART_makeGroupCopy(g);
  return 0;
}

int sfx_particleCombineGroups(lua_State* L) {
  const char* first = nullptr;
  const char* second = nullptr;
  SCRIPT_getArgs(L, "SS", &first, &second);
  lua_pushnumber(L, PART_combineGroups(first, second));
  return 1;
}

int sfx_particleAddFlag(lua_State* L) {
  const char* group = nullptr;
  const char* flag = nullptr;
  SCRIPT_getArgs(L, "SS", &group, &flag);
  PartGroup* g = PART_findGroup(group);
  if (!g) return 0;
  // Names are matched exactly, case included; one that is not in this table changes nothing.
  static const struct {
    const char* name;
    uint32_t bit;
  } kFlags[] = {{"FL_FLATSPRITE", FL_FLATSPRITE}, {"FL_IGNOREMTXORIENT", FL_IGNOREMTXORIENT}, {"FL_BOUNCE", FL_BOUNCE}};
  for (const auto& f : kFlags)
    if (std::strcmp(flag, f.name) == 0) {
      for (PartSystem* s = g->systems; s; s = s->next) PART_systemAddFlag(s, f.bit);
      break;
    }
  return 0;
}

int sfx_particleAddModel(lua_State* L) {
  const char* group = nullptr;
  const char* system = nullptr;
  const char* entity = nullptr;
  SCRIPT_getArgs(L, "SSS", &group, &system, &entity);
  PART_HX_addModel(group, system, entity);
  return 0;
}

// Builds an array of group names in list order, with keys from 1. lua_rawset pops key and value,
// so the table is back on top after each round.
int sfx_particleMakeGroupTable(lua_State* L) {
  lua_newtable(L);
  int32_t key = 0;
  for (PartGroup* g = *PART_groupList(); g; g = g->next) {
    lua_pushnumber(L, ++key);
    lua_pushstring(L, g->name);
    lua_rawset(L, -3);
  }
  return 1;
}

// A non-zero number passes 1 on; 0 or a missing argument passes 0.
int sfx_particlePause(lua_State* L) {
  PART_pause(rawNumber(L, 1) != 0.0f ? 1 : 0);
  return 0;
}

int sfx_lightningSpecialSwapTC08(lua_State* L) {
  const char* a = nullptr;
  const char* b = nullptr;
  SCRIPT_getArgs(L, "SS", &a, &b);
  LIGHTNING_specialSwap(a, b);
  return 0;
}

int sfx_lightningTC08Gate(lua_State*) {
  LIGHTNING_tc08Gate();
  return 0;
}

// Scripts call the names on the left, so renaming one breaks them, while the C++ function beside
// it can be renamed freely.
const ScriptLibEntry kSpecialFx[] = {
    {"memPoolInit", sfx_memPoolInit},
    {"memSetReserveLower", sfx_memSetReserveLower},
    {"memSetReserveUpper", sfx_memSetReserveUpper},
    {"memFreeToReservedLower", sfx_memFreeToReservedLower},
    {"memFreeToReservedUpper", sfx_memFreeToReservedUpper},
    {"memFreeAll", sfx_memFreeAll},
    {"trailInit", sfx_trailInit},
    {"lightningInit", sfx_lightningInit},
    {"particleInit", sfx_particleInit},
    {"particleLoadGameFile", sfx_particleLoadGameFile},
    {"particleLoadLevelFile", sfx_particleLoadLevelFile},
    {"particleRemoveLevelData", sfx_particleRemoveLevelData},
    {"particleLoadSegmentFile", sfx_particleLoadSegmentFile},
    {"particleSetSegmentData", sfx_particleSetSegmentData},
    {"particleRemoveSegmentData", sfx_nothing},
    {"particleCreateParticles", sfx_particleCreateParticles},
    {"particleCreateJustSegParticles", sfx_particleCreateJustSegParticles},
    {"particlePrintGroups", sfx_nothing},
    {"particleSetGroupStatus", sfx_particleSetGroupStatus},
    {"particleGetGroupStatus", sfx_particleGetGroupStatus},
    {"particleAddRefMatrix", sfx_particleAddRefMatrix},
    {"particleAddRefMatrixAndActivate", sfx_particleAddRefMatrixAndActivate},
    {"particleRemoveRefMatrix", sfx_particleRemoveRefMatrix},
    {"particleMakeGroupCopies", sfx_particleMakeGroupCopies},
    {"particleCombineGroups", sfx_particleCombineGroups},
    {"particleAddFlag", sfx_particleAddFlag},
    {"particleAddModel", sfx_particleAddModel},
    {"particleMakeGroupTable", sfx_particleMakeGroupTable},
    {"particlePause", sfx_particlePause},
    {"lightningSpecialSwapTC08", sfx_lightningSpecialSwapTC08},
    {"lightningTC08Gate", sfx_lightningTC08Gate},
};

}  // namespace

// Without a script state this returns before taking the lock. The entry count follows the table's
// size when a row is added.
void SFX_registerScriptLib() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "SpecialFX", kSpecialFx, sizeof kSpecialFx / sizeof kSpecialFx[0]);
  SCRIPT_unlock();
}

// The list is empty afterwards, so a second call does nothing.
void SFX_scriptLibShutdown() { removeMatrix(nullptr); }

int32_t sfx_scriptMatrixCount() {
  int32_t n = 0;
  for (ScriptMatrix* k = g_sfxLib.matrices; k; k = k->next) ++n;
  return n;
}
