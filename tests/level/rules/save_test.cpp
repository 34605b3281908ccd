// The game's save configuration: the packet table in its order, the slot
// summary's bytes and the command-done forwarding to the save flow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/main/options.h"
#include "level/helpers/helper_fixture.h"
#include "level/rules/ingame.h"
#include "level/rules/pickups.h"
#include "level/rules/save.h"
#include "packet_writer.h"
#include "shell/msg/msg.h"
#include "world/clock/gameclock.h"
#include "world/loc/location.h"
#include "world/save/save.h"
#include "world/save/savestate.h"

namespace EMBER_TEST_FILE {

namespace {

// Tests the configuration that IV_saveInit registers with the save system, and the reader and
// writer of the IVBE packet. GameSave brings up pickups and the save configuration over HelperUp,
// and swaps in a hook that collects the codes of finished commands. GameSaveBackEnd adds handlers
// that log location messages by name, then feeds hand-built packets to IV_backEndRead until it
// reports that it is done. The hooks and handlers are plain functions, so they reach the running
// test's members through global pointers, which SetUp must set before use and TearDown clears.
std::vector<int32_t>* g_saveDoneCodes = nullptr;

class GameSave : public HelperUp {
 protected:
  void SetUp() override {
    HelperUp::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so without this check
    // the rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    g_saveDoneCodes = &doneCodes_;
    // The whole table is copied and one entry changed, so the front hooks installed before this
    // stay in force.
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
    // The summary test moves the clock to day 1, 02:03:04; clearing it keeps that time out of the
    // next test.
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
  const Row rows[] = {{"IVBE", "IV Back End", true}, {"BENT", "IV Entites", true},
                      {"FLAG", "IV Flags", true},     {"PLAY", "IV Player", true},
                      {"GAST", "IV GameState", true}, {"PUPS", "IV Pickups", true}};
  // Fatal on purpose: the loop below indexes six modules and must not run over a shorter table.
  ASSERT_EQ(s->moduleCount, 6);
  for (int32_t i = 0; i < 6; ++i) {
    char tag[5] = {};
    // The tag keeps its first character in the highest byte: b = 0 shifts by 24 and b = 3 by 0, so
    // 0x49564245 reads as IVBE. The fifth char stays zero and ends the string.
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
  // The code that must be dropped stands between two that pass, so the check covers both the
  // filter and the order kept.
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
  // Four different bytes, so the expected 0d 0c 0b 0a at offset 24 shows the low byte comes first.
  options.optionFlags = 0x0a0b0c0d;
  options.musicVolume = 70;
  options.fxVolume = 40;
  IV_applyOptions(&options);
  CLOCK_setDays(1);
  CLOCK_setHours(2);
  CLOCK_setMinutes(3);
  CLOCK_setSeconds(4);

  // Offset 0 holds the two marks, 4 the hours, 8 the minutes, 12 the seconds, 16 the pickup
  // counts, 20 the option flags and 28 and 32 the volumes. Days fold into hours: 1 * 24 + 2 = 26.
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
  // The expected bytes come from the pickup module itself; the two checks that follow pin them to
  // 1, so a count of zero cannot pass unnoticed.
  expected[16] = static_cast<uint8_t>(PUP_countOwned(7, 0));
  expected[18] = static_cast<uint8_t>(PUP_countOwned(5, 0));
  EXPECT_EQ(expected[16], 1);
  EXPECT_EQ(expected[18], 1);
  bytes = static_cast<const uint8_t*>(IV_saveFillSlotSummary(1));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 36), expected);

  // The save system asks the same callback for its user block.
  EXPECT_EQ(save_state()->config.userBlock(1), bytes);
  // With three slots the valid numbers are 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(IV_saveFillSlotSummary(3), nullptr);
  EXPECT_EQ(IV_saveFillSlotSummary(-2), nullptr);
  // The summary taken with the packets measured ahead of a write: the same
  // bytes, kept apart from the slots' own.
  const uint8_t* measured = static_cast<const uint8_t*>(IV_saveFillSlotSummary(SAVE_SLOT_MEASURED));
  ASSERT_NE(measured, nullptr);
  EXPECT_NE(measured, bytes);
  EXPECT_EQ(std::vector<uint8_t>(measured, measured + 36), expected);

