// Animation files: what the reader makes of writer-made files, and the
// files it refuses.
#include <cmath>
#include <cstring>
#include <memory>

#include "shell/core/bytes.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::key;

using animtest::bone;
using animtest::chain;

// A parse of bytes, freed with the test.
struct Parsed {
  // The parsed header points into these bytes: posParams, for one, is compared with addresses
  // inside this vector. They must stay unmoved and alive for as long as h is used.
  std::vector<uint8_t> bytes;
  // Null when the reader refused the bytes, so tests assert on it before they follow it.
  AnimHeader* h = nullptr;
  uint32_t flags = 0, alignment = 0;
  // Receives the reason for a refusal. It starts as an empty string, so printing it is harmless
  // when the parse succeeded.
  char why[ANM_WHY_BYTES] = {};
  // Takes the vector by value and moves it in, then parses the member and not the argument, so
  // that the header's pointers refer to storage this object keeps.
  explicit Parsed(std::vector<uint8_t> b) : bytes(std::move(b)) {
    h = ANM_parseHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, &flags, &alignment, why);
  }
  ~Parsed() { ANM_freeHeader(h); }
};

// Arguments go in the order tension, continuity, bias, ease in, ease out, the same order in which
// expectKeys compares them.
AnwTcb tcb(float t, float c, float b, float in, float out) {
  AnwTcb p;
  p.tension = t;
  p.continuity = c;
  p.bias = b;
  p.easeIn = in;
  p.easeOut = out;
  return p;
}

