#include "shell/core/str.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shell/mem_fixture.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

// Prints through the counting call first, then into a heap buffer of exactly
// count + 1 units (so the sanitizer catches any unit written beyond the count),
// and checks that the count, the result and the written length agree.
template <typename... Args>
std::u16string wide(const char16_t* format, Args... args) {
  const int32_t counted = STR_printfW(nullptr, format, args...);
  EXPECT_GE(counted, 0);
  std::vector<char16_t> buffer(static_cast<size_t>(counted) + 1, u'#');
  const int32_t written = STR_printfW(buffer.data(), format, args...);
  EXPECT_EQ(written, counted);
  EXPECT_EQ(STR_lenW(buffer.data()), counted);
  return std::u16string(buffer.data());
}

std::u16string repeat(char16_t c, size_t n) { return std::u16string(n, c); }

// ---------------------------------------------------------------------------
// Wide formatted printing

// A name given that misses a known one by one or two letters (added,
// dropped, changed, two neighbours swapped; letter case aside) is a slip of
// it; a digit for a digit, three slips, or names too short are not.
TEST(StrNameSlips, OneOrTwoLettersOffAreASlip) {
  struct Case {
    const char* given;
    const char* known;
    int32_t slips;
  } cases[] = {
      {"CX00_FRAMESYNK", "CX00_FRAMESYNC", 1},   // changed
      {"CX00_FRAMESINC", "CX00_FRAMESYNC", 1},
      {"CX00_FRAMESYN", "CX00_FRAMESYNC", 1},    // dropped
      {"CX00_FRAMESYNCC", "CX00_FRAMESYNC", 1},  // added
      {"CX00_FRMAESYNC", "CX00_FRAMESYNC", 1},   // swapped
      {"cx00_framesync", "CX00_FRAMESYNC", 1},   // letter case only
      {"BE_locActivat", "BE_locActivate", 1},
      {"CX00_FRAMSYNK", "CX00_FRAMESYNC", 2},
      {"CX00_FRMSYNK", "CX00_FRAMESYNC", 0},     // three
      {"CX01_FRAMESYNC", "CX00_FRAMESYNC", 0},   // another segment
      {"CX01_FRAMESYNK", "CX00_FRAMESYNC", 0},
      {"wave2", "wave1", 0},
      {"EN00_FRAMESYNC", "CX00_FRAMESYNC", 2},   // two letters of the segment's
      {"CX0_FRAMESYNC", "CX00_FRAMESYNC", 1},    // a digit dropped is a slip
      {"CX00_FRAMESYNC", "CX00_FRAMESYNC", 0},   // the same
      {"ab", "ac", 0},                           // too short
      {"abc", "abd", 1},
      {nullptr, "abc", 0},
      {"abc", nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.slips, STR_nameSlips(c.given, c.known)) << (c.given ? c.given : "null") << " of "
                                                        << (c.known ? c.known : "null");
    if (c.given && c.known) {
      EXPECT_EQ(c.slips, STR_nameSlips(c.known, c.given)) << c.known << " of " << c.given;
    }
  }
  // Names longer than the comparison holds: near only when equal but for case.
  const std::string longName(80, 'a');
  std::string longUpper(80, 'A');
  EXPECT_EQ(1, STR_nameSlips(longName.c_str(), longUpper.c_str()));
  longUpper[40] = 'B';
  EXPECT_EQ(0, STR_nameSlips(longName.c_str(), longUpper.c_str()));
}

