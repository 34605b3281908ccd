// Small text services: 8-bit helpers, 16-bit (UTF-16) text helpers, the
// conversion of 8-bit text to 16-bit text and formatted printing into 16-bit
// text. All displayed text is 16-bit; the runtime's own printf is 8-bit only.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ASCII letters only, in place (bytes 0x80 and above are unchanged); return text.
char* STR_upper(char* text);
char* STR_lower(char* text);

// How many slips make `given` of `known` when it looks like a misspelling
// of it: 1 or 2 letters added, dropped, changed or two neighbours swapped,
// letter case aside ("CX00_FRAMESYNK" of "CX00_FRAMESYNC" is 1; a name that
// differs only in letter case counts as 1). 0 when the two are the same or
// further apart. Names with as many digits but other ones are not near
// ("CX01" is another segment than "CX00", "wave2" another wave); names of
// fewer than three letters, and null texts, are near nothing.
int32_t STR_nameSlips(const char* given, const char* known);
// How many single-letter edits (a letter changed, added, dropped, or two
// neighbours swapped), letter case aside, turn the `n` letters at `a` into
// the `m` letters at `b`; `most` + 1 when more than `most` do, or when
// either is longer than 63 letters.
int32_t STR_editsApart(const char* a, size_t n, const char* b, size_t m, int32_t most);

// Copies at most size - 1 characters and terminates; answers the number of
// characters copied. A null source copies nothing and answers 0; a null
// destination only computes the count; a size below 1 writes nothing and answers 0.
int32_t STR_copyN(char* destination, const char* source, int32_t size);

// The runtime's bounded printf; the buffer's last byte is always set to 0. Answers
// the length written, or -1 when the text was cut; a size below 1 writes nothing
// and answers 0.
int32_t STR_printfN(char* buffer, int32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// 16-bit copy and append (return destination) and length in 16-bit units.
char16_t* STR_copyW(char16_t* destination, const char16_t* source);
char16_t* STR_catW(char16_t* destination, const char16_t* source);
int32_t STR_lenW(const char16_t* text);

// Turns 8-bit text into 16-bit text, one unit per byte; every byte is
// zero-extended, so Latin-1 text becomes the same characters. With a null
// buffer one of 2 x length + 2 bytes is allocated zero-filled from the current
// pool. Answers null when the text with its terminator needs more than
// `capacityBytes` bytes (a given buffer then holds as much as fits, terminated)
// or when text is null.
char16_t* STR_toWide(const char* text, char16_t* buffer, uint32_t capacityBytes);

// Formatted printing into 16-bit text. Answers the number of characters of the
// whole output (without the terminator); with a null destination nothing is
// written and only the count is computed, so a buffer of count + 1 units always
// holds the output.
//
// A conversion is "%", flags (blank, "#", "+", "-", "0"), a width (digits or
// "*": the absolute value of the next int), "." and a precision (digits or
// "*"), then a letter:
//   d i    int in decimal               u    unsigned int in decimal
//   o      unsigned int in octal ("#": leading 0)
//   x X    unsigned int in hex, lower / upper case ("#": "0x" / "0X")
//   p      a pointer in upper-case hex, zero-padded to at least 10 digits
//          (the width is forced to 10; "#": "0X"). The full 64-bit value is
//          printed: small values give the 10 digits, real addresses may give more.
//   c      one 16-bit character (int argument)
//   s      const char16_t* text; null prints "(NULL)"; a precision limits the
//          characters taken
//   n      consumes a pointer argument and writes nothing (formats may come from data)
//   e E    double in exponent form ("e" / "E", sign, at least two digits)
//   f      double in fixed form
//   g G    double in fixed form without trailing fraction zeros; exponent form
//          when the value is below 1, the precision at least 5 and the first
//          five fraction digits are zeros
// Integers give at most 16 digits; a precision below 16 is a minimum digit
// count. Doubles are rounded by adding 5 x 10^-(precision + 1) before the
// digits are taken (default precision 6); values of 10^16 and above are
// printed in exponent form, infinities and NaN as "inf" and "nan".
// Any other character after the flags is copied as it is ("%%" gives "%");
// a "%" at the end of the format ends the output. One converted field,
// padding included, holds at most 37 characters: wider fields are cut.
int32_t STR_printfW(char16_t* destination, const char16_t* format, ...);
int32_t STR_vprintfW(char16_t* destination, const char16_t* format, va_list args);

// The bounded form for fixed buffers: writes at most capacity - 1 characters
// and always terminates (nothing is written when capacity is below 1).
// Answers the count of the whole output, as STR_printfW does, so a result of
// capacity or more means the text was cut.
int32_t STR_printfWN(char16_t* destination, int32_t capacity, const char16_t* format, ...);
int32_t STR_vprintfWN(char16_t* destination, int32_t capacity, const char16_t* format, va_list args);
// As STR_vprintfWN, but a "%s" text longer than one field is taken whole
// (with its padding) instead of being cut: for printers of player-facing
// text, whose arguments are often whole lines from the string tables.
int32_t STR_vprintfWholeWN(char16_t* destination, int32_t capacity, const char16_t* format, va_list args);

// Texts from data used as formats: a format's conversions must be exactly
// the ones the caller passes arguments for. STR_formatMatches answers 1 when
// the argument-taking conversions of `text` are the letters of `conversions`
// in order ("%02d" counts as "d"; "%%" and a "%" before any other character
// take nothing); a width or precision given as "*" never matches, as it
// would take an argument of its own. STR_printfCheckedW formats into
// `capacity` units as STR_printfWN does when the text matches, and otherwise
// copies the text as written (cut to capacity - 1 units, terminated);
// either way it answers the count of the whole output.
int STR_formatMatches(const char16_t* text, const char* conversions);
int32_t STR_printfCheckedW(char16_t* destination, int32_t capacity, const char16_t* text, const char* conversions,
                           ...);