// Three bones with every kind of data the format carries.
AnwAnim rich() {
  // Values are mostly distinct, so that a reader that swaps fields or bones gives a wrong number
  // instead of passing by luck. The counts differ per bone as well, and several tests rely on the
  // exact totals here: three notes, two variables, two collision nodes and one pre-matrix.
  AnwAnim a;
  a.length = 40;
  a.bones = {bone("root"), bone("spine", 0), bone("head", 1)};
  a.bones[0].inherit = 0x8000;
  // Needs more than 16 bits: a reader that narrowed the flags to 16 would give 7 here.
  a.bones[1].inherit = 0x10007;
  a.bones[2].inherit = 0x3f;
  a.bones[1].pos = {key(0, 1, 2, 3), key(10, 4, 5, 6), key(40, 7, 8, 9)};
  a.bones[1].posFormat = 1;
  a.bones[1].pos[0].tcb = tcb(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
  a.bones[1].pos[2].tcb = tcb(-0.5f, 0, 0, 0, 1);
  // A quarter turn about z: the key arguments are time, then x, y, z, w, and both sin 45° and cos
  // 45° are 0.7071.
  a.bones[2].rot = {key(0, 0, 0, 0, 1), key(20, 0, 0, 0.70710678f, 0.70710678f)};
  a.bones[2].rotFormat = 1;
  a.bones[2].rot[1].tcb = tcb(1, 0, 0, 0, 0);
  a.bones[0].scale = {key(0, 1, 1, 1), key(5, 2, 2, 2)};
  // A bone with no scale keys at all, so the count 0 is covered and the key data has nothing for
  // this bone.
  a.bones[2].scale.clear();
  a.bones[0].notes = {{3, "FOOT:Left"}, {9, "FOOT:Right"}};
  a.bones[2].notes = {{1, "SOUNDNOTE:hum"}};
  a.bones[1].offsetFlags = 4;
  // Ten floats: position (1, 2, 3), rotation as x, y, z, w, and scale (2, 2, 2). The rotation is
  // 60° about z, as sin 30° is 0.5 and cos 30° is 0.8660254.
  float offset[10] = {1, 2, 3, 0, 0, 0.5f, 0.8660254f, 2, 2, 2};
  std::memcpy(a.bones[1].offset, offset, sizeof offset);
  a.offsets = true;
  a.frozen = true;
  // Element 12 of the flat array is row 3, column 0 of the matrix, since 12 = 3 * 4 + 0.
  a.bones[2].frozen[12] = 5;
  a.ik = true;
  // Five bytes, an odd size, so at alignment 4 or 16 the chunk needs padding behind it before the
  // next one can start.
  a.ikData = {1, 2, 3, 4, 5};
  a.roof = true;
  a.rootOffset[0] = 0;
  a.rootOffset[1] = -12.5f;
  a.rootOffset[2] = 0;
  // Each entry is a bone, a shape and then the values a, b and c.
  a.coll = {{0, 0, 1, 2, 3}, {2, 1, 0.5f, 0, 0}};
  AnwPreMatrix pre;
  pre.bone = 1;
  // Row 3, column 1 of the matrix, since 13 = 3 * 4 + 1.
  pre.m[13] = 7;
  a.pre = {pre};
  a.xflg = true;
  // Both low bits are set: bit 1 comes back as ANM_CF_LOOP and bit 2 as ANM_CF_XFLG1.
  a.xflgBits = 3;
  AnwVar scalar;
  scalar.bone = 0;
  scalar.id = 7;
  // Each entry is a time and three values. The file keeps just the first value for this kind, so a
  // key takes 8 bytes there.
  scalar.keys = {{0, 1.5f, 0, 0}, {10, 2.5f, 0, 0}};
  AnwVar vector;
  vector.bone = 2;
  vector.id = 16;
  vector.kind = 1;
  vector.interpolation = 1;
  vector.keys = {{0, 1, 2, 3}, {5, 4, 5, 6}, {9, 7, 8, 9}};
  // One set of params for each of the three keys. The scalar variable has none and must read back
  // with a null params pointer.
  vector.params = {tcb(1, 2, 3, 4, 5), AnwTcb(), AnwTcb()};
  a.vars = {scalar, vector};
  return a;
}

// Compares the keys read through the accessors with the description. Its ASSERT lines return from
// this function alone, so a caller goes on with its own checks after a failure here.
void expectKeys(const AnimHeader* h, const AnwAnim& a) {
  ASSERT_EQ(h->boneCount, static_cast<int32_t>(a.bones.size()));
  for (int32_t i = 0; i < h->boneCount; ++i) {
    const AnwBone& b = a.bones[i];
    SCOPED_TRACE(b.name);
    // The counts are asserted before any key is read, because the loops below run over the
    // description's counts and would index past the file's keys if the two differed.
    ASSERT_EQ(h->posCounts[i], b.pos.size());
    ASSERT_EQ(h->rotCounts[i], b.rot.size());
    ASSERT_EQ(h->scaleCounts[i], b.scale.size());
    for (size_t k = 0; k < b.pos.size(); ++k) {
      const AnimPosKey p = ANM_posKey(h, i, static_cast<int32_t>(k));
      // Floats are compared exactly: they are stored and loaded without arithmetic, so no
      // tolerance is needed.
      EXPECT_EQ(p.time, b.pos[k].time);
      EXPECT_EQ(p.v.x, b.pos[k].v[0]);
      EXPECT_EQ(p.v.y, b.pos[k].v[1]);
      EXPECT_EQ(p.v.z, b.pos[k].v[2]);
      if (b.posFormat == 1) {
        // Params lie one after another in key order, 20 bytes each, so those of key 2 start 40
        // bytes after the bone's first.
        const AnimTcbParams t = ANM_readTcbParams(h->posParams[i] + k * ANM_TCB_PARAMS_BYTES);
        EXPECT_EQ(t.tension, b.pos[k].tcb.tension);
        EXPECT_EQ(t.continuity, b.pos[k].tcb.continuity);
        EXPECT_EQ(t.bias, b.pos[k].tcb.bias);
        EXPECT_EQ(t.easeIn, b.pos[k].tcb.easeIn);
        EXPECT_EQ(t.easeOut, b.pos[k].tcb.easeOut);
      }
    }
    for (size_t k = 0; k < b.rot.size(); ++k) {
      const AnimRotKey r = ANM_rotKey(h, i, static_cast<int32_t>(k));
      EXPECT_EQ(r.time, b.rot[k].time);
      EXPECT_EQ(r.q.z, b.rot[k].v[2]);
      EXPECT_EQ(r.q.w, b.rot[k].v[3]);
      if (b.rotFormat == 1) {
        EXPECT_EQ(ANM_readTcbParams(h->rotParams[i] + k * ANM_TCB_PARAMS_BYTES).tension, b.rot[k].tcb.tension);
      }
    }
    for (size_t k = 0; k < b.scale.size(); ++k) {
      const AnimScaleKey s = ANM_scaleKey(h, i, static_cast<int32_t>(k));
      EXPECT_EQ(s.time, b.scale[k].time);
      EXPECT_EQ(s.v.x, b.scale[k].v[0]);
    }
    // A params pointer is expected exactly where the format is 1. None of the descriptions passed
    // here has scale params, so that pointer must be null for each bone.
    EXPECT_EQ(h->posParams[i] != nullptr, b.posFormat == 1);
    EXPECT_EQ(h->rotParams[i] != nullptr, b.rotFormat == 1);
    EXPECT_EQ(h->scaleParams[i], nullptr);
  }
}

TEST_F(AnimTest, RoundTripGivesBackTheDescription) {
  const AnwAnim a = rich();
  Parsed p(ANW_build(a, AnwOptions()));
  ASSERT_NE(p.h, nullptr) << p.why;
  const AnimHeader* h = p.h;
  EXPECT_EQ(h->length, 40);
  // The window is expected to cover the whole animation: it starts at 0 and is as long as the
  // animation.
  EXPECT_EQ(h->windowLength, 40);
  EXPECT_EQ(h->windowStart, 0);
  EXPECT_EQ(p.alignment, 1u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(h->names[i], a.bones[i].name.c_str());
    EXPECT_EQ(h->parents[i], a.bones[i].parent);
    EXPECT_EQ(h->inheritFlags[i], a.bones[i].inherit);
    EXPECT_EQ(h->boneOffsetFlags[i], a.bones[i].offsetFlags);
    // Checks the flat index against the matrix layout: element 12 must land in row 3, column 0,
    // giving 5 for the head.
    EXPECT_EQ(h->frozenMatrices[i].m[3][0], a.bones[i].frozen[12]);
  }
  EXPECT_EQ(h->boneOffsets[1].position.z, 3);
  EXPECT_EQ(h->boneOffsets[1].rotation.w, 0.8660254f);
  EXPECT_EQ(h->boneOffsets[1].scale.y, 2);
  EXPECT_EQ(h->pivots, nullptr);  // looked for only without "OBOF"
  ASSERT_NE(h->ik, nullptr);
  EXPECT_EQ(h->ikBytes, 5u);
  EXPECT_EQ(h->ik[4], 5);
  ASSERT_NE(h->rootOffset, nullptr);
  EXPECT_EQ(h->rootOffset->y, -12.5f);
  ASSERT_EQ(h->collCount, 2);
  EXPECT_EQ(h->collNodes[1].bone, 2);
  EXPECT_EQ(h->collNodes[1].shape, 1);
  EXPECT_EQ(h->collNodes[1].a, 0.5f);
  EXPECT_EQ(h->collNodes[0].c, 3);
  ASSERT_EQ(h->preMatrixCount, 1);
  EXPECT_EQ(h->preMatrices[0].bone, 1);
  EXPECT_EQ(h->preMatrices[0].matrix.m[3][1], 7);
  EXPECT_EQ(h->posFormat[1], 1);
  EXPECT_EQ(h->rotFormat[2], 1);
  expectKeys(h, a);

  ASSERT_NE(h->noteCounts, nullptr);
  EXPECT_EQ(h->noteCounts[0], 2);
  // A bone without notes still has an entry in the table, with a count of 0.
  EXPECT_EQ(h->noteCounts[1], 0);
  EXPECT_EQ(h->noteCounts[2], 1);
  EXPECT_EQ(h->notes[0][1].time, 9);
  EXPECT_STREQ(h->notes[0][1].text, "FOOT:Right");
  EXPECT_STREQ(h->notes[2][0].text, "SOUNDNOTE:hum");

  ASSERT_EQ(h->varCount, 2);
  EXPECT_EQ(h->vars[0].id, 7);
  EXPECT_EQ(h->vars[0].keyCount, 2);
  // A scalar key is a 4-byte time and a 4-byte value, so byte 12 is the value of the second key: 8
  // for the first key, then 4 for the time.
  EXPECT_EQ(ANM_readFloat(h->vars[0].keys + 12), 2.5f);
  EXPECT_EQ(h->vars[0].params, nullptr);
  EXPECT_EQ(h->vars[1].bone, 2);
  EXPECT_EQ(h->vars[1].kind, 1);
  // A vector key is a time and three floats, 16 bytes. Two keys take 32 bytes, and 12 more reach
  // the last component of the third key.
  EXPECT_EQ(ANM_readFloat(h->vars[1].keys + 2 * 16 + 12), 9);
  ASSERT_NE(h->vars[1].params, nullptr);
  EXPECT_EQ(ANM_readTcbParams(h->vars[1].params).easeOut, 5);

  // The whole word is compared, so a flag too many fails as well as one too few. ANM_CF_REBUILT
  // must be absent, since this header was not converted from the old form.
  EXPECT_EQ(p.flags, ANM_CF_OBOF | ANM_CF_FZMX | ANM_CF_IK | ANM_CF_NOTES | ANM_CF_PRNT | ANM_CF_VARS | ANM_CF_ROOF |
                         ANM_CF_COLL | ANM_CF_SKMB | ANM_CF_LOOP | ANM_CF_XFLG1);
}

TEST_F(AnimTest, EachOptionalChunkSetsItsOwnCacheFlag) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*add)(AnwAnim*);
    uint32_t flag;
  } cases[] = {
      {"none", [](AnwAnim*) {}, 0},
      {"OBOF", [](AnwAnim* a) { a->offsets = true; }, ANM_CF_OBOF},
      {"FZMX", [](AnwAnim* a) { a->frozen = true; }, ANM_CF_FZMX},
      {"-IK-", [](AnwAnim* a) { a->ik = true; }, ANM_CF_IK},
      {"NOTC", [](AnwAnim* a) { a->bones[0].notes = {{1, "x"}}; }, ANM_CF_NOTES},
      {"VARS", [](AnwAnim* a) { a->vars.resize(1); a->vars[0].keys = {{0, 1, 0, 0}}; }, ANM_CF_VARS},
      {"ROOF", [](AnwAnim* a) { a->roof = true; }, ANM_CF_ROOF},
      {"COLL", [](AnwAnim* a) { a->coll.resize(1); }, ANM_CF_COLL},
      {"SKMB", [](AnwAnim* a) { a->pre.resize(1); }, ANM_CF_SKMB},
      {"XFLG 1", [](AnwAnim* a) { a->xflg = true; a->xflgBits = 1; }, ANM_CF_LOOP},
      {"XFLG 2", [](AnwAnim* a) { a->xflg = true; a->xflgBits = 2; }, ANM_CF_XFLG1},
      {"XFLG 0", [](AnwAnim* a) { a->xflg = true; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new description for each case, so that a chunk added by an earlier case can't add its flag
    // to this one.
    AnwAnim a = chain(2);
    c.add(&a);
    Parsed p(ANW_build(a, AnwOptions()));
    ASSERT_NE(p.h, nullptr) << p.why;
    // The parent table is in each of these files, so its flag is the base to which the case adds
    // its own. "XFLG 0" adds nothing: the chunk is there, but no bit in it is set.
    EXPECT_EQ(p.flags, ANM_CF_PRNT | c.flag);
    // The counts must follow the chunks too: one entry for the case that adds it and 0 for the
    // others.
    EXPECT_EQ(p.h->collCount, c.flag == ANM_CF_COLL ? 1 : 0);
    EXPECT_EQ(p.h->preMatrixCount, c.flag == ANM_CF_SKMB ? 1 : 0);
    EXPECT_EQ(p.h->varCount, c.flag == ANM_CF_VARS ? 1 : 0);
  }
}

TEST_F(AnimTest, AlignmentAndContainerDoNotChangeWhatIsRead) {
  const AnwAnim a = rich();
  // The reference: alignment 1 without a container. The cases below are compared with this parse
  // as well as with the description.
  Parsed plain(ANW_build(a, AnwOptions()));
  ASSERT_NE(plain.h, nullptr) << plain.why;
  struct Case {
    uint32_t alignment;
    bool container;
  } cases[] = {{1, true}, {4, false}, {4, true}, {16, false}, {16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << (c.container ? " in Sanm" : ""));
    AnwOptions o;
    o.alignment = c.alignment;
    o.container = c.container;
    // Chunks in another order too: the order is free.
    o.order = {"SCAD", "SCAC", "TEXT", "NOTE", "NOTC", "ANIM"};
    Parsed p(ANW_build(a, o));
    ASSERT_NE(p.h, nullptr) << p.why;
    // The alignment is reported twice, through the out parameter and in the header, and both must
    // agree with what was written.
    EXPECT_EQ(p.alignment, c.alignment);
    EXPECT_EQ(p.h->alignment, static_cast<int32_t>(c.alignment));
    EXPECT_EQ(p.flags, plain.flags);
    EXPECT_EQ(p.h->length, plain.h->length);
    EXPECT_EQ(p.h->collCount, plain.h->collCount);
    EXPECT_EQ(p.h->varCount, plain.h->varCount);
    for (int i = 0; i < 3; ++i) {
      EXPECT_STREQ(p.h->names[i], plain.h->names[i]);
      EXPECT_EQ(p.h->parents[i], plain.h->parents[i]);
      // Compares the matrices bit for bit, which is stricter than ==: 0 and -0 would count as
      // different.
      EXPECT_EQ(0, std::memcmp(&p.h->frozenMatrices[i], &plain.h->frozenMatrices[i], sizeof(MTX)));
      EXPECT_EQ(p.h->noteCounts[i], plain.h->noteCounts[i]);
    }
    EXPECT_STREQ(p.h->notes[2][0].text, "SOUNDNOTE:hum");
    expectKeys(p.h, a);
    // Every chunk starts on the alignment.
    uint32_t len;
    // The search needs the file's alignment to step from chunk to chunk. It returns the chunk's
    // data, not its head.
    const uint8_t* posd = ANM_findChunk(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), ANM_TAG("POSD"),
                                        nullptr, c.alignment, &len);
    ASSERT_NE(posd, nullptr);
    // The head is the 8 bytes of tag and length in front of the data, hence the subtraction. The
    // distance is measured from the start of the file, also inside "Sanm".
    EXPECT_EQ((posd - 8 - p.bytes.data()) % c.alignment, 0);
  }
}

