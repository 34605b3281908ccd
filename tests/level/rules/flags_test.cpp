// Game flags: the flags declared by an authored flags.se, the commands by
// value letter and flag type, indices outside the table, the FLAG packet
// written and read back (packets made by the packet writer), and the slips
// of events named with their lines.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/hooks/hooks.h"
#include "level/rules/flags.h"
#include "packet_writer.h"
#include "level/rules/rules_fixture.h"
#include "script/se_runtime_fixture.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "world/save/save.h"

namespace EMBER_TEST_FILE {

namespace {

// Counts calls of the ENEMY_calcDifficulty hook. It is a plain variable outside the fixture
// because the hook is a lambda without captures and cannot reach fixture members. SetUp sets it
// back to 0, so a test that expects 1 sees just its own calls.
int g_flagDifficulty = 0;

SeArg flagInt(int32_t v) { return SeArg{'I', {.i = v}}; }
SeArg flagFloat(double v) { return SeArg{'F', {.d = v}}; }
SeArg flagText(const char* v) { return SeArg{'S', {.s = v}}; }
SeArg flagLabel(int32_t offset) { return SeArg{'L', {.i = offset}}; }

// A flag keeps its value as 32 raw bits whatever its type, so a float flag is read by copying the
// bits. A cast would convert the number instead: the bits of 3.0f, 0x40400000, would become
// 1077936128.0.
float flagFloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

class Flags : public setest::SeRuntimeTest {
 protected:
  // The base set-up comes first because folder_ is used right after it. A fatal failure there only
  // returns from the base function, so it is checked by hand before anything is built on it.
  void SetUp() override {
    SeRuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    // copy_file reports an error when the target already exists, so the folder must not yet hold
    // these two scripts when a test starts.
    for (const char* file : {"flags.se", "flaguse.se"})
      std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/level/se/" + file, folder_ + "/se/" + file);
    g_flagDifficulty = 0;
    GameEnemyHooks enemies = {};
    enemies.ENEMY_calcDifficulty = [] { ++g_flagDifficulty; };
    GAME_setEnemyHooks(&enemies);
    FLAG_create();
    FLAG_registerCommands();
  }
  // Undoes SetUp from the inside out: the flags go first, then the enemy hook, and the script
  // runtime of the base class last.
  void TearDown() override {
    FLAG_shutdown();
    FLAG_clear();
    GAME_setEnemyHooks(nullptr);
    SeRuntimeTest::TearDown();
  }

  // Runs the authored flags.se as the game's start-up does.
  void declare() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks that
    // follow in the test may then fail as well.
    ASSERT_GE(start("flags.se"), 0);
    update();
    // Five, because the script's 32-letter name makes no flag and takes no place in the count.
    ASSERT_EQ(FLAG_count(), 5);
  }

  // Calls flag.<name> as a process would; the result code, the jump target
  // in *target.
  int32_t call(const char* name, std::vector<SeArg> args, int32_t* target = nullptr) {
    return rulestest::callCommand(std::string("flag.") + name, std::move(args), target);
  }

  // Looks the name up in the "flag" enumeration, the way scripts reach a flag. A name that is not
  // there fails the test and gives -1.
  static int32_t index(const char* name) {
    int32_t value = -1;
    EXPECT_EQ(SE_findEnumEntry("flag", name, &value), 1) << name;
    return value;
  }
  // The record is read straight through the pointer, so the name must be one the test has already
  // declared and closed with createEnd.
  static uint32_t value(const char* name) { return FLAG_get(index(name))->value; }

