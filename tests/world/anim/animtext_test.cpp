// The text descriptions that the demo data is written in.
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Turns text descriptions into animation files and checks them from both ends. Good texts go
// through ANW_parseText into an AnwAnim and its options, are written to a file and loaded through
// the cache, and the loaded header is compared with the text. Bad texts stop at the parser, which
// must answer 0 and name the line and the mistake.
const char kWalk[] = R"(# a two-bone walk
length 30
loop
alignment 16
bone root -
bone leg root
inherit leg 10007
pos root 0 0 0 0
pos root 30 0 2 0.5
turn leg 0 0 0 0
turn leg 15 0 0 90
turn leg 30 0 0 0
tcb rot leg 0.5 0 0 0 0
scale leg 0 1 1 1
note root 10   FOOT:Left   step  
var leg 7 0 1.5
var root 2 0 4
var leg 7 10 2.5
)";

TEST_F(AnimTest, TextDescriptionBuildsAFile) {
  AnwAnim a;
  AnwOptions o;
  std::string error;
  ASSERT_EQ(ANW_parseText(kWalk, &a, &o, &error), 1) << error;
  write("walk.ANI", a, o);
  AnimCacheEntry* e = ANM_cacheAcquire("walk.ANI", 0);
  ASSERT_NE(e, nullptr) << ANM_lastRefusal();
  const AnimHeader* h = e->header;
  EXPECT_EQ(e->alignment, 16);
  EXPECT_TRUE(e->flags & ANM_CF_LOOP);
  EXPECT_EQ(h->length, 30);
  ASSERT_EQ(h->boneCount, 2);
  EXPECT_STREQ(h->names[1], "leg");
  EXPECT_EQ(h->parents[1], 0);
  // The text's 10007 is read as hexadecimal.
  EXPECT_EQ(h->inheritFlags[1], 0x10007u);
  EXPECT_EQ(h->posCounts[0], 2);
  EXPECT_EQ(ANM_posKey(h, 0, 1).v.z, 0.5f);
  EXPECT_EQ(h->rotFormat[1], 1);
  ASSERT_NE(e->tcb[TCB_ROTATION], nullptr);
  // The turn is given in degrees and stored as a quaternion: 90 about z gives z = sin(45) =
  // 0.7071.
  EXPECT_NEAR(ANM_rotKey(h, 1, 1).q.z, 0.70710678f, 1e-6);
  EXPECT_EQ(ANM_readTcbParams(h->rotParams[1]).tension, 0.5f);
  // Blanks around the note's text are dropped, while the three inside it stay.
  EXPECT_STREQ(h->notes[0][0].text, "FOOT:Left   step");
  // Three var lines make two variables: both lines for leg with id 7 become keys of one, although
  // the root's line stands between them.
  ASSERT_EQ(h->varCount, 2);
  EXPECT_EQ(h->vars[0].bone, 0);  // sorted by bone
  EXPECT_EQ(h->vars[1].bone, 1);
  EXPECT_EQ(h->vars[1].keyCount, 2);
  ANM_cacheDrop(e->hash);
}

// Bone names with blanks in quotes, collision nodes and the root offset.
const char kQuoted[] = R"(length 20
bone "Hip Pivot" -
bone "COLL:Left Arm" "Hip Pivot"
pos "Hip Pivot" 0 0 0 0
pos "Hip Pivot" 20 0 -2 0
note "COLL:Left Arm" 5  swing  # a comment
coll "COLL:Left Arm" 1 0.1 0.3
coll "Hip Pivot" 2 0.3 1 0.5
var "COLL:Left Arm" 13 2 1
roof 0 -2 0
)";

TEST_F(AnimTest, QuotedNamesCollisionNodesAndRootOffset) {
  AnwAnim a;
  AnwOptions o;
  std::string error;
  ASSERT_EQ(ANW_parseText(kQuoted, &a, &o, &error), 1) << error;
  write("quoted.ANI", a, o);
  AnimCacheEntry* e = ANM_cacheAcquire("quoted.ANI", 0);
  ASSERT_NE(e, nullptr) << ANM_lastRefusal();
  const AnimHeader* h = e->header;
  ASSERT_EQ(h->boneCount, 2);
  EXPECT_STREQ(h->names[0], "Hip Pivot");
  EXPECT_STREQ(h->names[1], "COLL:Left Arm");
  EXPECT_EQ(h->parents[1], 0);
  // The trailing comment is cut off along with the blanks before it.
  EXPECT_STREQ(h->notes[1][0].text, "swing");
  ASSERT_EQ(h->collCount, 2);
  // Collision nodes keep the order of the text, so bone 1 comes before bone 0, unlike the
  // variables, which are sorted.
  EXPECT_EQ(h->collNodes[0].bone, 1);
  EXPECT_EQ(h->collNodes[0].shape, 1);
  EXPECT_EQ(h->collNodes[0].b, 0.3f);
  EXPECT_EQ(h->collNodes[0].c, 0.0f);  // not given
  EXPECT_EQ(h->collNodes[1].c, 0.5f);
  ASSERT_EQ(h->varCount, 1);
  EXPECT_EQ(h->vars[0].id, 13);
  ASSERT_NE(h->rootOffset, nullptr);
  // One roof line yields both the offset and the entry's flag.
  EXPECT_EQ(h->rootOffset->y, -2.0f);
  EXPECT_TRUE(e->flags & ANM_CF_ROOF);
  ANM_cacheDrop(e->hash);
}

TEST(AnimText, Mistakes) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"bone a -\nbone b c\n", "line 2: unknown parent c"},
      {"bone a -\nbone a -\n", "line 2: bone a is given twice"},
      {"pos a 0 1 2 3\n", "line 1: pos <bone> <time> and 3 values"},
      {"bone a -\npos a 5 0 0 0\npos a 1 0 0 0\n", "line 3: keys out of time order"},
      {"bone a -\npos a 0 0 0 0\ntcb pos a\n", "line 3: a TCB track needs at least two keys, given before it"},
      {"alignment 3\n", "line 1: alignment <power of two>"},
      {"\n# nothing\nwobble\n", "line 3: unknown statement wobble"},
      {"bone \"a b -\n", "line 1: a quote is not closed"},
      {"bone a -\ncoll a 1 0.5\n", "line 2: coll <bone> <shape> <a> <b> [c]"},
      {"coll b 1 0.5 1\n", "line 1: coll <bone> <shape> <a> <b> [c]"},
      {"roof 0 1\n", "line 1: roof <x> <y> <z>"},
  };
  for (const Case& c : cases) {
    // Fresh objects for each case, so that bones or text from an earlier one cannot affect the
    // result.
    AnwAnim a;
    AnwOptions o;
    std::string error;
    EXPECT_EQ(ANW_parseText(c.text, &a, &o, &error), 0) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
