/*
 * Moves values between the Lua stack and C variables, one format letter per value. Reads meet in
 * readValue, which reports a mismatch by returning the expected type's name and a match by
 * returning null; its callers decide whether that becomes a script error. Tables recurse through
 * readFields on the way in and pushTable on the way out. Letters that are not built in are looked
 * up in a shared table of 26 entries, which has to be filled by registration before their tags,
 * checks and push functions take effect.
 */
#include "script/core/scriptargs.h"

#include <cstdio>
#include <cstring>

namespace {

// One entry per letter A to Z.
ScriptUserType g_userTypes[26];

int upperOf(int letter) { return (letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter; }
bool isLower(int letter) { return letter >= 'a' && letter <= 'z'; }

// With three values on the stack, -1 becomes 3. Callers convert before pushing anything, because a
// push would shift what a negative index means.
int absoluteIndex(lua_State* L, int index) { return index < 0 ? lua_gettop(L) + index + 1 : index; }

const char* readValue(void* out, lua_State* L, int letter, int index, bool keep);

// Reads the fields of the table at the index; a field that does not match
// raises "Expected %s to be a %s".
void readFields(ScriptTableField* fields, lua_State* L, int index, bool keep) {
  for (ScriptTableField* f = fields; f->letter; f++) {
    lua_pushstring(L, f->key);
    lua_gettable(L, index);
    // A missing field arrives here as nil, so a lower-case letter leaves its variable alone. A
    // present field of the wrong type raises even for a lower-case letter, unlike a wrong optional
    // argument in SCRIPT_getArgs.
    const char* bad = readValue(f->value, L, f->letter, -1, keep);
    if (bad) SCRIPT_error(L, "Expected %s to be a %s", f->key, bad);
    lua_pop(L, 1);
  }
}

const char* readValue(void* out, lua_State* L, int letter, int index, bool keep) {
  const int top = lua_gettop(L);
  index = absoluteIndex(L, index);
  const bool absent = index < 1 || index > top;
  const int type = absent ? LUA_TNONE : lua_type(L, index);
  // Returns before any store, so the caller's preset survives. This also means a lower-case b
  // stores 1 or nothing; a 0 needs an upper-case B and a nil.
  if (isLower(letter) && (type == LUA_TNONE || type == LUA_TNIL)) return nullptr;
  const int upper = upperOf(letter);
  switch (upper) {
    case '?':
      return nullptr;
    case 'B':
      *static_cast<int32_t*>(out) = type != LUA_TNIL;
      return nullptr;
    case 'F':
      if (absent || !lua_isnumber(L, index)) return "number";
      *static_cast<float*>(out) = lua_tonumber(L, index);
      return nullptr;
    case 'I':
      if (absent || !lua_isnumber(L, index)) return "number";
      *static_cast<int32_t*>(out) = script_toInt(lua_tonumber(L, index));
      return nullptr;
    case 'L':
    case 'R':
      if (type == LUA_TNONE || type == LUA_TNIL) return "non-nil value";
      // lua_ref pops the value it references, so it is given a copy and the original slot stays.
      // Its second argument is 1 for a strong reference and 0 for a weak one.
      lua_pushvalue(L, index);
      *static_cast<ScriptRef*>(out) = lua_ref(L, upper == 'L');
      return nullptr;
    case 'S':
      if (absent || !lua_isstring(L, index)) return "string";
      *static_cast<const char**>(out) = lua_tostring(L, index);
      // Has to follow lua_tostring, which turns a number in the slot into a string: from then on
      // the slot holds the text whose pointer was handed out.
      if (keep) script_keepValue(L, index);
      return nullptr;
    case 'T':
      if (type != LUA_TTABLE) return "table";
      readFields(static_cast<ScriptTableField*>(out), L, index, keep);
      return nullptr;
    case 'U':
      if (type != LUA_TUSERDATA) return "userdata";
      *static_cast<void**>(out) = lua_touserdata(L, index);
      if (keep) script_keepValue(L, index);
      return nullptr;
    default:
      break;
  }
  const ScriptUserType* user = script_userType(upper);
  const char* name = (user && user->name) ? user->name : "userdata";
  // A nonzero tag is tested before the check function runs. With tag 0 the check function also
  // receives nil and, for an absent argument, an index past the top.
  if (user && user->tag && (type != LUA_TUSERDATA || lua_tag(L, index) != user->tag)) return name;
  // Without a check function, a type with tag 0 or an unregistered letter accepts any value: a
  // userdata stores its pointer, while a number such as 5 stores null and still counts as a match.
  if (user && user->check) {
    if (!user->check(out, L, index)) return name;
  } else {
    *static_cast<void**>(out) = type == LUA_TUSERDATA ? lua_touserdata(L, index) : nullptr;
  }
  if (keep && !absent) script_keepValue(L, index);
  return nullptr;
}

// The name under which the script called the running native function.
void calledName(lua_State* L, char* buffer, size_t size) {
  lua_Debug ar;
  // Leaves ar.name null unless lua_getinfo fills it in.
  std::memset(&ar, 0, sizeof ar);
  if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name)
    std::snprintf(buffer, size, "%.255s", ar.name);
  else
    std::snprintf(buffer, size, "<unknown>");
}

// Leaves exactly one value on the stack, an empty table when there are no fields. A field with the
// letter T comes back here through SCRIPT_pushArg, so tables can nest.
void pushTable(lua_State* L, const ScriptTableField* fields) {
  lua_newtable(L);
  if (!fields) return;
  for (const ScriptTableField* f = fields; f->letter; f++) {
    lua_pushstring(L, f->key);
    SCRIPT_pushArg(L, f->letter, f->value);
    lua_settable(L, -3);
  }
}

// A registered push function must leave exactly one value: pushTable's index -3 and the count from
// SCRIPT_pushResultsV depend on it.
void pushUser(lua_State* L, int upper, void* value) {
  const ScriptUserType* user = script_userType(upper);
  if (user && user->push) {
    user->push(L, value);
  } else {
    lua_pushusertag(L, value, user ? user->tag : 0);
  }
}

// A read in progress on the protected path; nested reads save and restore it.
struct ProtectedRead {
  void* out;
  int letter;
  const char* result;
};
// Carries the request to the thunk, since a Lua C function receives nothing but the state.
ProtectedRead* g_protectedRead = nullptr;

int protectedReadThunk(lua_State* L) {
  ProtectedRead* read = g_protectedRead;
  // Index 1 is the thunk's sole argument. The values are kept because the thunk's own stack is
  // gone once it returns.
  read->result = readValue(read->out, L, read->letter, 1, true);
  return 0;
}

}  // namespace

