/*
 * Drives IV_loadConfig and IV_saveConfig against a config.dat written by CONFIG_build, with fake
 * renderer and sound modules in place of the real ones. The fixture's reset installs getters that
 * answer from g_fake and setters that log what they are given, so a test can compare three things:
 * what was applied, what stderr said and what the file holds afterwards. A load takes the file's
 * values, keeps a module's own value where the file gives none or an unusable one, applies them in
 * table order and rewrites a file that differs. The setters do not feed back into g_fake, so the
 * getters go on giving the values a test put there. The last test drops the fakes and checks the
 * renderer's own calls.
 */
#include "game/main/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config_writer.h"
#include "game/game_fixture.h"
#include "game/main/prewindow.h"
#include "render/device/device.h"
#include "render/device/mipmapflag.h"
#include "render/device/options.h"
#include "shell/file/file.h"
#include "shell/input/input.h"
#include "shell/sound/sound.h"
#include "shell/sys/plat.h"
#include "streamfile.h"

namespace EMBER_TEST_FILE {

namespace {

// The order is that of the option table and of the records in the file. GAMMA stands at 0 and has
// its own getter and setter, so flag i of the modules belongs to key i + 1: FOG is key 4 and flag
// 3.
const char* const kRenderKeys[] = {"GAMMA", "BLOOM", "FEEDBCK", "DISTORT", "FOG", "BLOOD",
                                   "SPLAT", "SHADOW", "TDETAIL", "TLEVEL", "TCOMP"};
// Entry i is table row 12 + i and control i + 1, so I_TDOWN, at 5, is row 17 and control 6.
const char* const kBindingKeys[] = {"I_ATTK1", "I_ATTK2", "I_WALK",  "I_TLEFT", "I_TRGHT", "I_TDOWN", "I_PRIML",
                                    "I_SECNL", "I_ACTN",  "I_MAGIC", "I_SELCT", "I_START", "I_ZMIN",  "I_ZOUT"};

// The modules as the option rows see them: values to read, and what was
// applied.
struct FakeModules {
  float gamma = 0.8f;
  // Flag i starts as i + 2. The ten values differ from one another, so a value applied to the
  // wrong key shows up: FOG must come out as 5 and BLOOD as 6.
  int32_t flags[10] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  int32_t width = 800, height = 600;
  int32_t music = 70, fx = 40;
  std::vector<std::string> applied;
  // Empty unless a test fills it. With no modes to choose from, a screen size read from the file
  // sets nothing, which is why the other tests can write 800 x 600 freely.
  std::vector<HX_DISPLAYMODE> modes;
  std::vector<int32_t> modeSet;
} g_fake;

// The log keeps the order of the calls, and the tests rely on it: GAMMA is expected at the front,
// MUSIC last but one and SFX at the back.
void applied(const std::string& what) { g_fake.applied.push_back(what); }

float getGamma() { return g_fake.gamma; }
// std::to_string prints a float with six decimals, so 0.75 is logged as "GAMMA 0.750000". The
// value is logged and g_fake.gamma stays as it was.
void setGamma(float v) { applied("GAMMA " + std::to_string(v)); }
// The module table holds plain functions that take no index, so each flag needs a function of its
// own. The template argument carries the index instead.
template <int I>
int32_t getFlag() {
  return g_fake.flags[I];
}
template <int I>
void setFlag(int32_t v) {
  applied(std::string(kRenderKeys[I + 1]) + " " + std::to_string(v));
}
int32_t getWidth() { return g_fake.width; }
int32_t getHeight() { return g_fake.height; }
// The display stands at 640 x 480 while getWidth and getHeight answer 800 x 600. The two differ on
// purpose here: 800 x 600 is the value that goes into the file, 640 x 480 the size a requested
// mode is compared with.
void getDisplayMode(DisplayMode* out) {
  *out = {};
  out->width = 640;
  out->height = 480;
}
// Writes no more than max modes and returns how many were written, so the caller's array is not
// overrun when a test lists more.
int32_t enumModes(HX_DISPLAYMODE* out, int32_t max) {
  int32_t n = 0;
  for (const HX_DISPLAYMODE& m : g_fake.modes)
    if (n < max) out[n++] = m;
  return n;
}
// Mode changes go to their own list and not to the applied log, so the expected logs below hold no
// entry for SCRRES.
int32_t setMode(HX_DISPLAYMODE*, int32_t index) {
  g_fake.modeSet.push_back(index);
  return 1;
}
int32_t getMusic() { return g_fake.music; }
void setMusic(int32_t v) { applied("MUSIC " + std::to_string(v)); }
int32_t getFx() { return g_fake.fx; }
void setFx(int32_t v) { applied("SFX " + std::to_string(v)); }

int failing(OptionRow*, int32_t) { return 0; }

// The result of the read is not looked at: a file that is not there gives an empty vector, which
// the tests use as the sign that no file was made.
std::vector<uint8_t> readBack() {
  std::vector<uint8_t> bytes;
  TOOLS_readFile("config.dat", &bytes);
  return bytes;
}

class Options : public GameUp {
 protected:
  void SetUp() override {
    GameUp::SetUp();
    reset();
  }
  // Fresh fakes, value storage as at load (nothing read yet), the game's bindings.
  static void reset() {
    // A fresh object also empties the applied log and the mode lists. A test that changes g_fake
    // before calling reset loses those changes.
    g_fake = FakeModules();
    GameOptionModules m = {};
    m.getGamma = getGamma;
    m.setGamma = setGamma;
    // The index in the table and the template argument must agree. A mismatch would pair one
    // flag's value with another flag's key in the log.
    m.getFlag[0] = getFlag<0>, m.getFlag[1] = getFlag<1>, m.getFlag[2] = getFlag<2>, m.getFlag[3] = getFlag<3>;
    m.getFlag[4] = getFlag<4>, m.getFlag[5] = getFlag<5>, m.getFlag[6] = getFlag<6>, m.getFlag[7] = getFlag<7>;
    m.getFlag[8] = getFlag<8>, m.getFlag[9] = getFlag<9>;
    m.setFlag[0] = setFlag<0>, m.setFlag[1] = setFlag<1>, m.setFlag[2] = setFlag<2>, m.setFlag[3] = setFlag<3>;
    m.setFlag[4] = setFlag<4>, m.setFlag[5] = setFlag<5>, m.setFlag[6] = setFlag<6>, m.setFlag[7] = setFlag<7>;
    m.setFlag[8] = setFlag<8>, m.setFlag[9] = setFlag<9>;
    m.getWidth = getWidth;
    m.getHeight = getHeight;
    m.getDisplayMode = getDisplayMode;
    m.enumDisplayModes = enumModes;
    m.setDisplayMode = setMode;
    m.getMusicVolume = getMusic;
    m.setMusicVolume = setMusic;
    m.getFxVolume = getFx;
    m.setFxVolume = setFx;
    IV_setOptionModules(&m);
    // The value storage belongs to the table, which outlives a test, so values loaded by an
    // earlier test or case would still be there. Custom rows, the bindings among them, are
    // skipped; the bindings are put back by INPUT_setBindings below.
    for (int i = 0; i < OPTION_ROWS; ++i)
      if (!IV_getOptionTable()[i].custom) std::memset(IV_getOptionTable()[i].storage, 0, 4);
    INPUT_setBindings(IV_getDefaultBindings());
  }
  // The fakes are taken out before the base fixture ends the game, so nothing run during its
  // shutdown can land in the log.
  void TearDown() override {
    IV_setOptionModules(nullptr);
    GameUp::TearDown();
  }

