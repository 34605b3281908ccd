/*
 * Keeps the string tables in memory and answers text ids from them. A load reads the whole file
 * into one block, LANG_parseDatabase checks it once, and the table then points into that block, so
 * a lookup checks nothing again and returns a pointer instead of a copy. The tables, the fallback
 * text and the ids already named as missing all live in g_lang. LANG_start wipes that state, the
 * fallback included, so LANG_initFallback has to come after it.
 */
#include "ui/text/lang.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/core/bytes.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "ui/text/langlib.h"

namespace {

const char kFallbackText[] = "Error: String not Found";
// Answered before the fallback is made, so that the answer is never null.
const char16_t kStaticFallback[] = u"Error: String not Found";

struct LangState {
  TextDatabase* current;
  TextDatabase* loaded;  // load order
  char16_t* fallback;
  uint32_t flags;
  int32_t nextHandle;
  std::vector<int32_t> missed;  // the ids named as in no table, each once
};

LangState g_lang;

// The image and the record are two allocations. The index and the pool point into the image, so
// every text handed out from this table ends with it.
void freeTable(TextDatabase* table) {
  if (!table) return;
  MEM_free(table->image);
  MEM_free(table);
}

void freeTables() {
  freeTable(g_lang.current);
  g_lang.current = nullptr;
  while (TextDatabase* t = g_lang.loaded) {
    // The list moves on before the table is freed, because the link to the next one lies inside
    // it.
    g_lang.loaded = t->next;
    freeTable(t);
  }
}

// The whole file; null when it cannot be read.
uint8_t* readFile(const char* file, uint32_t* size) {
  *size = 0;
  FileRecord* f = FILE_open(file, 0);
  if (!f) return nullptr;
  const uint32_t n = FILE_getSize(f);
  // An empty file still gets one byte, so a null result means only a failure. The parser then
  // refuses it, as its size of 0 is below the header's 36 bytes.
  auto* data = static_cast<uint8_t*>(MEM_alloc(n ? n : 1, 0));
  // A short read counts as a failure: a partly filled image is never handed on.
  if (data && FILE_read(f, data, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) {
    MEM_free(data);
    data = nullptr;
  }
  FILE_close(f);
  if (data) *size = n;
  return data;
}

}  // namespace

int LANG_parseDatabase(uint8_t* image, uint32_t size, TextDatabase* out, uint32_t* badOffset) {
  uint32_t scratch = 0;
  if (!badOffset) badOffset = &scratch;
  *badOffset = 0;
  if (!image || size < LANG_TDB_HEADER) {
    *badOffset = size;
    return 0;
  }
  const int32_t count = static_cast<int32_t>(BYTES_getU32(image + 28));
  const int32_t skip = static_cast<int32_t>(BYTES_getU32(image + 32));
  // The sum is made in 64 bits, so that a huge skip cannot wrap round and seem to fit the file.
  if (skip < 0 || LANG_TDB_HEADER + 4ull * static_cast<uint32_t>(skip) > size) {
    *badOffset = 32;
    return 0;
  }
  const uint64_t indexAt = LANG_TDB_HEADER + 4ull * static_cast<uint32_t>(skip);
  if (count < 0 || indexAt + 8ull * static_cast<uint32_t>(count) > size) {
    *badOffset = 28;
    return 0;
  }
  const uint64_t poolAt = indexAt + 8ull * static_cast<uint32_t>(count);
  const uint32_t poolUnits = static_cast<uint32_t>((size - poolAt) / 2);
  const uint8_t* pool = image + poolAt;
  // The last 0 unit of the pool: a string starting at or before it ends
  // inside the pool.
  int64_t lastZero = -1;
  for (int64_t u = static_cast<int64_t>(poolUnits) - 1; u >= 0; --u)
    if (BYTES_getU16(pool + 2 * u) == 0) {
      lastZero = u;
      break;
    }
  const uint8_t* index = image + indexAt;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t offset = static_cast<int32_t>(BYTES_getU32(index + 8 * i + 4));
    // With a pool of the units H, i, 0, A the last 0 is at 2: offsets 0 to 2 pass and 3 is
    // refused. Without a 0 unit lastZero stays -1 and any entry fails, while a table of no entries
    // still passes.
    if (offset < 0 || offset > lastZero) {
      *badOffset = static_cast<uint32_t>(indexAt + 8ull * i + 4);
      return 0;
    }
  }
  // The table is filled only after all checks, so a refused image leaves it untouched.
  out->image = image;
  out->size = size;
  out->headerEnd = image + LANG_TDB_HEADER;
  out->index = index;
  out->pool = reinterpret_cast<const char16_t*>(pool);
  out->count = count;
  out->poolUnits = poolUnits;
  return 1;
}

