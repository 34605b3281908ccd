// Layout files made by the layout writer: shapes, rectangles, texts and
// their alignment, priorities, ids, groups of sub-shapes, sections the
// format does not name, string-table texts, overlong tokens and paths, and
// temporary objects freed with their screen.
#include "ui/layout/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "demo_writer.h"
#include "shell/file/env.h"
#include "slf_writer.h"
#include "streamfile.h"
#include "tdb_writer.h"
#include "ui/objects/group.h"
#include "ui/objects/objects_fixture.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

class UiLayout : public UiObjects {
 protected:
  void SetUp() override {
    UiObjects::SetUp();
    if (HasFatalFailure()) return;
    WIM_writeBaseTextures(dir_);
    ENV_set("ROOT", (dir_ + "/").c_str());
    WimDesc d;
    d.width = d.height = 4;
    d.images.push_back(WIM_pattern(d, 5));
    writeFile("back.wim", WIM_write(d));
    LANG_start();
    LANG_initFallback();
    TEXT_init(scene_);
    target_ = UI_registerScreen("layout", nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    UI_setPriorityBase(0);
    UI_shutdown();
    TEXT_shutdown();
    LANG_shutdown();
    UiObjects::TearDown();
  }
  // Writes the layout and loads it into the target screen; answers its
  // objects in order.
  std::vector<UiObject*> load(const SlfLayout& layout, int32_t temporary = 0) {
    writeText("test.slf", SLF_write(layout));
    return loadText("test.slf", temporary);
  }
  std::vector<UiObject*> loadText(const std::string& name, int32_t temporary = 0) {
    UI_loadLayout(target_, path(name).c_str(), temporary);
    std::vector<UiObject*> out;
    for (UiObject* o = target_->objects; o; o = o->next) out.push_back(o);
    return out;
  }
  static SlfLayout one(const SlfSection& s) {
    SlfLayout l;
    l.sections = {s};
    return l;
  }
  static UiShapeData* shapeOf(UiObject* o) { return static_cast<UiShapeData*>(o->data); }
  static UiTextData* textOf(UiObject* o) { return static_cast<UiTextData*>(o->data); }

  UiScreen* target_ = nullptr;
};

TEST_F(UiLayout, ShapesAndRectangles) {
  SlfSection plain = SLF_object("object1", "back", "SHAPE");
  SLF_key(&plain, "xposition", {"10"});
  SLF_key(&plain, "yposition", {"20"});
  SLF_key(&plain, "width", {"100"});
  SLF_key(&plain, "height", {"50"});
  SlfSection textured = SLF_object("object2", "tex1", "shape");
  SLF_key(&textured, "texture", {"back.tga"});
  SLF_key(&textured, "uvs", {"0.1", "0.2", "0.3", "0.4"});
  SLF_key(&textured, "flipx", {"1"});
  SlfSection rect = SLF_object("object3", "fade", "RECTANGLE");
  SLF_key(&rect, "width", {"640"});
  SLF_key(&rect, "rectcolour", {"255", "0", "0", "128"});
  SlfLayout l;
  l.sections = {plain, textured, rect};
  const std::vector<UiObject*> o = load(l);
  ASSERT_EQ(3u, o.size());
  // Without uvs all four coordinates are 0; without a texture the plain
  // white quad.
  UiShapeData* s = shapeOf(o[0]);
  EXPECT_EQ(UI_objectId("back"), o[0]->id);
  EXPECT_EQ(nullptr, s->texture);
  EXPECT_EQ(10.0f, o[0]->x);
  EXPECT_EQ(20.0f, o[0]->y);
  EXPECT_EQ(100.0f, s->width);
  EXPECT_EQ(50.0f, s->height);
  EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), (std::vector<float>{s->uLeft, s->uRight, s->vTop, s->vBottom}));
  EXPECT_EQ(1.0f, o[0]->colours[3][0][0]);
  // The texture is "$(ROOT)" and the name without extension; uvs give u-left,
  // v-top, u-right, v-bottom; flipx swaps u.
  s = shapeOf(o[1]);
  HX_TEXTURE* back = get("back");
  EXPECT_EQ(back, s->texture);
  HX_textureRelease(back);
  EXPECT_EQ((std::vector<float>{0.3f, 0.1f, 0.2f, 0.4f}),
            (std::vector<float>{s->uLeft, s->uRight, s->vTop, s->vBottom}));
  EXPECT_EQ(0.5019608f, o[2]->colours[0][3][3]);
  EXPECT_EQ(1.0f, o[2]->colours[3][0][0]);
  EXPECT_EQ(0.0f, o[2]->colours[3][2][1]);
  EXPECT_FLOAT_EQ(128.0f / 255.0f, o[2]->colours[3][1][3]);
  EXPECT_EQ(640.0f, shapeOf(o[2])->width);
}

