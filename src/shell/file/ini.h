// The key/value text parser: settings files, screen layouts, cut-scene
// scripts and texture-cycle files are all read through it.
//
// A line starting with "[" is a section line; any other line after the first
// section line is a key line. A line is a first token (the section name or
// the key) and up to 32 further tokens. Tokens are separated by blanks, ",",
// "=" and "]" (and end at ";"); double quotes group a token, even over line
// ends. Lines starting with ";" and lines before the first section are skipped.
#pragma once
#include <cstdint>

enum {
  INI_TOKEN_SIZE = 128,  // a token and its terminator; longer tokens are cut
  INI_MAX_VALUES = 32,
};

// What both callbacks receive; one record is reused for every line of a parse.
struct IniLine {
  char name[INI_TOKEN_SIZE];
  int32_t count;  // values that follow the name, 0 to 32
  char values[INI_MAX_VALUES][INI_TOKEN_SIZE];
  int32_t number;  // the line's number in the text, from 1, for messages
  // Bit i set: a comma parted value i from the token before it (a reader
  // that takes fewer values can tell "0,5" from "0 5" when it names them).
  uint32_t commaBefore;
};

// Answers 0 to go on, anything else to end the parse at once.
typedef int (*IniCallback)(IniLine* line);

// Parses `length` bytes of text; either callback may be null. Answers the
// number of section lines met.
int FILE_parseIni(const char* text, int32_t length, IniCallback sectionFn, IniCallback keyFn);

// Reads one token into a slot of INI_TOKEN_SIZE bytes and answers the position
// after it and its separator; *endOfLine becomes 1 when the line ends there.
const char* ini_readToken(const char* pos, char* slot, int* endOfLine, const char* end);
