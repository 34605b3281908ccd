// Texture cycles: a texture that shows a sequence of textures in turn, read
// from the TEXTURE_CYCLE block of a ".hxx" file (one line per frame: an
// unused token, the texture name under $(RENDER), the duration in seconds).
#pragma once
#include <cstdint>

struct HX_TEXTURE;
struct IniLine;

enum { HX_CYCLE_MAX_FRAMES = 128 };

struct HX_TEXFRAME {
  HX_TEXTURE* texture;  // held through the cycle texture's own references
  float start;          // seconds: the sum of the durations before it
  float duration;
};

struct HX_TEXCYCLE {
  int32_t frameCounter;  // the renderer frame of the last evaluation, -1 at creation
  HX_TEXTURE* current;
  float length;  // seconds
  uint32_t frameCount;
  HX_TEXFRAME* frames;
};

// What the TEXTURE_CYCLE block produces ("textureCycleInfo").
struct HxCycleInfo {
  uint32_t frameCount;
  float length;
  HX_TEXFRAME frames[HX_CYCLE_MAX_FRAMES];
};

// A row of the extension-block table.
struct HxxHandler {
  const char* name;
  void (*begin)();
  void (*line)(IniLine* line);
  void* (*end)();
};

// Parses a ".hxx" file and answers what the named block's handler produced,
// or null (no such block, no handler, a block the handler refused).
void* hx_hxxParse(const char* fileName, const char* blockName);
// The same on text held in memory (the text is not freed).
void* hx_hxxParseText(const char* text, int32_t length, const char* blockName);

// Builds the texture as a cycle (type 1); 1 on success. A block of more than
// 128 frames or of length 0 is refused.
int hx_textureLoadCycle(HX_TEXTURE* texture, const char* fileName);

// The clock (HX_CLOCK_*) the cycles are timed by; the game clock at start.
extern int32_t hx_cycleClock;
// The frame texture to bind now; evaluated once per renderer frame.
HX_TEXTURE* HX_textureCurrentFrame(HX_TEXTURE* cycle);
