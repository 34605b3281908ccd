// The base library under the Lua 4.0 names. Table functions work on raw
// contents (a proxy's backing table) and keep the field n where Lua 4.0 did.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/lua4/luaint.h"

namespace lua4 {

// Indexed by the call status in passResults, so the order of the entries is a rule: status 3 must
// find "syntax error" and 4 "memory error", the same values LUA4_translate returns. Six entries
// cover statuses 0 to 5.
static const char* const errorNames[] = {"ok", "run-time error", "file error", "syntax error", "memory error",
                                         "error in error handling"};

// F(L) is the Lua 4.0 view of the same state, so calls with and without the `::` prefix work on
// one stack throughout these functions.
static int b_alert(::lua_State* L) {
  std::fputs(luaL_check_string(F(L), 1), stderr);
  return 0;
}

// The default error report: "error: " and the message, through _ALERT.
static int b_errormessage(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TSTRING);
  lua_settop(L, 1);
  lua_getglobal(L4, "_ALERT");
  // Without a function in _ALERT the report is dropped silently. Otherwise the function is already
  // on the stack, and the three strings pushed above it are joined into its single argument.
  if (lua_isfunction(L4, -1)) {
    ::lua_pushstring(L, "error: ");
    ::lua_pushvalue(L, 1);
    ::lua_pushstring(L, "\n");
    ::lua_concat(L, 3);
    ::lua_call(L, 1, 0);
  }
  return 0;
}

static int b_print(::lua_State* L) {
  lua_State* L4 = F(L);
  int n = lua_gettop(L);
  // The global is looked up once per print, so a script's own tostring is used. It stays on top of
  // the stack between rounds, which is what the copy from index -1 relies on.
  lua_getglobal(L4, "tostring");
  for (int i = 1; i <= n; i++) {
    ::lua_pushvalue(L, -1);
    ::lua_pushvalue(L, i);
    ::lua_call(L, 1, 1);
    const char* s = lua_tostring(L4, -1);
    if (!s) lua_error(L4, "`tostring' must return a string to `print'");
    if (i > 1) std::fputs("\t", stdout);
    std::fputs(s, stdout);
    // Pops the text only after it has been written, since s points into that stack value, and
    // brings tostring back to the top.
    lua_settop(L, -2);
  }
  std::fputs("\n", stdout);
  return 0;
}

static int b_tostring(::lua_State* L) {
  lua_State* L4 = F(L);
  char text[64];
  switch (lua_type(L4, 1)) {
    case LUA_TNUMBER:
      ::lua_pushstring(L, lua_tostring(L4, 1));
      return 1;
    case LUA_TSTRING:
      ::lua_pushvalue(L, 1);
      return 1;
    case LUA_TTABLE: std::snprintf(text, sizeof text, "table: %p", ::lua_topointer(L, 1)); break;
    case LUA_TFUNCTION: std::snprintf(text, sizeof text, "function: %p", ::lua_topointer(L, 1)); break;
    case LUA_TUSERDATA:
      std::snprintf(text, sizeof text, "userdata(%d): %p", lua_tag(L4, 1), lua_touserdata(L4, 1));
      break;
    case LUA_TNIL: ::lua_pushstring(L, "nil"); return 1;
    // Reached when the argument is absent. luaL_argerror does not return, so text is filled
    // whenever control gets past the switch.
    default: luaL_argerror(L4, 1, "value expected");
  }
  ::lua_pushstring(L, text);
  return 1;
}