  // Creates the flags of the names (int flags of default 0) and closes
  // creation.
  void declareNames(const std::vector<const char*>& names) {
    // The fourth argument has to be there and be an integer, although its value is 0: without it
    // create makes nothing. The flags become visible at createEnd, which is why the two steps are
    // kept together here.
    for (const char* n : names) call("create", {flagText(n), flagInt(FLAG_TYPE_INT), flagInt(0), flagInt(0)});
    call("createEnd", {});
  }
};

// The dropped name leaves no gap: name31... has index 3 and doorOpen, declared after the dropped
// one, gets 4 rather than 5.
TEST_F(Flags, FlagsSeDeclaresEachNameAtItsIndexAndATooLongNameGivesItsIndexToTheNext) {
  testing::internal::CaptureStderr();
  declare();
  // The name that is dropped is named where it is written, not only where
  // events use it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: se/flags.se:5: flag.create: the flag name \"name32charactersxxxxxxxxxxxxxxxx\" has 32 "
            "letters, 31 at most; it is not made\n");
  // The expected table in index order. The value column holds stored bits, so the float row gives
  // the bits of 3.0f and not the number 3.
  struct {
    const char* name;
    int32_t index;
    int32_t type;
    uint32_t value;
  } const rows[] = {
      {"lvlDone", 0, FLAG_TYPE_BOOL, 0},
      {"kills", 1, FLAG_TYPE_INT, 5},
      {"ratio", 2, FLAG_TYPE_FLOAT, PKTW_floatBits(3.0f)},
      {"name31charactersxxxxxxxxxxxxxxx", 3, FLAG_TYPE_INT, 7},
      {"doorOpen", 4, FLAG_TYPE_BOOL, 1},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(index(r.name), r.index) << r.name;
    const FlagRecord* f = FLAG_get(r.index);
    EXPECT_STREQ(f->name, r.name);
    EXPECT_EQ(f->type, r.type) << r.name;
    EXPECT_EQ(f->value, r.value) << r.name;
    // Straight after creation the current value equals the default; resetAll further down relies
    // on the default being kept apart from the value.
    EXPECT_EQ(f->defaultValue, r.value) << r.name;
  }
  int32_t unused;
  EXPECT_EQ(SE_findEnumEntry("flag", "name32charactersxxxxxxxxxxxxxxxx", &unused), 0);
  EXPECT_EQ(SE_findEnumEntry("flagType", "float", &unused), 1);
  // The failed look-up above is judged by its result alone; here the variable is read, to show
  // that the entries of flagType are the FLAG_TYPE constants themselves.
  EXPECT_EQ(unused, FLAG_TYPE_FLOAT);
  // Native look-ups by name in any case.
  EXPECT_EQ(FLAG_getValue("KILLS"), 5);
  // A name without a flag reads as 0, which a caller cannot tell from a flag that holds 0.
  EXPECT_EQ(FLAG_getValue("nothing"), 0);
  // Any nonzero argument is stored as 1, so 7 does not end up in the flag.
  FLAG_setBool("LVLDONE", 7);
  EXPECT_EQ(value("lvlDone"), 1u);
  // setBool does not ask for a bool flag: the int flag kills goes from 5 to 0.
  FLAG_setBool("kills", 0);
  EXPECT_EQ(value("kills"), 0u);
  // Puts both flags back from their defaults: lvlDone from 1 to 0, kills from 0 to 5.
  FLAG_resetAll();
  EXPECT_EQ(value("lvlDone"), 0u);
  EXPECT_EQ(value("kills"), 5u);
}

// Names are compared without case but not refused as duplicates: all four flags are made, "Twice"
// at 1 and "TWICE" at 3. A look-up stops at the lower index, so it gives 11 even when the spelling
// matches the later flag exactly.
TEST_F(Flags, ANameGivenTwiceInAnotherCaseFindsTheFirstFlag) {
  const std::pair<const char*, int32_t> flags[] = {{"gate", 0}, {"Twice", 11}, {"other", 0}, {"TWICE", 33}};
  for (const auto& [name, v] : flags) call("create", {flagText(name), flagInt(FLAG_TYPE_INT), flagInt(v), flagInt(0)});
  call("createEnd", {});
  ASSERT_EQ(FLAG_count(), 4);
  ASSERT_EQ(FLAG_get(3)->value, 33u);
  EXPECT_EQ(FLAG_getValue("twice"), 11);
  EXPECT_EQ(FLAG_getValue("TWICE"), 11);
  // Writing goes through the same search, so index 1 changes and the 33 at index 3 stays out of
  // reach by name.
  FLAG_setBool("tWiCe", 0);
  EXPECT_EQ(FLAG_get(1)->value, 0u);
  EXPECT_EQ(FLAG_get(3)->value, 33u);
  EXPECT_EQ(FLAG_getValue("Other"), 0);
  EXPECT_EQ(FLAG_getValue("absent"), 0);
}

