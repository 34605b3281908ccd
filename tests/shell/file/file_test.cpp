/*
 * Tests the file layer from path text down to bytes on disk, mostly inside a working folder
 * supplied by the fixture. Path tests follow a name through variable expansion, device prefixes
 * and the base folder to its final form, then back to the short form shown in messages. The
 * reading and writing tests open a record, move its position, and close it, comparing results with
 * the saved bytes and with counts of system reads or open files. Further tests cover injected
 * faults, streams in memory, names in differing letter case, and folder searches, where the handle
 * must be closed after the last entry.
 */
#include "shell/file/file.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/file_fixture.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

using FileTest = FileLayerTest;
namespace fs = std::filesystem;

// The i / 251 term keeps the data from repeating every 256 bytes: byte 0 is 0, while byte 256 is
// 1792 + 1, which is 1 after the cast. A read from the wrong offset therefore shows up in the
// comparison.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

// A failed ASSERT leaves only this helper, not the test that called it, so the path is printed to
// tell which save went wrong.
void save(const char* path, const std::string& s) {
  ASSERT_EQ(FILE_save(path, s.data(), static_cast<int32_t>(s.size())), static_cast<int32_t>(s.size())) << path;
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(FileTest, ResolvingAgainstABaseFolder) {
  const std::string base = "C:\\game\\";
  struct Case {
    const char* path;
    const char* rest;  // what follows the base folder
  };
  // In "a/../../c" the first ".." removes "a" and the second finds nothing left to remove, so "c"
  // remains under the base. "name./x" loses its "./" as well and becomes "namex".
  const Case cases[] = {
      {"a/b/../c", "a\\c"},
      {"a/../../c", "c"},
      {"./x", "x"},
      {"name./x", "namex"},
      {"a/..", ""},
      {"a/./b/.", "a\\b\\"},
      {"C:\\game\\data\\x", "data\\x"},   // already holds the base folder
      {"c:/GAME/data/x", "data\\x"},      // in the other slash form and case
      {"C:\\game\\..\\..\\etc", "etc"},   // ".." never climbs out of the base
      {"//nodevice/x", "\\\\nodevice\\x"},
      {"/abs/x", "\\abs\\x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[FILE_PATH_SIZE];
    ASSERT_EQ(file_resolveDevice(base.c_str(), c.path, out), 1);
    EXPECT_EQ(std::string(out), base + c.rest);
  }
}

TEST_F(FileTest, DevicePrefixesMatchWithoutRegardToCase) {
  const std::string work = workFolder();
  struct Case {
    const char* path;
    std::string out;
  };
  // The temporary and memory card devices map to relative folders of their own and keep a forward
  // slash after them; the other prefixes here are replaced by the working folder. "//cdrom/x"
  // shows the prefix "cd" taken off, with "rom" left as a folder name.
  const Case cases[] = {
      {"//HD_TEMP/save1", "TEMP/save1"},
      {"//hd_memcard\\Game1", "SAVEGAMES/Game1"},
      {"//cdrom/x", work + "rom\\x"},  // "cd" matches without a separator after it
      {"//exec/a/b", work + "a\\b"},
      {"\\\\EXEC\\a", work + "a"},
      {"//host", work},
      {"//Memcard3/../../x", work + "x"},
      {"//dvd/./data/x.lua", work + "data\\x.lua"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[FILE_PATH_SIZE];
    // The base folder given here appears in none of the expected results: a recognised device
    // takes its place.
    ASSERT_EQ(file_resolveDevice("C:\\ignored\\", c.path, out), 1);
    EXPECT_EQ(std::string(out), c.out);
  }
  // Nothing in this test writes a file, so resolving a path to these two devices has to be enough
  // for their folders to exist.
  EXPECT_TRUE(fs::is_directory("TEMP"));
  EXPECT_TRUE(fs::is_directory("SAVEGAMES"));
}

TEST_F(FileTest, TheTemporaryFolderIsFoundInAnyLetterCase) {
  // The folder exists in small letters before the device is first used. It must be reused, or on a
  // file system that tells case apart a second folder would split the temporary files.
  fs::create_directory("temp");
  save("//hd_temp/x.tmp", "t");
  EXPECT_FALSE(fs::exists("TEMP"));
  EXPECT_TRUE(fs::exists("temp/x.tmp"));
  EXPECT_EQ(loadText("//HD_TEMP/X.TMP"), "t");
}

TEST_F(FileTest, ExpandingVariablesAndTheBaseFolder) {
  const std::string work = workFolder();
  ASSERT_EQ(ENV_set("GLOBAL", "data/global"), ENV_OK);
  ASSERT_EQ(ENV_set("NESTED", "$(GLOBAL)/sub"), ENV_OK);
  ASSERT_EQ(ENV_set("DEV", "//hd_temp"), ENV_OK);
  // These definitions never settle: SELF gives itself again, GROW gains one "x" per pass, and
  // LOOPA and LOOPB lead to each other. Expansion by repeated passes needs a bound to end on them.
  ASSERT_EQ(ENV_set("SELF", "$(SELF)"), ENV_OK);
  ASSERT_EQ(ENV_set("GROW", "$(GROW)x"), ENV_OK);
  ASSERT_EQ(ENV_set("LOOPA", "$(LOOPB)"), ENV_OK);
  ASSERT_EQ(ENV_set("LOOPB", "a$(LOOPA)"), ENV_OK);
  struct Case {
    const char* path;
    int ok;
    std::string out;
  };
  // "$(NESTED)/../b" takes two passes to become "data/global/sub/../b", and only then does ".."
  // remove "sub". A device name that comes out of a variable is recognised too, so devices are
  // matched after expansion.
  const Case cases[] = {
      {"$(GLOBAL)/a.lua", 1, work + "data\\global\\a.lua"},
      {"$(NESTED)/../b", 1, work + "data\\global\\b"},
      {"$(UNKNOWN)/x", 1, work + "\\x"},
      {"$(DEV)/save", 1, "TEMP/save"},
      {"$(SELF)", 0, ""},  // variables that refer to themselves end, with failure
      {"$(GROW)", 0, ""},
      {"$(LOOPA)/x", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[FILE_PATH_SIZE];
    EXPECT_EQ(FILE_expandPath(c.path, out), c.ok);
    EXPECT_EQ(std::string(out), c.out);
  }

  char vars[FILE_PATH_SIZE];
  // Stops short of the base folder, yet still turns the slashes into backslashes.
  ASSERT_EQ(FILE_expandVars("$(GLOBAL)/a.lua", vars), 1);
  EXPECT_STREQ(vars, "data\\global\\a.lua");

  // Source and destination may be the same buffer, so the input must not be overwritten before it
  // has been read.
  char inPlace[FILE_PATH_SIZE] = "$(GLOBAL)/x";
  ASSERT_EQ(FILE_expandPath(inPlace, inPlace), 1);
  EXPECT_EQ(std::string(inPlace), work + "data\\global\\x");
}

TEST_F(FileTest, ResolvedPathsLongerThan259CharactersFail) {
  const std::string work = workFolder();
  // Keeps the unsigned subtraction below from wrapping round, and leaves a name of at least 60
  // characters.
  ASSERT_LT(work.size(), 200u);
  char out[FILE_PATH_SIZE];
  std::string fits(259 - work.size(), 'f');
  ASSERT_EQ(FILE_expandPath(fits.c_str(), out), 1);
  EXPECT_EQ(std::strlen(out), 259u);

  // One character more makes 260. The output is then empty text, and opening, saving and testing
  // for existence fail instead of using a shortened path.
  std::string tooLong = fits + "g";
  EXPECT_EQ(FILE_expandPath(tooLong.c_str(), out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(FILE_open(tooLong.c_str(), FILE_MODE_WRITE), nullptr);
  EXPECT_EQ(FILE_save(tooLong.c_str(), "x", 1), 0);
  EXPECT_EQ(FILE_exists(tooLong.c_str()), 0);

  std::string input(300, 'i');
  EXPECT_EQ(FILE_expandVars(input.c_str(), out), 0);
  ASSERT_EQ(ENV_set("HALF", std::string(120, 'h').c_str()), ENV_OK);
  // Two values make 240 characters and the third would make 360. A single pass would merely leave
  // the third out, so here the overflow must become a failure; otherwise the shortened text would
  // name a different file.
  EXPECT_EQ(FILE_expandVars("$(HALF)$(HALF)$(HALF)", out), 0);
  EXPECT_EQ(FILE_open("$(HALF)$(HALF)$(HALF)", FILE_MODE_WRITE), nullptr);
}

TEST_F(FileTest, StrippingTheBaseFolder) {
  const std::string work = workFolder();
  std::string lower = work;
  // The cast comes first because std::tolower is undefined for negative values other than EOF,
  // which a plain char can hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string path;
    const char* out;
  };
  // The base is compared without regard to case, but what follows keeps its own letters, as
  // "DATA\\X" shows. A path that does not start with the base is passed through.
  const Case cases[] = {
      {work + "data\\x", "data\\x"},
      {lower + "DATA\\X", "DATA\\X"},
      {"data\\x", "data\\x"},
      {work, ""},
  };
  for (const Case& c : cases) {
    char out[FILE_PATH_SIZE];
    FILE_stripBase(c.path.c_str(), out);
    EXPECT_STREQ(out, c.out) << c.path;
    char inPlace[FILE_PATH_SIZE];
    std::strcpy(inPlace, c.path.c_str());
    // Stripping in place moves the tail forward within one buffer, so the source and destination
    // ranges can overlap.
    FILE_stripBase(inPlace, inPlace);
    EXPECT_STREQ(inPlace, c.out) << c.path;
  }
}

// Files in messages: as the user would type them from the program's folder
// (the working folder), with forward slashes; a file elsewhere keeps its
// whole path.
TEST_F(FileTest, NamingFilesForTheUser) {
  ASSERT_EQ(ENV_set("GLOBAL", "data/global"), ENV_OK);
  ASSERT_EQ(ENV_set("HERE", "$(GLOBAL)\\chars"), ENV_OK);
  const std::string work = workFolder();  // with its trailing backslash
  std::string workSlashes = work;
  for (char& ch : workSlashes)
    if (ch == '\\') ch = '/';
  struct Case {
    std::string path;
    std::string named;
  };
  // "$(HERE)" needs a second pass, because its value holds "$(GLOBAL)". The letter case of "Rome"
  // is kept, since the text is meant for reading.
  const Case cases[] = {
      {"$(GLOBAL)/scripts/system.lua", "data/global/scripts/system.lua"},
      {"$(HERE)\\dorran\\dorran.hxd", "data/global/chars/dorran/dorran.hxd"},
      {"./data/../data/game.lua", "data/game.lua"},
      {work + "data\\Rome\\Rome.lua", "data/Rome/Rome.lua"},
      {workSlashes + "data/x.wim", "data/x.wim"},
      {"//exec/data/vertex shaders.mfs", "data/vertex shaders.mfs"},
      {"/elsewhere\\x.lua", "/elsewhere/x.lua"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[FILE_PATH_SIZE];
    FILE_userPath(c.path.c_str(), out, sizeof out);
    EXPECT_STREQ(out, c.named.c_str()) << c.path;
  }
  // Eight bytes hold seven characters and the ending NUL, so a name that is too long is cut rather
  // than refused.
  char cut[8];
  FILE_userPath("$(GLOBAL)/scripts/system.lua", cut, sizeof cut);
  EXPECT_STREQ(cut, "data/gl");
}

TEST_F(FileTest, ALoaderThatGivesUpSaysWhichFileAndWhy) {
  ::testing::internal::CaptureStderr();
  FILE_reportNotLoaded("octree", (workFolder() + "data\\CX00.smd").c_str(), "%d bytes", 3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "octree \"data/CX00.smd\" not loaded: 3 bytes\n");
}

// Every loader names a file it cannot use in the same words: missing,
// empty, or there but not readable (a folder in its place); a file that
// opens and holds bytes gets the loader's own reason, or none.
TEST_F(FileTest, WhyALoaderCannotUseAFile) {
  save("empty.txt", "");
  save("fine.txt", "x");
  // A folder under a file's name gives a path that exists but cannot be read as a file, which sets
  // it apart from the missing and empty cases.
  fs::create_directories(folder_ + "/folder.txt");
  struct Case {
    const char* path;
    const char* why;        // with no reason of the loader's own
    const char* reported;   // what FILE_reportUnreadable says
  };
  // For "fine.txt" the first call finds nothing wrong and returns null, but the report must still
  // give a reason and falls back to "the file cannot be read". An empty path counts as a missing
  // file.
  const Case cases[] = {
      {"missing.txt", "the file is missing", "the file is missing"},
      {"empty.txt", "the file is empty", "the file is empty"},
      {"folder.txt", "the file cannot be read", "the file cannot be read"},
      {"fine.txt", nullptr, "the file cannot be read"},
      {"", "the file is missing", "the file is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const char* why = FILE_whyUnreadable(c.path, nullptr);
    EXPECT_STREQ(why, c.why);
    // The loader's own reason is used only if the file itself is in order; a missing, empty or
    // unreadable file takes precedence over it.
    EXPECT_STREQ(FILE_whyUnreadable(c.path, "it is damaged"), c.why ? c.why : "it is damaged");
    ::testing::internal::CaptureStderr();
    FILE_reportUnreadable("layout", c.path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("layout \"") + c.path + "\" not loaded: " + c.reported + "\n");
  }
}

// A reporter of a reader's own that passes its arguments on to the file
// layer.
void reportThrough(const char* what, const char* path, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Hands its variable arguments on as a va_list, which is why the layer needs a form of the report
// that takes one. Each va_start must be paired with a va_end in the same function, and the list
// must not be read again after the call has used it.
void reportThrough(const char* what, const char* path, int32_t line, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  FILE_reportAtLineV(what, path, line, format, ap);
  va_end(ap);
}

// A loader that keeps part of a file, and a message about one line of a
// file, name the file as the user would type it.
TEST_F(FileTest, PartLoadsAndLinesAreNamedWithTheFile) {
  const std::string file = workFolder() + "data\\fx.psy";
  ::testing::internal::CaptureStderr();
  FILE_reportLoadedInPart("particle library", file.c_str(), "it ends inside group %d", 2);
  // The message goes in as an argument to "%s" rather than as the format, so a percent sign in
  // such text would not be taken for a conversion.
  FILE_reportAtLine("spawn list", (workFolder() + "data\\wave1.spm").c_str(), 7, "%s", "\"x\" is no command");
  reportThrough("effect", (workFolder() + "data\\CX00.pea").c_str(), 3, "%s is cut to %d", "COUNT", 65536);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "particle library \"data/fx.psy\" not loaded whole: it ends inside group 2\n"
            "spawn list: data/wave1.spm:7: \"x\" is no command\n"
            "effect: data/CX00.pea:3: COUNT is cut to 65536\n");
}

// A text with a NUL byte inside, or whose last line has no end, is named
// with the line where (lines end at LF, CR LF or a lone CR); a whole text
// says nothing. (The debug output writes each line once: the files differ.)
TEST_F(FileTest, DamagedTextsAreNamedWithTheirLine) {
  struct Case {
    const char* file;
    std::string text;
    int kind;
    const char* says;  // "" for nothing
  };
  const Case cases[] = {
      {"t.slf", "a\nb\n", FILE_TEXT_WHOLE, ""},
      {"t.slf", "a\rb\r\nc\r", FILE_TEXT_WHOLE, ""},
      {"t.slf", "", FILE_TEXT_WHOLE, ""},
      {"t.slf", "a\r\nb\rc", FILE_TEXT_CUT,
       "layout: t.slf:3: the text ends inside this line; the file may be cut short\n"},
      {"t.slf", std::string("a\nb") + '\0' + "c\n", FILE_TEXT_NUL, "layout: t.slf:2: a NUL byte; nothing more is read\n"},
      {"u.slf", std::string("a\n") + '\0' + "c", FILE_TEXT_NUL,
       "layout: u.slf:2: a NUL byte; nothing more is read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ::testing::internal::CaptureStderr();
    // The length is passed separately, since a text with a NUL inside cannot be measured by its
    // terminator.
    EXPECT_EQ(FILE_reportTextDamage("layout", c.file, c.text.data(), static_cast<uint32_t>(c.text.size()),
                                    "nothing more is read"),
              c.kind);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.says);
  }
}

// The byte-order mark some editors write is found at a text's start only,
// whole and within the size given.
TEST(FileTextMark, IsTheThreeBytesOfTheMarkAtTheStart) {
  struct Case {
    std::string text;
    size_t size;
    size_t mark;
  };
  // The first text is 3 bytes of mark and 10 of "[options]\n", 13 in all. With a size of 2 the
  // same mark is not found, although its third byte is there in memory.
  const Case cases[] = {
      {"\xEF\xBB\xBF[options]\n", 13, 3},
      {"\xEF\xBB\xBF", 3, 3},
      {"\xEF\xBB\xBF", 2, 0},
      {"\xEF\xBB[options]\n", 12, 0},
      {"[options]\n\xEF\xBB\xBF", 13, 0},
      {"\xFF\xFE[\0o\0", 6, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FILE_textMark(c.text.data(), c.size), c.mark);
  }
  // A null text gives 0 even with a size that is not zero.
  EXPECT_EQ(FILE_textMark(nullptr, 3), 0u);
}

TEST(FilePathText, Helpers) {
  struct Case {
    const char* path;
    const char* extension;  // null: none
    const char* stripped;
    const char* directory;
    const char* name;
  };
  // Only a dot after the last separator starts an extension, so "dir.d\\file" has none and
  // "c.tar.gz" loses just ".gz". A drive's colon also ends the folder part but stays in it. With
  // no folder the directory is ".", and a trailing slash leaves an empty name.
  const Case cases[] = {
      {"file.txt", ".txt", "file", ".", "file.txt"},
      {"C:file.txt", ".txt", "C:file", "C:", "file.txt"},
      {"a/b/c.txt", ".txt", "a/b/c", "a/b", "c.txt"},
      {"a.b/c.tar.gz", ".gz", "a.b/c.tar", "a.b", "c.tar.gz"},
      {"dir.d\\file", nullptr, "dir.d\\file", "dir.d", "file"},
      {"a/b/", nullptr, "a/b/", "a", ""},
      {"C:\\x", nullptr, "C:\\x", "C:", "x"},
      {"plain", nullptr, "plain", ".", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const char* ext = FILE_findExtension(c.path);
    if (c.extension)
      EXPECT_STREQ(ext, c.extension);
    else
      EXPECT_EQ(ext, nullptr);
    char buf[FILE_PATH_SIZE];
    std::strcpy(buf, c.path);
    // Edits the buffer itself, which is why the path is copied into it first.
    FILE_stripExtension(buf);
    EXPECT_STREQ(buf, c.stripped);
    FILE_getDirectory(c.path, buf);
    EXPECT_STREQ(buf, c.directory);
    FILE_getFileName(c.path, buf);
    EXPECT_STREQ(buf, c.name);
  }
}

// ---------------------------------------------------------------------------
// Reading and writing

TEST_F(FileTest, BufferedReadsCostOneSystemReadPer16KB) {
  const std::vector<uint8_t> data = pattern(40000);
  ASSERT_EQ(FILE_save("big.bin", data.data(), 40000), 40000);

  FileRecord* f = FILE_open("big.bin", FILE_MODE_BUFFERED);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->buffer, nullptr);
  // The counter also includes earlier reads, so the tests compare differences rather than its
  // absolute value.
  uint64_t before = PF_fileReadCount();
  std::vector<uint8_t> got;
  uint8_t byte;
  while (FILE_read(f, &byte, 1) == 1) got.push_back(byte);
  EXPECT_EQ(PF_fileReadCount() - before, 3u);  // 16384 + 16384 + 7232
  EXPECT_EQ(got, data);
  EXPECT_EQ(FILE_isEnd(f), 1);
  // A read at the end gives 0 and, as the next check shows, costs no further system read.
  EXPECT_EQ(FILE_read(f, &byte, 1), 0);
  EXPECT_EQ(PF_fileReadCount() - before, 3u);
  FILE_close(f);
}

TEST_F(FileTest, LargeBufferedRequestsBypassTheWindow) {
  const std::vector<uint8_t> data = pattern(50000);
  ASSERT_EQ(FILE_save("big.bin", data.data(), 50000), 50000);
  FileRecord* f = FILE_open("big.bin", FILE_MODE_BUFFERED);
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> got(50000);
  uint64_t before = PF_fileReadCount();
  EXPECT_EQ(FILE_read(f, got.data(), 10), 10);         // fills the window
  // The first read left 16374 of the window's 16384 bytes. Those come from memory, and the
  // remaining 3626 cost the second system read.
  EXPECT_EQ(FILE_read(f, got.data() + 10, 20000), 20000);  // window rest, then straight through
  EXPECT_EQ(PF_fileReadCount() - before, 2u);
  // The position is 20010, so only 29990 of the 40000 bytes asked for exist. The count comes back
  // short and the bytes are still delivered.
  EXPECT_EQ(FILE_read(f, got.data() + 20010, 40000), 29990);
  EXPECT_EQ(got, data);
  FILE_close(f);
}

TEST_F(FileTest, SeekingFromTheEnd) {
  const std::vector<uint8_t> data = pattern(100);
  ASSERT_EQ(FILE_save("hundred.bin", data.data(), 100), 100);
  // The same steps run with and without the window, because buffering must not change positions,
  // end tests or contents.
  for (int mode : {FILE_MODE_READ, FILE_MODE_BUFFERED}) {
    SCOPED_TRACE(mode);
    FileRecord* f = FILE_open("hundred.bin", mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FILE_getSize(f), 100u);
    // From the end the offset is subtracted: 100 - 10 gives 90. This is the reverse of the
    // standard fseek, where a positive offset goes past the end.
    EXPECT_EQ(FILE_seek(f, 10, FILE_SEEK_END), 90);
    EXPECT_EQ(FILE_isEnd(f), 0);
    uint8_t buf[32];
    ASSERT_EQ(FILE_read(f, buf, 32), 10);
    EXPECT_EQ(std::memcmp(buf, data.data() + 90, 10), 0);
    EXPECT_EQ(FILE_isEnd(f), 1);
    // The read before this stopped at 100, so the current position counts the 10 bytes delivered,
    // not the 32 requested.
    EXPECT_EQ(FILE_seek(f, -50, FILE_SEEK_CUR), 50);
    EXPECT_EQ(FILE_seek(f, 5, FILE_SEEK_SET), 5);
    ASSERT_EQ(FILE_read(f, buf, 3), 3);
    EXPECT_EQ(std::memcmp(buf, data.data() + 5, 3), 0);
    // Before the start nothing is read.
    EXPECT_EQ(FILE_seek(f, 200, FILE_SEEK_END), -100);
    EXPECT_EQ(FILE_read(f, buf, 3), 0);
    FILE_close(f);
  }
}

TEST_F(FileTest, WritesAdvanceThePosition) {
  FileRecord* f = FILE_open("w.bin", FILE_MODE_WRITE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FILE_write(f, "abc", 3), 3);
  // Goes back from 3 to 2, so "XY" overwrites the "c" and adds one byte, making the size 4 rather
  // than 5.
  EXPECT_EQ(FILE_seek(f, -1, FILE_SEEK_CUR), 2);
  EXPECT_EQ(FILE_write(f, "XY", 2), 2);
  EXPECT_EQ(FILE_getSize(f), 4u);
  EXPECT_EQ(FILE_seek(f, 0, FILE_SEEK_SET), 0);
  // Zeroed so that the four bytes read are followed by a NUL for the string comparison.
  char buf[8] = {};
  EXPECT_EQ(FILE_read(f, buf, 8), 4);
  EXPECT_STREQ(buf, "abXY");
  FILE_close(f);
  EXPECT_EQ(loadText("w.bin"), "abXY");
}

TEST_F(FileTest, WriteModeUpdatesInPlaceAndSaveReplaces) {
  save("keep.txt", "hello world");
  // Opening for writing without the replace flag keeps the contents, so writing one byte at offset
  // 6 changes only the "w" of "world".
  FileRecord* f = FILE_open("keep.txt", FILE_MODE_WRITE | 4);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FILE_seek(f, 6, FILE_SEEK_SET), 6);
  EXPECT_EQ(FILE_write(f, "W", 1), 1);
  FILE_close(f);
  EXPECT_EQ(loadText("keep.txt"), "hello World");

  // Saving a shorter text must also cut the file; otherwise "short World" would remain.
  save("keep.txt", "short");
  EXPECT_EQ(FILE_getPathSize("keep.txt"), 5u);
  EXPECT_EQ(loadText("keep.txt"), "short");
  // An empty save returns 0, the same value as a save that fails, so the result alone proves
  // nothing and the file's existence is checked next.
  EXPECT_EQ(FILE_save("empty.txt", "", 0), 0);
  EXPECT_EQ(FILE_exists("empty.txt"), 1);
  EXPECT_EQ(FILE_getPathSize("empty.txt"), 0u);
}

TEST_F(FileTest, ReplaceModeEmptiesAnExistingFile) {
  save("r.bin", "long old contents");
  FileRecord* f = FILE_open("r.bin", FILE_MODE_WRITE | FILE_MODE_REPLACE);
  ASSERT_NE(f, nullptr);
  // Had the old contents stayed, the file would now read "newg old contents".
  EXPECT_EQ(FILE_write(f, "new", 3), 3);
  EXPECT_EQ(FILE_flush(f), 1);
  FILE_close(f);
  EXPECT_EQ(loadText("r.bin"), "new");
  // Without the write bit the flag means nothing: a read-only open.
  f = FILE_open("r.bin", FILE_MODE_REPLACE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FILE_write(f, "x", 1), 0);
  EXPECT_EQ(FILE_flush(nullptr), 0);
  FILE_close(f);
  EXPECT_EQ(loadText("r.bin"), "new");
  EXPECT_EQ(FILE_createDir("sub"), 1);
  EXPECT_EQ(FILE_syncDir("sub"), 1);
  // Syncing a folder that does not exist must be reported as a failure and not pass unnoticed.
  EXPECT_EQ(FILE_syncDir("nothing"), 0);
}

// The fault hook fails exactly the operation it is asked to, counting each
// kind on its own, and the file stays as it was.
struct FaultCase {
  int operation;
  // Counted from 1, so 2 stands for the second operation of that kind.
  uint32_t nth;
};
// Global because the hook is a plain function that receives only the operation and its count,
// leaving no other way to hand it the current case.
FaultCase g_faultCase;
// A result other than zero makes the operation fail. The kind must match as well as the count, so
// the first flush is not failed by a case meant for the first write.
int failNth(int operation, uint32_t count) { return operation == g_faultCase.operation && count == g_faultCase.nth; }

TEST_F(FileTest, TheFaultHookFailsTheNthOperationOfItsKind) {
  const FaultCase cases[] = {{FILE_OP_WRITE, 1}, {FILE_OP_WRITE, 2}, {FILE_OP_FLUSH, 1}, {FILE_OP_RENAME, 1}};
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "operation " << c.operation << " #" << c.nth);
    save("target.bin", "old");
    g_faultCase = c;
    // Installed after "target.bin" is saved, so that save is not a target. The counts must start
    // again here in each round, or the later cases would never meet their small numbers.
    FILE_setFaultHook(failNth);
    FileRecord* f = FILE_open("temp.bin", FILE_MODE_WRITE | FILE_MODE_REPLACE);
    ASSERT_NE(f, nullptr);
    int32_t first = FILE_write(f, "ab", 2);
    int32_t second = FILE_write(f, "cd", 2);
    int flushed = FILE_flush(f);
    FILE_close(f);
    int renamed = FILE_rename("temp.bin", "target.bin");
    // Removed before the checks, so that reading the target, deleting the leftover and the next
    // round's save run without faults.
    FILE_setFaultHook(nullptr);
    EXPECT_EQ(first, c.operation == FILE_OP_WRITE && c.nth == 1 ? 0 : 2);
    EXPECT_EQ(second, c.operation == FILE_OP_WRITE && c.nth == 2 ? 0 : 2);
    EXPECT_EQ(flushed, c.operation == FILE_OP_FLUSH ? 0 : 1);
    EXPECT_EQ(renamed, c.operation == FILE_OP_RENAME ? 0 : 1);
    // A failed write does not move the position: if the first fails, "cd" lands at the start, and
    // if the second fails, only "ab" is there. A failed flush does not undo the writes, so "abcd"
    // is still found. A failed rename leaves "old" in place.
    EXPECT_EQ(loadText("target.bin"), c.operation == FILE_OP_RENAME ? "old" : c.operation == FILE_OP_WRITE ? (c.nth == 1 ? "cd" : "ab") : "abcd");
    // After a failed rename the temporary file is still there. After a successful one there is
    // nothing to delete, so the result is ignored.
    FILE_delete("temp.bin");
  }
}

TEST_F(FileTest, RenameReportsItsResultAndReplacesTheTarget) {
  save("a.tmp", "new");
  save("b.sav", "old save");
  EXPECT_EQ(FILE_rename("a.tmp", "b.sav"), 1);
  EXPECT_EQ(FILE_exists("a.tmp"), 0);
  EXPECT_EQ(loadText("b.sav"), "new");
  EXPECT_EQ(FILE_rename("a.tmp", "c.sav"), 0);
  // The target's folder does not exist. The rename must fail without losing the source, as the
  // next line confirms.
  EXPECT_EQ(FILE_rename("b.sav", "nofolder/c.sav"), 0);
  EXPECT_EQ(FILE_exists("b.sav"), 1);
}

TEST_F(FileTest, DeleteExistsAndSizes) {
  save("d.txt", "12345");
  EXPECT_EQ(FILE_exists("d.txt"), 1);
  EXPECT_EQ(FILE_getPathSize("d.txt"), 5u);
  ASSERT_EQ(FILE_createDir("folder"), 1);
  EXPECT_EQ(FILE_exists("folder"), 0);  // a folder is no file
  // A folder, a missing file and an empty file all have size 0, so callers need FILE_exists to
  // tell them apart.
  EXPECT_EQ(FILE_getPathSize("folder"), 0u);
  EXPECT_EQ(FILE_open("folder", FILE_MODE_READ), nullptr);
  EXPECT_EQ(FILE_delete("d.txt"), 1);
  EXPECT_EQ(FILE_delete("d.txt"), 0);
  EXPECT_EQ(FILE_exists("d.txt"), 0);
  EXPECT_EQ(FILE_getPathSize("d.txt"), 0u);
  EXPECT_EQ(FILE_open("d.txt", FILE_MODE_READ), nullptr);
}

TEST_F(FileTest, WholeFileLoads) {
  save("data.bin", "0123456789");
  EXPECT_EQ(loadText("data.bin"), "0123456789");

  char buf[16] = {};
  // The third argument limits the read, so only 4 of the 10 bytes are copied. The buffer starts
  // zeroed, which ends the text for the comparison.
  EXPECT_EQ(FILE_readToBuffer("data.bin", buf, 4), 4);
  EXPECT_STREQ(buf, "0123");
  EXPECT_EQ(FILE_readToBuffer("data.bin", buf, 16), 10);
  EXPECT_EQ(FILE_readToBuffer("missing.bin", buf, 16), 0);
  EXPECT_EQ(FILE_load("missing.bin", 0), nullptr);

  // Into a named pool, and under a group pushed only around the allocation.
  MemPool* pool = memtest::makePool("FILE TEST POOL", 64 * 1024, 0);
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(MEM_groupCreate("FILE TEST GROUP"), 1);
  // Remembered so that the check after the load can show that the temporary group was taken off
  // again.
  int32_t groupBefore = MEM_getContext()->group;
  void* block = FILE_loadToPool("data.bin", MEM_ZERO_FILL, "FILE TEST GROUP", "FILE TEST POOL");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MEM_poolOfAddress(block), pool);
  // The block is exactly the file's size, so there is no extra byte to end a text with.
  EXPECT_EQ(MEM_getSize(block), 10u);
  EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
  EXPECT_EQ(MEM_getContext()->group, groupBefore);
  // The block is freed while its pool still exists; destroying the pool first would leave this
  // pointer without one.
  MEM_free(block);
  MEM_groupDestroy("FILE TEST GROUP");
  MEM_poolDestroy("FILE TEST POOL");
}

TEST_F(FileTest, LoadingAnEmptyFileGivesNothingAndLeavesNoFileOpen) {
  ASSERT_EQ(FILE_save("empty.bin", "", 0), 0);
  // An empty file opens successfully before the load gives up, so the early way out must close it
  // too. The count taken here would reveal a leaked record.
  int32_t open = file_openCount();
  EXPECT_EQ(FILE_load("empty.bin", 0), nullptr);
  EXPECT_EQ(FILE_loadToPool("empty.bin", 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(file_openCount(), open);
}

TEST_F(FileTest, TheFileListGrowsBeyondItsFirstBlock) {
  save("shared.txt", "s");
  std::vector<FileRecord*> files;
  for (int i = 0; i < 40; ++i) {
    // Alternating modes puts records with and without a window side by side in the list.
    FileRecord* f = FILE_open("shared.txt", i % 2 ? FILE_MODE_BUFFERED : FILE_MODE_READ);
    ASSERT_NE(f, nullptr) << i;
    files.push_back(f);
  }
  EXPECT_EQ(file_openCount(), 40);
  // Records obtained before the list grew are closed through their first pointers, so growing must
  // not move them.
  for (FileRecord* f : files) FILE_close(f);
  EXPECT_EQ(file_openCount(), 0);
}

TEST(FileMemStream, ReadsAreRoundedDownToWholeWords) {
  uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  struct Case {
    std::vector<int32_t> requests;
    std::vector<int32_t> results;
  };
  // The limit is the bytes left, rounded down to a multiple of four; the request itself is not
  // rounded. In {2, 2, 3}, 7 left allow 4 and give 2, 5 left allow 4 and give 2, and 3 left allow
  // none. Zero and negative requests give 0.
  const Case cases[] = {
      {{6, 3}, {4, 0}},  // 7 left, 4 whole; then 3 left, none whole
      {{3}, {3}},        // at most the whole words: served exactly
      {{7, 1}, {4, 0}},
      {{2, 2, 3}, {2, 2, 0}},
      {{0, -1}, {0, 0}},
  };
  for (const Case& c : cases) {
    MemStream s = {bytes, bytes + 7, bytes};
    uint8_t out[8];
    for (size_t i = 0; i < c.requests.size(); ++i) {
      uint8_t* before = s.cursor;
      EXPECT_EQ(FILE_memRead(&s, out, c.requests[i]), c.results[i]) << i;
      // The cursor moves by the count returned, not by the count requested, so a refused tail
      // stays unread.
      EXPECT_EQ(s.cursor - before, c.results[i]);
      EXPECT_EQ(std::memcmp(out, before, static_cast<size_t>(c.results[i])), 0);
    }
  }
}

TEST(FileMemStream, SeeksAreClampedIntoTheStream) {
  uint8_t bytes[7] = {};
  MemStream s = {bytes, bytes + 7, bytes};
  EXPECT_EQ(FILE_memSeek(&s, 2, FILE_SEEK_SET), 2);
  // 2 + 100 lies past the end and is clamped to 7, the position just after the last byte.
  EXPECT_EQ(FILE_memSeek(&s, 100, FILE_SEEK_CUR), 7);
  EXPECT_EQ(FILE_memSeek(&s, 3, FILE_SEEK_END), 4);
  EXPECT_EQ(FILE_memSeek(&s, -5, FILE_SEEK_SET), 0);
  // From the end the offset is subtracted, so -2 aims at 9 and is clamped to 7.
  EXPECT_EQ(FILE_memSeek(&s, -2, FILE_SEEK_END), 7);
  EXPECT_EQ(s.cursor, bytes + 7);
}

// ---------------------------------------------------------------------------
// Letter case on the real file system

TEST_F(FileTest, MixedCaseNamesResolveOnTheRealFileSystem) {
  ASSERT_EQ(FILE_createDir("Data"), 1);
  ASSERT_EQ(FILE_createDir("data/Sub"), 1);  // goes into "Data"
  save("Data/Sub/File.TXT", "content");
  EXPECT_TRUE(fs::exists("Data/Sub/File.TXT"));

  // The spellings differ in case, separators and device prefix, yet all must reach the one file on
  // disk.
  for (const char* spelling : {"data/sub/file.txt", "DATA\\SUB\\FILE.TXT", "Data/Sub/File.TXT",
                               "dAtA\\sUb/FiLe.TxT", "//exec/data/sub/file.txt"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(FILE_exists(spelling), 1);
    EXPECT_EQ(FILE_getPathSize(spelling), 7u);
    EXPECT_EQ(loadText(spelling), "content");
  }
  EXPECT_EQ(FILE_exists("data/sub/missing.txt"), 0);
  EXPECT_EQ(FILE_pathExists("DATA/SUB"), 1);

  // A file made after its folder was listed is found in any letter case, and
  // a save in other letter case goes into the existing folders.
  EXPECT_EQ(FILE_exists("data/sub/other.txt"), 0);
  // The failed lookup just before matters: the folder has been searched without this name, and
  // that knowledge must not hide the file once it is saved.
  save("DATA/SUB/Other.txt", "o");
  EXPECT_TRUE(fs::exists("Data/Sub/Other.txt"));
  EXPECT_FALSE(fs::exists("DATA"));
  EXPECT_EQ(loadText("data/sub/OTHER.TXT"), "o");
  // The existing folders keep their spelling, while the new file name is written with the letters
  // given.
  EXPECT_EQ(FILE_rename("data/sub/other.txt", "DATA/sub/Renamed.txt"), 1);
  EXPECT_TRUE(fs::exists("Data/Sub/Renamed.txt"));
  EXPECT_EQ(FILE_exists("data/sub/renamed.TXT"), 1);
  EXPECT_EQ(FILE_delete("DATA/SUB/RENAMED.TXT"), 1);
  EXPECT_EQ(FILE_exists("data/sub/renamed.txt"), 0);
}

TEST_F(FileTest, AFileCopiedInByAnotherProgramIsFoundAfterAMissInItsFolder) {
  ASSERT_EQ(FILE_createDir("se"), 1);
  EXPECT_EQ(FILE_exists("se/nothere.txt"), 0);  // the folder is listed now
  // Opened with the standard library on purpose, so that the file layer is not told about the new
  // file and has to notice it by itself.
  std::FILE* outside = std::fopen("se/Late.txt", "wb");
  ASSERT_NE(outside, nullptr);
  std::fclose(outside);
  EXPECT_EQ(FILE_exists("se/late.txt"), 1);
  EXPECT_EQ(FILE_exists("SE\\LATE.TXT"), 1);
  // Looking again after a miss must still end in a miss for a name that really is absent.
  EXPECT_EQ(FILE_exists("se/nothere.txt"), 0);
}

// ---------------------------------------------------------------------------
// Folders

TEST_F(FileTest, CreatingAndRemovingFolders) {
  EXPECT_EQ(FILE_pathExists("newdir"), 0);
  EXPECT_EQ(FILE_createDir("newdir"), 1);
  // A name that differs only in case counts as the same folder, so creating it fails instead of
  // making a twin.
  EXPECT_EQ(FILE_createDir("NEWDIR"), 0);
  EXPECT_EQ(FILE_pathExists("NewDir"), 1);
  save("newdir/f.txt", "f");
  EXPECT_EQ(FILE_removeDir("newdir"), 0);  // not empty
  EXPECT_EQ(FILE_delete("newdir/f.txt"), 1);
  EXPECT_EQ(FILE_removeDir("NEWDIR"), 1);
  EXPECT_EQ(FILE_pathExists("newdir"), 0);
  // Only the last folder of a path is created; a missing parent makes the call fail.
  EXPECT_EQ(FILE_createDir("missing/child"), 0);
}

TEST_F(FileTest, FolderSearch) {
  ASSERT_EQ(FILE_createDir("list"), 1);
  ASSERT_EQ(FILE_createDir("list/sub"), 1);
  save("list/b.txt", "bb");
  save("list/A.TXT", "aaaa");
  save("list/c.lua", "c");

  // Runs a whole search and returns one row per entry, with "/" after folders and ":size" after
  // files. The first call already fills in an entry, hence the do-while loop; starting with
  // FILE_findNext would lose it. The handle is closed only when there is one.
  auto search = [](const char* pattern) {
    std::vector<std::string> found;
    FileFindInfo info;
    PfFind* h = FILE_findFirst(pattern, &info);
    if (!h) return found;
    do {
      std::string row = info.name;
      if (info.attributes & FILE_ATTR_FOLDER) row += "/";
      if (!(info.attributes & FILE_ATTR_FOLDER)) row += ":" + std::to_string(info.size);
      found.push_back(row);
    } while (FILE_findNext(h, &info));
    FILE_findClose(h);
    return found;
  };
  // Entries are expected in order without regard to case, after "./" and "../". The pattern "*.*"
  // also matches "sub", which has no dot.
  EXPECT_EQ(search("list/*.*"), (std::vector<std::string>{"./", "../", "A.TXT:4", "b.txt:2", "c.lua:1", "sub/"}));
  EXPECT_EQ(search("LIST\\*.txt"), (std::vector<std::string>{"A.TXT:4", "b.txt:2"}));
  EXPECT_EQ(search("list/?.lua"), (std::vector<std::string>{"c.lua:1"}));
  // At least one row is added whenever a handle is returned, so an empty list proves that the
  // first call gave null, both for no match and for a missing folder.
  EXPECT_TRUE(search("list/*.none").empty());
  EXPECT_TRUE(search("nowhere/*.*").empty());

  FileFindInfo info;
  // A pattern without wildcards finds the one file it names.
  PfFind* h = FILE_findFirst("list/b.txt", &info);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(info.attributes, FILE_ATTR_NORMAL);
  FILE_findClose(h);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
