/*
 * Turns the resource rows that level scripts keep in Lua tables into load, stream, free and kill
 * calls for locations, enemies, breakables and gates. RES_readEntry parses one row at a time;
 * RES_run filters the rows of an activated location and hands the rest to act. A segment switch
 * takes two passes: RES_segmentSwitch with pass 1 reads the new segment's rows into g_res and
 * kills what is not wanted, then pass 0 uses the same rows to flush and release.
 * RES_resetSegmentObjects relies on the killOnDormant flag left by pass 1, so it has to come after
 * it.
 */
#include "level/rules/resources.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/hooks/rules.h"
#include "level/entities/gament.h"
#include "level/rules/flags.h"
#include "level/rules/ingame.h"
#include "level/rules/services.h"
#include "render/resources/database.h"
#include "render/resources/texture.h"
#include "script/core/script.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

struct ResState {
  int32_t registered;
  // Set when the segment being left is to be emptied. Pass 1 of RES_segmentSwitch decides it; pass
  // 0 and RES_resetSegmentObjects only read it.
  int32_t killOnDormant;
  int32_t count;  // parsed entries
  int32_t capacity;
  ResEntry* entries;  // the new segment's applicable entries, read ahead of a switch
};
// Lives from pass 1 of a switch to the next one; the entry buffer is reused between switches and
// freed by RES_clear.
ResState g_res;

// --- The constant tables -----------------------------------------------------

const ScriptConstEntry kAction[] = {{"load", 4}, {"stream", 2}, {"free", 8}};
// parseEntry compares item 1 of a row with the RES_TYPE_* values, so these numbers and that
// enumeration must agree.
const ScriptConstEntry kType[] = {{"flag", 4}, {"flagEnd", 5}, {"loc", 1}, {"enemy", 2}, {"breakable", 3}, {"gate", 6}};
const ScriptConstEntry kLoc[] = {{"load", 4}, {"stream", 2}, {"lock", 1}, {"free", 8}, {"reset", 16}};
// Holds both actions and groups, so "load" and "fire" share the number 4. They do not clash,
// because an enemy row has its action in item 5 and its group in item 6.
const ScriptConstEntry kEnemy[] = {{"load", 4}, {"stream", 2}, {"free", 8},    {"champion", 1},
                                   {"base", 0}, {"shade", 3},  {"fire", 4},    {"electric", 5}};
// A bit mask: "xboxPC" is 1 + 2 and "all" is 1 + 2 + 4. onPc tests a single bit of it.
const ScriptConstEntry kSku[] = {{"all", 7}, {"pc", 1}, {"xbox", 2}, {"xboxPC", 3}, {"ps2", 4}};
const ScriptConstEntry kBreakable[] = {
    {"Bush1", 23},         {"SpawnBush", 24},      {"CD2Cage", 30},         {"Cocoon", 36},
    {"SwampTree1", 38},    {"SWBreakWall", 43},    {"ClayVase1", 0},        {"StoneVase1", 1},
    {"MetalVase1", 2},     {"ClayVase2", 3},       {"StoneVase2", 4},       {"MetalVase2", 5},
    {"ClayVase3", 6},      {"StoneVase3", 7},      {"MetalVase3", 8},       {"HeartOfRome", 14},
    {"SpawnDoor1", 16},    {"SpawnChimney", 17},   {"HangingCrate", 26},    {"HercBarrel", 11},
    {"HercBloodStone", 12}, {"HercSeaChest", 28},  {"WoodBarrel", 10},      {"CD1AxeDoor", 25},
    {"WoodSeaChest", 27},  {"CD2Cage", 30},        {"CD2Weight", 31},       {"TC02Gears", 33},
    {"MagicWallHerc", 48}, {"SpawnPlug", 42},      {"PlutonianSwitch", 13}, {"CrucifixSlow", 39},
    {"CrucifixFast", 40},  {"JovianVase1", 9},     {"BreakableCocoon", 37}, {"G2SpawnGate1", 18},
    {"G2SpawnGate2", 19},  {"DogHeadA", 20},       {"DogHeadB", 21},        {"DogGear", 22},
    {"ChaffStick", 32},
};

struct ConstTable {
  const char* name;
  const ScriptConstEntry* rows;
  int count;
};
// The row count comes from sizeof, so `rows` must be a real array; a pointer would give a wrong
// count.
#define RES_TABLE(name, rows) {name, rows, static_cast<int>(sizeof rows / sizeof rows[0])}
const ConstTable kTables[] = {RES_TABLE("action", kAction), RES_TABLE("type", kType),
                              RES_TABLE("loc", kLoc),       RES_TABLE("enemy", kEnemy),
                              RES_TABLE("sku", kSku),       RES_TABLE("breakable", kBreakable)};
