#include "world/loc/location.h"

namespace {

LocationBlock* g_current = nullptr;

}  // namespace

LocationBlock* BE_getCurrentLoc() { return g_current; }