TEST_F(UiLayout, TextAlignmentScaleAndWrap) {
  struct Case {
    const char* type;
    int32_t align;
    float x;
    int32_t justify;
  };
  const Case cases[] = {
      {"TEXT", 16, 150, TEXT_JUSTIFY_CENTRE},   {"TEXT_EX", 16, 50, TEXT_JUSTIFY_LEFT},
      {"TEXT_EX", 2, 150, TEXT_JUSTIFY_CENTRE}, {"TEXT", 2, 50, TEXT_JUSTIFY_LEFT},
      {"TEXT", 4, 250, TEXT_JUSTIFY_RIGHT},     {"TEXT_EX", 5, 250, TEXT_JUSTIFY_RIGHT},
      {"TEXT", 1, 50, TEXT_JUSTIFY_LEFT},
  };
  for (const Case& c : cases) {
    SlfSection t = SLF_object("object1", "text", c.type);
    SLF_key(&t, "xposition", {"50"});
    SLF_key(&t, "yposition", {"60"});
    SLF_key(&t, "width", {"200"});
    SLF_key(&t, "height", {"40"});
    SLF_key(&t, "align", {std::to_string(c.align), "7"});
    const std::vector<UiObject*> o = load(one(t));
    ASSERT_EQ(1u, o.size()) << c.type << c.align;
    EXPECT_EQ(1, o[0]->type);
    EXPECT_EQ(c.x, o[0]->x) << c.type << " " << c.align;
    EXPECT_EQ(60.0f, o[0]->y);
    EXPECT_EQ(c.justify, textOf(o[0])->style.justify) << c.type << " " << c.align;
    EXPECT_EQ(0, textOf(o[0])->style.box);
    EXPECT_EQ(1.0f, textOf(o[0])->style.scale);
    drop(o[0]);
  }
  SlfSection t = SLF_object("object1", "text", "TEXT");
  SLF_key(&t, "xposition", {"50"});
  SLF_key(&t, "yposition", {"60"});
  SLF_key(&t, "width", {"200"});
  SLF_key(&t, "height", {"40"});
  SLF_key(&t, "textwrap", {"1"});
  SLF_key(&t, "textscaleX", {"1.5"});
  const std::vector<UiObject*> o = load(one(t));
  const TextStyle& s = textOf(o[0])->style;
  EXPECT_EQ(1, s.wordWrap);
  EXPECT_EQ(1, s.box);
  EXPECT_EQ((std::vector<float>{50, 60, 200, 40}), (std::vector<float>{s.boxX, s.boxY, s.boxWidth, s.boxHeight}));
  EXPECT_EQ(1.5f, s.scale);
}

TEST_F(UiLayout, PrioritiesComeFromMinusZAndTheBase) {
  struct Case {
    const char* type;
    const char* z;
    int32_t base, priority;
  };
  const Case cases[] = {{"SHAPE", "5", 0, -5},  {"RECTANGLE", "-250", 0, 250}, {"SHAPE", "5", 600, 595},
                        {"TEXT", "-7.9", 0, 7}, {"TEXT", "5", 600, 595},        {"SHAPE", "2.5", 0, -2},
                        // Past the integer range, with the base too: the nearest end.
                        {"SHAPE", "-1e30", 600, INT32_MAX}, {"TEXT", "inf", -600, INT32_MIN},
                        {"RECTANGLE", "-inf", 0, INT32_MAX}, {"SHAPE", "nan", 0, 0},
                        {"SHAPE", "-2147483647", 600, INT32_MAX}};
  for (const Case& c : cases) {
    UI_setPriorityBase(c.base);
    SlfSection s = SLF_object("object1", "obj1", c.type);
    SLF_key(&s, "zposition", {c.z});
    const std::vector<UiObject*> o = load(one(s));
    ASSERT_EQ(1u, o.size());
    EXPECT_EQ(c.priority, o[0]->priority) << c.type << " " << c.z << " " << c.base;
    if (o[0]->type == 1) {
      EXPECT_EQ(c.priority, textOf(o[0])->style.priority) << c.z;
    }
    drop(o[0]);
  }
}

