#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace EMBER_TEST_FILE {

namespace {

namespace fs = std::filesystem;

class PlatformFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ember-pf-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    PF_filesReset();
  }
  void TearDown() override {
    PF_filesReset();
    fs::remove_all(folder_);
  }
  // The folder in the system's form: backslashes, behind a drive letter.
  std::string systemForm(const std::string& rest) const {
    std::string s = "C:" + folder_ + "/" + rest;
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  static void write(const fs::path& p, const std::string& s) { std::ofstream(p) << s; }

  std::string folder_;
};

TEST_F(PlatformFilesTest, SystemPathsReachHostFilesInAnyLetterCase) {
  fs::create_directories(folder_ + "/Data/Sub");
  write(folder_ + "/Data/Sub/File.txt", "12345");
  for (const char* rest : {"Data/Sub/File.txt", "DATA\\\\SUB\\FILE.TXT", "data/sub/file.txt"}) {
    SCOPED_TRACE(rest);
    PfPathInfo info;
    ASSERT_EQ(PF_pathInfo(systemForm(rest).c_str(), &info), 1);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes, 0u);
  }
  PfPathInfo info;
  ASSERT_EQ(PF_pathInfo(systemForm("data\\SUB").c_str(), &info), 1);
  EXPECT_EQ(info.attributes, PF_ATTR_FOLDER);
  EXPECT_EQ(PF_pathInfo(systemForm("data\\nothing\\file.txt").c_str(), nullptr), 0);
}

TEST_F(PlatformFilesTest, AnExactSpellingWinsOverOtherCases) {
  write(folder_ + "/name.txt", "lower");
  write(folder_ + "/NAME.txt", "upper");
  auto read = [](const std::string& path) {
    int32_t h = PF_fileOpen(path.c_str(), PF_OPEN_READ);
    if (h < 0) return std::string("?");
    char buf[16] = {};
    int64_t n = PF_fileRead(h, buf, sizeof buf - 1, 0);
    PF_fileClose(h);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
  };
  EXPECT_EQ(read(systemForm("name.txt")), "lower");
  EXPECT_EQ(read(systemForm("NAME.txt")), "upper");
  EXPECT_EQ(read(systemForm("Name.TXT")), "upper");  // the first spelling in byte order
}

