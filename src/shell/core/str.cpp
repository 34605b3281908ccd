/*
 * Helpers for narrow and UTF-16 text, a printf for char16_t text, and a test for misspelt names.
 * The wide print functions run wfmt_run, which copies plain characters through wfmt_put and hands
 * each "%" to wfmt_conversion; that parses the conversion, takes its arguments and lays the result
 * out through wfmt_emit or wfmt_text. Progress sits in one WideFormatState on the stack, so calls
 * share no state. STR_formatMatches walks the same grammar without touching arguments, which lets
 * STR_printfCheckedW refuse a format that wants other ones.
 */
#include "shell/core/str.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/core/memory.h"

// Works in place on ASCII letters only, whatever the locale; other bytes stay as they are.
char* STR_upper(char* text) {
  if (!text) return text;
  for (char* p = text; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  }
  return text;
}

char* STR_lower(char* text) {
  if (!text) return text;
  for (char* p = text; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  }
  return text;
}

// Copies at most size - 1 characters and terminates: "hello" with size 4 gives "hel" and 3. A null
// destination only counts. A null source or a size below 1 answers 0 and writes nothing, not even
// a terminator.
int32_t STR_copyN(char* destination, const char* source, int32_t size) {
  if (!source || size < 1) return 0;
  int32_t n = 0;
  while (n < size - 1 && source[n]) {
    if (destination) destination[n] = source[n];
    ++n;
  }
  if (destination) destination[n] = 0;
  return n;
}

// Answers -1 when the text was cut, though the buffer then still holds its start: "abcd" with size
// 4 leaves "abc".
int32_t STR_printfN(char* buffer, int32_t size, const char* format, ...) {
  if (!buffer || size < 1) return 0;
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
  va_end(args);
  buffer[size - 1] = 0;
  return (written < 0 || written >= size) ? -1 : written;
}

// There is no bound: the destination needs room for the source and its terminator.
char16_t* STR_copyW(char16_t* destination, const char16_t* source) {
  char16_t* d = destination;
  while ((*d++ = *source++) != 0) {
  }
  return destination;
}

char16_t* STR_catW(char16_t* destination, const char16_t* source) {
  STR_copyW(destination + STR_lenW(destination), source);
  return destination;
}

// Counts 16-bit units, so a surrogate pair counts as 2.
int32_t STR_lenW(const char16_t* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Gives each byte one unit. A caller's buffer that is too small receives the cut text, yet the
// answer is null: "abc" needs 8 bytes, and with 6 the buffer holds "ab". With a null buffer the
// block comes from MEM_alloc and passes to the caller, but capacityBytes must still cover the
// need.
char16_t* STR_toWide(const char* text, char16_t* buffer, uint32_t capacityBytes) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  // Computed in 64 bits so that doubling the length does not wrap at 32 bits. Once it fits
  // capacityBytes, the cast for MEM_alloc loses nothing.
  const uint64_t needed = 2ull * length + 2;
  const bool fits = needed <= capacityBytes;
  if (!buffer) {
    if (!fits) return nullptr;
    buffer = static_cast<char16_t*>(MEM_alloc(static_cast<uint32_t>(needed), MEM_ZERO_FILL));
    if (!buffer) return nullptr;
  }
  const size_t units = capacityBytes / 2;
  // Fewer than 2 bytes leave no room even for the terminator.
  if (units == 0) return nullptr;
  size_t i = 0;
  // The step through uint8_t prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (; i < length && i + 1 < units; ++i) buffer[i] = static_cast<char16_t>(static_cast<uint8_t>(text[i]));
  buffer[i] = 0;
  return fits ? buffer : nullptr;
}

// ---------------------------------------------------------------------------
// Wide formatted printing

