// An immediate MSG_send to a message with 10 handlers.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

int g_sink;

int handler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_sink += MSG_argInt(args, 0);
  return 0;
}

struct Registry {
  Registry() {
    standalone::startMemory(PF_allocRoot, 4u << 20);
    msg_clear();
    MSG_init();
    // A registry of realistic size, so the lookup is not in an empty table.
    static char names[200][16];
    for (int i = 0; i < 200; ++i) {
      std::snprintf(names[i], sizeof names[i], "OTHER_%d", i);
      MSG_declare(names[i], nullptr, 0, 0);
    }
    MSG_declare("BENCH_MESSAGE", nullptr, MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_FLOAT, 0, 0), MSG_IMMEDIATE);
    for (int i = 0; i < 10; ++i) MSG_addHandler(handler, "BENCH_MESSAGE", 0);
  }
  ~Registry() {
    MSG_shutdown();
    standalone::stopMemory();
  }
};

void BM_ImmediateSendTenHandlers(benchmark::State& state) {
  static Registry registry;  // once: the root block is never given back
  for (auto _ : state) benchmark::DoNotOptimize(MSG_send("BENCH_MESSAGE", 1, 0.5f));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImmediateSendTenHandlers);

}  // namespace