TEST_F(PlatformFilesTest, ChangesMadeThroughTheLayerAreSeenAtOnce) {
  fs::create_directories(folder_ + "/Saves");
  // Lists "Saves" while the file is missing.
  EXPECT_EQ(PF_pathInfo(systemForm("saves\\slot.sav").c_str(), nullptr), 0);
  int32_t h = PF_fileOpen(systemForm("SAVES\\Slot.sav").c_str(), PF_OPEN_REPLACE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(PF_fileWrite(h, "abc", 3), 3);
  PF_fileClose(h);
  EXPECT_TRUE(fs::exists(folder_ + "/Saves/Slot.sav"));
  EXPECT_EQ(PF_pathInfo(systemForm("saves\\slot.sav").c_str(), nullptr), 1);

  ASSERT_EQ(PF_fileRename(systemForm("saves\\slot.sav").c_str(), systemForm("saves\\Moved.sav").c_str()), 1);
  EXPECT_EQ(PF_pathInfo(systemForm("saves\\slot.sav").c_str(), nullptr), 0);
  EXPECT_EQ(PF_pathInfo(systemForm("saves\\moved.SAV").c_str(), nullptr), 1);
  ASSERT_EQ(PF_fileDelete(systemForm("SAVES\\MOVED.SAV").c_str()), 1);
  EXPECT_EQ(PF_pathInfo(systemForm("saves\\moved.sav").c_str(), nullptr), 0);
  ASSERT_EQ(PF_dirRemove(systemForm("SAVES").c_str()), 1);
  EXPECT_FALSE(fs::exists(folder_ + "/Saves"));
}

// Sets a file's or folder's modification time an hour back.
void ageByAnHour(const std::string& path) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST_F(PlatformFilesTest, AMissLooksAgainInAFolderChangedBehindTheLayersBack) {
  // Each case lists its folder through a lookup that misses, then something
  // is made there by other means, and that is found in any letter case.
  struct Case {
    const char* what;
    bool settled;       // the folder was last changed long before it was listed
    const char* made;   // made behind the layer's back
    const char* asked;  // looked up in other letter case
    bool folderAsIs;    // the folder asked in its own spelling (only the name differs)
  } cases[] = {
      {"a folder changed just before it was listed", false, "Late.txt", "LATE.TXT", false},
      {"a folder unchanged for an hour", true, "Late.txt", "late.txt", false},
      {"a folder unchanged for an hour, asked as spelled", true, "Late.txt", "late.txt", true},
      {"a folder changed just before, asked as spelled", false, "Late.txt", "LATE.txt", true},
      {"a new folder in a folder unchanged for an hour", true, "Sub/Late.txt", "SUB\\late.TXT", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Case" + std::to_string(n++);
    const std::string folder = folder_ + "/" + name;
    const std::string asked = c.folderAsIs ? name + "\\" : "CASE" + name.substr(4) + "\\";
    fs::create_directories(folder);
    write(folder + "/Early.txt", "e");
    if (c.settled) ageByAnHour(folder);
    EXPECT_EQ(PF_pathInfo(systemForm(asked + "early.TXT").c_str(), nullptr), 1);
    EXPECT_EQ(PF_pathInfo(systemForm(asked + "nothere.txt").c_str(), nullptr), 0);

    fs::create_directories(fs::path(folder + "/" + c.made).parent_path());
    write(folder + "/" + c.made, "late");
    PfPathInfo info;
    ASSERT_EQ(PF_pathInfo(systemForm(asked + c.asked).c_str(), &info), 1);
    EXPECT_EQ(info.size, 4u);
    EXPECT_EQ(PF_pathInfo(systemForm(asked + "nothere.txt").c_str(), nullptr), 0);
    EXPECT_EQ(PF_pathInfo(systemForm(asked + "EARLY.txt").c_str(), nullptr), 1);
  }
}

// Each search of a folder answers its entries as they are now, whether the
// folder's listing was cached by an earlier search or lookup or not, and
// whatever changed through the layer or behind its back.
TEST_F(PlatformFilesTest, SearchesSeeEveryChangeSinceTheFolderWasListed) {
  auto search = [this](const char* mask) {
    std::string rows;
    PfFindEntry e;
    PfFind* f = PF_findFirst(systemForm(std::string("Box\\") + mask).c_str(), &e);
    for (int more = f != nullptr; more; more = PF_findNext(f, &e))
      rows += std::string(e.name) + ((e.attributes & PF_ATTR_FOLDER) ? "/" : ":" + std::to_string(e.size)) + " ";
    PF_findClose(f);
    return rows;
  };
  auto makeThroughLayer = [this](const char* name, const char* text) {
    const int32_t h = PF_fileOpen(systemForm(std::string("box\\") + name).c_str(), PF_OPEN_REPLACE);
    ASSERT_GE(h, 0);
    PF_fileWrite(h, text, static_cast<uint32_t>(std::strlen(text)));
    PF_fileClose(h);
  };
  for (bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "a folder unchanged for an hour" : "a folder changed just now");
    const std::string box = folder_ + "/Box";
    fs::remove_all(box);
    PF_filesReset();
    fs::create_directories(box + "/Sub");
    write(box + "/a.txt", "aa");
    if (settled) ageByAnHour(box);
    EXPECT_EQ(search("*.*"), "./ ../ Sub/ a.txt:2 ");
    EXPECT_EQ(search("*.tmp"), "");
    // Sizes are asked anew: a file grown behind the layer's back leaves its
    // folder's time as it was.
    write(box + "/a.txt", "aaaa");
    EXPECT_EQ(search("A.TXT"), "a.txt:4 ");
    // Made and deleted through the layer.
    makeThroughLayer("~slot1.tmp", "t");
    EXPECT_EQ(search("*.tmp"), "~slot1.tmp:1 ");
    ASSERT_EQ(PF_fileDelete(systemForm("BOX\\~SLOT1.TMP").c_str()), 1);
    EXPECT_EQ(search("*.tmp"), "");
    // Made and deleted behind the layer's back.
    if (settled) ageByAnHour(box);
    EXPECT_EQ(search("*.tmp"), "");
    write(box + "/~slot2.tmp", "xyz");
    EXPECT_EQ(search("*.tmp"), "~slot2.tmp:3 ");
    if (settled) ageByAnHour(box);
    EXPECT_EQ(search("*.tmp"), "~slot2.tmp:3 ");
    fs::remove(box + "/~slot2.tmp");
    EXPECT_EQ(search("*.tmp"), "");
    EXPECT_EQ(search("*.*"), "./ ../ Sub/ a.txt:4 ");
  }
  EXPECT_EQ(PF_findFirst(systemForm("Box\\a.txt\\*").c_str(), nullptr), nullptr);
  EXPECT_EQ(PF_findFirst(systemForm("None\\*").c_str(), nullptr), nullptr);
}

// The first of several names that is a file, as PF_isFile answers each, in
// a folder listed or not, settled or not, changed behind the layer's back.
TEST_F(PlatformFilesTest, TheFirstFileOfSeveralNames) {
  for (bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "a folder unchanged for an hour" : "a folder changed just now");
    const std::string tex = folder_ + "/Tex";
    fs::remove_all(tex);
    PF_filesReset();
    fs::create_directories(tex + "/stone.tga");  // a folder, no file
    write(tex + "/stone.WIM", "w");
    write(tex + "/wood.bmp", "b");
    write(tex + "/wood.wim", "w");
    if (settled) ageByAnHour(tex);
    auto first = [this](const char* base) {
      std::string names[4];
      const char* paths[4];
      int i = 0;
      for (const char* ext : {"tga", "bmp", "wff", "wim"}) {
        names[i] = systemForm(std::string("tex\\") + base + "." + ext);
        paths[i] = names[i].c_str();
        ++i;
      }
      return PF_firstFile(paths, 4);
    };
    // Twice each: the second finds the folder listed by the first.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(first("wood"), 1);
      EXPECT_EQ(first("WOOD"), 1);
      EXPECT_EQ(first("stone"), 3);
      EXPECT_EQ(first("none"), -1);
    }
    write(tex + "/none.wff", "late");  // behind the layer's back
    EXPECT_EQ(first("none"), 2);
    EXPECT_EQ(first("sub\\none"), -1);
    const std::string mixed[] = {systemForm("tex\\none.tga"), systemForm("Tex2\\x.wim"), systemForm("TEX\\WOOD.WIM")};
    const char* paths[] = {mixed[0].c_str(), mixed[1].c_str(), mixed[2].c_str()};
    EXPECT_EQ(PF_firstFile(paths, 3), 2);
    EXPECT_EQ(PF_firstFile(paths, 1), -1);
    EXPECT_EQ(PF_firstFile(paths, 0), -1);
  }
}