int32_t script_toInt(float f) {
  // NaN is the one value that differs from itself.
  if (!(f == f)) return 0;
  // As a float this constant rounds to 2147483648, so the largest value that reaches the cast is
  // 2147483520. Casting a float outside the int range is undefined.
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

const ScriptUserType* script_userType(int letter) {
  int upper = upperOf(letter);
  if (upper < 'A' || upper > 'Z') return nullptr;
  return &g_userTypes[upper - 'A'];
}

void script_clearUserTypes() { std::memset(g_userTypes, 0, sizeof g_userTypes); }

int SCRIPT_registerUserType(int letter, int tag, const char* name, ScriptPushFn push, ScriptCheckFn check) {
  int upper = upperOf(letter);
  if (upper < 'A' || upper > 'Z' || std::strchr("BFILRSTU", upper)) return 1;
  ScriptUserType* entry = &g_userTypes[upper - 'A'];
  // A tag or a check function marks the letter as taken.
  if (entry->tag || entry->check) return 1;
  entry->tag = tag;
  // Stores the pointer, not a copy, so the text must outlive the registration.
  entry->name = name;
  entry->push = push;
  entry->check = check;
  return 0;
}

const char* SCRIPT_readArg(void* out, lua_State* L, int letter, int index) {
  return readValue(out, L, letter, index, false);
}

const char* script_readResult(void* out, lua_State* L, int letter, int index) {
  index = absoluteIndex(L, index);
  int upper = upperOf(letter);
  bool risky = upper == 'T' || (upper >= 'A' && upper <= 'Z' && !std::strchr("BFILRSU", upper));
  if (!risky) return readValue(out, L, letter, index, true);
  // Tag methods and check functions may raise; nothing protects the caller.
  const bool present = index >= 1 && index <= lua_gettop(L);
  ProtectedRead read = {out, letter, nullptr};
  ProtectedRead* outer = g_protectedRead;
  g_protectedRead = &read;
  lua_pushcfunction(L, protectedReadThunk);
  if (present)
    lua_pushvalue(L, index);
  else
    lua_pushnil(L);
  int status = lua_call(L, 1, 0);
  // Restored before the status is looked at, so a failed read does not leave the global pointing
  // at this stack frame.
  g_protectedRead = outer;
  // After an error read.result is still null, which would read as a match, so the type name is
  // returned instead.
  if (status) {
    const ScriptUserType* user = script_userType(upper);
    return upper == 'T' ? "table" : (user && user->name ? user->name : "userdata");
  }
  return read.result;
}

void script_argError(lua_State* L, const char* type, int position) {
  char name[256];
  calledName(L, name, sizeof name);
  SCRIPT_error(L, "Expected a %s as parameter %i of function %s", type, position, name);
}

int SCRIPT_getArgs(lua_State* L, const char* format, ...) {
  if (!format) return 0;
  va_list ap;
  va_start(ap, format);
  int position = 0;
  for (const char* p = format; *p; p++) {
    // Skipped letters count too: in "?Ss" the S reads argument 2 and the s argument 3.
    position++;
    if (*p == '?') continue;
    // Taken even when the argument turns out to be absent, which keeps the later out-pointers in
    // step with their letters.
    void* out = va_arg(ap, void*);
    const char* bad = readValue(out, L, *p, position, false);
    if (bad && !isLower(*p)) {
      // script_argError does not return, so the list is ended first.
      va_end(ap);
      script_argError(L, bad, position);
    }
  }
  va_end(ap);
  return position;
}

int SCRIPT_pushResultsV(lua_State* L, const char* format, va_list args) {
  if (!format) return 0;
  int n = static_cast<int>(std::strlen(format));
  luaL_checkstack(L, n + 2, "results");
  for (const char* p = format; *p; p++) {
    int upper = upperOf(*p);
    switch (upper) {
      case 'B':
        if (va_arg(args, int))
          lua_pushnumber(L, 1);
        else
          lua_pushnil(L);
        break;
      case 'F':
        lua_pushnumber(L, static_cast<float>(va_arg(args, double)));
        break;
      case 'I':
        // A float holds integers exactly up to 16777216; 16777217 is pushed as 16777216.
        lua_pushnumber(L, static_cast<float>(va_arg(args, int)));
        break;
      case 'L':
      case 'R':
        // lua_getref pushes nothing when it fails, so the nil keeps the number of results equal to
        // the number of letters.
        if (!lua_getref(L, va_arg(args, int))) lua_pushnil(L);
        break;
      case 'S':
        lua_pushstring(L, va_arg(args, const char*));
        break;
      case 'T':
        pushTable(L, va_arg(args, const ScriptTableField*));
        break;
      case 'U':
        lua_pushuserdata(L, va_arg(args, void*));
        break;
      default:
        pushUser(L, upper, va_arg(args, void*));
        break;
    }
  }
  return n;
}

int SCRIPT_pushResults(lua_State* L, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = SCRIPT_pushResultsV(L, format, ap);
  va_end(ap);
  return n;
}

void SCRIPT_pushArg(lua_State* L, int letter, const void* value) {
  int upper = upperOf(letter);
  switch (upper) {
    case 'B': {
      int32_t v;
      // Copied bytewise because the storage may have another type, such as the MsgWord elements
      // that pushArguments passes.
      std::memcpy(&v, value, sizeof v);
      if (v)
        lua_pushnumber(L, 1);
      else
        lua_pushnil(L);
      return;
    }
    case 'F': {
      float v;
      std::memcpy(&v, value, sizeof v);
      lua_pushnumber(L, v);
      return;
    }
    case 'I': {
      int32_t v;
      std::memcpy(&v, value, sizeof v);
      lua_pushnumber(L, static_cast<float>(v));
      return;
    }
    case 'L':
    case 'R': {
      ScriptRef v;
      std::memcpy(&v, value, sizeof v);
      if (!lua_getref(L, v)) lua_pushnil(L);
      return;
    }
    case 'T':
      pushTable(L, static_cast<const ScriptTableField*>(value));
      return;
    default:
      break;
  }
  // The remaining letters share one form: the storage holds a pointer, which is loaded first and
  // then pushed according to the letter.
  void* p;
  std::memcpy(&p, value, sizeof p);
  if (upper == 'S')
    lua_pushstring(L, static_cast<const char*>(p));
  else if (upper == 'U')
    lua_pushuserdata(L, p);
  else
    pushUser(L, upper, p);
}
