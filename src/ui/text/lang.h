// String tables: every text the game shows is a UTF-16 string of a ".tdb"
// table, found by its numeric id. One table is the current one, the others
// are kept in load order; an id in none of them gives the fallback text
// "Error: String not Found". The module also converts between 8-bit and
// UTF-16 text for the interface. Main thread only.
//
// ".tdb" (little-endian): seven unread 32-bit words, int32 count at 28,
// int32 skip at 32, `skip` further 32-bit words, then `count` index entries
// {int32 id, int32 offset} and the string pool: UTF-16 strings ended by a 0
// unit, an entry's offset counting 16-bit units from the pool's start.
// A table is checked whole when it is loaded: count and skip must be 0 or
// more and fit the file, every offset must lie inside the pool and the
// string at it must end inside the pool (an odd-sized pool is cut to whole
// units). A table that does not hold together is refused.
#pragma once
#include <cstdint>

enum { LANG_TDB_HEADER = 36 };

// One loaded table: the whole file image and where its parts lie in it.
struct TextDatabase {
  uint8_t* image;           // the file's bytes (owned)
  uint32_t size;            // of the image
  const uint8_t* headerEnd; // image + 36
  const uint8_t* index;     // count entries of 8 bytes
  const char16_t* pool;     // the string pool
  int32_t count;
  uint32_t poolUnits;       // whole 16-bit units of the pool
  int32_t handle;           // the table's small number for scripts (1, 2, ...)
  TextDatabase* next;       // loaded tables, in load order
};

enum {
  LANG_F_STARTED = 0x1,
  LANG_F_FALLBACK = 0x2,
};

// Clears the state and registers the script library LANGUAGE.
void LANG_start();
// Makes the fallback text.
void LANG_initFallback();
// Frees every table and the fallback.
void LANG_shutdown();

// Loads a table: with `makeCurrent` set it replaces the current table (the
// old one is freed), else it is appended to the loaded tables. Null when the
// file cannot be read or does not hold together (nothing changes then; a
// damaged table is reported with one debug line naming the file and the
// offset).
TextDatabase* LANG_loadDatabase(const char* file, int32_t makeCurrent);
// Frees the current and the loaded tables; the fallback stays.
void LANG_unloadAll();
// The text of an id: the current table's first entry with it, else the first
// loaded table in load order that has it, else the fallback. Never null; the
// text stays valid until its table is unloaded.
// An id in no table, while some table is loaded, is named once (the first
// time it is asked for).
const char16_t* LANG_getString(int32_t id);
// The same for a text a data file asks for: a missing id is named with the
// file's line (`<what>: <file>:<line>: ...`).
const char16_t* LANG_getStringAt(int32_t id, const char* what, const char* file, int32_t line);

// New copies from the current memory pool (MEM_free them): each byte
// widened, or the low byte of each 16-bit unit. Null for a null text.
char16_t* LANG_toWide(const char* text);
char* LANG_toAscii(const char16_t* text);

// The language state's flags (LANG_F_*), the current table and the first
// loaded table.
uint32_t LANG_getFlags();
TextDatabase* LANG_getCurrent();
TextDatabase* LANG_getLoaded();

// Checks a file image and fills the table's view of it (image, size and the
// pointers; handle and next are left alone). 1 when it holds together; else
// 0 with the offset of the first field found wrong in `badOffset`.
int LANG_parseDatabase(uint8_t* image, uint32_t size, TextDatabase* out, uint32_t* badOffset);
// The text of an id in one table, null when the table has none.
const char16_t* LANG_findInDatabase(const TextDatabase* table, int32_t id);
