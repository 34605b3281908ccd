// The file layer: every file the game touches goes through it.
//
// A path is an optional device prefix (two slashes and a device name, such as
// //hd_temp/), path variables written like $(GLOBAL), and a relative or
// absolute rest. The layer expands the variables, resolves the device or the
// calling thread's base folder, normalises what it appended ("/" becomes "\",
// "." and ".." components go) and, when reading, looks the result up in the
// mounted archives before the folders. Paths keep the system's form with
// backslashes throughout; only the platform layer turns them into host paths.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "shell/file/filepath.h"

struct BLOCKLIST;
struct PfFind;

enum {
  FILE_PATH_SIZE = 260,          // a path and its terminator
  FILE_READ_BUFFER_SIZE = 0x4000,
};

// FILE_open modes. Other bits are ignored.
enum {
  FILE_MODE_READ = 0,
  FILE_MODE_WRITE = 0x1,     // read-write; created when missing, an existing file keeps its bytes
  FILE_MODE_REPLACE = 0x2,   // with FILE_MODE_WRITE: an existing file is emptied first
  FILE_MODE_BUFFERED = 0x10, // without FILE_MODE_WRITE: reads go through a 16 KB buffer
};

// FILE_seek origins.
enum {
  FILE_SEEK_SET = 0,
  FILE_SEEK_CUR = 1,
  FILE_SEEK_END = 2,  // position = size - offset
};

// FileFindInfo attribute bits.
enum : uint32_t {
  FILE_ATTR_ARCHIVE = 0x1,
  FILE_ATTR_FOLDER = 0x2,
  FILE_ATTR_HIDDEN = 0x4,
  FILE_ATTR_NORMAL = 0x8,
  FILE_ATTR_READONLY = 0x10,
  FILE_ATTR_SYSTEM = 0x20,
};

// The read window of a buffered file, followed by its data bytes.
struct FileReadBuffer {
  int32_t size;          // the file's size at open
  int32_t position;      // the logical read position
  int32_t bufferStart;   // file position of the first buffered byte
  int32_t bufferLength;  // valid bytes in the buffer
  int32_t capacity;      // FILE_READ_BUFFER_SIZE
  uint8_t data[FILE_READ_BUFFER_SIZE];
};

// The platform side of an open file. A file inside an archive is the range
// [baseOffset, baseOffset + size) of the archive's own file.
struct SysFile {
  int32_t handle;       // platform handle, -1 when none
  int32_t inArchive;    // 1 when the file lies inside an archive
  uint32_t entryHash;   // the archive entry's hash
  int64_t baseOffset;   // where the file's first byte lies in the underlying file
  int32_t size;         // bytes
  int32_t position;     // bytes from the file's start
};

// Start, end and cursor over a block of read data: the stream holds [start, end).
struct MemStream {
  uint8_t* start;
  uint8_t* end;
  uint8_t* cursor;
};

// One open file, a record of the layer's file list.
struct FileRecord {
  uint32_t flags;          // bit 31: in use
  FileReadBuffer* buffer;  // null for an unbuffered file
  SysFile sys;
  MemStream stream;        // filled by asynchronous reads
};

struct FileFindInfo {
  char name[256];
  uint32_t size;        // low 32 bits
  uint32_t attributes;  // FILE_ATTR_*
};

// A thread's own part of the file layer: its base folder.
struct FileContext {
  char base[FILE_PATH_SIZE];
};

// Module state.
struct FileModule {
  uint32_t flags;  // bit 0 configured, bit 1 started
  BLOCKLIST* files;
  int32_t defaultDevice;
  FileContext shared;  // the base folder of threads outside the registry
};

// Module life cycle.
void FILE_configure();
void FILE_init();
void FILE_shutdown();
void FILE_initThreadBase(FileContext* context);
// The number of files open now.
int32_t file_openCount();
// The platform side's own steps: they set and clear its flags and forget the
// working folder and the cached folder listings.
void sysfile_configure();
void sysfile_init();
void sysfile_shutdown();