// flags.se has to run before flaguse.se, since the second script finds its flags through the
// enumeration that the first one fills. The result shows in kills, which goes from 5 to 6.
TEST_F(Flags, EventsTestAndChangeFlagsThroughTheEnumeration) {
  declare();
  ASSERT_GE(start("flaguse.se"), 0) << drawn();
  update();
  EXPECT_EQ(notes(), (setest::Notes{"done"})) << drawn();
  EXPECT_EQ(value("kills"), 6u);
}

// A bool flag takes an integer (nonzero becomes 1) or the words true and false in any case; an int
// flag takes integers alone; a float flag takes integers, converted, and floats. In the rows where
// before equals after, the value given has the wrong kind and must leave the flag untouched.
TEST_F(Flags, SetByFlagTypeAndValueLetter) {
  declare();
  struct {
    const char* flag;
    SeArg given;
    uint32_t before;
    uint32_t after;
  } const rows[] = {
      {"lvlDone", flagText("true"), 0, 1},
      {"lvlDone", flagText("FaLsE"), 1, 0},
      {"lvlDone", flagText("yes"), 1, 1},
      {"lvlDone", flagInt(-4), 0, 1},
      {"lvlDone", flagFloat(1.0), 0, 0},
      {"kills", flagInt(-3), 0, static_cast<uint32_t>(-3)},
      {"kills", flagFloat(2.0), 9, 9},
      {"kills", flagText("1"), 9, 9},
      {"ratio", flagInt(4), 0, PKTW_floatBits(4.0f)},
      {"ratio", flagFloat(0.25), 0, PKTW_floatBits(0.25f)},
      {"ratio", flagText("2"), 7, 7},
  };
  for (const auto& r : rows) {
    // Writes the starting bits directly into the record, so a row does not depend on the command
    // it tests. For ratio the 7 is just a bit pattern to recognise afterwards, not 7.0.
    const_cast<FlagRecord*>(FLAG_get(index(r.flag)))->value = r.before;
    EXPECT_EQ(call("set", {flagInt(index(r.flag)), r.given}), SE_RESULT_NEXT);
    EXPECT_EQ(value(r.flag), r.after) << r.flag << " " << static_cast<char>(r.given.letter);
  }
  // Without a value nothing changes.
  call("set", {flagInt(index("kills"))});
  // The 9 comes from the last kills row of the table, so this check depends on the order of the
  // rows.
  EXPECT_EQ(value("kills"), 9u);
}

// ratio starts at 3.0, goes to 5.0 with the integer 2 and to 4.5 with the float 0.5; these are
// exact in binary, so plain equality is enough. kills ignores the float 2.5 and stays 5, then 5 -
// 7 is stored as the bits of -2. A bool flag is not counted at all.
TEST_F(Flags, AddAndSubTakeOnlyTheNumbersOfTheFlagsType) {
  declare();
  const int32_t ratio = index("ratio"), kills = index("kills"), done = index("lvlDone");
  call("add", {flagInt(ratio), flagInt(2)});
  EXPECT_EQ(flagFloatOf(value("ratio")), 5.0f);
  call("sub", {flagInt(ratio), flagFloat(0.5)});
  EXPECT_EQ(flagFloatOf(value("ratio")), 4.5f);
  call("add", {flagInt(kills), flagFloat(2.5)});
  EXPECT_EQ(value("kills"), 5u);
  call("sub", {flagInt(kills), flagInt(7)});
  EXPECT_EQ(static_cast<int32_t>(value("kills")), -2);
  call("add", {flagInt(done), flagInt(1)});
  EXPECT_EQ(value("lvlDone"), 0u);
}

