// Pickups with a fixture player: giving through the type operations, the
// frame-sync machine carrying an object to owned or back to free, displays
// released under it, the "pup." commands with their bounds and fatal texts,
// the name parsers, and the PUPS packet written and read back (packets made
// by the packet writer), and the shown models kept loaded while the pickups
// run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "level/helpers/helper_fixture.h"
#include "level/rules/pickups.h"
#include "packet_writer.h"
#include "render/particles/particles.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "level/rules/rules_fixture.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "script/se/globals.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "world/save/save.h"

namespace EMBER_TEST_FILE {

namespace {

// The keys of the types these tests use. They are not positions in the table: its order starts
// with 8, 9 and 7, as pupDescribed below lists it.
enum : int32_t { kPupSword = 0, kPupAxe = 1, kPupMagic = 3, kPupSlot = 7, kPupDamage = 8, kPupItem = 10 };

// Points to the running test's list of sounds. The sound hook is a lambda without captures, so it
// needs a variable outside the fixture to reach the list.
std::vector<std::string>* g_pupSounds = nullptr;

SeArg pupInt(int32_t v) { return SeArg{'I', {.i = v}}; }
SeArg pupLabel(int32_t v) { return SeArg{'L', {.i = v}}; }
SeArg pupEntity(EntityRec* e) { return SeArg{'E', {.p = e}}; }

// Gives each test a fresh pickup table over the helper fixture. A give puts an object into the
// frame-sync table, and PUP_frameSync then carries it to owned or back to free, so tests call it
// by hand where a game frame would pass.
class Pickups : public HelperUp {
 protected:
  void SetUp() override {
    HelperUp::SetUp();
    if (HasFatalFailure()) return;
    g_pupSounds = &sounds_;
    // Starts from the hooks already installed and replaces the sound alone, so what the base class
    // set up stays in force.
    GameFrontHooks front = g_gameHooks.front;
    front.AUDIO_playBankSound = [](int32_t row, const char* sound) -> int32_t {
      // Records the row and the name as one text, for example "25 Bling".
      g_pupSounds->push_back(std::to_string(row) + " " + sound);
      return 1;
    };
    GAME_setFrontHooks(&front);
    PUP_create();
    PUP_start();
  }
  void TearDown() override {
    // The pickups go while the sound hook still has a list to write to; the pointer is cleared
    // after that.
    PUP_free();
    g_pupSounds = nullptr;
    HelperUp::TearDown();
  }

  // Calls pup.<name> as a process would; the result code, the jump target in
  // *target.
  int32_t call(const char* name, std::vector<SeArg> args, int32_t* target = nullptr) {
    return rulestest::callCommand(std::string("pup.") + name, std::move(args), target);
  }

  EntityRec* player() {
    EntityRec* p = PlayerUp::spawn();
    // ASSERT cannot be used in a function that returns a value, so the tests repeat the null check
    // with an ASSERT of their own.
    EXPECT_NE(p, nullptr);
    return p;
  }

  std::vector<std::string> sounds_;
};

// Object 3 raises the units from 14 to 15. Object 4 is still given, with result 1, but the units
// stay at 15: the limit holds the player's count, not the giving.
TEST_F(Pickups, AHealthSlotFillsTheFifteenthSlotAndNoMore) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  PLAYER_data(p)->healthUnits = 14;
  EXPECT_EQ(PUP_give(kPupSlot, 3, p, nullptr), 1);
  EXPECT_EQ(PLAYER_data(p)->healthUnits, 15);
  // Health is worked out in floats, so full health is compared with a small tolerance.
  EXPECT_NEAR(GAME_ext(p)->health, 100.0f, 1e-3f);
  EXPECT_NEAR(GAME_ext(p)->maxHealth, 100.0f, 1e-3f);
  EXPECT_EQ(PUP_give(kPupSlot, 4, p, nullptr), 1);
  EXPECT_EQ(PLAYER_data(p)->healthUnits, 15);
  EXPECT_EQ(PUP_state(kPupSlot, 3), PUP_STATE_OWNED);
}

// The display drives this type: as long as it shows, frame sync leaves the object owned. Once it
// expires the object goes back to free, but the object and its type remain marked as collected.
TEST_F(Pickups, ADamageModifierIsConsumedWhenItsDisplayExpiresAndTheNextPlaysBling) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(PUP_give(kPupDamage, 0, p, nullptr), 1);
  PickupObject* o = PUP_object(kPupDamage, 0);
  ASSERT_NE(o->display, nullptr);
  EXPECT_EQ(PUP_frameSyncEntry(0), o);
  PUP_frameSync();  // the display still shows
  EXPECT_EQ(PUP_state(kPupDamage, 0), PUP_STATE_OWNED);
  EXPECT_TRUE(sounds_.empty());
  // Sets by hand the flag that says the display has run out, so the test need not wait for it.
  GAME_ext(o->display)->gameFlags |= GAMEFLAG_PICKUP_EXPIRED;
  PUP_frameSync();
  EXPECT_EQ(PUP_state(kPupDamage, 0), PUP_STATE_FREE);
  EXPECT_EQ(o->flags & PUP_OBJ_COLLECTED, PUP_OBJ_COLLECTED);
  EXPECT_EQ(PUP_type(kPupDamage)->flags & PUP_TYPE_COLLECTED, PUP_TYPE_COLLECTED);
  EXPECT_EQ(o->display, nullptr);
  EXPECT_EQ(PUP_frameSyncEntry(0), nullptr);
  PUP_give(kPupDamage, 1, p, nullptr);
  // One sound for two gives: the first was silent, checked above, and the second came after the
  // type was marked as collected.
  EXPECT_EQ(sounds_, std::vector<std::string>{"25 Bling"});
}

