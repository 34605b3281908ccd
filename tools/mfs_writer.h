// Writes MFS archives: the header, the directory of path hashes and the packed
// files, each starting on a block boundary. The hashes are the ones the file
// layer looks up: each file's path, as the game names it relative to the
// program's folder, normalised like a resolved path ("/" becomes "\", "."
// and ".." components go) and taken in capitals.
#pragma once
#include <cstdint>
#include <vector>

struct MfsWriterFile {
  const char* path;  // e.g. "data/global/game.lua"
  const void* data;
  uint32_t size;
};

struct MfsWriterOptions {
  uint32_t blockSize = 2048;
  char magic[4] = {'M', 'F', 'S', '4'};  // "MFS4" promises a directory sorted by hash
  bool sortDirectory = true;             // false keeps the files' order
};

// The hash under which an archive holds a path; 0 when the path does not fit.
uint32_t MFSW_pathHash(const char* path);

// Builds the archive's bytes into `out`. Answers 1, or 0 (with `out` empty)
// when a path does not fit, two paths share a hash or the archive would not
// fit in 32-bit offsets.
int MFSW_build(const MfsWriterFile* files, int count, const MfsWriterOptions& options, std::vector<uint8_t>* out);

// Builds the archive and writes it to a file (a path of the host, relative to
// the working folder or absolute, in either slash form). Answers 1 on success.
int MFSW_writeFile(const char* archivePath, const MfsWriterFile* files, int count, const MfsWriterOptions& options);
