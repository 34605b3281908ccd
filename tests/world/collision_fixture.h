// Locks and memory for the collision tests that take pools, with
// "MEMPOOL POOL" forgotten again after each test.
#pragma once
#include <gtest/gtest.h>

#include "shell/mem_fixture.h"
#include "world/collision/pool.h"

class CollMemFixture : public ::testing::Test {
 protected:
  void SetUp() override { memtest::startMemory(); }
  void TearDown() override {
    POOL_shutdown();
    memtest::stopMemory();
  }
};