// A name shorter than four characters packs its missing characters as 0
// and nothing past its end is read.
TEST_F(UiLayout, IdsPackTheFirstFourCharacters) {
  EXPECT_EQ(UI_objectId("menu"), UI_layoutId("menu"));
  EXPECT_EQ(UI_layoutId("menus"), UI_layoutId("menu1"));
  EXPECT_EQ(0x61620000u, UI_layoutId("ab"));
  EXPECT_EQ(0x61626300u, UI_layoutId("abc"));
  EXPECT_EQ(0u, UI_layoutId(""));
  // Exactly as long as the name: a heap copy of "ab" shows any read past it.
  char* ab = static_cast<char*>(std::malloc(3));
  std::memcpy(ab, "ab", 3);
  EXPECT_EQ(0x61620000u, UI_layoutId(ab));
  std::free(ab);
  SlfSection s = SLF_object("object1", "ab", "SHAPE");
  EXPECT_EQ(0x61620000u, load(one(s))[0]->id);
}

TEST_F(UiLayout, SubShapesSitInTheirGroupAtItsPositionAndPriority) {
  SlfLayout l;
  SlfSection early{"object 0 icons", {{"sname", {"erly"}}, {"objectname", {"norm"}}, {"objecttype", {"SHAPE"}}}};
  SlfSection group = SLF_object("object1", "icon", "MULT_SHAPES");
  SLF_key(&group, "xposition", {"100"});
  SLF_key(&group, "yposition", {"50"});
  SLF_key(&group, "zposition", {"-100"});
  SLF_key(&group, "subtype", {"first"});
  SlfSection subtype{"object 2 subtype", {{"subtype", {"icons"}}}};
  SlfSection sub{"object 3 icons",
                 {{"sname", {"ico1"}},
                  {"zposition", {"-300"}},
                  {"scalexoffset", {"10"}},
                  {"scaleyoffset", {"5"}},
                  {"scalewidth", {"32"}},
                  {"scaleheight", {"16"}},
                  {"texture", {"back.tga"}},
                  {"uvs", {"0", "0.25", "1", "0.75"}},
                  {"flipy", {"1"}}}};
  SlfSection other{"object 4 first", {{"sname", {"ico2"}}}};
  SlfSection after = SLF_object("object 5 icons", "aftr", "SHAPE");
  l.sections = {early, group, subtype, sub, other, after};
  const std::vector<UiObject*> o = load(l);
  // The SUBSHAPE before any group is an ordinary object; the one after the
  // group's end too.
  ASSERT_EQ(3u, o.size());
  EXPECT_EQ(UI_objectId("norm"), o[0]->id);
  EXPECT_EQ(UI_objectId("icon"), o[1]->id);
  EXPECT_EQ(UI_objectId("aftr"), o[2]->id);
  EXPECT_EQ(14, o[1]->type);
  EXPECT_EQ(200, o[1]->priority);
  EXPECT_EQ(0.0f, o[1]->x);
  EXPECT_EQ(0.0f, o[1]->y);
  auto* g = static_cast<UiGroupData*>(o[1]->data);
  ASSERT_NE(nullptr, g->children);
  UiObject* c = g->children;
  EXPECT_EQ(UI_objectId("ico1"), c->id);
  EXPECT_EQ(110.0f, c->x);
  EXPECT_EQ(55.0f, c->y);
  EXPECT_EQ(100, c->priority);
  EXPECT_EQ(32.0f, shapeOf(c)->width);
  EXPECT_EQ(16.0f, shapeOf(c)->height);
  EXPECT_NE(nullptr, shapeOf(c)->texture);
  EXPECT_EQ(0.75f, shapeOf(c)->vTop);  // flipped
  EXPECT_EQ(0.25f, shapeOf(c)->vBottom);
  EXPECT_EQ(nullptr, c->next);  // "first" is no longer the sub-type
  EXPECT_EQ(nullptr, c->owner);
}

