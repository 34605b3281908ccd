#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "render/particle_fixture.h"
#include "render/resources/texture.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

// The tree below a group, one line per group, system and operator.
void dump(const HxPeGroup* g, std::ostringstream& out, int depth) {
  const std::string pad(static_cast<size_t>(depth) * 2, ' ');
  out << pad << "group " << g->name << " enabled " << g->enabled << "\n";
  for (const HxPeSystem* s = g->firstSystem; s; s = s->next) {
    out << pad << " system " << s->name << " capacity " << s->capacity << " active " << s->active << "\n";
    for (const HxPeOp* o = s->firstOp; o; o = o->next)
      out << pad << "  op kind " << o->kind << " key " << o->key << " enabled " << o->enabled << " comp "
          << o->frameComp << "\n";
  }
  for (const HxPeGroup* c = g->firstChild; c; c = c->next) dump(c, out, depth + 1);
}

std::string dumpOf(const HxPeGroup* g) {
  std::ostringstream out;
  dump(g, out, 0);
  return out.str();
}

}  // namespace

TEST_F(Particles, TheSparksExampleGivesItsTree) {
  std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/particles/sparks.pea", dir_ + "/sparks.pea");
  HxPeGroup* g = HX_PE_loadEffect(engine_, "sparks.pea");
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(nullptr, g->parent);
  EXPECT_EQ(g, engine_->firstGroup->next);
  EXPECT_EQ(
      "group SPARKS enabled 1\n"
      " system HITSPARKS capacity 64 active 1\n"
      "  op kind 0 key 0 enabled 1 comp 1\n"
      "  op kind 2 key 1 enabled 1 comp 1\n"
      "  op kind 8 key 2 enabled 1 comp 1\n"
      "  op kind 6 key 3 enabled 1 comp 1\n"
      "  op kind 31 key 4 enabled 1 comp 1\n"
      "  op kind 24 key 5 enabled 1 comp 1\n",
      dumpOf(g));
  HxPeSystem* s = g->firstSystem;
  auto* e = data<HxPePointEmitter>(s, 0);
  EXPECT_EQ(2.0f, e->rate);
  EXPECT_EQ(20.0f, e->lifespan);
  EXPECT_EQ(1.0f, e->velocity.y);
  EXPECT_EQ(0.0f, e->position.x);
  auto* rs = data<HxPeRenderStates>(s, 4);
  EXPECT_EQ(6, rs->blend);
  EXPECT_EQ(0, rs->zWrite);
  EXPECT_EQ(1, rs->zTest);
  EXPECT_EQ(256, rs->priority);
  EXPECT_EQ(-1, rs->contextId);
  EXPECT_EQ(0.5f, data<HxPeBillboards>(s, 5)->size);
  EXPECT_EQ(1, data<HxPeBillboards>(s, 5)->randRot);
  EXPECT_EQ(HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_VEL | HX_PE_COL, s->required);
  // Two per step, each living past age 20.
  for (int i = 0; i < 30; i++) HX_PE_update(engine_);
  EXPECT_EQ(40, s->live);
}

TEST_F(Particles, AMissingOrEmptyFileGivesNoGroup) {
  std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/particles/empty.pea", dir_ + "/empty.pea");
  EXPECT_EQ(nullptr, HX_PE_loadEffect(engine_, "empty.pea"));
  EXPECT_EQ(nullptr, HX_PE_loadEffect(engine_, "nothing.pea"));
  EXPECT_EQ(nullptr, engine_->firstGroup->next);
}

