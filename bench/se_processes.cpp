// Runs 1,000 scripted-event processes, each in a three-instruction loop that
// waits a frame (setNumber, waitFrame, goto), through 1,000 updates. Reports
// the time of one update of all 1,000 processes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/system.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/params.h"
#include "script/se/process.h"
#include "script/se/system.h"
#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/core/memory.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

const int kProcesses = 1000;
const int kUpdates = 1000;

void BM_update1000Processes(benchmark::State& state) {
  // The working directory belongs to the whole process, so it is kept here and put back at the
  // end.
  std::string previous = std::filesystem::current_path().string();
  std::string folder = (std::filesystem::temp_directory_path() / "ember-se-bench-XXXXXX").string();
  // mkdtemp replaces the six X's in the string's own buffer, so `folder` holds the real name
  // afterwards.
  if (!mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // The stream is a temporary: it closes at the semicolon, so the text is on disk before
  // SE_loadEvent.
  std::ofstream(folder + "/loop.se") << "loop:\nsetNumber global.frames 1\nwaitFrame\ngoto loop\n";
  PF_setCurrentDir(folder.c_str());

  standalone::prepareMemory();
  DEBUG_init();
  FILE_configure();
  sysfile_configure();
  ENV_init();
  standalone::startLocksAndMemory();
  DEBUG_start();
  FILE_init();
  sysfile_init();
  ENV_open();

  SeConfig config = {};
  config.poolBytes = 4u << 20;
  // Exactly as many as the loop below starts, with none to spare.
  config.processCount = kProcesses;
  SE_configure(&config);
  SE_init(8);
  SeArg zero = SE_argInt(0);
  // The script names global.frames, so the global is added before the event is loaded.
  SE_addGlobal("frames", 'I', &zero);
  SE_loadEvent("loop");
  for (int i = 0; i < kProcesses; ++i) SE_runEvent("loop", nullptr, 0);

  for (auto _ : state) SE_update();
  // The goto keeps every process alive, so a count below 1000 means the timed updates covered
  // fewer processes.
  state.counters["processes"] = SE_getProcessCount();

  SE_shutdown();
  ENV_close();
  FILE_shutdown();
  sysfile_shutdown();
  DEBUG_shutdown();
  standalone::stopMemory();
  // Leaves the folder before it is deleted.
  PF_setCurrentDir(previous.c_str());
  std::filesystem::remove_all(folder);
}
// The fixed count makes one run of exactly 1,000 updates, one per iteration, with the setup
// outside the timed loop.
BENCHMARK(BM_update1000Processes)->Iterations(kUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace
