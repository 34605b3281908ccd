#include "level/rules/save.h"

#include <cstring>

#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "level/rules/flags.h"
#include "level/rules/pickups.h"
#include "shell/core/bytes.h"
#include "shell/sys/appinfo.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/save/save.h"

namespace {

// The pickup types counted in the summary, in its byte order.
enum : int32_t { kHealthSlot = 7, kTitanTablet = 4, kEmperorCoin = 5, kPriestAmulet = 6 };

struct SaveState {
  SaveSlotSummary summaries[IV_SAVE_SLOT_COUNT];
  uint8_t bytes[IV_SAVE_SLOT_COUNT][IV_SAVE_SUMMARY_SIZE];
};
SaveState g_save;

struct PacketRow {
  char tag[5];
  const char* name;
  SaveWriteFn write;
  SaveReadFn read;
};

// Every finished command goes to the save flow, except the restore from the
// in-memory copy, which the checkpoint follows itself.
void commandDone(const SaveCommand* command) {
  if (command && command->code != SAVE_CMD_RESTORE_CAPTURE) g_gameHooks.front.SAVEUI_commandDone(command);
}
void savedNothing(int32_t) {}
void restoreDoneNothing() {}
int emptyTitle(int32_t, char* out, int32_t size, int32_t) {
  if (out && size > 0) out[0] = 0;
  return 1;
}

// The first player of the game entity list, none without one.
EntityRec* summaryPlayer() {
  return IV_globals.entityList ? ENTITY_findByName(IV_globals.entityList, nullptr, "PlayerClass") : nullptr;
}

bool slotInRange(int32_t slot) { return slot >= 0 && slot < IV_SAVE_SLOT_COUNT; }

}  // namespace

void IV_saveSummaryBytes(const SaveSlotSummary* s, uint8_t* out) {
  BYTES_putU16(out, s->markA);
  BYTES_putU16(out + 2, s->markB);
  BYTES_putU32(out + 4, s->hours);
  BYTES_putU32(out + 8, s->minutes);
  BYTES_putU32(out + 12, s->seconds);
  out[16] = s->healthSlots;
  out[17] = s->titanTablets;
  out[18] = s->emperorCoins;
  out[19] = s->priestAmulets;
  BYTES_putU32(out + 20, s->options.flags);
  BYTES_putU32(out + 24, s->options.optionFlags);
  BYTES_putU32(out + 28, static_cast<uint32_t>(s->options.musicVolume));
  BYTES_putU32(out + 32, static_cast<uint32_t>(s->options.fxVolume));
}

void IV_saveClearSlotSummary(int32_t slot) {
  if (!slotInRange(slot)) return;
  SaveSlotSummary& s = g_save.summaries[slot];
  s = SaveSlotSummary{};
  s.markA = 1;
  s.markB = 1;
  IV_getOptions(&s.options);
}

const void* IV_saveFillSlotSummary(int32_t slot) {
  if (!slotInRange(slot)) return nullptr;
  IV_saveClearSlotSummary(slot);
  SaveSlotSummary& s = g_save.summaries[slot];
  s.hours = CLOCK_getHours() + 24 * CLOCK_getDays();
  s.minutes = CLOCK_getMinutes();
  s.seconds = CLOCK_getSeconds();
  if (summaryPlayer()) {
    s.healthSlots = static_cast<uint8_t>(PUP_countOwned(kHealthSlot, 0));
    s.titanTablets = static_cast<uint8_t>(PUP_countOwned(kTitanTablet, 0));
    s.emperorCoins = static_cast<uint8_t>(PUP_countOwned(kEmperorCoin, 0));
    s.priestAmulets = static_cast<uint8_t>(PUP_countOwned(kPriestAmulet, 0));
  }
  IV_saveSummaryBytes(&s, g_save.bytes[slot]);
  return g_save.bytes[slot];
}

const SaveSlotSummary* IV_saveSlotSummary(int32_t slot) { return slotInRange(slot) ? &g_save.summaries[slot] : nullptr; }

void IV_saveInit() {
  for (int32_t slot = 0; slot < IV_SAVE_SLOT_COUNT; ++slot) IV_saveClearSlotSummary(slot);
  SaveConfig config = {};
  config.appName = SYS_getAppName();
  config.slotDataSize = IV_SAVE_SLOT_SIZE;
  config.slotCount = IV_SAVE_SLOT_COUNT;
  config.commandDone = commandDone;
  config.slotFolder = "$(GLOBAL)/save";
  config.userBlockSize = IV_SAVE_SUMMARY_SIZE;
  config.userBlock = IV_saveFillSlotSummary;
  config.saved = savedNothing;
  config.restoreDone = restoreDoneNothing;
  config.nameSuffix = emptyTitle;
  SAVE_init(&config);
  // The restore pump hands the packets back in its own order; this is the
  // order they are written in.
  static const PacketRow kPackets[] = {
      {"IVBE", "IV Back End", nullptr, nullptr},
      {"BENT", "IV Entites", nullptr, nullptr},
      {"FLAG", "IV Flags", FLAG_packetWrite, FLAG_packetRead},
      {"PLAY", "IV Player", PLAYER_packetWrite, PLAYER_packetRead},
      {"GAST", "IV GameState", IV_gameStateWrite, IV_gameStateRead},
      {"PUPS", "IV Pickups", PUP_packetWrite, PUP_packetRead},
  };
  for (const PacketRow& row : kPackets) {
    const char(&tag)[5] = row.tag;
    SAVE_registerPacket(SAVE_tag(tag), row.name, row.write, row.read);
  }
}

void IV_saveShutdown() {
  SAVE_shutdown();
  g_save = SaveState{};
}