// A weapon has no display to wait for, so one frame sync is enough to take it out of the table.
// Unlike a damage modifier it is then still owned.
TEST_F(Pickups, AWeaponLevelCompletesAtTheNextFrameAndStaysOwned) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(PUP_give(kPupSword, 2, p, nullptr), 1);
  EXPECT_EQ(PUP_object(kPupSword, 2)->display, nullptr);
  EXPECT_TRUE(PLAYER_ownsWeapon(p, 1));
  PUP_frameSync();
  EXPECT_EQ(PUP_frameSyncEntry(0), nullptr);
  EXPECT_EQ(PUP_state(kPupSword, 2), PUP_STATE_OWNED);
  EXPECT_EQ(PUP_countOwned(kPupSword, 0), 1);
  // A type key the table lacks.
  EXPECT_EQ(PUP_give(40, 0, p, nullptr), 0);
  EXPECT_EQ(PUP_countOwned(40, 0), 0);
  EXPECT_EQ(PUP_isOwned(40, 0, nullptr), 0);
}

TEST_F(Pickups, ADisplayKilledUnderItsObjectCountsAsFinished) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(PUP_give(kPupDamage, 2, p, nullptr), 1);
  PickupObject* o = PUP_object(kPupDamage, 2);
  ASSERT_NE(o->display, nullptr);
  // The display released (as a location free does) and its record reused.
  MSG_send(ET_KILL, static_cast<void*>(o->display));
  upkeep();
  // The new entity may sit in the very record the display had. The object has to notice that its
  // display is gone even though its old pointer leads to a living entity again.
  make("reuser", "StaticModelClass", {"modelFile", "$(GLOBAL)/objects/static"});
  PUP_frameSync();
  EXPECT_EQ(PUP_state(kPupDamage, 2), PUP_STATE_FREE);
  EXPECT_EQ(o->display, nullptr);
  EXPECT_EQ(PUP_frameSyncEntry(0), nullptr);
}

// Object 3 of the type stands for bit 3 of the player's ownedMagic, the value 8. Taking it away
// must clear that bit as well as the table's state, or the player would keep what the table calls
// free.
TEST_F(Pickups, TakingAwayRunsTheTypesOperation) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(PUP_give(kPupMagic, 3, p, nullptr), 1);
  EXPECT_EQ(PUP_removeOwned(kPupMagic, 3, p), 1);
  EXPECT_EQ(PUP_state(kPupMagic, 3), PUP_STATE_FREE);
  EXPECT_EQ(PLAYER_data(p)->ownedMagic & (1u << 3), 0u);
  // Not owned: nothing.
  EXPECT_EQ(PUP_removeOwned(kPupMagic, 3, p), 0);
}

