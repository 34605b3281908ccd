// The autoload as a scripted-event command: it ends the process that ran it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/util/autosave.h"
#include "frontend/util/util_fixture.h"
#include "script/se_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// The command callback needs both the script engine and the recorded save ops, so each test starts
// from reset ops and gives them back, with the game hooks, before the engine goes down.
class UtilAutoLoad : public setest::SeTest {
 protected:
  void SetUp() override {
    SeTest::SetUp();
    if (HasFatalFailure()) return;
    utiltest::reset();
  }
  void TearDown() override {
    UTIL_setOps(nullptr);
    GAME_clearHooks();
    SeTest::TearDown();
  }
};

TEST_F(UtilAutoLoad, EndsTheCallingProcess) {
  const int32_t handle = SE_addCommand("save.autoload", "", [](const SeArg*, int32_t) { UTIL_autoLoad(); }, 0);
  ASSERT_GE(handle, 0);
  SeCall call = {};
  call.argTypes = "";
  // The callback returns nothing, so the END result comes from UTIL_autoLoad itself, which also
  // makes the two recorded calls in this order.
  EXPECT_EQ(SE_callCommand(handle, nullptr, 0, &call), SE_RESULT_END);
  EXPECT_EQ(utiltest::g_calls, (std::vector<std::string>{"enable 1", "load 0 0 0"}));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
