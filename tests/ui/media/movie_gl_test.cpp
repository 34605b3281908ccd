// A picture of the demo's intro movie drawn by the movie player's quad on the
// OpenGL backend (SDL's offscreen driver): the read-back shows the picture's
// colour, not the black the back buffer was cleared to.
#include "demo_writer.h"
#include "movie_writer.h"
#include "platform/gl_fixture.h"
#include "platform/movie.h"
#include "render/device/device.h"
#include "ui/media/moviedraw.h"

namespace EMBER_TEST_FILE {

namespace {

TEST_F(GlTest, DemoIntroMoviePictureDrawsThroughOpenGL) {
  const PfMovieDriver* driver = PF_movieFindDriver("ffmpeg");
  if (!driver || !MOVIE_canWrite()) GTEST_SKIP() << "built without FFmpeg's libraries";
  // The intro's size and sound; a few of its pictures keep the test short.
  MovieDesc desc = DEMO_movieDesc();
  desc.frames = 3;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(MOVIE_write(desc, &bytes), 1);
  PfMovieMemory memory;
  PfMovieIo io;
  PF_movieMemoryIo(&memory, bytes.data(), static_cast<int64_t>(bytes.size()), &io);
  PfMovieInfo info;
  PfMovie* movie = driver->open(&io, 44100, &info);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(info.width, 640u);
  EXPECT_EQ(info.height, 480u);
  const uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  int64_t time = -1;
  ASSERT_EQ(driver->nextFrame(movie, &pixels, &pitch, &time), PF_MOVIE_FRAME);
  EXPECT_EQ(time, 0);

  // The player draws on the renderer's device: this test's GL device.
  PfGfxDevice* saved = hx_d3dDevice;
  hx_d3dDevice = device;
  ASSERT_EQ(MOVIEDRAW_open(info.width, info.height), 1);
  EXPECT_EQ(MOVIEDRAW_frame(pixels, pitch), 1);
  const gltest::Rgba got = pixel(kWidth / 2, kHeight / 2);
  EXPECT_GT(got.r + got.g + got.b, 0);
  EXPECT_TRUE(near(got, gltest::fromArgb(MOVIE_frameColour(0)), 10));
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  hx_d3dDevice = nullptr;
  MOVIEDRAW_close();
  hx_d3dDevice = saved;
  driver->close(movie);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