TEST_F(Pickups, TheCommandsStayInsideTheirTypes) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  // Health Slot has 12 objects: 40 is no object of it.
  call("Create", {pupInt(kPupSlot), pupInt(40), pupEntity(p)});
  // An empty first slot shows that no give was started for the object out of range.
  EXPECT_EQ(PUP_frameSyncEntry(0), nullptr);
  int32_t target = 0;
  EXPECT_NE(call("IfOwnedGoto", {pupInt(kPupSlot), pupInt(40), pupLabel(8)}, &target), SE_RESULT_JUMP);
  // An object that does not exist counts as not owned, so this command jumps where IfOwnedGoto
  // goes on.
  EXPECT_EQ(call("IfNotOwnedGoto", {pupInt(kPupSlot), pupInt(40), pupLabel(8)}, &target), SE_RESULT_JUMP);
  EXPECT_NE(call("IfFirstTime", {pupInt(kPupSlot), pupInt(40), pupLabel(8)}), SE_RESULT_JUMP);
  // There is no result to check for these two; with an index out of range they simply have to
  // return.
  call("KillEntity", {pupInt(kPupSlot), pupInt(40)});
  call("Remove", {pupInt(kPupSlot), pupInt(40), pupEntity(p)});

  call("Create", {pupInt(kPupSword), pupInt(0), pupEntity(p)});
  call("Create", {pupInt(kPupSword), pupInt(1), pupEntity(p)});
  call("Create", {pupInt(kPupSword), pupInt(2), pupEntity(p)});
  // The three count as owned at once, before any frame sync has run.
  EXPECT_EQ(PUP_countOwned(kPupSword, 0), 3);
  struct Row {
    const char* command;
    int32_t number;
    bool jumps;
  };
  // Three swords are owned. -1 acts like the largest unsigned number, 4294967295: "greater than
  // -1" does not jump and "less than -1" does, the reverse of a signed comparison.
  const Row rows[] = {
      {"IfNumOwnedGreater", 2, true},   {"IfNumOwnedGreater", -1, false}, {"IfNumOwnedGreater", 3, false},
      {"IfNumOwnedLessThan", 4, true},  {"IfNumOwnedLessThan", -1, true}, {"IfNumOwnedEqual", 3, true},
      {"IfNumOwnedEqual", 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.command) + " " + std::to_string(r.number));
    EXPECT_EQ(call(r.command, {pupInt(kPupSword), pupInt(r.number), pupLabel(8)}) == SE_RESULT_JUMP, r.jumps);
  }
  EXPECT_EQ(call("IfOwnedGoto", {pupInt(kPupSword), pupInt(1), pupLabel(8), pupEntity(p)}), SE_RESULT_JUMP);
  // The type is marked as collected when frame sync finishes an object, not when it is given, so
  // it is still the first time here and no longer after the call below.
  EXPECT_EQ(call("IfFirstTimeType", {pupInt(kPupSword), pupLabel(8)}), SE_RESULT_JUMP);
  PUP_frameSync();
  EXPECT_NE(call("IfFirstTimeType", {pupInt(kPupSword), pupLabel(8)}), SE_RESULT_JUMP);
}

// An object whose type operation is still giving it is not owned yet: the
// count and the count commands leave it out.
TEST_F(Pickups, AnObjectStillBeingGivenIsNotCountedAsOwned) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  PickupType* t = PUP_type(kPupSword);
  ASSERT_NE(t, nullptr);
  const PickupGiveFn give = t->give;
  // Puts in a give operation that never finishes, so the object stays in the giving state for as
  // long as the test needs it.
  t->give = [](PickupObject*) -> int32_t { return PUP_STATE_GIVING; };
  ASSERT_EQ(PUP_give(kPupSword, 0, p, nullptr), 1);
  // The real operation is back before the second give, so object 0 alone is stuck and object 1
  // becomes owned.
  t->give = give;
  ASSERT_EQ(PUP_give(kPupSword, 1, p, nullptr), 1);
  ASSERT_EQ(PUP_state(kPupSword, 0), PUP_STATE_GIVING);
  ASSERT_EQ(PUP_state(kPupSword, 1), PUP_STATE_OWNED);
  EXPECT_EQ(PUP_countOwned(kPupSword, 0), 1);
  EXPECT_EQ(call("IfNumOwnedEqual", {pupInt(kPupSword), pupInt(1), pupLabel(8)}), SE_RESULT_JUMP);
  // With object 0 counted as well there would be two, and "greater than 1" would jump.
  EXPECT_NE(call("IfNumOwnedGreater", {pupInt(kPupSword), pupInt(1), pupLabel(8)}), SE_RESULT_JUMP);
}

