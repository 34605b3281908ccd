#include "script/lib/randomlib.h"

#include <cmath>
#include <cstdint>

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "shell/core/rand.h"

namespace {

const double kPi = 3.14159265358979323846;

// One draw in [0, 1): the largest draw gives 1 - 2^-31 or so, never 1.
double unitDraw() { return RAND_next() * 2.3283060e-10; }

int random_number(lua_State* L) {
  float high = 1.0f;
  float low = 0.0f;
  SCRIPT_getArgs(L, "ff", &high, &low);
  lua_pushnumber(L, static_cast<float>(low + (static_cast<double>(high) - low) * unitDraw()));
  return 1;
}

// The span |a - b| + 1 reaches 2^32 for the widest pair, so it is counted in
// 64 bits: in 32 it would wrap to 0 and the modulo would divide by zero.
int random_integer(lua_State* L) {
  int32_t a = 0;
  int32_t b = 1;
  SCRIPT_getArgs(L, "Ii", &a, &b);
  int64_t low = a < b ? a : b;
  int64_t high = a < b ? b : a;
  uint64_t span = static_cast<uint64_t>(high - low) + 1;
  lua_pushnumber(L, static_cast<float>(low + static_cast<int64_t>(RAND_next() % span)));
  return 1;
}

int random_seed(lua_State* L) {
  int32_t n = 0;
  SCRIPT_getArgs(L, "I", &n);
  RAND_seed(static_cast<uint32_t>(n));
  return 0;
}

int random_unitVector(lua_State* L) {
  double t = unitDraw() * kPi;
  double p = unitDraw() * 2.0 * kPi - kPi;
  SCRIPT_pushVectorXYZ(L, static_cast<float>(std::sin(t) * std::cos(p)), static_cast<float>(std::sin(t) * std::sin(p)),
                       static_cast<float>(std::cos(t)));
  return 1;
}

int random_xyUnitVector(lua_State* L) {
  double p = unitDraw() * 2.0 * kPi - kPi;
  SCRIPT_pushVectorXYZ(L, static_cast<float>(std::cos(p)), static_cast<float>(std::sin(p)), 0.0f);
  return 1;
}

const ScriptLibEntry kRandom[] = {
    {"number", random_number},
    {"integer", random_integer},
    {"seed", random_seed},
    {"unitVector", random_unitVector},
    {"xyUnitVector", random_xyUnitVector},
};

}  // namespace

void script_openRandomLib(lua_State* L) {
  SCRIPT_registerLibrary(L, "Random", kRandom, sizeof kRandom / sizeof kRandom[0]);
}
