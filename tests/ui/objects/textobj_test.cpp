// Text objects: the style copy drawn in each state with the shown colour of
// corner 0, the text printed as it was set ('%' included), and the ASCII
// copy.
#include "ui/objects/textobj.h"

#include <gtest/gtest.h>

#include "font_writer.h"
#include "ui/objects/objects_fixture.h"
#include "ui/text/font.h"
#include "ui/text/text_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class UiTextObj : public UiObjects {
 protected:
  void SetUp() override {
    UiObjects::SetUp();
    if (HasFatalFailure()) return;
    FONT_init();
    FontwDesc desc;
    std::string error;
    ASSERT_EQ(1, FONTW_fromText(texttest::fontText(texttest::fixtureGlyphs()), &desc, &error)) << error;
    writeFile("menufont.wff", FONTW_write(desc));
    font_ = FONT_load(path("menufont").c_str(), 0);
    ASSERT_NE(nullptr, font_);
    TEXT_init(scene_);
    TEXT_setFont(font_);
    TEXT_setColour(0.5f, 1, 1, 1);
    TEXT_setPriority(150);
  }
  void TearDown() override {
    TEXT_shutdown();
    if (font_) FONT_unload(font_);
    FONT_shutdown();
    UiObjects::TearDown();
  }
  // The glyph batches of one draw.
  static std::vector<uiobj::Batch> glyphs(UiObject* o) {
    std::vector<uiobj::Batch> out;
    for (const uiobj::Batch& b : drawn(o))
      if (b.kind == HX_IMM_TRIANGLES) out.push_back(b);
    return out;
  }

  FontRecord* font_ = nullptr;
};

TEST_F(UiTextObj, TheStateChoosesTheStyleAndCornerZeroColoursIt) {
  UiObject* o = make("text");
  UiTextData* t = UI_createText(o, 40, 50, TEXT_getStyle(), u"AB%d", 7);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(1, o->type);
  EXPECT_EQ(1, o->visible);
  EXPECT_EQ(std::u16string(u"AB7"), std::u16string(UI_getText(t)));
  for (int32_t set = 0; set < 4; ++set) EXPECT_EQ(0.5f, o->colours[set][3][0]) << set;
  t->highlighted.priority = 260;
  std::vector<uiobj::Batch> b = glyphs(o);
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ(150, b[0].key);
  EXPECT_EQ(18u, b[0].v.size());  // three glyph cells
  const float base[4] = {0.5f, 1, 1, 1};
  EXPECT_EQ(uiobj::packed(base), b[0].v[0].colour);
  // Highlighted: the second copy, in the shown colour of corner 0 as the
  // pulse has it at the time of the draw.
  UI_setObjectColour(o, 1, 0, 0, 1, 1, 4);
  UI_setObjectState(o, 1);
  const float pulse[4] = {0.25f, 0.75f, 0.5f, 1};
  std::memcpy(o->colours[UI_COLOURS_SHOWN][0], pulse, sizeof pulse);
  b = glyphs(o);
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ(260, b[0].key);
  EXPECT_EQ(uiobj::packed(pulse), b[0].v[0].colour);
  EXPECT_EQ(uiobj::packed(pulse), uiobj::packed(TEXT_getStyle()->colour));
}

TEST_F(UiTextObj, SetTextKeepsTheLowBytesAndPrintsTheTextUnchanged) {
  UiObject* o = make("text");
  UiTextData* t = UI_createText(o, 0, 0, TEXT_getStyle(), u"first");
  EXPECT_STREQ("first", t->ascii);
  EXPECT_STREQ("ABB", UI_setText(t, u"A\u0142B"));
  EXPECT_EQ(std::u16string(u"A\u0142B"), std::u16string(UI_getText(t)));
  // A whole string argument, '%' included, is not read as a format again
  // when drawn.
  EXPECT_STREQ("100%D", UI_setText(t, u"%s", u"100%D"));
  const std::vector<uiobj::Batch> b = glyphs(o);
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ(30u, b[0].v.size());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