TEST_F(UiLayout, SectionsOutsideTheFormatAndUnknownTypes) {
  const std::string text =
      "; a comment\n"
      "[screen]\n"
      "numobjects = 3\n"
      "xposition = 99\n"
      "[object1]\n"
      "objectname = one\n"
      "objecttype = SHAPE\n"
      "[extra]\n"
      "xposition = 33\n"
      "yposition = 44\n"
      "[object2]\n"
      "objectname = two\n"
      "objecttype = RECTANGLE\n"
      "[Object3]\n"
      "objectname = thre\n"
      "objecttype = SHAPE\n"
      "[object4]\n"
      "objectname = four\n"
      "objecttype = CIRCLE\n"
      "xposition = 7\n"
      "[object5]\n"
      "objectname = five\n"
      "objecttype = SHAPE\n";
  writeText("odd.slf", text);
  testing::internal::CaptureStderr();
  const std::vector<UiObject*> o = loadText("odd.slf");
  // The object of an unknown type is named with its type's line, once.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("layout: ", 0), 0u) << said;
  EXPECT_NE(said.find("odd.slf:19: the object \"four\" is of the unknown type \"CIRCLE\"; it is left out\n"),
            std::string::npos)
      << said;
  // An object key under [screen] is no screen key: named, and passed over.
  EXPECT_NE(said.find("odd.slf:4: \"xposition\" is no key of the screen section; the line is passed over\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(2, std::count(said.begin(), said.end(), '\n')) << said;
  ASSERT_EQ(3u, o.size());
  EXPECT_EQ(0.0f, o[0]->x);  // screen keys do nothing
  // The keys after [extra] carry into the next object.
  EXPECT_EQ(UI_objectId("two\0"), o[1]->id);
  EXPECT_EQ(33.0f, o[1]->x);
  EXPECT_EQ(44.0f, o[1]->y);
  // "Object3" is no object section: its keys carry on in object2's; CIRCLE
  // builds nothing and its descriptor is emptied.
  EXPECT_EQ(UI_objectId("five"), o[2]->id);
  EXPECT_EQ(0.0f, o[2]->x);
  // An unreadable file adds nothing.
  EXPECT_EQ(3u, loadText("missing.slf").size());
}

// Objects are looked up by the first four characters of their name: a
// second object of a name is still made and drawn, but a look-up finds only
// the first, so the second is named with its line and the first's line.
TEST_F(UiLayout, ASecondObjectOfANameIsNamedWithItsLine) {
  const std::string text =
      "[object1]\n"
      "objectname = REC1\n"
      "objecttype = RECTANGLE\n"
      "[object2]\n"
      "objecttype = RECTANGLE\n"
      "objectname = REC1\n"
      "[object3]\n"
      "objectname = VAL10\n"
      "objecttype = TEXT\n"
      "[object4]\n"
      "objectname = VAL11\n"
      "objecttype = SHAPE\n"
      "[object5]\n"
      "objectname = REC2\n"
      "objecttype = SHAPE\n"
      "[object6]\n"
      "objecttype = SHAPE\n"
      "[object7]\n"
      "objecttype = SHAPE\n"
      "[object8]\n"
      "objectname = rec1\n"
      "objecttype = CIRCLE\n";
  writeText("twice.slf", text);
  testing::internal::CaptureStderr();
  const std::vector<UiObject*> o = loadText("twice.slf");
  const std::string said = testing::internal::GetCapturedStderr();
  for (const char* line :
       {"twice.slf:6: the object \"REC1\" has the name of the object of line 2; a look-up by the name finds only "
        "that one\n",
        "twice.slf:11: the object \"VAL11\" begins with the four characters of \"VAL10\" of line 8, by which "
        "objects are looked up; a look-up finds only that one\n",
        "twice.slf:22: the object \"rec1\" is of the unknown type \"CIRCLE\"; it is left out\n"})
    EXPECT_NE(said.find(line), std::string::npos) << line << "\nsaid:\n" << said;
  EXPECT_EQ(3, std::count(said.begin(), said.end(), '\n')) << said;
  // Every object is made; a look-up finds the first of a name.
  ASSERT_EQ(7u, o.size());
  EXPECT_EQ(o[0], UI_findObject(UI_objectId("REC1"), target_));
  EXPECT_EQ(o[1]->id, o[0]->id);
  EXPECT_EQ(o[2], UI_findObject(UI_objectId("VAL1"), target_));
  EXPECT_EQ(o[4], UI_findObject(UI_objectId("REC2"), target_));
}

// A layout with a NUL byte inside, or whose last line has no end (a file cut
// short): one line names the file and the line, and the objects before the
// damage are built.
TEST_F(UiLayout, ANulByteOrACutLastLineIsNamedWithItsLine) {
  const std::string head = "[object1]\nobjectname = one\nobjecttype = SHAPE\n";
  const struct {
    const char* what;
    std::string text;
    const char* says;
    size_t objects;
  } cases[] = {
      {"a NUL byte", head + "[object2]\nobjectname = two\nobject" + std::string(1, '\0') + "type = SHAPE\n",
       "6: a NUL byte; nothing from there on is read", 1},
      {"a cut last line", head + "[object2]\nobjectname = two\nobjecttype = SHA",
       "6: the text ends inside this line; the file may be cut short", 1},
      {"whole, lone CR ends", "[object1]\robjectname = one\robjecttype = SHAPE\r", nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = 0;
    for (UiObject* o = target_->objects; o; o = o->next) ++before;
    writeText("damaged.slf", c.text);
    testing::internal::CaptureStderr();
    const size_t built = loadText("damaged.slf").size() - before;
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.says) {
      EXPECT_EQ(err.rfind("layout: ", 0), 0u) << err;
      EXPECT_NE(err.find(std::string("damaged.slf:") + c.says + "\n"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(built, c.objects);
  }
}

TEST_F(UiLayout, TextsComeWholeFromTheStringTables) {
  std::u16string longText;
  for (int i = 0; i < 20; ++i) longText += u"0123456%8 ";
  ASSERT_EQ(200u, longText.size());
  ASSERT_EQ(1, TOOLS_writeFile(path("menu.tdb").c_str(), TDB_write({{1, u"Continue"}, {2, longText}})));
  ASSERT_NE(nullptr, LANG_loadDatabase(path("menu.tdb").c_str(), 1));
  SlfLayout l;
  for (const char* id : {"1", "2", "3"}) {
    SlfSection t = SLF_object(std::string("object") + id, std::string("txt") + id, "TEXT");
    SLF_key(&t, "text", {id});
    l.sections.push_back(t);
  }
  const std::vector<UiObject*> o = load(l);
  ASSERT_EQ(3u, o.size());
  EXPECT_EQ(std::u16string(u"Continue"), std::u16string(UI_getText(textOf(o[0]))));
  EXPECT_EQ(longText, std::u16string(UI_getText(textOf(o[1]))));
  EXPECT_EQ(std::u16string(u"Error: String not Found"), std::u16string(UI_getText(textOf(o[2]))));
  LANG_unloadAll();
}

// A key no layout knows (one spelt otherwise) is named with its line and
// passed over, so the value it meant stays 0; the keys of the format that
// build nothing say nothing. A text id in no loaded table is named with the
// line of its `text` key, once per id, and the item shows the fallback.
TEST_F(UiLayout, UnknownKeysAndTextIdsInNoTableAreNamedWithTheirLine) {
  ASSERT_EQ(1, TOOLS_writeFile(path("menu.tdb").c_str(), TDB_write({{1, u"Continue"}})));
  ASSERT_NE(nullptr, LANG_loadDatabase(path("menu.tdb").c_str(), 1));
  const std::string text =
      "[screen]\n"
      "numobjects = 3\n"
      "fadetime = 2\n"
      "[object1]\n"
      "objectname = PAUS\n"
      "objecttype = TEXT\n"
      "xpositon = 200\n"
      "yposition = 40\n"
      "text = 96140\n"
      "tiletexture = N\n"
      "[object2]\n"
      "objectname = QUIT\n"
      "objecttype = TEXT\n"
      "xposition = 100\n"
      "helptext = 3\n"
      "text = 1\n"
      "[object3]\n"
      "objectname = OPTS\n"
      "objecttype = TEXT\n"
      "text = 96140\n"
      "Cliprect = 0 0 4 4\n";
  writeText("keys.slf", text);
  testing::internal::CaptureStderr();
  const std::vector<UiObject*> o = loadText("keys.slf");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      "layout: keys.slf:7: \"xpositon\" is no key of an object section; the line is passed over\n"
      "layout: keys.slf:9: the text id 96140 is in no loaded string table; \"Error: String not Found\" is shown\n",
      said);
  ASSERT_EQ(3u, o.size());
  EXPECT_EQ(0.0f, o[0]->x);
  EXPECT_EQ(40.0f, o[0]->y);
  EXPECT_EQ(std::u16string(u"Error: String not Found"), std::u16string(UI_getText(textOf(o[0]))));
  EXPECT_EQ(100.0f, o[1]->x);
  EXPECT_EQ(std::u16string(u"Continue"), std::u16string(UI_getText(textOf(o[1]))));
  EXPECT_EQ(std::u16string(u"Error: String not Found"), std::u16string(UI_getText(textOf(o[2]))));
  // Asked by the game, a new missing id is named without a file, once; one
  // named already, and any id before a table is loaded, say nothing.
  testing::internal::CaptureStderr();
  LANG_getString(5);
  LANG_getString(5);
  LANG_getString(96140);
  LANG_unloadAll();
  LANG_getString(6);
  EXPECT_EQ("string tables: the text id 5 is in none of them; \"Error: String not Found\" is shown\n",
            testing::internal::GetCapturedStderr());
}

// A number with more after it ("230px") is named with its line and read
// as far as it goes, as ever; a word where a number is wanted is named and
// its line passed over; numbers whole say nothing.
TEST_F(UiLayout, NumbersWithMoreAfterThemAreNamedWithTheirLine) {
  const std::string text =
      "[object1]\n"
      "objectname = BACK\n"
      "objecttype = SHAPE\n"
      "xposition = 12.5\n"
      "yposition = 230px\n"
      "width = 64.5\n"
      "height = tall\n"
      "uvs = 0 0.5x 1 1\n"
      "[object2]\n"
      "objectname = FADE\n"
      "objecttype = RECTANGLE\n"
      "xposition\t=\t-4\n"
      "width = +640\n"
      "height = 1e2\n"
      "rectcolour = 255, 0, 0, half\n";
  writeText("numbers.slf", text);
  testing::internal::CaptureStderr();
  const std::vector<UiObject*> o = loadText("numbers.slf");
  EXPECT_EQ(
      "layout: numbers.slf:5: yposition \"230px\" has more after its number; 230 is read\n"
      "layout: numbers.slf:6: width \"64.5\" has more after its number; 64 is read\n"
      "layout: numbers.slf:7: height \"tall\" is no number; the line is passed over\n"
      "layout: numbers.slf:8: uvs \"0.5x\" has more after its number; 0.5 is read\n"
      "layout: numbers.slf:14: height \"1e2\" has more after its number; 1 is read\n"
      "layout: numbers.slf:15: rectcolour \"half\" is no number; the line is passed over\n",
      testing::internal::GetCapturedStderr());
  ASSERT_EQ(2u, o.size());
  EXPECT_EQ(12.5f, o[0]->x);
  EXPECT_EQ(230.0f, o[0]->y);
  EXPECT_EQ(64.0f, shapeOf(o[0])->width);
  EXPECT_EQ(0.0f, shapeOf(o[0])->height);
  EXPECT_EQ(0.5f, shapeOf(o[0])->vTop);
  EXPECT_EQ(640.0f, shapeOf(o[1])->width);
  EXPECT_EQ(1.0f, o[1]->colours[3][0][0]);
  EXPECT_EQ(0.0f, o[1]->colours[3][0][3]);
}

// A comma parts values, so a decimal comma ("0,5") gives a number key two
// values, of which the first is read (0): the values past those a key holds
// are named with the line, with the hint where a comma stood before them. A
// colour of fewer than four parts reads the rest as 0, an alpha of 0 that
// hides the rectangle: named. Lines that give what their keys hold say
// nothing.
TEST_F(UiLayout, ValuesPastWhatAKeyHoldsAndColoursOfFewerPartsAreNamed) {
  const struct {
    const char* line;
    const char* says;  // null: nothing
  } cases[] = {
      {"textscaleX = 0,5", "textscaleX takes 1 value: \"5\" after a comma is passed over, and 0 alone is read (a comma "
                           "parts values: write 0.5 with a point)"},
      {"yposition = 0,5", "yposition takes 1 value: \"5\" after a comma is passed over, and 0 alone is read (a comma "
                          "parts values: write 0.5 with a point)"},
      {"width = 64 wide", "width takes 1 value: \"wide\" is passed over"},
      {"xposition = 1, 2, 3", "xposition takes 1 value: \"2\" after a comma and what follows are passed over (a "
                              "comma parts values)"},
      {"uvs = 0, 0, 1, 1, 0,5", "uvs takes 4 values: \"0\" after a comma and what follows are passed over (a comma "
                                "parts values)"},
      {"rectcolour = 40, 0, 0", "rectcolour takes 4 values (red, green, blue, alpha), the line gives 3: alpha is read "
                                "as 0, and the rectangle cannot be seen"},
      {"rectcolour = 40", "rectcolour takes 4 values (red, green, blue, alpha), the line gives 1: green and what "
                          "follows are read as 0, and the rectangle cannot be seen"},
      // Every other number key of an object, each with one value more
      // than it holds.
      {"zposition = 1 2", "zposition takes 1 value: \"2\" is passed over"},
      {"height = 1 2", "height takes 1 value: \"2\" is passed over"},
      {"flipx = 0 1", "flipx takes 1 value: \"1\" is passed over"},
      {"flipy = 0 1", "flipy takes 1 value: \"1\" is passed over"},
      {"align = 16 0 1", "align takes 2 values: \"1\" is passed over"},
      {"textwrap = 1 2", "textwrap takes 1 value: \"2\" is passed over"},
      {"scalexoffset = 1 2", "scalexoffset takes 1 value: \"2\" is passed over"},
      {"scaleyoffset = 1 2", "scaleyoffset takes 1 value: \"2\" is passed over"},
      {"scalewidth = 1 2", "scalewidth takes 1 value: \"2\" is passed over"},
      {"scaleheight = 1 2", "scaleheight takes 1 value: \"2\" is passed over"},
      {"rectcolour = 40, 0, 0, 255", nullptr},
      {"align = 16, 0", nullptr},
      {"uvs = 0 0 1", nullptr},  // the values given, the rest kept
      {"textscaleX = 0.5", nullptr},
      {"desc = a screen, of two words", nullptr},  // builds nothing
  };
  std::string text = "[object1]\nobjectname = FADE\nobjecttype = RECTANGLE\n";
  std::string expected;
  int line = 3;
  for (const auto& c : cases) {
    text += std::string(c.line) + "\n";
    ++line;
    if (c.says) expected += "layout: values.slf:" + std::to_string(line) + ": " + c.says + "\n";
  }
  // A rectangle of its own with the colour of three parts.
  text += "[object2]\nobjectname = DIM\nobjecttype = RECTANGLE\nrectcolour = 40, 0, 0\n";
  expected += "layout: values.slf:" + std::to_string(line + 4) + ": rectcolour takes 4 values (red, green, blue, " +
              "alpha), the line gives 3: alpha is read as 0, and the rectangle cannot be seen\n";
  writeText("values.slf", text);
  testing::internal::CaptureStderr();
  const std::vector<UiObject*> o = loadText("values.slf");
  EXPECT_EQ(expected, testing::internal::GetCapturedStderr());
  ASSERT_EQ(2u, o.size());
  // What the format reads: the first value of each number key, every part of
  // the colour given last, and an alpha of 0 for the colour of three parts.
  UiObject* fade = o[0]->id == UI_objectId("FADE") ? o[0] : o[1];
  UiObject* dim = fade == o[0] ? o[1] : o[0];
  EXPECT_EQ(1.0f, fade->x);
  EXPECT_EQ(0.0f, fade->y);
  EXPECT_EQ(64.0f, shapeOf(fade)->width);
  EXPECT_EQ(1.0f, shapeOf(fade)->height);
  EXPECT_FLOAT_EQ(40.0f / 255.0f, fade->colours[3][0][0]);
  EXPECT_EQ(1.0f, fade->colours[3][0][3]);
  EXPECT_FLOAT_EQ(40.0f / 255.0f, dim->colours[3][0][0]);
  EXPECT_EQ(0.0f, dim->colours[3][0][3]);
}

// The shell's parser cuts tokens at 127 characters and lines at 32 values;
// a texture path that does not fit after "$(ROOT)" gives the plain quad.
TEST_F(UiLayout, OverlongTokensAndPathsAreCut) {
  SlfSection s = SLF_object("object1", std::string(300, 'n'), "SHAPE");
  std::vector<std::string> many(40, "0.5");
  SLF_key(&s, "uvs", many);
  SLF_key(&s, "texture", {std::string(125, 't') + ".tga"});
  SLF_key(&s, "xposition", {std::string(200, '1')});
  SlfSection fits = SLF_object("object2", "fits", "SHAPE");
  SLF_key(&fits, "texture", {std::string(110, 'b') + ".tga"});
  SlfLayout l;
  l.sections = {s, fits};
  const std::vector<UiObject*> o = load(l);
  ASSERT_EQ(2u, o.size());
  EXPECT_EQ(UI_objectId("nnnn"), o[0]->id);
  EXPECT_EQ(nullptr, shapeOf(o[0])->texture);
  EXPECT_EQ(0.5f, shapeOf(o[0])->vTop);
  HX_TEXTURE* def = HX_textureGet(HX_DEFAULT_TEXTURE);
  EXPECT_EQ(def, shapeOf(o[1])->texture);  // asked by its whole name, which does not load
  HX_textureRelease(def);
}

TEST_F(UiLayout, ATemporaryLoadIsFreedWithItsScreen) {
  UI_registerScreen("other", nullptr, nullptr, nullptr);
  UI_gotoScreen("layout");
  pass();
  SlfLayout l = SLF_everyKey();
  EXPECT_EQ(5u, load(l, 1).size());
  auto* g = static_cast<UiGroupData*>(target_->objects->next->next->next->next->data);
  ASSERT_NE(nullptr, g->children);
  EXPECT_NE(nullptr, g->children->next);
  pass();
  UI_gotoScreen("other");
  pass();
  EXPECT_EQ(nullptr, target_->objects);
}

TEST_F(UiLayout, TheDemoBuilderCopiesLayoutsAsTheyAre) {
  namespace fs = std::filesystem;
  const std::string src = dir_ + "/src", out = dir_ + "/out";
  fs::create_directories(src + "/global/UI/newui/layouts");
  const std::string text = SLF_write(SLF_everyKey());
  std::ofstream(src + "/global/UI/newui/layouts/quitPC.slf", std::ios::binary) << text;
  std::ofstream(src + "/global/UI/notes.txt") << "not a layout";
  std::string error;
  ASSERT_EQ(1, DEMO_copyLayouts(src, out, &error)) << error;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(1, TOOLS_readFile((out + "/global/UI/newui/layouts/quitPC.slf").c_str(), &bytes));
  EXPECT_EQ(text, std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(fs::exists(out + "/global/UI/notes.txt"));
  EXPECT_EQ(5u, loadText("out/global/UI/newui/layouts/quitPC.slf").size());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