static int b_tonumber(::lua_State* L) {
  lua_State* L4 = F(L);
  int base = luaL_opt_int(L4, 2, 10);
  if (base == 10) {
    luaL_checkany(L4, 1);
    // Text that does not read as a number falls through to the nil at the end instead of raising
    // an error.
    if (lua_isnumber(L4, 1)) {
      if (::lua_type(L, 1) == T51_BOOLEAN)
        ::lua_pushnumber(L, 1);
      else if (::lua_type(L, 1) == T51_STRING)
        ::lua_pushnumber(L, toFloat(::lua_tonumber(L, 1)));  // as a constant of the same text
      else
        ::lua_pushnumber(L, ::lua_tonumber(L, 1));
      return 1;
    }
  } else {
    const char* s = luaL_check_string(L4, 1);
    // Must come before strtoul, which would take base 0 as a request to guess the base from the
    // text's prefix.
    if (base < 2 || base > 36) luaL_argerror(L4, 2, "base out of range");
    char* end;
    unsigned long n = std::strtoul(s, &end, base);
    // An unmoved end means no digit was read. Trailing white space is allowed, anything else gives
    // nil: "ff " in base 16 gives 255, while "19" in base 8 stops at the 9 and gives nil.
    if (end != s) {
      while (*end == ' ' || (*end >= '\t' && *end <= '\r')) end++;
      if (*end == 0) {
        ::lua_pushnumber(L, toFloat(static_cast<double>(n)));
        return 1;
      }
    }
  }
  ::lua_pushnil(L);
  return 1;
}

static int b_type(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checkany(L4, 1);
  ::lua_pushstring(L, lua_typename(L4, lua_type(L4, 1)));
  return 1;
}

static int b_assert(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checkany(L4, 1);
  // Only nil fails, so assert(0) passes. The precision in the format cuts the script's message to
  // 90 characters.
  if (lua_isnil(L4, 1)) luaL_verror(L4, "assertion failed!  %.90s", luaL_opt_string(L4, 2, ""));
  return 0;
}

// Raises the message as it is, without a position.
static int b_error(::lua_State* L) {
  lua_State* L4 = F(L);
  lua_error(L4, luaL_opt_string(L4, 1, nullptr));
}

static int b_getn(::lua_State* L) {
  luaL_checktype(F(L), 1, LUA_TTABLE);
  ::lua_pushnumber(L, lua_getn(F(L), 1));
  return 1;
}

// What moving one element of a list costs (a read and a write), and what
// tinsert and tremove cost beside their gate (the size read and written),
// in units.
constexpr int64_t kMoveWeight = 4;
constexpr int64_t kListWeight = 25;

