/*
 * Keeps one process per name by holding an exclusive flock on a lock file for as long as its
 * descriptor stays open.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/thread.h"

namespace {
int g_instanceFd = -1;
}  // namespace

int PF_singleInstance(const char* name) {
  if (g_instanceFd >= 0) return 1;
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  std::string base = folder && *folder ? std::string(folder) : std::filesystem::temp_directory_path(ec).string();
  if (ec || base.empty()) return -1;
  char path[512];
  int n = std::snprintf(path, sizeof path, "%s/%s.lock", base.c_str(), name);
  if (n < 0 || n >= static_cast<int>(sizeof path)) return -1;
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may overwrite it. EWOULDBLOCK means another open of the
    // file holds the lock and answers 0; other failures answer -1.
    int held = errno == EWOULDBLOCK;
    close(fd);
    return held ? 0 : -1;
  }
  g_instanceFd = fd;
  return 1;
}

void PF_singleInstanceRelease() {
  if (g_instanceFd < 0) return;
  close(g_instanceFd);
  g_instanceFd = -1;
}
