/*
 * Packs small archives with the MFSW_ writer, mounts them with MFS_mount and checks that the
 * ordinary FILE_ calls then find, size and read the packed files. Writer and reader have to agree
 * on the hash of the capitalised path relative to the work folder. Mounted archives are shared
 * state, searched in mount order and ahead of the disk, so results depend on what is mounted and
 * when. The last test damages good archive bytes and expects the mount to end the process.
 */
#include "shell/file/mfs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/file_fixture.h"
#include "mfs_writer.h"
#include "shell/core/hash.h"

namespace EMBER_TEST_FILE {

namespace {

using MfsTest = FileLayerTest;
namespace fs = std::filesystem;

struct Packed {
  std::string path;
  std::string data;
};

// The rows only point into files, so the strings have to live until the writer returns. A failed
// assertion leaves just this helper; the calling test runs on.
void writeArchive(const char* archive, const std::vector<Packed>& files, const MfsWriterOptions& options = {}) {
  std::vector<MfsWriterFile> rows;
  for (const Packed& p : files) rows.push_back({p.path.c_str(), p.data.data(), static_cast<uint32_t>(p.data.size())});
  ASSERT_EQ(MFSW_writeFile(archive, rows.data(), static_cast<int>(rows.size()), options), 1) << archive;
}

std::vector<uint8_t> buildArchive(const std::vector<Packed>& files, const MfsWriterOptions& options = {}) {
  std::vector<MfsWriterFile> rows;
  for (const Packed& p : files) rows.push_back({p.path.c_str(), p.data.data(), static_cast<uint32_t>(p.data.size())});
  std::vector<uint8_t> bytes;
  EXPECT_EQ(MFSW_build(rows.data(), static_cast<int>(rows.size()), options, &bytes), 1);
  return bytes;
}

// Low byte first: 0x00100000 is stored as 00 00 10 00. There is no bounds check, so at + 4 must
// not pass the end of b.
void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void saveBytes(const char* path, const std::vector<uint8_t>& b) {
  ASSERT_EQ(FILE_save(path, b.data(), static_cast<int32_t>(b.size())), static_cast<int32_t>(b.size()));
}

// Covers mixed case in a path, an empty file, and 5000 bytes, which need three blocks of 2048.
const std::vector<Packed> kGameFiles = {
    {"data/global/game.lua", "print('game')"},
    {"data/global/Sub/Model.HXD", std::string(5000, 'm')},
    {"data/empty.txt", ""},
    {"data/text/strings.txt", "hello"},
};

TEST_F(MfsTest, TheHashIsTheShellsHashOfTheBaseStrippedCapitalisedPath) {
  EXPECT_EQ(mfs_hash("DATA\\X.LUA"), HASH_string("DATA\\X.LUA"));
  // The work folder ends in a separator, so appending gives a full path; mfs_pathHash has to strip
  // that base again to reach the hash of the relative spelling.
  const std::string resolved = workFolder() + "data\\x.lua";
  EXPECT_EQ(mfs_pathHash(resolved.c_str()), mfs_hash("DATA\\X.LUA"));
  EXPECT_EQ(MFSW_pathHash("data/./x.lua"), mfs_hash("DATA\\X.LUA"));
  EXPECT_EQ(MFSW_pathHash("data/sub/../x.lua"), mfs_hash("DATA\\X.LUA"));
}

TEST_F(MfsTest, WriterAndReaderAgreeOnEveryFile) {
  writeArchive("game.mfs", kGameFiles);
  MfsArchive* a = MFS_mount("game.mfs");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MFS_isMounted(), 1);
  EXPECT_EQ(a->count, kGameFiles.size());
  EXPECT_EQ(a->blockSize, 2048u);
  EXPECT_EQ(a->sorted, 1);
  EXPECT_STREQ(a->path, "game.mfs");
  for (uint32_t i = 1; i < a->count; ++i) EXPECT_LT(a->directory[i - 1].hash, a->directory[i].hash);

