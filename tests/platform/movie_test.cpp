/*
 * Tests the movie drivers: finding and installing them, the in-memory byte source they read from,
 * and the decoding of movies through FFmpeg. The decoding tests have MOVIE_write produce the
 * bytes, open them through the fixture, pull pictures and sound through the driver's function
 * pointers and close the movie. They skip when the driver or the writer is not built in.
 */
#include "platform/movie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "movie_writer.h"

namespace EMBER_TEST_FILE {

namespace {

TEST(MovieDrivers, NamesAndTheInstalledDriver) {
  EXPECT_EQ(PF_movieFindDriver("none"), &PF_noMovie);
  EXPECT_EQ(PF_movieFindDriver("quicktime"), nullptr);
  EXPECT_EQ(PF_movieFindDriver(nullptr), nullptr);
  // The default is noted before it is replaced, because setting null later must bring back this
  // same driver. It is the FFmpeg one where built in, otherwise PF_noMovie.
  const PfMovieDriver* standard = PF_movieDriver();
  EXPECT_EQ(standard, PF_movieFindDriver("ffmpeg") ? PF_movieFindDriver("ffmpeg") : &PF_noMovie);
  PF_movieSetDriver(&PF_noMovie);
  EXPECT_EQ(PF_movieDriver(), &PF_noMovie);
  PF_movieSetDriver(nullptr);
  EXPECT_EQ(PF_movieDriver(), standard);
}

TEST(MovieDrivers, NoneOpensNothing) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  PfMovieMemory memory;
  PfMovieIo io;
  PF_movieMemoryIo(&memory, bytes, 4, &io);
  PfMovieInfo info = {};
  EXPECT_EQ(PF_noMovie.open(&io, 44100, &info), nullptr);
}

TEST(MovieMemoryIo, ReadsAndSeeksWithinTheBytes) {
  const uint8_t bytes[5] = {10, 11, 12, 13, 14};
  PfMovieMemory memory;
  PfMovieIo io;
  PF_movieMemoryIo(&memory, bytes, 5, &io);
  uint8_t out[8] = {};
  EXPECT_EQ(io.size(io.user), 5);
  EXPECT_EQ(io.read(io.user, out, 3), 3);
  EXPECT_EQ(out[2], 12);
  // Three of the five bytes are gone, so a request for 8 gives the 2 that are left, and the one
  // after it gives 0 for the end.
  EXPECT_EQ(io.read(io.user, out, 8), 2);
  EXPECT_EQ(io.read(io.user, out, 8), 0);
  EXPECT_EQ(io.seek(io.user, 6), -1);
  EXPECT_EQ(io.seek(io.user, -1), -1);
  EXPECT_EQ(io.seek(io.user, 4), 4);
  EXPECT_EQ(io.read(io.user, out, 8), 1);
  EXPECT_EQ(out[0], 14);
}

class FfmpegMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = PF_movieFindDriver("ffmpeg");
    // A skip in SetUp keeps the test body from running, so the tests use driver_ without a null
    // check.
    if (!driver_ || !MOVIE_canWrite()) GTEST_SKIP() << "built without FFmpeg's libraries: not tested";
  }
  // Uses the fixture's one memory_ and io_, so each call replaces the source set by the call
  // before.
  PfMovie* open(const std::vector<uint8_t>& bytes, uint32_t rate, PfMovieInfo* info) {
    PF_movieMemoryIo(&memory_, bytes.data(), static_cast<int64_t>(bytes.size()), &io_);
    return driver_->open(&io_, rate, info);
  }
  // Every picture's index (by its colour) and time.
  std::vector<std::pair<uint32_t, int64_t>> pictures(PfMovie* m, uint32_t frames, const PfMovieInfo& info) {
    std::vector<std::pair<uint32_t, int64_t>> out;
    // The limit on turns makes a driver that does not reach its end fail the caller's count
    // instead of hanging the test.
    for (int guard = 0; guard < 1000; guard++) {
      const uint8_t* px = nullptr;
      int32_t pitch = 0;
      int64_t t = 0;
      const int32_t r = driver_->nextFrame(m, &px, &pitch, &t);
      if (r == PF_MOVIE_END) break;
      if (r != PF_MOVIE_FRAME) continue;
      EXPECT_EQ(pitch, static_cast<int32_t>(info.width * 4));
      uint32_t argb;
      // Takes the middle pixel: halfway down, and width * 2 bytes along, which is half the width
      // at 4 bytes a pixel. For 64 by 48 that is row 24, column 32. The copy avoids reading
      // through a pointer that may not be aligned.
      std::memcpy(&argb, px + (info.height / 2) * static_cast<uint32_t>(pitch) + info.width * 2, 4);
      out.emplace_back(MOVIE_frameIndex(argb, frames), t);
    }
    return out;
  }
  const PfMovieDriver* driver_ = nullptr;
  PfMovieMemory memory_;
  PfMovieIo io_;
};

