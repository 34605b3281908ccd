// Game flags: named, typed values (bool, int, float) through which levels and
// scripts remember the player's progress. Every flag is declared once, by the
// start-up scripted event "$(SE)/flags.se" (flag.create for each, then
// flag.createEnd); from then on the set is fixed and each flag is addressed by
// its index, which scripted events reach through the enumeration `flag`.
// Native code reads and sets flags by name; the values travel in the save
// packet FLAG. Main thread only.
#pragma once
#include <cstdint>

struct SavePacketRecord;
struct SaveRestoreRecord;
struct SeCommandDef;

enum : int32_t {
  FLAG_TYPE_BOOL = 0,
  FLAG_TYPE_INT = 1,
  FLAG_TYPE_FLOAT = 2,
  FLAG_NAME_CHARS = 32,  // the name with its terminator
  FLAG_COMMAND_COUNT = 27,
};

struct FlagRecord {
  int32_t type;  // FLAG_TYPE_*, any integer is kept
  char name[FLAG_NAME_CHARS];
  uint32_t defaultValue;  // an integer, or a float's bits for float flags
  uint32_t value;         // read by the type as an integer or a float's bits
};

// Start-up: clears the state and creates the creation pool "IV_FLAG_DATA".
void FLAG_create();
// Registers the 27 "flag." commands and the enumeration `flagType`.
void FLAG_registerCommands();
// Destroys the creation pool if it is still there; the commands count as not
// registered.
void FLAG_shutdown();
// Clears the state (the flag table goes).
void FLAG_clear();

// The value word of the first flag of that name (any case) as an integer; 0
// when no flag has the name.
int32_t FLAG_getValue(const char* name);
// The first flag of that name := 1 when `on` is nonzero, else 0, whatever its
// type; nothing for an unknown name.
void FLAG_setBool(const char* name, int32_t on);
// Every flag's value := its default (types 0 to 2 only).
void FLAG_resetAll();

// The FLAG packet: the count, then per flag its type, value word, name length
// and name, each entry padded to 4 bytes from the start of the data. The
// writer answers 0 when its data cannot be allocated; the reader applies the
// entries whose name matches a flag, and only when every entry lies inside the
// packet, then has the enemy difficulty derived again; it answers 2.
int FLAG_packetWrite(SavePacketRecord* packet);
int FLAG_packetRead(SaveRestoreRecord* packet);

// The flags after flag.createEnd (none before), for the save and the tests.
int32_t FLAG_count();
const FlagRecord* FLAG_get(int32_t index);

// The command rows, under the prefix "flag.".
extern const SeCommandDef FLAG_commands[FLAG_COMMAND_COUNT];
