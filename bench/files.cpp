// Looking paths up through the file layer's case-blind resolution: a name
// spelled exactly, a name in another letter case (found in the cached folder
// listing), and a name that is not there at all, in a folder that has not
// changed and in one that is changing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/files.h"

namespace {

constexpr int kFiles = 200;

// Two folders of kFiles files each in a fresh temporary working folder:
// "data", last changed an hour ago, and "fresh", whose time says it changes
// all the time (an hour ahead), so that a miss there lists it again.
struct Folder {
  std::string root;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ember-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    root = pattern;
    char name[64];
    for (const char* folder : {"data", "fresh"}) {
      mkdir(folder, 0777);
      for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof name, "%s/Model_%04d.hxd", folder, i);
        int fd = open(name, O_CREAT | O_WRONLY, 0666);
        if (fd < 0) std::abort();
        close(fd);
      }
    }
    age("data", -3600);
    age("fresh", 3600);
    age(".", -3600);
    PF_filesReset();
  }
  ~Folder() {
    PF_filesReset();
    std::filesystem::remove_all(root);
  }
  static void age(const char* path, time_t by) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += by;
    times[1] = times[0];
    utimensat(AT_FDCWD, path, times, 0);
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

void lookUp(benchmark::State& state, const char* path, int expected) {
  folder();
  PfPathInfo info;
  if (PF_pathInfo(path, &info) != expected) state.SkipWithError("unexpected answer");
  for (auto _ : state) benchmark::DoNotOptimize(PF_pathInfo(path, &info));
}

void BM_ExactHit(benchmark::State& state) { lookUp(state, "data\\Model_0100.hxd", 1); }
void BM_CaseHit(benchmark::State& state) { lookUp(state, "DATA\\model_0100.HXD", 1); }
void BM_Miss(benchmark::State& state) { lookUp(state, "data\\model_9999.hxd", 0); }
void BM_MissInAChangingFolder(benchmark::State& state) { lookUp(state, "fresh\\model_9999.hxd", 0); }

BENCHMARK(BM_ExactHit);
BENCHMARK(BM_CaseHit);
BENCHMARK(BM_Miss);
BENCHMARK(BM_MissInAChangingFolder);

}  // namespace

BENCHMARK_MAIN();
