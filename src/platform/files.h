// Files and folders of the platform layer.
//
// Paths arrive in the system's own form: components separated by backslashes
// (slashes are taken too), in any letter case, optionally behind a drive
// letter. Only this layer turns them into the host's form ("\" becomes "/",
// runs of separators collapse, a leading drive letter stands for the one root)
// and, where a component does not exist with the exact spelling, finds it
// among the entries of its folder without regard to case, so data authored on
// a case-insensitive system opens unchanged. Folder listings used for that are
// cached; the layer drops them when it creates, renames or deletes something.
// A name that its folder's cached listing does not hold sends the layer to
// check the folder (one stat): a folder changed since it was listed (a file
// copied in by another program) is listed again, so such a file is found in
// any letter case. Names the listing holds are taken from it unchecked.
#pragma once
#include <cstdint>

// Open modes.
enum {
  PF_OPEN_READ = 0,     // an existing file, read only
  PF_OPEN_UPDATE = 1,   // read-write; created when missing, an existing file keeps its bytes
  PF_OPEN_REPLACE = 2,  // write; created when missing, an existing file is emptied
};

// Attribute bits of PfPathInfo and PfFindEntry.
enum : uint32_t {
  PF_ATTR_FOLDER = 1,
  PF_ATTR_HIDDEN = 2,    // the name starts with a dot
  PF_ATTR_READONLY = 4,  // the process may not write it
};

// Opens a file (never a folder). Answers the handle, or -1.
int32_t PF_fileOpen(const char* path, int mode);
void PF_fileClose(int32_t handle);
// Reads up to n bytes from the given offset without moving the file pointer.
// Answers the bytes read, or -1 on an error. Every call counts as one system read.
int64_t PF_fileRead(int32_t handle, void* destination, uint32_t n, uint64_t offset);
// Moves the file pointer to an offset from the start; 1 on success.
int PF_fileSeek(int32_t handle, uint64_t offset);
// Writes n bytes at the file pointer and advances it. Answers the bytes
// written, or -1 on an error.
int64_t PF_fileWrite(int32_t handle, const void* data, uint32_t n);
// The file's size in bytes, or -1.
int64_t PF_fileSize(int32_t handle);
// Waits until the file's written bytes are on the disk; 1 on success.
int PF_fileFlush(int32_t handle);
// The number of system reads done through PF_fileRead since the process began.
uint64_t PF_fileReadCount();
// The number of folders read to find names without regard to case since the
// process began.
uint64_t PF_fileListingCount();

struct PfPathInfo {
  uint64_t size;
  uint32_t attributes;  // PF_ATTR_*
};
// 1 and the entry's size and attributes when a file or folder exists at the path.
int PF_pathInfo(const char* path, PfPathInfo* out);
// 1 when a file, not a folder, exists at the path: what an open for reading
// would take, asked without opening it.
int PF_isFile(const char* path);
// The index of the first of `count` paths at which a file exists, as
// PF_isFile answers it, or -1. Paths in one folder (names with several
// extensions) are looked up with one check of that folder when its listing
// is cached and current.
int PF_firstFile(const char* const* paths, int32_t count);

// The state of the folder that holds a path's last component (empty after a
// final separator, or with any extension appended), to tell later
// that no entry of it was made, renamed or deleted since, by the rule that
// tells a cached listing current: the folder is the same (device and node),
// its time has not moved, and that time lay far enough back when the stamp
// was taken that a later change moves it; and this layer made, renamed or
// deleted nothing anywhere meanwhile.
struct PfFolderStamp {
  uint64_t device, inode;
  int64_t seconds, nanoseconds;
  uint64_t changes;
};
// 1 with the stamp; 0 when the folder does not exist as spelled, the path
// has no folder or ends in "." or "..", or the folder changed too recently.
int PF_folderStamp(const char* path, PfFolderStamp* out);
int PF_folderStampsEqual(const PfFolderStamp* a, const PfFolderStamp* b);

// Each answers 1 on success, 0 on failure (the reason stays in errno).
int PF_fileDelete(const char* path);
// Moves a file or folder; an existing target file is replaced atomically.
int PF_fileRename(const char* oldPath, const char* newPath);
int PF_dirCreate(const char* path);
int PF_dirRemove(const char* path);
// Waits until the folder's entries (files made, renamed or deleted in it) are
// on the disk; 1 on success.
int PF_dirSync(const char* path);

// The process's working folder in the system's form (backslashes, no trailing
// separator) into out; 0 when it does not fit `size` bytes with its terminator.
int PF_currentDir(char* out, uint32_t size);
// Makes a folder the working folder; 1 on success.
int PF_setCurrentDir(const char* path);

// Folder search: the pattern is a folder and a name with the wildcards "*"
// and "?" (matched without regard to case; "*.*" matches every name). The
// folder's own entries "." and ".." are listed like the others.
struct PfFind;
struct PfFindEntry {
  char name[256];
  uint64_t size;
  uint32_t attributes;  // PF_ATTR_*
};
// Starts a search and fills the first match; null when nothing matches.
PfFind* PF_findFirst(const char* pattern, PfFindEntry* out);
// 1 with the next match, 0 at the end.
int PF_findNext(PfFind* find, PfFindEntry* out);
void PF_findClose(PfFind* find);

// Drops every cached folder listing.
void PF_filesReset();
