/*
 * Checks how the player is turned into a save packet of 72 bytes and rebuilt from one. The first
 * tests call the packet functions directly: writing yields a buffer that the caller frees, and
 * reading is called repeatedly until it reports that it is done, because the old player must be
 * released by an upkeep pass before the new one is made. The later tests drive the same functions
 * through the save system, with a slot file and with a captured checkpoint. Progress of a restore
 * is kept in g_player, not in the packet, so it has to return to 0 between restores.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/player_fixture.h"
#include "shell/core/memory.h"
#include "shell/msg/sysmsg.h"
#include "world/save/save.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr uint32_t kPlay = SAVE_tag("PLAY");

// A PLAY packet of eighteen words (floats given as their bits).
std::vector<uint8_t> packet(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  // Words are stored low byte first whatever the host's order: 12.5 has the bits 0x41480000 and
  // becomes 00 00 48 41.
  for (uint32_t w : words)
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}
uint32_t bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

class PlayPacketTest : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so it must be asked
    // about here before a player is spawned.
    if (HasFatalFailure()) return;
    p_ = spawn();
    ASSERT_NE(p_, nullptr);
  }

  // Asks for a packet and checks the record around it. The data belongs to the caller, as freeData
  // says, so it is copied out and then released with MEM_free.
  std::vector<uint8_t> write() {
    SavePacketRecord record = {};
    EXPECT_EQ(1, PLAYER_packetWrite(&record));
    EXPECT_EQ(static_cast<uint32_t>(PLAY_PACKET_SIZE), record.size);
    EXPECT_EQ(1, record.freeData);
    EXPECT_EQ(0, record.valueA);
    EXPECT_EQ(0, record.valueB);
    const uint8_t* d = static_cast<const uint8_t*>(record.data);
    std::vector<uint8_t> out(d, d + record.size);
    MEM_free(record.data);
    return out;
  }
  // Passes the caller's own bytes, not a copy, so a test can see whether reading changes them.
  // Each call makes a fresh record, so nothing carries over between calls except what the module
  // itself keeps.
  int read(std::vector<uint8_t>& bytes) {
    SaveRestoreRecord record = {};
    record.tag = kPlay;
    record.data = bytes.data();
    record.size = static_cast<uint32_t>(bytes.size());
    return PLAYER_packetRead(&record);
  }
  // Runs the restore to its end: the removal, the wait, the new player.
  EntityRec* restore(std::vector<uint8_t> bytes) {
    EXPECT_EQ(SAVE_STATE_FRAMESYNC, read(bytes));
    EXPECT_EQ(SAVE_STATE_FRAMESYNC, read(bytes));  // the old player is not gone yet
    upkeep();
    EXPECT_EQ(SAVE_STATE_DONE, read(bytes));
    return IV_getPlayer();
  }

  EntityRec* p_ = nullptr;
};

TEST_F(PlayPacketTest, TheWrittenPacketMatchesItsBytes) {
  PlayerDataBlock* d = data(p_);
  ext(p_)->health = 12.5f;
  ext(p_)->maxHealth = 20.0f;
  PLAYER_setWeaponKind(p_, WEAPON_AXE);
  d->weaponLevels[0] = 1;
  d->weaponLevels[1] = 2;
  d->weaponLevels[2] = 3;
  d->blood = 4.5f;
  d->ownedMagic = 6;
  // The 64-bit set is written as two words, low half first, so this value appears as 0x21 at
  // offset 0x28 and 1 at offset 0x2c.
  d->itemsHeld = 0x0000000100000021ull;
  for (int i = 0; i < 4; i++) d->gauge.levels[i] = i + 1;
  d->healthUnits = 5;
  d->flags |= PLAYERFLAG_NO_DAMAGE;
  // The word at 0x40 packs three things: bit 0 for the helmet, the health units from bit 1 up, and
  // 0x20 for the no-damage flag. With 5 units that is 1 + 10 + 32 = 0x2b. The blood stands at
  // 0x1c, its maximum of 10 at 0x20.
  const std::vector<uint8_t> golden = {
      0x00, 0x00, 0x48, 0x41, 0x00, 0x00, 0xa0, 0x41, 0x02, 0x00, 0x00, 0x00,
      0x0e, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0x40, 0x00, 0x00, 0x20, 0x41,
      0x06, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(golden, write());

  // While magic runs the blood is written as 0; a hidden helmet clears bit 0.
  d->activeMagic = 2;
  PLAYER_helmetOff(p_);
  const std::vector<uint8_t> bytes = write();
  EXPECT_EQ(0u, bytes[0x1c] | bytes[0x1d] | bytes[0x1e] | bytes[0x1f]);
  EXPECT_EQ(0x2a, bytes[0x40]);
}

TEST_F(PlayPacketTest, WithoutAPlayerEveryFieldIsZero) {
  IV_removePlayers();
  upkeep();
  EXPECT_EQ(std::vector<uint8_t>(PLAY_PACKET_SIZE, 0), write());
}

TEST_F(PlayPacketTest, RestoreFillsTheNewPlayer) {
  struct Case {
    uint32_t units;
    float health;
  };
  // Health and its maximum both follow from the health units, at 100/15 each: 15 units give 100
  // and 3 give 20. The 50 and 70 in the first two words must have no effect.
  for (const Case& c : {Case{15, 100.0f}, Case{3, 20.0f}, Case{0, 0.0f}}) {
    SCOPED_TRACE(c.units);
    const std::vector<uint8_t> bytes =
        packet({bits(50.0f), bits(70.0f), 3, 0xa, 2, 1, 4, bits(2.5f), bits(8.0f), 0xe, 0x10, 0x2, 0, 1, 2, 3,
                (c.units << 1) | 0x21, 0});
    EntityRec* q = restore(bytes);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q, p_);
    PlayerDataBlock* d = data(q);
    EXPECT_NEAR(c.health, ext(q)->health, 1e-4f);
    EXPECT_NEAR(c.health, ext(q)->maxHealth, 1e-4f);
    EXPECT_EQ(static_cast<int32_t>(c.units), d->healthUnits);
    EXPECT_EQ(WEAPON_GAUNTLETS, d->weaponKind);
    EXPECT_EQ(0xau, d->ownedWeapons);
    EXPECT_EQ((std::vector<int32_t>{2, 1, 4}), std::vector<int32_t>(d->weaponLevels, d->weaponLevels + 3));
    EXPECT_FLOAT_EQ(2.5f, d->blood);
    EXPECT_FLOAT_EQ(8.0f, d->bloodMax);
    EXPECT_EQ(0xeu, d->ownedMagic);
    EXPECT_FLOAT_EQ(8.0f, d->bloodLimit);  // capped by the packet's maximum
    EXPECT_EQ(0x0000000200000010ull, d->itemsHeld);
    EXPECT_EQ(0x0000000200000010ull, g_player.gameItemsHeld);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), std::vector<int32_t>(d->gauge.levels, d->gauge.levels + 4));
    EXPECT_TRUE(d->flags & PLAYERFLAG_NO_DAMAGE);
    EXPECT_FALSE(dormant(d->weapons[3]));
    SeArg global = {};
    SE_getGlobal("player", &global);
    EXPECT_EQ(q, global.v.p);
    // The next round compares its new player with this one, so the pointer has to move on with
    // each restore.
    p_ = q;
  }
  // One HUD refresh for each of the three restores, although each restore takes three read calls.
  EXPECT_EQ(3, fakes_.hudRefreshes);
  EXPECT_EQ(0, g_player.restorePhase);
}

TEST_F(PlayPacketTest, ASavedGameHidesTheWeaponsAndACheckpointDoesNot) {
  for (int32_t checkpoint : {0, 1}) {
    SCOPED_TRACE(checkpoint);
    fakes_.checkpoint = checkpoint;
    EntityRec* q = restore(packet({0, 0, 1, 0xe, 0, 0, 0, 0, bits(10.0f), 0, 0, 0, 0, 0, 0, 0, 1 | (3 << 1), 0}));
    ASSERT_NE(q, nullptr);
    // Only the first weapon depends on the checkpoint value. The second stays dormant either way,
    // and the last one follows the helmet bit, which is set in the flags word 1 | (3 << 1) = 7.
    EXPECT_EQ(checkpoint == 1, !dormant(data(q)->weapons[0]));
    EXPECT_TRUE(dormant(data(q)->weapons[1]));
    EXPECT_FALSE(dormant(data(q)->weapons[3]));  // helmet shown
  }
}

TEST_F(PlayPacketTest, AShortPacketReadsTheMissingWordsAsZero) {
  std::vector<uint8_t> bytes =
      packet({bits(50.0f), bits(70.0f), 2, 0xe, 1, 1, 1, bits(3.0f), bits(10.0f), 0x2});  // 40 bytes
  // Ten words end just after the owned magic at 0x24, so items, gauge levels and the flags word
  // all read as 0. That gives 0 health units, and so 0 health despite the 50 in the first word.
  EntityRec* q = restore(bytes);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(0, data(q)->healthUnits);
  EXPECT_FLOAT_EQ(0.0f, ext(q)->health);
  EXPECT_EQ(0u, data(q)->itemsHeld);
  EXPECT_EQ(WEAPON_AXE, data(q)->weaponKind);
  // With magic mask 0x2 the limit stays below the maximum of 10. In the test above the mask 0xe
  // reached the packet's maximum of 8 instead.
  EXPECT_FLOAT_EQ(3.33001f, data(q)->bloodLimit);
  EXPECT_TRUE(dormant(data(q)->weapons[3]));  // helmet bit clear
}

TEST_F(PlayPacketTest, TheStoredPacketIsNeverWritten) {
  std::vector<uint8_t> bytes = packet({0, 0, 1, 0xe, 0, 0, 0, 0, bits(10.0f), 0, 0, 0, 0, 0, 0, 0, 6, 0});
  const std::vector<uint8_t> before = bytes;
  EXPECT_EQ(SAVE_STATE_FRAMESYNC, read(bytes));
  EXPECT_EQ(before, bytes);
  upkeep();
  EXPECT_EQ(SAVE_STATE_DONE, read(bytes));
  EXPECT_EQ(before, bytes);
  // A phase word of 1 in a packet is ignored: the removal step runs.
  bytes[0x44] = 1;
  EXPECT_EQ(SAVE_STATE_FRAMESYNC, read(bytes));
  EntityRec* players[PLAYER_MAX_PLAYERS];
  // The player is no longer listed right after the removal step, even though no upkeep has run
  // yet.
  EXPECT_EQ(0, IV_getPlayers(players));
}

// The save system around the packet: a slot file, and a checkpoint capture.
class PlaySaveTest : public PlayPacketTest {
 protected:
  void SetUp() override {
    PlayPacketTest::SetUp();
    if (HasFatalFailure()) return;
    SaveConfig c = {};
    c.appName = "test";
    c.slotDataSize = 8192;
    c.slotCount = 3;
    c.slotFolder = "save";
    SAVE_init(&c);
    SAVE_registerPacket(kPlay, "IV Player", PLAYER_packetWrite, PLAYER_packetRead);
    SAVE_enable(1);
  }
  void TearDown() override {
    // The save system goes down before the player it has callbacks for, the reverse of the set-up.
    SAVE_shutdown();
    PlayPacketTest::TearDown();
  }
  static void frames(int n = 6) {
    // Requests to the save system are carried out during frame syncs, so a test must let some pass
    // before it looks at the outcome.
    for (int i = 0; i < n; i++) SYS_frameSync();
  }
};

TEST_F(PlaySaveTest, PlaySurvivesARoundTripThroughASlotFile) {
  ASSERT_EQ(1, SAVE_requestFormat(0, -2));
  frames();
  data(p_)->weaponLevels[0] = 2;
  data(p_)->itemsHeld = 0x300;
  data(p_)->healthUnits = 6;
  PLAYER_setWeaponKind(p_, WEAPON_GAUNTLETS);
  ASSERT_EQ(1, SAVE_requestSave(0, 1, 0, 0));
  frames();
  ASSERT_EQ(1, SAVE_requestLoad(0, 1, 0));
  frames();
  ASSERT_EQ(1, SAVE_hasLoadedPackets());
  // Only the first step is called by hand. The frame syncs below continue the restore, with an
  // upkeep between them because a frame sync does not release the old player in this fixture.
  EXPECT_EQ(SAVE_STATE_FRAMESYNC, SAVE_restorePacket(kPlay));
  frames(1);
  upkeep();
  frames(1);
  EXPECT_EQ(0, SAVE_hasLoadedPackets());
  EntityRec* q = IV_getPlayer();
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q, p_);
  EXPECT_EQ(2, data(q)->weaponLevels[0]);
  EXPECT_EQ(0x300u, data(q)->itemsHeld);
  // 6 units at 100/15 each make 40.
  EXPECT_NEAR(40.0f, ext(q)->health, 1e-4f);
  EXPECT_EQ(WEAPON_GAUNTLETS, data(q)->weaponKind);
}

TEST_F(PlaySaveTest, AnInterruptedCheckpointRestoreDoesNotStopTheNextOne) {
  data(p_)->healthUnits = 9;
  ASSERT_EQ(1, SAVE_capture());
  ASSERT_EQ(1, SAVE_requestRestore());
  frames();
  // The first call removes the player; then the packets are freed before
  // the restore ends.
  EXPECT_EQ(SAVE_STATE_FRAMESYNC, SAVE_restorePacket(kPlay));
  SAVE_freeLoadedPackets();
  // If the phase survived the freed packets, the next restore would start in the middle and skip
  // its removal step.
  EXPECT_EQ(0, g_player.restorePhase);
  upkeep();
  // The interrupted restore left no player, so one is spawned to give the second restore something
  // to remove.
  ASSERT_NE(spawn(), nullptr);

  // A new restore from the same capture runs its removal again and ends.
  ASSERT_EQ(1, SAVE_requestRestore());
  frames();
  EXPECT_EQ(SAVE_STATE_FRAMESYNC, SAVE_restorePacket(kPlay));
  frames(1);
  upkeep();
  frames(1);
  EXPECT_EQ(0, SAVE_hasLoadedPackets());
  EntityRec* q = IV_getPlayer();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(9, data(q)->healthUnits);
  EntityRec* players[PLAYER_MAX_PLAYERS];
  // A count of 2 would mean that the spawned player was still there beside the restored one.
  EXPECT_EQ(1, IV_getPlayers(players));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
