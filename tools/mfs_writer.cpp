/*
 * Packs a set of files into one archive image in memory and can save it to disk. MFSW_build hashes
 * the normalised paths, orders the directory, lays out the data and then fills a zeroed buffer in
 * one go; MFSW_writeFile only adds the disk access. Failure is reported by returning 0.
 */
#include "mfs_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "shell/file/file.h"
#include "shell/file/mfs.h"

namespace {

void putLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

struct Row {
  uint32_t hash;
  int index;
};

}  // namespace

uint32_t MFSW_pathHash(const char* path) {
  char normalised[FILE_PATH_SIZE];
  if (!file_resolveDevice(nullptr, path, normalised)) return 0;
  return mfs_pathHash(normalised);
}

int MFSW_build(const MfsWriterFile* files, int count, const MfsWriterOptions& options, std::vector<uint8_t>* out) {
  out->clear();
  if (count < 0 || options.blockSize == 0) return 0;
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    char normalised[FILE_PATH_SIZE];
    if (!file_resolveDevice(nullptr, files[i].path, normalised)) return 0;
    rows.push_back({mfs_pathHash(normalised), i});
  }
  // Duplicates are sought in a sorted copy, so `rows` keeps the callers' order when sortDirectory
  // is false.
  std::vector<uint32_t> hashes;
  for (const Row& r : rows) hashes.push_back(r.hash);
  std::sort(hashes.begin(), hashes.end());
  if (std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end()) return 0;
  if (options.sortDirectory)
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.hash < b.hash; });

  // Files follow the directory in directory order, each on a block boundary.
  const uint64_t bs = options.blockSize;
  uint64_t offset = MFS_HEADER_SIZE + static_cast<uint64_t>(count) * MFS_ENTRY_SIZE;
  std::vector<uint64_t> starts;
  for (const Row& r : rows) {
    // Rounds up to the next block: with 2048-byte blocks, a file ending at 2148 puts the next one
    // at 4096, stored as block 2. The 64-bit sum lets the size check below see totals past 32
    // bits.
    offset = (offset + bs - 1) / bs * bs;
    starts.push_back(offset);
    offset += files[r.index].size;
  }
  if (offset > 0xffffffffull) return 0;

  out->assign(offset, 0);
  uint8_t* p = out->data();
  putLe32(p, static_cast<uint32_t>(count));
  // Copied as given, so a caller who turns sorting off must also choose a magic that does not
  // promise it.
  std::memcpy(p + 12, options.magic, 4);
  putLe32(p + 16, options.blockSize);
  for (size_t i = 0; i < rows.size(); ++i) {
    const MfsWriterFile& f = files[rows[i].index];
    uint8_t* e = p + MFS_HEADER_SIZE + i * MFS_ENTRY_SIZE;
    putLe32(e, rows[i].hash);
    putLe32(e + 4, static_cast<uint32_t>(starts[i] / bs));
    putLe32(e + 8, f.size);
    // An empty file keeps its directory entry, and its data pointer is not touched.
    if (f.size) std::memcpy(p + starts[i], f.data, f.size);
  }
  return 1;
}

int MFSW_writeFile(const char* archivePath, const MfsWriterFile* files, int count, const MfsWriterOptions& options) {
  std::vector<uint8_t> bytes;
  // Building comes first, so a refused set of files leaves an existing archive as it was.
  if (!MFSW_build(files, count, options, &bytes)) return 0;
  int32_t handle = PF_fileOpen(archivePath, PF_OPEN_REPLACE);
  if (handle < 0) return 0;
  int64_t written = PF_fileWrite(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
  PF_fileClose(handle);
  return written == static_cast<int64_t>(bytes.size()) ? 1 : 0;
}
