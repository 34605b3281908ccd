// The text module on the headless device: a "uiScreens" render context, a
// fixture font under id 0 (made from font text by the font writer, with
// distinct advances and offsets), the text module started on the context
// and the game clock at 30 frames per second. What a print queued is read
// back from this frame's immediate-mode batches, in virtual-screen units:
// glyph corners as laid out, before their move of half a pixel up and left.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_writer.h"
#include "render/draw/imm.h"
#include "render/frame_fixture.h"
#include "shell/core/memory.h"
#include "shell/sys/plat.h"
#include "ui/text/font.h"
#include "ui/text/text.h"
#include "ui/text/textqueue.h"
#include "world/clock/gameclock.h"

namespace texttest {

struct Glyph {
  char16_t code;
  int advance, left, top, width, height;
};

// 'A' to 'C' and 'G' have their own metrics; the other letters, the digits
// and '%' are 5 x 8 images with advance 6; ' ' has no image.
inline std::vector<Glyph> fixtureGlyphs() {
  std::vector<Glyph> glyphs = {
      {u'A', 6, 0, 8, 5, 8}, {u'B', 7, 1, 8, 6, 8}, {u'C', 8, -1, 7, 4, 7},
      {u'G', 5, 2, 9, 3, 4}, {u' ', 4, 0, 0, 0, 0}, {u',', 3, 0, 1, 1, 2},
  };
  for (char16_t c : std::u16string(u"DEFHIJKLMNOPQRSTUVWXY0123456789%"))
    glyphs.push_back({c, 6, 0, 8, 5, 8});
  return glyphs;
}

constexpr int kLineHeight = 10;
constexpr int kLineGap = 2;

inline std::string fontText(const std::vector<Glyph>& glyphs) {
  std::string text = "height " + std::to_string(kLineHeight) + "\ngap " + std::to_string(kLineGap) + "\n";
  for (const Glyph& g : glyphs) {
    text += "glyph " + std::to_string(static_cast<int>(g.code)) + " " + std::to_string(g.advance) + " " +
            std::to_string(g.left) + " " + std::to_string(g.top) + "\n";
    for (int row = 0; row < g.height; ++row) text += std::string(static_cast<size_t>(g.width), '#') + "\n";
  }
  return text;
}

struct Vertex {
  float x, y;  // virtual screen
  float clipX, clipY;  // as written
  uint32_t colour;
  float u, v;
};

struct Batch {
  int32_t kind, key, context, blend, cull, zTest, stageOp;
  HX_TEXTURE* texture;
  std::vector<Vertex> v;
  // Glyph cells (six vertices each): top left and bottom right.
  size_t cells() const { return v.size() / 6; }
  const Vertex& topLeft(size_t cell) const { return v[cell * 6]; }
  const Vertex& bottomRight(size_t cell) const { return v[cell * 6 + 5]; }
  float alpha() const { return v.empty() ? -1.0f : static_cast<float>(v[0].colour >> 24) / 255.0f; }
};

}  // namespace texttest

class TextTest : public FrameUp {
 protected:
  void SetUp() override {
    FrameUp::SetUp();
    if (HasFatalFailure()) return;
    scene_ = HX_contextCreate("uiScreens");
    FONT_init();
    font_ = loadFont("fixture", 0);
    ASSERT_NE(nullptr, font_);
    TEXT_init(scene_);
    CLOCK_reset();
    CLOCK_setRate(30.0f);
  }
  void TearDown() override {
    TEXT_shutdown();
    for (FontRecord* f : fonts_) FONT_unload(f);
    FONT_shutdown();
    CLOCK_clear();
    FrameUp::TearDown();
  }

  FontRecord* loadFont(const std::string& name, int32_t id) {
    FontwDesc desc;
    std::string error;
    EXPECT_EQ(1, FONTW_fromText(texttest::fontText(texttest::fixtureGlyphs()), &desc, &error)) << error;
    writeFile(name + ".wff", FONTW_write(desc));
    FontRecord* f = FONT_load(path(name).c_str(), id);
    if (f) fonts_.push_back(f);
    return f;
  }
  void unloadFont(FontRecord* f) {
    std::erase(fonts_, f);
    FONT_unload(f);
  }

  const FontGlyph& glyph(char16_t c) const {
    const FontGlyph* g = FONT_findGlyph(c, font_);
    EXPECT_NE(nullptr, g) << static_cast<int>(c);
    return *g;
  }
  // The code of the glyph whose image a cell shows.
  char16_t codeOf(const texttest::Batch& b, size_t cell) const {
    const texttest::Vertex& tl = b.topLeft(cell);
    for (uint16_t i = 0; i < font_->glyphCount; ++i) {
      const FontGlyph& g = font_->glyphs[i];
      if (g.width && std::abs(tl.u * font_->texture->width - g.x) < 0.01f &&
          std::abs(tl.v * font_->texture->height - g.y) < 0.01f)
        return static_cast<char16_t>(g.code);
    }
    return u'?';
  }
  // The codes of a batch's cells; cells without an image (' ') are left out.
  std::u16string codes(const texttest::Batch& b) const {
    std::u16string s;
    for (size_t i = 0; i < b.cells(); ++i)
      if (b.topLeft(i).x != b.bottomRight(i).x) s += codeOf(b, i);
    return s;
  }

  // This frame's batches in the order they were taken.
  static std::vector<texttest::Batch> batches() {
    std::vector<texttest::Batch> out;
    for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) {
      texttest::Batch r;
      r.kind = b->kind;
      r.key = b->sortKey;
      r.context = b->contextId;
      r.blend = b->state.blendMode;
      r.cull = b->state.cullMode;
      r.zTest = b->state.zTest;
      r.stageOp = b->state.stages[0].stageOp;
      r.texture = b->state.stages[0].texture;
      const uint8_t* p = PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset;
      for (uint32_t n = 0; n < b->written; ++n, p += b->vertexSize) {
        float xyz[3];
        texttest::Vertex v{};
        std::memcpy(xyz, p, sizeof xyz);
        std::memcpy(&v.colour, p + 12, 4);
        if (b->texSets) {
          std::memcpy(&v.u, p + 16, 4);
          std::memcpy(&v.v, p + 20, 4);
        }
        v.clipX = xyz[0];
        v.clipY = xyz[1];
        // Glyph corners (the textured batches) lie half a pixel up and left.
        const float halfX = b->texSets ? 1.0f / static_cast<float>(PLAT_getWidth()) : 0.0f;
        const float halfY = b->texSets ? 1.0f / static_cast<float>(PLAT_getHeight()) : 0.0f;
        v.x = (xyz[0] + halfX + 1.0f) * 320.0f;
        v.y = (1.0f - xyz[1] + halfY) * 240.0f;
        r.v.push_back(v);
      }
      out.push_back(r);
    }
    return out;
  }
  // The glyph batches alone (triangle lists).
  static std::vector<texttest::Batch> glyphBatches() {
    std::vector<texttest::Batch> out;
    for (const texttest::Batch& b : batches())
      if (b.kind == HX_IMM_TRIANGLES) out.push_back(b);
    return out;
  }
  // A new frame: the temporary batches start empty.
  static void nextFrame() { HX_immSwapBuffers(); }
  // One frame of the queue.
  static std::vector<texttest::Batch> update() {
    nextFrame();
    TEXT_frameUpdate();
    return glyphBatches();
  }

  int32_t scene_ = -1;
  FontRecord* font_ = nullptr;
  std::vector<FontRecord*> fonts_;
};
