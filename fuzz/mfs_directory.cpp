// Feeds arbitrary bytes to the archive directory reader as an archive file.
// A damaged archive must be reported, never read past; a sound one must only
// lead to ranges inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_setup.h"
#include "platform/files.h"
#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/file/mfs.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

void bringUp() {
  static bool up = false;
  if (up) return;
  fuzzsetup::startFiles("ember-fuzz-mfs", 16u << 20);
  up = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > 0x100000) return 0;
  if (FILE_save("fuzz.mfs", data, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) std::abort();
  FileRecord* file = FILE_open("fuzz.mfs", FILE_MODE_READ);
  if (!file) std::abort();
  uint64_t fileSize = FILE_getSize(file);
  MfsArchive archive = {};
  char why[160];
  int r = mfs_readArchive(file, &archive, why, sizeof why);
  FILE_close(file);
  if (r < 0 && (!why[0] || archive.directory)) std::abort();
  if (r <= 0) return 0;

  for (uint32_t i = 0; i < archive.count; ++i) {
    const MfsEntry& e = archive.directory[i];
    if (static_cast<uint64_t>(e.firstBlock) * archive.blockSize + e.size > fileSize) std::abort();
    const MfsEntry* found = mfs_findInArchive(&archive, e.hash);
    if (found && found->hash != e.hash) std::abort();
    if (!archive.sorted && !found) std::abort();
  }
  mfs_findInArchive(&archive, 0x12345678u);
  if (archive.directory) MEM_free(archive.directory);
  return 0;
}
