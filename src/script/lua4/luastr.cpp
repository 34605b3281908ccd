// The string library under the Lua 4.0 names. Numbers given where text is
// expected become text the language's way ("%.8g"). The pattern functions
// (strfind, gsub) are in luapattern.cpp. A function that makes, copies or
// scans text charges its bytes to the budget of the call running; one that
// makes a long text charges it before making it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "script/lua4/luaint.h"

namespace lua4 {

// What format costs beside its gate and its bytes: the conversions and the
// text's interning.
constexpr int64_t kFormatWeight = 40;

// A position counted from the end when negative.
static long relative(long pos, size_t len) { return pos >= 0 ? pos : static_cast<long>(len) + pos + 1; }

static int s_strlen(::lua_State* L) {
  size_t len;
  luaL_check_lstr(F(L), 1, &len);
  ::lua_pushnumber(L, static_cast<double>(len));
  return 1;
}

static int s_strsub(::lua_State* L) {
  lua_State* L4 = F(L);
  size_t len;
  const char* s = luaL_check_lstr(L4, 1, &len);
  long start = relative(luaL_check_int(L4, 2), len);
  long end = relative(luaL_opt_int(L4, 3, -1), len);
  if (start < 1) start = 1;
  if (end > static_cast<long>(len)) end = static_cast<long>(len);
  if (start <= end) {
    chargeBytes(L, static_cast<uint64_t>(end - start + 1));
    ::lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
  } else
    ::lua_pushstring(L, "");
  return 1;
}

static int mapCase(::lua_State* L, int (*convert)(int)) {
  size_t len;
  const char* s = luaL_check_lstr(F(L), 1, &len);
  chargeBuilt(L, len);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < len; i++) luaL_addchar(&b, static_cast<char>(convert(static_cast<unsigned char>(s[i]))));
  luaL_pushresult(&b);
  return 1;
}

static int s_strlower(::lua_State* L) {
  return mapCase(L, [](int c) { return std::tolower(c); });
}
static int s_strupper(::lua_State* L) {
  return mapCase(L, [](int c) { return std::toupper(c); });
}

static int s_strchar(::lua_State* L) {
  lua_State* L4 = F(L);
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    int c = luaL_check_int(L4, i);
    if (static_cast<unsigned char>(c) != c) luaL_argerror(L4, i, "invalid value");
    luaL_addchar(&b, static_cast<char>(c));
  }
  luaL_pushresult(&b);
  return 1;
}

static int s_strrep(::lua_State* L) {
  lua_State* L4 = F(L);
  size_t len;
  const char* s = luaL_check_lstr(L4, 1, &len);
  int n = luaL_check_int(L4, 2);
  if (n > 0) chargeBuilt(L, static_cast<uint64_t>(len) * static_cast<uint64_t>(n));
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (n-- > 0) luaL_addlstring(&b, s, len);
  luaL_pushresult(&b);
  return 1;
}

static int s_strbyte(::lua_State* L) {
  lua_State* L4 = F(L);
  size_t len;
  const char* s = luaL_check_lstr(L4, 1, &len);
  long pos = relative(luaL_opt_int(L4, 2, 1), len);
  if (pos < 1 || static_cast<size_t>(pos) > len) luaL_argerror(L4, 2, "out of range");
  ::lua_pushnumber(L, static_cast<unsigned char>(s[pos - 1]));
  return 1;
}

// ---------------------------------------------------------------------------
// format

enum { FORMAT_ITEM = 512, FORMAT_CONVERSION = 20 };

