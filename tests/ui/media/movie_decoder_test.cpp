// Movies made by the movie writer, played through the real decoder on the
// headless device and sound.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "movie_writer.h"
#include "platform/headless/gfx.h"
#include "ui/media/movie_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Fixture for tests that decode written files. It does not call useScript(), so the driver stays
// as MovieUp's SetUp left it.
class RealMovie : public MovieUp {
 protected:
  void SetUp() override {
    MovieUp::SetUp();
    // MovieUp::SetUp returns early on a fatal failure, but that return leaves only its own body,
    // so the check is repeated here.
    if (HasFatalFailure()) return;
    if (!PF_movieFindDriver("ffmpeg") || !MOVIE_canWrite())
      GTEST_SKIP() << "built without FFmpeg's libraries: the real decoder is not tested";
  }

  // A failed write is reported by EXPECT, since ASSERT cannot be used in a function that returns a
  // value; the caller then goes on with whatever bytes there are.
  std::vector<uint8_t> movie(uint32_t w, uint32_t h, uint32_t frames, uint32_t audioRate = 44100) {
    MovieDesc d;
    d.width = w;
    d.height = h;
    d.frames = frames;
    d.audioRate = audioRate;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(MOVIE_write(d, &bytes), 1);
    return bytes;
  }

  // The movie texture's texel at (x, y) as A8R8G8B8.
  static uint32_t texel(uint32_t x, uint32_t y) {
    // Gives 0 when the surface can't be had; its alpha of 0 then fails the caller's check for
    // opaque.
    PfGfxSurface* s = nullptr;
    if (PF_gfxTextureGetSurfaceLevel(MOVIEDRAW_get()->texture, 0, &s) != PF_GFX_OK) return 0;
    int32_t pitch = 0;
    const uint8_t* bytes = PF_gfxSurfaceBytes(s, &pitch);
    uint32_t v = 0;
    // Rows are pitch bytes apart, which need not be width * 4. The value is copied out before the
    // surface is released.
    std::memcpy(&v, bytes + static_cast<size_t>(y) * static_cast<size_t>(pitch) + x * 4, 4);
    PF_gfxRelease(s);
    return v;
  }
};

TEST_F(RealMovie, PicturesArriveInOrderAndTheMovieEndsAfterOneSecond) {
  putMovie("intro.wmv", movie(64, 48, 30));
  ASSERT_EQ(VIDEO_open("intro"), 0);
  const uint64_t start = PF_clockUs();
  std::vector<uint32_t> shown;
  int32_t r = 0;
  // The pass limit makes a movie that never ends fail on r below instead of hanging the test.
  for (int pass = 0; pass < 2000 && r == 0; pass++) {
    // A poll may bring no new picture; only a changed upload count means there is a texel to read.
    const uint32_t before = MOVIEDRAW_get()->uploads;
    r = VIDEO_poll();
    if (MOVIEDRAW_get()->uploads != before) {
      const uint32_t got = texel(32, 24);
      const uint32_t index = MOVIE_frameIndex(got, 30);
      shown.push_back(index);
      // Opaque, and near the colour the writer gave.
      EXPECT_EQ(got >> 24, 0xFFu);
      const uint32_t want = MOVIE_frameColour(index);
      for (int shift = 0; shift <= 16; shift += 8)
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 8);
    }
    // With no wait reported the clock still moves by 1 ms, so the loop can't spend its passes at
    // one instant.
    PF_clockAdvanceUs(video_waitUs() ? video_waitUs() : 1000);
  }
  EXPECT_EQ(r, VIDEO_COMPLETED);
  // The tolerance of 40 ms is a little over one picture period of 33.3 ms.
  EXPECT_NEAR(static_cast<double>(PF_clockUs() - start), 1e6, 40000.0);
  ASSERT_EQ(shown.size(), 30u);
  // Index by index, so a repeated, dropped or swapped picture shows up even when the count is 30.
  for (uint32_t i = 0; i < shown.size(); i++) EXPECT_EQ(shown[i], i);
}

TEST_F(RealMovie, BlockingCallCompletesAndNameFindsTheFileInAnyCase) {
  putMovie("intro.wmv", movie(64, 48, 30));
  for (const char* name : {"intro", "INTRO", "Intro"}) {
    SCOPED_TRACE(name);
    const uint64_t start = PF_clockUs();
    EXPECT_EQ(VIDEO_playMovie(name, VIDEO_SKIPPABLE), VIDEO_COMPLETED);
    EXPECT_NEAR(static_cast<double>(PF_clockUs() - start), 1e6, 40000.0);
    // Still 30 after the second and third plays: the count starts afresh with each movie.
    EXPECT_EQ(MOVIEDRAW_get()->uploads, 30u);
  }
}