  // The records the file holds after a load from these modules, in table order.
  static std::vector<ConfigRecord> moduleRecords() {
    // Places in the list equal table rows, so tests replace a record by its number: 0 is GAMMA, 11
    // SCRRES, 12 to 25 the bindings, 26 MUSIC and 27 SFX. The values are read from g_fake at the
    // time of the call, so change the fakes first.
    std::vector<ConfigRecord> r;
    r.push_back({"GAMMA", CONFIG_float(g_fake.gamma)});
    for (int i = 0; i < 10; ++i) r.push_back({kRenderKeys[i + 1], CONFIG_word(g_fake.flags[i])});
    r.push_back({"SCRRES", CONFIG_screenSize(800, 600)});
    ControlBinding* b = IV_getDefaultBindings();
    for (int i = 0; i < 14; ++i) r.push_back({kBindingKeys[i], CONFIG_binding(b[i].data)});
    r.push_back({"MUSIC", CONFIG_word(g_fake.music)});
    r.push_back({"SFX", CONFIG_word(g_fake.fx)});
    return r;
  }
};

TEST_F(Options, TableRowsInFileOrder) {
  const OptionRow* t = IV_getOptionTable();
  // The comparison stops after 8 characters, the width of a key in a record, so a key that fills
  // its field without a terminator is not read past its end.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(std::string(t[i].key, strnlen(t[i].key, 8)), kRenderKeys[i]);
  EXPECT_STREQ(t[11].key, "SCRRES");
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(std::string(t[12 + i].key, strnlen(t[12 + i].key, 8)), kBindingKeys[i]);
    EXPECT_EQ(t[12 + i].custom, 1);
    // 36 bytes are the nine 32-bit words of a ControlBindingData.
    EXPECT_EQ(t[12 + i].length, 36);
    EXPECT_EQ(t[12 + i].control, i + 1);
  }
  EXPECT_STREQ(t[26].key, "MUSIC");
  EXPECT_STREQ(t[27].key, "SFX");
}

TEST_F(Options, WithoutAFileTheModulesValuesAreWritten) {
  ASSERT_EQ(IV_loadConfig(), 1);
  std::vector<uint8_t> file = readBack();
  // A record is an 8-byte key, a 4-byte length and the value. Twelve rows of 16 bytes make 192,
  // fourteen bindings of 48 make 672 and the two volumes make 32: 896 in all. Other tests use the
  // same sum to see that a file was written in full.
  EXPECT_EQ(file.size(), 896u);
  EXPECT_EQ(file, CONFIG_build(moduleRecords()));
  // Without a file the values come from the modules themselves, so there is nothing to hand back
  // to them.
  EXPECT_TRUE(g_fake.applied.empty());
  // The snapshot holds the renderer's values.
  EXPECT_FLOAT_EQ(IV_getOptionSnapshot()->gamma, 0.8f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(IV_getOptionSnapshot()->flags[i], g_fake.flags[i]);
}

TEST_F(Options, AFileWithOnlyGammaKeepsTheModulesValuesForTheRest) {
  // As when there is no file: the rows it lacks keep what the modules hold.
  ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build({{"GAMMA", CONFIG_float(0.75f)}})), 1);
  ASSERT_EQ(IV_loadConfig(), 1);
  // Once a file exists, even the rows it lacks are applied, with the values the modules gave.
  // Thirteen entries appear, not twenty-eight, because the screen size and the bindings do not
  // pass through the log.
  const std::vector<std::string> expected = {
      "GAMMA 0.750000", "BLOOM 2", "FEEDBCK 3", "DISTORT 4", "FOG 5",  "BLOOD 6",  "SPLAT 7",
      "SHADOW 8",       "TDETAIL 9", "TLEVEL 10", "TCOMP 11", "MUSIC 70", "SFX 40",
  };
  EXPECT_EQ(g_fake.applied, expected);
  // Rewritten with every key.
  EXPECT_EQ(readBack().size(), 896u);
}

