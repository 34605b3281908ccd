// Start-up of the whole program, headless, on the demo tree, three ways
// side by side, each iteration one process from spawning it to its exit:
//   the floor: a start of the same program that exits at once;
//   the real start: the program as it starts for a player, ended at the
//     first frame of its first screen (the language selection), with a
//     median under 60 ms and under 40 MB resident there;
//   the passing start: the start screens passed over, ended at the first
//     in-game frame, with a median under 150 ms.
// The program is this one, started again with a mode argument, so all
// load the same libraries. A child that has not ended within 10 s is
// killed and the benchmark fails, naming the start that did not end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "demo_settings.h"
#include "demo_writer.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"
#include "ui/core/uisystem.h"

extern char** environ;

namespace {

const int32_t kStarts = 20;
// A child still running after this long is stopped and the benchmark fails.
const int kChildLimitMs = 10000;

// How each child is started and where it ends.
struct Mode {
  const char* argument;
  const char* what;  // for the failure line
  int reached;       // the status of a child that got where it should
};
const Mode kBare = {"--startup-bare", "the bare process start", 0};
const Mode kReal = {"--startup-real", "the real start to the language selection", 3};
const Mode kPassing = {"--startup-passing", "the passing start to the first in-game frame", 4};

// ---------------------------------------------------------------------------
// The child: the program as app/main.cpp starts it with --headless, ended at
// once (no shut-down) at the frame sync where it got where it should.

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

void endHere(int status) {
  std::fflush(nullptr);
  reportResident();
  _exit(status);
}

// The real start's first screen is the language selection (the settings
// beside the program offer one).
int onRealFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  const UiScreen* screen = UI_getCurrentScreen();
  if (screen && std::strcmp(screen->name, "LANGSELECT") == 0) endHere(kReal.reached);
  return 0;
}

int onPassingFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (IV_mainState.inGameLoop) endHere(kPassing.reached);
  return 0;
}

int runGame(const char* tree, MsgHandlerFn onFrame, int32_t passingStart) {
  demorun::g_treeFolder = tree;
  demorun::g_onFrame = onFrame;
  PF_selectBackend("headless");
  PF_windowOpen();
  SysGameHooks game = APP_gameStartHooks();
  game.appInfo = demorun::appInfo;
  game.preWindowInit = demorun::preWindow;
  APP_installGame(game, passingStart);
  WinMain(nullptr, nullptr, "ember --headless", 1);
  // The game ended without getting where it should.
  return 1;
}

// ---------------------------------------------------------------------------
// The parent: starts, times and measures the children.

std::string g_self;
std::string g_tree;
bool g_failed = false;

struct Start {
  double seconds;
  double cpuSeconds;  // user and system time of the child
  double residentMb;  // peak resident set
  bool ok;
  bool timedOut;
};

std::vector<std::string> g_environment;  // this one's, the lock folder the tree's

// Reads the child's report from `fd` until the child closes it by ending,
// at most until `deadline`; false when the deadline came first.
bool readUntilEnd(int fd, std::chrono::steady_clock::time_point deadline, std::string* out) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out->append(buffer, static_cast<size_t>(n));
  }
}

Start startOnce(const Mode& mode) {
  std::vector<char*> argv = {const_cast<char*>(g_self.c_str()), const_cast<char*>(mode.argument),
                             const_cast<char*>(g_tree.c_str()), nullptr};
  std::vector<char*> envp;
  for (std::string& e : g_environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  Start s = {0, 0, 0, false, false};
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return s;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kResidentFd);
  // The game's own lines stay out of the report.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (!spawned) {
    close(pipeFds[0]);
    return s;
  }
  // The pipe closes when the child ends, however it ends.
  std::string kib;
  if (!readUntilEnd(pipeFds[0], t + std::chrono::milliseconds(kChildLimitMs), &kib)) {
    s.timedOut = true;
    kill(pid, SIGKILL);
  }
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) == pid && !s.timedOut) {
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    s.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    s.residentMb = std::strtol(kib.c_str(), nullptr, 10) / 1024.0;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == mode.reached && !kib.empty();
  }
  return s;
}

void BM_Start(benchmark::State& state, const Mode& mode) {
  std::vector<double> seconds, cpu, resident;
  for (auto _ : state) {
    const Start s = startOnce(mode);
    if (!s.ok) {
      const std::string line = std::string(mode.what) +
                               (s.timedOut ? ": the child did not end within 10 s and was stopped"
                                           : ": the child did not end where it should");
      std::fprintf(stderr, "startup: %s\n", line.c_str());
      state.SkipWithError(line.c_str());
      g_failed = true;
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

void BM_BareStart(benchmark::State& state) { BM_Start(state, kBare); }
void BM_RealStartToLanguageSelection(benchmark::State& state) {
  BM_Start(state, kReal);
  state.counters["target_median_ms"] = 60.0;
  state.counters["target_resident_mb"] = 40.0;
}
void BM_PassingStartToPlay(benchmark::State& state) {
  BM_Start(state, kPassing);
  state.counters["target_median_ms"] = 150.0;
}
BENCHMARK(BM_BareStart)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealStartToLanguageSelection)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassingStartToPlay)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kBare.argument) == 0) {
    reportResident();
    return kBare.reached;
  }
  if (argc >= 3 && std::strcmp(argv[1], kReal.argument) == 0) return runGame(argv[2], onRealFrame, 0);
  if (argc >= 3 && std::strcmp(argv[1], kPassing.argument) == 0) return runGame(argv[2], onPassingFrame, 1);

  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  g_self = self;
  char pattern[] = "/tmp/ember-startup-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_tree = pattern;
  std::string error;
  std::error_code ec;
  // The same tree the build writes beside the program, with its settings.
  if (!DEMO_writeData(EMBER_DATA_DIR, g_tree + "/data", &error) || !DEMO_writeSettings(g_tree.c_str(), &error)) {
    std::fprintf(stderr, "demo tree: %s\n", error.c_str());
    std::filesystem::remove_all(g_tree, ec);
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
  std::filesystem::remove_all(g_tree, ec);
  return g_failed ? 1 : 0;
}
