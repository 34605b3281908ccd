// Start-up of the whole program, headless, on the demo tree: each iteration
// is one process start, from spawning it to its exit at its first in-game
// frame, beside the floor, a start of the same program that exits at once.
// The program is this one, started again with a mode argument, so both
// load the same libraries. Targets: a median under 60 ms and under 40 MB
// resident at the first in-game frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "demo_run.h"
#include "demo_writer.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"

extern char** environ;

namespace {

const int32_t kStarts = 20;
const char kBareMode[] = "--startup-bare";
const char kGameMode[] = "--startup-game";
// The status of a child that reached its first in-game frame.
const int kReachedGame = 3;

// ---------------------------------------------------------------------------
// The child: the program as app/main.cpp starts it with --headless, ended at
// once (no shut-down) at the first frame sync of the game loop.

// The child's own peak resident set, in KiB, written to descriptor 3 (the
// parent's pipe). The peak the parent's wait reports is no use here: a
// process started by posix_spawn keeps, across its exec, the peak of the
// parent's memory it ran in until then.
const int kResidentFd = 3;
void reportResident() {
  char status[4096];
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = read(fd, status, sizeof status - 1);
  close(fd);
  if (n <= 0) return;
  status[n] = '\0';
  const char* line = std::strstr(status, "VmHWM:");
  if (!line) return;
  char out[32];
  const int len = std::snprintf(out, sizeof out, "%ld\n", std::strtol(line + 6, nullptr, 10));
  if (write(kResidentFd, out, static_cast<size_t>(len)) != len) return;
}

int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (IV_mainState.inGameLoop) {
    std::fflush(nullptr);
    reportResident();
    _exit(kReachedGame);
  }
  return 0;
}

int runGame(const char* tree) {
  demorun::g_treeFolder = tree;
  demorun::g_onFrame = onFrame;
  PF_selectBackend("headless");
  PF_windowOpen();
  SysGameHooks game = APP_gameStartHooks();
  game.appInfo = demorun::appInfo;
  game.preWindowInit = demorun::preWindow;
  APP_installGame(game);
  WinMain(nullptr, nullptr, "ember --headless", 1);
  // The game ended without reaching its loop.
  return 1;
}

// ---------------------------------------------------------------------------
// The parent: starts, times and measures the children.

std::string g_self;
std::string g_tree;

struct Start {
  double seconds;
  double cpuSeconds;  // user and system time of the child
  double residentMb;  // peak resident set
  bool ok;
};

std::vector<std::string> g_environment;  // this one's, the lock folder the tree's

Start startOnce(const char* mode, int want) {
  std::vector<char*> argv = {const_cast<char*>(g_self.c_str()), const_cast<char*>(mode),
                             const_cast<char*>(g_tree.c_str()), nullptr};
  std::vector<char*> envp;
  for (std::string& e : g_environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return Start{0, 0, 0, false};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kResidentFd);
  // The game's own lines stay out of the report.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Start s = {0, 0, 0, false};
  if (posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) == pid) {
      s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
      s.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      s.ok = WIFEXITED(status) && WEXITSTATUS(status) == want;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  char kib[32] = {};
  const ssize_t n = read(pipeFds[0], kib, sizeof kib - 1);
  close(pipeFds[0]);
  if (n > 0) s.residentMb = std::strtol(kib, nullptr, 10) / 1024.0;
  s.ok = s.ok && n > 0;
  return s;
}

void BM_Start(benchmark::State& state, const char* mode, int want) {
  std::vector<double> seconds, cpu, resident;
  for (auto _ : state) {
    const Start s = startOnce(mode, want);
    if (!s.ok) {
      state.SkipWithError("the program did not end as it should");
      break;
    }
    seconds.push_back(s.seconds);
    cpu.push_back(s.cpuSeconds);
    resident.push_back(s.residentMb);
    state.SetIterationTime(s.seconds);
  }
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  std::sort(cpu.begin(), cpu.end());
  std::sort(resident.begin(), resident.end());
  state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
  state.counters["min_ms"] = seconds.front() * 1e3;
  state.counters["max_ms"] = seconds.back() * 1e3;
  // On a loaded machine the wall time waits for a core; the child's own
  // processor time does not.
  state.counters["cpu_median_ms"] = cpu[cpu.size() / 2] * 1e3;
  state.counters["resident_mb"] = resident[resident.size() / 2];
}

void BM_BareStart(benchmark::State& state) { BM_Start(state, kBareMode, 0); }
void BM_StartToFirstFrame(benchmark::State& state) {
  BM_Start(state, kGameMode, kReachedGame);
  state.counters["target_median_ms"] = 60.0;
  state.counters["target_resident_mb"] = 40.0;
}
BENCHMARK(BM_BareStart)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kBareMode) == 0) {
    reportResident();
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], kGameMode) == 0) return runGame(argv[2]);

  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  g_self = self;
  char pattern[] = "/tmp/ember-startup-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_tree = pattern;
  std::string error;
  // The same tree the build writes beside the program.
  if (!DEMO_writeData(EMBER_DATA_DIR, g_tree + "/data", &error)) {
    std::fprintf(stderr, "demo tree: %s\n", error.c_str());
    return 1;
  }

  // The children's single-instance guard locks a file in the tree's folder,
  // away from any other copy of the game running on the machine.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) g_environment.emplace_back(*e);
  g_environment.push_back("XDG_RUNTIME_DIR=" + g_tree);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(g_tree, ec);
  return 0;
}
