// Placeholder until the script core is in this tree: no library is
// registered and the commands that call scripts do nothing.
#include "script/se/selib.h"

void se_registerLibrary() {}
void se_luaCall(const SeArg*, int32_t) {}
void se_luaSet(const SeArg*, int32_t) {}
