// Lua 4.0 source text turned into Lua 5.1 source text with Lua 4.0's meaning.
//
// The game's scripts are written in Lua 4.0, which the Lua 5.1 runtime does
// not parse unchanged. Every chunk the engine loads from text goes through
// LUA4_translate before lua_load. The translator is a tokenizer and a
// recursive-descent parser of Lua 4.0's grammar that writes the equivalent
// Lua 5.1 text:
//
// - every token stays on its own line, so run-time errors name the script's
//   lines (a call's "(" that starts a line is joined to the line before, as
//   Lua 4.0 read it as a call);
// - `%name` upvalues: a function that uses them is wrapped in a function
//   that takes the values captured when the closure is created;
// - comparisons and `not` give 1 or nil where their value is used; in test
//   positions (conditions of if, while and until, and the operands of
//   `and`/`or`/`not` there) they stay as they are;
// - `and` and `or` share one precedence level, as in Lua 4.0;
// - `for k, v in t do` walks the table raw through the helper
//   LUA4_HELPER_FORIN; `..` goes through LUA4_HELPER_CONCAT so numbers turn
//   into text as Lua 4.0 printed them; `^` goes through LUA4_HELPER_POW;
// - `true`, `false` and `in` are ordinary names: as variables they are
//   renamed (see LUA4_RESERVED_PREFIX), as fields and keys they stay the
//   strings "true", "false" and "in";
// - a local of the repeat body is not visible in the until condition;
// - parenthesised calls keep all their results; a call as a list item of a
//   table constructor gives one value;
// - numbers are the exact values of their 32-bit float rounding, and so are
//   string constants that are operands of arithmetic and read as numbers;
// - strings and long strings (nested [[ ]]) are written as escaped quoted
//   strings; comments are dropped.
// Syntax that Lua 4.0 did not have (`#`, `%` as an operator, `...` in
// expressions, `local function`, `[=[`, `function a.b.c`, a call or index
// on a parenthesised expression, list and record fields mixed without `;`,
// reaching a local of an outer function without `%`) is a syntax error, as
// it was; so is nesting deeper than 200 levels. Syntax errors have Lua's own form, "chunkid:line: message near
// 'token'", with the chunk id built from the chunk name as Lua 5.1 does.
#pragma once
#include <cstddef>

// Results of LUA4_translate: the values of the script language's result
// codes for a syntax error and for a memory error.
enum {
  LUA4_TRANSLATE_OK = 0,
  LUA4_TRANSLATE_ERRSYNTAX = 3,
  LUA4_TRANSLATE_ERRMEM = 4,
};

// Runtime helpers. A chunk that needs them (Lua4Text::helpers) takes them as
// its three arguments, into locals of these names; the loader (lua4_load.h)
// calls it with them.
//
// LUA4_HELPER_FORIN(t) starts a `for k, v in t` loop: it raises
// "'for' table must be a table" when t is not a table and otherwise returns
// the three values of a Lua 5.1 generic for (iterator, state, nil) that walk
// the table's contents raw. A runtime that keeps a table's contents in a
// hidden backing table returns the iterator over the backing table.
//
// LUA4_HELPER_CONCAT(a, b, ...) (two or more arguments) concatenates as
// Lua 4.0's `..` did: numbers become text with "%.8g", strings stay, and a
// value of another type uses its "__concat" metamethod; with none the error
// is "attempt to concatenate a <type> value".
//
// LUA4_HELPER_POW(a, b) computes a ^ b as Lua 4.0 did: `^` has no meaning of
// its own there, it calls the pow tag method (of a's tag, else b's), which
// the math library sets for numbers. The default helper raises numbers to
// the power and otherwise uses a "__pow" metamethod.
#define LUA4_HELPER_FORIN "_L4_forin"
#define LUA4_HELPER_CONCAT "_L4_concat"
#define LUA4_HELPER_POW "_L4_pow"

// Variable names of Lua 4.0 that Lua 5.1 cannot use (`true`, `false`, `in`)
// and names that already start with this prefix get the prefix added in
// front, so no script name can meet a translator name or another renamed one.
#define LUA4_RESERVED_PREFIX "_L4_"

// The text a translation produced: the Lua 5.1 chunk after success, the
// error message after a syntax error. The text is null-terminated; length
// does not count the terminator.
struct Lua4Text {
  char* text;
  size_t length;
  bool helpers;  // the chunk must be called with the two helpers
};

// Translates `length` bytes of Lua 4.0 source. `chunkname` is the name the
// chunk will be loaded under ("@file.lua", "=name" or the source itself, as
// Lua 5.1 takes them); it is used for error messages only. Returns
// LUA4_TRANSLATE_OK with the translated text, LUA4_TRANSLATE_ERRSYNTAX with
// the message, or LUA4_TRANSLATE_ERRMEM (memory ran out, or the text is 4 GB
// or more) with no text. The caller frees the text with LUA4_freeText in
// every case.
int LUA4_translate(const char* source, size_t length, const char* chunkname, Lua4Text* out);
void LUA4_freeText(Lua4Text* text);
