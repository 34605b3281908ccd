// The math library under the Lua 4.0 names. Angles are in degrees. Like
// every native function, these take and give 32-bit floats.
#include <cmath>
#include <cstdlib>

#include "script/lua4/luaint.h"

namespace lua4 {

// Gives scripts the usual mathematical functions, the `^` operator and the global PI. Most
// functions read their arguments through number(), compute in double and hand the answer to
// result(), which narrows it to a float and pushes it. lua_mathlibopen ties it together: it
// installs the operator's handler, registers the name table and sets PI. The random functions
// share the C library's one generator, so a seed set by a script affects every later draw from
// std::rand.
static const double kPi = 3.14159265358979323846;
static const double kRadiansPerDegree = kPi / 180.0;

static double number(::lua_State* L, int i) { return luaL_check_number(F(L), i); }

// Returns the count of values pushed, so a native function can end with it directly.
static int result(::lua_State* L, double r) {
  ::lua_pushnumber(L, toFloat(r));
  return 1;
}

static int m_sin(::lua_State* L) { return result(L, std::sin(number(L, 1) * kRadiansPerDegree)); }
static int m_cos(::lua_State* L) { return result(L, std::cos(number(L, 1) * kRadiansPerDegree)); }
static int m_tan(::lua_State* L) { return result(L, std::tan(number(L, 1) * kRadiansPerDegree)); }
// The inverse functions divide by the factor to turn radians back into degrees: asin(1) is pi/2,
// which becomes 90. An argument outside -1 to 1 makes std::asin give NaN.
static int m_asin(::lua_State* L) { return result(L, std::asin(number(L, 1)) / kRadiansPerDegree); }
static int m_acos(::lua_State* L) { return result(L, std::acos(number(L, 1)) / kRadiansPerDegree); }
static int m_atan(::lua_State* L) { return result(L, std::atan(number(L, 1)) / kRadiansPerDegree); }
static int m_atan2(::lua_State* L) {
  // The first argument is y and the second x; both signs pick the quadrant, so (1, -1) gives 135.
  return result(L, std::atan2(number(L, 1), number(L, 2)) / kRadiansPerDegree);
}
static int m_abs(::lua_State* L) { return result(L, std::fabs(number(L, 1))); }
static int m_ceil(::lua_State* L) { return result(L, std::ceil(number(L, 1))); }
static int m_floor(::lua_State* L) { return result(L, std::floor(number(L, 1))); }
// std::fmod keeps the sign of the dividend: mod(-7, 3) is -1, not 2.
static int m_mod(::lua_State* L) { return result(L, std::fmod(number(L, 1), number(L, 2))); }
static int m_sqrt(::lua_State* L) { return result(L, std::sqrt(number(L, 1))); }
static int m_log(::lua_State* L) { return result(L, std::log(number(L, 1))); }
static int m_log10(::lua_State* L) { return result(L, std::log10(number(L, 1))); }
static int m_exp(::lua_State* L) { return result(L, std::exp(number(L, 1))); }
static int m_deg(::lua_State* L) { return result(L, number(L, 1) / kRadiansPerDegree); }
static int m_rad(::lua_State* L) { return result(L, number(L, 1) * kRadiansPerDegree); }

static int m_frexp(::lua_State* L) {
  int e = 0;
  // The count from result() is ignored because a second value follows: 8 gives 0.5, then the
  // exponent 4.
  result(L, std::frexp(number(L, 1), &e));
  ::lua_pushnumber(L, e);
  return 2;
}

static int m_ldexp(::lua_State* L) { return result(L, std::ldexp(number(L, 1), luaL_check_int(F(L), 2))); }

static int extreme(::lua_State* L, bool wantMax) {
  int n = lua_gettop(L);
  if (n < 1) luaL_argerror(F(L), 1, "value expected");
  // The first argument seeds the search, so max(3, 7, 5) goes from 3 to 7 and stays there.
  double best = number(L, 1);
  for (int i = 2; i <= n; i++) {
    double d = number(L, i);
    if (wantMax ? d > best : d < best) best = d;
  }
  return result(L, best);
}

static int m_min(::lua_State* L) { return extreme(L, false); }
static int m_max(::lua_State* L) { return extreme(L, true); }

// random(): [0, 1); random(u): an integer in [1, u]; random(l, u): in [l, u].
static int m_random(::lua_State* L) {
  lua_State* L4 = F(L);
  // The remainder turns a draw of RAND_MAX into 0, which keeps r below 1, so the floors below
  // cannot step past the upper bound.
  double r = static_cast<double>(std::rand() % RAND_MAX) / static_cast<double>(RAND_MAX);
  switch (lua_gettop(L)) {
    case 0: return result(L, r);
    case 1: {
      int u = luaL_check_int(L4, 1);
      if (u < 1) luaL_argerror(L4, 1, "interval is empty");
      // With u = 6, r = 0.5 gives floor(3.0) + 1 = 4.
      return result(L, std::floor(r * u) + 1);
    }
    case 2: {
      int l = luaL_check_int(L4, 1);
      int u = luaL_check_int(L4, 2);
      if (l > u) luaL_argerror(L4, 2, "interval is empty");
      // The width is computed in double because u - l + 1 can overflow an int. For -2 to 2 it is
      // 5, and r = 0.9 gives floor(4.5) - 2 = 2.
      return result(L, std::floor(r * (static_cast<double>(u) - l + 1)) + l);
    }
    default: lua_error(L4, "wrong number of arguments");
  }
}

static int m_randomseed(::lua_State* L) {
  std::srand(static_cast<unsigned int>(luaL_check_int(F(L), 1)));
  return 0;
}

static const ::luaL_Reg mathFunctions[] = {
    {"abs", m_abs},     {"acos", m_acos},     {"asin", m_asin},     {"atan", m_atan},
    {"atan2", m_atan2}, {"ceil", m_ceil},     {"cos", m_cos},       {"deg", m_deg},
    {"exp", m_exp},     {"floor", m_floor},   {"frexp", m_frexp},   {"ldexp", m_ldexp},
    {"log", m_log},     {"log10", m_log10},   {"max", m_max},       {"min", m_min},
    {"mod", m_mod},     {"rad", m_rad},       {"random", m_random}, {"randomseed", m_randomseed},
    {"sin", m_sin},     {"sqrt", m_sqrt},     {"tan", m_tan},
};

// The pow tag method of numbers: Lua 4.0's `^` means nothing without it.
static int m_pow(::lua_State* L) {
  lua_State* L4 = F(L);
  return result(L, std::pow(static_cast<double>(luaL_check_number(L4, 1)),
                            static_cast<double>(luaL_check_number(L4, 2))));
}

void lua_mathlibopen(lua_State* L) {
  ::lua_State* L51 = S(L);
  // Pushed first, since lua_settagmethod takes the handler from the top of the stack.
  pushFunction51(L51, m_pow);
  lua_settagmethod(L, LUA_TNUMBER, "pow");
  registerFunctions(L51, mathFunctions, sizeof mathFunctions / sizeof mathFunctions[0]);
  ::lua_pushnumber(L51, toFloat(kPi));
  lua_setfield(L51, LUA_GLOBALSINDEX, "PI");
}

}  // namespace lua4