TEST_F(AnimTest, OldHeaderIsRebuiltLikeTheNewOne) {
  AnwAnim a = rich();
  AnwOptions o300, o299;
  // Both files get the same alignment, so the version is the one option in which they differ.
  o300.alignment = o299.alignment = 4;
  o299.version = 299;
  Parsed n(ANW_build(a, o300)), o(ANW_build(a, o299));
  ASSERT_NE(n.h, nullptr) << n.why;
  ASSERT_NE(o.h, nullptr) << o.why;
  // The counts come from old words 24, 27 and 29.
  std::vector<AnwChunk> chunks = ANW_chunks(a, o299);
  const AnwChunk* anim = ANW_find(chunks, "ANIM");
  ASSERT_EQ(anim->data.size(), 120u);
  // Reads the lowest byte of a little-endian word, which is enough as the counts are below 256.
  // The 120 bytes asserted above are 30 words, so word 29 is the last.
  EXPECT_EQ(anim->data[24 * 4], 2);
  EXPECT_EQ(anim->data[27 * 4], 2);
  EXPECT_EQ(anim->data[29 * 4], 1);

  // ANM_CF_REBUILT must be the sole difference: converting the header may not lose or add any
  // other flag.
  EXPECT_EQ(o.flags, n.flags | ANM_CF_REBUILT);
  const AnimHeader &x = *n.h, &y = *o.h;
  EXPECT_EQ(y.boneCount, x.boneCount);
  EXPECT_EQ(y.length, x.length);
  EXPECT_EQ(y.collCount, x.collCount);
  EXPECT_EQ(y.preMatrixCount, x.preMatrixCount);
  EXPECT_EQ(y.varCount, x.varCount);
  EXPECT_EQ(y.reserved, 1);
  EXPECT_EQ(x.reserved, 1);
  EXPECT_EQ(y.windowLength, x.windowLength);
  EXPECT_EQ(y.alignment, 4);
  EXPECT_EQ(y.windowStart, 0);
  // Keys are compared with the description and not with the other parse, so an error shared by
  // both versions would still show.
  expectKeys(o.h, a);
}