  for (const Packed& p : kGameFiles) {
    SCOPED_TRACE(p.path);
    EXPECT_FALSE(fs::exists(p.path));
    EXPECT_EQ(FILE_exists(p.path.c_str()), 1);
    EXPECT_EQ(FILE_getPathSize(p.path.c_str()), p.data.size());
    if (!p.data.empty()) {
      EXPECT_EQ(loadText(p.path.c_str()), p.data);
    }
  }
  EXPECT_EQ(FILE_exists("data/global/other.lua"), 0);
}

TEST_F(MfsTest, ArchivedFilesAreFoundByEverySpelling) {
  writeArchive("game.mfs", kGameFiles);
  ASSERT_NE(MFS_mount("game.mfs"), nullptr);
  ASSERT_EQ(ENV_set("GLOBAL", "data/global"), ENV_OK);
  // GLOBAL has no trailing separator, so its spellings add one; ROOT already ends in one, so data
  // follows $(ROOT) directly.
  ASSERT_EQ(ENV_set("ROOT", workFolder().c_str()), ENV_OK);
  const std::string absolute = workFolder() + "data\\global\\game.lua";
  for (const std::string& spelling :
       {std::string("data/global/game.lua"), std::string("DATA/GLOBAL/GAME.LUA"),
        std::string("data\\global\\game.lua"), std::string("Data\\Global/Game.Lua"), std::string("$(GLOBAL)/game.lua"),
        std::string("$(global)\\GAME.lua"), std::string("$(ROOT)data/global/game.lua"),
        std::string("//exec/data/global/game.lua"), std::string("./data/x/../global/game.lua"), absolute}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(FILE_exists(spelling.c_str()), 1);
    EXPECT_EQ(loadText(spelling.c_str()), "print('game')");
  }
}

TEST_F(MfsTest, ReadingAnArchivedFileStaysInsideItsEntry) {
  writeArchive("game.mfs", kGameFiles);
  ASSERT_NE(MFS_mount("game.mfs"), nullptr);
  for (int mode : {FILE_MODE_READ, FILE_MODE_BUFFERED}) {
    SCOPED_TRACE(mode);
    FileRecord* f = FILE_open("data/text/strings.txt", mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sys.inArchive, 1);
    EXPECT_EQ(FILE_getSize(f), 5u);
    char buf[64] = {};
    EXPECT_EQ(FILE_read(f, buf, 64), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(FILE_isEnd(f), 1);
    // The offset counts back from the end: 5 - 3 = 2.
    EXPECT_EQ(FILE_seek(f, 3, FILE_SEEK_END), 2);
    // The next read fills only three bytes; without clearing, the rest of the old text would make
    // it "llolo".
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(FILE_read(f, buf, 64), 3);
    EXPECT_STREQ(buf, "llo");
    EXPECT_EQ(FILE_write(f, "x", 1), 0);  // archives are read only
    FILE_close(f);
  }
  // Opening for writing never looks into the archives.
  FileRecord* w = FILE_open("data/text/strings.txt", FILE_MODE_WRITE);
  EXPECT_EQ(w, nullptr);  // no folder "data/text" on disk
}

TEST_F(MfsTest, TheFirstMountedArchiveWins) {
  writeArchive("first.mfs", {{"data/same.txt", "first"}});
  writeArchive("second.mfs", {{"DATA/SAME.TXT", "second"}, {"data/only2.txt", "two"}});
  ASSERT_NE(MFS_mount("first.mfs"), nullptr);
  MfsArchive* second = MFS_mount("second.mfs");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(loadText("data/same.txt"), "first");
  EXPECT_EQ(loadText("data/only2.txt"), "two");

  // A skipped archive is passed over by lookups.
  second->flags |= MFS_SKIP;
  EXPECT_EQ(FILE_exists("data/only2.txt"), 0);
}

TEST_F(MfsTest, AnUnsortedDirectoryIsSearchedOnlyWithoutTheSortedMagic) {
  // Three files whose directory runs from the highest hash down.
  std::vector<Packed> files = {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}};
  std::sort(files.begin(), files.end(),
            [](const Packed& x, const Packed& y) { return MFSW_pathHash(x.path.c_str()) > MFSW_pathHash(y.path.c_str()); });
  MfsWriterOptions unsorted;
  unsorted.sortDirectory = false;
  std::memcpy(unsorted.magic, "MFS3", 4);
  writeArchive("plain.mfs", files, unsorted);
  std::memcpy(unsorted.magic, "MFS4", 4);
  writeArchive("lying.mfs", files, unsorted);

  MfsArchive* plain = MFS_mount("plain.mfs");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->sorted, 0);
  for (const Packed& p : files) EXPECT_EQ(FILE_exists(p.path.c_str()), 1) << p.path;
  // Has to go before lying.mfs is mounted: it holds the same files and, being mounted first, would
  // answer for them.
  ASSERT_EQ(MFS_unmount(plain), 1);

  // The highest hash sits at index 0 and the lowest at index 2, so from the middle entry a binary
  // search turns the wrong way for both. The middle file could still be found, so it is not
  // checked.
  ASSERT_NE(MFS_mount("lying.mfs"), nullptr);
  // The binary search misses the first and the last entry of the reversed directory.
  EXPECT_EQ(FILE_exists(files.front().path.c_str()), 0);
  EXPECT_EQ(FILE_exists(files.back().path.c_str()), 0);
}

TEST_F(MfsTest, ArchivedFilesNeedNoDiskFileAndDeleteLeavesTheArchiveAlone) {
  writeArchive("game.mfs", kGameFiles);
  ASSERT_NE(MFS_mount("game.mfs"), nullptr);
  uintmax_t archiveSize = fs::file_size("game.mfs");
  EXPECT_EQ(FILE_delete("data/text/strings.txt"), 0);
  EXPECT_EQ(FILE_exists("data/text/strings.txt"), 1);
  EXPECT_EQ(fs::file_size("game.mfs"), archiveSize);

  // A disk file of the same name is shadowed while the archive is mounted.
  fs::create_directories("data/text");
  std::string disk = "from disk";
  // The save goes to the disk although the archive holds the same path, but reads keep getting the
  // archive's 5 bytes, not these 9.
  ASSERT_EQ(FILE_save("data/text/strings.txt", disk.data(), static_cast<int32_t>(disk.size())), 9);
  EXPECT_EQ(loadText("data/text/strings.txt"), "hello");
  EXPECT_EQ(FILE_getPathSize("data/text/strings.txt"), 5u);
  // Folder operations see the disk only.
  EXPECT_EQ(FILE_pathExists("data/global/game.lua"), 0);
}

