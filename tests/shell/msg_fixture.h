// Brings up the locks, the memory system and the message registry for one
// test, and takes them down again.
#pragma once
#include <gtest/gtest.h>

#include "shell/mem_fixture.h"
#include "shell/msg/msg.h"

class MsgFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    memtest::startMemory();
    msg_clear();
    MSG_init();
  }
  void TearDown() override {
    MSG_shutdown();
    memtest::stopMemory();
  }

  // Blocks in use across all pools.
  static uint32_t usedBlocks() {
    MemTotals totals;
    MEM_getTotals(&totals);
    return totals.usedCount;
  }
};
