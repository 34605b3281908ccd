// MFS archives: one file holding a header, a directory of path hashes and the
// packed files, each starting on a block boundary. A mounted archive's
// directory stays in memory; the file layer looks every path it reads, tests
// or measures up in the mounted archives before the folders.
//
// File layout (little-endian): entry count (offset 0), magic "MFS4" (12),
// block size (16), the directory at 64: per entry the path hash, the first
// block and the size, then 8 bytes that are not read. In an "MFS4" archive the
// directory is sorted by hash (ascending, unsigned) and hashes are unique;
// other archives are searched entry by entry.
#pragma once
#include <cstddef>
#include <cstdint>

struct FileRecord;

enum {
  MFS_HEADER_SIZE = 64,
  MFS_ENTRY_SIZE = 20,
  MFS_PATH_SIZE = 64,  // an archive's path and its terminator
  MFS_SKIP = 0x20,     // archive flag: lookups pass the archive over
};

// One directory entry as read from the file.
struct MfsEntry {
  uint32_t hash;
  uint32_t firstBlock;  // the file starts at firstBlock x block size
  uint32_t size;
  uint32_t reserved[2];
};

// One mounted archive, a record of the list "MFS_LIST".
struct MfsArchive {
  uint32_t flags;
  char path[MFS_PATH_SIZE];  // as given to MFS_mount
  uint8_t header[MFS_HEADER_SIZE];
  MfsEntry* directory;
  uint32_t count;      // from the header
  uint32_t blockSize;  // from the header
  int32_t sorted;      // 1 when the magic is "MFS4"
};

// Mounts an archive; null when the file cannot be opened, memory is short or
// the path is longer than 63 characters. An archive whose header, directory
// or entries do not fit the file is damaged, which is fatal.
MfsArchive* MFS_mount(const char* path);
// 1 when the archive was mounted and is now released, 0 otherwise.
int MFS_unmount(MfsArchive* archive);
int MFS_isMounted();
// Counts every mount and unmount: equal counts mean the same archives.
uint32_t MFS_changes();
// Looks a resolved path up in the mounted archives, the first mounted first.
int MFS_findFile(const char* resolvedPath, MfsArchive** archive, const MfsEntry** entry);
int MFS_fileExists(const char* resolvedPath);

// The hash of a text: lookup2 with initial value 0, bytes sign-extended.
uint32_t mfs_hash(const char* text);
// The hash under which an archive holds a resolved path: the path without the
// calling thread's base folder, in capitals.
uint32_t mfs_pathHash(const char* resolvedPath);
// Reads the header and the directory of an open archive file into a record
// (header, directory, count, block size, sorted). Answers 1; 0 when memory is
// short or the file shrank while read; -1 when the archive is damaged, with
// `why` (whySize bytes) saying how. Nothing is left allocated unless it answers 1.
int mfs_readArchive(FileRecord* file, MfsArchive* archive, char* why, size_t whySize);
// The entry of a hash in one archive, null when it holds none.
const MfsEntry* mfs_findInArchive(const MfsArchive* archive, uint32_t hash);
// Unmounts every archive and drops the list (the file layer's start and end).
void mfs_clear();