TEST_F(Options, AFileCutAfterTheGammaRowKeepsGammaAndFullVolume) {
  g_fake.music = g_fake.fx = 100;  // the sound module's own volumes
  std::vector<ConfigRecord> records = moduleRecords();
  records[0] = {"GAMMA", CONFIG_float(0.3f)};
  // Both volumes are 0 in the part of the file that is cut off. If the load took anything from
  // beyond the cut, or took a missing value as zero, the log would show 0 where 100 is expected.
  records[26] = {"MUSIC", CONFIG_word(0)};
  records[27] = {"SFX", CONFIG_word(0)};
  for (int64_t cut : {16, 16 + 5, 16 + 12 + 2}) {  // after the row, in the next key, in its value
    SCOPED_TRACE(cut);
    g_fake.applied.clear();
    ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build(records, cut)), 1);
    ASSERT_EQ(IV_loadConfig(), 1);
    ASSERT_FALSE(g_fake.applied.empty());
    EXPECT_EQ(g_fake.applied.front(), "GAMMA 0.300000");
    EXPECT_EQ(g_fake.applied[g_fake.applied.size() - 2], "MUSIC 100");
    EXPECT_EQ(g_fake.applied.back(), "SFX 100");
    // The rewritten file joins both sources: gamma 0.3 from the record before the cut, the rest
    // from the modules, including the volumes of 100.
    std::vector<ConfigRecord> rewritten = moduleRecords();
    rewritten[0] = {"GAMMA", CONFIG_float(0.3f)};
    EXPECT_EQ(readBack(), CONFIG_build(rewritten));
  }
}

// Answers "fail" for one operation: its kind and its count.
int g_failKind = 0;
uint32_t g_failCount = 0;
// Called by the file layer before an operation; a nonzero answer makes that operation fail. Kind
// and count must both match, so the other steps of the same save go through.
int failOne(int operation, uint32_t count) { return operation == g_failKind && count == g_failCount; }