TEST(StrPrintfW, Integers) {
  struct Case {
    const char16_t* format;
    int value;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"%d", 0, u"0"},
      {u"%d", -2147483647 - 1, u"-2147483648"},
      {u"%i", 123, u"123"},
      {u"%5d", 42, u"   42"},
      {u"%-5d|", 42, u"42   |"},
      {u"%05d", -42, u"-0042"},
      {u"%-05d|", 42, u"42   |"},  // left-justify wins over zero padding
      {u"%+d", 5, u"+5"},
      {u"% d", 5, u" 5"},
      {u"%+d", -5, u"-5"},
      {u"%.3d", 7, u"007"},
      {u"%.0d", 0, u""},
      {u"%.20d", 7, u"7"},  // a precision of 16 or more sets no minimum
      {u"%u", -1, u"4294967295"},
      {u"%+u", 1, u"1"},
      {u"%o", 8, u"10"},
      {u"%#o", 8, u"010"},
      {u"%x", 39612, u"9abc"},
      {u"%X", 39612, u"9ABC"},
      {u"%#x", 39612, u"0x9abc"},
      {u"%#X", 39612, u"0X9ABC"},
      {u"%#10x", 255, u"      0xff"},
      {u"%#010x", 255, u"0x000000ff"},
      {u"%x", -1, u"ffffffff"},
      {u"%c", u'A', u"A"},
      {u"%c", 0x263A, u"\u263A"},
      {u"%3c|", u'z', u"  z|"},
      {u"[%d]", 1, u"[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format, c.format + STR_lenW(c.format)));
    EXPECT_EQ(wide(c.format, c.value), c.expected);
  }
}

TEST(StrPrintfW, Pointers) {
  // The width is forced to 10 with zero padding; the whole 64-bit value is shown.
  EXPECT_EQ(wide(u"%p", reinterpret_cast<void*>(uintptr_t{4660})), u"0000001234");
  EXPECT_EQ(wide(u"%#p", reinterpret_cast<void*>(uintptr_t{4660})), u"0X00001234");
  EXPECT_EQ(wide(u"%p", static_cast<void*>(nullptr)), u"0000000000");
  EXPECT_EQ(wide(u"%p", reinterpret_cast<void*>(uintptr_t{0x7ffd12345678})), u"7FFD12345678");
}

TEST(StrPrintfW, Doubles) {
  struct Case {
    const char16_t* format;
    double value;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"%.2f", 2.675, u"2.68"},  // the rounding addition lifts 2.67499999... above 2.68
      {u"%f", -0.5, u"-0.500000"},
      {u"%f", 0.0, u"0.000000"},
      {u"%f", 3.14159, u"3.141590"},
      {u"%.0f", 2.5, u"3"},
      {u"%.1f", 0.05, u"0.1"},
      {u"%+.1f", 1.25, u"+1.3"},
      {u"% .1f", 1.0, u" 1.0"},
      {u"%8.3f", -1.5, u"  -1.500"},
      {u"%08.3f", -1.5, u"-001.500"},
      {u"%-8.2f|", 1.5, u"1.50    |"},
      {u"%f", 123456789012.5, u"123456789012.500000"},
      {u"%f", 1e20, u"1.000000e+20"},  // beyond 16 integer digits: exponent form
      {u"%e", 12345.678, u"1.234568e+04"},
      {u"%E", 0.00012, u"1.200000E-04"},
      {u"%.2e", 9.999, u"1.00e+01"},
      {u"%e", 0.0, u"0.000000e+00"},
      {u"%e", 1e-300, u"1.000000e-300"},
      {u"%g", 3.5, u"3.5"},
      {u"%g", 100.0, u"100"},
      {u"%g", 0.0, u"0"},
      {u"%g", 0.00012, u"0.00012"},
      {u"%g", 0.0000012, u"1.2e-06"},   // five leading fraction zeros: exponent form
      {u"%G", 0.0000012, u"1.2E-06"},
      {u"%.4g", 0.0000012, u"0"},       // precision below 5: fixed form
      {u"%g", -0.0000012, u"-1.2e-06"},
      {u"%f", INFINITY, u"inf"},
      {u"%f", -INFINITY, u"-inf"},
      {u"%G", NAN, u"NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format, c.format + STR_lenW(c.format)) + " " + std::to_string(c.value));
    EXPECT_EQ(wide(c.format, c.value), c.expected);
  }
}

