// The scripted-event system's side of the script language: the script library
// SE (deleteEvent, runEvent, global, setGlobal) and the commands that call
// into scripts (luaCall, luaSet).
#pragma once
#include <cstdint>

#include "script/se/command.h"

// Registers the library SE when the script state exists.
void se_registerLibrary();

// luaCall: calls a global script function with the remaining arguments, or a
// method of an entity's script object (the entity given, or found by the text
// when no global function has that name) with the object as self.
void se_luaCall(const SeArg* args, int32_t count);
// luaSet: sets the named field of the entity's script object to the number.
// Public: modules above call it to set a script entity's field (E, S, F args).
void SE_cmdLuaSet(const SeArg* args, int32_t count);