#undef RES_TABLE

// --- The purge list ----------------------------------------------------------

const char* const kCycleFiles[] = {
    "Data\\Island\\City\\common\\textures\\Water\\water.hxx",
    "Data\\Island\\Caves\\common\\Textures\\Water\\water.hxx",
    "Data\\Edge\\Swamp\\common\\textures\\rain\\rain.hxx",
    "Data\\Edge\\Swamp\\common\\textures\\rain\\spat.hxx",
    "Data\\Global\\Chars\\Phobos\\textures\\tentacle.hxx",
    "Data\\Global\\Chars\\Phobos\\textures\\tentacle2.hxx",
    "Data\\Global\\Chars\\Phobos\\textures\\tentacle3.hxx",
    "Data\\Island\\Caves\\common\\Textures\\Water\\caustics.hxx",
    "Data\\Island\\Caves\\common\\Textures\\Water\\shore_lap.hxx",
    "Data\\Island\\Caves\\common\\Textures\\Water\\water.hxx",
    "Data\\Island\\City\\common\\textures\\projectors\\DProj_TC08_2.hxx",
    "Data\\Island\\City\\common\\textures\\Water\\caustics.hxx",
    "Data\\Rome\\Orvel1\\Boss\\Phobos\\Textures\\tentacle.hxx",
    "Data\\Rome\\Orvel1\\Boss\\Phobos\\Textures\\tentacle2.hxx",
    "Data\\Rome\\Orvel1\\Boss\\Phobos\\Textures\\tentacle3.hxx",
};
// The frame textures of the cycles: folder, stem, frames.
struct FrameRun {
  const char* folder;
  const char* stem;
  // Frames are numbered from 1 with four digits: 32 frames of "CAU_" run from CAU_0001 to
  // CAU_0032.
  int32_t frames;
};
const char kCaves[] = "DATA\\ISLAND\\CAVES\\COMMON\\TEXTURES\\WATER\\";
const char kCity[] = "DATA\\ISLAND\\CITY\\COMMON\\TEXTURES\\WATER\\";
// The last row has no underscore in its stem and so names SHORE_LAP0001 and on, apart from
// SHORE_LAP_0001. These runs make 224 names and kCycleFiles 15; RES_PURGE_NAMES has to cover the
// sum, 239, as RES_purgeName fills its array without a bound check.
const FrameRun kFrameRuns[] = {{kCaves, "CAU_", 32},       {kCaves, "SHORE_LAP_", 64}, {kCaves, "WATER_", 32},
                               {kCity, "CAU_", 32},        {kCity, "WATER_", 32},      {kCaves, "SHORE_LAP", 32}};

// --- Reading entries (script lock held) --------------------------------------

// Pushes table[name] read raw, nil when the value at `index` is no table.
void pushRaw(lua_State* L, int index, const char* name) {
  if (!lua_istable(L, index)) {
    lua_pushnil(L);
    return;
  }
  lua_pushstring(L, name);
  // The key just pushed moves the table one place down, so a relative index of -1 must become -2.
  // The raw read also bypasses tag methods, so a missing name gives nil without calling
  // unknownConstant.
  lua_rawget(L, index < 0 ? index - 1 : index);
}

// A global, read as scripts read it.
void pushGlobal(lua_State* L, const char* name) { lua_getglobal(L, name); }

// Pushes be<segment>SegmentInfo, nil when the name is not an identifier.
void pushSegmentTable(lua_State* L, const char* segment) {
  char global[64];
  // A segment "TC01" is looked up as the global beTC01SegmentInfo.
  std::snprintf(global, sizeof global, "be%sSegmentInfo", segment);
  pushGlobal(L, global);
}

// True means the caller must stop. It is asked before a segment name is built into the name of a
// global.
bool refused(const char* what, const char* segment) {
  if (BE_isLocationName(segment)) return false;
  DEBUG_output("level resources: the %s of the segment \"%s\" is refused: that is no segment name; nothing is read",
               what, segment ? segment : "(null)");
  return true;
}

// Pushes the list of the kind: the level's resources, or the segment's.
void pushList(lua_State* L, int32_t kind, int32_t list, const char* segment) {
  if (kind == RES_KIND_LEVEL) {
    pushGlobal(L, "beLevelInfo");
  } else {
    pushSegmentTable(L, segment);
  }
  // The level has one list only, so a request for its dormant list gets "resources" as well.
  pushRaw(L, -1, list == RES_LIST_DORMANT && kind != RES_KIND_LEVEL ? "resourcesDormant" : "resources");
  // Drops the owning table from under the list, so the caller finds one new value on the stack,
  // whatever was found.
  lua_remove(L, -2);
}

