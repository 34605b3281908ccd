// The save flow over the real save system in a temporary folder (the
// overlays recorded): the start-up check of an empty folder, a save through
// state 17 that the save system's own check accepts, and a load through
// state 18 that hands the packets back. The passing start's slot check:
// a folder that never held slots is formatted and its first slot made
// ready for the autosave that follows; a first slot holding a game or
// damaged is left as it is; an autosave that takes the flow over ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/save/passingcheck.h"
#include "frontend/save/saveflow.h"
#include "frontend/util/autosave.h"
#include "frontend/util/util.h"
#include "game/main/gamestate.h"
#include "platform/clock.h"
#include "shell/file/env.h"
#include "world/save_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<std::string>* g_diskShown = nullptr;

void diskShow(const char* name) { g_diskShown->push_back(std::string("show ") + (name ? name : "none")); }
void diskText(const char16_t* text) {
  std::string s = "text ";
  for (; text && *text; ++text) s += static_cast<char>(*text);
  g_diskShown->push_back(s);
}
void diskButtons(const char16_t*, const char16_t*) {}
const char16_t* diskString(int32_t id) {
  static std::u16string text;
  text.clear();
  for (char c : std::to_string(id)) text += static_cast<char16_t>(c);
  return text.c_str();
}
int32_t diskMenu(int32_t) { return 0; }
void diskNothing() {}

// The save flow forwards the finished commands as the game's callback does.
void diskDone(const SaveCommand* c) {
  savetest::commandDone(c);
  SAVEUI_commandDone(c);
}

class SaveFlowOnDisk : public savetest::SaveFixture {
 protected:
  void SetUp() override {
    SaveFixture::SetUp();
    if (HasFatalFailure()) return;
    g_diskShown = &shown_;
    SaveUiCalls calls = {};
    calls.makeGlobalFolder = diskNothing;
    calls.showOverlay = diskShow;
    calls.setText = diskText;
    calls.setButtons = diskButtons;
    calls.getString = diskString;
    calls.menuInput = diskMenu;
    calls.pauseSounds = diskNothing;
    calls.resumeSounds = diskNothing;
    SAVEUI_setCalls(&calls);
    SAVEUI_setHooks(nullptr);
    SAVEUI_clear();
    savedState_ = IV_mainState;
    SaveConfig c = config();
    c.commandDone = diskDone;
    start(3, c);
    SAVEUI_enter(nullptr);
  }
  void TearDown() override {
    SAVEUI_exit(nullptr);
    SAVEUI_clear();
    SAVEUI_setCalls(nullptr);
    IV_mainState = savedState_;
    g_diskShown = nullptr;
    SaveFixture::TearDown();
  }
  // Runs the flow a frame at a time (an eighth of a second each, the save
  // queue served at the frame sync) until it ends; answers the first button
  // of any message that waits for one. The states it went through.
  std::vector<int32_t> runFlow(int32_t limit = 4000) {
    std::vector<int32_t> states = {SAVEUI_getState()};
    for (int32_t n = 0; n < limit && SAVEUI_getState() != SAVEUI_NO_STATE; ++n) {
      PF_clockAdvance(125);
      SAVEUI_update(nullptr, 0);
      if (SAVEUI_getState() == 12) SAVEUI_answer(1);
      frame();
      if (SAVEUI_getState() != states.back()) states.push_back(SAVEUI_getState());
    }
    return states;
  }

  // Steps the passing start's slot check as the frame sync does, a frame
  // an eighth of a second long, until it ends; the flow's states it went
  // through.
  static std::vector<int32_t> runPassingCheck(int32_t limit = 4000) {
    std::vector<int32_t> states = {SAVEUI_getState()};
    for (int32_t n = 0; n < limit && SAVEUI_passingCheckRunning(); ++n) {
      PF_clockAdvance(125);
      SAVEUI_passingCheckStep();
      frame();
      if (SAVEUI_getState() != states.back()) states.push_back(SAVEUI_getState());
    }
    return states;
  }

