// One save and one load of a full 8 KB slot with six packets, and a check of
// three slots, on the machine's disk with the flush to disk included. Each
// command runs inside one frame at the frame sync, so the reference is one
// frame of 16.7 ms: the counter "frame_share" is the command's time over it.
// For the save, "flush_share" is the part spent flushing the file and
// "rename_sync_share" the part spent renaming it and syncing the folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/file/file.h"
#include "standalone.h"
#include "world/save/save.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kD = 8192;
constexpr uint32_t kU = 36;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kModules = 6;
// Six packets that fill the slot: 84 + 36 + 6 x (20 + 1328) = 8208 would not
// fit, so 1320 bytes each: 8160 of 8192.
constexpr uint32_t kPacketBytes = 1320;

std::vector<uint8_t> g_data[kModules];
uint8_t g_user[kU];

template <int I>
int savePacket(SavePacketRecord* p) {
  p->data = g_data[I].data();
  p->size = kPacketBytes;
  p->valueA = static_cast<uint16_t>(I);
  return 1;
}

int restorePacket(SaveRestoreRecord*) { return SAVE_STATE_DONE; }
const void* userBlock(int32_t) { return g_user; }

// The time between the flush starting and the rename starting (the flush and
// the close of the temporary file), and from the rename to the command's end
// (the rename and the folder's sync).
Clock::time_point g_flushStart;
Clock::time_point g_renameStart;
double g_flushSeconds = 0;
int timeFlush(int operation, uint32_t) {
  if (operation == FILE_OP_FLUSH) g_flushStart = Clock::now();
  if (operation == FILE_OP_RENAME) {
    g_renameStart = Clock::now();
    g_flushSeconds += std::chrono::duration<double>(g_renameStart - g_flushStart).count();
  }
  return 0;
}

struct SaveSystem {
  std::string folder;
  std::string previous;
  SaveSystem() {
    previous = std::filesystem::current_path().string();
    // A folder of the working folder: the machine's disk, not a memory file system.
    folder = standalone::startFilesIn((std::filesystem::current_path() / "ember-bench-save-XXXXXX").string());
    if (folder.empty()) std::abort();
    standalone::startMessages();
    for (int i = 0; i < kModules; ++i) g_data[i].assign(kPacketBytes, static_cast<uint8_t>(i * 37));

    SaveConfig config = {};
    config.slotDataSize = kD;
    config.slotCount = 3;
    config.slotFolder = "save";
    config.userBlockSize = kU;
    config.userBlock = userBlock;
    SAVE_init(&config);
    static const SaveWriteFn kSave[kModules] = {savePacket<0>, savePacket<1>, savePacket<2>,
                                                savePacket<3>, savePacket<4>, savePacket<5>};
    static const char* const kTags[kModules] = {"IVBE", "BENT", "FLAG", "PLAY", "GAST", "PUPS"};
    for (int i = 0; i < kModules; ++i) {
      uint32_t tag = 0;
      for (int k = 0; k < 4; ++k) tag = tag << 8 | static_cast<uint8_t>(kTags[i][k]);
      SAVE_registerPacket(tag, kTags[i], kSave[i], restorePacket);
    }
    SAVE_enable(1);
    SAVE_requestFormat(0, -2);
    for (int i = 0; i < 4; ++i) SAVE_update();
    SAVE_requestSave(0, 0, 0, 0);
    SAVE_update();
  }
  ~SaveSystem() {
    SAVE_shutdown();
    MSG_shutdown();
    standalone::stopFiles();
    PF_setCurrentDir(previous.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void report(benchmark::State& state, double seconds) {
  state.counters["frame_share"] = seconds / state.iterations() / kFrameSeconds;
  state.counters["frame_ms"] = kFrameSeconds * 1000;
}

void BM_SaveFullSlot(benchmark::State& state) {
  SaveSystem save;
  g_flushSeconds = 0;
  FILE_setFaultHook(timeFlush);
  double seconds = 0;
  double renameSeconds = 0;
  for (auto _ : state) {
    SAVE_requestSave(0, 0, 0, 0);
    Clock::time_point t0 = Clock::now();
    SAVE_update();
    Clock::time_point t1 = Clock::now();
    seconds += std::chrono::duration<double>(t1 - t0).count();
    renameSeconds += std::chrono::duration<double>(t1 - g_renameStart).count();
  }
  FILE_setFaultHook(nullptr);
  report(state, seconds);
  state.counters["flush_share"] = g_flushSeconds / seconds;
  state.counters["rename_sync_share"] = renameSeconds / seconds;
}

void BM_LoadFullSlot(benchmark::State& state) {
  SaveSystem save;
  double seconds = 0;
  for (auto _ : state) {
    SAVE_requestLoad(0, 0, 0);
    SAVE_update();  // the check the request puts in front
    Clock::time_point t0 = Clock::now();
    SAVE_update();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!SAVE_hasLoadedPackets()) std::abort();
    SAVE_freeLoadedPackets();
  }
  report(state, seconds);
}

void BM_CheckThreeSlots(benchmark::State& state) {
  SaveSystem save;
  double seconds = 0;
  for (auto _ : state) {
    SAVE_requestCheck(0);
    Clock::time_point t0 = Clock::now();
    SAVE_update();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  report(state, seconds);
}

BENCHMARK(BM_SaveFullSlot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFullSlot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckThreeSlots)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
