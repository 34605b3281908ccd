// The device start's tables against machines that offer more than they hold:
// at most 10 adapters, 256 mode entries a device record and 1023 display
// modes gathered an adapter. What does not fit is dropped; the device still
// starts, and no count or choice points past its table.
#include <gtest/gtest.h>

#include <string>

#include "render/device/device.h"
#include "render/device_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

struct Mode {
  uint32_t width, height, format;
};

struct Limits {
  const char* name;
  const char* profile;
  uint32_t adapters;     // adapters kept
  uint32_t entries;      // mode entries of each device record
  Mode first, last;      // the record's first and last entries
  Mode chosen;           // the entry chosen for the shell's 800x600
};

class DeviceLimits : public DeviceUp, public ::testing::WithParamInterface<Limits> {
 protected:
  const char* profile() const override { return GetParam().profile; }
};

void expectMode(const Mode& want, const HX_MODEINFO& got, const char* what) {
  EXPECT_EQ(want.width, got.width) << what;
  EXPECT_EQ(want.height, got.height) << what;
  EXPECT_EQ(want.format, got.format) << what;
}

TEST_P(DeviceLimits, KeepWhatFitsAndStart) {
  const Limits& c = GetParam();
  ASSERT_NE(nullptr, hx_d3dDevice);
  EXPECT_EQ(0, PF_headlessLastBox()->count);
  ASSERT_EQ(c.adapters, hx_device.adapterCount);
  EXPECT_EQ(0u, hx_device.currentAdapter);
  EXPECT_EQ(1, hx_device.windowed);
  for (uint32_t a = 0; a < c.adapters; a++) {
    const HX_ADAPTERINFO& info = hx_device.adapters[a];
    SCOPED_TRACE("adapter " + std::to_string(a));
    EXPECT_EQ(1 + a, info.identifier.deviceId);  // the first ones, in their order
    // A HAL and a reference record; the other records stay empty.
    ASSERT_EQ(2u, info.deviceCount);
    EXPECT_EQ(0u, info.currentDevice);
    for (uint32_t d = info.deviceCount; d < HX_MAX_DEVICES; d++) EXPECT_EQ(0u, info.devices[d].modeCount);
    for (uint32_t d = 0; d < info.deviceCount; d++) {
      const HX_DEVICEINFO& rec = info.devices[d];
      ASSERT_EQ(c.entries, rec.modeCount);
      expectMode(c.first, rec.modes[0], "first");
      expectMode(c.last, rec.modes[rec.modeCount - 1], "last");
      ASSERT_LT(rec.currentMode, rec.modeCount);
      expectMode(c.chosen, rec.modes[rec.currentMode], "chosen");
      EXPECT_EQ(1, rec.windowed);
    }
  }
  // Slot 10 answers the first record of a kept adapter, nothing past them.
  uint32_t count = 0;
  HX_MODEINFO* modes = nullptr;
  hx_device.ops->adapterModes(&hx_device, &count, &modes, c.adapters - 1);
  EXPECT_EQ(c.entries, count);
  EXPECT_EQ(hx_device.adapters[c.adapters - 1].devices[0].modes, modes);
  hx_device.ops->adapterModes(&hx_device, &count, &modes, c.adapters);
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, modes);
}

constexpr uint32_t kX8 = PF_GFX_FMT_X8R8G8B8, k565 = PF_GFX_FMT_R5G6B5;

INSTANTIATE_TEST_SUITE_P(
    Profiles, DeviceLimits,
    ::testing::Values(
        // Within the limits: ten display modes, sorted R5G6B5 first.
        Limits{"oneAdapter", "gl-default", 1, 10, {640, 480, k565}, {1280, 1024, kX8}, {800, 600, kX8}},
        // Twelve adapters: the first ten are kept.
        Limits{"twelveAdapters", "many-adapters", 10, 10, {640, 480, k565}, {1280, 1024, kX8}, {800, 600, kX8}},
        // 600 modes in X8R8G8B8, then 600 in R5G6B5: gathering stops at 1023
        // (all X8R8G8B8 modes, R5G6B5 modes 0 to 422); sorted R5G6B5 first,
        // the record keeps R5G6B5 modes 0 to 255, so the mode chosen for
        // 800x600 is the first 16-bit one at least that size, mode 120.
        Limits{"twelveHundredModes", "many-modes", 1, 256, {640, 480, k565}, {1150, 735, k565}, {880, 600, k565}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace EMBER_TEST_FILE
