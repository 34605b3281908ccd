// Compiles a generated 2,000-line scripted event: comments, labels, blank
// lines, plain and type-loose calls with texts, numbers, parameters, globals
// and enumeration entries. Reports lines compiled per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/se/command.h"
#include "script/se/compiler.h"
#include "script/se/dictionary.h"
#include "script/se/enumeration.h"
#include "script/se/pool.h"
#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

const int kLines = 2000;
const uint32_t kPoolBytes = 8u << 20;

void noop(const SeArg*, int32_t) {}

int32_t findGlobal(const char* name, int32_t* type) {
  if (std::strcmp(name, "count") != 0) return -1;
  *type = 'I';
  return 0;
}

// The 2,000 lines: a parameter line, then blocks of ten lines of which three
// or four compile (the code of one event must stay within 16384 bytes).
std::string makeScript() {
  std::string text = "[params] target:e, delay:f, door:s\n";
  int lines = 1;
  char line[160];
  for (int block = 0; lines < kLines; ++block) {
    const char* body[] = {
        "-- block %d: wait, then open the door",
        block < 12 ? "step%d:" : "; step %d has no label of its own",
        "waitTime %%delay -- the event's own delay",
        "setState door%d, \"open\", 1",
        "",
        block % 2 ? "-- odd block %d sets nothing" : "setNumber global.count weapons#axe",
        "// nothing to compile here",
        "goto step%d",
        "   ",
        "\t",
    };
    for (const char* format : body) {
      if (lines == kLines) break;
      std::snprintf(line, sizeof line, format, format == body[7] ? block % 12 : block);
      text += line;
      text += '\n';
      ++lines;
    }
  }
  return text;
}

void BM_compile2000Lines(benchmark::State& state) {
  standalone::startMemory();
  se_poolCreate(kPoolBytes);
  SE_dictInit(0, 0, 0);
  SE_commandInit(0, 0, 0);
  SE_enumInit(0, 0);
  SE_compilerInit();
  const SeCommandDef commands[] = {
      {"waitFrame", "", noop, 0},        {"waitTime", "F", noop, 0},
      {"goto", "L", noop, 0},            {"setState", "ESI", noop, 0},
      {"setNumber", "G?", noop, SE_TYPE_LOOSE},
  };
  SE_addCommands(nullptr, 5, commands);
  SE_setGlobalFinder(findGlobal);
  SE_addEnumEntry(SE_createEnum("weapons", 4), "axe", 7);

  std::string text = makeScript();
  std::vector<uint32_t> code(SE_CODE_BYTES / 4);
  SeEventDecl decl;
  int32_t size = 0;
  for (auto _ : state) {
    size = SE_compile("bench.se", text.c_str(), &decl, code.data());
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["code_bytes"] = size;

  SE_compilerShutdown();
  SE_enumShutdown();
  SE_commandShutdown();
  SE_dictShutdown();
  se_poolDestroy();
  standalone::stopMemory();
}
BENCHMARK(BM_compile2000Lines);

}  // namespace