  std::vector<std::string> shown_;
  GameMainState savedState_ = {};
};

TEST_F(SaveFlowOnDisk, TheStartUpCheckOfAnEmptyFolderShowsOnlyItsNotice) {
  SAVEUI_startCheck();
  EXPECT_EQ(runFlow(), (std::vector<int32_t>{0, 12, SAVEUI_NO_STATE}));
  EXPECT_EQ(shown_, (std::vector<std::string>{"show noinput", "text 70", "show none", "show ok", "text 457",
                                              "show none"}));
  EXPECT_EQ(SAVE_getStatus()->devicePresent, 1);
}

TEST_F(SaveFlowOnDisk, ASaveThroughTheFlowIsAcceptedByTheCheckAndLoadsBack) {
  formatAll();
  savetest::SaveFixture::givePackets();
  SAVEUI_setOperation(0, 0);
  SAVEUI_setState(17);
  EXPECT_EQ(runFlow(), (std::vector<int32_t>{17, 54, SAVEUI_NO_STATE}));
  EXPECT_EQ(SAVEUI_succeeded(), 1);
  EXPECT_EQ(IV_mainState.saveInProgress, 0);

  // The save system's own check reads the slot as sound.
  ASSERT_EQ(SAVE_requestCheck(0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_CHECK), 0);
  int32_t status = -1;
  SAVE_getSlotStatus(0, &status);
  EXPECT_EQ(status, 0);
  const SlotHeader* h = SAVE_getSlotHeader(0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flags & (SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE), SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE);

  // The load hands each packet back.
  SAVEUI_setState(18);
  EXPECT_EQ(runFlow(), (std::vector<int32_t>{18, 47, SAVEUI_NO_STATE}));
  EXPECT_EQ(SAVEUI_succeeded(), 1);
  for (auto& m : savetest::g_modules) SAVE_restorePacket(SLOTW_tag(m.tag));
  for (auto& m : savetest::g_modules) {
    ASSERT_FALSE(m.received.empty()) << m.tag;
    EXPECT_EQ(m.received.back(), m.data) << m.tag;
  }
}

// A folder that never held slots: the scan finds none, the slot check
// formats every slot, clears the first and writes its empty summary; the
// checkpoint's autosave then writes it, and the save system's check reads
// it whole.
TEST_F(SaveFlowOnDisk, ThePassingStartsSlotCheckFormatsANewDeviceForTheAutosave) {
  SAVEUI_startPassingCheck();
  EXPECT_EQ(SAVEUI_passingCheckRunning(), 1);
  EXPECT_EQ(runPassingCheck(), (std::vector<int32_t>{64, 1, 15, 16, 41, SAVEUI_NO_STATE}));
  EXPECT_EQ(SAVEUI_passingCheckRunning(), 0);
  EXPECT_EQ(SAVE_getStatus()->slotsUsable, 1);
  for (int slot = 0; slot < savetest::kSlots; ++slot) EXPECT_TRUE(std::filesystem::exists(slotPath(slot))) << slot;
  EXPECT_EQ(SAVEUI_hasAutoSaveSlot(), 1);
  EXPECT_EQ(saveui_vars()->autoSlot, 0);
  EXPECT_EQ(SAVE_isEnabled(), 1);  // the fixture's own entry still holds the flow

  savetest::SaveFixture::givePackets();
  SAVEUI_startAutoSave(1);
  runFlow();
  EXPECT_EQ(SAVEUI_succeeded(), 1);
  ASSERT_EQ(SAVE_requestCheck(0), 1);
  run();
  const SlotHeader* h = SAVE_getSlotHeader(0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flags & (SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE), SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE);
}

