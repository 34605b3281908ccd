// Spawn-manager command lists: a short text of one command per line (a .spm
// file or an array of strings in the level script), run one entry a frame by
// a spawn-point manager. A command that is not done stays current and runs
// again next frame; lines beginning with "!" are script text run when
// reached. Words of a command line are separated by runs of blanks, tabs,
// quotes, parentheses and commas; "//" and "--" lines and unknown first words
// do nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/lua4/lua4.h"

struct EntityRec;
struct SpmList;

// One argument of an entry, typed by its command row: strings are owned.
enum : uint8_t { SPM_ARG_NONE = 0, SPM_ARG_INT = 1, SPM_ARG_FLOAT = 2, SPM_ARG_STRING = 3 };
struct SpmArg {
  uint8_t type;  // what was read into it (none when the word was missing)
  int32_t i;
  float f;
  char* s;
};
enum : int32_t { SPM_ARGS = 4 };

// What an argument's number can mean, checked when a line is read: a spawn
// count from 0 (which spawns one) to SPM_MAX_SPAWN_COUNT, a time in seconds,
// never negative, or a live count a wait wants the group to go below, from 1
// (no group's count goes below 0, and a wait for that would never end), or
// a group limit, from 1 (a group of 0 or fewer is always full: no enemy would
// come and the arena waiting for its wave would never clear). A line with a
// number outside does nothing.
enum : uint8_t {
  SPM_RANGE_ANY = 0,
  SPM_RANGE_COUNT = 1,
  SPM_RANGE_TIME = 2,
  SPM_RANGE_BELOW = 3,
  SPM_RANGE_LIMIT = 4
};
// A wave larger than any the game's data asks for by far, still one a player
// can fight to its end: a spawn line's wave is waited for before the list
// goes on, so a count beyond it (a damaged number) would hold the list, and
// the arena waiting for it, for ever.
enum : int32_t { SPM_MAX_SPAWN_COUNT = 1000 };

// A row of the command table: the handler answers non-zero when done; it
// reads the list's wait count (0 on the command's first run).
struct SpmCommand {
  const char* name;  // matched without regard to case
  int (*handler)(EntityRec* manager, const SpmArg* args, const SpmList* list);
  uint8_t types[SPM_ARGS];
  uint8_t ranges[SPM_ARGS];  // SPM_RANGE_*
  // How many of the first arguments a line must give: without one the line
  // would read 0 or an empty word where the command needs a value, and does
  // nothing instead. The others read 0 (or nothing) when missing.
  uint8_t needs;
};

struct SpmEntry {
  char* text;                 // a script line's own copy (with the "!"); else null
  const SpmCommand* command;  // null for a script line
  SpmArg args[SPM_ARGS];
  int32_t line;  // its line in the file (from 1), or its element of a script array
  int32_t named;  // what its command cannot do was named (once for the entry)
};

struct SpmList {
  int32_t count;
  int32_t cursor;
  int32_t finished;
  int32_t waitCount;
  SpmEntry* entries;
  char* path;  // the file as it was named, own copy; null for a script array
};

// A copy of n bytes of the text, terminated (null for null text or no
// memory); freed with std::free.
char* SPM_copyText(const char* text, size_t n);

// The module's command table (the rows stay the caller's).
void SPM_setCommandTable(const SpmCommand* rows, int32_t count);
void SPM_clearCommandTable();

// The next word of the text into out (cleared first; words are kept whole);
// the position after it, or null when the text holds no further word.
const char* SPM_nextToken(std::string& out, const char* text);

// Fills one entry from one line (its end is the end of the text). A line
// with a number outside its argument's range, a word where a number is
// wanted, or without an argument its command needs is dropped: the entry
// does nothing (a nop), 0 is answered and `why`, when given, says what. A
// line with words past the last argument its command takes is kept without
// them: 1 is answered and `why` says which word is not read. Otherwise `why`
// is left empty.
int SPM_parseLine(SpmEntry* entry, const char* line, std::string* why = nullptr);
// A new list from a file: null when it is missing or empty. One line names
// the file when it is not loaded, and each line of it that names no command.
SpmList* SPM_loadList(const char* path);
// A new list from a text (one entry per line that holds anything but white
// space); null when it holds none. With `path`, a line naming no command
// (it does nothing), a line dropped or cut short as SPM_parseLine says, is
// said with the file and its line number.
SpmList* SPM_listFromText(const char* text, int32_t size, const char* path = nullptr);
// A new list with one entry per element 1..n of the script array at the
// stack index; null for no element. Lock held.
SpmList* SPM_listFromScript(lua_State* L, int index);
// Names what the list's current entry cannot do, with the list's file and
// the entry's line (`spawn list: <file>:<line>: <message>`), or the element
// of a script array.
void SPM_reportAtEntry(const SpmList* list, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Runs the current entry once for the manager; the run-on word the manager
// keeps is the handlers' business. Always 1.
int SPM_runList(EntityRec* manager, SpmList* list);
void SPM_resetList(SpmList* list);
void SPM_freeList(SpmList* list);
