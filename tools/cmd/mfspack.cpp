// Packs a folder into an MFS archive.
//
//   mfspack <folder> <archive> [name]
//
// Every file below the folder is stored under the path the game uses for it:
// `name` (the folder as given, when left out) followed by the file's path
// inside the folder. Run it from the program's folder with relative paths, so
// that the names are the ones the game resolves, e.g.
//   mfspack data/global data/CD-1.mfs
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mfs_writer.h"
#include "platform/files.h"

namespace {

struct Packed {
  std::string path;
  std::vector<uint8_t> data;
};

bool readWhole(const std::string& path, std::vector<uint8_t>* out) {
  int32_t handle = PF_fileOpen(path.c_str(), PF_OPEN_READ);
  if (handle < 0) return false;
  int64_t size = PF_fileSize(handle);
  bool ok = size >= 0 && size <= 0x7fffffff;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    uint64_t done = 0;
    while (ok && done < out->size()) {
      int64_t got = PF_fileRead(handle, out->data() + done, static_cast<uint32_t>(out->size() - done), done);
      if (got <= 0) ok = false;
      done += got > 0 ? static_cast<uint64_t>(got) : 0;
    }
  }
  PF_fileClose(handle);
  return ok;
}

// Collects every file below `folder` (a host path), named `name` + "/" + its path inside.
bool collect(const std::string& folder, const std::string& name, const std::string& skip, std::vector<Packed>* out) {
  PfFindEntry entry;
  PfFind* find = PF_findFirst((folder + "/*").c_str(), &entry);
  if (!find) return true;
  bool ok = true;
  do {
    if (!std::strcmp(entry.name, ".") || !std::strcmp(entry.name, "..")) continue;
    std::string hostPath = folder + "/" + entry.name;
    std::string packedName = name + "/" + entry.name;
    if (entry.attributes & PF_ATTR_FOLDER) {
      ok = collect(hostPath, packedName, skip, out);
    } else if (hostPath != skip) {
      Packed p;
      p.path = packedName;
      ok = readWhole(hostPath, &p.data);
      if (!ok) std::fprintf(stderr, "mfspack: cannot read %s\n", hostPath.c_str());
      out->push_back(std::move(p));
    }
  } while (ok && PF_findNext(find, &entry));
  PF_findClose(find);
  return ok;
}

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: mfspack <folder> <archive> [name]\n");
    return 2;
  }
  std::string folder = withoutTrailingSlash(argv[1]);
  std::string name = withoutTrailingSlash(argc == 4 ? argv[3] : argv[1]);
  std::vector<Packed> packed;
  if (!collect(folder, name, argv[2], &packed)) return 1;

  std::vector<MfsWriterFile> files;
  for (const Packed& p : packed)
    files.push_back({p.path.c_str(), p.data.data(), static_cast<uint32_t>(p.data.size())});
  if (!MFSW_writeFile(argv[2], files.data(), static_cast<int>(files.size()), MfsWriterOptions())) {
    std::fprintf(stderr, "mfspack: cannot write %s (a path too long, two paths with one hash, or no room)\n",
                 argv[2]);
    return 1;
  }
  std::printf("mfspack: %zu files into %s\n", files.size(), argv[2]);
  return 0;
}