// A count that would pass either end of an int flag's range is held at
// that end and named once at its line, however often the line runs; counts
// that reach the ends exactly, or come back from them, name nothing.
TEST_F(Flags, ACountPastTheEndOfItsRangeIsHeldThereAndNamedOnce) {
  declare();
  // The first four rows end on a limit or move away from one and expect no message. The last four
  // go past it: 5 - -2147483648 would be 2147483653, above the top, and -5 + -2147483647 would be
  // -2147483652, below the bottom. Subtracting a negative number can thus hit the upper end, and
  // adding one the lower end.
  const struct {
    const char* set;
    const char* change;
    int32_t value;
    const char* said;  // after "SE ERROR: se/count<k>.se:2: "
  } cases[] = {
      {"2147483646", "flag.add flag#kills 1", INT32_MAX, ""},
      {"2147483647", "flag.sub flag#kills 1", INT32_MAX - 1, ""},
      {"-2147483647", "flag.sub flag#kills 1", INT32_MIN, ""},
      {"-2147483648", "flag.add flag#kills 2147483647", -1, ""},
      {"2147483647", "flag.add flag#kills 1", INT32_MAX,
       "flag.add: the int flag \"kills\" would pass 2147483647 (2147483647 + 1); it is held at 2147483647"},
      {"-2147483648", "flag.sub flag#kills 1", INT32_MIN,
       "flag.sub: the int flag \"kills\" would pass -2147483648 (-2147483648 - 1); it is held at -2147483648"},
      {"5", "flag.sub flag#kills -2147483648", INT32_MAX,
       "flag.sub: the int flag \"kills\" would pass 2147483647 (5 - -2147483648); it is held at 2147483647"},
      {"-5", "flag.add flag#kills -2147483647", INT32_MIN,
       "flag.add: the int flag \"kills\" would pass -2147483648 (-5 + -2147483647); it is held at -2147483648"},
  };
  int32_t k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Each case gets its own script name, count1.se to count8.se. The message contains the file
    // name, so no case can be silenced by a message an earlier case has already written.
    const std::string name = "count" + std::to_string(++k) + ".se";
    writeEvent(name, std::string("flag.set flag#kills ") + c.set + "\n" + c.change + "\n");
    testing::internal::CaptureStderr();
    // The script runs twice while a single message is expected, which is what proves that a line
    // is named once.
    for (int run = 0; run < 2; ++run) {
      ASSERT_GE(start(name.c_str()), 0);
      update();
    }
    // For a case with no text the captured output must be completely empty.
    EXPECT_EQ(c.said[0] ? "SE ERROR: se/" + name + ":2: " + c.said + "\n" : std::string(),
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(c.value, static_cast<int32_t>(value("kills")));
  }
}

TEST_F(Flags, ComparisonsJumpOnIntAndFloatFlagsWithAnIntegerOnly) {
  declare();
  const int32_t ratio = index("ratio"), kills = index("kills"), door = index("doorOpen");
  struct {
    const char* command;
    int32_t flag;
    SeArg given;
    bool jumps;
  } const rows[] = {
      {"ifEqual", ratio, flagInt(3), true},   {"ifEqual", ratio, flagFloat(3.0), false},
      {"if.=", kills, flagInt(5), true},      {"ifeq", kills, flagInt(4), false},
      {"ifNotEqual", kills, flagInt(4), true}, {"if.!=", ratio, flagInt(3), false},
      {"iflt", kills, flagInt(6), true},      {"if.<", ratio, flagInt(3), false},
      {"ifle", ratio, flagInt(3), true},      {"ifGreaterThan", kills, flagInt(4), true},
      {"if.>=", kills, flagInt(6), false},    {"ifge", ratio, flagInt(3), true},
      {"ifEqual", door, flagInt(1), false},   {"ifNotEqual", door, flagInt(0), false},
      {"ifEqual", kills, flagText("5"), false},
  };
  for (const auto& r : rows) {
    // Starts at -1 for every row, so a 40 found after a jump was written by that call and is not
    // left over from an earlier one.
    int32_t target = -1;
    const int32_t result = call(r.command, {flagInt(r.flag), r.given, flagLabel(40)}, &target);
    EXPECT_EQ(result, r.jumps ? SE_RESULT_JUMP : SE_RESULT_NEXT) << r.command << " " << r.flag;
    if (r.jumps) {
      EXPECT_EQ(target, 40) << r.command;
    }
  }
  // The third argument must be a label.
  EXPECT_EQ(call("ifEqual", {flagInt(kills), flagInt(5), flagInt(40)}), SE_RESULT_NEXT);
  // ifTrue and ifFalse test bool flags only.
  EXPECT_EQ(call("ifTrue", {flagInt(door), flagLabel(8)}), SE_RESULT_JUMP);
  EXPECT_EQ(call("ifFalse", {flagInt(door), flagLabel(8)}), SE_RESULT_NEXT);
  // kills is 5, so a test on "nonzero" alone would jump; the flag's type stops it.
  EXPECT_EQ(call("ifTrue", {flagInt(kills), flagLabel(8)}), SE_RESULT_NEXT);
  EXPECT_EQ(call("ifFalse", {flagInt(index("lvlDone")), flagLabel(8)}), SE_RESULT_JUMP);
}

