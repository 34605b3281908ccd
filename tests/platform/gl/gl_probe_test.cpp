// Probe scenes on the OpenGL backend: each draws with the device's own
// states and reads pixels back, comparing with the formulas of gl_fixture.h.
#include "platform/gl_fixture.h"

namespace {

using gltest::Rgba;

TEST_F(GlTest, ClearFillsTheViewportAndPresentShowsItInTheWindow) {
  GL_keepPresented(gl, 1);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF336699u, 1.0f, 0), PF_GFX_OK);
  PfRect corner = {0, 0, 8, 4};
  ASSERT_EQ(PF_gfxClear(device, 1, &corner, PF_GFX_CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(10, 10), {0x33, 0x66, 0x99, 0xFF}, 0, true));
  EXPECT_TRUE(near(pixel(7, 3), {0xFF, 0, 0, 0xFF}, 0));
  EXPECT_TRUE(near(pixel(8, 3), {0x33, 0x66, 0x99, 0xFF}, 0));
  ASSERT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  uint8_t bgra[4];
  // The window shows the back buffer the right way up: the red corner at the top left.
  ASSERT_EQ(GL_readWindow(gl, 7, 3, 1, 1, bgra), 1);
  EXPECT_TRUE(near({bgra[2], bgra[1], bgra[0], 255}, {0xFF, 0, 0, 255}, 0));
  ASSERT_EQ(GL_readWindow(gl, 7, kHeight - 1, 1, 1, bgra), 1);
  EXPECT_TRUE(near({bgra[2], bgra[1], bgra[0], 255}, {0x33, 0x66, 0x99, 255}, 0));
  GL_keepPresented(gl, 0);
}

}  // namespace
