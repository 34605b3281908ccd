// The location stack (two entries deep), the streaming queue that loads one
// waiting location per frame, and the modifier commands.
#include <cstdio>
#include <cstring>

#include "script/core/script.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/file/filepath.h"
#include "world/loc/locint.h"

namespace {

// Handlers for three sets of script commands, built on two file-wide states, g_stack and g_ring. A
// push saves the current location's names, start teleport and caller data, then activates another
// location; a pop activates the saved one and hands the data back. A stream request loads a
// location's map at once and puts a leaf in the ring, where be_streamService works on the oldest
// slot until its load ends. be_locStackInit must run before the first push, since it gives the
// entries their data areas.
enum { kStackDepth = 2, kRing = 16 };

struct LocStackEntry {
  char names[3][BE_NAME_CHARS];
  char startTP[BE_NAME_CHARS];
  const char* namePtrs[3];  // null for an empty name
  const char* startTPPtr;
  // Points into `areas`; null when the push data size is 0 or the allocation failed.
  void* data;
};

struct LocStack {
  int32_t depth;
  // Entries in use, and so also the index of the next free one.
  LocStackEntry entries[kStackDepth];
  void* areas;
};

struct StreamSlot {
  LocationBlock* block;
  void* userData;
};

struct StreamRing {
  StreamSlot slots[kRing];
  int32_t read;
  int32_t write;
  // Slots waiting; tells an empty ring from a used one, whatever the two indices say.
  int32_t pending;
};

LocStack g_stack;
StreamRing g_ring;

const char* argText(const MsgWord* args, int32_t n) { return static_cast<const char*>(MSG_argPtr(args, n)); }

int onPush(const char*, MsgWord* args) {
  if (g_stack.depth >= kStackDepth) DEBUG_ABORT("be_locPushDefault(): BE Location stack full!\n");
  LocStackEntry& e = g_stack.entries[g_stack.depth];
  LocationBlock* cur = g_be.current;
  for (int32_t i = 0; i < 3; ++i) {
    // Step 0 is the game itself, so entry name i comes from step i + 1. With no current location
    // all texts stay empty, and the pop then activates with three null names.
    STR_copyN(e.names[i], cur ? cur->stepNames[i + 1] : "", BE_NAME_CHARS);
    e.namePtrs[i] = e.names[i][0] ? e.names[i] : nullptr;
  }
  STR_copyN(e.startTP, cur ? cur->startTP : "", BE_NAME_CHARS);
  e.startTPPtr = e.startTP;
  // Must come before be_activate, while `cur` is still the location being left.
  g_be.config.push(cur, e.data);
  g_stack.depth++;
  be_activate(argText(args, 0), argText(args, 1), argText(args, 2), argText(args, 3));
  return 0;
}

int onPop(const char*, MsgWord*) {
  if (g_stack.depth <= 0) DEBUG_ABORT("be_locPopDefault(): BE Location stack is empty!\n");
  LocStackEntry& e = g_stack.entries[g_stack.depth - 1];
  // The pop callback below needs the restored location as g_be.current, so the activation goes
  // first. It gets no start teleport; the saved one is written back afterwards.
  be_activate(e.namePtrs[0], e.namePtrs[1], e.namePtrs[2], nullptr);
  g_be.config.pop(g_be.current, e.data);
  if (g_be.current) STR_copyN(g_be.current->startTP, e.startTPPtr, BE_NAME_CHARS);
  std::memset(&g_be.startOrigin, 0, sizeof g_be.startOrigin);  // given before the push: unknown
  g_stack.depth--;
  return 0;
}

int modifier(const char* message, MsgWord* args) {
  const char* text = argText(args, 0);
  if (std::strcmp(message, BE_MOD_LOAD) == 0) {
    if (!text) return 0;
    char path[FILE_PATH_SIZE];
    // The script has to run first: the statement below sets a field of
    // beGameInfo.modifiers.<name>, which fails if that table does not exist.
    if (!FILE_expandVars(text, path) || SCRIPT_runFile(path) != 0) return 0;
    char name[FILE_PATH_SIZE];
    // A path ending in "rain.lua" gives the name "rain" and sets beGameInfo.modifiers.rain.obj.
    FILE_getFileName(path, name);
    FILE_stripExtension(name);
    // The name becomes a field name in a statement.
    if (!be_isIdentifier(name)) {
      DEBUG_print(0, 0, "BE: %s refused: modifier name '%s'\n", message, name);
      DEBUG_output("segment modifier \"%s\": %s refused: the name is no identifier; the modifier is not made",
                   text, message);
      return 0;
    }
    be_run("beGameInfo.modifiers.%s.obj = SegModifierClass:new{ name = \"%s\", data = beGameInfo.modifiers.%s }", name,
           name, name);
    return 0;
  }
  if (std::strcmp(message, BE_MOD_SET) == 0) {
    if (!be_isIdentifier(text)) {
      DEBUG_print(0, 0, "BE: %s refused: modifier name '%s'\n", message, text ? text : "(null)");
      DEBUG_output("segment modifier \"%s\": %s refused: the name is no identifier; nothing is set", text ? text : "(null)",
                   message);
      return 0;
    }
    char objPath[96];
    std::snprintf(objPath, sizeof objPath, "beGameInfo.modifiers.%s.obj", text);
    lua_State* L = SCRIPT_lock();
    ScriptRef next = SCRIPT_refPath("beGameInfo.modifiers.next", 1);
    ScriptRef obj = SCRIPT_refPath(objPath, 1);
    // Does next[text] = obj, and only when both paths were found and `next` is a table.
    if (next > 0 && obj > 0) {
      int top = lua_gettop(L);
      lua_getref(L, next);
      if (lua_istable(L, -1)) {
        lua_pushstring(L, text);
        lua_getref(L, obj);
        lua_settable(L, -3);
      }
      lua_settop(L, top);
    }
    // Released one by one, as one look-up may succeed where the other fails.
    if (next > 0) SCRIPT_unref(next);
    if (obj > 0) SCRIPT_unref(obj);
    SCRIPT_unlock();
    return 0;
  }
  DEBUG_ABORT("be_modifierDefault(): Unrecognised msg: '%s'\n", message);
}

const BeCommandRow kStackRows[] = {
    {BE_LOC_PUSH, 3, BE_ARGS_NAMES_TP, onPush},
    {BE_LOC_POP, 3, BE_ARGS_NONE, onPop},
};
const BeCommandRow kModifierRows[] = {
    {BE_MOD_LOAD, 3, BE_ARGS_TEXT, modifier},
    {BE_MOD_SET, 3, BE_ARGS_TEXT, modifier},
};

}  // namespace