// Each statement runs in a child process, so what it gives or spoils does not reach the next one.
// The argument numbers in the texts count from 0: "arg 2" is the third argument.
TEST_F(Pickups, TheFatalTexts) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  EXPECT_DEATH(call("Create", {pupInt(kPupSword), pupInt(0), pupInt(5)}),
               "Incorrect Arg type for pupCreate SE command, should be an entity: arg 2");
  EXPECT_DEATH(call("Remove", {pupInt(kPupSword), pupInt(0), pupInt(5)}),
               "Incorrect Arg type for pupRemove SE command, should be an entity: arg 2");
  EXPECT_DEATH(call("IfOwnedGoto", {pupInt(kPupSword), pupInt(0), pupLabel(4), pupInt(1)}),
               "should be a player entity: arg 3");
  // No frame sync runs in between, so each give keeps its slot and the one beyond the last is
  // fatal. The remainder keeps the index within Sword's five objects.
  EXPECT_DEATH(
      {
        for (int i = 0; i < PUP_FRAME_SYNC_SLOTS + 1; ++i) PUP_give(kPupSword, i % 5, p, nullptr);
      },
      "Max number of FSync objects reached");
  // The give comes first because frame sync looks just at objects in its table; the state 3
  // written over it is one it does not know.
  EXPECT_DEATH(
      {
        PUP_give(kPupSword, 0, p, nullptr);
        PUP_type(kPupSword)->ownership->states[0] = 3;
        PUP_frameSync();
      },
      "Unknown pickup state");
}

TEST_F(Pickups, TheNameParsers) {
  struct Row {
    const char* text1;
    const char* text2;  // null: PUP_parseTypeName / PUP_parseObjectName of text1
    int32_t ok;
    int32_t key;
    int32_t index;
  };
  // The prefix and the name may be joined by #, an underscore or a space, in any case. A failed
  // parse leaves both outputs at -1: "Sword#Basic" under "Pup#Item" writes no key, though the
  // type's text alone would have been understood.
  const Row rows[] = {
      {"Pup#Magic", nullptr, 1, 3, -1},        {"pup#healthslot", nullptr, 1, 7, -1},
      {"Pup#Nothing", nullptr, 0, -1, -1},     {"Magic#Jovian", nullptr, 1, -1, 3},
      {"magic#JOVIAN", nullptr, 1, -1, 3},     {"Pup#Magic", nullptr, 1, 3, -1},
      {"MagicJovian", nullptr, 0, -1, -1},     {"Pup#Item", "Item_Key2", 1, 10, 2},
      {"Pup#Item", "item#FerryCoin", 1, 10, 4}, {"Pup#Item", "Sword#Basic", 0, -1, -1},
      {"Pup#Item", "Item", 0, -1, -1},         {"Pup#Sword", "Sword Max", 1, 0, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text1) + " " + (r.text2 ? r.text2 : "-"));
    int32_t key = -1;
    int32_t index = -1;
    if (r.text2) {
      // Picks the parser from the expected numbers: Magic#Jovian has no key but index 3 and goes
      // to the object parser. Pup#Magic with key 3 goes to the type parser, and so does a row that
      // expects -1 for both.
      EXPECT_EQ(PUP_parseTypeAndObject(r.text1, r.text2, &key, &index), r.ok);
    } else if (r.key >= 0 || r.index < 0) {
      EXPECT_EQ(PUP_parseTypeName(r.text1, &key), r.ok);
    } else {
      EXPECT_EQ(PUP_parseObjectName(r.text1, &index), r.ok);
    }
    EXPECT_EQ(key, r.key);
    EXPECT_EQ(index, r.index);
  }
  // The type name's text names no object: no type is called "Pup".
  int32_t index = -1;
  EXPECT_EQ(PUP_parseObjectName("Pup#Magic", &index), 0);
  const char* type = nullptr;
  const char* name = nullptr;
  // The ordinal runs on through all types in one count from 0. 80 is the last object and 81 is
  // refused, so the table holds 81 objects in all.
  EXPECT_EQ(PUP_objectByOrdinal(8, &type, &name), 1);
  EXPECT_STREQ(type, "HealthSlot");
  EXPECT_STREQ(name, "1");
  EXPECT_EQ(PUP_objectByOrdinal(80, &type, &name), 1);
  EXPECT_STREQ(type, "Gauge");
  EXPECT_STREQ(name, "Gauntlets");
  EXPECT_EQ(PUP_objectByOrdinal(81, &type, &name), 0);
}

}  // namespace