// Path expansion. Each answers 1, or 0 with an empty `out` when the result
// would not fit FILE_PATH_SIZE or the variables refer to themselves without
// end. `out` (FILE_PATH_SIZE bytes) may be the path's own buffer.
int FILE_expandPath(const char* path, char* out);  // with the calling thread's base folder
int FILE_expandVars(const char* path, char* out);  // without a base folder
int file_resolveDevice(const char* base, const char* path, char* out);
// Names a file as the user would type it, for messages: variables and
// device prefixes expanded, relative to the program's folder (the working
// folder) when it lies inside it, with forward slashes. Cut to fit `size`.
void FILE_userPath(const char* path, char* out, size_t size);
// Writes one line to the debug output when a loader gives up on a file and
// the game goes on without it: `<what> "<user path>" not loaded: <reason>`.
void FILE_reportNotLoaded(const char* what, const char* path, const char* reasonFormat, ...)
    __attribute__((format(printf, 3, 4)));
// The same line for a loader that keeps part of a file (what it could read
// before the damage): `<what> "<user path>" not loaded whole: <reason>`.
void FILE_reportLoadedInPart(const char* what, const char* path, const char* reasonFormat, ...)
    __attribute__((format(printf, 3, 4)));
// Why a loader cannot use the file at `path`, for its `not loaded` line:
// "the file is missing" (nothing there), "the file is empty", or "the file
// cannot be read" (a folder, or a file that does not open); `otherwise`
// (which may be null) when the file opens and holds bytes. Loaders ask it
// before reading, or after a read or a parse failed with what went wrong
// then as `otherwise`, so that every loader names these cases in one way.
const char* FILE_whyUnreadable(const char* path, const char* otherwise);
// The words for a file that is there but cannot be read.
inline constexpr char FILE_CANNOT_BE_READ[] = "the file cannot be read";
// The `not loaded` line of a loader whose read failed, with
// FILE_whyUnreadable's reason ("the file cannot be read" otherwise).
void FILE_reportUnreadable(const char* what, const char* path);
// Writes one line to the debug output about one line of a data file:
// `<what>: <user path>:<line>: <message>`.
void FILE_reportAtLine(const char* what, const char* path, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same line from a caller's own argument list (a reporter of its own
// that passes its arguments on).
void FILE_reportAtLineV(const char* what, const char* path, int32_t line, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
// How a text file's bytes look damaged: FILE_TEXT_NUL when a NUL byte lies
// inside (text readers stop there), FILE_TEXT_CUT when the last line has no
// end (the file may be cut short), FILE_TEXT_WHOLE otherwise. `line`, when
// given, receives the line (from 1) where.
enum { FILE_TEXT_WHOLE = 0, FILE_TEXT_NUL = 1, FILE_TEXT_CUT = 2 };
int FILE_textDamage(const char* text, uint32_t size, int32_t* line);
// Names a text file's damage (FILE_textDamage) with FILE_reportAtLine:
// "a NUL byte; <afterNul>" (what the reader does with the rest) or "the text
// ends inside this line; the file may be cut short". Answers the kind.
int FILE_reportTextDamage(const char* what, const char* path, const char* text, uint32_t size, const char* afterNul);
// The UTF-8 byte-order mark (EF BB BF) that some editors write at the start
// of a text file: its length when `text` (of `size` bytes) starts with it,
// else 0. Every reader of text starts after it; the mark holds no line end,
// so the lines keep their numbers.
size_t FILE_textMark(const char* text, size_t size);
// Copies the path without the calling thread's base folder when it begins
// with it (letter case aside); `out` may be `path` itself.
void FILE_stripBase(const char* path, char* out);

// Open files.
FileRecord* FILE_open(const char* path, int mode);
int32_t FILE_read(FileRecord* file, void* destination, int32_t n);
int32_t FILE_write(FileRecord* file, const void* data, int32_t n);
int32_t FILE_seek(FileRecord* file, int32_t offset, int whence);
int FILE_isEnd(FileRecord* file);
uint32_t FILE_getSize(FileRecord* file);
// Waits until the bytes written to the file are on the disk; 1 on success.
int FILE_flush(FileRecord* file);
void FILE_close(FileRecord* file);

// Whole files by path.
int FILE_exists(const char* path);
// The index of the first of `count` paths (at most FILE_FIRST_OF_MAX) that
// FILE_exists takes, or -1: one file under several names, such as a name
// with each extension a reader knows, looked up at the cost of about one.
enum { FILE_FIRST_OF_MAX = 8 };
int FILE_firstExisting(const char* const* paths, int32_t count);
// What tells that no file has appeared or gone under the names a path's last
// component may take (the path with any extension added, in any letter case)
// since the stamp was taken: the state of the path's folder and the archives
// mounted. For a caller that keeps a name it found missing and must not look
// it up again until something changed.
struct FileStamp {
  PfFolderStamp folder;
  uint32_t archives;
};
// The path is resolved, as FILE_expandPath gives it (a caller that keeps
// names keeps them expanded). 1 with the stamp; 0 when none can be taken (the
// folder does not exist as spelled, or changed too recently to tell a later
// change from it). Take it before the lookup it stands for.
int FILE_takeStamp(const char* resolvedPath, FileStamp* out);
// 1 when a stamp taken for the path still holds.
int FILE_stampHolds(const char* resolvedPath, const FileStamp* stamp);
uint32_t FILE_getPathSize(const char* path);
int FILE_delete(const char* path);
int FILE_rename(const char* oldPath, const char* newPath);
int32_t FILE_save(const char* path, const void* data, int32_t n);
// Replaces the file at `path` with `n` bytes without ever leaving it half
// written: the bytes go to `tempPath` (a name in the same folder) in pieces of
// a page, are flushed to the disk, and that file is renamed over `path`; then
// `folder`, the folder of both, is synced. On any failure the temporary file
// is deleted and the old file stays whole. FILE_REPLACED, FILE_REPLACE_OPEN
// when the temporary file cannot be made, FILE_REPLACE_WRITE when a write,
// the flush or the rename fails.
enum { FILE_REPLACED = 0, FILE_REPLACE_OPEN = 1, FILE_REPLACE_WRITE = 2 };
int FILE_replace(const char* path, const char* tempPath, const char* folder, const void* data, int32_t n);
void* FILE_load(const char* path, uint32_t allocFlags);
void* FILE_loadToPool(const char* path, uint32_t allocFlags, const char* groupName, const char* poolName);
int32_t FILE_readToBuffer(const char* path, void* destination, int32_t max);

// Memory streams.
int32_t FILE_memRead(MemStream* stream, void* destination, int32_t n);
int32_t FILE_memSeek(MemStream* stream, int32_t offset, int whence);

// Folders (folders on disk only; archives are not consulted).
int FILE_createDir(const char* path);
int FILE_removeDir(const char* path);
int FILE_pathExists(const char* path);
// Waits until a folder's entries (files made, renamed or deleted in it) are on
// the disk; 1 on success.
int FILE_syncDir(const char* path);
PfFind* FILE_findFirst(const char* pattern, FileFindInfo* info);
int FILE_findNext(PfFind* search, FileFindInfo* info);
void FILE_findClose(PfFind* search);

// Test hook for writing failures. When set, it is asked before every FILE_write,
// FILE_flush and FILE_rename with the operation and how many operations of
// that kind it has been asked about since it was set (counting from 1); a
// nonzero answer makes the operation fail as a full or broken disk would,
// without touching the file. Null removes it.
enum {
  FILE_OP_WRITE = 1,
  FILE_OP_FLUSH = 2,
  FILE_OP_RENAME = 3,
};
typedef int (*FileFaultHook)(int operation, uint32_t count);
void FILE_setFaultHook(FileFaultHook hook);