// A linear scan in file order, so the first of two entries with the same id wins. It relies on the
// offsets having passed LANG_parseDatabase.
const char16_t* LANG_findInDatabase(const TextDatabase* table, int32_t id) {
  const uint8_t* entry = table->index;
  const uint32_t wanted = static_cast<uint32_t>(id);
  for (int32_t i = 0; i < table->count; ++i, entry += 8)
    if (BYTES_getU32(entry) == wanted) return table->pool + BYTES_getU32(entry + 4);
  return nullptr;
}

void LANG_start() {
  // The old tables and fallback are freed before the state is overwritten, since g_lang holds the
  // pointers needed to free them.
  freeTables();
  if (g_lang.fallback) MEM_free(g_lang.fallback);
  g_lang = LangState();
  g_lang.flags = LANG_F_STARTED;
  // Handles start at 1 because LANGUAGE.loadDatabase gives scripts 0 for a failed load.
  g_lang.nextHandle = 1;
  LANG_registerScriptLib();
}

// A second call keeps the existing copy. If the copy cannot be made the flag stays clear and
// kStaticFallback goes on answering.
void LANG_initFallback() {
  if (g_lang.fallback) return;
  g_lang.fallback = LANG_toWide(kFallbackText);
  if (g_lang.fallback) g_lang.flags |= LANG_F_FALLBACK;
}

void LANG_shutdown() {
  freeTables();
  if (g_lang.fallback) MEM_free(g_lang.fallback);
  g_lang = LangState();
}

TextDatabase* LANG_loadDatabase(const char* file, int32_t makeCurrent) {
  if (!file) return nullptr;
  uint32_t size = 0;
  uint8_t* image = readFile(file, &size);
  if (!image) {
    FILE_reportUnreadable("string table", file);
    return nullptr;
  }
  // The zero fill matters: the parser leaves `next` alone, and the append below needs it null to
  // end the list.
  auto* table = static_cast<TextDatabase*>(MEM_alloc(sizeof(TextDatabase), MEM_ZERO_FILL));
  if (!table) {
    MEM_free(image);
    return nullptr;
  }
  uint32_t bad = 0;
  if (!LANG_parseDatabase(image, size, table, &bad)) {
    DEBUG_print(0, 0, "LANG: %s refused: damaged at offset %u\n", file, bad);
    FILE_reportNotLoaded("string table", file, "damaged at offset %u", bad);
    MEM_free(image);
    MEM_free(table);
    return nullptr;
  }
  // The number is taken only once the table is accepted, so a refused file uses none up.
  table->handle = g_lang.nextHandle++;
  if (makeCurrent) {
    // The old table goes only now that the new one is ready. Texts fetched from the old one are
    // invalid from here on.
    freeTable(g_lang.current);
    g_lang.current = table;
  } else {
    TextDatabase** at = &g_lang.loaded;
    while (*at) at = &(*at)->next;
    *at = table;
  }
  return table;
}

// The handle counter and the list of missed ids are kept: later tables get new numbers, and an id
// already named is not named again.
void LANG_unloadAll() { freeTables(); }

const char16_t* LANG_getString(int32_t id) { return LANG_getStringAt(id, nullptr, nullptr, 0); }

const char16_t* LANG_getStringAt(int32_t id, const char* what, const char* file, int32_t line) {
  if (g_lang.current)
    if (const char16_t* text = LANG_findInDatabase(g_lang.current, id)) return text;
  for (const TextDatabase* t = g_lang.loaded; t; t = t->next)
    if (const char16_t* text = LANG_findInDatabase(t, id)) return text;
  // Before any table is loaded every id is missing: nothing is named then.
  if ((g_lang.current || g_lang.loaded) &&
      std::find(g_lang.missed.begin(), g_lang.missed.end(), id) == g_lang.missed.end()) {
    // Remembering the id keeps a text that is asked for every frame from being reported every
    // frame.
    g_lang.missed.push_back(id);
    if (file)
      FILE_reportAtLine(what, file, line, "the text id %d is in no loaded string table; \"%s\" is shown",
                        static_cast<int>(id), kFallbackText);
    else
      DEBUG_output("string tables: the text id %d is in none of them; \"%s\" is shown", static_cast<int>(id),
                   kFallbackText);
  }
  return g_lang.fallback ? g_lang.fallback : kStaticFallback;
}

char16_t* LANG_toWide(const char* text) {
  if (!text) return nullptr;
  // The size is that of the text and its ending 0 in 16-bit units: "abc" gives 2 * 3 + 2 = 8
  // bytes.
  return STR_toWide(text, nullptr, 2u * static_cast<uint32_t>(std::strlen(text)) + 2u);
}

char* LANG_toAscii(const char16_t* text) {
  if (!text) return nullptr;
  const int32_t n = STR_lenW(text);
  auto* out = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(n) + 1, 0));
  if (!out) return nullptr;
  // Only characters up to 0xFF survive: the unit 0x0141 becomes 0x41, the letter A.
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
  out[n] = 0;
  return out;
}

uint32_t LANG_getFlags() { return g_lang.flags; }
TextDatabase* LANG_getCurrent() { return g_lang.current; }
TextDatabase* LANG_getLoaded() { return g_lang.loaded; }