namespace {

// Flags of one conversion.
enum : uint32_t {
  WF_PRECISION = 0x1,
  WF_WIDTH = 0x2,
  WF_LEFT = 0x4,
  WF_PLUS = 0x8,
  WF_BLANK = 0x10,
  WF_ALT = 0x20,
  WF_ZERO = 0x40,
  WF_PREFIX_X = 0x80,  // "0x" or "0X"
  WF_PREFIX_0 = 0x100,
  WF_UPPER = 0x200,
  WF_EXPONENT = 0x400,
  WF_TRIM = 0x800,  // drop trailing fraction zeros
};

constexpr int32_t kFieldMax = 37;     // characters of one converted field, padding included
// Enough for 11 octal digits of a 32-bit value and 16 hex digits of a 64-bit pointer. wfmt_double
// changes to exponent form before a 17th decimal digit is needed.
constexpr int32_t kIntDigits = 16;    // digits of an integer part
constexpr int32_t kWidthLimit = 4096; // widths and precisions beyond any field are capped here

struct WideFormatState {
  va_list* args;           // argument cursor
  const char16_t* format;  // format cursor
  char16_t* out;           // output cursor base, null when only counting
  int64_t capacity;        // units available at out, terminator included
  // Runs on past the capacity, so the final answer is the full length.
  int64_t count;           // characters produced
  uint32_t flags;
  int32_t width;           // default 1
  int32_t precision;       // default 6
  bool wholeTexts;         // "%s" texts are not cut at kFieldMax
};

// Counts every unit, stored or not, and leaves the last unit of the capacity for the terminator.
void wfmt_put(WideFormatState* s, char16_t c) {
  if (s->out && s->count < s->capacity - 1) s->out[s->count] = c;
  s->count++;
}

// One converted field in pieces, laid out in this order: leading blanks, sign,
// prefix, zero padding, digits (or text), "." and fraction digits, exponent,
// trailing blanks. The field is cut at kFieldMax characters.
struct WideField {
  // 0 means no sign.
  char16_t sign = 0;
  const char* prefix = "";
  const char16_t* digits = u"";
  int32_t digitCount = 0;
  const char16_t* fraction = u"";
  int32_t fractionCount = 0;
  const char16_t* exponent = u"";
  int32_t exponentCount = 0;
};

// Builds the field in a local buffer first, so the cut at kFieldMax covers padding and digits
// together. "%06d" of -42 has length 3, so pad is 3 and the result "-00042".
void wfmt_emit(WideFormatState* s, const WideField& f) {
  char16_t field[kFieldMax];
  int32_t n = 0;
  auto add = [&](char16_t c) {
    if (n < kFieldMax) field[n++] = c;
  };
  const int32_t prefixLength = static_cast<int32_t>(std::strlen(f.prefix));
  const int64_t length = (f.sign ? 1 : 0) + prefixLength + f.digitCount + (f.fractionCount ? 1 + f.fractionCount : 0) +
                         f.exponentCount;
  const int64_t pad = (s->flags & WF_WIDTH) && s->width > length ? s->width - length : 0;
  const bool left = (s->flags & WF_LEFT) != 0;
  // Left alignment overrides the zero flag, as zeros behind the digits would change the number.
  const bool zero = !left && (s->flags & WF_ZERO);
  if (!left && !zero) {
    for (int64_t i = 0; i < pad && n < kFieldMax; ++i) add(u' ');
  }
  if (f.sign) add(f.sign);
  for (int32_t i = 0; i < prefixLength; ++i) add(static_cast<char16_t>(f.prefix[i]));
  // Zeros go behind sign and prefix, otherwise -42 would come out as "000-42".
  if (zero) {
    for (int64_t i = 0; i < pad && n < kFieldMax; ++i) add(u'0');
  }
  for (int32_t i = 0; i < f.digitCount && n < kFieldMax; ++i) add(f.digits[i]);
  if (f.fractionCount) {
    add(u'.');
    for (int32_t i = 0; i < f.fractionCount && n < kFieldMax; ++i) add(f.fraction[i]);
  }
  for (int32_t i = 0; i < f.exponentCount; ++i) add(f.exponent[i]);
  if (left) {
    for (int64_t i = 0; i < pad && n < kFieldMax; ++i) add(u' ');
  }
  for (int32_t i = 0; i < n; ++i) wfmt_put(s, field[i]);
}

// A minus wins over "+", and "+" over a blank.
char16_t wfmt_signOf(const WideFormatState* s, bool negative) {
  if (negative) return u'-';
  if (s->flags & WF_PLUS) return u'+';
  if (s->flags & WF_BLANK) return u' ';
  return 0;
}

// Integer conversions: digits from the lowest up in the given base.
void wfmt_integer(WideFormatState* s, uint64_t value, bool negative, uint32_t base) {
  const char* set = (s->flags & WF_UPPER) ? "0123456789ABCDEF" : "0123456789abcdef";
  char16_t reversed[kIntDigits];
  int32_t n = 0;
  while (value != 0 && n < kIntDigits) {
    reversed[n++] = static_cast<char16_t>(set[value % base]);
    value /= base;
  }
  // The loop above yields no digit for 0, so a minimum of 1 supplies "0"; an explicit precision of
  // 0 leaves the field without digits. "%.3d" of 5 gives "005". A precision of kIntDigits or more
  // is ignored, since the fill would overrun the array.
  int32_t minimum = 1;
  if ((s->flags & WF_PRECISION) && s->precision < kIntDigits) minimum = s->precision;
  while (n < minimum) reversed[n++] = u'0';
  char16_t digits[kIntDigits];
  for (int32_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];

  WideField f;
  f.sign = wfmt_signOf(s, negative);
  if (s->flags & WF_PREFIX_X) f.prefix = (s->flags & WF_UPPER) ? "0X" : "0x";
  if (s->flags & WF_PREFIX_0) f.prefix = "0";
  f.digits = digits;
  f.digitCount = n;
  wfmt_emit(s, f);
}

void wfmt_text(WideFormatState* s, const char16_t* text, int32_t length) {
  const int64_t pad = (s->flags & WF_WIDTH) && s->width > length ? s->width - length : 0;
  // Anything that fits one field takes the common path below in both modes.
  if (s->wholeTexts && length + pad > kFieldMax) {
    // Too long for one field: the text whole, with its padding.
    const bool left = (s->flags & WF_LEFT) != 0;
    if (!left)
      for (int64_t i = 0; i < pad; ++i) wfmt_put(s, u' ');
    for (int32_t i = 0; i < length; ++i) wfmt_put(s, text[i]);
    if (left)
      for (int64_t i = 0; i < pad; ++i) wfmt_put(s, u' ');
    return;
  }
  WideField f;
  f.digits = text;
  f.digitCount = length;
  wfmt_emit(s, f);
}

// 5 x 10^-(precision + 1), the power built by multiplying 1 by the 32-bit
// float 0.1 precision + 1 times.
double wfmt_rounding(int32_t precision) {
  // For precision 2 this is about 0.005. Since 0.1f lies slightly above 0.1, the result is
  // slightly more than half a unit of the last digit, so 2.5 with precision 0 becomes 3.
  double power = 1.0;
  for (int32_t i = 0; i <= precision; ++i) power *= static_cast<double>(0.1f);
  return 5.0 * power;
}

// Fraction digits of 0 <= fraction < 1 by repeated multiplication by 10.
int32_t wfmt_fraction(double fraction, int32_t precision, char16_t* out) {
  for (int32_t i = 0; i < precision; ++i) {
    // Digits are cut off, not rounded, because wfmt_double has added the rounding beforehand:
    // 0.755 with precision 2 gives 7 and 5.
    fraction *= 10.0;
    int d = static_cast<int>(fraction);
    // The clamps keep the character a digit even if floating-point error pushes the product out of
    // range.
    if (d < 0) d = 0;
    if (d > 9) d = 9;
    fraction -= d;
    out[i] = static_cast<char16_t>(u'0' + d);
  }
  return precision;
}

// Whether the first five fraction digits of 0 < value < 1 are all zeros.
bool wfmt_fiveLeadingZeros(double value) {
  // 0.000009 reaches only 0.9 after five steps and passes; 0.000012 reaches 1.2 and fails.
  for (int i = 0; i < 5; ++i) {
    value *= 10.0;
    if (static_cast<int>(value) != 0) return false;
  }
  return true;
}

// Chooses plain or exponent form, scales the value for the latter, adds the rounding, and then
// splits it into integer and fraction digits. The order matters: rounding after the split could
// not carry into the integer part.
void wfmt_double(WideFormatState* s, double value) {
  // Negative zero prints without a minus, while a NaN with its sign bit set keeps it.
  const bool negative = std::signbit(value) && value != 0.0;
  double a = std::fabs(value);
  WideField f;
  f.sign = wfmt_signOf(s, negative);
  if (!std::isfinite(a)) {
    const bool upper = (s->flags & WF_UPPER) != 0;
    f.digits = std::isnan(a) ? (upper ? u"NAN" : u"nan") : (upper ? u"INF" : u"inf");
    f.digitCount = 3;
    wfmt_emit(s, f);
    return;
  }
  // Fraction digits beyond the widest field can never be shown.
  const int32_t precision = s->precision < kFieldMax ? s->precision : kFieldMax;
  // Small values under "%g" change form here: 0.000009 prints as "9e-06" instead of "0.000009".
  if ((s->flags & WF_TRIM) && a != 0.0 && a < 1.0 && precision >= 5 && wfmt_fiveLeadingZeros(a)) {
    s->flags |= WF_EXPONENT;
  }
  const double rounding = wfmt_rounding(precision);
  // 1e16 has 17 digits, one more than the digit arrays hold, so even "%f" changes to exponent form
  // from there. This also keeps the later cast to uint64_t in range.
  if (!(s->flags & WF_EXPONENT) && a + rounding >= 1e16) s->flags |= WF_EXPONENT;

  char16_t digits[kIntDigits];
  char16_t fraction[kFieldMax];
  char16_t exponent[8];
  int32_t exponentValue = 0;
  if (s->flags & WF_EXPONENT) {
    // Zero has to skip the scaling, as multiplying it by 10 would never reach 1.
    if (a != 0.0) {
      while (a >= 10.0) {
        a /= 10.0;
        exponentValue++;
      }
      while (a < 1.0) {
        a *= 10.0;
        exponentValue--;
      }
    }
    // Added after scaling, so that the precision applies to the digits of the mantissa.
    a += rounding;
    // Rounding can carry into a second integer digit: 9.9999999 with precision 6 becomes
    // 10.0000004, which turns into 1.00000004 with the exponent raised by 1.
    if (a >= 10.0) {
      a /= 10.0;
      exponentValue++;
    }
  } else {
    a += rounding;
  }

  // Integer part: at most 16 digits by repeated division by 10.
  uint64_t whole = static_cast<uint64_t>(a);
  const double rest = a - static_cast<double>(whole);
  char16_t reversed[kIntDigits];
  int32_t n = 0;
  // The body runs at least once, so a value below 1 still gets its "0".
  do {
    reversed[n++] = static_cast<char16_t>(u'0' + whole % 10);
    whole /= 10;
  } while (whole != 0 && n < kIntDigits);
  for (int32_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  f.digits = digits;
  f.digitCount = n;

  int32_t fractionCount = wfmt_fraction(rest, precision, fraction);
  // 1.500000 becomes "1.5". When every fraction digit goes, the count is 0 and wfmt_emit drops the
  // point too, so 3.0 gives "3".
  if (s->flags & WF_TRIM) {
    while (fractionCount > 0 && fraction[fractionCount - 1] == u'0') --fractionCount;
  }
  f.fraction = fraction;
  f.fractionCount = fractionCount;

  if (s->flags & WF_EXPONENT) {
    int32_t e = 0;
    exponent[e++] = (s->flags & WF_UPPER) ? u'E' : u'e';
    exponent[e++] = exponentValue < 0 ? u'-' : u'+';
    int32_t magnitude = exponentValue < 0 ? -exponentValue : exponentValue;
    char16_t ex[4];
    int32_t k = 0;
    do {
      ex[k++] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0 && k < 4);
    // The exponent has at least two digits, as in "e+05". ex holds them lowest first and is read
    // backwards.
    if (k < 2) ex[k++] = u'0';
    while (k > 0) exponent[e++] = ex[--k];
    f.exponent = exponent;
    f.exponentCount = e;
  }
  wfmt_emit(s, f);
}

// Reads every digit but stops adding them up at the limit, so the value cannot overflow and the
// cursor still ends behind the number: "99999" gives 4096. Without a digit the answer is 0, which
// makes "%.f" mean precision 0.
int32_t wfmt_number(WideFormatState* s) {
  int32_t value = 0;
  while (*s->format >= u'0' && *s->format <= u'9') {
    if (value < kWidthLimit) value = value * 10 + (*s->format - u'0');
    s->format++;
  }
  return value < kWidthLimit ? value : kWidthLimit;
}

// A negative width counts by its magnitude; alignment is left to the "-" flag. The 64-bit step
// allows the smallest int to be negated.
int32_t wfmt_starArgument(WideFormatState* s) {
  const int v = va_arg(*s->args, int);
  const int64_t magnitude = v < 0 ? -static_cast<int64_t>(v) : v;
  return magnitude < kWidthLimit ? static_cast<int32_t>(magnitude) : kWidthLimit;
}

// One conversion, the format cursor just past "%". Answers false at the end of
// the format.
bool wfmt_conversion(WideFormatState* s) {
  // Flags, width and precision belong to one conversion and must not leak into the next.
  s->flags = 0;
  s->width = 1;
  s->precision = 6;
  for (;; s->format++) {
    const char16_t c = *s->format;
    if (c == u' ') s->flags |= WF_BLANK;
    else if (c == u'#') s->flags |= WF_ALT;
    else if (c == u'+') s->flags |= WF_PLUS;
    else if (c == u'-') s->flags |= WF_LEFT;
    else if (c == u'0') s->flags |= WF_ZERO;
    else break;
  }
  // The flag loop has already taken a leading 0, so a written width starts with 1 to 9: "%05d" is
  // the zero flag and width 5.
  if (*s->format == u'*') {
    s->format++;
    s->width = wfmt_starArgument(s);
    s->flags |= WF_WIDTH;
  } else if (*s->format >= u'1' && *s->format <= u'9') {
    s->width = wfmt_number(s);
    s->flags |= WF_WIDTH;
  }
  if (*s->format == u'.') {
    s->format++;
    s->flags |= WF_PRECISION;
    if (*s->format == u'*') {
      s->format++;
      const int v = va_arg(*s->args, int);
      if (v < 0) {
        s->flags &= ~static_cast<uint32_t>(WF_PRECISION);  // a negative precision counts as none
        s->precision = 6;
      } else {
        s->precision = v < kWidthLimit ? v : kWidthLimit;
      }
    } else {
      s->precision = wfmt_number(s);
    }
  }
  const char16_t letter = *s->format;
  // The format ended inside the conversion. The cursor stays on the terminator and wfmt_run stops,
  // so "50%" prints "50".
  if (letter == 0) return false;
  s->format++;
  switch (letter) {
    case u'd':
    case u'i': {
      // Widened first so that -2147483648 can be negated.
      const int64_t v = va_arg(*s->args, int);
      wfmt_integer(s, static_cast<uint64_t>(v < 0 ? -v : v), v < 0, 10);
      break;
    }
    case u'u':
      // Unsigned conversions show no sign, so the flags that would add one are dropped.
      s->flags &= ~static_cast<uint32_t>(WF_PLUS | WF_BLANK);
      wfmt_integer(s, va_arg(*s->args, unsigned), false, 10);
      break;
    case u'o':
      s->flags &= ~static_cast<uint32_t>(WF_PLUS | WF_BLANK);
      if (s->flags & WF_ALT) s->flags |= WF_PREFIX_0;
      wfmt_integer(s, va_arg(*s->args, unsigned), false, 8);
      break;
    case u'X':
    case u'x':
      s->flags &= ~static_cast<uint32_t>(WF_PLUS | WF_BLANK);
      if (letter == u'X') s->flags |= WF_UPPER;
      if (s->flags & WF_ALT) s->flags |= WF_PREFIX_X;
      wfmt_integer(s, va_arg(*s->args, unsigned), false, 16);
      break;
    case u'p':
      s->flags &= ~static_cast<uint32_t>(WF_PLUS | WF_BLANK);
      // Pointers are padded to ten characters with zeros: 0x1234 prints as "0000001234", or as
      // "0X00001234" with "#", since the prefix counts towards the width.
      s->flags |= WF_UPPER | WF_ZERO | WF_WIDTH;
      s->width = 10;
      if (s->flags & WF_ALT) s->flags |= WF_PREFIX_X;
      wfmt_integer(s, reinterpret_cast<uintptr_t>(va_arg(*s->args, void*)), false, 16);
      break;
    case u'c': {
      // A char16_t passed through "..." arrives promoted to int.
      const char16_t ch = static_cast<char16_t>(va_arg(*s->args, int));
      wfmt_text(s, &ch, 1);
      break;
    }
    case u's': {
      const char16_t* text = va_arg(*s->args, const char16_t*);
      if (!text) text = u"(NULL)";
      int32_t length = 0;
      // With a precision the text needs no terminator, because the loop tests the limit before it
      // reads a unit.
      const int32_t limit = (s->flags & WF_PRECISION) ? s->precision : INT32_MAX;
      // The field holds at most kFieldMax characters, so no more are read.
      while (length < limit && (s->wholeTexts || length < kFieldMax) && text[length]) ++length;
      wfmt_text(s, text, length);
      break;
    }
    // The pointer is still taken, so that the arguments behind it stay in step.
    case u'n':
      // Writing through an argument is refused: formats may come from data files.
      (void)va_arg(*s->args, void*);
      break;
    case u'E':
    case u'e':
      if (letter == u'E') s->flags |= WF_UPPER;
      s->flags |= WF_EXPONENT;
      wfmt_double(s, va_arg(*s->args, double));
      break;
    case u'f':
      wfmt_double(s, va_arg(*s->args, double));
      break;
    case u'G':
    case u'g':
      if (letter == u'G') s->flags |= WF_UPPER;
      // The precision counts fraction digits here, not significant ones: 1234.5678 prints whole
      // under the default of 6.
      s->flags |= WF_TRIM;
      wfmt_double(s, va_arg(*s->args, double));
      break;
    default:
      // Not a conversion: the character itself is output ("%%" gives "%").
      wfmt_put(s, letter);
      break;
  }
  return true;
}

int32_t wfmt_run(char16_t* destination, int64_t capacity, const char16_t* format, va_list args,
                 bool wholeTexts = false) {
  va_list cursor;
  // A va_list parameter may have decayed to a pointer, so its address is not reliably a va_list*.
  // The copy is a real object, and it leaves the caller's list where it was.
  va_copy(cursor, args);
  WideFormatState s{};
  s.wholeTexts = wholeTexts;
  s.args = &cursor;
  s.format = format;
  s.out = destination;
  s.capacity = capacity;
  while (*s.format) {
    const char16_t c = *s.format++;
    if (c != u'%') {
      wfmt_put(&s, c);
    } else if (!wfmt_conversion(&s)) {
      break;
    }
  }
  va_end(cursor);
  // The terminator goes behind the text or, when that was cut, into the last unit. A capacity of 0
  // writes nothing.
  if (destination && capacity > 0) destination[s.count < capacity - 1 ? s.count : capacity - 1] = 0;
  // This is the uncut length without terminator, so an answer of at least the capacity tells the
  // caller that the text was cut.
  return static_cast<int32_t>(s.count);
}

}  // namespace

// Unbounded: the destination must hold the whole result. A null destination only measures it.
int32_t STR_vprintfW(char16_t* destination, const char16_t* format, va_list args) {
  return wfmt_run(destination, INT64_MAX, format, args);
}

int32_t STR_printfW(char16_t* destination, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = wfmt_run(destination, INT64_MAX, format, args);
  va_end(args);
  return n;
}

// A capacity below 1 turns the call into a pure count.
int32_t STR_vprintfWN(char16_t* destination, int32_t capacity, const char16_t* format, va_list args) {
  if (capacity < 1) destination = nullptr;
  return wfmt_run(destination, capacity, format, args);
}

// Differs from STR_vprintfWN only for "%s" fields above kFieldMax characters, which come out
// whole.
int32_t STR_vprintfWholeWN(char16_t* destination, int32_t capacity, const char16_t* format, va_list args) {
  if (capacity < 1) destination = nullptr;
  return wfmt_run(destination, capacity, format, args, true);
}

int32_t STR_printfWN(char16_t* destination, int32_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = STR_vprintfWN(destination, capacity, format, args);
  va_end(args);
  return n;
}

namespace {

// Must list exactly the letters for which wfmt_conversion takes an argument; otherwise
// STR_formatMatches would accept formats that read the wrong ones.
bool wfmt_takesArgument(char16_t letter) {
  switch (letter) {
    case u'd': case u'i': case u'u': case u'o': case u'x': case u'X': case u'p': case u'c':
    case u's': case u'n': case u'e': case u'E': case u'f': case u'g': case u'G':
      return true;
    default:
      return false;
  }
}

void wfmt_skipDigits(const char16_t** p) {
  while (**p >= u'0' && **p <= u'9') ++*p;
}

}  // namespace

// The conversions string names the expected letters in order: "%d of %s" matches "ds". Letters
// must be identical, so "%i" does not match "d", while "%%" counts for nothing.
int STR_formatMatches(const char16_t* text, const char* conversions) {
  if (!text || !conversions) return 0;
  const char* wanted = conversions;
  // The same grammar as wfmt_conversion: flags, width, precision, letter.
  for (const char16_t* p = text; *p;) {
    if (*p++ != u'%') continue;
    while (*p == u' ' || *p == u'#' || *p == u'+' || *p == u'-' || *p == u'0') ++p;
    // A star would take an extra int that the list of letters cannot express.
    if (*p == u'*') return 0;
    wfmt_skipDigits(&p);
    if (*p == u'.') {
      ++p;
      if (*p == u'*') return 0;
      wfmt_skipDigits(&p);
    }
    const char16_t letter = *p;
    if (!letter) break;
    ++p;
    if (!wfmt_takesArgument(letter)) continue;
    // Once the list is used up, *wanted is 0 and equals no letter, so a surplus conversion fails
    // here before the pointer can pass the end.
    if (static_cast<unsigned char>(*wanted) != letter) return 0;
    ++wanted;
  }
  // Letters left over mean the text uses fewer arguments than expected, which is also a mismatch.
  return *wanted == 0;
}

// On a mismatch the text is copied as it stands, "%" signs included, and no argument is read. Both
// ways answer the uncut length. A null text counts as empty.
int32_t STR_printfCheckedW(char16_t* destination, int32_t capacity, const char16_t* text, const char* conversions,
                           ...) {
  if (!text) text = u"";
  if (STR_formatMatches(text, conversions)) {
    va_list args;
    va_start(args, conversions);
    const int32_t n = STR_vprintfWN(destination, capacity, text, args);
    va_end(args);
    return n;
  }
  const int32_t length = STR_lenW(text);
  if (destination && capacity > 0) {
    const int32_t copied = length < capacity - 1 ? length : capacity - 1;
    for (int32_t i = 0; i < copied; ++i) destination[i] = text[i];
    destination[copied] = 0;
  }
  return length;
}

// Ignores letter case and answers most + 1 for anything further apart than most. "wvae" and "wave"
// are 1 apart, as the swap counts once.
int32_t STR_editsApart(const char* a, size_t n, const char* b, size_t m, int32_t most) {
  // The edit distance with neighbours swapped (optimal string alignment),
  // over three rows of at most kLongest + 1 cells.
  enum { kLongest = 63 };
  // The length difference is a lower bound of the distance, so a larger one settles the answer
  // early. The limit on n and m keeps j inside the rows.
  if ((n > m ? n - m : m - n) > static_cast<size_t>(most) || n > kLongest || m > kLongest) return most + 1;
  const auto fold = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  int rows[3][kLongest + 1];
  int* before = rows[0];
  int* last = rows[1];
  int* row = rows[2];
  // From an empty start of a, the first j characters of b take j insertions.
  for (size_t j = 0; j <= m; ++j) last[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    row[0] = static_cast<int>(i);
    const int x = fold(a[i - 1]);
    for (size_t j = 1; j <= m; ++j) {
      const int y = fold(b[j - 1]);
      // The candidates are, in turn, replacing or keeping a character, dropping one of a,
      // inserting one of b, and swapping two neighbours.
      int best = last[j - 1] + (x == y ? 0 : 1);
      if (last[j] + 1 < best) best = last[j] + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      // The swap builds on the row two steps back. The test i > 1 also keeps the first pass from
      // reading that row before it is filled.
      if (i > 1 && j > 1 && x == fold(b[j - 2]) && fold(a[i - 2]) == y && x != y && before[j - 2] + 1 < best)
        best = before[j - 2] + 1;
      row[j] = best;
    }
    // The rows rotate by pointer, and the oldest one is overwritten next.
    int* spare = before;
    before = last;
    last = row;
    row = spare;
  }
  return last[m] > most ? most + 1 : last[m];
}

// Answers 1 or 2 for a likely misspelling and 0 otherwise, so 0 stands both for equal names and
// for unrelated ones.
int32_t STR_nameSlips(const char* given, const char* known) {
  if (!given || !known || std::strcmp(given, known) == 0) return 0;
  enum { kLongest = 63, kMost = 2 };
  const size_t n = std::strlen(given), m = std::strlen(known);
  // Two edits can turn a two-letter name into any other, so short names would match by chance.
  if (n < 3 || m < 3 || (n > m ? n - m : m - n) > kMost) return 0;
  // As many digits, other ones: another thing of a numbered row ("CX01"
  // beside "CX00", "wave2" beside "wave1"), not a slip.
  const auto digits = [](const char* text, char* out) {
    size_t k = 0;
    for (; *text; ++text)
      if (std::isdigit(static_cast<unsigned char>(*text)) && k < kLongest) out[k++] = *text;
    out[k] = 0;
  };
  char givenDigits[kLongest + 1], knownDigits[kLongest + 1];
  digits(given, givenDigits);
  digits(known, knownDigits);
  // A differing number of digits passes on: "wave" beside "wave1" is one edit.
  if (std::strlen(givenDigits) == std::strlen(knownDigits) && std::strcmp(givenDigits, knownDigits) != 0) return 0;
  // Longer names are compared only when equal but for letter case.
  if (n > kLongest || m > kLongest) return n == m && strcasecmp(given, known) == 0 ? 1 : 0;
  // Both lengths are within the limit of STR_editsApart here. A distance of 0 can only mean a
  // difference in case, since strcmp has ruled out equal names.
  const int32_t edits = STR_editsApart(given, n, known, m, kMost);
  // Letter case alone is one slip.
  return edits > kMost ? 0 : (edits > 0 ? edits : 1);
}