// Item i (from 1) of the entry at the top.
bool itemInt(lua_State* L, int32_t i, int32_t* out) {
  lua_rawgeti(L, -1, i);
  // Compares the exact type, since lua_isnumber would also accept a string such as "4". On failure
  // `out` keeps its old value.
  const bool ok = lua_type(L, -1) == LUA_TNUMBER;
  if (ok) *out = static_cast<int32_t>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return ok;
}
bool itemText(lua_State* L, int32_t i, char* out, int32_t size, bool optional = false) {
  lua_rawgeti(L, -1, i);
  const int type = lua_type(L, -1);
  bool ok = type == LUA_TSTRING;
  out[0] = 0;
  if (ok) STR_copyN(out, lua_tostring(L, -1), size);
  // An optional name may be left nil or written as a number such as 0; either reads as the empty
  // string, which locNames replaces with the location's own name.
  if (!ok && optional && (type == LUA_TNIL || type == LUA_TNUMBER)) ok = true;
  lua_pop(L, 1);
  return ok;
}

// Reads the row at the top of the stack by its fixed layout. False means the row is missing or
// malformed, and the loops over RES_readEntry end there, so one bad row hides those after it.
bool parseEntry(lua_State* L, ResEntry* e) {
  *e = ResEntry();
  if (!lua_istable(L, -1) || !itemInt(L, 1, &e->type)) return false;
  switch (e->type) {
    case RES_TYPE_FLAG:
      // Flag rows have no filter or platform items; these values let them match any segment and
      // platform.
      STR_copyN(e->filter, "all", RES_NAME_CHARS);
      e->mask = 7;
      if (!itemText(L, 2, e->names[0], RES_TEXT_CHARS) || !itemInt(L, 3, &e->action)) return false;
      // Reduced to 0 or 1, because conditionSkips compares it directly with the flag's value.
      e->action = e->action != 0;
      return true;
    case RES_TYPE_FLAG_END:
      STR_copyN(e->filter, "all", RES_NAME_CHARS);
      e->mask = 7;
      return itemText(L, 2, e->names[0], RES_TEXT_CHARS);
    case RES_TYPE_LOC:
    case RES_TYPE_ENEMY:
    case RES_TYPE_BREAKABLE:
    case RES_TYPE_GATE:
      break;
    default:
      return false;
  }
  if (!itemText(L, 2, e->filter, RES_NAME_CHARS) || !itemInt(L, 3, &e->mask)) return false;
  switch (e->type) {
    case RES_TYPE_LOC:
      // Items 4 to 6 are the three names, item 7 the action and item 8 the lock switch.
      for (int32_t n = 0; n < 3; ++n)
        if (!itemText(L, 4 + n, e->names[n], RES_NAME_CHARS, true)) return false;
      return itemInt(L, 7, &e->action) && itemInt(L, 8, &e->extra);
    case RES_TYPE_ENEMY:
      return itemText(L, 4, e->names[0], RES_TEXT_CHARS) && itemInt(L, 5, &e->action) && itemInt(L, 6, &e->extra);
    case RES_TYPE_BREAKABLE:
      // The type number is taken as it stands; act and RES_segmentSwitch check its range before
      // using it.
      return itemInt(L, 4, &e->index) && itemInt(L, 5, &e->action);
    default:
      return itemText(L, 4, e->names[0], RES_TEXT_CHARS) && itemInt(L, 5, &e->action);
  }
}

// --- Filters -----------------------------------------------------------------

// The flag condition of a list run: a `flag` entry whose flag has another
// value closes it until the `flagEnd` of the same name.
struct FlagCondition {
  // Holds one condition, not a stack. If flag A closes it, an inner pair of flag B and flagEnd B
  // is passed over, and only flagEnd A opens it again.
  bool closed;
  char name[RES_TEXT_CHARS];
};

// True for flag entries and for entries the closed condition skips.
bool conditionSkips(FlagCondition* c, const ResEntry& e) {
  if (e.type == RES_TYPE_FLAG_END) {
    if (c->closed && strcasecmp(c->name, e.names[0]) == 0) c->closed = false;
    return true;
  }
  if (c->closed) return true;
  if (e.type == RES_TYPE_FLAG) {
    // Flags are looked up while the list is walked, so an action of an earlier row that changes a
    // flag affects the rows after it.
    if (FLAG_getValue(e.names[0]) != e.action) {
      c->closed = true;
      STR_copyN(c->name, e.names[0], RES_TEXT_CHARS);
    }
    return true;
  }
  return false;
}