TEST_F(AnimTest, FrozenMatricesStartOnSixteenBytesFromVersion302) {
  AnwAnim a = chain(2);
  a.frozen = true;
  // Element i holds i + 1, so a value read from this matrix tells which element it came from. Bone
  // 0 keeps its identity matrix.
  for (int i = 0; i < 16; ++i) a.bones[1].frozen[i] = static_cast<float>(i + 1);
  AnwOptions o;
  // A chunk head starts on a multiple of 16 and takes 8 bytes, which leaves the data 8 bytes off.
  // The writer therefore puts 8 bytes in front of the first matrix.
  o.alignment = 16;
  o.version = 302;
  std::vector<uint8_t> bytes = ANW_build(a, o);
  uint32_t len;
  const uint8_t* fz = ANM_findChunk(bytes.data(), static_cast<uint32_t>(bytes.size()), ANM_TAG("FZMX"), nullptr, 16, &len);
  ASSERT_NE(fz, nullptr);
  ASSERT_EQ((fz - bytes.data()) % 16, 8);  // the data begins 8 bytes after a boundary
  EXPECT_EQ(len, 8u + 2 * 64);              // the skipped bytes count in the length
  {
    Parsed p(bytes);
    ASSERT_NE(p.h, nullptr) << p.why;
    EXPECT_EQ(p.h->frozenMatrices[1].m[0][0], 1);
    EXPECT_EQ(p.h->frozenMatrices[1].m[3][3], 16);
    // Bone 0 must read as the identity. If the 8 bytes were not skipped, its first 1 would show up
    // two elements later.
    EXPECT_EQ(p.h->frozenMatrices[0].m[0][0], 1);
    EXPECT_EQ(p.h->frozenMatrices[0].m[0][1], 0);
  }
  // The same bytes marked 301: the matrices start right after the chunk head.
  BYTES_putU32(bytes.data() + 8, 301);
  // Without the skip each matrix is read 8 bytes, or two floats, too early. The two padding floats
  // come first, and what was element n appears as element n + 2, running over into the next bone.
  // The chunk is 136 bytes and two matrices need 128, so the file still loads.
  Parsed p(bytes);
  ASSERT_NE(p.h, nullptr) << p.why;
  EXPECT_EQ(p.h->frozenMatrices[0].m[0][0], 0);
  EXPECT_EQ(p.h->frozenMatrices[0].m[0][1], 0);
  EXPECT_EQ(p.h->frozenMatrices[0].m[0][2], 1);
  EXPECT_EQ(p.h->frozenMatrices[1].m[0][1], 1);  // bone 0's last element
  EXPECT_EQ(p.h->frozenMatrices[1].m[0][2], 1);  // bone 1's first elements
  // Row 1, column 0 is element 4. Shifted by two, it holds bone 1's element 2, whose value is 3.
  EXPECT_EQ(p.h->frozenMatrices[1].m[1][0], 3);
}