// Copies one conversion ("%", flags, width and precision of two digits at
// most, the letter) into conversion; answers the letter's position.
static const char* scanConversion(lua_State* L, const char* p, char* conversion) {
  const char* start = p;
  while (*p && std::strchr("-+ #0", *p)) p++;
  if (p - start > 5) lua_error(L, "invalid format (repeated flags)");
  if (std::isdigit(static_cast<unsigned char>(*p))) p++;
  if (std::isdigit(static_cast<unsigned char>(*p))) p++;
  if (*p == '.') {
    p++;
    if (std::isdigit(static_cast<unsigned char>(*p))) p++;
    if (std::isdigit(static_cast<unsigned char>(*p))) p++;
  }
  if (std::isdigit(static_cast<unsigned char>(*p))) lua_error(L, "invalid format (width or precision too long)");
  size_t n = static_cast<size_t>(p - start) + 1;  // with the letter
  if (n + 2 > FORMAT_CONVERSION) lua_error(L, "invalid format (too long)");
  conversion[0] = '%';
  std::memcpy(conversion + 1, start, n);
  conversion[n + 1] = 0;
  return p;
}

static void addQuoted(luaL_Buffer* b, const char* s, size_t len) {
  luaL_addchar(b, '"');
  for (size_t i = 0; i < len; i++) {
    switch (s[i]) {
      case '"':
      case '\\':
      case '\n':
        luaL_addchar(b, '\\');
        luaL_addchar(b, s[i]);
        break;
      case '\0': luaL_addlstring(b, "\\000", 4); break;
      default: luaL_addchar(b, s[i]);
    }
  }
  luaL_addchar(b, '"');
}

static unsigned int toUnsigned(double d) {
  if (d >= 4294967295.0) return 0xFFFFFFFFu;
  if (d >= 0) return static_cast<unsigned int>(d);
  return static_cast<unsigned int>(toInt(d));
}

static int s_format(::lua_State* L) {
  lua_State* L4 = F(L);
  int arg = 1;
  const char* p = luaL_check_string(L4, arg);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  size_t whole = 0;  // bytes of long texts added whole (copied, not built)
  while (*p) {
    if (*p != '%') {
      luaL_addchar(&b, *p++);
      continue;
    }
    if (*++p == '%') {
      luaL_addchar(&b, *p++);
      continue;
    }
    char conversion[FORMAT_CONVERSION];
    char item[FORMAT_ITEM];
    item[0] = 0;
    p = scanConversion(L4, p, conversion);
    arg++;
    switch (*p++) {
      case 'c':
      case 'd':
      case 'i': std::snprintf(item, sizeof item, conversion, luaL_check_int(L4, arg)); break;
      case 'o':
      case 'u':
      case 'x':
      case 'X': std::snprintf(item, sizeof item, conversion, toUnsigned(luaL_check_number(L4, arg))); break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': std::snprintf(item, sizeof item, conversion, static_cast<double>(luaL_check_number(L4, arg))); break;
      case 'q': {
        size_t len;
        const char* s = luaL_check_lstr(L4, arg, &len);
        addQuoted(&b, s, len);
        continue;
      }
      case 's': {
        size_t len;
        const char* s = luaL_check_lstr(L4, arg, &len);
        if (!std::strchr(conversion, '.') && len >= 100) {
          // Long texts go in whole rather than through the item buffer.
          ::lua_pushvalue(L, arg);
          luaL_addvalue(&b);
          whole += len;
          continue;
        }
        std::snprintf(item, sizeof item, conversion, s);
        break;
      }
      default: lua_error(L4, "invalid option in `format'");
    }
    luaL_addlstring(&b, item, std::strlen(item));
  }
  luaL_pushresult(&b);
  chargeWork(L, kFormatWeight);
  chargeBuilt(L, lua_objlen(L, -1) - whole);
  chargeBytes(L, whole);
  return 1;
}

static const ::luaL_Reg stringFunctions[] = {
    {"ascii", s_strbyte},  // the older name of strbyte
    {"format", s_format},   {"gsub", patternGsub},       {"strbyte", s_strbyte},   {"strchar", s_strchar},
    {"strfind", patternFind}, {"strlen", s_strlen},   {"strlower", s_strlower}, {"strrep", s_strrep},
    {"strsub", s_strsub},   {"strupper", s_strupper},
};

void lua_strlibopen(lua_State* L) {
  registerFunctions(S(L), stringFunctions, sizeof stringFunctions / sizeof stringFunctions[0]);
}

}  // namespace lua4
