// Feeds arbitrary bytes to the save system as a slot file, then checks and
// loads it with three registered modules. The first input byte picks the
// mode: bit 0 cuts or pads the rest to the slot's size and gives it a matching
// CRC (so the packet headers are what gets tested); bit 2 instead builds a
// sound slot with the slot writer from records in the rest (tag choice,
// length, data) and, with bit 3, makes one packet header lie (the last six
// bytes: packet, field, value); bit 1 loads with the capture flag. Whatever
// the bytes, a module is handed only data inside the slot, and everything
// taken from the pools goes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/msg/sysmsg.h"
#include "slot_writer.h"
#include "standalone.h"
#include "world/save/save.h"

namespace {

constexpr uint32_t kD = 1024;
constexpr uint32_t kU = 8;

int g_loadResult = -1;

void commandDone(const SaveCommand* c) {
  if (c->code == SAVE_CMD_LOAD) g_loadResult = c->result;
}

int noPacket(SavePacketRecord*) { return 0; }

int restore(SaveRestoreRecord* r) {
  if (r->size > kD) std::abort();
  // Every byte handed out must be readable (the sanitizer checks the reads).
  volatile uint8_t sum = 0;
  const uint8_t* d = static_cast<const uint8_t*>(r->data);
  for (uint32_t i = 0; i < r->size; ++i) sum = static_cast<uint8_t>(sum + d[i]);
  return SAVE_STATE_DONE;
}

void bringUp() {
  static bool up = false;
  if (up) return;
  fuzzsetup::startFiles("ember-fuzz-slot", 8u << 20);
  standalone::startMessages();
  FILE_createDir("save");

  SaveConfig config = {};
  config.slotDataSize = kD;
  // One slot: the save system lists the folder for every slot at each check.
  config.slotCount = 1;
  config.commandDone = commandDone;
  config.slotFolder = "save";
  config.userBlockSize = kU;
  SAVE_init(&config);
  SAVE_registerPacket(SAVE_tag("AAAA"), "a", noPacket, restore);
  SAVE_registerPacket(SAVE_tag("BBBB"), "b", noPacket, restore);
  SAVE_registerPacket(SAVE_tag("CCCC"), "c", noPacket, restore);
  up = true;
}

uint32_t usedBlocks() {
  MemTotals totals;
  MEM_getTotals(&totals);
  return totals.usedCount;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::defaultFlags(argc, argv, {"-entropic=0"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size < 1 || size > 4 * kD) return 0;
  uint8_t mode = data[0];
  std::vector<uint8_t> image(data + 1, data + size);
  if (mode & 4) {
    static const char* const kTags[] = {"AAAA", "BBBB", "CCCC", "ZZZZ"};
    SlotWriterSlot slot;
    slot.dataSize = kD;
    slot.userSize = kU;
    size_t at = 1;
    size_t end = (mode & 8) && size >= 7 ? size - 6 : size;
    while (at + 2 <= end) {
      size_t n = data[at + 1];
      if (at + 2 + n > end) n = end - at - 2;
      slot.packets.push_back({SLOTW_tag(kTags[data[at] & 3]), data[at], static_cast<uint16_t>(n),
                              std::vector<uint8_t>(data + at + 2, data + at + 2 + n)});
      at += 2 + n;
    }
    if (!SLOTW_build(slot, &image)) return 0;
    if ((mode & 8) && size >= 7) {
      const uint8_t* lie = data + size - 6;
      uint32_t value = lie[2] | lie[3] << 8 | lie[4] << 16 | static_cast<uint32_t>(lie[5]) << 24;
      SLOTW_lie(&image, kD, kU, lie[0] % 8, (lie[1] & 1) ? SLOTW_FIELD_SIZE : SLOTW_FIELD_TOTAL, value);
    }
  } else if (mode & 1) {
    image.resize(kD + 2);
    SLOTW_reseal(&image, kD);
  }
  if (!SLOTW_writeFile("save/Game1", image)) std::abort();

  SAVE_enable(1);
  uint32_t before = usedBlocks();
  g_loadResult = -1;
  SAVE_requestCheck(0);
  SAVE_requestLoad(0, 0, (mode & 2) ? 1 : 0);
  for (int i = 0; i < 6; ++i) SYS_frameSync();
  if (g_loadResult == 0 && (mode & 1) == 0 && image.size() != kD + 2) std::abort();
  for (const char* tag : {"AAAA", "BBBB", "CCCC"}) SAVE_restorePacket(SLOTW_tag(tag));
  SYS_frameSync();
  if (SAVE_hasLoadedPackets()) std::abort();
  SAVE_clearModules();
  SAVE_enable(0);
  // The summaries are allocated once by the first check and stay.
  static bool first = true;
  if (!first && usedBlocks() != before) std::abort();
  first = false;
  return 0;
}