TEST(StrPrintfW, Texts) {
  struct Case {
    const char16_t* format;
    const char16_t* text;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"%s", u"caf\u00e9", u"caf\u00e9"},
      {u"%s", nullptr, u"(NULL)"},
      {u"%.3s", u"abcdef", u"abc"},
      {u"%.10s", u"abc", u"abc"},
      {u"%.0s|", u"abc", u"|"},
      {u"%5s", u"ab", u"   ab"},
      {u"%-5s|", u"ab", u"ab   |"},
      {u"<%s>", u"", u"<>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format, c.format + STR_lenW(c.format)));
    EXPECT_EQ(wide(c.format, c.text), c.expected);
  }
}

TEST(StrPrintfW, FieldsAreCutAt37Characters) {
  EXPECT_EQ(wide(u"%-40d|", 1), u"1" + repeat(u' ', 36) + u"|");
  EXPECT_EQ(wide(u"%40d|", 1), repeat(u' ', 37) + u"|");
  const std::u16string longText = repeat(u'x', 50);
  EXPECT_EQ(wide(u"%s", longText.c_str()), repeat(u'x', 37));
  EXPECT_EQ(wide(u"%.40f", 1.0), u"1." + repeat(u'0', 35));
}

// The whole-text form: a "%s" text longer than one field is taken whole,
// with its padding; shorter fields and other conversions are as before.
std::u16string whole(int32_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int32_t counted = STR_vprintfWholeWN(nullptr, 0, format, args);
  va_end(args);
  std::vector<char16_t> buffer(static_cast<size_t>(capacity > 0 ? capacity : counted + 1), u'#');
  const int32_t written = STR_vprintfWholeWN(buffer.data(), static_cast<int32_t>(buffer.size()), format, again);
  va_end(again);
  EXPECT_EQ(written, counted);
  return std::u16string(buffer.data());
}

TEST(StrPrintfW, WholeTextsAreNotCut) {
  const std::u16string longText = repeat(u'x', 2000);
  const std::u16string shortText = u"ab";
  EXPECT_EQ(whole(0, u"<%s>", longText.c_str()), u"<" + longText + u">");
  EXPECT_EQ(whole(0, u"%45s|", repeat(u'y', 40).c_str()), repeat(u' ', 5) + repeat(u'y', 40) + u"|");
  EXPECT_EQ(whole(0, u"%-45s|", repeat(u'y', 40).c_str()), repeat(u'y', 40) + repeat(u' ', 5) + u"|");
  EXPECT_EQ(whole(0, u"%.3s", longText.c_str()), u"xxx");
  EXPECT_EQ(whole(0, u"%5s|%d", shortText.c_str(), 7), u"   ab|7");
  EXPECT_EQ(whole(0, u"%40d|", 1), repeat(u' ', 37) + u"|");  // numbers keep their field
  // The bounded buffer still ends the output; the count is the whole one.
  EXPECT_EQ(whole(11, u"%s", longText.c_str()), repeat(u'x', 10));
  // The ordinary form still cuts the field.
  EXPECT_EQ(37, STR_printfWN(nullptr, 0, u"%s", longText.c_str()));
}

TEST(StrPrintfW, StarWidthAndPrecision) {
  EXPECT_EQ(wide(u"%*d", 5, 42), u"   42");
  EXPECT_EQ(wide(u"%*d", -5, 42), u"   42");  // the absolute value
  EXPECT_EQ(wide(u"%.*f", 2, 1.0), u"1.00");
  EXPECT_EQ(wide(u"%*.*f|", 6, 1, 2.25), u"   2.3|");
  EXPECT_EQ(wide(u"%.*d", -1, 5), u"5");  // a negative precision counts as none
}

TEST(StrPrintfW, CharactersThatAreNoConversionAreCopiedAndCounted) {
  struct Case {
    const char16_t* format;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"100%%", u"100%"},
      {u"%q%w%z", u"qwz"},
      {u"%5%", u"%"},
      {u"%ld", u"ld"},
      {u"abc%", u"abc"},  // "%" at the end ends the output
      {u"abc%-5", u"abc"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format, c.format + STR_lenW(c.format)));
    EXPECT_EQ(wide(c.format, 0), c.expected);
  }
}

TEST(StrPrintfW, PercentNWritesNothing) {
  int target = 77;
  EXPECT_EQ(wide(u"ab%ncd%d", &target, 5), u"abcd5");
  EXPECT_EQ(target, 77);
}