TEST_F(AnimTest, ParentTables) {
  AnwAnim a = chain(3);
  // Both other bones hang from the root now, so the expected table is -1, 0, 0 in each case.
  a.bones[2].parent = 0;
  struct Case {
    int parents;
    int32_t expect[3];
    uint32_t flags;
  } cases[] = {
      {0, {-1, 0, 0}, ANM_CF_PRNT},  // "PRNT" 255 is -1
      {1, {-1, 0, 0}, 0},            // "PRN2" alone
      {2, {-1, 0, 0}, ANM_CF_PRNT},  // "PRN2" beside "PRNT" (written as all 0) is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parents);
    AnwOptions o;
    o.parents = c.parents;
    // With this order a reader that took the first parent table it met would give the root parent
    // 0 in the last case, and the test would fail.
    o.order = {"PRN2"};  // in front of "PRNT"
    std::vector<AnwChunk> chunks = ANW_chunks(a, o);
    // The case with "PRN2" alone writes no "PRNT", so the byte is checked just where the chunk
    // exists.
    if (const AnwChunk* prnt = ANW_find(chunks, "PRNT")) {
      EXPECT_EQ(prnt->data[0], 255);
    }
    Parsed p(ANW_assemble(chunks, o));
    ASSERT_NE(p.h, nullptr) << p.why;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.h->parents[i], c.expect[i]);
    EXPECT_EQ(p.flags, c.flags);
  }
}

TEST_F(AnimTest, TcbParamsFollowOnlyTheTcbBones) {
  AnwAnim a = chain(4);
  // Four different counts, so each sum of the counts before a bone is different and a wrong
  // starting point can't go unnoticed.
  const uint16_t counts[4] = {3, 4, 5, 6};
  for (int i = 0; i < 4; ++i) {
    a.bones[i].pos.clear();
    for (int k = 0; k < counts[i]; ++k) a.bones[i].pos.push_back(key(static_cast<float>(k), 0, 0, 0));
    // Bones 1 and 3 get TCB params; bones 0 and 2 have keys but no params, and must not take up
    // room in "TCBP".
    a.bones[i].posFormat = (i % 2) ? 1 : 0;
  }
  a.bones[3].pos[0].tcb.bias = 0.25f;
  Parsed p(ANW_build(a, AnwOptions()));
  ASSERT_NE(p.h, nullptr) << p.why;
  uint32_t len;
  const uint8_t* tcbp =
      ANM_findChunk(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), ANM_TAG("TCBP"), nullptr, 1, &len);
  ASSERT_NE(tcbp, nullptr);
  // 16 bytes come before the params, then 20 for each key of bones 1 and 3: 16 + 10 * 20 = 216.
  // Counting the keys of all four bones would give 376.
  EXPECT_EQ(len, 16u + (4 + 6) * 20);
  EXPECT_EQ(p.h->posParams[0], nullptr);
  EXPECT_EQ(p.h->posParams[1], tcbp + 16);
  EXPECT_EQ(p.h->posParams[2], nullptr);
  // Bone 3 starts after the four params of bone 1, at byte 16 + 80 = 96. The five keys of bone 2
  // do not move it.
  EXPECT_EQ(p.h->posParams[3], tcbp + 16 + 4 * 20);
  EXPECT_EQ(ANM_readTcbParams(p.h->posParams[3]).bias, 0.25f);
  // The keys of bone i follow the keys of the bones before it.
  EXPECT_EQ(p.h->posKeys[3] - p.h->posKeys[0], (3 + 4 + 5) * 16);
}

