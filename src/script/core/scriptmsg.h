// The message bridge: scripts declare, handle and send the engine's named
// messages through the library Msg (addHandler, removeHandler, send, add,
// remove).
//
// A script handler is a function, called with the message's name and its
// arguments, or a table, whose method named after the message is called. It
// is held by a weak reference: a handler that nothing else keeps alive stops
// receiving messages once it is collected, and its engine handler goes at the
// next delivery. Each script handler is one engine handler of the message:
// SCRIPT_msgDispatch with the handler's reference as its user word.
//
// A handler added to a message no one declared waits for one declared or
// sent later: a level may listen ahead for a later segment's messages. It is
// named, at the line that added it and once, only when it can no longer
// run, its message never declared or sent while it was in place: when it is
// removed, when its function went with its location's scripts (a freed
// segment, the level's end) or when the state closes.
//
// Arguments reach script handlers by the message's script format ("=ei": an
// entity and an integer), else by the parameter codes (integers and floats as
// numbers, pointers as userdata).
//
// What scripts may not do: send a message the shell owns (MSG_SHELL_OWN) or
// one that carries an allocated block (freed after delivery), remove a message
// the shell owns, or hand a deferred message a pointer into script memory
// (texts, vectors, matrices, userdata): such sends raise a script error.
// Message names and formats that scripts give are copied into memory that
// lives as long as the program, since the message registry keeps them.
#pragma once
#include "script/lua4/lua4.h"
#include "shell/msg/msg.h"

// Gives a declared message its script format (a copy) when it has none yet;
// null when the message is not declared.
MsgHandle SCRIPT_setMessageFormat(const char* name, const char* format);
// The engine handler behind every script handler; returns 0.
int SCRIPT_msgDispatch(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
// Removes every script handler of the named message, their engine handlers
// and their references, as Msg.removeHandler would one by one; the message
// stays declared. For an owner that goes (a freed location), whatever its
// script removed or left.
void SCRIPT_releaseMessageHandlers(const char* name);
// For the owner of scripts that went (a freed location, the level at its
// end), once their functions were collected: a handler added to a message
// no one had declared whose function is gone can no longer run. Where its
// message was never declared or sent while it was in place, it is named at
// the line that added it, once, with a declared name near its message's
// when there is one (a likely slip). Its engine handler goes at the next
// delivery, as any collected handler's does.
void SCRIPT_nameLostHandlers();

// Internal to the script area.
void script_openMsgLib(lua_State* L);
// Removes every script handler's engine handler and its reference (before
// the state closes); a handler added to a message no one declared or sent
// while it was in place is named with the line that added it.
void script_closeMsg(lua_State* L);