namespace {

// Copies the packet into a vector and frees the block, so the tests have no memory of the writer's
// to look after.
std::vector<uint8_t> pupWritten() {
  SavePacketRecord out = {};
  EXPECT_EQ(PUP_packetWrite(&out), 1);
  EXPECT_NE(out.freeData, 0);
  EXPECT_EQ(out.valueA, 0);
  EXPECT_EQ(out.valueB, 0);
  const uint8_t* d = static_cast<const uint8_t*>(out.data);
  std::vector<uint8_t> bytes(d, d + out.size);
  MEM_free(out.data);
  return bytes;
}

// Taking the bytes by value gives the record a buffer of its own to point to, which lives until
// the read has returned.
int pupRead(std::vector<uint8_t> bytes) {
  SaveRestoreRecord in = {SAVE_tag("PUPS"), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0};
  return PUP_packetRead(&in);
}

// The table's keys in table order, with the masks given by key.
PacketWriterPickups pupDescribed(std::vector<std::pair<uint32_t, uint32_t>> masks) {
  PacketWriterPickups p;
  // The order matters: the written packet is compared byte for byte, so these keys must follow the
  // table.
  for (uint32_t key : {8u, 9u, 7u, 4u, 5u, 6u, 0u, 1u, 2u, 3u, 10u, 11u, 12u}) {
    // A key that is not named keeps the mask 0 but still gets an entry; the packet lists all 13
    // types, owned or not.
    uint32_t mask = 0;
    for (const auto& m : masks)
      if (m.first == key) mask = m.second;
    p.entries.push_back({key, mask});
  }
  return p;
}

}  // namespace

TEST_F(Pickups, ThePacketIsThePacketWritersAndReadsBackOwnedObjects) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  PUP_give(kPupSword, 1, p, nullptr);
  PUP_give(kPupSword, 4, p, nullptr);
  PUP_give(kPupItem, 4, p, nullptr);  // kept; Idol3 would be consumed
  PUP_frameSync();
  const std::vector<uint8_t> bytes = pupWritten();
  // Bit n of a mask stands for object n: Sword 1 and 4 give 2 + 16 = 0x12, and Item 4 gives 0x10.
  EXPECT_EQ(bytes, PKTW_pickups(pupDescribed({{0, 0x12}, {10, 0x10}})));
  PUP_reset();
  EXPECT_EQ(PUP_countOwned(kPupSword, 0), 0);
  EXPECT_EQ(pupRead(bytes), SAVE_STATE_DONE);
  EXPECT_EQ(PUP_countOwned(kPupSword, 0), 2);
  EXPECT_EQ(PUP_isOwned(kPupSword, 4, nullptr), 1);
  EXPECT_EQ(PUP_isOwned(kPupItem, 4, nullptr), 1);
  // The packet holds ownership alone, yet reading also marks an owned object as collected, so it
  // does not count as new after a load.
  EXPECT_EQ(PUP_object(kPupItem, 4)->flags & PUP_OBJ_COLLECTED, PUP_OBJ_COLLECTED);
  // Nothing in the frame-sync table: no give operation ran.
  EXPECT_EQ(PUP_frameSyncEntry(0), nullptr);
}

TEST_F(Pickups, WiderHeadsAndEntriesAreSteppedOver) {
  PacketWriterPickups wide = pupDescribed({{3, 0x8}, {12, 0x3}});
  // The usual sizes are 4 bytes for the head and 8 for an entry. The reader must step by the sizes
  // the packet states, or from here on it would take filler for keys.
  wide.headerSize = 6;
  wide.entrySize = 12;
  // Unknown keys and mask bits beyond a type's objects are passed over.
  wide.entries.push_back({77, 0xffffffffu});
  // Position 6 is key 0, Sword, in the order above. All 32 bits are set, but five swords are all
  // that may come out of it.
  wide.entries[6].ownedMask = 0xffffffffu;  // Sword: five objects
  EXPECT_EQ(pupRead(PKTW_pickups(wide)), SAVE_STATE_DONE);
  EXPECT_EQ(PUP_isOwned(kPupMagic, 3, nullptr), 1);
  EXPECT_EQ(PUP_countOwned(12, 0), 2);
  EXPECT_EQ(PUP_countOwned(kPupSword, 0), 5);
}

