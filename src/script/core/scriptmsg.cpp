#include "script/core/scriptmsg.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "script/lua4/luamem.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/core/debug.h"
#include "shell/core/maths.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/msg/sysmsg.h"

namespace {

enum { kMaxParams = 4 };

const char kRegistryField[] = "msg";
// Script handlers added to a message no one had declared: where each was
// added (its reference -> {path, line, message, looked, near}), until it
// first runs, its message is declared or it goes. `looked` is set once the
// first frame after the addition looked for a declared message of a near
// name; `near` is that name when one was found.
const char kWaitingField[] = "msgwaiting";
enum { kNotePath = 1, kNoteLine, kNoteName, kNoteLooked, kNoteNear };
// What a send costs a script's call beside the gate, and what reaching a
// script handler costs beside its protected call (its entry, its arguments
// pushed), in units of the budget.
constexpr int kSendWeight = 35;
constexpr int kDispatchWeight = 285;
// How many handlers the table holds: a delivery looks only when one does.
int g_waiting = 0;

// Texts handed to the message registry, which keeps them by pointer: one
// copy per text in the script's heap pool, which lives as long as the
// program. The list is forgotten at shut-down, the copies are not freed
// (messages may still name them).
struct KeptText {
  KeptText* next;
  char text[1];
};
KeptText* g_texts = nullptr;

const char* keepText(lua_State* L, const char* s) {
  for (KeptText* t = g_texts; t; t = t->next)
    if (!std::strcmp(t->text, s)) return t->text;
  size_t length = std::strlen(s);
  MEM_pushNoGroup();
  KeptText* t = static_cast<KeptText*>(
      MEM_allocPool(static_cast<uint32_t>(sizeof(KeptText) + length), 0, LUAMEM_poolName));
  MEM_popGroup();
  if (!t) SCRIPT_error(L, "Out of memory for message names");
  std::memcpy(t->text, s, length + 1);
  t->next = g_texts;
  g_texts = t;
  return t->text;
}

// The name to hand the registry: a message that may get declared by the call
// needs a lasting copy.
const char* registryName(lua_State* L, const char* name) { return MSG_find(name) ? name : keepText(L, name); }

// The handler tables are keyed by the message name as given (the registry
// compares names exactly).
void pushKey(lua_State* L, const char* name) { lua_pushstring(L, name); }

void pushMsgTable(lua_State* L) {
  lua_getregistry(L);
  lua_pushstring(L, kRegistryField);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// Pushes msg[name] (nil when missing, or a new table with `create`).
void pushHandlerTable(lua_State* L, const char* name, bool create) {
  pushMsgTable(L);
  pushKey(L, name);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1) && create) {
    lua_pop(L, 1);
    lua_newtable(L);
    pushKey(L, name);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

// A message no module, script or location declared: unknown, or declared
// only because a handler was added to it or it was sent.
bool undeclared(MsgHandle h) { return !h || (MSG_getFlags(h) & MSG_AUTO_DECLARED); }

void pushWaitingTable(lua_State* L) {
  lua_getregistry(L);
  lua_pushstring(L, kWaitingField);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// A handler added to a message no one declared may be waiting for one
// declared or sent later (a script's Msg.add, a later segment's frame
// message, an event's luaCall that sends it): a level may listen ahead. Its
// note says where it was added; the first frame after it looks for a near
// declared name. It is named only once it can no longer run: it is removed,
// its function went with its scripts (SCRIPT_nameLostHandlers), or the state
// closes, with the message never declared or sent while it was in place.
int lookAtWaitingHandlers(MsgHandle, MsgHandlerHandle, MsgWord*);
void noteWaiting(lua_State* L, ScriptRef ref, const char* name) {
  char path[FILE_PATH_SIZE];
  int32_t line = 0;
  if (!SCRIPT_callerPosition(L, path, sizeof path, &line)) return;
  luaL_checkstack(L, 8, "message handlers");
  pushWaitingTable(L);
  lua_pushnumber(L, static_cast<float>(ref));
  lua_newtable(L);
  lua_pushstring(L, path);
  lua_rawseti(L, -2, kNotePath);
  lua_pushnumber(L, static_cast<float>(line));
  lua_rawseti(L, -2, kNoteLine);
  lua_pushstring(L, name);
  lua_rawseti(L, -2, kNoteName);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  ++g_waiting;
  // One look per frame while notes wait (added anew, never twice).
  MSG_removeHandler(lookAtWaitingHandlers, SYSMSG_FRAMESYNC);
  MSG_addHandler(lookAtWaitingHandlers, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

// Names the handler of the note at `note` (a stack index) at the line that
// added it, once: its message `name` was never declared or sent while it
// was in place. A declared name near it (found at the first frame after the
// addition, or now) is likely the one meant.
void nameNeverRan(lua_State* L, int note, const char* name) {
  lua_rawgeti(L, note, kNoteNear);
  const MsgHandle nearNow = lua_isstring(L, -1) ? nullptr : MSG_findDeclaredNear(name);
  const char* near = nearNow ? nearNow->name : lua_tostring(L, -1);
  char nearClause[160] = "";
  if (near)
    std::snprintf(nearClause, sizeof nearClause,
                  ", but \"%s\" was declared (one of the two names is likely misspelt)", near);
  lua_rawgeti(L, note, kNotePath);
  lua_rawgeti(L, note, kNoteLine);
  SCRIPT_reportOnceInFile(name, "Msg.addHandler", lua_tostring(L, -2), script_toInt(lua_tonumber(L, -1)),
                          "the message \"%s\" was never declared or sent while its handler was in place%s; the "
                          "handler never ran",
                          name, nearClause);
  lua_pop(L, 3);
}

// Once a frame while notes wait: a note whose message is now declared goes
// (its handler waits on a message someone declared: right, whether or not
// it is ever sent). The first frame after a handler was added, the location
// that was entered, its frame message and the messages its scripts declare
// are in place: a declared message whose name is near the undeclared one
// (CX00_FRAMESYNC beside CX00_FRAMESYNK) is kept with the note, for the line
// said if the handler never runs. Removes itself once no note is left.
int lookAtWaitingHandlers(MsgHandle, MsgHandlerHandle handler, MsgWord*) {
  lua_State* L = SCRIPT_lock();
  if (L) {
    const int top = lua_gettop(L);
    luaL_checkstack(L, 8, "message handlers");
    pushWaitingTable(L);
    const int table = lua_gettop(L);
    if (lua_istable(L, table)) {
      lua_pushnil(L);
      while (lua_next(L, table)) {
        const int note = lua_gettop(L);
        if (lua_istable(L, note)) {
          lua_rawgeti(L, note, kNoteName);
          const char* name = lua_tostring(L, -1);
          if (name && !undeclared(MSG_find(name))) {
            // Clearing a field of the table walked is allowed.
            --g_waiting;
            lua_pushvalue(L, note - 1);
            lua_pushnil(L);
            lua_rawset(L, table);
          } else {
            lua_rawgeti(L, note, kNoteLooked);
            const bool looked = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (!looked) {
              const MsgHandle near = name ? MSG_findDeclaredNear(name) : nullptr;
              if (near) {
                lua_pushstring(L, near->name);
                lua_rawseti(L, note, kNoteNear);
              }
              lua_pushnumber(L, 1.0f);
              lua_rawseti(L, note, kNoteLooked);
            }
          }
        }
        lua_settop(L, note - 1);  // the key
      }
    }
    lua_settop(L, top);
  }
  SCRIPT_unlock();
  if (g_waiting <= 0) MSG_removeHandle(handler);
  return 0;
}

// The handler ran or goes: its note goes. A handler that goes without having
// run, its message still undeclared, is named at the line that added it.
void endWaiting(lua_State* L, ScriptRef ref, const char* name, bool ran) {
  if (g_waiting <= 0) return;
  luaL_checkstack(L, 6, "message handlers");
  pushWaitingTable(L);
  const int table = lua_gettop(L);
  lua_pushnumber(L, static_cast<float>(ref));
  lua_rawget(L, table);
  if (lua_istable(L, -1)) {
    --g_waiting;
    // A message the registry no longer holds (it is shut down) is not
    // known to be undeclared: nothing is said.
    const MsgHandle h = name ? MSG_find(name) : nullptr;
    if (!ran && h && undeclared(h)) nameNeverRan(L, lua_gettop(L), name);
    lua_pushnumber(L, static_cast<float>(ref));
    lua_pushnil(L);
    lua_rawset(L, table);
  }
  lua_settop(L, table - 1);
}

void setEntry(lua_State* L, int table, ScriptRef ref, bool present) {
  lua_pushnumber(L, static_cast<float>(ref));
  if (present)
    lua_pushnumber(L, static_cast<float>(ref));
  else
    lua_pushnil(L);
  lua_rawset(L, table);
}

// Removes the script handlers equal to the value at `handler` from the
// handler table at `table` of the named message.
void removeEqual(lua_State* L, int table, int handler, const char* name) {
  lua_pushnil(L);
  while (lua_next(L, table)) {
    ScriptRef ref = static_cast<ScriptRef>(lua_tonumber(L, -2));
    lua_pop(L, 1);
    if (ref > 0 && lua_getref(L, ref)) {
      bool same = lua_equal(L, -1, handler);
      lua_pop(L, 1);
      if (same) {
        endWaiting(L, ref, name, false);
        MSG_removeHandlerData(SCRIPT_msgDispatch, static_cast<uintptr_t>(ref), name);
        lua_unref(L, ref);
        setEntry(L, table, ref, false);
      }
    }
  }
}

bool isDeferred(MsgHandle h) { return !(MSG_getFlags(h) & MSG_IMMEDIATE); }

// Letters whose value would be a pointer into script memory.
bool pointsIntoScript(int letter) {
  int upper = std::toupper(letter);
  if (std::strchr("SUVMT", upper)) return true;
  if (std::strchr("BFILR?", upper)) return false;
  const ScriptUserType* user = script_userType(upper);
  return !(user && user->check);
}

void refuseScriptPointer(lua_State* L, MsgHandle h, int position) {
  SCRIPT_error(L, "Message '%s' is delivered later: parameter %d cannot carry a script value", h->name, position);
}

// ---------------------------------------------------------------------------
// The library.

int m_addHandler(lua_State* L) {
  const char* name = nullptr;
  const char* priority = nullptr;
  SCRIPT_getArgs(L, "?Ss", &name, &priority);
  ScriptRef ref = LUA_REFNIL;
  SCRIPT_getArgs(L, "R", &ref);
  uint32_t flags = MSG_HANDLER_RAW;
  if (priority && !std::strcmp(priority, "high"))
    flags |= MSG_HANDLER_FIRST;
  else if (priority && !std::strcmp(priority, "low"))
    flags |= MSG_HANDLER_LAST;
  const bool waiting = undeclared(MSG_find(name));
  MsgHandlerHandle h = MSG_addHandler(SCRIPT_msgDispatch, registryName(L, name), flags);
  if (!h) {
    lua_unref(L, ref);
    SCRIPT_error(L, "Failed to add a handler to message '%s'", name);
  }
  h->userData = static_cast<uintptr_t>(ref);
  if (waiting) noteWaiting(L, ref, name);
  pushHandlerTable(L, name, true);
  setEntry(L, lua_gettop(L), ref, true);
  return 0;
}

int m_removeHandler(lua_State* L) {
  ScriptRef ref = LUA_REFNIL;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Rs", &ref, &name);
  lua_unref(L, ref);
  if (name) {
    pushHandlerTable(L, name, false);
    if (!lua_istable(L, -1)) SCRIPT_error(L, "Message '%s' not registered", name);
    removeEqual(L, lua_gettop(L), 1, name);
    return 0;
  }
  pushMsgTable(L);
  int all = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, all)) {
    if (lua_istable(L, -1) && lua_type(L, -2) == LUA_TSTRING) removeEqual(L, lua_gettop(L), 1, lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  return 0;
}

int m_send(lua_State* L) {
  // A send costs its arguments read, the message looked up and its handlers
  // reached beside the gate; a script handler's call is charged as it runs.
  lua_chargebudget(L, kSendWeight);
  if (lua_gettop(L) < 1) SCRIPT_error(L, "Not enough parameters for function send()");
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  MsgHandle h = MSG_find(name);
  MsgWord words[kMaxParams] = {0, 0, 0, 0};
  MTX matrices[kMaxParams];
  // A message no one declared, without a handler, reaches no one: a name
  // spelt otherwise would do nothing without a word.
  if (undeclared(h) && !(h && h->handlers))
    SCRIPT_reportOnceAtCaller(L, name, "Msg.send",
                              "no one declared the message \"%s\" or handles it; the send reaches no one", name);
  if (!h) {
    MSG_sendArgs(keepText(L, name), words);
    return 0;
  }
  if (MSG_getFlags(h) & MSG_SHELL_OWN) SCRIPT_error(L, "Message '%s' cannot be sent from a script", h->name);
  for (int i = 0; i < kMaxParams; i++) {
    if (MSG_getParamType(h, i) == MSG_PARAM_BLOCK)
      SCRIPT_error(L, "Message '%s' carries a block the engine frees: it cannot be sent from a script", h->name);
  }
  const bool deferred = isDeferred(h);
  const char* format = h->scriptFormat;
  if (format) {
    lua_remove(L, 1);
    const char* letters = format[0] == '=' ? format + 1 : format;
    for (int i = 0; i < kMaxParams && letters[i]; i++) {
      int letter = letters[i];
      int position = i + 1;
      if (letter == '?') continue;
      bool present = position <= lua_gettop(L) && !lua_isnil(L, position);
      if (deferred && present && pointsIntoScript(letter)) refuseScriptPointer(L, h, position);
      if (std::toupper(letter) == 'T') SCRIPT_error(L, "Message '%s' cannot carry a table", h->name);
      void* out = &words[i];
      if (std::toupper(letter) == 'M') {
        out = &matrices[i];
        if (present) words[i] = MSG_ptrWord(&matrices[i]);
      }
      const char* bad = SCRIPT_readArg(out, L, letter, position);
      if (bad && !std::islower(letter)) script_argError(L, bad, position);
      if (bad && std::toupper(letter) == 'M') words[i] = 0;
    }
  } else {
    for (int i = 0; i < kMaxParams; i++) {
      int index = i + 2;
      switch (MSG_getParamType(h, i)) {
        case MSG_PARAM_INT:
          words[i] = MSG_intWord(script_toInt(lua_tonumber(L, index)));
          break;
        case MSG_PARAM_FLOAT:
          words[i] = MSG_floatWord(lua_tonumber(L, index));
          break;
        case MSG_PARAM_POINTER:
          if (index > lua_gettop(L) || lua_isnil(L, index)) break;
          if (deferred) refuseScriptPointer(L, h, i + 1);
          if (lua_isstring(L, index))
            words[i] = MSG_ptrWord(lua_tostring(L, index));
          else
            words[i] = MSG_ptrWord(lua_touserdata(L, index));
          break;
        default:
          break;
      }
    }
  }
  MSG_sendArgs(h->name, words);
  // References made for an immediate send served its handlers, which ran.
  if (format && !deferred) {
    const char* letters = format[0] == '=' ? format + 1 : format;
    for (int i = 0; i < kMaxParams && letters[i]; i++) {
      int upper = std::toupper(static_cast<unsigned char>(letters[i]));
      if ((upper == 'L' || upper == 'R') && static_cast<ScriptRef>(words[i]) > 0)
        lua_unref(L, static_cast<ScriptRef>(words[i]));
    }
  }
  return 0;
}

int m_add(lua_State* L) {
  if (lua_gettop(L) < 3) SCRIPT_error(L, "Not enough parameters for function add()");
  const char* name = nullptr;
  const char* parent = nullptr;
  const char* format = nullptr;
  const char* options = nullptr;
  SCRIPT_getArgs(L, "SsSs", &name, &parent, &format, &options);
  if (format[0] != '=') SCRIPT_error(L, "invalid format for message '%s': '%s'", name, format);
  uint32_t flags = 0;
  if (options && *options) {
    if (std::strstr(options, "sync")) flags = MSG_IMMEDIATE;
    if (std::strstr(options, "low")) flags |= MSG_QUEUE_END;
    if (std::strstr(options, "high")) flags |= MSG_QUEUE_FRONT;
  }
  pushHandlerTable(L, name, true);
  lua_pop(L, 1);
  uint32_t codes[kMaxParams];
  bool valid = std::strlen(format + 1) == kMaxParams;
  for (int i = 0; valid && i < kMaxParams; i++) {
    switch (std::toupper(static_cast<unsigned char>(format[1 + i]))) {
      case 'F': codes[i] = MSG_PARAM_FLOAT; break;
      case 'I': codes[i] = MSG_PARAM_INT; break;
      case 'P': codes[i] = MSG_PARAM_POINTER; break;
      default: valid = false; break;
    }
  }
  if (!valid) SCRIPT_error(L, "invalid argument list for message: '%s'", name);
  MsgHandle h = MSG_declare(keepText(L, name), (parent && *parent) ? parent : nullptr,
                            MSG_SIGNATURE(codes[0], codes[1], codes[2], codes[3]), flags);
  if (!h) SCRIPT_error(L, "Failed to add message '%s'", name);
  h->scriptFormat = keepText(L, format);
  return 0;
}

int m_remove(lua_State* L) {
  if (lua_gettop(L) < 1) SCRIPT_error(L, "Not enough parameters for function remove()");
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  MsgHandle h = MSG_find(name);
  if (!h) SCRIPT_error(L, "remove(): message, '%s', not found.", name);
  if (MSG_getFlags(h) & MSG_SHELL_OWN) SCRIPT_error(L, "remove(): message, '%s', belongs to the engine.", name);
  pushHandlerTable(L, name, false);
  if (lua_istable(L, -1)) {
    int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table)) {
      const ScriptRef ref = static_cast<ScriptRef>(lua_tonumber(L, -2));
      endWaiting(L, ref, name, false);
      lua_unref(L, ref);
      lua_pop(L, 1);
    }
    pushMsgTable(L);
    pushKey(L, name);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  MSG_undeclare(h->name);
  return 0;
}

// Pushes the message's arguments for a script handler; answers their count.
int pushArguments(lua_State* L, MsgHandle message, const MsgWord* args) {
  static const MsgWord kNone[kMaxParams] = {0, 0, 0, 0};
  if (!args) args = kNone;
  luaL_checkstack(L, kMaxParams, "message arguments");
  int n = 0;
  if (const char* format = message->scriptFormat) {
    const char* letters = format[0] == '=' ? format + 1 : format;
    for (; n < kMaxParams && letters[n]; n++) {
      if (std::toupper(static_cast<unsigned char>(letters[n])) == 'T')
        SCRIPT_pushArg(L, 'T', MSG_argPtr(args, n));
      else
        SCRIPT_pushArg(L, letters[n], &args[n]);
    }
    return n;
  }
  for (; n < kMaxParams; n++) {
    switch (MSG_getParamType(message, n)) {
      case MSG_PARAM_INT:
        lua_pushnumber(L, static_cast<float>(MSG_argInt(args, n)));
        break;
      case MSG_PARAM_FLOAT:
        lua_pushnumber(L, MSG_argFloat(args, n));
        break;
      case MSG_PARAM_POINTER:
      case MSG_PARAM_BLOCK:
        if (MSG_argPtr(args, n))
          lua_pushuserdata(L, MSG_argPtr(args, n));
        else
          lua_pushnil(L);
        break;
      default:
        return n;
    }
  }
  return n;
}

// A handler that was collected: its entry, its engine handler and its
// reference go.
void dropHandler(lua_State* L, MsgHandlerHandle handler, ScriptRef ref) {
  const char* name = handler->message->name;
  pushHandlerTable(L, name, false);
  if (lua_istable(L, -1)) setEntry(L, lua_gettop(L), ref, false);
  lua_pop(L, 1);
  MSG_removeHandlerData(SCRIPT_msgDispatch, static_cast<uintptr_t>(ref), name);
  lua_unref(L, ref);
}

}  // namespace

int SCRIPT_msgDispatch(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  lua_State* L = SCRIPT_lock();
  if (!L || !handler || !message) {
    SCRIPT_unlock();
    return 0;
  }
  int top = lua_gettop(L);
  ScriptRef ref = static_cast<ScriptRef>(handler->userData);
  if (ref > 0) {
    lua_chargebudget(L, kDispatchWeight);
    endWaiting(L, ref, message->name, true);
    if (!lua_getref(L, ref)) {
      dropHandler(L, handler, ref);
    } else {
      if (lua_istable(L, -1)) {
        script_pushField(L, -1, message->name);
        lua_insert(L, -2);  // the method, then the table as self
      } else {
        lua_pushstring(L, message->name);
      }
      int n = 1 + pushArguments(L, message, args);
      // A handler that ran past its budget, or out of memory, would do so
      // on every message: it is named once (by the stopped call) and
      // dropped. A handler stopped because the budget of a call around it
      // was spent before it began did nothing wrong and stays, and so does
      // a handler that sent the message whose handler ran away.
      const int status = lua_call(L, n, 0);
      if (status == LUA_ERRMEM || (status != 0 && lua_claimrunaway(L))) {
        // The stopped call's line begins with the file and line it was in.
        const char* stopped = lua_lasterror();
        const char* rest = std::strstr(stopped, ": ");
        const int position = rest ? static_cast<int>(rest - stopped) : 0;
        DEBUG_output("script handler of \"%s\": %.*s%sit ran %s; it is not called again", message->name, position,
                     stopped, position ? ": " : "",
                     status == LUA_ERRMEM ? "out of memory" : "past its work budget");
        dropHandler(L, handler, ref);
      }
    }
  }
  lua_settop(L, top);
  SCRIPT_unlock();
  return 0;
}

void SCRIPT_releaseMessageHandlers(const char* name) {
  lua_State* L = SCRIPT_lock();
  if (!L || !name) {
    SCRIPT_unlock();
    return;
  }
  int top = lua_gettop(L);
  luaL_checkstack(L, 4, "message handlers");
  pushHandlerTable(L, name, false);
  if (lua_istable(L, -1)) {
    int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table)) {
      ScriptRef ref = static_cast<ScriptRef>(lua_tonumber(L, -2));
      lua_pop(L, 1);
      if (ref > 0) {
        endWaiting(L, ref, name, false);
        MSG_removeHandlerData(SCRIPT_msgDispatch, static_cast<uintptr_t>(ref), name);
        lua_unref(L, ref);
      }
    }
    pushMsgTable(L);
    pushKey(L, name);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_settop(L, top);
  SCRIPT_unlock();
}

void SCRIPT_nameLostHandlers() {
  lua_State* L = SCRIPT_lock();
  if (!L || g_waiting <= 0) {
    SCRIPT_unlock();
    return;
  }
  const int top = lua_gettop(L);
  luaL_checkstack(L, 8, "message handlers");
  pushWaitingTable(L);
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table)) {
    const int note = lua_gettop(L);
    const ScriptRef ref = static_cast<ScriptRef>(lua_tonumber(L, note - 1));
    const bool lost = !lua_getref(L, ref);
    lua_settop(L, note);
    if (lost && lua_istable(L, note)) {
      lua_rawgeti(L, note, kNoteName);
      const char* name = lua_tostring(L, -1);
      const MsgHandle h = name ? MSG_find(name) : nullptr;
      if (h && undeclared(h)) nameNeverRan(L, note, name);
      // Clearing a field of the table walked is allowed.
      --g_waiting;
      lua_pushvalue(L, note - 1);
      lua_pushnil(L);
      lua_rawset(L, table);
    }
    lua_settop(L, note - 1);  // the key
  }
  lua_settop(L, top);
  SCRIPT_unlock();
}