TEST_F(AnimTest, ChunkWalk) {
  // "END!" ends every search; the first chunk of a tag wins; "Sanm" is
  // stepped into whatever its length says.
  AnwChunk first, second, after;
  first.tag = second.tag = "ABCD";
  first.data = {1};
  second.data = {2};
  after.tag = "LATE";
  AnwOptions o;
  o.alignment = 4;
  o.container = true;
  o.order = {"ABCD"};
  // Two chunks with one tag and different data, so the byte found tells which of them the search
  // returned.
  std::vector<uint8_t> bytes = ANW_assemble({first, second}, o);
  std::vector<uint8_t> tail = ANW_assemble({after}, AnwOptions());
  // "LATE" is put behind the finished first part, where a search that went past "END!" would find
  // it.
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  BYTES_putU32(bytes.data() + 4, 0xffffffffu);  // a "Sanm" length that is not used
  uint32_t len = 0;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const uint8_t* c = ANM_findChunk(bytes.data(), size, ANM_TAG("ABCD"), nullptr, 4, &len);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(len, 1u);
  // Continues from the end of the data just found. With one data byte that is not a multiple of 4,
  // so the search has to round up to the alignment before it reads the next head.
  const uint8_t* next = ANM_findChunk(bytes.data(), size, ANM_TAG("ABCD"), c + len, 4, &len);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next[0], 2);
  EXPECT_EQ(ANM_findChunk(bytes.data(), size, ANM_TAG("LATE"), nullptr, 4, &len), nullptr);
  // Tags are compared as little-endian words: the first letter is the lowest byte.
  EXPECT_EQ(ANM_TAG("VERS"), 0x53524556u);  // the bytes 56 45 52 53
}

// ---- Refused files --------------------------------------------------------

struct Broken {
  const char* name;
  // Changes the chunk list before it is put together, so that a case can damage one chunk and
  // leave the heads of the others correct.
  void (*edit)(std::vector<AnwChunk>*);
  const char* why;  // a part of the reason
  // Cases that leave this out use the newer header. The short old header sets 299, since the
  // required size depends on the version.
  int32_t version = 300;
};

void drop(std::vector<AnwChunk>* c, const char* tag) {
  // Removes each chunk with the tag. After an erase the next chunk slides into place i, so i steps
  // back to look at that place again. At i = 0 the unsigned index wraps round, and ++i brings it
  // back to 0.
  for (size_t i = 0; i < c->size(); ++i)
    if ((*c)[i].tag == tag) c->erase(c->begin() + static_cast<long>(i--));
}

