#include "platform/ffmpeg/api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace EMBER_TEST_FILE {

namespace {

TEST(FfmpegLibraries, TheInstalledOnesHoldEveryFunction) {
  const char* const* names = pf_ffLibraryNames();
  EXPECT_EQ(std::string(names[PF_FF_AVFORMAT]), "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
  EXPECT_EQ(std::string(names[PF_FF_SWRESAMPLE]), "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
  PfFfApi api = {};
  std::string error;
  ASSERT_EQ(pf_ffLoadFrom(names, &api, &error), 1) << error;
#define FF_API_TEST_FOUND(library, name) EXPECT_NE(api.name, nullptr) << #name;
  PF_FF_FUNCTIONS(FF_API_TEST_FOUND)
#undef FF_API_TEST_FOUND
  EXPECT_EQ(pf_ffLoad(), 1);
  EXPECT_EQ(pf_ff.avformat_open_input, api.avformat_open_input);
}

// A library that is not there, or one that lacks a function the driver
// calls: the load fails with the reason, and leaves the table as it was.
TEST(FfmpegLibraries, AMissingLibraryOrFunctionFailsTheLoad) {
  struct Case {
    PfFfLibrary slot;
    const char* name;       // null: the slot keeps the installed library
    const char* substitute; // another slot's library in its place
    const char* reason;
  };
  const Case cases[] = {
      {PF_FF_AVFORMAT, "libavformat.so.0-absent", nullptr, "libavformat.so.0-absent"},
      {PF_FF_AVUTIL, "libavutil.so.0-absent", nullptr, "libavutil.so.0-absent"},
      {PF_FF_SWSCALE, nullptr, "avutil", "lacks sws_getCachedContext"},
      {PF_FF_SWRESAMPLE, nullptr, "avutil", "lacks swr_alloc_set_opts2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const char* names[PF_FF_LIBRARIES];
    std::memcpy(names, pf_ffLibraryNames(), sizeof(names));
    names[c.slot] = c.name ? c.name : pf_ffLibraryNames()[PF_FF_AVUTIL];
    PfFfApi api = {};
    std::string error;
    EXPECT_EQ(pf_ffLoadFrom(names, &api, &error), 0);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(api.av_malloc, nullptr);
    EXPECT_EQ(api.swr_free, nullptr);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
