/*
 * Keeps the directories of mounted archives in memory and answers which archive holds a given
 * path. Mounting opens the file, loads and checks its directory into a list record, then closes
 * the file again. A lookup hashes the path once and tries that hash on the records in list order
 * until one matches. The list and a change counter are the shared state; the first mount makes the
 * list, and until then lookups find nothing.
 */
#include "shell/file/mfs.h"

#include <cstdio>
#include <cstring>

#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"

static struct {
  BLOCKLIST* list;  // "MFS_LIST", made by the first mount
  // Not reset by mfs_clear, so a count taken before a clear does not come round again with the
  // next mounts.
  uint32_t changes;  // archives mounted and unmounted
} g_mfs;

namespace {

uint32_t readLe32(const uint8_t* p) {
  // Each byte is widened before its shift, so the top byte cannot run into the sign bit of an int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Turns the directory as read (20-byte little-endian entries) into entries
// in place: each entry's words are read before any of them is written.
void decodeDirectory(MfsEntry* directory, uint32_t count) {
  uint8_t* raw = reinterpret_cast<uint8_t*>(directory);
  for (uint32_t i = 0; i < count; ++i) {
    // Works in place only because MfsEntry is five 32-bit words, the same 20 bytes as an entry in
    // the file: entry i is written exactly over its own raw bytes.
    const uint8_t* p = raw + static_cast<size_t>(i) * MFS_ENTRY_SIZE;
    MfsEntry e;
    e.hash = readLe32(p);
    e.firstBlock = readLe32(p + 4);
    e.size = readLe32(p + 8);
    e.reserved[0] = readLe32(p + 12);
    e.reserved[1] = readLe32(p + 16);
    directory[i] = e;
  }
}

// Checks the entries against the file's size, so that no read of an archived
// file is ever led outside the archive.
bool entriesFit(const MfsArchive* a, uint64_t fileSize, char* why, size_t whySize) {
  // With a block size of 0 every entry would start at offset 0 and could pass the range test
  // below.
  if (a->count && !a->blockSize) {
    std::snprintf(why, whySize, "block size 0");
    return false;
  }
  for (uint32_t i = 0; i < a->count; ++i) {
    const MfsEntry& e = a->directory[i];
    // Computed in 64 bits, where even the largest block, block size and size cannot overflow.
    // Block 3 of 2048 bytes with size 100 ends at 6244; an end equal to the file size still fits.
    uint64_t end = static_cast<uint64_t>(e.firstBlock) * a->blockSize + e.size;
    if (end > fileSize) {
      std::snprintf(why, whySize, "entry %u (block %u, %u bytes) lies outside its %llu bytes", i, e.firstBlock,
                    e.size, static_cast<unsigned long long>(fileSize));
      return false;
    }
  }
  return true;
}

// Whether a pointer is a record of the list that is in use.
bool isMounted(const MfsArchive* archive) {
  if (!g_mfs.list || !archive) return false;
  // The pointer is only compared, never read through, as it may not point to a live record.
  for (int n = 0;; ++n) {
    void* used = BLOCKLIST_getUsed(g_mfs.list, n);
    if (!used) return false;
    if (used == archive) return true;
  }
}

}  // namespace

uint32_t mfs_hash(const char* text) { return HASH_string(text); }

uint32_t mfs_pathHash(const char* resolvedPath) {
  // FILE_stripBase writes its result, so it gets a copy. Characters past the first 259 do not
  // count towards the hash.
  char key[FILE_PATH_SIZE];
  size_t len = std::strlen(resolvedPath);
  if (len >= sizeof key) len = sizeof key - 1;
  std::memcpy(key, resolvedPath, len);
  key[len] = 0;
  FILE_stripBase(key, key);
  return HASH_data(key, static_cast<uint32_t>(std::strlen(key)), 0, HASH_DATA_UPPER);
}

const MfsEntry* mfs_findInArchive(const MfsArchive* a, uint32_t hash) {
  if (a->sorted) {
    // The match, if there is one, stays inside [lo, hi). With 5 entries and the hash at index 3,
    // mid goes 2, 4, 3.
    uint32_t lo = 0;
    uint32_t hi = a->count;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      uint32_t h = a->directory[mid].hash;
      if (h == hash) return &a->directory[mid];
      if (h < hash)
        lo = mid + 1;
      else
        hi = mid;
    }
    return nullptr;
  }
  // Without a known order each entry has to be compared; among equal hashes the first wins.
  for (uint32_t i = 0; i < a->count; ++i)
    if (a->directory[i].hash == hash) return &a->directory[i];
  return nullptr;
}