bool onPc(const ResEntry& e) { return (e.mask & RES_MASK_PC) != 0; }
// A null name matches nothing, so a location without a start name still gets the rows marked
// "all".
bool filterIs(const ResEntry& e, const char* name) { return name && strcasecmp(e.filter, name) == 0; }
bool filterAllOr(const ResEntry& e, const char* name) { return filterIs(e, "all") || filterIs(e, name); }

// A null block does not skip, so having no last activated location does not stop the rules.
bool skipsRules(const LocationBlock* b) {
  return b && (std::strcmp(b->segmentType, "Challenge") == 0 || std::strcmp(b->segmentType, "Killing Move") == 0);
}

const char* segmentOf(const LocationBlock* b) { return b->stepNames[BE_MAX_STEPS - 1]; }

// A loc entry's names, the location's own where not given.
void locNames(const ResEntry& e, const LocationBlock* own, const char* out[3]) {
  // Both an empty name and "0" mean the location's own step: {"", "0", "X"} gives own step 1, own
  // step 2 and "X". The pointers refer into the entry and the location, so they are good only
  // while both stay unchanged.
  for (int32_t n = 0; n < 3; ++n) out[n] = e.names[n][0] && std::strcmp(e.names[n], "0") != 0 ? e.names[n] : own->stepNames[n + 1];
}

void sendNames(const char* message, const char* const names[3]) { MSG_send(message, names[0], names[1], names[2]); }

void releaseBreakable(int32_t type) {
  RULES_services().breakableClearResident(type);
  RULES_services().breakableRelease(type);
}

// One applicable entry of an activation run.
void act(const ResEntry& e, LocationBlock* location) {
  const RulesServices& s = RULES_services();
  switch (e.type) {
    case RES_TYPE_LOC: {
      const char* names[3];
      locNames(e, location, names);
      // The bits are tested one by one, so a row with several sends several messages, in the order
      // stream, load, free, reset.
      if (e.action & RES_STREAM) sendNames(BE_LOC_STREAM, names);
      if (e.action & RES_LOAD) sendNames(BE_LOC_DORMANT, names);
      if (e.action & RES_FREE) sendNames(BE_LOC_FREE, names);
      if (e.action & RES_RESET) sendNames(BE_LOC_RESET_ENTITIES, names);
      // The lock follows the row's extra item, not a bit of its action, and goes out after the
      // other messages.
      if (e.extra) sendNames(BE_LOCK, names);
      break;
    }
    case RES_TYPE_ENEMY: {
      // Free wins over load when both bits are set, and a row with only the stream bit does
      // nothing here. A name that enemyType answers with a negative number is passed over.
      if (e.action & RES_FREE) {
        if (strcasecmp(e.names[0], "All") == 0) {
          s.enemyFlushGroupAllTypes(e.extra);
          break;
        }
        const int32_t type = s.enemyType(e.names[0]);
        if (type >= 0) s.enemyFlushGroup(type, e.extra);
      } else if (e.action & RES_LOAD) {
        const int32_t type = s.enemyType(e.names[0]);
        if (type >= 0) s.enemyLoadGroup(type, 0, e.extra);
      }
      break;
    }
    case RES_TYPE_BREAKABLE:
      if (e.index < 0 || e.index >= RULES_BREAKABLE_TYPES) break;
      if (e.action & RES_STREAM) s.breakableLoad(e.index, 1, 1);
      if (e.action & RES_LOAD) s.breakableLoad(e.index, 0, 1);
      if (e.action & RES_FREE) releaseBreakable(e.index);
      break;
    case RES_TYPE_GATE:
      // Compares the whole action, not a bit: any value other than exactly load frees the preload.
      if (e.action == RES_LOAD)
        s.gatePreload(e.names[0]);
      else
        s.gateFreePreload(e.names[0]);
      break;
  }
}

void clearParsed() { g_res.count = 0; }

// Appends a copy, doubling the buffer when full: 32, 64, 128 entries. If the allocation fails, the
// old buffer and count stay as they were and false tells the reader to stop.
bool keepParsed(const ResEntry& e) {
  if (g_res.count == g_res.capacity) {
    const int32_t capacity = g_res.capacity ? g_res.capacity * 2 : 32;
    ResEntry* grown =
        static_cast<ResEntry*>(MEM_alloc(static_cast<uint32_t>(capacity) * static_cast<uint32_t>(sizeof(ResEntry)), 0));
    if (!grown) return false;
    if (g_res.entries) {
      std::memcpy(grown, g_res.entries, static_cast<size_t>(g_res.count) * sizeof(ResEntry));
      MEM_free(g_res.entries);
    }
    g_res.entries = grown;
    g_res.capacity = capacity;
  }
  g_res.entries[g_res.count++] = e;
  return true;
}

