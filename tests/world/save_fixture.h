// Brings up what the save system stands on (memory, the file layer, the
// message registry with the frame sync) in a fresh temporary working folder,
// and starts the save system with a configuration like the game's: 8192-byte
// slots, three of them, a 36-byte user block, in the folder "save". Three test
// modules can be registered; each hands out the packet a test gives it and
// records what it is handed back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/file_fixture.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "slot_writer.h"
#include "world/save/save.h"

namespace savetest {

constexpr uint32_t kD = 8192;
constexpr uint32_t kU = 36;
constexpr int kSlots = 3;

// What one test module gives and receives.
struct TestModule {
  const char* tag;
  bool hasPacket = true;
  std::vector<uint8_t> data;
  uint16_t valueA = 0;
  uint16_t valueB = 0;
  bool freeData = false;  // hand a copy from MEM_alloc with the free flag
  uint32_t claimedSize = 0;  // nonzero: the size handed out instead of the data's
  // The restore callback's answers, one per call (2 once they run out).
  std::vector<int> answers;
  // What the restore callback was handed, one entry per call.
  std::vector<std::vector<uint8_t>> received;
  std::vector<std::pair<uint16_t, uint16_t>> values;
};

inline TestModule g_modules[3];
inline std::vector<std::string> g_log;  // "save X", "restore X", "done"
inline std::vector<std::pair<int, int>> g_results;  // (code, result) of each finished command
inline int g_savedCalls = 0;
inline uint8_t g_userBlock[kU];

template <int I>
int saveModule(SavePacketRecord* p) {
  TestModule& m = g_modules[I];
  g_log.push_back(std::string("save ") + m.tag);
  if (!m.hasPacket) return 0;
  if (m.freeData) {
    void* copy = MEM_alloc(static_cast<uint32_t>(m.data.size() + 1), 0);
    if (!m.data.empty()) std::memcpy(copy, m.data.data(), m.data.size());
    p->data = copy;
    p->freeData = 1;
  } else {
    p->data = m.data.data();
  }
  p->size = m.claimedSize ? m.claimedSize : static_cast<uint32_t>(m.data.size());
  p->valueA = m.valueA;
  p->valueB = m.valueB;
  return 1;
}

template <int I>
int restoreModule(SaveRestoreRecord* r) {
  TestModule& m = g_modules[I];
  g_log.push_back(std::string("restore ") + m.tag);
  const uint8_t* d = static_cast<const uint8_t*>(r->data);
  m.received.emplace_back(d, d + r->size);
  m.values.emplace_back(r->valueA, r->valueB);
  size_t call = m.received.size() - 1;
  return call < m.answers.size() ? m.answers[call] : SAVE_STATE_DONE;
}

inline void commandDone(const SaveCommand* c) { g_results.emplace_back(c->code, c->result); }
inline const void* userBlock(int32_t) { return g_userBlock; }
inline void saved(int32_t) { ++g_savedCalls; }
inline void restoreDone() { g_log.push_back("done"); }

inline SaveWriteFn kSave[3] = {saveModule<0>, saveModule<1>, saveModule<2>};
inline SaveReadFn kRestore[3] = {restoreModule<0>, restoreModule<1>, restoreModule<2>};

inline std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

inline std::vector<uint8_t> pattern(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
  return v;
}

class SaveFixture : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    msg_clear();
    MSG_init();
    PF_clockSetManual(1);
    sys_clearFrameClock();
    SYS_declareMessages(nullptr);

    for (int i = 0; i < 3; ++i) g_modules[i] = TestModule{};
    g_modules[0].tag = "AAAA";
    g_modules[1].tag = "BBBB";
    g_modules[2].tag = "CCCC";
    g_log.clear();
    g_results.clear();
    g_savedCalls = 0;
    for (uint32_t i = 0; i < kU; ++i) g_userBlock[i] = static_cast<uint8_t>(0xA0 + i);
    usedBefore_ = usedBlocks();
  }

  void TearDown() override {
    FILE_setFaultHook(nullptr);
    SAVE_shutdown();
    // Everything the save system took from the pools went back.
    EXPECT_EQ(usedBlocks(), usedBefore_);
    MSG_shutdown();
    PF_clockSetManual(0);
    FileLayerTest::TearDown();
  }

  static uint32_t usedBlocks() {
    MemTotals totals;
    MEM_getTotals(&totals);
    return totals.usedCount;
  }

  static SaveConfig config() {
    SaveConfig c = {};
    c.appName = "test";
    c.slotDataSize = kD;
    c.slotCount = kSlots;
    c.commandDone = commandDone;
    c.slotFolder = "save";
    c.userBlockSize = kU;
    c.userBlock = userBlock;
    c.saved = saved;
    c.restoreDone = restoreDone;
    return c;
  }

  // Starts the save system, registers `modules` test modules and enables it.
  void start(int modules = 3, SaveConfig c = config()) {
    SAVE_init(&c);
    for (int i = 0; i < modules; ++i)
      SAVE_registerPacket(SLOTW_tag(g_modules[i].tag), g_modules[i].tag, kSave[i], kRestore[i]);
    SAVE_enable(1);
  }

  static void frame() { SYS_frameSync(); }

  // Runs frames (one command each, and enough for every request's commands
  // and the checks they queue); the results of the commands finished.
  static std::vector<std::pair<int, int>> run(int frames = 6) {
    g_results.clear();
    for (int i = 0; i < frames; ++i) frame();
    return g_results;
  }

  // Formats every slot: the folder "save" with three empty slot files.
  void formatAll() {
    ASSERT_EQ(SAVE_requestFormat(0, -2), 1);
    run();
    ASSERT_EQ(SAVE_getStatus()->slotsUsable, 1);
  }

  // The result of the one finished command with this code, -1 when none.
  static int resultOf(const std::vector<std::pair<int, int>>& results, int code) {
    for (auto& r : results)
      if (r.first == code) return r.second;
    return -1;
  }

  static std::string slotPath(int slot) { return "save/Game" + std::to_string(slot + 1); }

  static std::vector<uint8_t> readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The three modules' packets of the round trip: 4, 72 and 5 bytes.
  static void givePackets() {
    g_modules[0].data = bytes({1, 2, 3, 4});
    g_modules[0].valueA = 0x1111;
    g_modules[0].valueB = 0x2222;
    g_modules[1].data = pattern(72, 7);
    g_modules[1].valueA = 0x0102;
    g_modules[1].valueB = 0xFFFF;
    g_modules[2].data = bytes({9, 8, 7, 6, 5});
    g_modules[2].valueA = 0;
    g_modules[2].valueB = 0x8000;
  }

  // The same slot through the writer.
  static SlotWriterSlot writerSlot() {
    SlotWriterSlot s;
    s.dataSize = kD;
    s.userSize = kU;
    s.userBlock.assign(g_userBlock, g_userBlock + kU);
    s.flags = 0x200 | 0x400;
    for (int i = 0; i < 3; ++i) {
      const TestModule& m = g_modules[i];
      if (m.hasPacket) s.packets.push_back({SLOTW_tag(m.tag), m.valueA, m.valueB, m.data});
    }
    return s;
  }

  uint32_t usedBefore_ = 0;
};

}  // namespace savetest