// Nobody answers the passing start's questions: a first slot that holds a
// game, or is damaged, keeps its bytes, and the check ends after the scan.
TEST_F(SaveFlowOnDisk, ThePassingStartsSlotCheckKeepsAFirstSlotInUseOrDamaged) {
  formatAll();
  savetest::SaveFixture::givePackets();
  SAVEUI_setOperation(0, 0);
  SAVEUI_setState(17);
  runFlow();
  ASSERT_EQ(SAVEUI_succeeded(), 1);
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged);
    if (damaged) {
      std::vector<uint8_t> file = readHostFile(slotPath(0));
      file[file.size() / 2] ^= 0xFF;
      std::ofstream(slotPath(0), std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const std::vector<uint8_t> before = readHostFile(slotPath(0));
    SAVEUI_startPassingCheck();
    EXPECT_EQ(runPassingCheck(), (std::vector<int32_t>{64, SAVEUI_NO_STATE}));
    EXPECT_EQ(readHostFile(slotPath(0)), before);
    EXPECT_EQ(SAVEUI_isSlotDamaged(0, 0), damaged ? 1 : 0);
    EXPECT_EQ(SAVEUI_hasAutoSaveSlot(), 1);
  }
}

// An autosave started while the check runs owns the flow: the check ends
// without stepping it and gives back only its own entry.
TEST_F(SaveFlowOnDisk, AnAutosaveTakesTheFlowOverFromThePassingStartsSlotCheck) {
  formatAll();
  SAVEUI_startPassingCheck();
  EXPECT_EQ(SAVEUI_getState(), 64);
  SAVEUI_enter(nullptr);
  SAVEUI_startAutoSave(1);
  EXPECT_EQ(SAVEUI_getState(), 3);
  EXPECT_EQ(SAVEUI_passingCheckStep(), 0);
  EXPECT_EQ(SAVEUI_passingCheckRunning(), 0);
  EXPECT_EQ(SAVEUI_getState(), 3);  // not stepped
  EXPECT_EQ(saveui_vars()->nesting, 2);
  SAVEUI_stopPassingCheck();  // nothing left to stop
  EXPECT_EQ(saveui_vars()->nesting, 2);
  SAVEUI_setState(SAVEUI_NO_STATE);
  SAVEUI_exit(nullptr);

  // Stopped at shut-down while it runs, it closes its state and leaves.
  SAVEUI_startPassingCheck();
  EXPECT_EQ(saveui_vars()->nesting, 2);
  SAVEUI_stopPassingCheck();
  EXPECT_EQ(SAVEUI_getState(), SAVEUI_NO_STATE);
  EXPECT_EQ(SAVEUI_passingCheckRunning(), 0);
  EXPECT_EQ(saveui_vars()->nesting, 1);
}

