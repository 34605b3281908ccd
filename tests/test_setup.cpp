// Settings every test program shares, built into the program so that one run
// by hand behaves as it does under ctest.
#include <gtest/gtest.h>

// Leaks fail the run; a sanitizer report ends the program with an exit code
// rather than a core dump; undefined behaviour prints where it happened.
extern "C" const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

namespace {
// Death tests run in a fresh copy of the program ("threadsafe"): a child
// forked from a process whose other threads hold a lock (the sanitizer's
// allocator, a worker's) would wait for it for ever. Set from a global
// environment, which runs when the tests start: the flag lives in the gtest
// library, whose statics may be built after ours.
class DeathStyle : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[maybe_unused]] ::testing::Environment* const deathStyle =
    ::testing::AddGlobalTestEnvironment(new DeathStyle);
}  // namespace
