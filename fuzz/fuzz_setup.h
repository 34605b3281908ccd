// Start-up shared by the fuzz targets.
//
// Memory: each target gives its root block (and the renderer's pool) only a
// few times what its largest inputs need. Under AddressSanitizer the pools
// poison a freed block together with the free space it joins, so every free
// costs in proportion to the free space around it: with the default 128 MiB
// root, those writes took most of each input's time.
//
// Files: targets that hand each input to a reader as a file work in a folder
// on a memory file system when there is one. On a disk file system every
// input that replaces the file's contents waits for the disk (ext4 writes a
// file cut to zero and written again out when it is closed, some 4 ms here).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "standalone.h"

namespace fuzzsetup {

// Starts locks, memory (a root of `rootBytes`) and the file layer in a fresh
// folder named after `prefix`, removed when the program ends, as
// standalone::startFilesInTempFolder does; answers the folder.
inline std::string startFiles(const char* prefix, uint32_t rootBytes) {
  if (access("/dev/shm", W_OK | X_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  return standalone::startFilesInTempFolder(prefix, rootBytes);
}

// Sets a folder's times a minute back. The file layer trusts its cached
// listing of a folder (and remembers names missing from it) only when the
// folder last changed more than a few seconds ago: without this, a folder the
// target has just made and filled is listed again at every look-up of a name
// it lacks until those seconds have passed, which is the whole of a short
// run over a corpus.
inline void settleFolder(const std::string& folder) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, folder.c_str(), times, 0) != 0) std::abort();
}

// Whether an input is one of the one in 64 that also take a target's slower
// way (a file on disk, a streamed load), by a hash of its bytes: a kept input
// takes the same way when it is run again.
inline bool oneIn64(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return (h >> 26) == 0;
}

// Puts libFuzzer flags of the target's own before those of the command line
// (which win, as later flags do), for a target's LLVMFuzzerInitialize.
//
// "-entropic=0": the entropic schedule looks every feature an input reaches
// up in its list of rare features; for targets that reach many thousands of
// features an input (a whole model load through the renderer, a save
// system's check and load) that took from a quarter to most of each
// input's time.
// The classic schedule still keeps every input that adds coverage.
inline void defaultFlags(int* argc, char*** argv, std::initializer_list<const char*> flags) {
  static std::vector<char*> args;
  args.assign(*argv, *argv + 1);
  for (const char* f : flags) args.push_back(const_cast<char*>(f));
  args.insert(args.end(), *argv + 1, *argv + *argc);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

}  // namespace fuzzsetup