// The hook is taken off again by RES_killLocationEntities itself, which sends BE_HOOK_REMOVE with
// the same pointer. The inner cast fixes the handler's signature, so changing it in one place
// fails to compile.
void registerDormantKill(const char* const names[3]) {
  MSG_send(BE_HOOK_DORMANT, reinterpret_cast<void*>(static_cast<void (*)(LocationBlock*, void*)>(RES_killLocationEntities)),
           names[0], names[1], names[2]);
}

// A name a script reads from one of the constant tables that the table
// does not hold (`Res.breakable.PlutonianSwich`): named once at the
// script's line, with a name of the table near it, and read as nil. A row
// of a resource list that holds the nil is no row the game can read, and
// the list ends before it.
int unknownConstant(lua_State* L) {  // (table, key)
  const ConstTable* table = nullptr;
  lua_getglobal(L, "Res");
  for (const ConstTable& t : kTables) {
    pushRaw(L, -1, t.name);
    // The handler receives only the table, not its name, so the name is recovered by comparing
    // addresses with the tables under Res.
    const bool same = lua_istable(L, -1) && lua_topointer(L, -1) == lua_topointer(L, 1);
    lua_pop(L, 1);
    if (same) {
      table = &t;
      break;
    }
  }
  lua_pop(L, 1);
  const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
  if (table && key) {
    const char* near = nullptr;
    // Takes the first similar name in table order, not the closest one.
    for (int i = 0; i < table->count && !near; ++i)
      if (STR_nameSlips(key, table->rows[i].name)) near = table->rows[i].name;
    if (near)
      SCRIPT_reportOnceAtCaller(L, key, "Res",
                                "Res.%s holds no \"%s\", but holds \"%s\" (one of the two names is likely misspelt); "
                                "it reads nil, and a resource row holding it ends its list",
                                table->name, key, near);
    else
      SCRIPT_reportOnceAtCaller(L, key, "Res",
                                "Res.%s holds no \"%s\"; it reads nil, and a resource row holding it ends its list",
                                table->name, key);
  }
  lua_pushnil(L);
  return 1;
}

}  // namespace

