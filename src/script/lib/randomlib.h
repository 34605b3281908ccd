// The script library Random over the shell's shared generator (RAND_next):
//   number([high [, low]])  low + (high - low) x u, high 1 and low 0 by default
//   integer(a [, b])        an integer from min(a, b) to max(a, b), b 1 by default
//   seed(n)                 seeds the generator with n as an integer
//   unitVector()            a random direction (a script vector)
//   xyUnitVector()          a random direction in the xy plane
// u is one 32-bit draw scaled into [0, 1).
#pragma once
#include "script/lua4/lua4.h"

// Registers the library (lock held).
void script_openRandomLib(lua_State* L);