TEST_F(Flags, AnIndexOutsideTheTableOrBeforeCreateEndDoesNothing) {
  // Before flag.createEnd there is no table.
  call("create", {flagText("a"), flagInt(FLAG_TYPE_BOOL), flagInt(1), flagInt(0)});
  // Index 0 is where "a" will be once creation is closed, yet it is refused like 1 and -1.
  for (int32_t i : {0, 1, -1}) {
    EXPECT_EQ(call("set", {flagInt(i), flagInt(0)}), SE_RESULT_NEXT);
    EXPECT_EQ(call("ifTrue", {flagInt(i), flagLabel(8)}), SE_RESULT_NEXT);
  }
  EXPECT_EQ(FLAG_count(), 0);
  EXPECT_EQ(FLAG_getValue("a"), 0);
  // Drops the pending bool "a" with its default 1. Were it still there, the last look-up of "a"
  // would find 1 instead of 0.
  FLAG_clear();
  FLAG_create();
  declareNames({"a", "b", "c"});
  // With three flags, 3 is the first index past the end; -1 and INT32_MIN check the lower side.
  for (int32_t i : {99, 3, -1, INT32_MIN}) {
    EXPECT_EQ(call("set", {flagInt(i), flagInt(4)}), SE_RESULT_NEXT) << i;
    EXPECT_EQ(call("add", {flagInt(i), flagInt(4)}), SE_RESULT_NEXT) << i;
    // All three flags hold 0, so comparing with 0 would jump for a valid index; staying on the
    // next line shows that the index was refused.
    EXPECT_EQ(call("ifEqual", {flagInt(i), flagInt(0), flagLabel(8)}), SE_RESULT_NEXT) << i;
    EXPECT_EQ(call("ifFalse", {flagInt(i), flagLabel(8)}), SE_RESULT_NEXT) << i;
  }
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(FLAG_getValue(n), 0) << n;
}

// Seven creates make five flags. noFourth and floatFourth use up no index, so the flag with the
// empty name follows oddType directly, at index 4.
TEST_F(Flags, CreateDefaultsByLetterAndWhatCreatesNothing) {
  call("create", {flagText("fromText"), flagInt(FLAG_TYPE_INT), flagText("12"), flagInt(0)});
  call("create", {flagText("fromFloat"), flagInt(FLAG_TYPE_FLOAT), flagFloat(-1.5), flagInt(0)});
  call("create", {flagText("fromLabel"), flagInt(FLAG_TYPE_INT), flagLabel(24), flagInt(0)});
  call("create", {flagText("oddType"), flagInt(9), flagInt(3), flagInt(0)});
  // A fourth argument that is missing or not an integer creates nothing.
  call("create", {flagText("noFourth"), flagInt(FLAG_TYPE_INT), flagInt(1)});
  call("create", {flagText("floatFourth"), flagInt(FLAG_TYPE_INT), flagInt(1), flagFloat(0.0)});
  call("create", {flagText(""), flagInt(FLAG_TYPE_INT), flagInt(2), flagInt(0)});
  call("createEnd", {});
  ASSERT_EQ(FLAG_count(), 5);
  // The text "12" is not read as a number; the default becomes 0.
  EXPECT_EQ(FLAG_get(0)->value, 0u);
  EXPECT_EQ(FLAG_get(1)->value, PKTW_floatBits(-1.5f));
  // A label argument counts as an integer here, and its offset 24 becomes the default.
  EXPECT_EQ(FLAG_get(2)->value, 24u);
  // Types beyond float keep the value the table was allocated with.
  EXPECT_EQ(FLAG_get(3)->defaultValue, 3u);
  // For the unknown type 9 the default of 3 is recorded but not carried into the value, so the two
  // differ from the start.
  EXPECT_EQ(FLAG_get(3)->value, 0u);
  EXPECT_STREQ(FLAG_get(4)->name, "");
  EXPECT_EQ(FLAG_get(4)->value, 2u);
}

