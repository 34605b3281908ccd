// Files and folders over POSIX, shared by every backend.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The entries of one folder: every exact name, and for each name in capitals
// the spelling that a case-blind lookup takes (the first in byte order). The
// folder's identity and modification time when it was read tell whether the
// listing is still current. A folder changed within the last seconds before
// the reading may change again within the same tick of the file system's
// clock without its time moving: such a listing is never taken as current.
struct Listing {
  std::unordered_set<std::string> exact;
  std::map<std::string, std::string> byUpper;
  dev_t device;
  ino_t inode;
  struct timespec modified;
  bool settled;
};

// Seconds by which a folder's modification time must precede the reading of
// its listing for the listing to be trusted while the time stays the same
// (coarser than any file system's time stamps).
const time_t kSettleSeconds = 2;

std::mutex g_cacheLock;
std::unordered_map<std::string, Listing> g_listings;
// Folders' entries made, renamed or deleted through this layer.
std::atomic<uint64_t> g_entryChanges{0};
std::atomic<uint64_t> g_readCount{0};
std::atomic<uint64_t> g_listingCount{0};

std::string upperCopy(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The system's form of a path in the host's form: separators become "/",
// runs of them collapse to one, and a leading drive letter stands for the root.
std::string hostForm(const char* path) {
  std::string out;
  const char* p = path;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
      (p[2] == '\\' || p[2] == '/' || p[2] == 0)) {
    out.push_back('/');
    p += 2;
  }
  for (; *p; ++p) {
    char c = *p == '\\' ? '/' : *p;
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

// Whether a folder in state `st` at time `now` was last changed long enough
// before that a later change moves its time.
bool settled(const struct stat& st, const struct timespec& now) {
  return st.st_mtim.tv_sec + kSettleSeconds < now.tv_sec;
}

// The cached listing of a folder (host form, "." for the working folder),
// read on first use. Called with the cache lock held; null when the folder
// cannot be read.
const Listing* listingOf(const std::string& folder) {
  auto it = g_listings.find(folder);
  if (it != g_listings.end()) return &it->second;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The folder's time is taken before its entries: a change made while they
  // are read moves the time past the one recorded.
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return nullptr;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return nullptr;
  g_listingCount.fetch_add(1, std::memory_order_relaxed);
  Listing listing;
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  listing.modified = st.st_mtim;
  listing.settled = settled(st, now);
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string upper = upperCopy(name);
    auto found = listing.byUpper.find(upper);
    if (found == listing.byUpper.end() || name < found->second) listing.byUpper[upper] = name;
    listing.exact.insert(std::move(name));
  }
  closedir(dir);
  return &g_listings.emplace(folder, std::move(listing)).first->second;
}

// A name was not in a folder's cached listing. Answers the listing to look in
// again: the folder read anew when it has changed since (something made
// there behind the layer's back), else null. `st` is the folder's state now.
// Whether a cached listing still holds exactly the folder's entries: it was
// settled when read and the folder (in state `st` now) has not changed since.
bool isCurrent(const Listing* listing, const struct stat& st) {
  return listing->settled && st.st_dev == listing->device && st.st_ino == listing->inode &&
         st.st_mtim.tv_sec == listing->modified.tv_sec && st.st_mtim.tv_nsec == listing->modified.tv_nsec;
}

const Listing* relistWhenChanged(const std::string& folder, const Listing* listing, const struct stat& st) {
  if (isCurrent(listing, st)) return nullptr;
  g_listings.erase(folder);
  return listingOf(folder);
}

// The spelling a folder's listing gives a name in any letter case, or null.
const std::string* spellingIn(const Listing* listing, const std::string& comp) {
  auto found = listing->byUpper.find(upperCopy(comp));
  return found != listing->byUpper.end() ? &found->second : nullptr;
}

// Resolves a path in the system's form to the host path to use: each
// component that does not exist with its exact spelling takes the spelling
// found in its folder without regard to case. From the first component found
// in neither way the rest stays as given (a file about to be created), and
// `found` (when given) is cleared: nothing is there, and callers that only
// read need not ask the system again.
std::string resolve(const char* path, bool* found = nullptr) {
  if (found) *found = true;
  std::string host = hostForm(path);
  struct stat st;
  if (host.empty() || lstat(host.c_str(), &st) == 0) return host;

  std::lock_guard<std::mutex> guard(g_cacheLock);
  // The folder of the last component exists as spelled (a file about to be
  // made, or a name asked in another case): every component before the last
  // keeps its spelling, and only that one folder is listed, not each folder
  // above it (some, like the temporary folder, hold thousands of entries).
  // Its state, taken once, also tells whether its cached listing is current,
  // so a name that is not there costs no more than these two calls.
  const size_t last = host.rfind('/');
  if (last != std::string::npos && last > 0 && last + 1 < host.size()) {
    const std::string folder = host.substr(0, last);
    const std::string comp = host.substr(last + 1);
    if (comp != "." && comp != ".." && stat(folder.c_str(), &st) == 0) {
      const Listing* listing = listingOf(folder);
      if (listing && listing->exact.count(comp)) return host;
      const std::string* spelled = listing ? spellingIn(listing, comp) : nullptr;
      if (listing && !spelled) {
        const Listing* fresh = relistWhenChanged(folder, listing, st);
        if (fresh) spelled = spellingIn(fresh, comp);
      }
      if (spelled) return host.substr(0, last + 1) + *spelled;
      if (listing && found) *found = false;
      if (listing) return host;
    }
  }

  std::string out;
  size_t i = 0;
  if (host[0] == '/') {
    out.push_back('/');
    i = 1;
  }
  // The folders of the path that exist as spelled need no listing: the walk
  // starts in the deepest of them, found from the end at one call a level,
  // so the folders above it (the root, the temporary folder) are never read.
  for (size_t cut = last; cut != std::string::npos && cut > 0; cut = host.rfind('/', cut - 1)) {
    if (stat(host.substr(0, cut).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      out = host.substr(0, cut + 1);
      i = cut + 1;
      break;
    }
  }
  bool lost = false;
  while (i < host.size()) {
    size_t j = host.find('/', i);
    if (j == std::string::npos) j = host.size();
    std::string comp = host.substr(i, j - i);
    if (!lost && comp != "." && comp != "..") {
      std::string folder = out.empty() ? std::string(".") : out;
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      const Listing* listing = listingOf(folder);
      if (!listing || !listing->exact.count(comp)) {
        const std::string* spelled = listing ? spellingIn(listing, comp) : nullptr;
        if (listing && !spelled && stat(folder.c_str(), &st) == 0) {
          const Listing* fresh = relistWhenChanged(folder, listing, st);
          if (fresh) spelled = spellingIn(fresh, comp);
        }
        if (spelled) {
          comp = *spelled;
        } else if (lstat((out + comp).c_str(), &st) != 0) {
          // Made behind our back since the folder was listed, or not there at all.
          lost = true;
        }
      }
    }
    out += comp;
    if (j < host.size()) out += '/';
    i = j + 1;
  }
  if (lost && found) *found = false;
  return out;
}

// Something was created, renamed or deleted: cached listings may be stale.
void forgetListings() {
  g_entryChanges.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(g_cacheLock);
  g_listings.clear();
}

uint32_t attributesOf(const char* name, const struct stat& st, int writable) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= PF_ATTR_FOLDER;
  if (name[0] == '.') a |= PF_ATTR_HIDDEN;
  if (!writable) a |= PF_ATTR_READONLY;
  return a;
}

const char* lastComponent(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.rfind('/', end - 1);
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

int32_t PF_fileOpen(const char* path, int mode) {
  bool found = true;
  std::string p = resolve(path, &found);
  if (p.empty()) return -1;
  if (!found && mode == PF_OPEN_READ) {
    errno = ENOENT;
    return -1;
  }
  int flags = O_CLOEXEC;
  if (mode == PF_OPEN_UPDATE)
    flags |= O_RDWR | O_CREAT;
  else if (mode == PF_OPEN_REPLACE)
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
  else
    flags |= O_RDONLY;
  struct stat st;
  bool existed = mode == PF_OPEN_READ || stat(p.c_str(), &st) == 0;
  int fd;
  do {
    fd = open(p.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (!existed) forgetListings();
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

void PF_fileClose(int32_t handle) {
  if (handle >= 0) close(handle);
}

int64_t PF_fileRead(int32_t handle, void* destination, uint32_t n, uint64_t offset) {
  if (handle < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return -1;
  g_readCount.fetch_add(1, std::memory_order_relaxed);
  ssize_t r;
  do {
    r = pread(handle, destination, n, static_cast<off_t>(offset));
  } while (r < 0 && errno == EINTR);
  return r;
}

int PF_fileSeek(int32_t handle, uint64_t offset) {
  if (handle < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return 0;
  return lseek(handle, static_cast<off_t>(offset), SEEK_SET) >= 0 ? 1 : 0;
}

int64_t PF_fileWrite(int32_t handle, const void* data, uint32_t n) {
  if (handle < 0) return -1;
  const char* p = static_cast<const char*>(data);
  uint32_t done = 0;
  while (done < n) {
    ssize_t w = write(handle, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (w == 0) break;
    done += static_cast<uint32_t>(w);
  }
  return done;
}

int64_t PF_fileSize(int32_t handle) {
  struct stat st;
  if (handle < 0 || fstat(handle, &st) != 0) return -1;
  return st.st_size;
}

int PF_fileFlush(int32_t handle) {
  if (handle < 0) return 0;
  int r;
  do {
    r = fsync(handle);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 1 : 0;
}

uint64_t PF_fileReadCount() { return g_readCount.load(std::memory_order_relaxed); }
uint64_t PF_fileListingCount() { return g_listingCount.load(std::memory_order_relaxed); }

int PF_pathInfo(const char* path, PfPathInfo* out) {
  bool found = true;
  std::string p = resolve(path, &found);
  struct stat st;
  if (p.empty() || !found || stat(p.c_str(), &st) != 0) return 0;
  if (out) {
    out->size = static_cast<uint64_t>(st.st_size);
    out->attributes = attributesOf(lastComponent(p), st, access(p.c_str(), W_OK) == 0);
  }
  return 1;
}

int PF_isFile(const char* path) {
  bool found = true;
  std::string p = resolve(path, &found);
  struct stat st;
  return !p.empty() && found && stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int PF_folderStamp(const char* path, PfFolderStamp* out) {
  // Taken before the folder's state: a change made in between is counted.
  const uint64_t changes = g_entryChanges.load(std::memory_order_relaxed);
  const std::string host = hostForm(path);
  // The folder before the last separator: where the path's last component,
  // empty or not, with anything appended to it, would lie.
  const size_t last = host.rfind('/');
  if (last == std::string::npos || last == 0) return 0;
  const std::string comp = host.substr(last + 1);
  if (comp == "." || comp == "..") return 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  if (stat(host.substr(0, last).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !settled(st, now)) return 0;
  *out = PfFolderStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                       static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec), changes};
  return 1;
}

int PF_folderStampsEqual(const PfFolderStamp* a, const PfFolderStamp* b) {
  return a->device == b->device && a->inode == b->inode && a->seconds == b->seconds &&
         a->nanoseconds == b->nanoseconds && a->changes == b->changes;
}

int PF_firstFile(const char* const* paths, int32_t count) {
  // Paths that differ only in their last component, in a folder that exists
  // as spelled and whose cached listing is current: the names are looked up
  // in that listing, the folder checked once for all of them.
  std::string folder;
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    const std::string host = hostForm(paths[i]);
    const size_t last = host.rfind('/');
    if (last == std::string::npos || last == 0 || last + 1 >= host.size()) break;
    std::string comp = host.substr(last + 1);
    if (comp == "." || comp == "..") break;
    if (i == 0) folder = host.substr(0, last);
    else if (host.compare(0, last, folder) != 0 || folder.size() != last) break;
    names.push_back(std::move(comp));
  }
  struct stat st;
  if (count > 1 && static_cast<int32_t>(names.size()) == count && stat(folder.c_str(), &st) == 0) {
    std::unique_lock<std::mutex> guard(g_cacheLock);
    auto it = g_listings.find(folder);
    if (it != g_listings.end() && isCurrent(&it->second, st)) {
      const Listing& listing = it->second;
      int32_t hit = -1;
      std::string host;
      for (int32_t i = 0; i < count && hit < 0; ++i) {
        const std::string* spelled = listing.exact.count(names[i]) ? &names[i] : spellingIn(&listing, names[i]);
        if (spelled) hit = i, host = folder + "/" + *spelled;
      }
      guard.unlock();
      if (hit < 0) return -1;
      // A folder of that name is no file: the others are asked one by one.
      if (stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return hit;
      for (int32_t i = hit + 1; i < count; ++i)
        if (PF_isFile(paths[i])) return i;
      return -1;
    }
  }
  for (int32_t i = 0; i < count; ++i)
    if (PF_isFile(paths[i])) return i;
  return -1;
}

int PF_fileDelete(const char* path) {
  std::string p = resolve(path);
  if (p.empty() || unlink(p.c_str()) != 0) return 0;
  forgetListings();
  return 1;
}

int PF_fileRename(const char* oldPath, const char* newPath) {
  std::string from = resolve(oldPath);
  std::string to = resolve(newPath);
  if (from.empty() || to.empty() || rename(from.c_str(), to.c_str()) != 0) return 0;
  forgetListings();
  return 1;
}

int PF_dirCreate(const char* path) {
  std::string p = resolve(path);
  if (p.empty() || mkdir(p.c_str(), 0777) != 0) return 0;
  forgetListings();
  return 1;
}

int PF_dirRemove(const char* path) {
  std::string p = resolve(path);
  if (p.empty() || rmdir(p.c_str()) != 0) return 0;
  forgetListings();
  return 1;
}

int PF_dirSync(const char* path) {
  std::string p = resolve(path);
  if (p.empty()) return 0;
  int fd;
  do {
    fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  int r;
  do {
    r = fsync(fd);
  } while (r != 0 && errno == EINTR);
  close(fd);
  return r == 0 ? 1 : 0;
}

int PF_currentDir(char* out, uint32_t size) {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) return 0;
  size_t len = std::strlen(buf.data());
  if (len + 1 > size) return 0;
  for (size_t i = 0; i <= len; ++i) out[i] = buf[i] == '/' ? '\\' : buf[i];
  return 1;
}

int PF_setCurrentDir(const char* path) {
  std::string p = resolve(path);
  if (p.empty() || chdir(p.c_str()) != 0) return 0;
  // Cached listings of relative folders named the old working folder's.
  forgetListings();
  return 1;
}

struct PfFind {
  std::vector<PfFindEntry> entries;
  size_t next;
};

PfFind* PF_findFirst(const char* pattern, PfFindEntry* out) {
  std::string host = hostForm(pattern);
  size_t slash = host.rfind('/');
  std::string folderPart = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? host : host.substr(slash + 1);
  if (mask.empty()) return nullptr;
  if (mask == "*.*") mask = "*";
  std::string folder = folderPart.empty() ? std::string(".") : resolve(folderPart.c_str());
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  // The names come from the folder's cached listing while it is current (a
  // search repeated at every check of a folder costs one stat and one per
  // match), else from the folder read anew; each match is asked for its
  // size and attributes, which change without the folder changing.
  std::vector<std::string> names;
  for (const char* own : {".", ".."})
    if (fnmatch(mask.c_str(), own, FNM_CASEFOLD) == 0) names.emplace_back(own);
  {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto it = g_listings.find(folder);
    const Listing* listing = it != g_listings.end() && isCurrent(&it->second, st) ? &it->second : nullptr;
    if (!listing) {
      g_listings.erase(folder);
      listing = listingOf(folder);
    }
    if (!listing) return nullptr;
    for (const std::string& name : listing->exact)
      if (name.size() < sizeof(out->name) && fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
        names.push_back(name);
  }
  PfFind* find = new (std::nothrow) PfFind;
  if (!find) return nullptr;
  find->next = 0;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    PfFindEntry entry;
    std::memcpy(entry.name, name.c_str(), name.size() + 1);
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    entry.attributes = attributesOf(entry.name, st, access(path.c_str(), W_OK) == 0);
    find->entries.push_back(entry);
  }
  // Listed in name order, whatever order the folder keeps.
  std::sort(find->entries.begin(), find->entries.end(),
            [](const PfFindEntry& a, const PfFindEntry& b) { return std::strcmp(a.name, b.name) < 0; });
  if (!PF_findNext(find, out)) {
    delete find;
    return nullptr;
  }
  return find;
}

int PF_findNext(PfFind* find, PfFindEntry* out) {
  if (!find || find->next >= find->entries.size()) return 0;
  *out = find->entries[find->next++];
  return 1;
}

void PF_findClose(PfFind* find) { delete find; }

void PF_filesReset() { forgetListings(); }