TEST_F(AnimTest, MalformedFilesAreRefused) {
  // Five bones with notes, variables, collision nodes, pre-matrices, offsets
  // and TCB params; each case breaks one thing.
  AnwAnim a = chain(5);
  a.bones[1].notes = {{2, "FOOT:Left"}};
  // Bone 1 gets the TCB format and a second key, so that "TCBP" holds params that a case can cut
  // short.
  a.bones[1].posFormat = 1;
  a.bones[1].pos.push_back(key(20, 0, 0, 0));
  a.vars.resize(1);
  a.vars[0].keys = {{0, 1, 0, 0}, {5, 2, 0, 0}};
  a.coll.resize(2);
  a.pre.resize(1);
  a.offsets = true;
  a.roof = true;
  a.xflg = true;
  a.frozen = true;
  // Offsets given to ANW_putU32 are in bytes. In "ANIM", 0 is the bone count, 44 the collision
  // count, 52 the pre-matrix count and 60 the variable count. The per-bone count tables hold 4
  // bytes a bone, so offset 8 in "QATC" is bone 2. Sizes fall below what five bones need: 300
  // bytes of frozen matrices, for example, where 5 * 64 = 320 are required.
  const Broken cases[] = {
      {"a chunk running past the file", [](auto* c) { ANW_find(*c, "POSD")->lengthDelta = 1000; }, "runs past the end"},
      {"a key count larger than its chunk", [](auto* c) { ANW_putU32(ANW_find(*c, "POSC"), 0, 500); }, "\"POSD\" holds"},
      {"a rotation count larger than its chunk", [](auto* c) { ANW_putU32(ANW_find(*c, "QATC"), 8, 2); }, "\"QATD\" holds"},
      {"a scale count larger than its chunk", [](auto* c) { ANW_putU32(ANW_find(*c, "SCAC"), 4, 9); }, "\"SCAD\" holds"},
      {"TCB params shorter than their keys", [](auto* c) { ANW_find(*c, "TCBP")->data.resize(30); }, "\"TCBP\" holds"},
      {"a parent index of 7 in a 5-bone file", [](auto* c) { ANW_find(*c, "PRNT")->data[3] = 7; }, "parent 7"},
      {"a note offset past \"TEXT\"", [](auto* c) { ANW_putU32(ANW_find(*c, "NOTE"), 20 + 4, 10); }, "does not end inside \"TEXT\""},
      {"a note text without its end", [](auto* c) { ANW_find(*c, "TEXT")->data.pop_back(); }, "does not end inside \"TEXT\""},
      {"a variable record running past \"VARS\"", [](auto* c) { ANW_putU32(ANW_find(*c, "VARS"), 4 + 8, 3); }, "runs past \"VARS\""},
      {"a variable count larger than \"VARS\"", [](auto* c) { ANW_putU32(ANW_find(*c, "ANIM"), 60, 9); }, "VARS"},
      {"a collision count larger than \"COLL\"", [](auto* c) { ANW_putU32(ANW_find(*c, "ANIM"), 44, 3); }, "\"COLL\" holds"},
      {"a negative collision count", [](auto* c) { ANW_putU32(ANW_find(*c, "ANIM"), 44, 0xffffffffu); }, "collision count -1"},
      {"a pre-matrix count larger than \"SKMB\"", [](auto* c) { ANW_putU32(ANW_find(*c, "ANIM"), 52, 2); }, "\"SKMB\" holds"},
      {"a bone count larger than the names", [](auto* c) { ANW_putU32(ANW_find(*c, "ANIM"), 0, 6); }, "\"NAME\""},
      {"a name without its end", [](auto* c) { ANW_find(*c, "NAME")->data.pop_back(); }, "name 4 does not end"},
      {"a negative bone count", [](auto* c) { ANW_putU32(ANW_find(*c, "ANIM"), 0, 0x80000000u); }, "bone count"},
      {"short inherit flags", [](auto* c) { ANW_find(*c, "INHF")->data.resize(16); }, "\"INHF\" holds"},
      {"short bone offsets", [](auto* c) { ANW_find(*c, "OBOF")->data.resize(204); }, "\"OBOF\" holds"},
      {"short frozen matrices", [](auto* c) { ANW_find(*c, "FZMX")->data.resize(300); }, "\"FZMX\" holds"},
      {"a short key format", [](auto* c) { ANW_find(*c, "tQKF")->data.resize(4); }, "\"tQKF\" holds"},
      {"a short root offset", [](auto* c) { ANW_find(*c, "ROOF")->data.resize(8); }, "\"ROOF\" holds"},
      {"a short animation flag word", [](auto* c) { ANW_find(*c, "XFLG")->data.resize(2); }, "\"XFLG\" holds"},
      {"a short header", [](auto* c) { ANW_find(*c, "ANIM")->data.resize(136); }, "\"ANIM\" holds"},
      {"a short old header", [](auto* c) { ANW_find(*c, "ANIM")->data.resize(116); }, "\"ANIM\" holds", 299},
      {"version 401", [](auto* c) { ANW_putU32(ANW_find(*c, "VERS"), 0, 401); }, "version 401"},
      {"alignment 3", [](auto* c) { ANW_putU32(ANW_find(*c, "VERS"), 4, 3); }, "alignment 3"},
      {"no \"VERS\"", [](auto* c) { drop(c, "VERS"); }, "no \"VERS\""},
      {"no \"ANIM\"", [](auto* c) { drop(c, "ANIM"); }, "no \"ANIM\""},
      {"no parent table", [](auto* c) { drop(c, "PRNT"); }, "neither"},
      {"no \"NAME\"", [](auto* c) { drop(c, "NAME"); }, "no \"NAME\""},
      {"no \"INHF\"", [](auto* c) { drop(c, "INHF"); }, "no \"INHF\""},
      {"no \"tPKF\"", [](auto* c) { drop(c, "tPKF"); }, "no \"tPKF\""},
      {"no \"tQKF\"", [](auto* c) { drop(c, "tQKF"); }, "no \"tQKF\""},
      {"no \"tSKF\"", [](auto* c) { drop(c, "tSKF"); }, "no \"tSKF\""},
      {"no \"POSC\"", [](auto* c) { drop(c, "POSC"); }, "no \"POSC\""},
      {"no \"POSD\"", [](auto* c) { drop(c, "POSD"); }, "no \"POSD\""},
      {"no \"QATC\"", [](auto* c) { drop(c, "QATC"); }, "no \"QATC\""},
      {"no \"QATD\"", [](auto* c) { drop(c, "QATD"); }, "no \"QATD\""},
      {"no \"SCAC\"", [](auto* c) { drop(c, "SCAC"); }, "no \"SCAC\""},
      {"no \"SCAD\"", [](auto* c) { drop(c, "SCAD"); }, "no \"SCAD\""},
      {"\"NOTC\" without \"NOTE\"", [](auto* c) { drop(c, "NOTE"); }, "no \"NOTE\""},
      {"\"NOTC\" without \"TEXT\"", [](auto* c) { drop(c, "TEXT"); }, "no \"TEXT\""},
  };
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.name);
    AnwOptions o;
    o.version = b.version;
    // Built again for each case, because the edit below changes the list.
    std::vector<AnwChunk> chunks = ANW_chunks(a, o);
    {
      // The same chunks must load before the edit, at this case's version. A refusal afterwards is
      // then due to the edit alone.
      Parsed good(ANW_assemble(chunks, o));
      ASSERT_NE(good.h, nullptr) << good.why;
    }
    b.edit(&chunks);
    Parsed p(ANW_assemble(chunks, o));
    EXPECT_EQ(p.h, nullptr);
    // The reason has to match too, or a file refused by some other check would pass for the one
    // under test. If the file loads, the reason is no help: an empty string contains none of these
    // parts.
    EXPECT_NE(std::strstr(p.why, b.why), nullptr) << p.why;
  }
}

