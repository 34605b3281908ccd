// Turns a string table written as text into a ".tdb" file.
//
//   tdbtext <in.txt> <out.tdb>
//
// One "id<TAB>text" line per string, UTF-8; blank lines and lines starting
// with "#" are skipped; "\n" in a text is a line break, "\t" a tab and "\\"
// a backslash. Strings keep the order of their lines.
#include <cstdio>
#include <string>
#include <vector>

#include "streamfile.h"
#include "tdb_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tdbtext <in.txt> <out.tdb>\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!TOOLS_readFile(argv[1], &bytes)) {
    std::fprintf(stderr, "tdbtext: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<TdbEntry> entries;
  std::string error;
  if (!TDB_fromText(std::string(bytes.begin(), bytes.end()), &entries, &error)) {
    std::fprintf(stderr, "tdbtext: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!TOOLS_writeFile(argv[2], TDB_write(entries))) {
    std::fprintf(stderr, "tdbtext: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
