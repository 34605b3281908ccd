// Particle libraries written as text (psytext, the demo tree's builder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "demo_writer.h"
#include "fx/particles/curve.h"
#include "fx/psy_fixture.h"
#include "streamfile.h"

namespace EMBER_TEST_FILE {

namespace {

// Lines apply to what was opened last: points to the shape, keys to the latest curve, the rest to
// the current system. That is why both curves can have their own keys, and why "system drop" ends
// the first system.
const char* const kText = R"(# sparks and a trail
library demo
group Sparks
  radiusscale 0.5
system spark
  particles 50
  life 30
  size 0.2 0.05
  flags 0x3
  shape 6 mode 2 dir 1
  angles 0 0.5 6.28 1
  speed 0.05 0.1
  point 0 0 0
  point 1 0 0
  sprite 2 3 spark
  modes 1 0 2 6
  spin 1 2 byspeed 1 startangle 90
  frames 1 4
  frame 0 0 0.5 1
  frame 0.5 0 1 1
  curve alpha catmullrom 1 constant 0.5
  key 0 1
  key 1 0 0.25
  curve emission linear 10
  key 0 5
  key 10 0
  force wander
  jitter 0.3
  period 4
system drop
  particles 5
)";

using PsyText = PsyUp;

TEST_F(PsyText, ATextLibraryLoadsWithWhatItSays) {
  PsyLibrary lib;
  std::string error;
  ASSERT_EQ(1, PSY_fromText(kText, &lib, &error)) << error;
  PartGroup* g = load(lib);
  ASSERT_NE(nullptr, g);
  EXPECT_STREQ("Sparks", g->name);
  EXPECT_FLOAT_EQ(0.5f, g->radiusScale);
  ASSERT_EQ(2, g->systemCount);
  const PartSystem* s = g->systems;
  EXPECT_EQ(50, s->toCreate);
  EXPECT_EQ(30, s->life);
  // The second number on the size line is the variation, not an upper bound.
  EXPECT_FLOAT_EQ(0.05f, s->sizeVariation);
  EXPECT_EQ(3u, s->flags);
  ASSERT_NE(nullptr, s->shape);
  EXPECT_EQ(6u, s->shape->type);
  EXPECT_EQ(2u, s->shape->mode);
  EXPECT_EQ(1u, s->shape->dirMode);
  EXPECT_FLOAT_EQ(0.1f, s->shape->maxSpeed);
  // No word in the text names this field; it comes out as 1 for a speed line with two numbers.
  EXPECT_EQ(1u, s->shape->speedRange);
  EXPECT_EQ(1.0f, s->shape->box->c[1].x);
  const PartSprite* sp = s->render->sprite;
  ASSERT_NE(nullptr, sp);
  EXPECT_STREQ("spark", sp->textureName);
  EXPECT_EQ(6u, sp->spinMode);
  EXPECT_EQ(90, sp->startAngleRange);
  EXPECT_EQ(1u, sp->spinBySpeed);
  EXPECT_EQ(2, sp->frameCount);
  EXPECT_FLOAT_EQ(0.5f, sp->frames[1].rect.left);
  ASSERT_NE(nullptr, sp->alpha);
  // A colour without a curve line stays null, which is how look() knows to leave that channel to
  // its caller.
  EXPECT_EQ(nullptr, sp->red);
  EXPECT_FLOAT_EQ(0.5f, sp->alpha->constant);
  // A key line holds x, first value, second value, so "key 1 0 0.25" puts 0.25 in v2.
  EXPECT_FLOAT_EQ(0.25f, sp->alpha->first->next->v2);
  float v1 = 0, v2 = 0;
  PART_FCurveEval(s->emission, 0, 5.0f, &v1, &v2);
  // Halfway between the keys (0, 5) and (10, 0).
  EXPECT_FLOAT_EQ(2.5f, v1);
  ASSERT_NE(nullptr, s->force->wander);
  EXPECT_FLOAT_EQ(0.3f, s->force->wander->jitter);
  EXPECT_EQ(4, s->force->wander->period);
  EXPECT_STREQ("drop", s->next->name);
}

TEST_F(PsyText, MistakesNameTheirLine) {
  // Each mistake sits on the last line of its text, so the line number expected is also the count
  // of lines. The reasons are matched as part of the message.
  const std::pair<const char*, const char*> cases[] = {
      {"system a\n", "line 1"},
      {"group g\nsystem s\nshape\n", "line 3: shape needs a type"},
      {"group g\nsystem s\npoint 1 2 3\n", "line 3: point before the shape"},
      {"group g\nsystem s\ncurve emission cubic 1\n", "line 3: curve needs"},
      {"group g\nsystem s\nkey 0 1\n", "line 3: key before a curve"},
      {"group g\nsystem s\nforce gust\n", "line 3: force needs a type"},
      {"group g\nsystem s\nwobble 3\n", "line 3: unknown key wobble"},
      {"group g\nsystem s\nparticles many\n", "line 3: particles needs a whole number"},
  };
  for (const auto& [text, why] : cases) {
    PsyLibrary lib;
    std::string error;
    EXPECT_EQ(0, PSY_fromText(text, &lib, &error)) << text;
    EXPECT_NE(std::string::npos, error.find(why)) << error;
  }
}

TEST_F(PsyText, TheDemoBuilderMakesEveryLibraryTextOfTheTree) {
  namespace fs = std::filesystem;
  const std::string src = dir_ + "/src", out = dir_ + "/out";
  // Makes the source folders only; the output folders are left to the builder.
  fs::create_directories(src + "/fx/deep");
  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // builder reads it.
  std::ofstream(src + "/fx/deep/sparks.psy.txt") << kText;
  std::ofstream(src + "/fx/notes.txt") << "not a library";
  std::string error;
  ASSERT_EQ(1, DEMO_writeEffects(src, out, &error)) << error;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(1, TOOLS_readFile((out + "/fx/deep/sparks.psy").c_str(), &bytes));
  PsyLibrary lib;
  ASSERT_EQ(1, PSY_fromText(kText, &lib, nullptr));
  // Both sides come from the same parser, so this checks that the file holds exactly what
  // PSY_build returns, not that the format is right.
  EXPECT_EQ(PSY_build(lib), bytes);
  EXPECT_FALSE(fs::exists(out + "/fx/notes"));
  // Added after the good run, so the next call meets a valid and a broken text together; the
  // single mistake fails the whole call, and the error names both file and line.
  std::ofstream(src + "/bad.psy.txt") << "group g\nsystem s\nwobble 1\n";
  EXPECT_EQ(0, DEMO_writeEffects(src, out, &error));
  EXPECT_NE(std::string::npos, error.find("bad.psy.txt: line 3")) << error;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