TEST_F(Pickups, AMalformedPacketIsIgnoredWhole) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  struct Row {
    const char* what;
    PacketWriterPickups packet;
  };
  // All six rows start from a packet that owns the five swords, 0x1f, so any part of it that gets
  // applied shows in the sword count.
  std::vector<Row> rows(6, Row{"", pupDescribed({{0, 0x1f}})});
  rows[0].what = "cut inside the last entry";
  // 4 + 13 * 8 is the full 108 bytes; three fewer cut into the mask of the last entry while the
  // twelve before it are whole.
  rows[0].packet.cutTo = 4 + 13 * 8 - 3;
  rows[1].what = "a count beyond the entries";
  rows[1].packet.statedCount = 255;
  rows[2].what = "entries wider than stated";
  rows[2].packet.entrySize = 200;
  // The data ends where 13 entries of the usual 8 bytes would, while the packet claims 200 for
  // each.
  rows[2].packet.cutTo = 4 + 13 * 8;
  rows[3].what = "a head beyond the data";
  rows[3].packet.headerSize = 250;
  rows[3].packet.cutTo = 100;
  rows[4].what = "entries too short to hold a mask";
  // Four bytes hold the key and leave no room for the mask, so such an entry is refused even
  // though it would fit the data.
  rows[4].packet.entrySize = 4;
  rows[5].what = "no head";
  rows[5].packet.cutTo = 3;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PUP_reset();
    // The axe is the witness: it must still be owned after the read, as a reader that cleared the
    // table before checking the packet would lose it.
    PUP_give(kPupAxe, 2, p, nullptr);
    const std::vector<uint8_t> bytes = PKTW_pickups(r.packet);
    // Each row is a load of its own: its line is written even where a row
    // before it wrote the same one (the debug output writes a line once).
    DEBUG_forgetOutput();
    testing::internal::CaptureStderr();
    // As with the flags, a malformed packet still counts as done, and the load goes on with the
    // state it had.
    EXPECT_EQ(pupRead(bytes), SAVE_STATE_DONE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the pickup packet's entries run past its end (" + std::to_string(bytes.size()) +
                        " bytes); the pickups keep their state\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(PUP_countOwned(kPupSword, 0), 0);
    EXPECT_EQ(PUP_isOwned(kPupAxe, 2, nullptr), 1);
  }
}

TEST_F(Pickups, AssignGroupGivesAPickupToMembersWithoutOneThatStillStand) {
  EntityRec* g = make("pupgroup", "Group");
  ASSERT_NE(g, nullptr);
  EntityRec* members[3];
  const char* names[3] = {"pupa", "pupb", "pupc"};
  for (int i = 0; i < 3; ++i) {
    members[i] = make(names[i], "StaticModelClass", {"modelFile", "$(GLOBAL)/objects/static"});
    ASSERT_NE(members[i], nullptr);
    HELPER_groupAdd(g, members[i]);
  }
  GAME_ext(members[1])->hasPickup = 1;  // carries one already
  // Another type than the one assigned, so an overwritten pickup could be told apart.
  GAME_ext(members[1])->pickupType = kPupSlot;
  GAME_ext(members[2])->gameFlags |= GAMEFLAG_DEAD;
  upkeep();
  call("AssignGroup", {SeArg{'S', {.s = "pupgroup"}}, pupInt(kPupMagic), pupInt(2)});
  EXPECT_EQ(GAME_ext(members[0])->hasPickup, 1);
  EXPECT_EQ(GAME_ext(members[0])->pickupType, kPupMagic);
  EXPECT_EQ(GAME_ext(members[0])->pickupObject, 2);
  EXPECT_EQ(GAME_ext(members[1])->pickupType, kPupSlot);
  EXPECT_EQ(GAME_ext(members[2])->hasPickup, 0);
  // An unknown group: nothing.
  call("AssignGroup", {SeArg{'S', {.s = "nogroup"}}, pupInt(kPupMagic), pupInt(2)});
}

