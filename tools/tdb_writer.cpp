/*
 * Turns tab-separated text into string table entries, entries into the bytes of a table, and a
 * finished table into a deliberately broken one. TDB_fromText unescapes each line and converts it
 * with TDB_utf8ToUtf16; TDB_write lays out header, index and pool; TDB_damage patches that layout
 * by its offsets. Numbers are stored low byte first, whatever the host's order.
 */
#include "tdb_writer.h"

#include <cerrno>
#include <cstdlib>

namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void append32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  put32(out, out.size() - 4, v);
}

uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return v;
}

}  // namespace

std::vector<uint8_t> TDB_write(const std::vector<TdbEntry>& entries, int32_t skip) {
  std::vector<uint8_t> out(28, 0);
  append32(out, static_cast<uint32_t>(entries.size()));
  append32(out, static_cast<uint32_t>(skip));
  // A negative skip adds no words here, though the header still holds it.
  for (int32_t i = 0; i < skip; ++i) append32(out, 0);
  // The pool is gathered apart because its size so far gives each entry's offset while the index
  // is being written: the texts "ab" and "c" get offsets 0 and 3.
  std::vector<char16_t> pool;
  for (const TdbEntry& e : entries) {
    append32(out, static_cast<uint32_t>(e.id));
    append32(out, static_cast<uint32_t>(pool.size()));
    pool.insert(pool.end(), e.text.begin(), e.text.end());
    pool.push_back(0);
  }
  for (char16_t c : pool) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

std::vector<uint8_t> TDB_damage(std::vector<uint8_t> t, TdbDamage damage) {
  const uint32_t count = get32(t, 28), skip = get32(t, 32);
  // The header takes 36 bytes, so with skip 0 and two entries the pool starts at 36 + 16 = 52.
  const size_t poolAt = 36 + 4ull * skip + 8ull * count;
  switch (damage) {
    case TDB_OFFSET_PAST_POOL:
      // The last entry's offset is the word just before the pool; a pool of 5 units makes it 6.
      if (count) put32(t, poolAt - 4, static_cast<uint32_t>((t.size() - poolAt) / 2 + 1));
      break;
    case TDB_UNTERMINATED_LAST:
      if (t.size() >= poolAt + 2) t.resize(t.size() - 2);
      break;
    case TDB_COUNT_TOO_LARGE:
      // Counts the pool's bytes as index room too, so the file cannot hold this many entries even
      // without a pool: two entries and a 10-byte pool are 26 bytes, giving 3 + 1 = 4.
      put32(t, 28, static_cast<uint32_t>((t.size() - 36 - 4ull * skip) / 8 + 1));
      break;
    case TDB_NEGATIVE_SKIP:
      put32(t, 32, 0xFFFFFFFFu);
      break;
  }
  return t;
}

int TDB_utf8ToUtf16(const std::string& text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    uint32_t cp = 0;
    int more = 0;
    if (b < 0x80) cp = b;
    else if ((b & 0xE0) == 0xC0) cp = b & 0x1F, more = 1;
    else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, more = 2;
    else if ((b & 0xF8) == 0xF0) cp = b & 0x07, more = 3;
    else return 0;
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    if (i + more >= text.size()) return 0;
    for (int k = 1; k <= more; ++k) {
      const uint8_t c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Least code point for each number of continuation bytes, so overlong forms fail: C0 80
    // decodes to 0, below 0x80.
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00.
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += 1 + more;
  }
  return 1;
}

int TDB_fromText(const std::string& text, std::vector<TdbEntry>* out, std::string* error) {
  std::string scratch;
  // The caller may pass a null error; the messages then go to scratch.
  if (!error) error = &scratch;
  out->clear();
  size_t at = 0;
  for (int line = 1; at < text.size(); ++line) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(at, end - at);
    at = end + 1;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.empty() || row[0] == '#') continue;
    const size_t tab = row.find('\t');
    const std::string where = "line " + std::to_string(line) + ": ";
    if (tab == std::string::npos) {
      *error = where + "no tab after the id";
      return 0;
    }
    const std::string idText = row.substr(0, tab);
    char* stop = nullptr;
    // strtoll sets errno only on failure, so an older value must be cleared before the test below.
    errno = 0;
    const long long id = std::strtoll(idText.c_str(), &stop, 10);
    if (idText.empty() || *stop || errno || id < INT32_MIN || id > INT32_MAX) {
      *error = where + "the id \"" + idText + "\" is not a 32-bit number";
      return 0;
    }
    std::string body;
    for (size_t i = tab + 1; i < row.size(); ++i) {
      if (row[i] != '\\') {
        body += row[i];
        continue;
      }
      // A backslash ending the line gives 0 and is refused as an unknown escape.
      const char next = i + 1 < row.size() ? row[i + 1] : 0;
      if (next == 'n') body += '\n';
      else if (next == 't') body += '\t';
      else if (next == '\\') body += '\\';
      else {
        *error = where + "unknown escape";
        return 0;
      }
      ++i;
    }
    TdbEntry e;
    e.id = static_cast<int32_t>(id);
    if (!TDB_utf8ToUtf16(body, &e.text)) {
      *error = where + "the text is not UTF-8";
      return 0;
    }
    out->push_back(e);
  }
  return 1;
}