TEST_F(Options, AFailedRewriteLeavesThePreviousFileWhole) {
  // The file is one write, one flush and one rename: each failing in turn
  // (a full disk, a broken one) leaves the previous file as it was.
  std::vector<ConfigRecord> records = moduleRecords();
  // The old file says 12 and the modules say 70, so the old and the new contents differ and a
  // replaced file cannot pass for the previous one.
  records[26] = {"MUSIC", CONFIG_word(12)};
  const std::vector<uint8_t> previous = CONFIG_build(records);
  const struct {
    const char* what;
    int kind;
    uint32_t count;
  } cases[] = {
      {"the disk is full: the write fails", FILE_OP_WRITE, 1},
      {"the flush fails", FILE_OP_FLUSH, 1},
      {"the rename fails", FILE_OP_RENAME, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(TOOLS_writeFile("config.dat", previous), 1);
    g_failKind = c.kind;
    g_failCount = c.count;
    // Set after the previous file has been written, and taken out before it is read back, so that
    // the fault hits the save and not the test's own file work.
    FILE_setFaultHook(failOne);
    testing::internal::CaptureStderr();
    EXPECT_EQ(IV_saveConfig(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    FILE_setFaultHook(nullptr);
    EXPECT_EQ(readBack(), previous);
    EXPECT_FALSE(FILE_exists("~config.tmp"));
    EXPECT_EQ(said, "config.dat not written: a write, the flush or the rename failed; the previous file stays\n");
  }
  // A temporary file that cannot be made.
  ASSERT_EQ(FILE_createDir("~config.tmp"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(IV_saveConfig(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "config.dat not written: the temporary file \"~config.tmp\" cannot be made; the previous file stays\n");
  EXPECT_EQ(readBack(), previous);
  ASSERT_EQ(FILE_removeDir("~config.tmp"), 1);
  // Nothing in the way: the new file replaces the old.
  EXPECT_EQ(IV_saveConfig(), 1);
  EXPECT_EQ(readBack(), CONFIG_build(moduleRecords()));
  EXPECT_FALSE(FILE_exists("~config.tmp"));
}

// Reads a file and answers what was applied of the given keys.
struct ReadCase {
  const char* title;
  std::vector<ConfigRecord> records;
  // The length in bytes the built file is cut to; -1 leaves it whole.
  int64_t truncateAt;
  std::vector<std::string> expected;  // the applied values of GAMMA, BLOOM, FOG, SFX
  const char* says = nullptr;  // the line naming a damaged file, or none at all
};

TEST_F(Options, RecordsReadOneByOne) {
  // Nine bytes for a four-byte option. BLOOM follows directly, so its 0 is found only if the
  // reader moves on by the record's length and not by the size of the option.
  std::vector<uint8_t> longGamma = CONFIG_float(0.25f);
  longGamma.insert(longGamma.end(), {9, 9, 9, 9, 9});
  // The expected lists are in table order, whatever the order in the file. Offsets count from the
  // start of the file to the damaged record: a cut at 30 leaves BLOOM whole (16 bytes) and FOG
  // with its header and 2 of its 4 value bytes, so offset 16 is named and FOG keeps 5. With the
  // length 0xfffffff0 the value starts at 44, and a 32-bit sum would wrap round to 28, which looks
  // like a place inside the file.
  const ReadCase cases[] = {
      {"an overlong value: the excess skipped",
       {{"GAMMA", longGamma}, {"BLOOM", CONFIG_word(0)}},
       -1,
       {"GAMMA 0.250000", "BLOOM 0", "FOG 5", "SFX 40"}},
      {"a lower-case key",
       {{"gamma", CONFIG_float(0.25f)}, {"Fog", CONFIG_word(0)}},
       -1,
       {"GAMMA 0.250000", "BLOOM 2", "FOG 0", "SFX 40"}},
      {"an unknown key is skipped by its length",
       {{"WIBBLE", {1, 2, 3, 4, 5, 6, 7}}, {"SFX", CONFIG_word(55)}},
       -1,
       {"GAMMA 0.800000", "BLOOM 2", "FOG 5", "SFX 55"}},
      {"a short value fills the start of its word",
       {{"SFX", {20}}},
       -1,
       {"GAMMA 0.800000", "BLOOM 2", "FOG 5", "SFX 20"}},
      {"a cut record ends the read; what was read stays",
       {{"BLOOM", CONFIG_word(0)}, {"FOG", CONFIG_word(0)}, {"SFX", CONFIG_word(3)}},
       12 + 4 + 12 + 2,
       {"GAMMA 0.800000", "BLOOM 0", "FOG 5", "SFX 40"},
       "options file \"config.dat\" damaged at offset 16: a record's length passes the end of the file; the options "
       "from there on keep the values in use, and the file is written anew\n"},
      {"a cut key ends the read",
       {{"BLOOM", CONFIG_word(0)}, {"FOG", CONFIG_word(0)}, {"SFX", CONFIG_word(3)}},
       32 + 5,
       {"GAMMA 0.800000", "BLOOM 0", "FOG 0", "SFX 40"},
       "options file \"config.dat\" damaged at offset 32: the file ends inside a record;"},
      {"a length past the end of the file ends the read",
       {{"BLOOM", CONFIG_word(0)}, {"FOG", CONFIG_word(0)}, {"WIBBLE", CONFIG_word(1), 0xfffffff0},
        {"SFX", CONFIG_word(3)}},
       -1,
       {"GAMMA 0.800000", "BLOOM 0", "FOG 0", "SFX 40"},
       "options file \"config.dat\" damaged at offset 32: a record's length passes the end of the file;"},
      {"an empty file", {}, -1, {"GAMMA 0.800000", "BLOOM 2", "FOG 5", "SFX 40"},
       "options file \"config.dat\" damaged at offset 0: the file is empty;"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Without this, the value storage and the log of one case would carry over into the next.
    reset();
    ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build(c.records, c.truncateAt)), 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(IV_loadConfig(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    // Some cases give just the beginning of the line, hence the substring. Where no damage is
    // expected, stderr must not mention the file at all.
    if (c.says)
      EXPECT_THAT(said, testing::HasSubstr(c.says));
    else
      EXPECT_THAT(said, testing::Not(testing::HasSubstr("config.dat")));
    std::vector<std::string> got;
    // rfind with position 0 is a test for a prefix. The four keys are spread over the table, so
    // they show both what was read before the damage and what was kept after it.
    for (const std::string& a : g_fake.applied)
      if (a.rfind("GAMMA", 0) == 0 || a.rfind("BLOOM", 0) == 0 || a.rfind("FOG", 0) == 0 || a.rfind("SFX", 0) == 0)
        got.push_back(a);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(readBack().size(), 896u);
  }
}

TEST_F(Options, BindingRecords) {
  ControlBindingData mine = {1, 0x4000, 7, 1, 0x80, 0x1e, 0, 0, 0};
  std::vector<uint8_t> longer = CONFIG_binding(mine);
  // Forty bytes for a value of 36: the last four must be skipped, or the next key would be looked
  // for in the wrong place.
  longer.insert(longer.end(), {0xee, 0xee, 0xee, 0xee});
  std::vector<uint8_t> shorter = CONFIG_binding(mine);
  // Eight bytes cover the first two of the nine words. The other seven must keep the default
  // binding's values, and the MUSIC record behind it must still be found.
  shorter.resize(8);  // only pad on and pad mask
  ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build({{"I_ATTK1", longer},
                                                        {"I_start", shorter},
                                                        {"MUSIC", CONFIG_word(12)}})),
            1);
  ASSERT_EQ(IV_loadConfig(), 1);
  const ControlBinding* active = INPUT_getBindings();
  EXPECT_EQ(std::memcmp(&active[0].data, &mine, sizeof mine), 0);
  EXPECT_EQ(active[11].id, 12);
  EXPECT_EQ(active[11].data.padMask, 0x4000);
  EXPECT_EQ(active[11].data.padButton, 9);  // the rest of the record was not there
  EXPECT_EQ(active[11].data.keyCode, 0x35);
  EXPECT_EQ(g_fake.applied.back(), "SFX 40");
  EXPECT_EQ(g_fake.applied[g_fake.applied.size() - 2], "MUSIC 12");
}

// A binding record no binding can hold (a mask of several bits presses
// several buttons at once and the menus stop answering; a code past the
// keys or buttons there are) is named, and that binding takes its default;
// the other records keep what the file says, and the file is written anew
// with the default.
TEST_F(Options, BindingRecordsNoBindingCanHoldTakeTheirDefault) {
  const ControlBindingData kept = {1, 0x4000, 7, 1, 0x80, 0x1e, 0, 0, 0};  // I_ATTK1, from the file
  const ControlBinding* defaults = IV_getDefaultBindings();
  // A copy of the default, used both as the base for the bad record and as the expected result.
  const ControlBindingData turnDown = defaults[5].data;  // I_TDOWN, control 6
  struct Case {
    const char* title;
    // A pointer to member lets one loop put the value into whichever word the case names, leaving
    // the other eight at their defaults.
    int32_t ControlBindingData::*word;
    int32_t value;
    const char* says;  // after "binding 6 (I_TDOWN) at offset 64: "; null: kept
  };
  // Masks may have no bit or one bit, and the top bit counts as one although the signed value is
  // then negative. Codes are checked against a range with both ends allowed: 255 passes, 256 and
  // -1 do not. The message shows masks in hexadecimal without a sign, so -1 reads 0xffffffff, and
  // codes as signed decimals.
  const Case cases[] = {
      {"a mask of one bit", &ControlBindingData::padMask, 0x40, nullptr},
      {"no mask", &ControlBindingData::keyMask, 0, nullptr},
      {"the top bit alone", &ControlBindingData::mouseMask, static_cast<int32_t>(0x80000000u), nullptr},
      {"the last scan code", &ControlBindingData::keyCode, 255, nullptr},
      {"pad mask of several bits", &ControlBindingData::padMask, 0xf7, "the pad mask 0xf7 sets more than one bit"},
      {"key mask of two bits", &ControlBindingData::keyMask, 0x8008, "the key mask 0x8008 sets more than one bit"},
      {"mouse mask of every bit", &ControlBindingData::mouseMask, -1, "the mouse mask 0xffffffff sets more than one bit"},
      {"scan code past the keys", &ControlBindingData::keyCode, 256, "the scan code 256 is not one of 0 to 255"},
      {"negative scan code", &ControlBindingData::keyCode, -1, "the scan code -1 is not one of 0 to 255"},
      {"pad button past a controller's", &ControlBindingData::padButton, 32,
       "the pad button 32 is not one of 0 to 31"},
      {"mouse button past the middle", &ControlBindingData::mouseButton, 3,
       "the mouse button 3 is not one of 0 to 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    reset();
    ControlBindingData inFile = turnDown;
    inFile.*c.word = c.value;
    // GAMMA takes 16 bytes and I_ATTK1 takes 48, so I_TDOWN starts at 64, the offset in the
    // message. The good records on either side show that one refused binding does not end the
    // read.
    ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build({{"GAMMA", CONFIG_float(0.5f)},
                                                          {"I_ATTK1", CONFIG_binding(kept)},
                                                          {"I_TDOWN", CONFIG_binding(inFile)},
                                                          {"MUSIC", CONFIG_word(12)}})),
              1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(IV_loadConfig(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    const ControlBinding* active = INPUT_getBindings();
    EXPECT_EQ(std::memcmp(&active[0].data, &kept, sizeof kept), 0);
    ASSERT_EQ(active[5].id, 6);
    const ControlBindingData& expected = c.says ? turnDown : inFile;
    EXPECT_EQ(std::memcmp(&active[5].data, &expected, sizeof expected), 0);
    EXPECT_EQ(said, c.says ? std::string("options file \"config.dat\": binding 6 (I_TDOWN) at offset 64: ") + c.says +
                                 "; it takes its default\n"
                           : "");
    EXPECT_EQ(g_fake.applied.front(), "GAMMA 0.500000");
    EXPECT_EQ(g_fake.applied[g_fake.applied.size() - 2], "MUSIC 12");
    // Written anew: the default in place of the record that could not be
    // held, the file's own values elsewhere.
    const std::vector<uint8_t> file = readBack();
    ASSERT_EQ(file.size(), 896u);
    // The bindings start at 192 in the full file and take 48 bytes each; the 12 skipped bytes are
    // the key and the length. The offset differs from the 64 above because the rewritten file
    // holds the rows that were missing.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 192 + 5 * 48 + 12, file.begin() + 192 + 6 * 48),
              CONFIG_binding(expected));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 192 + 12, file.begin() + 192 + 48), CONFIG_binding(kept));
  }
}

// The file a whole game writes, one byte flipped: the first mask of the
// turn-down record goes from 0x08 to 0xf7. The binding is named and takes
// its default; the menus then answer the pad as before.
TEST_F(Options, AFlippedByteInTheTurnDownRecordsMaskIsNamed) {
  std::vector<uint8_t> bytes = CONFIG_build(moduleRecords());
  // I_TDOWN starts at 192 + 5 * 48 = 432. Its 12 header bytes and the first word, 4 bytes, put the
  // low byte of the pad mask at 448. The check stops the test if the layout or the default mask
  // changes, before the wrong byte is altered.
  ASSERT_EQ(bytes[448], 0x08);
  bytes[448] = 0xf7;
  ASSERT_EQ(TOOLS_writeFile("config.dat", bytes), 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(IV_loadConfig(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "options file \"config.dat\": binding 6 (I_TDOWN) at offset 432: the pad mask 0xf7 sets more than one "
            "bit; it takes its default\n");
  EXPECT_EQ(INPUT_getBindings()[5].data.padMask, 0x8);
  EXPECT_EQ(readBack(), CONFIG_build(moduleRecords()));
}

TEST_F(Options, AFailingHandlerStopsWithoutRewriting) {
  const std::vector<uint8_t> original = CONFIG_build({{"FOG", CONFIG_word(0)}});
  OptionRow* t = IV_getOptionTable();
  // The table is shared with the other tests, so the handler must go back at the end, or later
  // loads in the same process would fail at BLOOD.
  OptionHandler saved = t[5].handler;
  t[5].handler = failing;
  ASSERT_EQ(TOOLS_writeFile("config.dat", original), 1);
  EXPECT_EQ(IV_loadConfig(), 0);
  EXPECT_EQ(readBack(), original);
  // Rows are handled in order and the first failure ends the load, so five values had already been
  // applied and are not undone.
  EXPECT_EQ(g_fake.applied.size(), 5u);  // GAMMA to FOG, then BLOOD failed
  // Without a file: no file is made.
  std::remove("config.dat");
  EXPECT_EQ(IV_loadConfig(), 0);
  EXPECT_TRUE(readBack().empty());
  // Saving goes through the same handlers, so it fails here too, and before a file appears.
  EXPECT_EQ(IV_saveConfig(), 0);
  EXPECT_TRUE(readBack().empty());
  t[5].handler = saved;
}

TEST_F(Options, WriterLoadAndSaveRoundTrip) {
  g_fake.gamma = 0.3f;
  std::vector<ConfigRecord> records = moduleRecords();
  // Puts gamma back to 0.8 in the modules, so the 0.3 in the file and in the records is the one
  // that has to survive the load.
  g_fake = FakeModules();
  const std::vector<uint8_t> bytes = CONFIG_build(records);
  ASSERT_EQ(TOOLS_writeFile("config.dat", bytes), 1);
  ASSERT_EQ(IV_loadConfig(), 1);
  EXPECT_EQ(readBack(), bytes);
  // Saving reads the modules again: the fakes now give the same values.
  g_fake.gamma = 0.3f;
  std::remove("config.dat");
  ASSERT_EQ(IV_saveConfig(), 1);
  EXPECT_EQ(readBack(), bytes);
}

// Notes every write, flush and rename the file layer is asked for.
std::vector<int> g_fileOps;
// Answering 0 lets the operation go ahead, so the load behaves as it would without the hook.
int noteOp(int operation, uint32_t) {
  g_fileOps.push_back(operation);
  return 0;
}

TEST_F(Options, AtStartUpOnlyAFileThatDiffersIsRewritten) {
  const std::vector<uint8_t> bytes = CONFIG_build(moduleRecords());
  // Cut by one byte, the file ends inside the value of SFX. That record is refused as a whole and
  // SFX keeps the module's 40, the same value the full file held, so both cases must end with
  // equal bytes.
  const struct {
    const char* title;
    int64_t cutAt;  // -1: whole
    bool rewritten;
  } cases[] = {
      {"the very bytes: left alone", -1, false},
      {"one byte short: rewritten", static_cast<int64_t>(bytes.size()) - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build(moduleRecords(), c.cutAt)), 1);
    g_fileOps.clear();
    // Set after the test has written its own file; otherwise that write would be noted and the
    // first case would fail.
    FILE_setFaultHook(noteOp);
    ASSERT_EQ(IV_loadConfig(), 1);
    FILE_setFaultHook(nullptr);
    EXPECT_EQ(!g_fileOps.empty(), c.rewritten);
    EXPECT_EQ(readBack(), bytes);
  }
}

TEST_F(Options, ScreenSizeChoosesTheFirstMatchingMode) {
  const struct {
    const char* title;
    uint16_t width, height;
    std::vector<int32_t> set;
  } cases[] = {
      {"the first mode of that size", 800, 600, {1}},
      {"the current size: no change", 640, 480, {}},
      {"no such mode", 1024, 768, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Two modes have 800 x 600, at 1 and 2, with 16 and 32 bits. The expected 1 shows that the
    // search stops at the first match and does not prefer the deeper one.
    g_fake.modes = {{640, 480, 32, 0, 0}, {800, 600, 16, 0, 1}, {800, 600, 32, 0, 2}};
    g_fake.modeSet.clear();
    ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build({{"SCRRES", CONFIG_screenSize(c.width, c.height)}})), 1);
    ASSERT_EQ(IV_loadConfig(), 1);
    EXPECT_EQ(g_fake.modeSet, c.set);
  }
}

// A gamma that is no number from 0 to 1, or a screen size without a width or
// a height, is named with its record's offset and refused: the option keeps
// the value in use, which the rewritten file holds. Values in range say
// nothing.
TEST_F(Options, ValuesNoOptionCanTakeAreNamedAndTheValueInUseKept) {
  // A NaN compares false with any number, so it must be refused by asking whether the value lies
  // within 0 to 1, not whether it lies outside. The height 0xffff is read as a signed 16-bit value
  // and becomes -1. Both ends of the gamma range, 0 and 1, are accepted.
  const struct {
    const char* title;
    std::vector<uint8_t> gamma, size;
    const char* says;          // the whole of stderr, "" for nothing
    bool gammaKept, sizeKept;  // the value in use kept
  } cases[] = {
      {"a gamma that is not a number", CONFIG_float(std::nanf("")), CONFIG_screenSize(800, 600),
       "options file \"config.dat\": GAMMA at offset 0: the gamma nan is not a number from 0 to 1; it keeps the "
       "value in use\n",
       true, false},
      {"a gamma past 1", CONFIG_float(7.5f), CONFIG_screenSize(800, 600),
       "options file \"config.dat\": GAMMA at offset 0: the gamma 7.5 is not a number from 0 to 1; it keeps the "
       "value in use\n",
       true, false},
      {"a screen of 0 x 0", CONFIG_float(0.25f), CONFIG_screenSize(0, 0),
       "options file \"config.dat\": SCRRES at offset 16: the screen size 0 x 0 has no area; it keeps the value in "
       "use\n",
       false, true},
      {"a screen of no height", CONFIG_float(1.0f), CONFIG_screenSize(800, 0xffff),
       "options file \"config.dat\": SCRRES at offset 16: the screen size 800 x -1 has no area; it keeps the value "
       "in use\n",
       false, true},
      {"values in range", CONFIG_float(0.0f), CONFIG_screenSize(800, 600), "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    g_fake.applied.clear();
    ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build({{"GAMMA", c.gamma}, {"SCRRES", c.size}})), 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(IV_loadConfig(), 1);
    EXPECT_EQ(c.says, testing::internal::GetCapturedStderr());
    ASSERT_FALSE(g_fake.applied.empty());
    float gamma = 0.0f;
    // The case holds gamma as bytes, so it is copied back into a float to form the text the setter
    // would have logged.
    std::memcpy(&gamma, c.gamma.data(), sizeof gamma);
    EXPECT_EQ("GAMMA " + std::to_string(c.gammaKept ? g_fake.gamma : gamma), g_fake.applied.front());
    // The file written anew holds the values in use.
    std::vector<ConfigRecord> rewritten = moduleRecords();
    if (!c.gammaKept) rewritten[0] = {"GAMMA", c.gamma};
    if (!c.sizeKept) rewritten[11] = {"SCRRES", c.size};
    EXPECT_EQ(readBack(), CONFIG_build(rewritten));
  }
}

TEST_F(Options, OptionsRecord) {
  SOUND_setMusicVolume(60);
  SOUND_setFxVolume(30);
  // Starts with values that differ from the defaults, so the checks show that the volumes come
  // from the sound module and that optionFlags is cleared, not left at 5.
  GameOptions o = {0x10, 5, 0, 0};
  IV_defaultOptions(&o);
  EXPECT_EQ(o.musicVolume, SOUND_getMusicVolume());
  EXPECT_EQ(o.fxVolume, SOUND_getFxVolume());
  EXPECT_EQ(o.flags & GAMEOPT_VIBRATION, GAMEOPT_VIBRATION);
  EXPECT_EQ(o.optionFlags, 0u);

  GameOptions chosen = {0, 0x7, 20, 90};
  IV_applyOptions(&chosen);
  EXPECT_EQ(IV_appliedOptions.musicVolume, 20);
  EXPECT_EQ(IV_appliedOptions.fxVolume, 90);
  EXPECT_EQ(IV_appliedOptions.flags, 0u);
  // Vibration is set beforehand and must be cleared, since the options applied above have it off.
  // The bits of 0xf0 show that this one bit is replaced and not the whole word.
  GameOptions out = {0xf0 | GAMEOPT_VIBRATION, 0, 0, 0};
  IV_getOptions(&out);
  EXPECT_EQ(out.flags, 0xf0u);  // vibration off, other bits kept
  EXPECT_EQ(out.optionFlags, 0x7u);
  EXPECT_EQ(out.musicVolume, 20);
  EXPECT_EQ(out.fxVolume, 90);
}

}  // namespace

namespace {

// With the renderer's own option calls: BLOOD is its palette-variant flag.
TEST_F(Options, TheRendererTakesTheValues) {
  // With null in place of the fakes, the option rows call the renderer and the sound module
  // directly.
  IV_setOptionModules(nullptr);
  ASSERT_EQ(TOOLS_writeFile("config.dat", CONFIG_build({{"GAMMA", CONFIG_float(0.625f)},
                                                        {"BLOOD", CONFIG_word(0)},
                                                        {"TDETAIL", CONFIG_word(2)}})),
            1);
  ASSERT_EQ(IV_loadConfig(), 1);
  // 0.625 is exact in binary, so the values can be compared without a tolerance.
  EXPECT_EQ(HX_getGamma(), 0.625f);
  EXPECT_EQ(HX_getMipmapsEnabled(), 0);
  EXPECT_EQ(HX_getPaletteVariantsEnabled(), 0);
  EXPECT_EQ(HX_getTextureDetail(), 2);
  EXPECT_EQ(HX_getFogEnabled(), 1);
  // Flag 7 is TDETAIL, key 8 in the list of render keys.
  EXPECT_EQ(IV_getOptionSnapshot()->flags[7], 2);
  // The mipmap call and the palette-variant query work on one flag: BLOOD 0 turned both off above,
  // and switching mipmaps on brings the other back as well.
  HX_setMipmapsEnabled(1);
  EXPECT_EQ(HX_getPaletteVariantsEnabled(), 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