// Entries are matched by name without case, not by position: b and charlie move from indices 1 and
// 2 to 0 and 1. alpha has no flag to go to and is skipped, and delta, which the packet does not
// mention, keeps its 4.
TEST_F(Flags, PacketOfABCReadIntoBCDRestoresBAndCBitForBit) {
  // One third has no exact binary form, so any detour through rounding or text would show up in
  // the bit comparison.
  const float third = 1.0f / 3.0f;
  call("create", {flagText("alpha"), flagInt(FLAG_TYPE_INT), flagInt(11), flagInt(0)});
  call("create", {flagText("b"), flagInt(FLAG_TYPE_FLOAT), flagFloat(third), flagInt(0)});
  call("create", {flagText("charlie"), flagInt(FLAG_TYPE_BOOL), flagInt(1), flagInt(0)});
  call("createEnd", {});
  SavePacketRecord out = {};
  ASSERT_EQ(FLAG_packetWrite(&out), 1);
  EXPECT_EQ(out.valueA, 1);
  EXPECT_EQ(out.valueB, 0);
  // Nonzero tells whoever takes the record that the data block is theirs to free, as the end of
  // this test does.
  EXPECT_NE(out.freeData, 0);
  // The writer's bytes are the packet writer's for the same flags.
  PacketWriterFlags described;
  described.flags = {{FLAG_TYPE_INT, 11, "alpha"}, {FLAG_TYPE_FLOAT, PKTW_floatBits(third), "b"},
                     {FLAG_TYPE_BOOL, 1, "charlie"}};
  const std::vector<uint8_t> expected = PKTW_flags(described);
  // Fatal on purpose: the memcmp below uses the expected size and would read beyond a shorter
  // packet.
  ASSERT_EQ(out.size, expected.size());
  EXPECT_EQ(std::memcmp(out.data, expected.data(), expected.size()), 0);

  // The packet in out.data is held apart from the flags, so they can be cleared and declared anew
  // before it is read.
  FLAG_clear();
  FLAG_create();
  call("create", {flagText("B"), flagInt(FLAG_TYPE_FLOAT), flagFloat(0.0), flagInt(0)});
  call("create", {flagText("CHARLIE"), flagInt(FLAG_TYPE_BOOL), flagInt(0), flagInt(0)});
  call("create", {flagText("delta"), flagInt(FLAG_TYPE_INT), flagInt(4), flagInt(0)});
  call("createEnd", {});
  SaveRestoreRecord in = {SAVE_tag("FLAG"), out.data, out.size, 1, 0};
  EXPECT_EQ(FLAG_packetRead(&in), SAVE_STATE_DONE);
  EXPECT_EQ(FLAG_get(0)->value, PKTW_floatBits(third));
  EXPECT_EQ(FLAG_get(1)->value, 1u);
  EXPECT_EQ(FLAG_get(2)->value, 4u);
  // Reading the packet runs the difficulty hook once for the whole packet, not once per flag.
  EXPECT_EQ(g_flagDifficulty, 1);
  MEM_free(out.data);
}

TEST_F(Flags, AnEmptyNameWritesATwelveByteEntry) {
  declareNames({"", "abc"});
  SavePacketRecord out = {};
  ASSERT_EQ(FLAG_packetWrite(&out), 1);
  // 4 + 12 (9 rounded up) + 12 (9 + 3).
  EXPECT_EQ(out.size, 28u);
  const uint8_t* d = static_cast<const uint8_t*>(out.data);
  // The packet opens with a 4-byte count, so the entries start at 4 and 16. In an entry the name
  // length is at offset 8 and the letters follow from 9, without a closing zero being counted.
  EXPECT_EQ(d[4 + 8], 0);
  EXPECT_EQ(d[16 + 8], 3);
  EXPECT_EQ(std::memcmp(d + 16 + 9, "abc", 3), 0);
  MEM_free(out.data);
}