TEST_F(MfsTest, UnmountingEveryArchiveSendsOpensToTheDisk) {
  writeArchive("game.mfs", kGameFiles);
  MfsArchive* a = MFS_mount("game.mfs");
  // Mounting one file twice gives two separate mounts, so an archive is still mounted after a is
  // gone.
  MfsArchive* b = MFS_mount("game.mfs");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  fs::create_directories("data/text");
  std::string disk = "from disk";
  ASSERT_EQ(FILE_save("data/text/strings.txt", disk.data(), 9), 9);

  EXPECT_EQ(MFS_unmount(a), 1);
  EXPECT_EQ(MFS_unmount(a), 0);  // no longer mounted: nothing is freed twice
  EXPECT_EQ(MFS_isMounted(), 1);
  EXPECT_EQ(MFS_unmount(b), 1);
  EXPECT_EQ(MFS_isMounted(), 0);
  EXPECT_EQ(MFS_unmount(nullptr), 0);
  int local = 0;
  EXPECT_EQ(MFS_unmount(reinterpret_cast<MfsArchive*>(&local)), 0);
  EXPECT_EQ(loadText("data/text/strings.txt"), "from disk");
  EXPECT_EQ(FILE_exists("data/global/game.lua"), 0);
}

TEST_F(MfsTest, MountingFailsQuietlyWithoutAFileOrWithAPathTooLong) {
  EXPECT_EQ(MFS_mount("missing.mfs"), nullptr);
  // A path of 64 characters is too long to mount, yet the writer takes it. The file therefore
  // exists, and the null answer is due to the length.
  std::string longPath(64, 'p');
  writeArchive(longPath.c_str(), kGameFiles);
  EXPECT_EQ(MFS_mount(longPath.c_str()), nullptr);
  EXPECT_EQ(MFS_isMounted(), 0);
  writeArchive("empty.mfs", {});
  EXPECT_NE(MFS_mount("empty.mfs"), nullptr);
  EXPECT_EQ(FILE_exists("data/global/game.lua"), 0);
}

TEST_F(MfsTest, TheWriterRefusesTwoPathsWithOneHash) {
  std::vector<uint8_t> bytes;
  // Case and slash direction vanish before hashing, so both rows name one file. The refusal leaves
  // bytes empty.
  MfsWriterFile rows[] = {{"data/a.txt", "1", 1}, {"DATA\\A.TXT", "2", 1}};
  EXPECT_EQ(MFSW_build(rows, 2, MfsWriterOptions(), &bytes), 0);
  EXPECT_TRUE(bytes.empty());
}

using MfsDeathTest = MfsTest;

TEST_F(MfsDeathTest, ADamagedArchiveIsRefusedWithAFatalMessage) {
  const std::vector<uint8_t> good = buildArchive(kGameFiles);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  };
  // Each case spoils one thing in a good archive: a 64-byte header with the file count at 0 and
  // the block size at 16, then 20-byte entries with the place of the data at + 4 and its size at +
  // 8. Keeping 64 + 30 bytes thus leaves one and a half of the four entries.
  std::vector<Case> cases;
  // Cut in the middle of its directory.
  cases.push_back({"cut.mfs", std::vector<uint8_t>(good.begin(), good.begin() + 64 + 30), "directory entries do not fit"});
  // Shorter than its header.
  cases.push_back({"tiny.mfs", std::vector<uint8_t>(good.begin(), good.begin() + 40), "do not hold its header"});
  // A count that would wrap around in 32-bit arithmetic.
  std::vector<uint8_t> wrap = good;
  // The low 32 bits of the product are 4, so a 32-bit check would take the directory for four
  // bytes long and let it pass.
  putLe32(wrap, 0, 0xCCCCCCCD);  // x 20 = 2^32 + 4 in 64 bits
  cases.push_back({"wrap.mfs", wrap, "directory entries do not fit"});
  // An entry whose blocks lie past the end of the file.
  std::vector<uint8_t> past = good;
  putLe32(past, 64 + 4, 0x00100000);
  cases.push_back({"past.mfs", past, "lies outside"});
  // An entry whose size runs past the end.
  std::vector<uint8_t> big = good;
  putLe32(big, 64 + 8, 0xFFFFFFF0);
  cases.push_back({"big.mfs", big, "lies outside"});
  std::vector<uint8_t> zeroBlocks = good;
  putLe32(zeroBlocks, 16, 0);
  cases.push_back({"zero.mfs", zeroBlocks, "block size 0"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveBytes(c.name, c.bytes);
    std::string message = std::string("MFS_mount\\(\\): archive ") + c.name + " is damaged: .*" + c.why;
    // The mount runs in a child process whose exit code and error output are checked, so this
    // process lives on to try the next case.
    EXPECT_EXIT(MFS_mount(c.name), ::testing::ExitedWithCode(1), message);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
