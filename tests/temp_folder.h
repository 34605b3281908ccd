// Temporary folders of test fixtures, removed when the process that made
// them ends. A death test's child is the test program run again for that one
// test: it runs the fixture's SetUp, ends inside the test and never runs its
// TearDown, which would leave its folder behind in every run.
#pragma once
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

}  // namespace testfolder
