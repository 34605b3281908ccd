/*
 * Turns the paths callers write into platform paths and does the file, stream and folder work on
 * them. A path first loses its $(NAME) variables, then its //device prefix or the calling thread's
 * base folder is put in front, and "." and ".." are folded. Opening to read looks in the mounted
 * archives before the disk; either way the result is a record from the shared file list, which
 * FILE_read, FILE_seek and the others use until FILE_close gives it back. FILE_init must run
 * before a file is opened, because openFile answers null while the list does not exist.
 */
#include "shell/file/file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "shell/core/memory.h"
#include "shell/file/mfs.h"
#include "shell/sys/thread.h"

// Holds the open file list, the default device, the context for unregistered threads and two flag
// bits: 1 for configured, 2 for initialised.
static FileModule g_file;

// The file list's first block: the layer starts before the memory module, and
// only files beyond the first 32 open at once need a pool.
alignas(16) static unsigned char g_firstFiles[blocklist_bytesFor(32, sizeof(FileRecord))];

// The platform side: its flags and the working folder, read once.
static struct {
  // Bit 0 is set by sysfile_configure, bit 1 by sysfile_init.
  uint32_t flags;
  // Zero until workingFolder first succeeds. Configure and shutdown clear it, so the folder is
  // read afresh afterwards.
  int32_t haveWorkDir;
  char workDir[FILE_PATH_SIZE];  // with a trailing backslash
} g_sys;

// The test hook for writing failures and its counts per operation.
static struct {
  FileFaultHook hook;
  // Indexed by the FILE_OP_ value, so an operation number must stay below 4.
  uint32_t counts[4];
} g_fault;