TEST_F(Particles, LinesAndParametersAreReadAsWritten) {
  struct Case {
    const char* name;
    const char* text;
    std::string tree;
  };
  const Case cases[] = {
      {"case folding", "group name:sparks enabled:1\n", "group SPARKS enabled 1\n"},
      {"enabled 0 stays off", "GROUP NAME:A ENABLED:0\n", "group A enabled 0\n"},
      {"the first of two keys", "GROUP NAME:FIRST NAME:SECOND\n", "group FIRST enabled 0\n"},
      {"comments and blank lines", "# a note\n\n   \t\nGROUP NAME:B\r\nREM NAME:C\n", "group B enabled 0\n"},
      {"keys 0 and 1 unless PID",
       "NEWSYSTEM COUNT:1\nADDPOP TYPE:TICKAGE\nADDPOP TYPE:DRAG PID:9 ENABLED:0\nADDPOP TYPE:STEP\n",
       "group NoName enabled 0\n system noName capacity 1 active 0\n  op kind 2 key 0 enabled 1 comp 1\n"
       "  op kind 4 key 9 enabled 0 comp 1\n  op kind 28 key 10 enabled 1 comp 1\n"},
      {"frame compensation", "NEWSYSTEM COUNT:1\nADDPOP TYPE:DRAG FRAMECOMP:0\nADDPOP TYPE:DRAG FRAMECOMP:2\n",
       "group NoName enabled 0\n system noName capacity 1 active 0\n  op kind 4 key 0 enabled 1 comp 0\n"
       "  op kind 4 key 1 enabled 1 comp 1\n"},
      {"no COUNT, no system", "NEWSYSTEM NAME:X\nADDPOP TYPE:TICKAGE\n", "group NoName enabled 0\n"},
      {"negative COUNT, no system", "NEWSYSTEM COUNT:-3\nADDPOP TYPE:TICKAGE\n", "group NoName enabled 0\n"},
      {"unknown TYPE", "NEWSYSTEM COUNT:1\nADDPOP TYPE:SPARKLE\nADDPOP\n",
       "group NoName enabled 0\n system noName capacity 1 active 0\n"},
      {"subgroups",
       "GROUP NAME:TOP\nSUBGROUP NAME:IN ENABLED:1\nNEWSYSTEM COUNT:2 NAME:S\nSUBGROUPEND\nSUBGROUPEND\n"
       "NEWSYSTEM COUNT:3 NAME:T ENABLED:1\n",
       "group TOP enabled 0\n system T capacity 3 active 1\n  group IN enabled 1\n   system S capacity 2 active 0\n"},
      {"duplicated system",
       "NEWSYSTEM COUNT:2 NAME:A ENABLED:1\nADDPOP TYPE:TICKAGE PID:4\nDUPLICATESYSTEM NAME:B\n",
       "group NoName enabled 0\n system A capacity 2 active 1\n  op kind 2 key 4 enabled 1 comp 1\n"
       " system B capacity 2 active 1\n  op kind 2 key 4 enabled 1 comp 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HxPeGroup* g = parse(c.text);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(c.tree, dumpOf(g));
  }
}

TEST_F(Particles, ValueFormsConvertAsTheKeysSay) {
  HxPeGroup* g = parse(
      "NEWSYSTEM COUNT:4.9 WARMUP:2.5 MATRIX:1 POSITION:(1,2,3\n"
      "ADDPOP TYPE:POINTEMITTERS POSITION:(1,2,3) VELOCITY:(4,5,6\n"
      "ADDPOP TYPE:KILLBYDISTANCE COMPARATOR:lessthan DISTANCE:3 POSITION:(7,8,9)\n"
      "ADDPOP TYPE:KILLBYDISTANCE INSIDE:1\n"
      "ADDPOP TYPE:KILLBYDISTANCE COMPARATOR:GREATERTHAN INSIDE:1\n"
      "ADDPOP TYPE:ARCEMITTER ANGLEFROM:90 VELOCITY:(1,2,3) SYSTEMLINK:1\n"
      "ADDPOP TYPE:AXISCOLLIDER AXIS:z UNDER BOUNCE:0.5\n"
      "ADDPOP TYPE:SPHERECOLLIDER OUTSIDE:0 MATRIX:0\n"
      "ADDPOP TYPE:RGBACOLORINIT COLOR:(1,2,3,4)\n"
      "ADDPOP TYPE:RENDERRAIN DIRECTION:(0,3,4) FADEDISTANCEFAR:9 POSITION:(5,0,0)\n"
      "ADDPOP TYPE:RENDERRAIN DIRECTION:(0,0,0)\n"
      "ADDPOP TYPE:SETRENDERSTATES CULL:none ALPHATHRESHOLD:513 CLAMPUMODE:wrap CLAMPVMODE:clamp\n"
      "ADDPOP TYPE:RENDERSTRIPSEGMENTS COUNT:3 CLOSED:2\n"
      "ADDPOP TYPE:RENDERSTRIPSEGMENTS CLOSED:1\n"
      "ADDPOP TYPE:RINGEMITTER VELOCITY:(1,2,3) DEGENERATE:1 CLOSED:0.5 SEGMENTS:6\n"
      "ADDPOP TYPE:GLOBALINCLUDE ID:12\n");
  ASSERT_NE(nullptr, g);
  HxPeSystem* s = g->firstSystem;
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(4u, s->capacity);
  EXPECT_EQ(2.5f, s->warmup);
  EXPECT_EQ(1, s->matrixFlag);
  EXPECT_EQ(3.0f, s->link.local.m[3][2]);
  EXPECT_EQ(3.0f, data<HxPePointEmitter>(s, 0)->position.z);
  EXPECT_EQ(6.0f, data<HxPePointEmitter>(s, 0)->velocity.z);
  auto* k = data<HxPeKillDistance>(s, 1);
  EXPECT_EQ(hx_PE_compareLess, k->compare);
  EXPECT_EQ(3.0f, k->distance);
  EXPECT_EQ(8.0f, k->link.local.m[3][1]);
  EXPECT_EQ(hx_PE_compareLess, data<HxPeKillDistance>(s, 2)->compare);
  EXPECT_EQ(hx_PE_compareGreater, data<HxPeKillDistance>(s, 3)->compare);  // COMPARATOR comes after INSIDE
  auto* arc = data<HxPeArcEmitter>(s, 4);
  EXPECT_FLOAT_EQ(1.5707963f, arc->from);
  EXPECT_EQ(2.0f, arc->radial);
  EXPECT_EQ(1, arc->linked);
  EXPECT_EQ(&s->link, arc->link.parent);
  auto* axis = data<HxPeAxisCollider>(s, 5);
  EXPECT_EQ(2, axis->axis);
  EXPECT_EQ(hx_PE_compareLess, axis->compare);
  EXPECT_EQ(0.5f, axis->bounce);
  EXPECT_EQ(0, data<HxPeSphereCollider>(s, 6)->outside);
  EXPECT_EQ(0, data<HxPeSphereCollider>(s, 6)->useSystem);
  EXPECT_EQ(4.0f, data<HxPeColourInit>(s, 7)->colour[3]);
  auto* rain = data<HxPeRain>(s, 8);
  EXPECT_FLOAT_EQ(0.6f, rain->direction.y);
  EXPECT_FLOAT_EQ(0.8f, rain->direction.z);
  EXPECT_EQ(9.0f, rain->farDist);
  EXPECT_EQ(5.0f, rain->link.local.m[3][0]);
  EXPECT_EQ(0.0f, data<HxPeRain>(s, 9)->direction.z);
  auto* rs = data<HxPeRenderStates>(s, 10);
  EXPECT_EQ(0, rs->cull);
  EXPECT_EQ(1, rs->alphaRef);
  EXPECT_EQ(0, rs->addressU);
  EXPECT_EQ(1, rs->addressV);
  EXPECT_EQ(3, data<HxPeStripSegments>(s, 11)->perRing);
  EXPECT_EQ(0, data<HxPeStripSegments>(s, 11)->closed);
  EXPECT_EQ(1, data<HxPeStripSegments>(s, 12)->closed);
  auto* ring = data<HxPeRingEmitter>(s, 13);
  EXPECT_EQ(1.0f, ring->tangential);
  EXPECT_EQ(3.0f, ring->axial);
  EXPECT_EQ(1, ring->degenerate);
  EXPECT_EQ(1, ring->closed);
  EXPECT_EQ(6, ring->segments);
  EXPECT_EQ(12, data<HxPeGlobalInclude>(s, 14)->id);
}

TEST_F(Particles, GlobalLinesReplaceAGlobalChainAndSetItsActivity) {
  HxPeSystem* old = HX_PE_globalSystemCreate(engine_, 7);
  old->active = 1;
  HxPeGroup* g = parse("GLOBAL STACK:7 ENABLED:0\nADDPOP TYPE:STEP DIRECTION:(1,0,0)\nGLOBAL ENABLED:1\n");
  ASSERT_NE(nullptr, g);
  HxPeSystem* s = HX_PE_systemFind(engine_, 7);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(engine_->firstGroup, s->group);
  EXPECT_EQ(0u, s->capacity);
  EXPECT_EQ(1, s->active);  // the later line
  ASSERT_NE(nullptr, s->firstOp);
  EXPECT_EQ(nullptr, s->next);  // the old one is gone
  EXPECT_EQ(nullptr, g->firstSystem);
  parse("GLOBAL STACK:7 ENABLED:0\n");
  EXPECT_EQ(0, HX_PE_systemFind(engine_, 7)->active);
}

TEST_F(Particles, SelfDestructLinesArmTheCurrentSystem) {
  HxPeGroup* g = parse("SELFDESTRUCT TIME:3\nNEWSYSTEM COUNT:1\nSELFDESTRUCT TIME:4.5\nNEWSYSTEM COUNT:1\nSELFDESTRUCT\n");
  HxPeSystem* a = g->firstSystem;
  EXPECT_EQ(1, a->selfDestruct);
  EXPECT_EQ(4.5f, a->selfDestructTime);
  EXPECT_EQ(1, a->next->selfDestruct);
  EXPECT_EQ(0.0f, a->next->selfDestructTime);
}

TEST_F(Particles, OverLongNamesAndTokensAreCut) {
  const std::string longName(300, 'n');
  HxPeGroup* g = parse("GROUP NAME:" + longName + "\nNEWSYSTEM COUNT:1 NAME:" + longName + "\n");
  EXPECT_EQ(std::string(63, 'N'), g->name);
  EXPECT_EQ(std::string(31, 'N'), g->firstSystem->name);
  // A key longer than 19 characters is cut to 19 and then matches nothing.
  g = parse("GROUP NAMENAMENAMENAMENAMENAME:X NAME:Y\n");
  EXPECT_STREQ("Y", g->name);
}

TEST_F(Particles, KeyScansStopAtTheEndOfTheLine) {
  const char text[] = "ADDPOP TYPE:DRAG\nADDPOP POWER:3 DIR:(1,2\n";
  const uint32_t n = sizeof text - 1;
  float f = 0;
  EXPECT_EQ(-1, hx_PE_parseFloatKey(text, n, 0, "POWER", &f));
  EXPECT_EQ(-1.0f, f);
  EXPECT_EQ(0, hx_PE_parseFloatKey(text, n, 17, "POWER", &f));
  EXPECT_EQ(3.0f, f);
  float v[3] = {9, 9, 9};
  EXPECT_EQ(0, hx_PE_parseVec3Key(text, n, 17, "DIR", v));
  EXPECT_EQ(9.0f, v[0]);  // too few numbers: unchanged
  char word[8];
  EXPECT_EQ(0, hx_PE_parseStringKey(text, n, 0, "TYPE", word, sizeof word));
  EXPECT_STREQ("DRAG", word);
  EXPECT_EQ(-1, hx_PE_parseStringKey(text, n - 1, 17, "NONE", word, sizeof word));
}

// A line is read into its tokens once and then asked for many keys, in any
// order: each answer is the first token with that key, up to the line's end
// (its newline or a zero byte).
TEST_F(Particles, EveryKeyOfALineIsItsFirstTokenWithThatKey) {
  const char text[] = "ADDPOP TYPE:DRAG POWER:2 POWER:5 NAME: DIR:(1,2,3) STOP\0LATE:1\nNEXT:4\n";
  const uint32_t n = sizeof text - 1;
  const struct {
    const char* key;
    int32_t found;
    float number;
  } cases[] = {
      {"POWER", 0, 2.0f},   // the first of two
      {"TYPE", 0, -1.0f},   // not a number
      {"STOP", 0, -1.0f},   // a key without a colon: no value
      {"LATE", -1, -1.0f},  // past the zero byte
      {"NEXT", -1, -1.0f},  // on the next line
      {"ADDPOP", 0, -1.0f}, // the keyword is a token too
  };
  for (const auto& c : cases) {
    float f = 7.0f;
    EXPECT_EQ(c.found, hx_PE_parseFloatKey(text, n, 0, c.key, &f)) << c.key;
    EXPECT_EQ(c.number, f) << c.key;
  }
  char word[16] = "unchanged";
  EXPECT_EQ(0, hx_PE_parseStringKey(text, n, 0, "NAME", word, sizeof word));
  EXPECT_STREQ("", word);
  float v[3] = {};
  EXPECT_EQ(0, hx_PE_parseVec3Key(text, n, 0, "DIR", v));
  EXPECT_EQ(3.0f, v[2]);
  // A line of many tokens: the late ones are found as the early ones.
  std::string many = "ADDPOP";
  for (int k = 0; k < 40; ++k) many += " K" + std::to_string(k) + ":" + std::to_string(k);
  for (int k : {0, 23, 24, 39}) {
    float f = 0;
    EXPECT_EQ(0, hx_PE_parseFloatKey(many.c_str(), static_cast<uint32_t>(many.size()), 0,
                                     ("K" + std::to_string(k)).c_str(), &f));
    EXPECT_EQ(static_cast<float>(k), f) << k;
  }
  // Through the file: the operator takes the first POWER, the system the
  // first COUNT of its line.
  HxPeGroup* g = parse("NEWSYSTEM COUNT:2 COUNT:9 WARMUP:1\nADDPOP TYPE:DRAG POWER:2 POWER:5 PID:7\n");
  ASSERT_NE(nullptr, g->firstSystem);
  EXPECT_EQ(2u, g->firstSystem->capacity);
  EXPECT_EQ(1.0f, g->firstSystem->warmup);
  EXPECT_EQ(2.0f, data<HxPePower>(g->firstSystem, 0)->power);
}

TEST_F(Particles, TextureNamesResolveThroughTheCaseInsensitiveFileLayer) {
  writeFile("spark.tga", TGA_write32(16, 8, std::vector<uint32_t>(16 * 8, 0xff804020u), false));
  HxPeGroup* g = parse("NEWSYSTEM COUNT:1\nADDPOP TYPE:SETRENDERSTATES TEXTURE:spark\n");
  HX_TEXTURE* t = data<HxPeRenderStates>(g->firstSystem, 0)->texture;
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(16u, t->width) << t->name;
  EXPECT_EQ(HX_TEXSRC_FILE, t->source);
  const int16_t refs = t->refCount;
  HX_PE_groupDestroyById(engine_, g->id);
  if (refs > 1) {
    EXPECT_EQ(refs - 1, t->refCount);
  }
}

TEST_F(Particles, TheBackBufferIsTheFxContextsTextureWhenThereIsOne) {
  HxPeGroup* g = parse("NEWSYSTEM COUNT:1\nADDPOP TYPE:SETRENDERSTATES TEXTURE:backbuffer CONTEXT:NOWHERE\n");
  auto* rs = data<HxPeRenderStates>(g->firstSystem, 0);
  EXPECT_EQ(nullptr, rs->texture);  // no FX context: nothing
  EXPECT_EQ(-1, rs->contextId);
  EXPECT_EQ(0, rs->borrowed);
}

TEST_F(Particles, OutOfRangeNumbersMakeNothingUnsound) {
  HxPeGroup* g = parse(
      "GROUP ENABLED:1\nNEWSYSTEM COUNT:5e9\nADDPOP TYPE:TICKAGE\n"
      "NEWSYSTEM COUNT:200000000 ENABLED:1\nADDPOP TYPE:RENDERTOFFEE\n"
      "NEWSYSTEM COUNT:4 ENABLED:1 NAME:R\n"
      "ADDPOP TYPE:RINGEMITTER SEGMENTS:2000000000 COUNT:3e12 PID:7e20\n"
      "ADDPOP TYPE:GRIDEMITTER COLLUMNS:0 ROWS:2000000000\n"
      "ADDPOP TYPE:NOISE2DWIND SPEED:1e30 SCALE:(nan,1e30,-1e30)\n"
      "GLOBAL STACK:65543\n");
  ASSERT_NE(nullptr, g);
  HxPeSystem* big = g->firstSystem;
  ASSERT_NE(nullptr, big);
  EXPECT_EQ(HX_PE_MAX_CAPACITY, big->capacity);  // the 5e9 line made none; 200000000 is cut
  HxPeSystem* r = big->next;
  EXPECT_EQ(INT16_MAX * 2 + 1, op(r, 0)->key);
  HX_PE_update(engine_);
  EXPECT_NE(nullptr, big->col);  // its streams are had, and the system starts
  EXPECT_EQ(0, big->restart);
  EXPECT_EQ(4, r->live);  // the ring filled the slots and no more
  HX_PE_update(engine_);
  EXPECT_EQ(4, r->live);
}

TEST_F(Particles, FormFeedsAndZeroBytesSeparateOrEndTokens) {
  const std::string text = std::string("\x90\n\f\fNEWSYSTEM\f\fCOUNT:2\vNAME:A\n") + "ADDPOP TYPE:TICKAGE" + '\0' +
                           " PID:5\nADDPOP TYPE:DRAG\n";
  HxPeGroup* g = parse(text);
  ASSERT_NE(nullptr, g);
  ASSERT_NE(nullptr, g->firstSystem);
  EXPECT_EQ(2u, g->firstSystem->capacity);
  EXPECT_STREQ("A", g->firstSystem->name);
  EXPECT_EQ(0, op(g->firstSystem, 0)->key);  // nothing after the zero byte
  EXPECT_EQ(HX_PE_DRAG, op(g->firstSystem, 1)->kind);
}

TEST_F(Particles, AWarmUpBeyondThirtySecondsIsCutToThem) {
  struct Case {
    const char* value;
    float warmup;
    const char* said;  // the line naming the cut, null when none
  };
  const Case cases[] = {{"2.5", 2.5f, nullptr},
                        {"900", 900.0f, nullptr},
                        {"900.5", 900.0f, "WARMUP:900.5 is cut to 900 steps"},
                        {"1e7", 900.0f, "WARMUP:1e+07 is cut to 900 steps"},
                        {"1e30", 900.0f, "WARMUP:1e+30 is cut to 900 steps"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    testing::internal::CaptureStderr();
    // The system's line is the second: its line is named.
    HxPeGroup* g = parse(std::string("GROUP NAME:A\nNEWSYSTEM COUNT:1 ENABLED:1 WARMUP:") + c.value +
                         "\nADDPOP TYPE:TICKAGE\nDUPLICATESYSTEM NAME:B\n");
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.said)
      EXPECT_NE(said.find(std::string("effect: effect text:2: ") + c.said + "\n"), std::string::npos) << said;
    else
      EXPECT_EQ(said.find("WARMUP"), std::string::npos) << said;
    ASSERT_NE(nullptr, g);
    HxPeSystem* s = g->firstSystem;
    ASSERT_NE(nullptr, s);
    ASSERT_NE(nullptr, s->next);
    EXPECT_EQ(c.warmup, s->warmup);
    EXPECT_EQ(c.warmup, s->next->warmup);  // the copy warms as its source
  }
}

// A key no reader of its line asks for, a word a key does not take, and a
// line that makes nothing are passed over as before, each named with its
// line; known keys, a key given twice and lines of other keywords (notes)
// say nothing.
TEST_F(Particles, UnknownKeysAndValuesAreNamedWithTheirLine) {
  struct Case {
    const char* name;
    const char* text;  // after "NEWSYSTEM COUNT:1\n"
    const char* said;  // the whole of stderr
  };
  const Case cases[] = {
      {"a key spelt otherwise", "ADDPOP TYPE:SETRENDERSTATES BLNED:SATURATION ZWRITE:0\n",
       "effect: effect text:2: ADDPOP TYPE:SETRENDERSTATES reads no key \"BLNED\"; \"BLNED:SATURATION\" is "
       "ignored\n"},
      {"a word without a colon", "\n# a note\nGROUP NAME:A HIDDEN\n",
       "effect: effect text:4: GROUP reads no key \"HIDDEN\"; it is ignored\n"},
      {"a key of another step", "ADDPOP TYPE:TICKAGE POWER:2\n",
       "effect: effect text:2: ADDPOP TYPE:TICKAGE reads no key \"POWER\"; \"POWER:2\" is ignored\n"},
      {"keys of the system's line", "NEWSYSTEM COUNT:2 NAME:B SIZE:3\nSUBGROUPEND NOW\n",
       "effect: effect text:2: NEWSYSTEM reads no key \"SIZE\"; \"SIZE:3\" is ignored\n"
       "effect: effect text:3: SUBGROUPEND reads no key \"NOW\"; it is ignored\n"},
      {"a blend spelt otherwise", "ADDPOP TYPE:SETRENDERSTATES BLEND:SATURATON\n",
       "effect: effect text:2: BLEND:SATURATON is not a value BLEND takes; BLEND is left as it was\n"},
      {"a cull, an address mode", "ADDPOP TYPE:SETRENDERSTATES CULL:BACK CLAMPVMODE:MIRROR\n",
       "effect: effect text:2: CULL:BACK is not a value CULL takes; CULL is left as it was\n"
       "effect: effect text:2: CLAMPVMODE:MIRROR is not a value CLAMPVMODE takes; CLAMPVMODE is left as it was\n"},
      {"an axis, a comparator", "ADDPOP TYPE:AXISCOLLIDER AXIS:W COMPARATOR:EQUAL\n",
       "effect: effect text:2: AXIS:W is not a value AXIS takes; AXIS is left as it was\n"
       "effect: effect text:2: COMPARATOR:EQUAL is not a value COMPARATOR takes; COMPARATOR is left as it was\n"},
      {"a TYPE no step has", "ADDPOP TYPE:SPARKLE COUNT:3\nADDPOP\n",
       "effect: effect text:2: ADDPOP TYPE:SPARKLE is no step's TYPE; the line is passed over\n"
       "effect: effect text:3: ADDPOP without a TYPE makes no step; the line is passed over\n"},
      // The refused system is named once, not with each line for it.
      {"a system without a COUNT", "NEWSYSTEM NAME:X\nADDPOP TYPE:TICKAGE\nSELFDESTRUCT TIME:2\n",
       "effect: effect text:2: NEWSYSTEM without a COUNT from 0 to 2147483647 makes no system; the lines for it are "
       "passed over\n"},
      // Keys and values in small letters are read as in capitals; the
      // keyword so written is named (KeywordsInOtherLettersAreTakenAndNamedOnce).
      {"known keys, lower case, a key twice",
       "addpop type:setrenderstates blend:add cull:ccw clampu clampvmode:wrap zwrite:0 zwrite:1\n"
       "ADDPOP TYPE:KILLBYDISTANCE INSIDE COMPARATOR:LESSTHAN PID:4 ENABLED:1 FRAMECOMP:0\n"
       "SELFDESTRUCT TIME:3\nDUPLICATESYSTEM NAME:C ENABLED:1 POSITION:(1,2,3)\nGLOBAL STACK:2 ENABLED:1\n"
       "REM BLNED:ADD\n",
       "effect: effect text:2: \"addpop\" is the keyword ADDPOP written in other letters; it is read as ADDPOP, as "
       "are the file's later keywords so written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    ASSERT_NE(nullptr, parse(std::string("NEWSYSTEM COUNT:1\n") + c.text));
    EXPECT_EQ(c.said, testing::internal::GetCapturedStderr());
  }
  // A step before any system is named; one after a system whose line was
  // refused is not again.
  testing::internal::CaptureStderr();
  parse("ADDPOP TYPE:TICKAGE\nGLOBAL ENABLED:1\n");
  EXPECT_EQ(
      "effect: effect text:1: ADDPOP with no system before it does nothing; the line is passed over\n"
      "effect: effect text:2: GLOBAL ENABLED with no system before it does nothing; the line is passed over\n",
      testing::internal::GetCapturedStderr());
  // What the step does with a key or word it does not know is unchanged: the
  // blend stays the step's own.
  testing::internal::CaptureStderr();
  HxPeGroup* g = parse(
      "NEWSYSTEM COUNT:1\nADDPOP TYPE:SETRENDERSTATES\nADDPOP TYPE:SETRENDERSTATES BLNED:SATURATION\n"
      "ADDPOP TYPE:SETRENDERSTATES BLEND:SATURATON\nADDPOP TYPE:SETRENDERSTATES BLEND:SATURATION\n");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(nullptr, g->firstSystem);
  const int32_t own = data<HxPeRenderStates>(g->firstSystem, 0)->blend;
  EXPECT_EQ(own, data<HxPeRenderStates>(g->firstSystem, 1)->blend);
  EXPECT_EQ(own, data<HxPeRenderStates>(g->firstSystem, 2)->blend);
  EXPECT_EQ(11, data<HxPeRenderStates>(g->firstSystem, 3)->blend);
}

// A line whose first word is a slip of a keyword is named with the keyword
// it is near, as written, and passed over as before: a word in capitals a
// letter from a keyword, or a word two letters from one on a line that
// carries parameters. A note, prose beginning with a word near a keyword
// among them, says nothing.
TEST_F(Particles, AKeywordSpeltOtherwiseIsNamedWithItsLine) {
  struct Case {
    const char* line;
    const char* said;  // the whole of stderr
  };
  const Case cases[] = {
      {"GROPU NAME:CX00", "effect: effect text:2: \"GROPU\" is no keyword (GROUP?); the line is passed over\n"},
      {"ADPOP TYPE:TICKAGE", "effect: effect text:2: \"ADPOP\" is no keyword (ADDPOP?); the line is passed over\n"},
      {"NEWSYTEM COUNT:3",
       "effect: effect text:2: \"NEWSYTEM\" is no keyword (NEWSYSTEM?); the line is passed over\n"},
      {"SUBGROUPED", "effect: effect text:2: \"SUBGROUPED\" is no keyword (SUBGROUPEND?); the line is passed over\n"},
      {"GRP NAME:CX00", "effect: effect text:2: \"GRP\" is no keyword (GROUP?); the line is passed over\n"},
      {"Grop NAME:CX00", "effect: effect text:2: \"Grop\" is no keyword (GROUP?); the line is passed over\n"},
      {"adpop\ttype:tickage",
       "effect: effect text:2: \"adpop\" is no keyword (ADDPOP?); the line is passed over\n"},
      // Before the capitals below: the same line is said once only.
      {"Groups of shades and sparks follow", ""},
      {"Subgroups below", ""},
      {"GROUPS OF SPARKS", "effect: effect text:2: \"GROUPS\" is no keyword (GROUP?); the line is passed over\n"},
      {"Grp of sparks", ""},
      {"# GROUP NAME:X", ""},
      {"REM BLNED:ADD", ""},
      {"NOTE: the sparks of the hall", ""},
      {"GROUP2 NAME:X", ""},
      {"Sparks NAME:X", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStderr();
    HxPeGroup* g = parse(std::string("NEWSYSTEM COUNT:1 NAME:A\n") + c.line + "\nADDPOP TYPE:DRAG\n");
    EXPECT_EQ(c.said, testing::internal::GetCapturedStderr());
    ASSERT_NE(nullptr, g);
    EXPECT_STREQ("NoName", g->name);  // the group's line was passed over
    ASSERT_NE(nullptr, g->firstSystem);
    EXPECT_EQ(nullptr, g->firstSystem->next);
    ASSERT_NE(nullptr, op(g->firstSystem, 0));
    EXPECT_EQ(HX_PE_DRAG, op(g->firstSystem, 0)->kind);
  }
}

// The format reads a keyword in any letters: one not in capitals is taken
// and named, once for the file (a file in small letters is named once, not
// on each line); a note beginning with a keyword's word is taken as that
// keyword's line, and the words it does not read are named as ever.
TEST_F(Particles, KeywordsInOtherLettersAreTakenAndNamedOnce) {
  const char* const named =
      "is the keyword %s written in other letters; it is read as %s, as are the file's later keywords so written\n";
  auto says = [named](int line, const char* word, const char* keyword) {
    char text[256];
    std::snprintf(text, sizeof text, named, keyword, keyword);
    return "effect: effect text:" + std::to_string(line) + ": \"" + word + "\" " + text;
  };
  struct Case {
    const char* text;
    std::string said;  // the whole of stderr
    const char* group;
    int32_t steps;  // of the first system
  };
  const Case cases[] = {
      {"GROUP NAME:X\nNEWSYSTEM COUNT:1\nAddpop TYPE:DRAG\n", says(3, "Addpop", "ADDPOP"), "X", 1},
      {"Group NAME:X\nnewsystem count:1\naddpop type:drag\naddpop type:tickage\n", says(1, "Group", "GROUP"), "X",
       2},
      {"GROUP NAME:X\nNEWSYSTEM COUNT:1\nADDPOP TYPE:DRAG\n", "", "X", 1},
      {"# the hall\nGroup of sparks\nNEWSYSTEM COUNT:1\n",
       says(2, "Group", "GROUP") + "effect: effect text:2: GROUP reads no key \"OF\"; it is ignored\n" +
           "effect: effect text:2: GROUP reads no key \"SPARKS\"; it is ignored\n",
       "NoName", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStderr();
    HxPeGroup* g = parse(c.text);
    EXPECT_EQ(c.said, testing::internal::GetCapturedStderr());
    ASSERT_NE(nullptr, g);
    EXPECT_STREQ(c.group, g->name);
    ASSERT_NE(nullptr, g->firstSystem);
    int32_t steps = 0;
    for (const HxPeOp* o = g->firstSystem->firstOp; o; o = o->next) ++steps;
    EXPECT_EQ(c.steps, steps);
  }
}

// Values no step can use are named with their line: a number that is not
// finite, a word or too few numbers where numbers are wanted, and a
// lifespan or a size out of range are passed over (the step keeps its
// value); numbers with more after them are read as far as they go; colour
// components are held to 0..255; a system's COUNT past the ceiling is cut
// to it. Values in range say nothing.
TEST_F(Particles, ValuesOutOfRangeAreNamedAndPassedOverOrHeld) {
  struct Case {
    const char* name;
    const char* line;  // the system's step, on line 2
    const char* said;  // stderr after "effect: effect text:2: ", "" for nothing
    std::function<void(HxPeSystem*)> check;
  };
  const Case cases[] = {
      {"a lifespan of 0", "ADDPOP TYPE:POINTEMITTERS LIFESPAN:0 COUNT:2",
       "LIFESPAN:0 is not above 0; it is passed over and LIFESPAN keeps its value\n",
       [](HxPeSystem* s) {
         EXPECT_EQ(50.0f, data<HxPePointEmitter>(s, 0)->lifespan);
         EXPECT_EQ(2.0f, data<HxPePointEmitter>(s, 0)->rate);
       }},
      {"a lifespan below 0", "ADDPOP TYPE:PLANEEMITTERS LIFESPAN:-4",
       "LIFESPAN:-4 is not above 0; it is passed over and LIFESPAN keeps its value\n",
       [](HxPeSystem* s) { EXPECT_EQ(50.0f, data<HxPePlaneEmitter>(s, 0)->lifespan); }},
      {"a lifespan in range", "ADDPOP TYPE:ARCEMITTER LIFESPAN:0.5", "",
       [](HxPeSystem* s) { EXPECT_EQ(0.5f, data<HxPeArcEmitter>(s, 0)->lifespan); }},
      {"a velocity not a number", "ADDPOP TYPE:POINTEMITTERS VELOCITY:(0,NAN,1)",
       "VELOCITY:(0,NAN,1) holds a number that is not finite; it is passed over and VELOCITY keeps its value\n",
       [](HxPeSystem* s) { EXPECT_EQ(0.0f, data<HxPePointEmitter>(s, 0)->velocity.y); }},
      {"a power past the floats", "ADDPOP TYPE:DRAG POWER:INF",
       "POWER:INF is not a finite number; it is passed over and POWER keeps its value\n",
       [](HxPeSystem* s) { EXPECT_TRUE(std::isfinite(data<HxPePower>(s, 0)->power)); }},
      {"a size below 0", "ADDPOP TYPE:RENDERBILLBOARDS SIZE:-1",
       "SIZE:-1 is below 0; it is passed over and SIZE keeps its value\n",
       [](HxPeSystem* s) { EXPECT_LT(0.0f, data<HxPeBillboards>(s, 0)->size); }},
      {"a size of 0", "ADDPOP TYPE:RENDERKITE SIZE:0", "",
       [](HxPeSystem* s) { EXPECT_EQ(0.0f, data<HxPeKite>(s, 0)->size); }},
      {"a colour of 900", "ADDPOP TYPE:RGBACOLORINIT COLOR:(900,-3,20,255)",
       "COLOR:(900,-3,20,255) is outside the colour range 0 to 255; it is held to that range\n",
       [](HxPeSystem* s) {
         const float* c = data<HxPeColourInit>(s, 0)->colour;
         EXPECT_EQ(255.0f, c[0]);
         EXPECT_EQ(0.0f, c[1]);
         EXPECT_EQ(20.0f, c[2]);
         EXPECT_EQ(255.0f, c[3]);
       }},
      {"an alpha of 300", "ADDPOP TYPE:ALPHAFADEUPDOWN MAXALPHA:300 MINALPHA:10",
       "MAXALPHA:300 is outside the colour range 0 to 255; it is held to that range\n",
       [](HxPeSystem* s) {
         EXPECT_EQ(255.0f, data<HxPeScalarFade>(s, 0)->max);
         EXPECT_EQ(10.0f, data<HxPeScalarFade>(s, 0)->min);
       }},
      {"colours in range", "ADDPOP TYPE:RENDERTOFFEE INCOLOR:(0,0,0,0) OUTCOLOR:(255,255,255,255)", "",
       [](HxPeSystem* s) { EXPECT_EQ(255.0f, data<HxPeToffee>(s, 0)->outColour[3]); }},
      // A number with more after it is read as far as it goes, as ever, and
      // named; a word was read as -1, and is named and passed over.
      {"a lifespan with letters after it", "ADDPOP TYPE:POINTEMITTERS LIFESPAN:60x COUNT:2",
       "LIFESPAN:60X has more after its number; LIFESPAN is read as 60\n",
       [](HxPeSystem* s) {
         EXPECT_EQ(60.0f, data<HxPePointEmitter>(s, 0)->lifespan);
         EXPECT_EQ(2.0f, data<HxPePointEmitter>(s, 0)->rate);
       }},
      {"a count written as a word", "ADDPOP TYPE:POINTEMITTERS COUNT:TWO",
       "COUNT:TWO is no number; it is passed over and COUNT keeps its value\n",
       [](HxPeSystem* s) { EXPECT_EQ(1.0f, data<HxPePointEmitter>(s, 0)->rate); }},
      {"a key without its value", "ADDPOP TYPE:DRAG POWER",
       "POWER: is no number; it is passed over and POWER keeps its value\n",
       [](HxPeSystem* s) { EXPECT_EQ(1.0f, data<HxPePower>(s, 0)->power); }},
      {"a position with letters after it", "ADDPOP TYPE:POINTEMITTERS POSITION:(1,2,3.5)M",
       "POSITION:(1,2,3.5)M has more after its numbers; POSITION is read as (1,2,3.5)\n",
       [](HxPeSystem* s) { EXPECT_EQ(3.5f, data<HxPePointEmitter>(s, 0)->position.z); }},
      {"a colour with letters after it", "ADDPOP TYPE:RGBACOLORINIT COLOR:(1,2,3,4)X",
       "COLOR:(1,2,3,4)X has more after its numbers; COLOR is read as (1,2,3,4)\n",
       [](HxPeSystem* s) { EXPECT_EQ(4.0f, data<HxPeColourInit>(s, 0)->colour[3]); }},
      {"a velocity of two numbers", "ADDPOP TYPE:POINTEMITTERS VELOCITY:(0,1)",
       "VELOCITY:(0,1) is not three numbers written (X,Y,Z); it is passed over and VELOCITY keeps its value\n",
       [](HxPeSystem* s) { EXPECT_EQ(0.0f, data<HxPePointEmitter>(s, 0)->velocity.y); }},
      {"a colour of three numbers", "ADDPOP TYPE:RGBACOLORINIT COLOR:(1,2,3)",
       "COLOR:(1,2,3) is not four numbers written (R,G,B,A); it is passed over and COLOR keeps its value\n",
       [](HxPeSystem* s) { EXPECT_NE(1.0f, data<HxPeColourInit>(s, 0)->colour[0]); }},
      {"numbers whole, a parenthesis left open", "ADDPOP TYPE:POINTEMITTERS POSITION:(1,2,3 VELOCITY:(0,+1E-1,0) "
       "COUNT:.5 LIFESPAN:7.",
       "",
       [](HxPeSystem* s) {
         EXPECT_EQ(1.0f, data<HxPePointEmitter>(s, 0)->position.x);
         EXPECT_EQ(3.0f, data<HxPePointEmitter>(s, 0)->position.z);
         EXPECT_FLOAT_EQ(0.1f, data<HxPePointEmitter>(s, 0)->velocity.y);
         EXPECT_EQ(0.5f, data<HxPePointEmitter>(s, 0)->rate);
         EXPECT_EQ(7.0f, data<HxPePointEmitter>(s, 0)->lifespan);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    HxPeGroup* g = parse(std::string("NEWSYSTEM COUNT:4\n") + c.line + "\n");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.said[0] ? std::string("effect: effect text:2: ") + c.said : std::string(), said);
    ASSERT_NE(nullptr, g);
    ASSERT_NE(nullptr, g->firstSystem);
    ASSERT_NE(nullptr, op(g->firstSystem, 0));
    c.check(g->firstSystem);
  }
  // A COUNT past the ceiling makes a system of the ceiling, whose streams are
  // had and whose particles come; one at it says nothing.
  testing::internal::CaptureStderr();
  HxPeGroup* g = parse(
      "GROUP ENABLED:1\nNEWSYSTEM COUNT:2000000000 ENABLED:1\nADDPOP TYPE:POINTEMITTERS COUNT:3\n"
      "NEWSYSTEM COUNT:65536\n");
  EXPECT_EQ("effect: effect text:2: COUNT:2000000000 is cut to 65536, the most particles a system holds\n",
            testing::internal::GetCapturedStderr());
  ASSERT_NE(nullptr, g);
  HxPeSystem* s = g->firstSystem;
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(65536u, s->capacity);
  ASSERT_NE(nullptr, s->next);
  EXPECT_EQ(65536u, s->next->capacity);
  HX_PE_update(engine_);
  EXPECT_EQ(3, s->live);
  // A COUNT with more after its number is named and its number read; one
  // that is a word makes no system, as one missing does.
  testing::internal::CaptureStderr();
  g = parse("NEWSYSTEM COUNT:64x\nADDPOP TYPE:TICKAGE\n");
  EXPECT_EQ("effect: effect text:1: COUNT:64X has more after its number; COUNT is read as 64\n",
            testing::internal::GetCapturedStderr());
  ASSERT_NE(nullptr, g);
  ASSERT_NE(nullptr, g->firstSystem);
  EXPECT_EQ(64u, g->firstSystem->capacity);
  testing::internal::CaptureStderr();
  g = parse("NEWSYSTEM COUNT:LOTS\nADDPOP TYPE:TICKAGE\n");
  EXPECT_EQ("effect: effect text:1: COUNT:LOTS is no number; NEWSYSTEM makes no system and the lines for it are "
            "passed over\n",
            testing::internal::GetCapturedStderr());
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(nullptr, g->firstSystem);
}

// Through a file, the file is named as the player would type it.
TEST_F(Particles, AnUnknownKeyOfAFileNamesTheFile) {
  writeText("spelt.pea", "GROUP NAME:A\nNEWSYSTEM COUNT:1\nADDPOP TYPE:DRAG POWRE:2\n");
  testing::internal::CaptureStderr();
  ASSERT_NE(nullptr, HX_PE_loadEffect(engine_, "spelt.pea"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("effect: "), std::string::npos) << said;
  EXPECT_NE(said.find("spelt.pea:3: ADDPOP TYPE:DRAG reads no key \"POWRE\"; \"POWRE:2\" is ignored\n"),
            std::string::npos)
      << said;
}

// A file cut short, or with a NUL byte inside, is named with the line where,
// and what can be read is.
TEST_F(Particles, ANulByteOrACutLastLineOfAFileIsNamedWithItsLine) {
  const std::string head = "GROUP NAME:A\nNEWSYSTEM COUNT:1\n";
  const struct {
    const char* name;
    std::string text;
    const char* said;  // null: nothing
    int32_t steps;
  } cases[] = {
      {"a NUL byte", head + "ADDPOP TYPE:DRAG" + std::string(1, '\0') + " POWER:2\nADDPOP TYPE:TICKAGE\n",
       "effect.pea:3: a NUL byte; the rest of its line is passed over\n", 2},
      {"a cut last line", head + "ADDPOP TYPE:TICKAGE\nADDPOP TYPE:DR",
       "effect.pea:4: the text ends inside this line; the file may be cut short\n", 1},
      {"whole", head + "ADDPOP TYPE:TICKAGE\n", nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeText("effect.pea", c.text);
    testing::internal::CaptureStderr();
    HxPeGroup* g = HX_PE_loadEffect(engine_, "effect.pea");
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.said)
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    else
      EXPECT_EQ("", said);
    ASSERT_NE(nullptr, g);
    ASSERT_NE(nullptr, g->firstSystem);
    int32_t steps = 0;
    for (const HxPeOp* o = g->firstSystem->firstOp; o; o = o->next) ++steps;
    EXPECT_EQ(c.steps, steps);
  }
}

// A byte-order mark before the first line is read past: the group keeps
// its name, and a line named after it keeps its number.
TEST_F(Particles, AByteOrderMarkBeforeTheFirstLineIsReadPast) {
  writeText("marked.pea", "\xEF\xBB\xBFGROUP NAME:MARKED\nNEWSYSTEM COUNT:1\nADDPOP TYPE:DRAG POWRE:2\n");
  testing::internal::CaptureStderr();
  HxPeGroup* g = HX_PE_loadEffect(engine_, "marked.pea");
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(nullptr, g);
  EXPECT_STREQ("MARKED", g->name);
  EXPECT_NE(said.find("marked.pea:3: ADDPOP TYPE:DRAG reads no key \"POWRE\"; \"POWRE:2\" is ignored\n"),
            std::string::npos)
      << said;
}

TEST_F(Particles, AHugeWarmUpRunsTheCappedSteps) {
  // Each run of the chain ages the one particle by the step, 1 while warming.
  HxPeGroup* g = parse("NEWSYSTEM COUNT:1 ENABLED:1 WARMUP:1e7\nADDPOP TYPE:TICKAGE\n");
  ASSERT_NE(nullptr, g);
  HxPeSystem* s = g->firstSystem;
  ASSERT_NE(nullptr, s);
  HX_PE_systemAllocStreams(s);
  place(s, 0, {0, 0, 0}, {0, 0, 0}, 10, 0);
  engine_->step = 0.5f;
  HX_PE_systemUpdate(s);
  EXPECT_EQ(HX_PE_MAX_WARMUP + 0.5f, s->age[0]);
  EXPECT_EQ(0, s->restart);
}

}  // namespace EMBER_TEST_FILE