int32_t viaList(char16_t* out, int32_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = capacity < 0 ? STR_vprintfW(out, format, args) : STR_vprintfWN(out, capacity, format, args);
  va_end(args);
  return n;
}

TEST(StrPrintfW, ArgumentListForms) {
  char16_t buffer[32];
  EXPECT_EQ(viaList(nullptr, -1, u"%s=%d", u"hp", 100), 6);
  EXPECT_EQ(viaList(buffer, -1, u"%s=%d", u"hp", 100), 6);
  EXPECT_EQ(std::u16string(buffer), u"hp=100");
  EXPECT_EQ(viaList(buffer, 4, u"%s=%d", u"hp", 100), 6);
  EXPECT_EQ(std::u16string(buffer), u"hp=");
}

TEST(StrPrintfWN, WritesAtMostCapacityAndTerminates) {
  struct Case {
    int32_t capacity;
    std::u16string expected;  // what the buffer holds; "-" when untouched
  };
  const Case cases[] = {
      {0, u"-"},
      {1, u""},
      {4, u"123"},
      {7, u"123456"},
      {20, u"123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    std::vector<char16_t> buffer(static_cast<size_t>(c.capacity) + 4, u'-');
    buffer.back() = 0;
    EXPECT_EQ(STR_printfWN(buffer.data(), c.capacity, u"%d", 123456), 6);
    if (c.expected == u"-") {
      EXPECT_EQ(buffer[0], u'-');
    } else {
      EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    }
    for (size_t i = static_cast<size_t>(c.capacity); i + 1 < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'-') << i;
  }
  EXPECT_EQ(STR_printfWN(nullptr, 10, u"%s", u"count"), 5);
}

// ---------------------------------------------------------------------------
// 16-bit helpers and the conversion of 8-bit text

using StrMemoryTest = memtest::MemFixture;

TEST_F(StrMemoryTest, ToWideNeedsRoomForTextAndTerminator) {
  char16_t buffer[16];
  struct Case {
    uint32_t capacity;
    bool fits;
  };
  const Case cases[] = {{22, true}, {21, false}, {32, true}, {0, false}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    char16_t* r = STR_toWide("abcdefghij", buffer, c.capacity);
    EXPECT_EQ(r, c.fits ? buffer : nullptr);
    if (c.fits) {
      EXPECT_EQ(std::u16string(buffer), u"abcdefghij");
    }
    for (size_t i = c.capacity / 2; i < 16; ++i) EXPECT_EQ(buffer[i], u'#') << i;  // nothing beyond the capacity
  }
  // With a null buffer one of 2 x length + 2 bytes is allocated.
  char16_t* allocated = STR_toWide("abcdefghij", nullptr, 22);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::u16string(allocated), u"abcdefghij");
  MEM_free(allocated);
  EXPECT_EQ(STR_toWide("abcdefghij", nullptr, 21), nullptr);
  EXPECT_EQ(STR_toWide(nullptr, buffer, 22), nullptr);
}

TEST(StrToWide, BytesAreZeroExtended) {
  char16_t buffer[8];
  ASSERT_NE(STR_toWide("caf\xe9 \xff\x80", buffer, sizeof buffer), nullptr);
  EXPECT_EQ(std::u16string(buffer), u"caf\u00e9 \u00ff\u0080");
}

TEST(StrWide, CopyAppendLength) {
  char16_t buffer[16];
  EXPECT_EQ(STR_copyW(buffer, u"foo"), buffer);
  EXPECT_EQ(STR_catW(buffer, u"\u00e9bar"), buffer);
  EXPECT_EQ(std::u16string(buffer), u"foo\u00e9bar");
  EXPECT_EQ(STR_lenW(buffer), 7);
  EXPECT_EQ(STR_lenW(u""), 0);
}

// ---------------------------------------------------------------------------
// 8-bit helpers