// A folder's stamp holds while none of its entries is made, renamed or
// deleted, through the layer or behind its back; only a folder unchanged for
// long enough can be stamped.
TEST_F(PlatformFilesTest, AFolderStampHoldsUntilAnEntryOfTheFolderChanges) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    bool holds;
  } cases[] = {
      {"nothing", [](const std::string&) {}, true},
      {"a file's bytes rewritten behind the layer's back",
       [](const std::string& box) { write(box + "/old.wim", "longer now"); }, true},
      {"a file made through the layer",
       [this](const std::string&) {
         PF_fileClose(PF_fileOpen(systemForm("Box\\new.tga").c_str(), PF_OPEN_REPLACE));
       },
       false},
      {"a file made behind the layer's back",
       [](const std::string& box) { write(box + "/New.TGA", "n"); }, false},
      {"a file deleted through the layer",
       [this](const std::string&) { PF_fileDelete(systemForm("Box\\old.wim").c_str()); },
       false},
      {"a file renamed behind the layer's back",
       [](const std::string& box) { fs::rename(box + "/old.wim", box + "/stone.wim"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string box = folder_ + "/Box";
    fs::remove_all(box);
    fs::create_directories(box);
    write(box + "/old.wim", "w");
    PfFolderStamp before, after;
    const std::string stone = systemForm("Box\\stone");
    EXPECT_EQ(PF_folderStamp(stone.c_str(), &before), 0) << "a folder changed just now";
    ageByAnHour(box);
    ASSERT_EQ(PF_folderStamp(stone.c_str(), &before), 1);
    c.change(box);
    const bool holds = PF_folderStamp(stone.c_str(), &after) && PF_folderStampsEqual(&before, &after);
    EXPECT_EQ(holds, c.holds);
  }
  write(folder_ + "/Box/old.wim", "w");
  ageByAnHour(folder_ + "/Box");
  PfFolderStamp s;
  EXPECT_EQ(PF_folderStamp(systemForm("None\\stone").c_str(), &s), 0);
  EXPECT_EQ(PF_folderStamp(systemForm("Box\\").c_str(), &s), 1) << "names appended to an empty last component";
  EXPECT_EQ(PF_folderStamp(systemForm("Box\\..").c_str(), &s), 0);
  EXPECT_EQ(PF_folderStamp(systemForm("Box\\old.wim\\x").c_str(), &s), 0);
}

TEST_F(PlatformFilesTest, ReadsAtAnOffsetAreCountedAndLeaveThePointer) {
  write(folder_ + "/f.bin", "0123456789");
  int32_t h = PF_fileOpen(systemForm("f.bin").c_str(), PF_OPEN_UPDATE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(PF_fileSize(h), 10);
  uint64_t before = PF_fileReadCount();
  char buf[4] = {};
  EXPECT_EQ(PF_fileRead(h, buf, 3, 7), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(PF_fileRead(h, buf, 3, 20), 0);
  EXPECT_EQ(PF_fileReadCount() - before, 2u);
  EXPECT_EQ(PF_fileWrite(h, "ab", 2), 2);  // still at 0
  EXPECT_EQ(PF_fileSeek(h, 9), 1);
  EXPECT_EQ(PF_fileWrite(h, "Z!", 2), 2);
  PF_fileClose(h);
  std::ifstream in(folder_ + "/f.bin");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "ab2345678Z!");
}

// A lookup lists only the folders below the deepest one of its path that
// exists as spelled: never the root or the temporary folder above the test's
// own, whatever is missing or spelled in another case below.
TEST_F(PlatformFilesTest, LookupsListNoFolderAboveTheDeepestThatExists) {
  fs::create_directories(folder_ + "/Data/Sub");
  write(folder_ + "/Data/Sub/File.txt", "12345");
  // Changed long ago: a miss does not read them again.
  for (const char* sub : {"", "/Data", "/Data/Sub"})
    fs::last_write_time(folder_ + sub, fs::file_time_type::clock::now() - std::chrono::hours(1));
  struct Case {
    const char* rest;
    int found;
    uint64_t mostListings;  // the folders below the test's own on the way
  };
  const Case cases[] = {
      {"Data/Sub/nothing/file.txt", 0, 1},
      {"Data/Sub/nothing/deeper/file.txt", 0, 1},
      {"Data/nothing/Sub/file.txt", 0, 1},
      {"data/sub/file.txt", 1, 3},
      {"Data/SUB/File.txt", 1, 2},
      {"DATA/nothing/file.txt", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    PF_filesReset();
    const uint64_t before = PF_fileListingCount();
    EXPECT_EQ(PF_pathInfo(systemForm(c.rest).c_str(), nullptr), c.found);
    EXPECT_LE(PF_fileListingCount() - before, c.mostListings);
  }
}

TEST_F(PlatformFilesTest, FoldersAreNoFiles) {
  fs::create_directories(folder_ + "/dir");
  write(folder_ + "/dir/File.txt", "f");
  const struct {
    const char* path;
    int isFile;
  } cases[] = {
      {"dir", 0}, {"DIR", 0}, {"dir\\File.txt", 1}, {"DIR\\FILE.TXT", 1}, {"dir\\none.txt", 0}, {"none\\f.txt", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PF_isFile(systemForm(c.path).c_str()), c.isFile);
    const int32_t h = PF_fileOpen(systemForm(c.path).c_str(), PF_OPEN_READ);
    EXPECT_EQ(h >= 0, c.isFile == 1);
    PF_fileClose(h);
  }
  EXPECT_EQ(PF_fileOpen(systemForm("dir").c_str(), PF_OPEN_READ), -1);
  EXPECT_EQ(PF_fileDelete(systemForm("dir").c_str()), 0);
  EXPECT_EQ(PF_dirCreate(systemForm("DIR").c_str()), 0);
}

TEST_F(PlatformFilesTest, FlushingFilesAndFolders) {
  fs::create_directories(folder_ + "/Saves");
  int32_t h = PF_fileOpen(systemForm("saves\\f.bin").c_str(), PF_OPEN_REPLACE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(PF_fileWrite(h, "abc", 3), 3);
  EXPECT_EQ(PF_fileFlush(h), 1);
  PF_fileClose(h);
  EXPECT_EQ(PF_fileFlush(-1), 0);
  EXPECT_EQ(PF_fileFlush(h), 0);  // closed
  EXPECT_EQ(PF_dirSync(systemForm("SAVES").c_str()), 1);
  EXPECT_EQ(PF_dirSync(systemForm("saves\\").c_str()), 1);
  EXPECT_EQ(PF_dirSync(systemForm("saves\\f.bin").c_str()), 0);  // a file is no folder
  EXPECT_EQ(PF_dirSync(systemForm("missing").c_str()), 0);
}

TEST(PlatformCurrentDir, IsReportedInTheSystemForm) {
  char dir[4096];
  ASSERT_EQ(PF_currentDir(dir, sizeof dir), 1);
  EXPECT_EQ(dir[0], '\\');
  EXPECT_EQ(std::string(dir).find('/'), std::string::npos);
  EXPECT_EQ(PF_currentDir(dir, 2), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