int mfs_readArchive(FileRecord* file, MfsArchive* a, char* why, size_t whySize) {
  why[0] = 0;
  // Cleared before the first early return, so a failed read leaves no stale directory in the
  // record.
  a->directory = nullptr;
  a->count = 0;
  uint64_t fileSize = FILE_getSize(file);
  if (FILE_read(file, a->header, MFS_HEADER_SIZE) != MFS_HEADER_SIZE) {
    std::snprintf(why, whySize, "%llu bytes do not hold its header", static_cast<unsigned long long>(fileSize));
    return -1;
  }
  uint32_t count = readLe32(a->header);
  uint64_t directoryBytes = static_cast<uint64_t>(count) * MFS_ENTRY_SIZE;
  // Tested before allocating, so a wild count cannot ask for huge memory: 1000 entries need a file
  // of at least 20064 bytes. As the file size comes from a 32-bit value, passing also means the
  // cast to uint32_t below loses nothing.
  if (directoryBytes + MFS_HEADER_SIZE > fileSize) {
    std::snprintf(why, whySize, "%u directory entries do not fit in %llu bytes", count,
                  static_cast<unsigned long long>(fileSize));
    return -1;
  }
  a->blockSize = readLe32(a->header + 16);
  a->sorted = std::memcmp(a->header + 12, "MFS4", 4) == 0 ? 1 : 0;
  // An empty archive is valid: its directory stays null and lookups run over no entries.
  if (!count) return 1;

  MfsEntry* directory = static_cast<MfsEntry*>(MEM_alloc(static_cast<uint32_t>(directoryBytes), MEM_ZERO_FILL));
  if (!directory) return 0;
  int32_t want = static_cast<int32_t>(directoryBytes);
  if (FILE_read(file, directory, want) != want) {
    // The size said the directory was there: the file changed under us.
    MEM_free(directory);
    return 0;
  }
  decodeDirectory(directory, count);
  // entriesFit reads the directory through the record, so it is stored first and taken out again
  // if the check fails.
  a->directory = directory;
  a->count = count;
  if (!entriesFit(a, fileSize, why, whySize)) {
    MEM_free(directory);
    a->directory = nullptr;
    a->count = 0;
    return -1;
  }
  return 1;
}

MfsArchive* MFS_mount(const char* path) {
  // The strcpy into the record's fixed path field relies on this length test.
  if (!path || std::strlen(path) >= MFS_PATH_SIZE) return nullptr;
  if (!g_mfs.list) {
    g_mfs.list = BLOCKLIST_createNamed(nullptr, 32, sizeof(MfsArchive), 0, 16, BLOCKLIST_KEEP_FIRST, "MFS_LIST");
    if (!g_mfs.list) return nullptr;
  }
  FileRecord* file = FILE_open(path, FILE_MODE_READ);
  if (!file) return nullptr;
  MfsArchive* a = static_cast<MfsArchive*>(BLOCKLIST_alloc(g_mfs.list));
  if (!a) {
    FILE_close(file);
    return nullptr;
  }
  // This leaves MFS_SKIP clear, so lookups include the new archive.
  a->flags = 0;
  std::strcpy(a->path, path);
  char why[160];
  int r = mfs_readArchive(file, a, why, sizeof why);
  FILE_close(file);
  if (r < 0) {
    char name[FILE_PATH_SIZE];
    FILE_userPath(path, name, sizeof name);
    DEBUG_ABORT("MFS_mount(): archive %s is damaged: %s\n", name, why);
  }
  if (r == 0) {
    BLOCKLIST_free(g_mfs.list, a);
    return nullptr;
  }
  // Only a successful mount counts; the failures above leave the set of archives as it was.
  g_mfs.changes++;
  return a;
}

int MFS_unmount(MfsArchive* archive) {
  // A second unmount of the same record normally stops here, before its directory could be freed
  // twice.
  if (!isMounted(archive)) return 0;
  if (archive->directory) MEM_free(archive->directory);
  archive->directory = nullptr;
  archive->count = 0;
  BLOCKLIST_free(g_mfs.list, archive);
  g_mfs.changes++;
  return 1;
}

uint32_t MFS_changes() { return g_mfs.changes; }

// The list stays after its last archive is unmounted, so a first used record is needed as well.
int MFS_isMounted() { return g_mfs.list && BLOCKLIST_getUsed(g_mfs.list, 0) ? 1 : 0; }

int MFS_findFile(const char* resolvedPath, MfsArchive** archive, const MfsEntry** entry) {
  if (!g_mfs.list) return 0;
  uint32_t hash = mfs_pathHash(resolvedPath);
  for (int n = 0;; ++n) {
    MfsArchive* a = static_cast<MfsArchive*>(BLOCKLIST_getUsed(g_mfs.list, n));
    if (!a) return 0;
    if (a->flags & MFS_SKIP) continue;
    const MfsEntry* e = mfs_findInArchive(a, hash);
    if (e) {
      // The entry points into the archive's own directory, so it is valid only until that archive
      // is unmounted. Both outputs are left untouched when nothing matches.
      if (archive) *archive = a;
      if (entry) *entry = e;
      return 1;
    }
  }
}

int MFS_fileExists(const char* resolvedPath) { return MFS_findFile(resolvedPath, nullptr, nullptr); }

void mfs_clear() {
  // The loop asks for index 0 each time because unmounting releases that record. The list must
  // still exist while it runs, since MFS_unmount looks the record up there.
  if (!g_mfs.list) return;
  while (MfsArchive* a = static_cast<MfsArchive*>(BLOCKLIST_getUsed(g_mfs.list, 0))) MFS_unmount(a);
  BLOCKLIST_destroy(g_mfs.list);
  // Null lets a later mount make a new list.
  g_mfs.list = nullptr;
}
