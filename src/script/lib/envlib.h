// The environment's path variables as the script table `Global.Environment`.
//
// `Environment` is a userdata of a tag of its own whose gettable and settable
// tag methods read and write the variables:
//   Environment.NAME            the variable's value, nil when there is none
//   Environment.NAME = "text"   sets it (a number is taken as its text)
//   Environment.NAME = nil      removes it
//   Environment.makeTable()     a new table {NAME = value} of every variable
// Names match without regard to case. A refused change raises
// "error '<result code name>', adding value." (or "deleting").
#pragma once
#include "script/lua4/lua4.h"

// Makes the tag and stores the userdata in `Global` (lock held).
void script_openEnvironment(lua_State* L);
// The name of an ENV_* result code ("ENV_OK" ... "ENVERROR_CANT_FIND_VAR"),
// "ENVERROR_UNKNOWN" for other numbers.
const char* script_envResultName(int code);
