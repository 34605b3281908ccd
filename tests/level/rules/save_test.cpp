// The game's save configuration: the packet table in its order, the slot
// summary's bytes and the command-done forwarding to the save flow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/main/options.h"
#include "level/helpers/helper_fixture.h"
#include "level/rules/pickups.h"
#include "level/rules/save.h"
#include "world/clock/gameclock.h"
#include "world/save/save.h"
#include "world/save/savestate.h"

namespace {

std::vector<int32_t>* g_saveDoneCodes = nullptr;

class GameSave : public HelperUp {
 protected:
  void SetUp() override {
    HelperUp::SetUp();
    if (HasFatalFailure()) return;
    g_saveDoneCodes = &doneCodes_;
    GameFrontHooks front = g_gameHooks.front;
    front.SAVEUI_commandDone = [](const SaveCommand* command) { g_saveDoneCodes->push_back(command->code); };
    GAME_setFrontHooks(&front);
    PUP_create();
    PUP_start();
    IV_saveInit();
  }
  void TearDown() override {
    IV_saveShutdown();
    PUP_free();
    CLOCK_clear();
    g_saveDoneCodes = nullptr;
    HelperUp::TearDown();
  }
  std::vector<int32_t> doneCodes_;
};

TEST_F(GameSave, TheSixPacketsAreRegisteredInTheirOrderUnderTheGamesConfiguration) {
  const SaveState* s = save_state();
  struct Row {
    const char* tag;
    const char* name;
    bool written;
  };
  const Row rows[] = {{"IVBE", "IV Back End", false}, {"BENT", "IV Entites", false},
                      {"FLAG", "IV Flags", true},     {"PLAY", "IV Player", true},
                      {"GAST", "IV GameState", true}, {"PUPS", "IV Pickups", true}};
  ASSERT_EQ(s->moduleCount, 6);
  for (int32_t i = 0; i < 6; ++i) {
    char tag[5] = {};
    for (int32_t b = 0; b < 4; ++b) tag[b] = static_cast<char>(s->modules[i].tag >> (24 - 8 * b));
    EXPECT_STREQ(tag, rows[i].tag) << i;
    EXPECT_STREQ(s->modules[i].name, rows[i].name) << i;
    EXPECT_EQ(s->modules[i].save != nullptr, rows[i].written) << rows[i].tag;
  }
  EXPECT_EQ(s->config.slotDataSize, 8192);
  EXPECT_EQ(s->config.slotCount, 3);
  EXPECT_EQ(s->config.userBlockSize, 36);
  EXPECT_STREQ(s->config.slotFolder, "$(GLOBAL)/save");
  char title[8] = "x";
  EXPECT_EQ(s->config.nameSuffix(0, title, sizeof title, 0), 1);
  EXPECT_STREQ(title, "");
}

TEST_F(GameSave, FinishedCommandsReachTheSaveFlowExceptTheRestoreFromMemory) {
  const SaveState* s = save_state();
  for (int32_t code : {SAVE_CMD_SAVE, SAVE_CMD_RESTORE_CAPTURE, SAVE_CMD_LOAD}) {
    SaveCommand c = {};
    c.code = code;
    s->config.commandDone(&c);
  }
  EXPECT_EQ(doneCodes_, (std::vector<int32_t>{SAVE_CMD_SAVE, SAVE_CMD_LOAD}));
}

TEST_F(GameSave, TheSlotSummaryIsThirtySixBytesFieldByField) {
  GameOptions options = {};
  options.flags = 0x1;
  options.optionFlags = 0x0a0b0c0d;
  options.musicVolume = 70;
  options.fxVolume = 40;
  IV_applyOptions(&options);
  CLOCK_setDays(1);
  CLOCK_setHours(2);
  CLOCK_setMinutes(3);
  CLOCK_setSeconds(4);

  std::vector<uint8_t> expected = {1, 0, 1, 0, 26, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                   1, 0, 0, 0, 0x0d, 0x0c, 0x0b, 0x0a, 70, 0, 0, 0, 40, 0, 0, 0};
  const uint8_t* bytes = static_cast<const uint8_t*>(IV_saveFillSlotSummary(2));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 36), expected);

  EntityRec* player = PlayerUp::spawn();
  ASSERT_NE(player, nullptr);
  PUP_give(7, 0, player, nullptr);
  PUP_give(5, 2, player, nullptr);
  PUP_frameSync();
  expected[16] = static_cast<uint8_t>(PUP_countOwned(7, 0));
  expected[18] = static_cast<uint8_t>(PUP_countOwned(5, 0));
  EXPECT_EQ(expected[16], 1);
  EXPECT_EQ(expected[18], 1);
  bytes = static_cast<const uint8_t*>(IV_saveFillSlotSummary(1));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 36), expected);

  // The save system asks the same callback for its user block.
  EXPECT_EQ(save_state()->config.userBlock(1), bytes);
  EXPECT_EQ(IV_saveFillSlotSummary(3), nullptr);
  EXPECT_EQ(IV_saveFillSlotSummary(-1), nullptr);

  // An empty summary keeps the marks and the options only.
  IV_saveClearSlotSummary(1);
  const SaveSlotSummary* empty = IV_saveSlotSummary(1);
  EXPECT_EQ(empty->markA, 1);
  EXPECT_EQ(empty->markB, 1);
  EXPECT_EQ(empty->hours, 0u);
  EXPECT_EQ(empty->healthSlots, 0);
  EXPECT_EQ(empty->options.musicVolume, 70);
}

}  // namespace