// The reader must check all entries before it writes a flag. In the first three rows the entries
// of "a" and "b" are whole, so a reader that applied them on the way would leave 1 and 2 behind
// instead of 0.
TEST_F(Flags, APacketWhoseEntriesRunPastItsEndChangesNothing) {
  declareNames({"a", "b", "c"});
  PacketWriterFlags good;
  good.flags = {{FLAG_TYPE_INT, 1, "a"}, {FLAG_TYPE_INT, 2, "b"}, {FLAG_TYPE_INT, 3, "c"}};
  struct {
    const char* what;
    PacketWriterFlags packet;
  } rows[] = {{"last entry cut", good}, {"count too big", good}, {"name length lies", good}, {"no count", good}};
  // 37 bytes: the third entry starts at 28 and still has its length byte at 36, but its one letter
  // is missing.
  rows[0].packet.cutTo = 4 + 12 + 12 + 9;
  // Three entries fill 40 bytes, so the fourth one that is announced would begin exactly at the
  // end.
  rows[1].packet.statedCount = 4;
  // The third name claims 40 letters: 28 + 9 + 40 is 77, far past the 40 bytes the packet is cut
  // to.
  rows[2].packet.flags[2].statedLength = 40;
  rows[2].packet.cutTo = 4 + 12 + 12 + 12;
  // Three bytes cannot even hold the 4-byte count.
  rows[3].packet.cutTo = 3;
  for (auto& r : rows) {
    std::vector<uint8_t> bytes = PKTW_flags(r.packet);
    SaveRestoreRecord in = {SAVE_tag("FLAG"), bytes.data(), static_cast<uint32_t>(bytes.size()), 1, 0};
    // Each row is a load of its own: its line is written even where a row
    // before it wrote the same one (the debug output writes a line once).
    DEBUG_forgetOutput();
    testing::internal::CaptureStderr();
    // A broken packet still reports done, so it does not stop the load; the message and the
    // unchanged flags are its only traces.
    EXPECT_EQ(FLAG_packetRead(&in), SAVE_STATE_DONE) << r.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the flag packet's entries run past its end (" + std::to_string(bytes.size()) +
                        " bytes); the flags keep their values\n"),
              std::string::npos)
        << r.what << ": " << said;
    for (const char* n : {"a", "b", "c"}) EXPECT_EQ(FLAG_getValue(n), 0) << r.what << " " << n;
  }
  // The same entries inside the packet apply; the padding of the last entry
  // may be missing.
  good.cutTo = 4 + 12 + 12 + 10;
  std::vector<uint8_t> bytes = PKTW_flags(good);
  SaveRestoreRecord in = {SAVE_tag("FLAG"), bytes.data(), static_cast<uint32_t>(bytes.size()), 1, 0};
  FLAG_packetRead(&in);
  EXPECT_EQ(FLAG_getValue("c"), 3);
}