namespace {

// openFile puts this bit into a record's flags, and FILE_init hands the same bit to the block
// list. The two uses must agree.
const uint32_t kInUse = 0x80000000u;
// Stops references that change on each pass but never end. With A = $(B) and B = $(A) the text
// differs after every pass, so the comparison with the previous text does not catch it; this limit
// does.
const int kMaxExpandPasses = 16;
// Sizes and positions are kept in signed 32-bit fields, so a larger file is treated as ending
// here.
const int32_t kMaxFileSize = 0x7fffffff;

struct Device {
  const char* name;
  int32_t number;  // 0 stands for the default device
};

// Searched in this order; names compare without regard to case.
const Device kDevices[] = {
    {"exec", 0},      {"host", 1},      {"dvd", 2},       {"cd", 14},       {"hd_install", 3},
    {"hd_temp", 4},   {"hd_memcard", 5}, {"memcard0", 6},  {"memcard1", 7},  {"memcard2", 8},
    {"memcard3", 9},  {"memcard4", 10}, {"memcard5", 11}, {"memcard6", 12}, {"memcard7", 13},
};
const int32_t kDeviceTemp = 4;
const int32_t kDeviceMemcard = 5;

// True when the test hook fails this operation.
bool faulted(int operation) {
  // Operations are counted only while a hook is set. The count goes up before the call, so the
  // hook sees 1 for the first operation of its kind.
  if (!g_fault.hook) return false;
  return g_fault.hook(operation, ++g_fault.counts[operation]) != 0;
}

bool isSlash(char c) { return c == '/' || c == '\\'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares n characters without regard to case; with `slashes` "/" and "\" match too.
bool sameText(const char* a, const char* b, size_t n, bool slashes) {
  for (size_t i = 0; i < n; ++i) {
    // A text that ends before n characters is no match. This check also keeps the loop from
    // reading past either terminator.
    if (!a[i] || !b[i]) return false;
    if (slashes && isSlash(a[i]) && isSlash(b[i])) continue;
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The calling thread's file context. Threads outside the registry share the
// layer's own; registered threads get theirs from the thread registry.
FileContext* fileContext() {
  FileContext* own = static_cast<FileContext*>(THREAD_getContext(1));
  return own ? own : &g_file.shared;
}

int32_t clampSize(int64_t size) {
  // A negative size counts as an empty file.
  if (size < 0) return 0;
  return size > kMaxFileSize ? kMaxFileSize : static_cast<int32_t>(size);
}

// Saturates a computed position into the 32-bit range.
int32_t clampPosition(int64_t pos) {
  if (pos > INT32_MAX) return INT32_MAX;
  if (pos < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(pos);
}

// Works in 64 bits so that the sum cannot wrap. Any whence other than SET and CUR counts back from
// the end: size 100 and offset 10 give 90. The result is not held inside the file; it may be
// negative or past the size, and the read and write paths check for that.
int32_t newPosition(int32_t position, int32_t size, int32_t offset, int whence) {
  int64_t pos;
  if (whence == FILE_SEEK_SET)
    pos = offset;
  else if (whence == FILE_SEEK_CUR)
    pos = static_cast<int64_t>(position) + offset;
  else
    pos = static_cast<int64_t>(size) - offset;
  return clampPosition(pos);
}

// The working folder with a trailing backslash; 0 when it does not fit.
int workingFolder(const char** out) {
  if (!g_sys.haveWorkDir) {
    char dir[FILE_PATH_SIZE];
    if (!PF_currentDir(dir, sizeof dir)) return 0;
    size_t len = std::strlen(dir);
    // Two more bytes are needed beyond the text: the added backslash and the terminator.
    if (len + 2 > sizeof g_sys.workDir) return 0;
    std::memcpy(g_sys.workDir, dir, len);
    g_sys.workDir[len] = '\\';
    g_sys.workDir[len + 1] = 0;
    g_sys.haveWorkDir = 1;
  }
  *out = g_sys.workDir;
  return 1;
}

// The base folder of a device into out. The save and temporary devices are
// folders of the working folder, made when missing.
int sysfile_deviceBase(int32_t device, char* out) {
  const char* work = nullptr;
  // The working folder is fetched for every device, so a failure here fails the save and temporary
  // devices too.
  if (!workingFolder(&work)) return 0;
  std::strcpy(out, work);
  const char* folder = device == kDeviceTemp ? "TEMP" : device == kDeviceMemcard ? "SAVEGAMES" : nullptr;
  if (folder) {
    if (!PF_pathInfo(folder, nullptr)) PF_dirCreate(folder);
    // The folder name takes the place of the working folder, so the result is the relative path
    // "TEMP/" or "SAVEGAMES/". All other device numbers keep the working folder.
    std::strcpy(out, folder);
    std::strcat(out, "/");
  }
  return 1;
}

// Expands the variables of a path until none is left. 0 when the result does
// not fit or the references keep coming back.
int expandVariables(const char* path, char* out) {
  // Refusing long input here is what lets the unchecked copies below fit their buffers.
  if (!path || std::strlen(path) >= FILE_PATH_SIZE) return 0;
  // Most paths name no variable: copied as a pass would copy them.
  if (!std::strstr(path, "$(")) {
    std::strcpy(out, path);
    return 1;
  }
  char a[FILE_PATH_SIZE];
  char b[FILE_PATH_SIZE];
  char* cur = a;
  char* next = b;
  std::strcpy(cur, path);
  // Passes alternate between the two buffers, since one pass cannot write over its own input. With
  // A = $(B)/x and B = data, "$(A)" becomes "$(B)/x", then "data/x"; the third pass meets no
  // marker and ends the loop.
  for (int pass = 0;; ++pass) {
    int overflow = 0;
    int met = env_expandPass(cur, next, &overflow);
    if (overflow) return 0;
    // After the swap cur is the new text and prev the text it came from, which the comparison
    // below relies on.
    char* prev = cur;
    cur = next;
    next = prev;
    if (!met) break;
    // A pass that met references and changed nothing will never finish.
    if (std::strcmp(cur, prev) == 0 || pass + 1 >= kMaxExpandPasses) return 0;
  }
  std::strcpy(out, cur);
  return 1;
}

// Both steps work in local buffers and out is written last, so path and out may be the same
// buffer. On failure out becomes an empty string.
int expand(const char* path, char* out, const char* base) {
  char vars[FILE_PATH_SIZE];
  char resolved[FILE_PATH_SIZE];
  if (!expandVariables(path, vars) || !file_resolveDevice(base, vars, resolved)) {
    out[0] = 0;
    return 0;
  }
  std::strcpy(out, resolved);
  return 1;
}

// Reads up to n bytes at the file's position, never past its size.
int32_t sysfile_read(SysFile* sys, void* destination, int32_t n) {
  // A position outside the file reads nothing, which also keeps the subtraction below positive.
  if (n <= 0 || sys->position < 0 || sys->position >= sys->size) return 0;
  int32_t want = sys->size - sys->position;
  if (n < want) want = n;
  // The file offset is passed explicitly. For an archived file baseOffset moves it to where the
  // entry starts inside the archive; for a plain file it is 0.
  int64_t got = PF_fileRead(sys->handle, destination, static_cast<uint32_t>(want),
                            static_cast<uint64_t>(sys->baseOffset + sys->position));
  // An error and the end of the data look the same to the caller: 0 bytes, with the position
  // unchanged.
  if (got <= 0) return 0;
  sys->position += static_cast<int32_t>(got);
  return static_cast<int32_t>(got);
}

int32_t sysfile_seek(SysFile* sys, int32_t offset, int whence) {
  sys->position = newPosition(sys->position, sys->size, offset, whence);
  // A negative position is remembered but not passed to the platform, where the cast would make it
  // a huge offset. Reads and writes answer 0 until another seek brings it back into range.
  if (sys->position >= 0) PF_fileSeek(sys->handle, static_cast<uint64_t>(sys->baseOffset + sys->position));
  return sys->position;
}

int32_t sysfile_write(SysFile* sys, const void* data, int32_t n) {
  if (n <= 0 || sys->inArchive || sys->handle < 0 || sys->position < 0) return 0;
  // The platform write takes no offset, so the handle must be placed first.
  if (!PF_fileSeek(sys->handle, static_cast<uint64_t>(sys->baseOffset + sys->position))) return 0;
  int64_t written = PF_fileWrite(sys->handle, data, static_cast<uint32_t>(n));
  if (written <= 0) return 0;
  // The position follows the writes, so a relative seek after them starts
  // where the last write ended.
  sys->position = clampPosition(static_cast<int64_t>(sys->position) + written);
  // Writing past the old end grows the recorded size, which keeps FILE_isEnd, FILE_getSize and
  // seeks from the end correct.
  if (sys->position > sys->size) sys->size = sys->position;
  return static_cast<int32_t>(written);
}

// Opens an archived file when a mounted archive holds the resolved path.
bool openInArchive(const char* resolved, SysFile* sys) {
  if (!MFS_isMounted()) return false;
  MfsArchive* archive = nullptr;
  const MfsEntry* entry = nullptr;
  if (!MFS_findFile(resolved, &archive, &entry)) return false;
  char archivePath[FILE_PATH_SIZE];
  if (!FILE_expandPath(archive->path, archivePath)) return false;
  // Each archived file gets its own handle on the archive, so FILE_close can close it like any
  // other and no two records share a platform position.
  int32_t handle = PF_fileOpen(archivePath, PF_OPEN_READ);
  if (handle < 0) return false;
  sys->handle = handle;
  sys->inArchive = 1;
  sys->entryHash = entry->hash;
  // Widened before the multiplication, so that entries far into a large archive do not overflow 32
  // bits. First block 3 with blocks of 2048 bytes gives offset 6144.
  sys->baseOffset = static_cast<int64_t>(entry->firstBlock) * archive->blockSize;
  sys->size = clampSize(entry->size);
  sys->position = 0;
  PF_fileSeek(handle, static_cast<uint64_t>(sys->baseOffset));
  return true;
}

// The common path behind FILE_open and FILE_save. The record is taken from the list first and
// given back if neither an archive nor the disk yields the file, so a null answer leaves nothing
// for the caller to release.
FileRecord* openFile(const char* path, int mode, int platformMode) {
  if (!g_file.files) return nullptr;
  FileRecord* file = static_cast<FileRecord*>(BLOCKLIST_alloc(g_file.files));
  if (!file) return nullptr;
  file->flags = kInUse;
  file->buffer = nullptr;
  // Handle -1 marks the record as not open; baseOffset and inArchive stay 0 for a file on disk.
  file->sys = SysFile{-1, 0, 0, 0, 0, 0};
  file->stream = MemStream{nullptr, nullptr, nullptr};

  char resolved[FILE_PATH_SIZE];
  bool open = false;
  if (FILE_expandPath(path, resolved)) {
    // Opening to write skips the archives, so it reaches the disk file even where an archive holds
    // the same path.
    if (!(mode & FILE_MODE_WRITE)) open = openInArchive(resolved, &file->sys);
    if (!open) {
      int32_t handle = PF_fileOpen(resolved, platformMode);
      if (handle >= 0) {
        file->sys.handle = handle;
        file->sys.size = clampSize(PF_fileSize(handle));
        open = true;
      }
    }
  }
  if (!open) {
    BLOCKLIST_free(g_file.files, file);
    return nullptr;
  }
  // Files opened to write get no window. FILE_write relies on this: it goes straight to the
  // platform and would leave a window out of date.
  if ((mode & FILE_MODE_BUFFERED) && !(mode & FILE_MODE_WRITE)) {
    // Without memory for the window the file simply stays unbuffered.
    FileReadBuffer* buffer = static_cast<FileReadBuffer*>(MEM_alloc(sizeof(FileReadBuffer), MEM_FROM_TOP));
    if (buffer) {
      buffer->size = file->sys.size;
      buffer->position = 0;
      buffer->bufferStart = 0;
      // A length of 0 marks the window as empty, so the first read fills it.
      buffer->bufferLength = 0;
      buffer->capacity = FILE_READ_BUFFER_SIZE;
      file->buffer = buffer;
    }
  }
  return file;
}

uint32_t toFindAttributes(uint32_t platform) {
  uint32_t a = 0;
  if (platform & PF_ATTR_FOLDER) a |= FILE_ATTR_FOLDER;
  if (platform & PF_ATTR_HIDDEN) a |= FILE_ATTR_HIDDEN;
  if (platform & PF_ATTR_READONLY) a |= FILE_ATTR_READONLY;
  return a ? a : FILE_ATTR_NORMAL;
}

void toFindInfo(const PfFindEntry& entry, FileFindInfo* info) {
  // Copies the whole destination array, so the platform's name array must be at least as long.
  std::memcpy(info->name, entry.name, sizeof info->name);
  info->size = static_cast<uint32_t>(entry.size);
  info->attributes = toFindAttributes(entry.attributes);
}

// One line of a loader's verdict on a file: `<what> "<user path>" <verdict>: <reason>`.
void reportLoad(const char* what, const char* path, const char* verdict, const char* reasonFormat, va_list ap) {
  char name[FILE_PATH_SIZE];
  FILE_userPath(path, name, sizeof name);
  char reason[512];
  // A reason longer than 511 characters is cut. The va_list is used up here; the variadic caller
  // that started it also ends it.
  std::vsnprintf(reason, sizeof reason, reasonFormat, ap);
  DEBUG_output("%s \"%s\" %s: %s", what, name, verdict, reason);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

void sysfile_configure() {
  std::memset(&g_sys, 0, sizeof g_sys);
  g_sys.flags = 1;
  PF_filesReset();
}

void sysfile_init() { g_sys.flags |= 2; }

void sysfile_shutdown() {
  std::memset(&g_sys, 0, sizeof g_sys);
  PF_filesReset();
}

void FILE_configure() {
  std::memset(&g_file, 0, sizeof g_file);
  // The number that "//exec" resolves to, through its 0 in the device table.
  g_file.defaultDevice = 2;
  g_file.flags = 1;
}

void FILE_init() {
  // A repeated call does nothing, so open files and the thread's base folder survive it.
  if (g_file.flags & 2) return;
  if (!(g_file.flags & 1)) FILE_configure();
  std::memset(g_firstFiles, 0, sizeof g_firstFiles);
  g_file.files = BLOCKLIST_createNamed(g_firstFiles, 32, sizeof(FileRecord), kInUse, 32,
                                       BLOCKLIST_KEEP_FIRST | BLOCKLIST_OWN_LOCK, "FILE_LIST");
  // Needs the default device that FILE_configure sets. It fills the base of the calling thread's
  // context, which is the shared one when the thread has none of its own.
  file_resolveDevice(nullptr, "//exec", fileContext()->base);
  g_file.flags |= 2;
  mfs_clear();
}

void FILE_shutdown() {
  mfs_clear();
  if (g_file.files) {
    // Files still open lose their handles and buffers with the list.
    while (FileRecord* file = static_cast<FileRecord*>(BLOCKLIST_getUsed(g_file.files, 0))) FILE_close(file);
    BLOCKLIST_destroy(g_file.files);
  }
  // Clearing the flags as well lets a later FILE_init configure and start the layer again.
  std::memset(&g_file, 0, sizeof g_file);
}

int32_t file_openCount() {
  int32_t n = 0;
  while (g_file.files && BLOCKLIST_getUsed(g_file.files, n)) ++n;
  return n;
}

void FILE_initThreadBase(FileContext* context) {
  std::memset(context, 0, sizeof *context);
  file_resolveDevice(nullptr, "//exec", context->base);
}

// ---------------------------------------------------------------------------
// Paths

int file_resolveDevice(const char* base, const char* path, char* out) {
  // Builds out in two stages: a device folder or the base, then the rest of the path, normalised
  // as it is copied. With base "C:\game\" the path "data/./a/../b.txt" gives "C:\game\data\b.txt".
  // Answers 0 when the result does not fit.
  const size_t kLimit = FILE_PATH_SIZE - 1;
  const char* rest = path;
  out[0] = 0;
  bool device = false;
  // Only a double slash starts a device name. When no name matches, the path is handled as an
  // ordinary one.
  if (isSlash(path[0]) && isSlash(path[1])) {
    for (const Device& d : kDevices) {
      size_t len = std::strlen(d.name);
      if (!sameText(path + 2, d.name, len, false)) continue;
      if (!sysfile_deviceBase(d.number ? d.number : g_file.defaultDevice, out)) return 0;
      rest = path + 2 + len;
      if (isSlash(*rest)) ++rest;
      device = true;
      break;
    }
  }
  if (!device && base && base[0]) {
    size_t len = std::strlen(base);
    if (len > kLimit) return 0;
    std::strcpy(out, base);
    // A path that already names the base folder gets it once; the base stays
    // out of reach of the path's ".." components either way.
    if (sameText(path, base, len, true)) rest = path + len;
  }

  // Append the rest, normalising only what is appended.
  size_t start = std::strlen(out);
  // Everything before start is fixed: the ".." handling below cuts back to start at the furthest.
  size_t o = start;
  const char* r = rest;
  while (*r) {
    // Tells a final "." or ".." that is a whole component from dots that merely end a name, as in
    // "file..", which are copied as they are.
    bool componentStart = o == start || out[o - 1] == '\\';
    if (r[0] == '.' && r[1] == '.' && (isSlash(r[2]) || (r[2] == 0 && componentStart))) {
      // Back to just after the second-last backslash of the appended part.
      size_t cut = start;
      int seen = 0;
      // The first backslash found going back closes the component to drop, the second closes its
      // parent. For "data\a\" the cut falls after "data\". With fewer than two backslashes the cut
      // is start, so surplus ".." components have no effect.
      for (size_t i = o; i > start; --i) {
        if (out[i - 1] == '\\' && ++seen == 2) {
          cut = i;
          break;
        }
      }
      o = cut;
      r += r[2] ? 3 : 2;
      continue;
    }
    if (r[0] == '.' && (isSlash(r[1]) || (r[1] == 0 && componentStart))) {
      r += r[1] ? 2 : 1;
      continue;
    }
    // Leaves room for the terminator. The output is emptied so that a caller never sees a cut
    // path.
    if (o >= kLimit) {
      out[0] = 0;
      return 0;
    }
    out[o++] = *r == '/' ? '\\' : *r;
    ++r;
  }
  out[o] = 0;
  return 1;
}

int FILE_expandPath(const char* path, char* out) { return expand(path, out, fileContext()->base); }

// Without a base a relative path stays relative; variables, devices and dots are still resolved.
int FILE_expandVars(const char* path, char* out) { return expand(path, out, nullptr); }

void FILE_stripBase(const char* path, char* out) {
  const char* base = fileContext()->base;
  size_t len = std::strlen(base);
  const char* from = (len && sameText(path, base, len, false)) ? path + len : path;
  // The two texts may overlap, since a caller can strip a path in place; hence memmove, with the
  // terminator included.
  if (from != out) std::memmove(out, from, std::strlen(from) + 1);
}

void FILE_userPath(const char* path, char* out, size_t size) {
  if (!size) return;
  char expanded[FILE_PATH_SIZE];
  const char* p = path ? path : "";
  // When the expansion fails the path is shown as the caller wrote it, so a report still names
  // something.
  if (p[0] && FILE_expandVars(p, expanded)) p = expanded;
  const char* work = nullptr;
  if (workingFolder(&work)) {
    const size_t len = std::strlen(work);  // with its trailing separator
    if (sameText(p, work, len, true)) p += len;
  }
  size_t o = 0;
  // Cuts the text to size - 1 characters and turns backslashes into slashes for display.
  for (; p[o] && o + 1 < size; ++o) out[o] = p[o] == '\\' ? '/' : p[o];
  out[o] = 0;
}

void FILE_reportNotLoaded(const char* what, const char* path, const char* reasonFormat, ...) {
  va_list ap;
  va_start(ap, reasonFormat);
  reportLoad(what, path, "not loaded", reasonFormat, ap);
  va_end(ap);
}

void FILE_reportLoadedInPart(const char* what, const char* path, const char* reasonFormat, ...) {
  va_list ap;
  va_start(ap, reasonFormat);
  reportLoad(what, path, "not loaded whole", reasonFormat, ap);
  va_end(ap);
}

const char* FILE_whyUnreadable(const char* path, const char* otherwise) {
  static const char kMissing[] = "the file is missing";
  static const char kEmpty[] = "the file is empty";
  char resolved[FILE_PATH_SIZE];
  // A path that cannot be expanded is reported as missing.
  if (!path || !path[0] || !FILE_expandPath(path, resolved)) return kMissing;
  // Checked in the same order as openFile, so the reason concerns the file a read would really
  // get.
  if (MFS_isMounted()) {
    MfsArchive* archive = nullptr;
    const MfsEntry* entry = nullptr;
    if (MFS_findFile(resolved, &archive, &entry)) return entry->size == 0 ? kEmpty : otherwise;
  }
  PfPathInfo info;
  if (!PF_pathInfo(resolved, &info)) return kMissing;
  if (info.attributes & PF_ATTR_FOLDER) return FILE_CANNOT_BE_READ;
  if (info.size == 0) return kEmpty;
  // The file exists and has content, so only a trial opening can show whether it may be read. If
  // it opens, the trouble lies elsewhere and the caller's own reason is used.
  FileRecord* file = FILE_open(path, FILE_MODE_READ);
  if (!file) return FILE_CANNOT_BE_READ;
  FILE_close(file);
  return otherwise;
}

void FILE_reportUnreadable(const char* what, const char* path) {
  // The reason goes through "%s" so that a percent sign in it is not taken as a format.
  FILE_reportNotLoaded(what, path, "%s", FILE_whyUnreadable(path, FILE_CANNOT_BE_READ));
}

void FILE_reportAtLineV(const char* what, const char* path, int32_t line, const char* format, va_list args) {
  char name[FILE_PATH_SIZE];
  FILE_userPath(path, name, sizeof name);
  char message[512];
  std::vsnprintf(message, sizeof message, format, args);
  DEBUG_output("%s: %s:%d: %s", what, name, static_cast<int>(line), message);
}

void FILE_reportAtLine(const char* what, const char* path, int32_t line, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  FILE_reportAtLineV(what, path, line, format, ap);
  va_end(ap);
}

int FILE_reportTextDamage(const char* what, const char* path, const char* text, uint32_t size, const char* afterNul) {
  int32_t line = 0;
  const int damage = FILE_textDamage(text, size, &line);
  if (damage == FILE_TEXT_NUL)
    FILE_reportAtLine(what, path, line, "a NUL byte; %s", afterNul);
  else if (damage == FILE_TEXT_CUT)
    FILE_reportAtLine(what, path, line, "the text ends inside this line; the file may be cut short");
  return damage;
}

size_t FILE_textMark(const char* text, size_t size) {
  static const char kMark[] = "\xEF\xBB\xBF";
  // Leaves out the terminator of the literal. The answer is 3 or 0, so a caller can add it to the
  // text pointer without a test.
  const size_t length = sizeof kMark - 1;
  return text && size >= length && std::memcmp(text, kMark, length) == 0 ? length : 0;
}

// A NUL byte takes precedence over a missing line end, and the line reported is that of the first
// NUL. Empty text counts as whole.
int FILE_textDamage(const char* text, uint32_t size, int32_t* line) {
  int kind = FILE_TEXT_WHOLE;
  size_t at = size;
  if (const void* nul = std::memchr(text, 0, size)) {
    kind = FILE_TEXT_NUL;
    at = static_cast<size_t>(static_cast<const char*>(nul) - text);
  } else if (size > 0 && text[size - 1] != '\n' && text[size - 1] != '\r') {
    kind = FILE_TEXT_CUT;
  }
  if (line) {
    // Lines end at LF, CR LF or a lone CR.
    int32_t n = 1;
    for (size_t i = 0; kind != FILE_TEXT_WHOLE && i < at; ++i)
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= size || text[i + 1] != '\n'))) ++n;
    *line = n;
  }
  return kind;
}

// ---------------------------------------------------------------------------
// Open files

FileRecord* FILE_open(const char* path, int mode) {
  int platformMode = PF_OPEN_READ;
  // REPLACE has an effect only together with WRITE; a plain WRITE opens the file for update.
  if (mode & FILE_MODE_WRITE) platformMode = (mode & FILE_MODE_REPLACE) ? PF_OPEN_REPLACE : PF_OPEN_UPDATE;
  return openFile(path, mode, platformMode);
}

int32_t FILE_read(FileRecord* file, void* destination, int32_t n) {
  if (!file || n <= 0) return 0;
  FileReadBuffer* b = file->buffer;
  if (!b) return sysfile_read(&file->sys, destination, n);

  if (b->position < 0 || b->position >= b->size) return 0;
  uint8_t* d = static_cast<uint8_t*>(destination);
  int32_t total = 0;
  // Serves what the window already holds. With a window over bytes 0 to 99 and position 90, a read
  // of 30 takes 10 bytes here and leaves 20 for the platform.
  if (b->position >= b->bufferStart && b->position - b->bufferStart < b->bufferLength) {
    int32_t inWindow = b->bufferLength - (b->position - b->bufferStart);
    int32_t k = n < inWindow ? n : inWindow;
    std::memcpy(d, b->data + (b->position - b->bufferStart), static_cast<size_t>(k));
    b->position += k;
    total += k;
    d += k;
    n -= k;
    if (n == 0) return total;
  }
  // The platform position ran ahead when the window was filled, and FILE_seek moves only the
  // buffered position, so the two are brought together before reading.
  sysfile_seek(&file->sys, b->position, FILE_SEEK_SET);
  int32_t got;
  // A request larger than the window is read straight into the destination. The window keeps its
  // old range, which is still valid for later reads.
  if (n > b->capacity) {
    got = sysfile_read(&file->sys, d, n);
  } else {
    got = sysfile_read(&file->sys, b->data, b->capacity);
    // Must be set before the position advances, as the new window begins at the position just
    // read. A failed read gives length 0, which leaves the window empty.
    b->bufferStart = b->position;
    b->bufferLength = got;
    // The refill usually brings more than was asked for; the position may advance only by what the
    // caller receives.
    if (got > n) got = n;
    if (got > 0) std::memcpy(d, b->data, static_cast<size_t>(got));
  }
  b->position += got;
  return total + got;
}

int32_t FILE_write(FileRecord* file, const void* data, int32_t n) {
  if (!file || faulted(FILE_OP_WRITE)) return 0;
  return sysfile_write(&file->sys, data, n);
}

int32_t FILE_seek(FileRecord* file, int32_t offset, int whence) {
  if (!file) return 0;
  FileReadBuffer* b = file->buffer;
  if (!b) return sysfile_seek(&file->sys, offset, whence);
  // The next read refills the window when the position has left it.
  b->position = newPosition(b->position, b->size, offset, whence);
  return b->position;
}

int FILE_isEnd(FileRecord* file) {
  // Null counts as the end, so a loop that reads until the end stops.
  if (!file) return 1;
  if (file->buffer) return file->buffer->position >= file->buffer->size ? 1 : 0;
  return file->sys.position >= file->sys.size ? 1 : 0;
}

uint32_t FILE_getSize(FileRecord* file) { return file ? static_cast<uint32_t>(file->sys.size) : 0; }

int FILE_flush(FileRecord* file) {
  if (!file || file->sys.inArchive || faulted(FILE_OP_FLUSH)) return 0;
  return PF_fileFlush(file->sys.handle);
}

void FILE_close(FileRecord* file) {
  if (!file) return;
  if (file->buffer) MEM_free(file->buffer);
  file->buffer = nullptr;
  PF_fileClose(file->sys.handle);
  file->sys.handle = -1;
  // The record goes back last: once it is in the list, another open can take it and overwrite its
  // fields.
  BLOCKLIST_free(g_file.files, file);
}

// ---------------------------------------------------------------------------
// Whole files by path

int FILE_exists(const char* path) {
  char resolved[FILE_PATH_SIZE];
  if (!FILE_expandPath(path, resolved)) return 0;
  if (MFS_isMounted() && MFS_fileExists(resolved)) return 1;
  return PF_isFile(resolved);
}

int FILE_firstExisting(const char* const* paths, int32_t count) {
  // The limit is the size of the arrays on the stack below.
  if (count <= 0 || count > FILE_FIRST_OF_MAX) return -1;
  char resolved[FILE_FIRST_OF_MAX][FILE_PATH_SIZE];
  const char* hosts[FILE_FIRST_OF_MAX];
  int32_t n = 0;
  // Maps a compacted entry back to the caller's list, because paths that fail to expand are left
  // out. If the first of three paths fails, index holds 1 and 2.
  int32_t index[FILE_FIRST_OF_MAX];
  for (int32_t i = 0; i < count; ++i)
    if (FILE_expandPath(paths[i], resolved[n])) hosts[n] = resolved[n], index[n++] = i;
  // Only entries before the disk's hit need a look in the archives: at the hit itself the answer
  // is the same, and later ones lose to it.
  const int32_t onDisk = n ? PF_firstFile(hosts, n) : -1;
  // An archive's file comes first where it is named before the disk's.
  if (MFS_isMounted())
    for (int32_t k = 0; k < (onDisk < 0 ? n : onDisk); ++k)
      if (MFS_fileExists(resolved[k])) return index[k];
  return onDisk < 0 ? -1 : index[onDisk];
}

int FILE_takeStamp(const char* resolvedPath, FileStamp* out) {
  // A stamp has two parts: the count of archive changes and the state of the folder. A change in
  // either one makes FILE_stampHolds answer 0.
  out->archives = MFS_changes();
  return PF_folderStamp(resolvedPath, &out->folder);
}

int FILE_stampHolds(const char* resolvedPath, const FileStamp* stamp) {
  FileStamp now;
  return FILE_takeStamp(resolvedPath, &now) && now.archives == stamp->archives &&
         PF_folderStampsEqual(&now.folder, &stamp->folder);
}

uint32_t FILE_getPathSize(const char* path) {
  char resolved[FILE_PATH_SIZE];
  if (!FILE_expandPath(path, resolved)) return 0;
  if (MFS_isMounted()) {
    MfsArchive* archive = nullptr;
    const MfsEntry* entry = nullptr;
    if (MFS_findFile(resolved, &archive, &entry)) return static_cast<uint32_t>(clampSize(entry->size));
  }
  PfPathInfo info;
  // Missing files, folders and empty files all give 0, so this cannot be used to test whether a
  // file exists.
  if (!PF_pathInfo(resolved, &info) || (info.attributes & PF_ATTR_FOLDER)) return 0;
  return static_cast<uint32_t>(clampSize(static_cast<int64_t>(info.size)));
}

int FILE_delete(const char* path) {
  char resolved[FILE_PATH_SIZE];
  if (!FILE_expandPath(path, resolved)) return 0;
  return PF_fileDelete(resolved);
}

int FILE_rename(const char* oldPath, const char* newPath) {
  char from[FILE_PATH_SIZE];
  char to[FILE_PATH_SIZE];
  // The hook is asked last, so only renames whose paths both expand are counted.
  if (!FILE_expandPath(oldPath, from) || !FILE_expandPath(newPath, to) || faulted(FILE_OP_RENAME)) return 0;
  return PF_fileRename(from, to);
}

int32_t FILE_save(const char* path, const void* data, int32_t n) {
  // The file is replaced: a shorter save leaves nothing of the old one behind.
  FileRecord* file = openFile(path, FILE_MODE_WRITE, PF_OPEN_REPLACE);
  if (!file) return 0;
  int32_t written = FILE_write(file, data, n);
  FILE_close(file);
  return written;
}

// Writes everything to the temporary file and then renames it over the target, so the old file
// stays in place until the new one is complete. A failure before the rename removes the temporary
// file.
int FILE_replace(const char* path, const char* tempPath, const char* folder, const void* data, int32_t n) {
  const int32_t kPiece = 4096;
  FileRecord* file = FILE_open(tempPath, FILE_MODE_WRITE | FILE_MODE_REPLACE);
  if (!file) return FILE_REPLACE_OPEN;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  bool ok = true;
  // For 10000 bytes the pieces are 4096, 4096 and 1808. A piece written short ends the loop. With
  // n of 0 or less nothing is written and the file is replaced by an empty one.
  for (int32_t at = 0; ok && at < n; at += kPiece) {
    const int32_t piece = n - at < kPiece ? n - at : kPiece;
    ok = FILE_write(file, bytes + at, piece) == piece;
  }
  // The data is flushed before the rename, so that the final name does not point to contents still
  // waiting to be written.
  ok = ok && FILE_flush(file);
  FILE_close(file);
  if (!ok || !FILE_rename(tempPath, path)) {
    FILE_delete(tempPath);
    return FILE_REPLACE_WRITE;
  }
  // The rename has taken effect; a folder that cannot be synced still holds
  // either the old file or the new one.
  FILE_syncDir(folder);
  return FILE_REPLACED;
}

void* FILE_load(const char* path, uint32_t allocFlags) { return FILE_loadToPool(path, allocFlags, nullptr, nullptr); }

void* FILE_loadToPool(const char* path, uint32_t allocFlags, const char* groupName, const char* poolName) {
  FileRecord* file = FILE_open(path, FILE_MODE_READ);
  if (!file) return nullptr;
  int32_t size = file->sys.size;
  if (size <= 0) {
    FILE_close(file);
    return nullptr;
  }
  int pushed = groupName ? MEM_pushGroup(groupName) : 0;
  // The block is exactly the size of the file, with no terminator added. The caller owns it and
  // releases it with MEM_free.
  void* block = poolName ? MEM_allocPool(static_cast<uint32_t>(size), allocFlags, poolName)
                         : MEM_alloc(static_cast<uint32_t>(size), allocFlags);
  // The group is left right after the allocation, so that only this block is charged to it, and on
  // the failure path as well.
  if (pushed) MEM_popGroup();
  if (!block) {
    FILE_close(file);
    return nullptr;
  }
  int32_t got = FILE_read(file, block, size);
  FILE_close(file);
  if (got <= 0) {
    MEM_free(block);
    return nullptr;
  }
  return block;
}

int32_t FILE_readToBuffer(const char* path, void* destination, int32_t max) {
  FileRecord* file = FILE_open(path, FILE_MODE_READ);
  if (!file) return 0;
  int32_t n = file->sys.size < max ? file->sys.size : max;
  int32_t got = FILE_read(file, destination, n);
  FILE_close(file);
  return got;
}

// ---------------------------------------------------------------------------
// Memory streams

int32_t FILE_memRead(MemStream* stream, void* destination, int32_t n) {
  if (!stream || n <= 0 || stream->cursor >= stream->end) return 0;
  // Whole 32-bit words only: a request beyond them is cut to them.
  int64_t avail = (stream->end - stream->cursor) & ~static_cast<int64_t>(3);
  // With 10 bytes left avail is 8: a request for 6 gets 6, and a request for 10 gets 8. With fewer
  // than 4 bytes left the answer is 0 although the cursor is not at the end.
  int32_t k = n <= avail ? n : static_cast<int32_t>(avail);
  if (k > 0) std::memcpy(destination, stream->cursor, static_cast<size_t>(k));
  stream->cursor += k;
  return k;
}

int32_t FILE_memSeek(MemStream* stream, int32_t offset, int whence) {
  if (!stream) return 0;
  // Computed as offsets from the start, so the pointer never leaves the block.
  int64_t length = stream->end - stream->start;
  int64_t pos;
  if (whence == FILE_SEEK_SET)
    pos = offset;
  else if (whence == FILE_SEEK_CUR)
    pos = (stream->cursor - stream->start) + static_cast<int64_t>(offset);
  else
    pos = length - offset;
  // Unlike a file seek, this one holds the position between 0 and the length, and the answer is
  // the position really reached.
  if (pos < 0) pos = 0;
  if (pos > length) pos = length;
  stream->cursor = stream->start + pos;
  return static_cast<int32_t>(pos);
}

// ---------------------------------------------------------------------------
// Folders

int FILE_createDir(const char* path) {
  char resolved[FILE_PATH_SIZE];
  return FILE_expandPath(path, resolved) ? PF_dirCreate(resolved) : 0;
}

int FILE_removeDir(const char* path) {
  char resolved[FILE_PATH_SIZE];
  return FILE_expandPath(path, resolved) ? PF_dirRemove(resolved) : 0;
}

int FILE_pathExists(const char* path) {
  char resolved[FILE_PATH_SIZE];
  // Folders count as well as files. The archives are not asked.
  return FILE_expandPath(path, resolved) ? PF_pathInfo(resolved, nullptr) : 0;
}

int FILE_syncDir(const char* path) {
  char resolved[FILE_PATH_SIZE];
  return FILE_expandPath(path, resolved) ? PF_dirSync(resolved) : 0;
}

PfFind* FILE_findFirst(const char* pattern, FileFindInfo* info) {
  char resolved[FILE_PATH_SIZE];
  if (!FILE_expandPath(pattern, resolved)) return nullptr;
  PfFindEntry entry;
  PfFind* search = PF_findFirst(resolved, &entry);
  // The info is filled only when something matches. A search that is not null must be ended with
  // FILE_findClose.
  if (search) toFindInfo(entry, info);
  return search;
}

int FILE_findNext(PfFind* search, FileFindInfo* info) {
  PfFindEntry entry;
  if (!PF_findNext(search, &entry)) return 0;
  toFindInfo(entry, info);
  return 1;
}

void FILE_findClose(PfFind* search) { PF_findClose(search); }

// ---------------------------------------------------------------------------
// Test hook

void FILE_setFaultHook(FileFaultHook hook) {
  g_fault.hook = hook;
  // Counts restart with each new hook, so a test can fail, say, the third write from this point.
  // Passing null turns the failures off.
  for (uint32_t& c : g_fault.counts) c = 0;
}