static int b_tinsert(::lua_State* L) {
  lua_State* L4 = F(L);
  // The argument count doubles as the stack index of the value to insert, because the value is the
  // last argument in both forms, (t, value) and (t, pos, value).
  int v = lua_gettop(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  int n = lua_getn(L4, 1);
  int pos = v == 2 ? n + 1 : luaL_check_int(L4, 2);
  // Charged before anything is moved. With n = 3 and pos = 2 two elements move, which costs 25 + 2
  // * 4 = 33 units.
  chargeWork(L, kListWeight + (n >= pos ? static_cast<int64_t>(n - pos + 1) * kMoveWeight : 0));
  ::lua_pushstring(L, "n");
  ::lua_pushnumber(L, n + 1);
  lua_rawset(L4, 1);
  // Runs from the end downwards so that no element is overwritten before it is copied: for n = 3
  // and pos = 2, t[3] goes to t[4], then t[2] to t[3], and slot 2 is free for the value.
  for (; n >= pos; n--) {
    lua_rawgeti(L4, 1, n);
    lua_rawseti(L4, 1, n + 1);
  }
  ::lua_pushvalue(L, v);
  lua_rawseti(L4, 1, pos);
  return 0;
}

static int b_tremove(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  int n = lua_getn(L4, 1);
  int pos = luaL_opt_int(L4, 2, n);
  // An empty list gives no result at all, but a position of the wrong type has already raised an
  // error by now.
  if (n <= 0) return 0;
  chargeWork(L, kListWeight + (pos < n ? static_cast<int64_t>(n - pos) * kMoveWeight : 0));
  // The removed element stays at the bottom of the work below, which pops whatever it pushes, and
  // so it is on top again as the result.
  lua_rawgeti(L4, 1, pos);
  for (; pos < n; pos++) {
    lua_rawgeti(L4, 1, pos + 1);
    lua_rawseti(L4, 1, pos);
  }
  ::lua_pushstring(L, "n");
  ::lua_pushnumber(L, n - 1);
  lua_rawset(L4, 1);
  ::lua_pushnil(L);
  // Clears the slot left over at the old end; n still holds the old size. For n = 4 and pos = 2,
  // t[3] and t[4] move down one, the field n becomes 3 and t[4] becomes nil.
  lua_rawseti(L4, 1, n);
  return 1;
}

// foreach(t, f): f(key, value) for every pair until f answers non-nil.
static int b_foreach(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  luaL_checktype(L4, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  ::lua_pushnil(L);
  while (lua_next(L4, 1)) {
    ::lua_pushvalue(L, 2);
    ::lua_pushvalue(L, -3);
    ::lua_pushvalue(L, -3);
    ::lua_call(L, 2, 1);
    // The first non-nil answer ends the walk and is returned as foreach's own result.
    if (!lua_isnil(L4, -1)) return 1;
    // Pops the answer and the value but keeps the key, which lua_next needs to find the following
    // pair.
    lua_settop(L, -3);
  }
  return 0;
}

// foreachi(t, f): f(i, t[i]) for i from 1 to getn(t) until f answers non-nil.
static int b_foreachi(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  luaL_checktype(L4, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  // The size is read once, so elements that f appends during the walk are not visited.
  int n = lua_getn(L4, 1);
  for (int i = 1; i <= n; i++) {
    ::lua_pushvalue(L, 2);
    ::lua_pushnumber(L, i);
    lua_rawgeti(L4, 1, i);
    ::lua_call(L, 2, 1);
    if (!lua_isnil(L4, -1)) return 1;
    lua_settop(L, -2);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// sort(t [, less]): quicksort of t[1..getn(t)] with raw access.

static void sortGet(::lua_State* L, int i) { lua_rawgeti(F(L), 1, i); }
// Pops the top of the stack into t[i]. The sort helpers need the table at index 1 and the
// comparison function or nil at index 2.
static void sortSet(::lua_State* L, int i) { lua_rawseti(F(L), 1, i); }

static bool sortLess(::lua_State* L, int a, int b) {
  if (::lua_type(L, 2) == T51_FUNCTION) {
    int top = lua_gettop(L);
    // Relative indexes are made absolute before the pushes below shift them: with five values on
    // the stack, -1 becomes 5 and -2 becomes 4.
    if (a < 0) a += top + 1;
    if (b < 0) b += top + 1;
    ::lua_pushvalue(L, 2);
    ::lua_pushvalue(L, a);
    ::lua_pushvalue(L, b);
    ::lua_call(L, 2, 1);
    bool less = !lua_isnil(F(L), -1);
    lua_settop(L, -2);
    return less;
  }
  return ::lua_lessthan(L, a, b) != 0;
}

// Both elements are pushed and then stored in the same order of positions. As the stack hands back
// the last one first, t[j] lands in i and t[i] in j.
static void sortSwap(::lua_State* L, int i, int j) {
  sortGet(L, i);
  sortGet(L, j);
  sortSet(L, i);
  sortSet(L, j);
}

// Sorts t[lo..hi] by median-of-three quicksort and leaves the stack height as it found it.
static void sortRange(::lua_State* L, int lo, int hi) {
  while (lo < hi) {
    luaL_checkstack(F(L), 8, "sort");
    // Order the ends and the middle; the middle becomes the pivot.
    sortGet(L, lo);
    sortGet(L, hi);
    // Here -1 is t[hi] and -2 is t[lo]. If they are out of order, the two stores pop them into
    // each other's places; otherwise both are dropped.
    if (sortLess(L, -1, -2)) {
      sortSet(L, lo);
      sortSet(L, hi);
    } else {
      lua_settop(L, -3);
    }
    if (hi - lo == 1) return;
    int mid = lo + (hi - lo) / 2;
    sortGet(L, mid);
    sortGet(L, lo);
    if (sortLess(L, -2, -1)) {
      sortSet(L, mid);
      sortSet(L, lo);
    } else {
      lua_settop(L, -2);
      sortGet(L, hi);
      if (sortLess(L, -1, -2)) {
        sortSet(L, mid);
        sortSet(L, hi);
      } else {
        lua_settop(L, -3);
      }
    }
    // Three elements are fully ordered by the steps above, so there is nothing left to partition.
    if (hi - lo == 2) return;
    // The pivot's value is kept on the stack for the comparisons, while in the table it trades
    // places with t[hi - 1], out of the way of the partition.
    sortGet(L, mid);
    int pivot = lua_gettop(L);
    sortGet(L, hi - 1);
    sortSet(L, mid);
    ::lua_pushvalue(L, pivot);
    sortSet(L, hi - 1);
    // t[lo] is already not above the pivot and t[hi - 1] is the pivot, so both scans step before
    // they compare, and these two elements stop them if the order is consistent.
    int i = lo;
    int j = hi - 1;
    for (;;) {
      for (;;) {
        // A comparison function that contradicts itself can carry a scan past its stopping
        // element; this bound, like the one on j, turns that into an error instead of reading on
        // outside the range.
        if (++i > hi) luaL_verror(F(L), "invalid order function for sorting");
        sortGet(L, i);
        bool less = sortLess(L, -1, pivot);
        lua_settop(L, -2);
        if (!less) break;
      }
      for (;;) {
        if (--j < lo) luaL_verror(F(L), "invalid order function for sorting");
        sortGet(L, j);
        bool less = sortLess(L, pivot, -1);
        lua_settop(L, -2);
        if (!less) break;
      }
      if (j < i) break;
      sortSwap(L, i, j);
    }
    // Puts the pivot between the two parts, at its final position i, which neither part includes
    // afterwards.
    sortSwap(L, hi - 1, i);
    lua_settop(L, pivot - 1);
    // The smaller part recursively, the larger one in this loop.
    if (i - lo < hi - i) {
      // Recursing only into the smaller part keeps the depth near log2 n at worst. With lo = 1, hi
      // = 9 and i = 3, the call sorts 1..2 and the loop goes on with 4..9.
      sortRange(L, lo, i - 1);
      lo = i + 1;
    } else {
      sortRange(L, i + 1, hi);
      hi = i - 1;
    }
  }
}

static int b_sort(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  int n = lua_getn(L4, 1);
  if (n > 1) {
    if (!lua_isnull(L4, 2)) luaL_checktype(L4, 2, LUA_TFUNCTION);
    // Some n log n comparisons and moves; a comparison function's own
    // instructions are counted as they run.
    int64_t log2n = 1;
    while ((int64_t{1} << log2n) < n) ++log2n;
    // For n = 1000 the loop above stops at log2n = 10, as 1024 is the first power of two not below
    // n, and the charge is 1000 * 10 * 4 = 40000 units.
    chargeWork(L, n * log2n * kMoveWeight);
    // Fills a missing comparison function with nil, so that index 2 exists for sortLess to test
    // and scratch values start at index 3.
    lua_settop(L, 2);
    sortRange(L, 1, n);
  }
  return 0;
}

// ---------------------------------------------------------------------------

static int b_rawget(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  luaL_checkany(L4, 2);
  lua_settop(L, 2);
  lua_rawget(L4, 1);
  return 1;
}

static int b_rawset(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  luaL_checkany(L4, 2);
  luaL_checkany(L4, 3);
  lua_settop(L, 3);
  // Takes the key and the value off the stack, which leaves the table itself as the result.
  lua_rawset(L4, 1);
  return 1;
}

// getglobal(name) and setglobal(name, value): a global by a computed name,
// through the getglobal and setglobal methods as a script's own access.
static int b_getglobal(::lua_State* L) {
  lua_State* L4 = F(L);
  lua_getglobal(L4, luaL_check_string(L4, 1));
  return 1;
}

static int b_setglobal(::lua_State* L) {
  lua_State* L4 = F(L);
  const char* name = luaL_check_string(L4, 1);
  luaL_checkany(L4, 2);
  // Drops extra arguments so that the value is on top for lua_setglobal. The name stays at index
  // 1, which keeps its pointer valid.
  lua_settop(L, 2);
  lua_setglobal(L4, name);
  return 0;
}

static int b_next(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  // A missing key becomes nil, which starts the traversal from the first pair. After the last pair
  // a single nil is returned.
  lua_settop(L, 2);
  if (lua_next(L4, 1)) return 2;
  ::lua_pushnil(L);
  return 1;
}

static int b_tag(::lua_State* L) {
  luaL_checkany(F(L), 1);
  ::lua_pushnumber(L, lua_tag(F(L), 1));
  return 1;
}

static int b_settag(::lua_State* L) {
  lua_State* L4 = F(L);
  luaL_checktype(L4, 1, LUA_TTABLE);
  int tag = luaL_check_int(L4, 2);
  ::lua_pushvalue(L, 1);
  // Works on the copy of the table pushed above, which remains on the stack as the result.
  lua_settag(L4, tag);
  return 1;
}

static int b_newtag(::lua_State* L) {
  ::lua_pushnumber(L, lua_newtag(F(L)));
  return 1;
}

static int b_copytagmethods(::lua_State* L) {
  lua_State* L4 = F(L);
  ::lua_pushnumber(L, lua_copytagmethods(L4, luaL_check_int(L4, 1), luaL_check_int(L4, 2)));
  return 1;
}

// settagmethod(tag, event, f) answers the old method; gc methods are for
// native code only.
static int b_settagmethod(::lua_State* L) {
  lua_State* L4 = F(L);
  int tag = luaL_check_int(L4, 1);
  const char* event = luaL_check_string(L4, 2);
  if (!lua_isfunction(L4, 3) && !lua_isnil(L4, 3)) luaL_argerror(L4, 3, "function or nil expected");
  if (std::strcmp(event, "gc") == 0) lua_error(L4, "deprecated use: cannot set the `gc' tag method from Lua");
  lua_settop(L, 3);
  // The old method is fetched before it is replaced and stays below the new one, so it is what
  // remains to be returned.
  lua_gettagmethod(L4, tag, event);
  ::lua_pushvalue(L, 3);
  lua_settagmethod(L4, tag, event);
  return 1;
}

static int b_gettagmethod(::lua_State* L) {
  lua_State* L4 = F(L);
  int tag = luaL_check_int(L4, 1);
  const char* event = luaL_check_string(L4, 2);
  if (std::strcmp(event, "gc") == 0) lua_error(L4, "deprecated use: cannot get the `gc' tag method from Lua");
  lua_gettagmethod(L4, tag, event);
  return 1;
}

// globals([t]): the table of globals, replaced by t when given.
static int b_globals(::lua_State* L) {
  lua_State* L4 = F(L);
  // Pushed before any replacement, so globals(t) answers the table that was in use until then.
  lua_getglobals(L4);
  if (!lua_isnull(L4, 1)) {
    luaL_checktype(L4, 1, LUA_TTABLE);
    ::lua_pushvalue(L, 1);
    lua_setglobals(L4);
  }
  return 1;
}

static int b_collectgarbage(::lua_State* L) {
  lua_setgcthreshold(F(L), luaL_opt_int(F(L), 1, 0));
  return 0;
}

static int b_gcinfo(::lua_State* L) {
  ::lua_pushnumber(L, lua_getgccount(F(L)));
  ::lua_pushnumber(L, lua_getgcthreshold(F(L)));
  return 2;
}

// The results of a chunk, one non-nil value when it gave none, or nil and
// the error's name.
static int passResults(::lua_State* L, int status, int oldtop) {
  if (status == 0) {
    // The caller took oldtop before running the chunk, so everything above it is a result.
    int n = lua_gettop(L) - oldtop;
    if (n > 0) return n;
    // A null userdata is not nil, which lets a script tell a chunk without results from a failed
    // one, whose first result is nil.
    lua_pushuserdata(F(L), nullptr);
    return 1;
  }
  ::lua_pushnil(L);
  ::lua_pushstring(L, errorNames[status]);
  return 2;
}

static int b_dostring(::lua_State* L) {
  lua_State* L4 = F(L);
  int oldtop = lua_gettop(L);
  size_t len;
  const char* s = luaL_check_lstr(L4, 1, &len);
  // The escape byte is the first byte of a precompiled chunk, so this check leaves only source
  // text to run.
  if (len > 0 && s[0] == '\x1b') lua_error(L4, "`dostring' cannot run pre-compiled code");
  // Without a second argument the source text itself serves as the chunk name.
  return passResults(L, lua_dobuffer(L4, s, len, luaL_opt_string(L4, 2, s)), oldtop);
}

// call(f, args [, options [, handler]]): f with the elements of args; the
// option x answers nil on an error instead of passing it on; a handler takes
// the place of _ERRORMESSAGE during the call.
static int b_call(::lua_State* L) {
  lua_State* L4 = F(L);
  const char* options = luaL_opt_string(L4, 3, "");
  luaL_checktype(L4, 2, LUA_TTABLE);
  int n = lua_getn(L4, 2);
  // Zero means that no handler was given; it can stand for that because stack indexes start at 1.
  int oldHandler = 0;
  if (!lua_isnull(L4, 4)) {
    lua_getglobal(L4, "_ERRORMESSAGE");
    oldHandler = lua_gettop(L);
    ::lua_pushvalue(L, 4);
    lua_setglobal(L4, "_ERRORMESSAGE");
  }
  // Taken after the old handler was saved, so the saved value lies below this mark and is not
  // counted among the results.
  int oldtop = lua_gettop(L);
  ::lua_pushvalue(L, 1);
  // The list may be longer than the stack space a C function starts with, so room is claimed
  // before its elements are pushed.
  luaL_checkstack(L4, n, "too many arguments");
  for (int i = 1; i <= n; i++) lua_rawgeti(L4, 2, i);
  // This is the Lua 4.0 call, which returns a status on failure, so the lines below run in either
  // case.
  int status = lua_call(L4, n, LUA_MULTRET);
  // The old handler is put back before the status is looked at, because both error branches leave
  // the function. Push and store cancel out, so the results above oldtop stay as they were.
  if (oldHandler) {
    ::lua_pushvalue(L, oldHandler);
    lua_setglobal(L4, "_ERRORMESSAGE");
  }
  if (status != 0) {
    if (std::strchr(options, 'x')) {
      ::lua_pushnil(L);
      return 1;
    }
    lua_error(L4, nullptr);  // passed on without another report
  }
  return lua_gettop(L) - oldtop;
}

static const ::luaL_Reg baseFunctions[] = {
    {"_ALERT", b_alert},
    {"_ERRORMESSAGE", b_errormessage},
    {"assert", b_assert},
    {"call", b_call},
    {"collectgarbage", b_collectgarbage},
    {"copytagmethods", b_copytagmethods},
    {"dostring", b_dostring},
    {"error", b_error},
    {"foreach", b_foreach},
    {"foreachi", b_foreachi},
    {"gcinfo", b_gcinfo},
    {"getglobal", b_getglobal},
    {"getn", b_getn},
    {"gettagmethod", b_gettagmethod},
    {"globals", b_globals},
    {"newtag", b_newtag},
    {"next", b_next},
    {"print", b_print},
    {"rawget", b_rawget},
    {"rawgettable", b_rawget},  // the older names, which Lua 4.0 still answers to
    {"rawset", b_rawset},
    {"rawsettable", b_rawset},
    {"setglobal", b_setglobal},
    {"settag", b_settag},
    {"settagmethod", b_settagmethod},
    {"sort", b_sort},
    {"tag", b_tag},
    {"tinsert", b_tinsert},
    {"tonumber", b_tonumber},
    {"tostring", b_tostring},
    {"tremove", b_tremove},
    {"type", b_type},
};

// Takes an explicit count, so the array needs no closing null entry. Each lua_setfield pops the
// function just pushed, which is why one free slot is enough for the whole loop.
void registerFunctions(::lua_State* L, const ::luaL_Reg* functions, size_t count) {
  room(L, 1);
  for (size_t i = 0; i < count; i++) {
    pushLibraryFunction(L, functions[i].func);
    lua_setfield(L, LUA_GLOBALSINDEX, functions[i].name);
  }
}

void lua_baselibopen(lua_State* L) {
  ::lua_State* L51 = S(L);
  // The count is computed from the array, so a new entry in baseFunctions is registered without a
  // change here.
  registerFunctions(L51, baseFunctions, sizeof baseFunctions / sizeof baseFunctions[0]);
  ::lua_pushstring(L51, "Lua 4.0.1");
  lua_setfield(L51, LUA_GLOBALSINDEX, "_VERSION");
}

}  // namespace lua4