TEST(StrCase, UpperAndLowerTouchAsciiLettersOnly) {
  char text[] = "abc XYZ 09 \xe9\xc9";
  EXPECT_EQ(STR_upper(text), text);
  EXPECT_STREQ(text, "ABC XYZ 09 \xe9\xc9");
  EXPECT_EQ(STR_lower(text), text);
  EXPECT_STREQ(text, "abc xyz 09 \xe9\xc9");
}

TEST(StrCopyN, CopiesAtMostSizeMinusOne) {
  struct Case {
    const char* source;
    int32_t size;
    int32_t result;
    const char* expected;  // null: destination untouched
  };
  const Case cases[] = {
      {"hello", 10, 5, "hello"},
      {"hello", 6, 5, "hello"},
      {"hello", 4, 3, "hel"},
      {"hello", 1, 0, ""},
      {"hello", 0, 0, nullptr},
      {nullptr, 10, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(STR_copyN(buffer, c.source, c.size), c.result);
    if (c.expected) {
      EXPECT_STREQ(buffer, c.expected);
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
    EXPECT_EQ(STR_copyN(nullptr, c.source, c.size), c.result);  // only counts
  }
}

TEST(StrPrintfN, BoundedAndAlwaysTerminated) {
  char buffer[8];
  EXPECT_EQ(STR_printfN(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(buffer, "12-ab");
  EXPECT_EQ(STR_printfN(buffer, sizeof buffer, "%s", "much too long"), -1);
  EXPECT_STREQ(buffer, "much to");
  EXPECT_EQ(STR_printfN(buffer, sizeof buffer, "%s", "1234567"), 7);
  buffer[0] = '#';
  EXPECT_EQ(STR_printfN(buffer, 0, "%s", "x"), 0);
  EXPECT_EQ(buffer[0], '#');
}

// Texts from string tables used as formats: filled only when their
// conversions are exactly the ones the caller gives arguments for.
TEST(StrPrintfCheckedW, FormatsOnlyTextsWhoseConversionsMatch) {
  struct Case {
    const char16_t* text;
    const char* conversions;
    int matches;
  };
  const Case cases[] = {
      {u"%d/%d", "dd", 1},
      {u"%02d:%-3d", "dd", 1},       // flags and widths keep the letter
      {u"100%% %d", "d", 1},         // "%%" takes nothing
      {u"%.3f %5.1e", "fe", 1},
      {u"plain", "", 1},
      {u"%s of %d", "dd", 0},        // another letter
      {u"%d", "dd", 0},              // too few
      {u"%d %d %d", "dd", 0},        // too many
      {u"%*d", "d", 0},              // the width would take an argument
      {u"%.*s", "s", 0},
      {u"%i", "d", 0},               // letters are compared as written
      {u"%y %d", "d", 1},            // "%y" prints "y" and takes nothing
      {u"%d %", "d", 1},             // a "%" at the end ends the output
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.conversions));
    EXPECT_EQ(c.matches, STR_formatMatches(c.text, c.conversions));
  }
  EXPECT_EQ(0, STR_formatMatches(nullptr, "d"));
  EXPECT_EQ(0, STR_formatMatches(u"%d", nullptr));

  char16_t out[16];
  EXPECT_EQ(3, STR_printfCheckedW(out, 16, u"%d/%d", "dd", 3, 8));
  EXPECT_EQ(std::u16string(u"3/8"), out);
  // Not matching: the text as written, its arguments never read.
  EXPECT_EQ(8, STR_printfCheckedW(out, 16, u"%s of %d", "dd", 3, 8));
  EXPECT_EQ(std::u16string(u"%s of %d"), out);
  // Cut to the buffer either way, and counted whole.
  EXPECT_EQ(13, STR_printfCheckedW(out, 5, u"%s and others", "dd", 1, 2));
  EXPECT_EQ(std::u16string(u"%s a"), out);
  EXPECT_EQ(6, STR_printfCheckedW(out, 4, u"%d", "d", 123456));
  EXPECT_EQ(std::u16string(u"123"), out);
  EXPECT_EQ(0, STR_printfCheckedW(out, 16, nullptr, "d", 1));
  EXPECT_EQ(std::u16string(u""), out);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
