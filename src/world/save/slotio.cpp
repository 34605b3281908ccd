// Slot files on disk: their names, finding them, reading them whole and
// replacing them without ever leaving a half-written slot behind.
#include <cstring>

#include "platform/files.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "world/save/savestate.h"
#include "world/save/slotfile.h"

namespace {

// Temporary files are named "~slot%d.tmp": never a name that contains "Game",
// so the slot finder cannot take one for a slot file.
const char kTempPattern[] = "~slot*.tmp";
// Slot 0 gives "~slot1.tmp", which kTempPattern matches, so save_deleteTemporaries can remove one
// left by an interrupted write.
void tempPath(int32_t slot, char* out) {
  STR_printfN(out, FILE_PATH_SIZE, "%s~slot%d.tmp", save_state()->folder, slot + 1);
}

}  // namespace

// Slot 2 gives "Game3" plus the suffix, if the configuration's callback supplies one. The folder
// is joined without a separator, so it must already end in one.
void save_makeSlotPath(int32_t slot, int full, int32_t flag, char* out) {
  SaveState* s = save_state();
  STR_printfN(out, FILE_PATH_SIZE, "%sGame%d", full ? s->folder : "", slot + 1);
  char suffix[FILE_PATH_SIZE];
  suffix[0] = 0;
  if (s->config.nameSuffix(slot, suffix, FILE_PATH_SIZE, flag)) {
    suffix[FILE_PATH_SIZE - 1] = 0;
    size_t len = std::strlen(out);
    STR_copyN(out + len, suffix, static_cast<int32_t>(FILE_PATH_SIZE - len));
  }
}

// Tries the exact path first, then the first file in the folder whose name contains, for slot 2,
// "Game3"; a file with an older suffix is thus still found. The result is the shared s->path,
// overwritten by each call and empty after a miss, so copy it if it must outlast the next search.
int save_findSlotFile(int32_t slot) {
  SaveState* s = save_state();
  s->path[0] = 0;
  char full[FILE_PATH_SIZE];
  save_makeSlotPath(slot, 1, 0, full);
  PfPathInfo info;
  char resolved[FILE_PATH_SIZE];
  if (FILE_expandPath(full, resolved) && PF_pathInfo(resolved, &info) && !(info.attributes & PF_ATTR_FOLDER)) {
    std::strcpy(s->path, full);
    return 1;
  }
  char name[32];
  STR_printfN(name, sizeof name, "Game%d", slot + 1);
  char pattern[FILE_PATH_SIZE];
  STR_printfN(pattern, sizeof pattern, "%s*", s->folder);
  FileFindInfo found;
  PfFind* search = FILE_findFirst(pattern, &found);
  int ok = 0;
  for (int more = search != nullptr; more && !ok; more = FILE_findNext(search, &found)) {
    if ((found.attributes & FILE_ATTR_FOLDER) || !std::strstr(found.name, name)) continue;
    // A path cut to fit could name a different file, so the entry is passed over.
    if (std::strlen(s->folder) + std::strlen(found.name) >= FILE_PATH_SIZE) continue;
    STR_printfN(s->path, FILE_PATH_SIZE, "%s%s", s->folder, found.name);
    ok = 1;
  }
  if (search) FILE_findClose(search);
  return ok;
}

void save_deleteTemporaries() {
  SaveState* s = save_state();
  char pattern[FILE_PATH_SIZE];
  STR_printfN(pattern, sizeof pattern, "%s%s", s->folder, kTempPattern);
  FileFindInfo found;
  PfFind* search = FILE_findFirst(pattern, &found);
  if (!search) return;
  char path[FILE_PATH_SIZE];
  do {
    // Here continue still runs FILE_findNext in the loop condition, so a skipped entry does not
    // stall the search.
    if (found.attributes & FILE_ATTR_FOLDER) continue;
    if (std::strlen(s->folder) + std::strlen(found.name) >= FILE_PATH_SIZE) continue;
    STR_printfN(path, sizeof path, "%s%s", s->folder, found.name);
    FILE_delete(path);
  } while (FILE_findNext(search, &found));
  FILE_findClose(search);
}

// Reads the file in s->path, so save_findSlotFile must have succeeded just before. On SAVE_OK the
// caller owns the image and frees it with MEM_free; on an error *out stays null.
int save_readSlotImage(uint8_t** out) {
  *out = nullptr;
  uint32_t total = static_cast<uint32_t>(save_state()->config.slotDataSize) + 2;
  FileRecord* file = FILE_open(save_state()->path, FILE_MODE_READ);
  if (!file) return SAVE_ERR_OPEN;
  // The size is checked before anything is allocated or read.
  if (FILE_getSize(file) != total) {
    FILE_close(file);
    return SAVE_ERR_SIZE;
  }
  uint8_t* image = static_cast<uint8_t*>(MEM_alloc(total, 0));
  if (!image) {
    FILE_close(file);
    return SAVE_ERR_MEMORY;
  }
  int32_t got = FILE_read(file, image, static_cast<int32_t>(total));
  FILE_close(file);
  int r = got != static_cast<int32_t>(total) ? SAVE_ERR_READ
                                             : SLOT_checkImage(image, total, total - 2);
  if (r != SAVE_OK) {
    MEM_free(image);
    return r;
  }
  *out = image;
  return SAVE_OK;
}

int save_writeSlotImage(int32_t slot, const uint8_t* image, const char* found, int writeError) {
  SaveState* s = save_state();
  char temp[FILE_PATH_SIZE];
  char full[FILE_PATH_SIZE];
  tempPath(slot, temp);
  save_makeSlotPath(slot, 1, 0, full);

  const int written = FILE_replace(full, temp, s->folder, image, s->config.slotDataSize + 2);
  if (written == FILE_REPLACE_OPEN) return SAVE_ERR_OPEN;
  // The save command passes SAVE_ERR_WRITE here and the other writers SAVE_ERR_WRITE_FILE; a
  // failed open has the same code for all.
  if (written != FILE_REPLACED) return writeError;
  // With a changed suffix the slot gets a new file name, and the old file goes only once the new
  // one is in place. Comparing expanded paths keeps a different spelling of the same path from
  // deleting the file just written.
  if (found && found[0]) {
    char a[FILE_PATH_SIZE];
    char b[FILE_PATH_SIZE];
    if (FILE_expandPath(found, a) && FILE_expandPath(full, b) && std::strcmp(a, b) != 0) FILE_delete(found);
  }
  return SAVE_OK;
}