TEST_F(FfmpegMovie, PicturesInOrderWithTheirTimesAndSoundAtTheAskedRate) {
  MovieDesc d;
  d.frames = 12;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(MOVIE_write(d, &bytes), 1);
  PfMovieInfo info;
  PfMovie* m = open(bytes, 22050, &info);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 48u);
  EXPECT_NEAR(info.framePeriodUs, 33333u, 1u);
  EXPECT_EQ(info.audioRate, 44100u);
  EXPECT_EQ(info.audioChannels, 2u);
  // Sound first: the pictures met on the way wait in their queue.
  std::vector<int16_t> sound(2 * 22050);
  uint32_t got = 0;
  // The driver counts in frames of two samples, so the write position moves by got * 2. The buffer
  // holds one second, well over the 8820 frames expected.
  for (uint32_t n; (n = driver_->readAudio(m, sound.data() + got * 2, 22050 - got)) > 0;) got += n;
  // 12 pictures' worth (0.4 s) at 22050, less up to two of the encoder's
  // frames of 2048 samples at 44100 (the writer's last part frame and the
  // codec's delay).
  EXPECT_NEAR(static_cast<double>(got), 0.4 * 22050, 2048.0);
  // The tone's level (half of full scale) in the middle, within 1 dB.
  double sum = 0;
  // The got frames are 2 * got samples, and this range is the middle half of them, away from the
  // codec's start and end. With 8820 frames it runs from sample 4410 to 13229, which is got
  // samples, hence the division by got.
  for (uint32_t i = got / 2; i < got * 3 / 2; i++) sum += static_cast<double>(sound[i]) * sound[i];
  const double rms = std::sqrt(sum / got);
  // A sine's RMS is its peak over the square root of 2, here about 11585. One decibel either way
  // allows roughly 10325 to 12998.
  EXPECT_LT(std::fabs(20.0 * std::log10(rms / (0.5 * 32767.0 / std::sqrt(2.0)))), 1.0) << rms;
  const auto seen = pictures(m, 12, info);
  ASSERT_EQ(seen.size(), 12u);
  for (uint32_t i = 0; i < 12; i++) {
    EXPECT_EQ(seen[i].first, i);
    EXPECT_NEAR(static_cast<double>(seen[i].second), i * 33333.3, 1000.0);
  }
  // Round again from the first picture.
  ASSERT_EQ(driver_->rewind(m), 1);
  const auto again = pictures(m, 12, info);
  ASSERT_EQ(again.size(), 12u);
  EXPECT_EQ(again[0].first, 0u);
  driver_->close(m);
}

TEST_F(FfmpegMovie, SilentMovieAndSoundNotWanted) {
  MovieDesc d;
  d.frames = 3;
  d.audioRate = 0;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(MOVIE_write(d, &bytes), 1);
  PfMovieInfo info;
  PfMovie* m = open(bytes, 44100, &info);
  ASSERT_NE(m, nullptr);
  // A rate of 0 marks a movie without sound; reading sound is still allowed and gives 0 frames.
  EXPECT_EQ(info.audioRate, 0u);
  int16_t out[64];
  EXPECT_EQ(driver_->readAudio(m, out, 32), 0u);
  driver_->close(m);
}

TEST_F(FfmpegMovie, BytesThatAreNoMovieDoNotOpen) {
  MovieDesc d;
  d.frames = 3;
  std::vector<uint8_t> movie;
  ASSERT_EQ(MOVIE_write(d, &movie), 1);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(100, 'x')},
      {"first 30 bytes", std::vector<uint8_t>(movie.begin(), movie.begin() + 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PfMovieInfo info;
    PfMovie* m = open(c.bytes, 44100, &info);
    EXPECT_EQ(m, nullptr);
    // A movie that opened against expectation is still closed, so that the failed check does not
    // also leak it.
    if (m) driver_->close(m);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