void be_locStackInit(int32_t pushDataSize) {
  std::memset(&g_stack, 0, sizeof g_stack);
  if (pushDataSize > 0) {
    // One block for both entries: a size of 40 allocates 80 bytes, with the areas at offsets 0 and
    // 40. The factor 2 must follow kStackDepth.
    g_stack.areas = MEM_alloc(static_cast<uint32_t>(pushDataSize) * 2, MEM_ZERO_FILL);
    if (g_stack.areas) {
      g_stack.entries[0].data = g_stack.areas;
      g_stack.entries[1].data = static_cast<unsigned char*>(g_stack.areas) + pushDataSize;
    }
  }
  be_declareRows(kStackRows, 2, MSG_HANDLER_FIRST);
}

void be_locStackShutdown() {
  be_undeclareRows(kStackRows, 2);
  if (g_stack.areas) MEM_free(g_stack.areas);
  std::memset(&g_stack, 0, sizeof g_stack);
}

// Only the depth is reset: the entries keep their data pointers, which later pushes need.
void BE_resetLocStack() { g_stack.depth = 0; }

void be_modifierInit() { be_declareRows(kModifierRows, 2, MSG_HANDLER_FIRST); }
void be_modifierShutdown() { be_undeclareRows(kModifierRows, 2); }

// Drops the waiting slots without touching the state of their blocks.
void be_streamClear() { std::memset(&g_ring, 0, sizeof g_ring); }

int be_locStreamDefault(const char*, MsgWord* args) {
  BeNames names;
  if (!be_resolveLocNames(&names, argText(args, 0), argText(args, 1), argText(args, 2))) return 0;
  LocationBlock* b = nullptr;
  void* ud = nullptr;
  if (be_matchLocBlock(&names, &b, &ud, 1)) {
    // Any other state means the location is loaded or already waiting, so a repeated request is
    // not queued twice.
    if (b->state != BE_STATE_NOT_LOADED) return 0;
  } else if (!be_newLocBlock(&b, &ud)) {
    DEBUG_ABORT("be_locStreamDefault(): Unable to get an empty block entry for this location\n");
  }
  BE_pushPathEnv();
  if (!be_loadLocationMap(&names, b)) {
    BE_popPathEnv();
    return 0;
  }
  if (b->flags & BE_LOC_LEAF) {
    b->state = BE_STATE_STREAMING;
    // At most 15 of the 16 slots are used.
    if (g_ring.pending >= kRing - 1) DEBUG_ABORT("be_locStreamDefault(): Queue is full\n");
    g_ring.slots[g_ring.write] = StreamSlot{b, ud};
    g_ring.write = (g_ring.write + 1) % kRing;
    g_ring.pending++;
  } else {
    b->state = BE_STATE_DORMANT;
  }
  BE_popPathEnv();
  return 0;
}

void be_streamService() {
  if (g_ring.pending <= 0) return;
  StreamSlot slot = g_ring.slots[g_ring.read];
  LocationBlock* b = slot.block;
  BeNames names;
  be_blockNames(b, &names);
  BE_pushPathEnv();
  bool finished = true;
  if (be_loadLocation(&names, b)) {
    // 2 means done, 0 given up; any other result keeps the slot, and the next call loads and asks
    // again.
    int r = g_be.config.stream(b, slot.userData);
    if (r == 2) {
      b->state = BE_STATE_STREAM_DONE;
      MSG_send(BE_LOC_DORMANT, static_cast<const char*>(names.n[1]), static_cast<const char*>(names.n[2]),
               static_cast<const char*>(names.n[3]));
    } else if (r == 0) {
      b->state = BE_STATE_NOT_LOADED;
    } else {
      finished = false;
    }
  }
  // Popped before the early return, so that a load spread over many calls leaves the path sets
  // balanced.
  BE_popPathEnv();
  if (!finished) return;
  if (--g_ring.pending == 0)
    g_ring.read = g_ring.write = 0;
  else
    g_ring.read = (g_ring.read + 1) % kRing;
}
