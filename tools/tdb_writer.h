// Writes string tables (".tdb"): seven unread 32-bit words, int32 count at
// 28, int32 skip at 32, `skip` zero words, the index of {int32 id, int32
// offset} and the string pool of UTF-16 strings ended by a 0 unit, each
// entry's offset counting 16-bit units from the pool's start. Entries keep
// their order (an id may repeat).
//
// Text source ("id<TAB>text" lines, UTF-8): blank lines and lines starting
// with "#" are skipped; in the text "\n" is a line break, "\t" a tab and
// "\\" a backslash.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TdbEntry {
  int32_t id;
  std::u16string text;
};

std::vector<uint8_t> TDB_write(const std::vector<TdbEntry>& entries, int32_t skip = 0);

// Damaged variants of a written table (at least one entry for the first two).
enum TdbDamage {
  TDB_OFFSET_PAST_POOL,   // the last entry's offset one unit past the pool
  TDB_UNTERMINATED_LAST,  // the pool's last 0 unit is cut off
  TDB_COUNT_TOO_LARGE,    // the count one entry more than the file holds
  TDB_NEGATIVE_SKIP,      // skip -1
};
std::vector<uint8_t> TDB_damage(std::vector<uint8_t> table, TdbDamage damage);

// Reads the text source into entries; 0 with the line and the reason in
// `error` when a line is malformed.
int TDB_fromText(const std::string& text, std::vector<TdbEntry>* out, std::string* error);

// UTF-8 to UTF-16 (code points above U+FFFF as surrogate pairs); 0 on a
// malformed sequence.
int TDB_utf8ToUtf16(const std::string& text, std::u16string* out);