// Whether `cut` bytes of the file end on whole chunks: after a chunk's data
// or inside the alignment padding behind it.
bool endsOnWholeChunks(const std::vector<uint8_t>& file, uint32_t alignment, size_t cut) {
  // Walks the chunks as the reader does. A cut counts as whole from the end of a chunk's data up
  // to the start of the next chunk: with data ending at 13 and alignment 4, that is 13 to 16.
  size_t pos = 0;
  while (pos + 8 <= file.size()) {
    // "Sanm" counts as having no data, because its chunks are stepped into: the next head follows
    // its own 8 bytes, after padding.
    const size_t length = ANM_TAG("Sanm") == BYTES_getU32(file.data() + pos) ? 0 : BYTES_getU32(file.data() + pos + 4);
    const size_t end = pos + 8 + length;
    const size_t next = (end + alignment - 1) / alignment * alignment;
    if (cut >= end && cut <= next) return true;
    pos = next;
  }
  // The cut is inside a head or inside data, or it is 0: an empty file holds no whole chunk.
  return false;
}

TEST_F(AnimTest, AFileCutAnywhereIsRefusedOrLoadsWhole) {
  // Cut at every byte, chunk headers included: a file loads only when the cut
  // falls between whole chunks, and then with all of its notes and
  // variables or none.
  const AnwAnim a = rich();
  for (uint32_t alignment : {1u, 4u, 16u}) {
    SCOPED_TRACE(alignment);
    AnwOptions o;
    o.alignment = alignment;
    // Also without "END!", where the end of the file is what stops the search.
    for (bool end : {true, false}) {
      o.end = end;
      const std::vector<uint8_t> whole = ANW_build(a, o);
      Parsed full(whole);
      ASSERT_NE(full.h, nullptr) << full.why;
      // The full file must have variables and notes; otherwise "all or none" below would hold for
      // any result.
      ASSERT_GT(full.h->varCount, 0);
      int32_t notes = 0;
      for (int32_t b = 0; b < full.h->boneCount; ++b) notes += full.h->noteCounts[b];
      ASSERT_EQ(notes, 3);
      for (size_t cut = 0; cut < whole.size(); ++cut) {
        // Copies just the bytes up to the cut into their own vector, so the rest of the file does
        // not lie behind them for the reader to pick up.
        Parsed p(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        // A refusal is a right answer at any cut. The checks below are for files that load.
        if (!p.h) continue;
        SCOPED_TRACE(testing::Message() << "loaded when cut to " << cut << " of " << whole.size() << " bytes");
        EXPECT_TRUE(endsOnWholeChunks(whole, alignment, cut));
        // A cut can take off a whole "VARS" chunk while "ANIM" still gives its count. The header
        // must then say 0 and not promise variables that are gone.
        EXPECT_TRUE(p.h->varCount == 0 || p.h->varCount == full.h->varCount) << p.h->varCount;
        int32_t kept = 0;
        // The table may be null when the note chunks were cut off, so it is tested before it is
        // indexed.
        for (int32_t b = 0; p.h->noteCounts && b < p.h->boneCount; ++b) kept += p.h->noteCounts[b];
        EXPECT_TRUE(kept == 0 || kept == notes) << kept;
      }
    }
  }
}

TEST_F(AnimTest, RefusedFileMakesNoEntryAndIsNamed) {
  AnwAnim a = chain(5);
  std::vector<AnwChunk> chunks = ANW_chunks(a, AnwOptions());
  // "PRNT" holds one byte per bone, so this is the parent of bone 4. Five bones allow indices up
  // to 4.
  ANW_find(chunks, "PRNT")->data[4] = 7;
  write("broken.ANI", ANW_assemble(chunks, AnwOptions()));
  // Once first, so the file layer and the debug output have made what they keep.
  EXPECT_EQ(ANM_cacheAcquire("broken.ANI", 0), nullptr);
  MemTotals before, after;
  DEBUG_flush();  // the refusals queued on the debug output
  MEM_getTotals(&before);
  EXPECT_EQ(ANM_cacheAcquire("broken.ANI", 0), nullptr);
  // The second refusal has queued output of its own, which has to be gone before the totals are
  // compared.
  DEBUG_flush();
  MEM_getTotals(&after);
  EXPECT_EQ(after.usedCount, before.usedCount);  // the data was freed
  EXPECT_EQ(ANM_module.cacheCount, 0);
  // The file's name comes first, then the reader's reason, with the bone, the bad index and the
  // bone count.
  EXPECT_STREQ(ANM_lastRefusal(), "broken.ANI: bone 4: parent 7 of 5 bones");
  // A missing file is refused through the same path, and its reason must replace the one kept from
  // before.
  EXPECT_EQ(ANM_cacheAcquire("missing.ANI", 0), nullptr);
  EXPECT_STREQ(ANM_lastRefusal(), "missing.ANI: the file is missing");
}

TEST_F(AnimTest, UnknownVariableKindIsFatal) {
  AnwAnim a = chain(1);
  a.vars.resize(1);
  // Kinds 0 and 1 are the ones used elsewhere in these tests. An unknown kind ends the program,
  // unlike the malformed files above, which give a null header and a reason.
  a.vars[0].kind = 2;
  a.vars[0].keys = {{0, 1, 0, 0}};
  const std::vector<uint8_t> bytes = ANW_build(a, AnwOptions());
  // The parse runs in a child process, so its exit does not end the test run. The message is
  // matched against what the child wrote to stderr.
  EXPECT_EXIT(Parsed p(bytes), testing::ExitedWithCode(1), "Unknown anim var type '2'");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