MsgHandle SCRIPT_setMessageFormat(const char* name, const char* format) {
  MsgHandle h = MSG_find(name);
  if (!h || h->scriptFormat || !format) return h;
  lua_State* L = SCRIPT_lock();
  if (L) h->scriptFormat = keepText(L, format);
  SCRIPT_unlock();
  return h;
}

void script_openMsgLib(lua_State* L) {
  lua_getregistry(L);
  lua_pushstring(L, kRegistryField);
  lua_newtable(L);
  lua_rawset(L, -3);
  lua_pushstring(L, kWaitingField);
  lua_newtable(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  g_waiting = 0;
  static const ScriptLibEntry kLibrary[] = {{"addHandler", m_addHandler},
                                            {"removeHandler", m_removeHandler},
                                            {"send", m_send},
                                            {"add", m_add},
                                            {"remove", m_remove}};
  SCRIPT_registerLibrary(L, "Msg", kLibrary, 5);
}

void script_closeMsg(lua_State* L) {
  int top = lua_gettop(L);
  pushMsgTable(L);
  int all = lua_gettop(L);
  if (lua_istable(L, all)) {
    lua_pushnil(L);
    while (lua_next(L, all)) {
      if (lua_istable(L, -1) && lua_type(L, -2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, -2);
        int table = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table)) {
          ScriptRef ref = static_cast<ScriptRef>(lua_tonumber(L, -2));
          endWaiting(L, ref, name, false);
          MSG_removeHandlerData(SCRIPT_msgDispatch, static_cast<uintptr_t>(ref), name);
          // A handler the script never removed is the bridge's to release.
          if (ref > 0) lua_unref(L, ref);
          lua_pop(L, 1);
        }
      }
      lua_pop(L, 1);
    }
  }
  lua_settop(L, top);
  MSG_removeHandler(lookAtWaitingHandlers, SYSMSG_FRAMESYNC);
  g_texts = nullptr;
  g_waiting = 0;
}