TEST_F(RealMovie, SkippedAtPictureTenUploadsNoMore) {
  putMovie("intro.wmv", movie(64, 48, 30));
  // Picture 10 shows at 333 ms, picture 11 at 367 ms.
  pressAfter(345, -1, movietest::SCAN_SPACE);
  EXPECT_EQ(VIDEO_playMovie("intro", VIDEO_SKIPPABLE), VIDEO_SKIPPED);
  // Pictures count from 0, so picture 10 is the eleventh upload. The equal count after the return
  // shows that none followed the press.
  EXPECT_EQ(movietest::g_press.uploadsAt, 11u);
  EXPECT_EQ(MOVIEDRAW_get()->uploads, 11u);
}

TEST_F(RealMovie, SoundPlaysAtTheMusicVolume) {
  putMovie("intro.wmv", movie(64, 48, 30));
  // The rms of a sine that peaks at half of full scale, about 11585.
  const double full = 0.5 * 32767.0 / std::sqrt(2.0);
  // The volume is in hundredths of a decibel: -900 is -9 dB, a factor of 0.355, so an rms near
  // 4110 is expected.
  const struct {
    int32_t music;
    int32_t volume;
  } cases[] = {{100, 0}, {50, -900}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.music);
    SOUND_setMusicVolume(c.music);
    PF_headlessSoundCapture(1);
    EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_COMPLETED);
    const uint32_t frames = PF_headlessSoundCaptureFrames();
    ASSERT_GT(frames, 30000u);
    // The middle of the second, clear of the start and the end.
    std::vector<int16_t> mix(2 * 22050);
    // At the fixture's 44100 Hz this reads from 0.25 s to 0.75 s, two samples to a frame.
    ASSERT_EQ(PF_headlessSoundReadCapture(11025, mix.data(), 22050), 22050u);
    PF_headlessSoundCapture(0);
    double sum = 0;
    for (int16_t s : mix) sum += static_cast<double>(s) * s;
    const double rms = std::sqrt(sum / static_cast<double>(mix.size()));
    const double db = 20.0 * std::log10(rms / (full * std::pow(10.0, c.volume / 2000.0)));
    EXPECT_LT(std::fabs(db), 1.0) << "rms " << rms;
  }
}

class RealMoviePow2 : public RealMovie {
 protected:
  const char* profile() const override { return "pow2-only"; }
};

TEST_F(RealMoviePow2, TextureSidesArePowersOfTwo) {
  putMovie("intro.wmv", movie(64, 48, 3, 0));
  ASSERT_EQ(VIDEO_open("intro"), 0);
  EXPECT_EQ(MOVIEDRAW_get()->textureWidth, 64u);
  // The height of 48 is rounded up to 64, so the picture ends at v = 48 / 64 = 0.75.
  EXPECT_EQ(MOVIEDRAW_get()->textureHeight, 64u);
  EXPECT_FLOAT_EQ(MOVIEDRAW_get()->uMax, 1.0f);
  EXPECT_FLOAT_EQ(MOVIEDRAW_get()->vMax, 0.75f);
  VIDEO_close();
}

// The ASF header object's size: bytes 16 to 23.
size_t headerSize(const std::vector<uint8_t>& bytes) {
  // The size is stored low byte first, so the loop runs from byte 23 down to 16: 0x10, 0x02 and
  // six zeros give 0x0210, or 528. Needs at least 24 bytes.
  uint64_t size = 0;
  for (int i = 7; i >= 0; i--) size = size << 8 | bytes[16 + i];
  return static_cast<size_t>(size);
}

TEST_F(RealMovie, DamagedMoviesGiveSevenOrTwo) {
  const std::vector<uint8_t> whole = movie(64, 48, 10);
  // A fixed seed gives the same noise on each run.
  std::mt19937 random(1234);
  std::vector<uint8_t> noise(4096);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> flipped = whole;
  // Starts past the header, which stays whole, so the damage meets the decoder after the header.
  // XOR with a nonzero value changes each byte it touches.
  for (size_t i = headerSize(whole) + 64; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"half", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
      {"tenth", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 10)},
      {"header only", std::vector<uint8_t>(whole.begin(), whole.begin() + headerSize(whole))},
      {"random bytes", noise},
      {"damaged packets", flipped},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file, as putMovie truncates it.
    putMovie("broken.wmv", c.bytes);
    const int32_t r = VIDEO_playMovie("broken", 0);
    EXPECT_TRUE(r == VIDEO_OPEN_FAILED || r == VIDEO_COMPLETED) << r;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
