/*
 * Turns a named block of an extension file into a timed list of textures and picks the one to
 * show. hx_hxxParseText passes the ini reader's sections and keys to the handler row that matches
 * the block, and the handler's end function hands back the result. The parse state sits in g_parse
 * and the growing table in g_work, each holding one parse at a time. hx_textureLoadCycle moves the
 * result into the texture, and HX_textureCurrentFrame then finds the frame from the chosen clock.
 */
#include "render/resources/texcycle.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "render/core/frameclock.h"
#include "render/core/pool.h"
#include "render/resources/texture.h"
#include "shell/core/memory.h"
#include "shell/file/ini.h"

int32_t hx_cycleClock = HX_CLOCK_GAME;

namespace {

// The TEXTURE_CYCLE handler's working table.
struct CycleWork {
  // Null outside a block or after a failed allocation; cycleLine then ignores its lines.
  HxCycleInfo* table;
  int32_t overflow;
};
CycleWork g_work;

void cycleBegin() {
  g_work.table = static_cast<HxCycleInfo*>(HX_alloc("textureCycleWork", sizeof(HxCycleInfo), MEM_ZERO_FILL));
  g_work.overflow = 0;
}

void cycleLine(IniLine* line) {
  if (!g_work.table) return;
  if (g_work.table->frameCount == HX_CYCLE_MAX_FRAMES) {
    g_work.overflow = 1;  // the table holds 128 frames: the cycle is refused
    return;
  }
  if (line->count < 2) return;
  char name[300];
  std::strcpy(name, "$(RENDER)\\");
  std::strncat(name, line->values[0], sizeof name - std::strlen(name) - 1);
  HX_TEXTURE* t = HX_textureGet(name);
  HX_textureRelease(t);
  const float duration = static_cast<float>(std::atof(line->values[1]));
  HX_TEXFRAME& f = g_work.table->frames[g_work.table->frameCount++];
  f.texture = t;
  // The running length is the start of the next frame: durations 0.5, 0.25 and 1 give starts 0,
  // 0.5 and 0.75 and a length of 1.75.
  f.start = g_work.table->length;
  f.duration = duration;
  g_work.table->length += duration;
}

void* cycleEnd() {
  HxCycleInfo* t = g_work.table;
  g_work.table = nullptr;
  if (!t) return nullptr;
  // The cycle runs modulo its length in milliseconds: a length under 1 ms (or
  // beyond what the clock can count, or not a number) cannot be cycled.
  const float period = t->length * 1000.0f;
  // The range test is negated so that a NaN is refused too, since both comparisons with it are
  // false.
  if (g_work.overflow || t->frameCount == 0 || !(period >= 1.0f && period < 2147483648.0f)) {
    MEM_free(t);
    return nullptr;
  }
  auto* out = static_cast<HxCycleInfo*>(HX_alloc("textureCycleInfo", sizeof(HxCycleInfo), 0));
  if (out) std::memcpy(out, t, sizeof *t);
  MEM_free(t);
  return out;
}

const HxxHandler kHandlers[] = {{"TEXTURE_CYCLE", cycleBegin, cycleLine, cycleEnd}, {nullptr, nullptr, nullptr, nullptr}};

struct Parse {
  const char* block;
  int found;
  const HxxHandler* current;
  void* result;
};
Parse g_parse;

void endCurrent() {
  if (g_parse.current->end) g_parse.result = g_parse.current->end();
  g_parse.current = nullptr;
}

int onSection(IniLine* line) {
  // Any section header ends the open block. That header needs no look of its own, because `found`
  // is already set.
  if (g_parse.current) {
    endCurrent();
    return 0;
  }
  if (g_parse.found || strncasecmp(line->name, "HXX:", 4) != 0 || strcasecmp(line->name + 4, g_parse.block) != 0)
    return 0;
  // Set even when no handler matches; from here on, later blocks of the same name are ignored and
  // the first one's result stands.
  g_parse.found = 1;
  for (const HxxHandler* h = kHandlers; h->name; h++)
    if (strcasecmp(h->name, g_parse.block) == 0) {
      g_parse.current = h;
      if (h->begin) h->begin();
      break;
    }
  return 0;
}

int onKey(IniLine* line) {
  if (g_parse.current && g_parse.current->line) g_parse.current->line(line);
  return 0;
}

}  // namespace

void* hx_hxxParseText(const char* text, int32_t length, const char* blockName) {
  g_parse = {blockName, 0, nullptr, nullptr};
  FILE_parseIni(text, length, onSection, onKey);
  // A block that runs to the end of the text has no following section to close it.
  if (g_parse.current) endCurrent();
  return g_parse.result;
}

void* hx_hxxParse(const char* fileName, const char* blockName) {
  uint32_t size = 0;
  uint8_t* data = hx_textureFileData(fileName, &size);
  if (!data) return nullptr;
  void* result = hx_hxxParseText(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), blockName);
  hx_textureFileFree(fileName, data);
  return result;
}

// The texture is written only after every allocation has succeeded, so a failure leaves it
// unchanged.
int hx_textureLoadCycle(HX_TEXTURE* texture, const char* fileName) {
  auto* info = static_cast<HxCycleInfo*>(hx_hxxParse(fileName, "TEXTURE_CYCLE"));
  if (!info) return 0;
  auto* cycle = static_cast<HX_TEXCYCLE*>(HX_alloc("texture->anim", sizeof(HX_TEXCYCLE), MEM_ZERO_FILL));
  auto* frames = static_cast<HX_TEXFRAME*>(
      HX_alloc("texture->anim->textureInfo", sizeof(HX_TEXFRAME) * info->frameCount, 0));
  if (!cycle || !frames) {
    if (cycle) MEM_free(cycle);
    if (frames) MEM_free(frames);
    MEM_free(info);
    return 0;
  }
  std::memcpy(frames, info->frames, sizeof(HX_TEXFRAME) * info->frameCount);
  // -1 makes the first lookup evaluate, even in renderer frame 0.
  cycle->frameCounter = -1;
  cycle->length = info->length;
  cycle->frameCount = info->frameCount;
  cycle->frames = frames;
  MEM_free(info);
  texture->cycle = cycle;
  texture->type = HX_TEXTYPE_CYCLE;
  texture->source = HX_TEXSRC_FILE;
  return 1;
}

HX_TEXTURE* HX_textureCurrentFrame(HX_TEXTURE* texture) {
  HX_TEXCYCLE* c = texture->cycle;
  if (c->frameCounter != static_cast<int32_t>(HX_FRAMECLOCK.frame)) {
    c->frameCounter = static_cast<int32_t>(HX_FRAMECLOCK.frame);
    // Whole milliseconds are reduced before the change to float, which keeps precision at large
    // clock values. With a length of 1.75 s, ms = 4100 gives 4100 % 1750 = 600, so t = 0.6.
    const auto period = static_cast<uint32_t>(c->length * 1000.0f);
    const uint32_t ms = HX_FRAMECLOCK.clocks[hx_cycleClock].ms;
    const float t = static_cast<float>(period ? ms % period : 0) * 0.001f;
    uint32_t i = 0;
    if (c->frameCount > 1) {
      // The last frame is the default, because the loop compares with the next frame's start and
      // the last one has none. With starts 0, 0.5 and 0.75, t = 0.6 picks frame 1.
      i = c->frameCount - 1;
      for (uint32_t k = 0; k + 1 < c->frameCount; k++)
        if (c->frames[k].start <= t && t < c->frames[k + 1].start) {
          i = k;
          break;
        }
    }
    c->current = c->frames[i].texture;
  }
  return c->current;
}
