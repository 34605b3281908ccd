// The scripted-event name dictionary: every name and text of the system stored
// once, referred to by its offset.
//
// Texts live in chunks that never move once allocated: the dictionary grows by
// adding chunks, so a text pointer handed out stays valid until shut-down, and
// the name hashes of the system can key on dictionary texts directly. An offset
// is the handle of a text; -1 stands for no text.
#pragma once
#include <cstdint>

// Storing modes.
enum {
  SE_DICT_AS_GIVEN = 0,
  SE_DICT_LOWER = 1,
  SE_DICT_UPPER = 2,
};

// Longest text stored lower- or upper-cased; longer ones are cut.
enum { SE_NAME_MAX = 255 };

// Starts the dictionary: the first chunk holds `initialBytes`, each later chunk
// `growBytes` (zero takes the defaults 4096 and 4096); the hash starts for
// `hashEntries` texts (zero: 1600). Call after the scripted-event pool exists.
void SE_dictInit(uint32_t initialBytes, uint32_t growBytes, int32_t hashEntries);
// Frees every chunk and the hash; call before the pool is destroyed.
void SE_dictShutdown();

// Finds the text (case-folded by the mode) or adds it; returns its offset.
int32_t SE_dictAdd(const char* text, int mode);
// -1 for a null text, else SE_dictAdd as given.
int32_t SE_dictAddText(const char* text);
// The offset of the text folded by the mode, -1 when it is not stored. Adds nothing.
int32_t SE_dictFind(const char* text, int mode);
// The text at an offset; null for -1 or an offset beyond the stored texts.
const char* SE_dictText(int32_t offset);
// Bytes of the offset range in use.
uint32_t SE_dictUsed();