  // An empty summary keeps the marks and the options only.
  IV_saveClearSlotSummary(1);
  const SaveSlotSummary* empty = IV_saveSlotSummary(1);
  EXPECT_EQ(empty->markA, 1);
  EXPECT_EQ(empty->markB, 1);
  EXPECT_EQ(empty->hours, 0u);
  EXPECT_EQ(empty->healthSlots, 0);
  EXPECT_EQ(empty->options.musicVolume, 70);
}

// The IVBE reader over no location layer: every location it names is
// missing, so it loads the dormant ones and activates the active one, whose
// hook never comes.
std::vector<std::string>* g_ivbeLog = nullptr;
// Calls of GAMENT_unfreezeAll since the count was last zeroed; the restore must make exactly one,
// when it ends.
int32_t g_ivbeUnfrozen = 0;

// One function serves all the messages: each handler carries its message's name in userData, and
// that name goes into the log.
int ivbeRecord(MsgHandle, MsgHandlerHandle h, MsgWord*) {
  g_ivbeLog->push_back(reinterpret_cast<const char*>(h->userData));
  return 0;
}

// The messages the log can show. Any other message the reader sends passes unseen by these tests.
const char* const kIvbeMessages[] = {BE_LOC_DORMANT,    BE_LOC_ACTIVATE,       BE_HOOK_ACTIVATE, BE_HOOK_RESTART,
                                     BE_LOC_RESTART_TP, BE_LOC_RESET_ENTITIES, BE_LOC_FREE,      BE_HOOK_REMOVE};

class GameSaveBackEnd : public GameSave {
 protected:
  void SetUp() override {
    GameSave::SetUp();
    if (HasFatalFailure()) return;
    g_ivbeLog = &log_;
    g_ivbeUnfrozen = 0;
    for (const char* m : kIvbeMessages) {
      MsgHandlerHandle h = MSG_addHandler(ivbeRecord, m, MSG_HANDLER_RAW);
      ASSERT_NE(h, nullptr) << m;
      h->userData = reinterpret_cast<uintptr_t>(m);
      handlers_.push_back(h);
    }
    GameLevelHooks level = g_gameHooks.level;
    level.GAMENT_unfreezeAll = [] { ++g_ivbeUnfrozen; };
    GAME_setLevelHooks(&level);
  }
  void TearDown() override {
    // The handlers write through g_ivbeLog, so they go before the pointer is cleared.
    for (MsgHandlerHandle h : handlers_) MSG_removeHandle(h);
    g_ivbeLog = nullptr;
    GameSave::TearDown();
  }
  // Hands the packet to the reader until it finishes; the number of calls.
  int32_t readAll(std::vector<uint8_t> bytes) {
    // The record points into bytes, which the by-value parameter keeps alive over all the calls;
    // the same record goes to the reader each time.
    SaveRestoreRecord r = {SAVE_tag("IVBE"), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0};
    // The bound turns a reader that never finishes into a -1 result instead of a hanging test.
    for (int32_t calls = 1; calls < 10000; ++calls)
      if (IV_backEndRead(&r) == SAVE_STATE_DONE) return calls;
    return -1;
  }
  static PacketWriterLocation location(int32_t i, uint32_t state) {
    PacketWriterLocation loc;
    loc.state = state;
    loc.names = {"Rome", "SoR", "CX0" + std::to_string(i)};
    // An active record needs a fourth name, its entry point; the malformed-packet test shows that
    // it is rejected without one.
    if (state == BE_STATE_ACTIVE) loc.names.push_back("TP" + std::to_string(i));
    return loc;
  }
  std::vector<std::string> log_;
  std::vector<MsgHandlerHandle> handlers_;
};

TEST_F(GameSaveBackEnd, NoLoadedLocationWritesNoPacketAndSucceeds) {
  SavePacketRecord packet = {};
  EXPECT_EQ(IV_backEndWrite(&packet), 1);
  EXPECT_EQ(packet.data, nullptr);
  EXPECT_EQ(packet.size, 0u);
}

TEST_F(GameSaveBackEnd, NineLocationsWithTheActiveOneLastKeepEveryRecord) {
  PacketWriterBackEnd packet;
  for (int32_t i = 0; i < 8; ++i) packet.locations.push_back(location(i, BE_STATE_DORMANT));
  packet.locations.push_back(location(8, BE_STATE_ACTIVE));
  const int32_t calls = readAll(PKTW_backEnd(packet));
  // Steps 0 and 1, four calls of step 4, then the wait gives up.
  EXPECT_EQ(calls, 2 + 4 + IV_SLOT_WAIT_FRAMES);
  ASSERT_EQ(IV_backEndRecordCount(), 9);
  const SaveLocationRecord* active = IV_backEndRecord(8);
  EXPECT_EQ(active->state, BE_STATE_ACTIVE);
  EXPECT_STREQ(active->names[2], "CX08");
  EXPECT_STREQ(active->names[3], "TP8");
  // Every dormant location is asked for first. The hook is added before the activation is sent, so
  // an arrival could not be missed, and it is removed once the wait gives up.
  std::vector<std::string> expected(8, BE_LOC_DORMANT);
  expected.insert(expected.end(), {BE_HOOK_ACTIVATE, BE_LOC_ACTIVATE, BE_HOOK_REMOVE});
  EXPECT_EQ(log_, expected);
}

TEST_F(GameSaveBackEnd, AMissingActiveLocationEndsTheRestoreAfterSixHundredFrames) {
  PacketWriterBackEnd packet;
  packet.locations.push_back(location(1, BE_STATE_ACTIVE));
  std::vector<uint8_t> bytes = PKTW_backEnd(packet);
  SaveRestoreRecord r = {SAVE_tag("IVBE"), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0};
  // These six calls cover steps 0 and 1 and the four of step 4; the reader then stands in step 2,
  // the wait for the hook.
  for (int32_t call = 0; call < 6; ++call) ASSERT_EQ(IV_backEndRead(&r), SAVE_STATE_FRAMESYNC) << call;
  EXPECT_EQ(IV_backEndStep(), 2);
  // Runs one frame short of the limit, so the next call is the one that must give up, unfreeze the
  // entities and go back to step 0.
  for (int32_t frame = 1; frame < IV_SLOT_WAIT_FRAMES; ++frame) ASSERT_EQ(IV_backEndRead(&r), SAVE_STATE_FRAMESYNC);
  EXPECT_EQ(g_ivbeUnfrozen, 0);
  EXPECT_EQ(IV_backEndRead(&r), SAVE_STATE_DONE);
  EXPECT_EQ(g_ivbeUnfrozen, 1);
  EXPECT_EQ(IV_backEndStep(), 0);
  EXPECT_EQ(IV_isCheckpointActive(), 0);
  EXPECT_EQ(log_.back(), BE_HOOK_REMOVE);
}

TEST_F(GameSaveBackEnd, AMalformedPacketIsIgnoredWhole) {
  struct Row {
    const char* what;
    PacketWriterBackEnd packet;
  };
  PacketWriterBackEnd good;
  good.locations = {location(1, BE_STATE_DORMANT), location(2, BE_STATE_ACTIVE)};
  std::vector<Row> rows;
  auto add = [&](const char* what, auto change) {
    // Each row starts from a fresh copy of the good packet, so it has one defect and the defects
    // do not add up.
    Row row{what, good};
    change(row.packet);
    rows.push_back(row);
  };
  add("count beyond the records", [](PacketWriterBackEnd& p) { p.statedCount = 3; });
  add("huge count", [](PacketWriterBackEnd& p) { p.statedCount = 0xffffffff; });
  // Added to a 32-bit offset of 16 or more, this size wraps round to a small number, so a plain
  // comparison of the sum with the end would let it through.
  add("record size past the end", [](PacketWriterBackEnd& p) { p.locations[1].statedSize = 0xfffffff0; });
  add("record size below its head", [](PacketWriterBackEnd& p) { p.locations[0].statedSize = 8; });
  add("record size not a multiple of 4", [](PacketWriterBackEnd& p) { p.locations[0].statedSize = 21; });
  add("name byte past the record", [](PacketWriterBackEnd& p) { p.locations[0].statedNameBytes = {2, 2, 250}; });
  add("name byte below 2", [](PacketWriterBackEnd& p) { p.locations[1].statedNameBytes = {1}; });
  add("active record without its entry point", [](PacketWriterBackEnd& p) { p.locations[1].names.pop_back(); });
  add("cut short", [](PacketWriterBackEnd& p) { p.cutTo = 30; });
  add("cut inside the count", [](PacketWriterBackEnd& p) { p.cutTo = 3; });
  for (const Row& row : rows) {
    log_.clear();
    g_ivbeUnfrozen = 0;
    // Rejection takes a single call and no location message goes out, not even for sound records
    // before the bad one. The hook removal and the unfreeze still happen, so the game is not left
    // frozen.
    EXPECT_EQ(readAll(PKTW_backEnd(row.packet)), 1) << row.what;
    EXPECT_EQ(IV_backEndRecordCount(), 0) << row.what;
    EXPECT_EQ(log_, std::vector<std::string>{BE_HOOK_REMOVE}) << row.what;
    EXPECT_EQ(g_ivbeUnfrozen, 1) << row.what;
  }
  // The unchanged packet is read.
  log_.clear();
  // Reading the good packet after ten rejected ones shows that they left nothing behind in the
  // reader.
  EXPECT_EQ(readAll(PKTW_backEnd(good)), 2 + 4 + IV_SLOT_WAIT_FRAMES);
  EXPECT_EQ(IV_backEndRecordCount(), 2);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