void RES_init() {
  RES_clear();
  lua_State* L = SCRIPT_lock();
  if (L) {
    // Registration comes first, because the loop below changes the tag of tables that must already
    // exist.
    for (const ConstTable& t : kTables) SCRIPT_registerConstants(L, "Res", t.name, t.rows, t.count);
    // The tables keep their read-only tag's methods and name a read of a
    // name they do not hold.
    int tag = 0;
    lua_getglobal(L, "Res");
    for (const ConstTable& t : kTables) {
      pushRaw(L, -1, t.name);
      if (lua_istable(L, -1)) {
        if (!tag) {
          // One tag is cloned from the first table found and then given to the others too. Setting
          // "index" on the clone leaves other users of the original tag unaffected.
          tag = lua_clonetag(L, lua_tag(L, -1));
          lua_pushcfunction(L, unknownConstant);
          lua_settagmethod(L, tag, "index");
        }
        lua_settag(L, tag);
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  SCRIPT_unlock();
  g_res.registered = L != nullptr;
}

void RES_clear() {
  if (g_res.entries) MEM_free(g_res.entries);
  g_res = ResState();
}

// `index` counts from 0 while the Lua list counts from 1. The list is looked up anew under the
// lock at each call, so the caller can act on an entry with the lock released, and a script that
// replaces the list meanwhile is seen.
int RES_readEntry(LocationBlock*, int32_t index, ResEntry* out, int32_t kind, int32_t list, const char* segment) {
  if (kind != RES_KIND_LEVEL && refused("resource list", segment)) return 0;
  lua_State* L = SCRIPT_lock();
  if (!L) {
    SCRIPT_unlock();
    return 0;
  }
  const int top = lua_gettop(L);
  pushList(L, kind, list, segment);
  int ok = 0;
  if (lua_istable(L, -1)) {
    lua_rawgeti(L, -1, index + 1);
    ok = parseEntry(L, out) ? 1 : 0;
  }
  // Drops whatever the helpers left on the stack, on the failing paths as well.
  lua_settop(L, top);
  SCRIPT_unlock();
  return ok;
}

void RES_run(LocationBlock* location, LocationGameData*, int32_t kind) {
  if (!location || skipsRules(IV_rulesLastActivated()) || skipsRules(location)) return;
  const char* segment = segmentOf(location);
  FlagCondition condition = {};
  ResEntry e;
  for (int32_t i = 0; RES_readEntry(location, i, &e, kind, RES_LIST_RESOURCES, segment); ++i) {
    // conditionSkips must come first: it has to see each row, including those for other platforms,
    // to keep track of where a closed condition ends.
    if (conditionSkips(&condition, e) || !onPc(e)) continue;
    // Level rows must name the segment itself; "all" is not accepted there. Segment rows take
    // "all" or the location's startTP.
    if (kind == RES_KIND_LEVEL ? !filterIs(e, segment) : !filterAllOr(e, location->startTP)) continue;
    act(e, location);
  }
}

// Fills g_res for the switch. 0 means no list could be looked for, and the caller then leaves
// killOnDormant at 0; 1 means the list was walked, even if it held no rows.
int RES_readSwitchList(LocationBlock*, const ResSwitchRequest* request) {
  clearParsed();
  const char* segment = request->next[2];
  if (strcasecmp(segment, "CHAL1") == 0 || strcasecmp(segment, "DEATH1") == 0) return 0;
  if (refused("switch list", segment)) return 0;
  lua_State* L = SCRIPT_lock();
  const int top = lua_gettop(L);
  pushList(L, RES_KIND_SEGMENT, RES_LIST_RESOURCES, segment);
  const bool present = !lua_isnil(L, -1);
  char file[FILE_PATH_SIZE] = "";
  if (!present) {
    pushGlobal(L, "beLevelInfo");
    pushRaw(L, -1, "SegmentList");
    pushRaw(L, -1, segment);
    // Copied out, because the Lua string may be collected once it leaves the stack, and the file
    // is run after the lock is released.
    if (lua_type(L, -1) == LUA_TSTRING) STR_copyN(file, lua_tostring(L, -1), FILE_PATH_SIZE);
  }
  lua_settop(L, top);
  SCRIPT_unlock();
  if (!present) {
    if (!file[0]) return 0;
    // The segment's file, with the level's path variables, leaving the
    // current location's as they were.
    BE_pushPathEnv();
    // Called as the game's other calls are: one that ran away is not run
    // again at the next switch; a level without it is named by the line.
    lua_State* LS = SCRIPT_lock();
    const int envTop = lua_gettop(LS);
    pushGlobal(LS, "beLevelInfo");
    pushRaw(LS, -1, "setLocationEnv");
    const bool callable = lua_isfunction(LS, -1);
    if (callable) script_callStoppable(LS, 0, 0, "beLevelInfo.setLocationEnv");
    lua_settop(LS, envTop);
    SCRIPT_unlock();
    if (!callable) SCRIPT_runString("beLevelInfo.setLocationEnv()", "segment switch");
    SCRIPT_runFile(file);
    BE_popPathEnv();
  }
  FlagCondition condition = {};
  ResEntry e;
  // Rows for other entry points are kept too; RES_segmentSwitch applies that filter. Flag
  // conditions and platform are settled here, so the kept rows need neither test again.
  for (int32_t i = 0; RES_readEntry(nullptr, i, &e, RES_KIND_SEGMENT, RES_LIST_RESOURCES, segment); ++i) {
    if (conditionSkips(&condition, e) || !onPc(e)) continue;
    if (!keepParsed(e)) break;
  }
  return 1;
}

int32_t RES_switchEntryCount() { return g_res.count; }
// The pointer refers into the shared buffer, so it does not outlast the next switch list or
// RES_clear.
const ResEntry* RES_switchEntry(int32_t index) {
  return index >= 0 && index < g_res.count ? &g_res.entries[index] : nullptr;
}

// Call with pass 1 first, then pass 0. Pass 1 kills what is in use, pass 0 flushes and releases
// the data; both must be given the same request.
void RES_segmentSwitch(LocationBlock* current, LocationGameData*, int32_t pass, const ResSwitchRequest* request) {
  if (!current || !request || !(current->flags & BE_LOC_LEAF)) return;
  if (skipsRules(IV_rulesLastActivated()) || skipsRules(current)) return;
  const RulesServices& s = RULES_services();
  const char* entry = request->next[3];
  const char* own[3] = {current->stepNames[1], current->stepNames[2], current->stepNames[3]};
  if (pass == 1) {
    g_res.killOnDormant = 0;
    clearParsed();
    // With skip no list is read, so g_res stays empty and the loops below treat all loaded enemy
    // and breakable types as unwanted.
    if (request->skip) {
      registerDormantKill(own);
      g_res.killOnDormant = 1;
    } else if (RES_readSwitchList(current, request)) {
      if (request->restore) {
        // On a restore no dormant hook is registered; only the flag is set, so the types are still
        // sorted out below.
        g_res.killOnDormant = 1;
      } else {
        for (int32_t i = 0; i < g_res.count; ++i) {
          const ResEntry& e = g_res.entries[i];
          if (e.type != RES_TYPE_LOC || !(e.action & RES_FREE) || !filterAllOr(e, entry)) continue;
          const char* names[3];
          locNames(e, current, names);
          registerDormantKill(names);
          // Only a row freeing the current segment sets the flag; rows freeing other locations
          // just register their kill. The search ends at that row, so later ones register nothing.
          if (strcasecmp(names[2], segmentOf(current)) == 0) {
            g_res.killOnDormant = 1;
            break;
          }
        }
      }
    }
  }
  if (g_res.killOnDormant) {
    // Enemy types the new segment does not load or stream go.
    for (int32_t t = 0; t < RULES_ENEMY_TYPES; ++t) {
      if (!s.enemyGroupLoaded(t, 0)) continue;
      bool kept = false;
      bool marked[RULES_ENEMY_GROUPS] = {};
      for (int32_t i = 0; !request->skip && i < g_res.count; ++i) {
        const ResEntry& e = g_res.entries[i];
        if (e.type != RES_TYPE_ENEMY || !(e.action & (RES_LOAD | RES_STREAM)) || !filterAllOr(e, entry)) continue;
        if (s.enemyType(e.names[0]) != t) continue;
        kept = true;
        // Groups are marked apart from the type, since a kept type can still lose some of its
        // groups in pass 0.
        if (e.extra >= 0 && e.extra < RULES_ENEMY_GROUPS) marked[e.extra] = true;
      }
      if (!kept) {
        if (pass == 1)
          s.enemyKillType(t);
        else
          s.enemyFlushGroup(t, 0);
      }
      // Runs for kept types as well. With groups 0, 1 and 4 loaded and a new row asking for group
      // 4, groups 0 and 4 stay and group 1 is flushed.
      if (pass == 0)
        for (int32_t g : {1, 3, 4, 5})
          if (s.enemyGroupLoaded(t, g) && !marked[g]) s.enemyFlushGroup(t, g);
    }
    // So do the breakable types.
    for (int32_t t = 0; t < RULES_BREAKABLE_TYPES; ++t) {
      if (!s.breakableLoaded(t)) continue;
      bool kept = false;
      for (int32_t i = 0; !kept && i < g_res.count; ++i) {
        const ResEntry& e = g_res.entries[i];
        kept = e.type == RES_TYPE_BREAKABLE && e.index == t && (e.action & (RES_LOAD | RES_STREAM)) &&
               filterAllOr(e, entry);
      }
      if (kept) continue;
      if (pass == 1)
        s.breakableKill(t);
      else
        releaseBreakable(t);
    }
  }
  if (!request->skip) {
    // What the segment left frees, by the name the switch leaves by.
    FlagCondition condition = {};
    ResEntry e;
    // Read from the old segment's own dormant list and filtered by the exit used. This part does
    // not depend on killOnDormant.
    for (int32_t i = 0; RES_readEntry(current, i, &e, RES_KIND_SEGMENT, RES_LIST_DORMANT, segmentOf(current)); ++i) {
      if (conditionSkips(&condition, e) || !onPc(e) || !filterAllOr(e, request->leave)) continue;
      if (!(e.action & RES_FREE)) continue;
      // Location messages go out in pass 1 only, so that the two passes do not send them twice.
      if (e.type == RES_TYPE_LOC && pass == 1) {
        const char* names[3];
        locNames(e, current, names);
        sendNames(BE_LOC_FREE, names);
        if (e.extra) sendNames(BE_LOCK, names);
      } else if (e.type == RES_TYPE_ENEMY) {
        const bool all = strcasecmp(e.names[0], "All") == 0;
        // "All" gives -1, which keeps the two single-type lines below from running for it, just as
        // an unknown name does.
        const int32_t type = all ? -1 : s.enemyType(e.names[0]);
        if (all && pass == 1) s.enemyKillAll();
        if (all && pass == 0) s.enemyFlushGroupAllTypes(e.extra);
        if (type >= 0 && pass == 1) s.enemyKillType(type);
        if (type >= 0 && pass == 0) s.enemyFlushGroup(type, e.extra);
      } else if (e.type == RES_TYPE_BREAKABLE && e.index >= 0 && e.index < RULES_BREAKABLE_TYPES) {
        if (pass == 1)
          s.breakableKill(e.index);
        else
          releaseBreakable(e.index);
      }
    }
  }
  // Comes after the flushes and releases of pass 0.
  if (pass == 0) RULES_services().purge();
}

void RES_killLocationEntities(LocationBlock* location, void*) {
  if (location) {
    for (EntityRec* h = location->chains[0]; h;) {
      // The next link is read before the message is sent, because killing an entity can unlink it
      // from the chain. The second loop does the same.
      EntityRec* next = h->next;
      MSG_send(ET_KILL, h);
      h = next;
    }
    for (EntityRec* e = location->chains[1]; e;) {
      EntityRec* next = e->next;
      const bool weapon = e->cls && e->cls->name && std::strcmp(e->cls->name, "WeaponClass") == 0;
      // Players and weapons in the second chain are spared; an entity without a class or class
      // name does not count as a weapon.
      if (GAMENT_kind(e) != GAMENT_KIND_PLAYER && !weapon) MSG_send(ET_KILL, e);
      e = next;
    }
  }
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(static_cast<void (*)(LocationBlock*, void*)>(RES_killLocationEntities)));
}

int RES_resetSegmentTable(const char* segment) {
  if (refused("object table reset", segment)) return 0;
  lua_State* L = SCRIPT_lock();
  const int top = lua_gettop(L);
  pushSegmentTable(L, segment);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, "objects");
    // Storing nil removes the field. The old object list is dropped here and from beGameInfo below
    // before an empty table takes its place, so these fields no longer keep it alive.
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  pushGlobal(L, "beGameInfo");
  if (lua_istable(L, -1)) {
    for (const char* field : {"currSeg", "currObjList"}) {
      lua_pushstring(L, field);
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
  }
  // Takes beGameInfo off, which brings the segment's table back to the top for the last step.
  lua_pop(L, 1);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, "objects");
    lua_newtable(L);
    lua_rawset(L, -3);
  }
  lua_settop(L, top);
  SCRIPT_unlock();
  return 1;
}

