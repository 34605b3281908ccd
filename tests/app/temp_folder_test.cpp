// The test fixtures' temporary folders (tests/temp_folder.h): a death test's
// child that the game ends at once runs no exit handler, and its folder, in
// the run's folder, goes when the program that started the run ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

extern char** environ;

namespace EMBER_TEST_FILE {
namespace {

// Run by itself too; the test below runs it as a program of its own.
TEST(TempFolderChild, TheFolderOfAChildThatEndsAtOnceLiesInTheRunsFolder) {
  const std::string expected = "made " + testfolder::runFolder() + "/ember-child-";
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "made %s\n", testfolder::make("ember-child").c_str());
        std::fflush(stderr);
        _exit(1);
      },
      testing::ExitedWithCode(1), expected);
}

// The test program, run on the test above with a temporary folder of its own
// and nothing handed on, leaves that folder empty.
TEST(TempFolder, ARunLeavesNothingInTheTemporaryFolder) {
  char temp[] = "/tmp/ember-tmpdir-XXXXXX";
  ASSERT_NE(mkdtemp(temp), nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "TMPDIR" && name != testfolder::kRunFolderVariable && name != "EMBER_TEST_DEMO_TREE" &&
        name != "GTEST_TOTAL_SHARDS" && name != "GTEST_SHARD_INDEX")
      env.push_back(entry);
  }
  env.push_back(std::string("TMPDIR=") + temp);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=TempFolderChild.*";
  char* argv[] = {program, filter, nullptr};

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execve(program, argv, envp.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::string left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp)) left += entry.path().string() + "\n";
  EXPECT_EQ(left, "");
  std::error_code ec;
  std::filesystem::remove_all(temp, ec);
}

}  // namespace
}  // namespace EMBER_TEST_FILE
