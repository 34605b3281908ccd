// Temporary folders of test fixtures, removed when the process that made
// them ends. A death test's child is the test program run again for that one
// test: it runs the fixture's SetUp, ends inside the test and never runs its
// TearDown, which would leave its folder behind in every run; and a child
// that the game ends at once (its fatal error's `_exit`, a signal) runs no
// exit handler either. So a fixture's folder lies in the run's folder, which
// the program that ctest or a developer started makes and hands on to its
// children through the environment, and removes with all in it at its exit.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testfolder {

// Removes `folder` (if it is still there) when the calling process exits
// normally; a process forked from it leaves the folder alone.
inline void removeAtExit(const std::string& folder) {
  struct Folders {
    std::vector<std::pair<std::string, pid_t>> list;
    ~Folders() {
      for (const auto& [path, owner] : list) {
        if (owner != getpid()) continue;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    }
  };
  static Folders folders;
  folders.list.emplace_back(folder, getpid());
}

// The environment variable that hands the run's folder on to the children.
inline constexpr char kRunFolderVariable[] = "EMBER_TEST_RUN_FOLDER";

// The run's folder: the one handed on by the parent, else one made here (in
// the system's temporary folder), handed on, and removed at exit. Empty when
// none could be made.
inline const std::string& runFolder() {
  static const std::string folder = [] {
    std::error_code ec;
    const char* handed = std::getenv(kRunFolderVariable);
    if (handed && std::filesystem::is_directory(handed, ec)) return std::string(handed);
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "ember-tests-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return std::string();
    removeAtExit(pattern);
    setenv(kRunFolderVariable, pattern.c_str(), 1);
    return pattern;
  }();
  return folder;
}

// Makes a new folder "<prefix>-XXXXXX" in the run's folder, removed when the
// calling process exits normally (else with the run's folder). Answers its
// path, empty when it could not be made.
inline std::string make(const char* prefix) {
  if (runFolder().empty()) return std::string();
  std::string pattern = runFolder() + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return std::string();
  removeAtExit(pattern);
  return pattern;
}

}  // namespace testfolder