void RES_resetSegmentObjects(const ResSwitchRequest* request) {
  // Does nothing unless the last switch decided to empty the old segment; otherwise its objects
  // are still wanted.
  if (!g_res.killOnDormant || !request) return;
  LocationBlock* old = nullptr;
  if (!BE_findLocBlock(&old, nullptr, request->previous[0], request->previous[1], request->previous[2])) return;
  BE_swapEntityLists(old);
  RES_resetSegmentTable(request->previous[2]);
  // Collected last, once the reset has dropped the references to the old objects.
  SCRIPT_collectGarbage();
}

// The names are built at the first call and kept, so the pointers stay good. Indices 0 to 14 are
// kCycleFiles, and 15 is the first frame, CAU_0001 in the caves folder; an index out of range
// gives null.
const char* RES_purgeName(int32_t index) {
  static char names[RES_PURGE_NAMES][72];
  static bool built = false;
  if (!built) {
    int32_t n = 0;
    for (const char* file : kCycleFiles) STR_copyN(names[n++], file, sizeof names[0]);
    for (const FrameRun& run : kFrameRuns)
      for (int32_t f = 1; f <= run.frames; ++f)
        std::snprintf(names[n++], sizeof names[0], "%s%s%04d", run.folder, run.stem, static_cast<int>(f));
    built = true;
  }
  return index >= 0 && index < RES_PURGE_NAMES ? names[index] : nullptr;
}

void RES_purgeTextures() {
  HX_TEXTURE** list = reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE));
  if (!list) return;
  for (int32_t i = 0; i < RES_PURGE_NAMES; ++i) {
    char expanded[FILE_PATH_SIZE];
    // Textures are compared by expanded path, so the listed names must go through the same
    // expansion; one that cannot be expanded is passed over.
    if (!FILE_expandPath(RES_purgeName(i), expanded)) continue;
    HX_TEXTURE* found = nullptr;
    for (HX_TEXTURE* t = *list; t && !found; t = t->next)
      if (t->name && strcasecmp(t->name, expanded) == 0) found = t;
    if (!found) continue;
    // Every reference goes, and the last release frees it.
    while (found->refCount > 0) HX_textureRelease(found);
    // The loop ends at a count of 0 with the texture still there, and this one further release
    // frees it: a count of 2 takes three releases.
    HX_textureRelease(found);
  }
}