TEST_F(Pickups, HealthAndDamagePickupsBurstACopyOfTheirEffect) {
  // The effects are taken up in PUP_create, and the fixture's own call ran before there was an
  // engine or a file. The pickups are therefore freed and made again once both are there.
  PUP_free();
  HxPeEngine* engine = HX_PE_engineCreate();
  ASSERT_NE(engine, nullptr);
  IV_mainState.particleEngine = engine;
  std::filesystem::create_directories(path("fx"));
  std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/particles/pickups.pea", path("fx/pickups.pea"));
  PUP_create();
  const VEC3 at = {1.0f, 2.0f, 3.0f};
  struct Row {
    int32_t type;
    bool bursts;
    const char* system;
  };
  const Row rows[] = {{9, true, "HEALTHUP"}, {8, true, "DAMAGE"}, {kPupSlot, false, ""}, {40, false, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    // Starting a system changes the engine's last id, so comparing it before and after tells
    // whether anything burst, without knowing the id.
    const uint32_t before = engine->lastSystemId;
    PUP_playFx(&at, r.type, 0);
    EXPECT_EQ(engine->lastSystemId != before, r.bursts);
    if (!r.bursts) continue;
    HxPeSystem* copy = HX_PE_systemFind(engine, static_cast<uint16_t>(engine->lastSystemId));
    ASSERT_NE(copy, nullptr);
    EXPECT_STRCASEEQ(copy->name, r.system);
  }
  // The pickups are freed while their engine is still alive, and the engine is destroyed last.
  PUP_free();
  IV_mainState.particleEngine = nullptr;
  HX_PE_engineDestroy(engine);
  // Made once more, now without an engine, so that the fixture's TearDown finds pickups to free.
  PUP_create();
}

// There are two levels: "pup" gives the key of a type, and each type's name is an enumeration of
// its own that gives the index of an object.
TEST_F(Pickups, TheEnumerationsNameTypesAndObjects) {
  struct Row {
    const char* enumeration;
    const char* entry;
    int32_t value;
  };
  const Row rows[] = {{"pup", "Magic", 3}, {"pup", "HealthSlot", 7}, {"pup", "Gauge", 12},
                      {"Magic", "Jovian", 3}, {"Item", "Idol3", 9},   {"Sword", "Max", 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.enumeration) + "." + r.entry);
    int32_t value = -1;
    EXPECT_EQ(SE_findEnumEntry(r.enumeration, r.entry, &value), 1);
    EXPECT_EQ(value, r.value);
  }
}

// With the health slots' model and animation and the keys' model on disk,
// starting preloads them (one model reference per object showing it) and
// stopping hands every reference back, the displays' too.
class PickupPreloads : public Pickups {
 protected:
  // The files have to be on disk before the fixture's SetUp reaches PUP_start, which loads them; a
  // test body would be too late.
  void beforeClassInit() override {
    Pickups::beforeClassInit();
    std::filesystem::create_directories(path("objects/pickups"));
    writeCharacter("objects/pickups/healthslots", {bone("slot", 0, 0, 1)});
    // The key gets a model but no animation, which covers the case of a shown object without one.
    writeHxd("objects/key", HXD_oneObject("key"));
  }
};

TEST_F(PickupPreloads, StartingKeepsTheModelsAndStoppingReleasesEveryReference) {
  HX_MODEL* slots = DB_findModel("$(GLOBAL)/objects/pickups/healthslots");
  HX_MODEL* keys = DB_findModel("$(GLOBAL)/objects/key");
  HX_ANIM* slotAnim = DB_findAni("$(GLOBAL)/objects/pickups/healthslots");
  ASSERT_TRUE(slots && keys && slotAnim);
  // One reference for each of the 12 health slot objects; the three keys below share their model
  // the same way.
  EXPECT_EQ(slots->refCount, 12);
  EXPECT_EQ(keys->refCount, 3);
  EXPECT_EQ(slotAnim->keep, 1);
  // A missing animation is not entered in the database, so the look-up gives null and starting
  // goes on without it.
  EXPECT_EQ(DB_findAni("$(GLOBAL)/objects/key"), nullptr);
  // A shown slot holds its own references while the pickups stop.
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(PUP_give(kPupSlot, 0, p, nullptr), 1);
  ASSERT_NE(PUP_object(kPupSlot, 0)->display, nullptr);
  // The display adds references of its own to the 12, so stopping has more to give back than it
  // took at the start.
  EXPECT_GT(slots->refCount, 12);
  PUP_stop();
  // Exactly 0: more would keep the model loaded after the pickups have stopped, and less would
  // mean that a reference was given back twice.
  EXPECT_EQ(slots->refCount, 0);
  EXPECT_EQ(keys->refCount, 0);
  EXPECT_EQ(slotAnim->refCount, 0);
}

}  // namespace EMBER_TEST_FILE
