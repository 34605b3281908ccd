/*
 * Tests that F1 switches the HUD off and on in turn, and only in debug mode. The fixture declares
 * the HUD's messages and hangs recording handlers on them, so what UTIL_debugHudToggle sends lands
 * in g_hudSent in order, and the tests compare that whole list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/util/util_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<std::string> g_hudSent;

int recordHud(MsgHandle message, MsgHandlerHandle, MsgWord*) {
  g_hudSent.push_back(message->name);
  return 0;
}
int recordHelper(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  g_hudSent.push_back(std::string("helper ") + reinterpret_cast<const char*>(a[0]) + " " +
                      reinterpret_cast<const char*>(a[1]));
  return 0;
}

class UtilDebugHud : public UtilPads {
 protected:
  void SetUp() override {
    UtilPads::SetUp();
    if (HasFatalFailure()) return;
    g_hudSent.clear();
    for (const char* name : {"HUD_DISABLE", "HUD_ENABLE"}) {
      MSG_declare(name, nullptr, 0, MSG_IMMEDIATE);
      MSG_addHandler(recordHud, name, 0);
    }
    // Two pointer words, which recordHelper reads as C strings: "draw" and "off" are recorded as
    // "helper draw off".
    MSG_declare("helper", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), MSG_IMMEDIATE);
    MSG_addHandler(recordHelper, "helper", 0);
    openDevices();
  }
  void TearDown() override {
    UTIL_setDebugMode(0);
    for (const char* name : {"HUD_DISABLE", "HUD_ENABLE", "helper"}) MSG_undeclare(name);
    UtilPads::TearDown();
  }
  // F1 goes down in one frame and up in the next; the switch runs in both.
  void tapF1() {
    PF_headlessKey(kScanF1, 1);
    frame();
    UTIL_debugHudToggle();
    // The key must come up before it can go down anew. The switch in this second frame must send
    // nothing: one tap records two messages, not four.
    PF_headlessKey(kScanF1, 0);
    frame();
    UTIL_debugHudToggle();
  }
  static constexpr int kScanF1 = 59;
};

TEST_F(UtilDebugHud, OffUnlessInDebugMode) {
  tapF1();
  EXPECT_TRUE(g_hudSent.empty());
}

TEST_F(UtilDebugHud, F1SwitchesTheHudInTurn) {
  UTIL_setDebugMode(1);
  tapF1();
  EXPECT_EQ(g_hudSent, (std::vector<std::string>{"HUD_DISABLE", "helper draw off"}));
  tapF1();
  EXPECT_EQ(g_hudSent, (std::vector<std::string>{"HUD_DISABLE", "helper draw off", "HUD_ENABLE", "helper draw on"}));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