// A text given as a flag's default is no value: the event's line is named
// and the flag starts at 0.
TEST_F(Flags, ATextDefaultIsNamedWithTheEventsLineAndTakenAsZero) {
  // The text default is on the second line, which is the number expected in the message; the first
  // line is a correct create whose flag must come out with its 5.
  writeEvent("textdefault.se", "flag.create kills flagType#int 5 0\nflag.create title flagType#int \"high\" 0\n"
                               "flag.createEnd\n");
  testing::internal::CaptureStderr();
  ASSERT_GE(start("textdefault.se"), 0);
  update();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("SE ERROR: se/textdefault.se:2: flag.create: the flag \"title\" is given the text \"high\" as "
                      "its default; 0 is taken\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(FLAG_getValue("title"), 0);
  EXPECT_EQ(FLAG_getValue("kills"), 5);
}

// Slips in an event's flag commands, each named with the event's file and
// line and passed over: nothing ends the game, no flag is written that the
// line did not ask for, and the event goes on to its end.
TEST_F(Flags, SlipsInFlagCommandsAreNamedWithTheirLineAndPassedOver) {
  declare();
  // The member what has a default, so just the case of a flag created too late, which uses other
  // opening words, has to state its own.
  struct Case {
    const char* line;
    const char* said;  // after "<what>: se/arena.se:<line>: "
    const char* what = "SE ERROR";
  } const cases[] = {
      {"flag.set flag#lvlDone %who",
       "flag.set: argument 2 is an entity where a number or a word is wanted; the command is passed over"},
      {"flag.ifEqual flag#kills global.hero done",
       "flag.ifEqual: argument 2 is an entity where a number or a word is wanted; the command is passed over"},
      // A flag made after flags.se's flag.createEnd: the flag commands' own
      // error words, with the line.
      {"flag.create arenaWaves flagType#int 0 0",
       "flag.create: You can only create flags via flags.se (tried creating 'arenaWaves'); it is not made, and the "
       "event goes on",
       "SE FLAG ERROR"},
      {"flag.set 12 1", "flag.set: there is no flag 12 (the flags are 0 to 4); the command is passed over"},
      {"flag.set flag#lvlDone yes",
       "flag.set: the bool flag \"lvlDone\" takes an integer or the word TRUE or FALSE, not the word \"yes\"; the "
       "command is passed over"},
      {"flag.set flag#lvlDone 1;",
       "flag.set: the bool flag \"lvlDone\" takes an integer or the word TRUE or FALSE, not the word \"1;\"; the "
       "command is passed over"},
      {"flag.set flag#kills 2.5",
       "flag.set: the int flag \"kills\" takes an integer, not the float 2.5; the command is passed over"},
      {"flag.set flag#kills", "flag.set: no value is given for the int flag \"kills\"; the command is passed over"},
      {"flag.add flag#lvlDone 1",
       "flag.add: the bool flag \"lvlDone\" is not counted (set it with flag.set); the command is passed over"},
      {"flag.sub flag#kills yes",
       "flag.sub: the int flag \"kills\" takes an integer, not the word \"yes\"; the command is passed over"},
      {"flag.ifEqual flag#lvlDone 1 done",
       "flag.ifEqual: the bool flag \"lvlDone\" is never compared (test it with flag.ifTrue or flag.ifFalse); the "
       "command is passed over"},
      {"flag.ifgt flag#ratio 2.5 done",
       "flag.ifGreaterThan: the float flag \"ratio\" takes an integer to be compared with, not the float 2.5; the "
       "command is passed over"},
      {"flag.ifTrue flag#kills done",
       "flag.ifTrue: the int flag \"kills\" is no bool flag (compare it with flag.ifEqual and its kin); the command "
       "is passed over"},
  };
  std::string text = "[PARAMS] who:e\n";
  for (const Case& c : cases) text += std::string(c.line) + "\n";
  text += "note reached\ndone:\nnote end\n";
  writeEvent("arena.se", text);
  // The same entity serves twice, as the argument that fills %who and as the global that
  // global.hero names, so both ways of giving an entity by mistake are tried.
  SeArg hero = SE_argPointer('E', setest::entityOf(&setest::g_world.entities[0]));
  SE_addGlobal("hero", 'E', &hero);
  testing::internal::CaptureStderr();
  ASSERT_GE(start("arena.se", {hero}), 0);
  update();
  start("arena.se", {hero});
  update();
  const std::string said = testing::internal::GetCapturedStderr();
  std::string expected;
  for (size_t i = 0; i < std::size(cases); ++i)
    expected += std::string(cases[i].what) + ": se/arena.se:" + std::to_string(i + 2) + ": " + cases[i].said + "\n";
  // The whole output is compared, so a message too many, one missing or a wrong order fails as
  // well.
  EXPECT_EQ(said, expected) << "each once, though the event ran twice";
  // Both notes appear in both runs, so no slip ended the event and no jump was taken.
  EXPECT_EQ(notes(), (setest::Notes{"reached", "end", "reached", "end"}));
  EXPECT_EQ(FLAG_count(), 5);
  // Value against default covers all five flags at once: had any of the wrong lines written
  // something, its flag would differ.
  for (int32_t i = 0; i < FLAG_count(); ++i)
    EXPECT_EQ(FLAG_get(i)->value, FLAG_get(i)->defaultValue) << FLAG_get(i)->name;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