// The first slot file damaged or gone, the other two formatted and empty:
// the load screens' scan finds it damaged, and counting damaged slots (as
// the title and the load-game screen both do) finds something there.
TEST_F(SaveFlowOnDisk, TheScanFindsADamagedOrMissingFirstSlot) {
  enum class Damage { kCut, kFlipped, kEmptied, kRandom, kFolder, kMissing };
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"cut", Damage::kCut},       {"a byte flipped", Damage::kFlipped}, {"emptied", Damage::kEmptied},
      {"random bytes", Damage::kRandom}, {"a folder", Damage::kFolder}, {"missing", Damage::kMissing},
  };
  formatAll();
  const std::vector<uint8_t> sound = readHostFile(slotPath(0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = sound;
    std::filesystem::remove_all(slotPath(0));
    switch (c.damage) {
      case Damage::kCut: file.resize(file.size() / 2); break;
      case Damage::kFlipped: file[40] ^= 0x01; break;
      case Damage::kEmptied: file.clear(); break;
      case Damage::kRandom: file = savetest::pattern(file.size(), 7); break;
      case Damage::kFolder: std::filesystem::create_directory(slotPath(0)); break;
      case Damage::kMissing: break;
    }
    if (c.damage != Damage::kFolder && c.damage != Damage::kMissing)
      std::ofstream(slotPath(0), std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    SAVEUI_startScan(1);
    runFlow();
    EXPECT_EQ(SAVEUI_succeeded(), 0);
    EXPECT_EQ(SAVEUI_isSlotDamaged(0, 0), 1);
    EXPECT_EQ(SAVEUI_isSlotDamaged(0, 1) + SAVEUI_isSlotDamaged(0, 2), 0);
    EXPECT_EQ(SAVEUI_countSlots(0, 0), 0);
    EXPECT_EQ(SAVEUI_countSlots(0, 1), 1);
  }
}

// Autosaves asked for one a frame while the first runs (an event that
// starts itself and asks each time), the game changing under them: the
// first goes on to its end and writes its moment; those asked meanwhile come
// to one more autosave, begun when the first ends, of the game of then. Two
// writes, the slot holding packets and summary of that one later moment;
// the flow is left as often as it was entered, and the slot loads back
// whole.
TEST_F(SaveFlowOnDisk, OverlappingAutosavesComeToOneMoreWriteOfOneLaterMoment) {
  formatAll();
  savetest::SaveFixture::givePackets();
  for (auto& m : savetest::g_modules) m.freeData = true;
  UTIL_setOps(nullptr);
  UTIL_init();
  SAVEUI_setOperation(0, 0);
  // The game at frame n: the first packet and the summary say n.
  const auto moment = [](int n) {
    savetest::g_modules[0].data = savetest::bytes({n, n, n, n});
    savetest::g_userBlock[0] = static_cast<uint8_t>(n);
  };
  moment(1);
  UTIL_autoSave(0);
  const int32_t nesting = saveui_vars()->nesting;
  for (int n = 2; n < 40; ++n) {
    moment(n);
    UTIL_autoSave(0);
    PF_clockAdvance(33);
    frame();
  }
  ASSERT_EQ(savetest::g_savedCalls, 0) << "the first still runs";
  // The game goes on after the last request: the second autosave takes it
  // as it is when it begins.
  moment(40);
  // The flow shows each of its states three seconds at least.
  for (int n = 0; n < 1200 && UTIL_isAutoSaving(); ++n) {
    PF_clockAdvance(33);
    frame();
  }
  EXPECT_EQ(UTIL_isAutoSaving(), 0) << "state " << SAVEUI_getState();
  EXPECT_EQ(IV_mainState.saveInProgress, 0);
  EXPECT_EQ(saveui_vars()->nesting, nesting - 1) << "the flow left as often as it was entered";
  EXPECT_EQ(savetest::g_savedCalls, 2) << "the first write and one more";
  UTIL_shutdown();
  UTIL_setOps(nullptr);

  // The slot read back: its summary and its packets of the later moment.
  ASSERT_EQ(SAVE_requestLoad(0, 0, 0), 1);
  run();
  const SlotHeader* h = SAVE_getSlotHeader(0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flags & (SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE), SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE);
  const uint8_t* user = SAVE_getSlotUserData(0, 0);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user[0], 40);
  SAVE_restorePacket(SLOTW_tag("AAAA"));
  ASSERT_FALSE(savetest::g_modules[0].received.empty());
  EXPECT_EQ(savetest::g_modules[0].received.back(), savetest::bytes({40, 40, 40, 40}));
  SAVE_freeLoadedPackets();
}

TEST_F(SaveFlowOnDisk, EnteringNestsAndMakesTheGlobalFolderWhileLeavingTheLastDisablesSaving) {
  ENV_set("GLOBAL", "global");
  SaveUiCalls calls = {};
  calls.showOverlay = diskShow;
  calls.setText = diskText;
  calls.getString = diskString;
  SAVEUI_setCalls(&calls);  // the real folder maker
  EXPECT_FALSE(std::filesystem::exists("global"));
  SAVEUI_enter(nullptr);  // the second entry
  EXPECT_TRUE(std::filesystem::is_directory("global"));
  SAVEUI_exit(nullptr);
  EXPECT_EQ(SAVE_isEnabled(), 1);
  EXPECT_EQ(SAVEUI_update(nullptr, 0), 0);  // no state: nothing runs
  SAVEUI_exit(nullptr);
  EXPECT_EQ(SAVE_isEnabled(), 0);
  SAVEUI_enter(nullptr);  // as the fixture left it
}

}  // namespace

}  // namespace EMBER_TEST_FILE
