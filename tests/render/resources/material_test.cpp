/*
 * Checks texture matrix programs, which are lists of words evaluated against the frame clocks, and
 * then the materials loaded from files. The material tests write textures and a description to
 * disk, load them synchronously, and inspect passes, stages and reference counts through find(),
 * which leaves the counts as the load set them. Textures must be written before the load that
 * names them, and tracing or modifier kinds must be set up before the load they are meant to
 * observe or serve.
 */
#include "render/resources/material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/core/frameclock.h"
#include "render/hxd_fixture.h"
#include "render/resources/surface.h"

namespace EMBER_TEST_FILE {

namespace {

// Programs hold floats as raw bits among integer words. A plain cast would convert the value
// instead: 90.0f has to be stored as 0x42B40000, not as 90.
uint32_t word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// Splits milliseconds into whole seconds and a fraction, so 2500 becomes 2 and 0.5.
void setClock(int clock, uint32_t ms) {
  HX_FRAMECLOCK.clocks[clock] = HxClockTime{ms, ms / 1000, static_cast<float>(ms % 1000) * 0.001f};
}

void expectMatrix(const HxTexMatrix& want, const HxTexMatrix& got, const char* name) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(want.m[r][c], got.m[r][c], 1e-5f) << name << " m" << r << c;
}

HxTexMatrix rotated(float angle) {
  HxTexMatrix m;
  hx_texMatrixIdentity(&m);
  hx_texMatrixRotate(&m, angle);
  return m;
}

// Translation sits in row 3, as vectors are rows multiplied from the left.
HxTexMatrix translated(float u, float v) {
  HxTexMatrix m;
  hx_texMatrixIdentity(&m);
  m.m[3][0] = u;
  m.m[3][1] = v;
  return m;
}

HxTexMatrix scaled(float f) {
  HxTexMatrix m;
  hx_texMatrixIdentity(&m);
  hx_texMatrixScale(&m, f);
  return m;
}

TEST(TexProgram, RunsOnTheFrameClock) {
  const float pi = 3.14159265358979f;
  struct Case {
    const char* name;
    std::vector<uint32_t> program;
    uint32_t gameMs, systemMs;
    HxTexMatrix want;
  };
  // Each program is an operation word followed by its operands, closed by a 0 where an operation
  // is expected. At 90 degrees a second, 2.5 s makes 225 degrees, or 0.625 of a turn. With 0.1 s a
  // frame, 0.35 s falls in frame 3, the last of four columns, hence u = 3/4. The clock case leaves
  // the game clock at 0, so 0.5 can only come from clock 2.
  const Case cases[] = {
      {"rotation of 90 degrees a second at 2.5 s", {16, word(90.0f), 0}, 2500, 0, rotated(2 * pi * 0.625f)},
      {"frame 3 of a 4 x 2 sheet at 0.35 s", {128, 4, 2, word(0.1f), 0}, 350, 0, translated(0.75f, 0)},
      {"an unknown word is skipped", {77, 48, word(0.25f), word(0.5f), 0}, 0, 0, translated(0.25f, 0.5f)},
      {"a scale", {32, word(2.0f), 0}, 0, 0, scaled(2.0f)},
      {"a scroll at 1.5 s", {96, word(0.5f), 0, 0}, 1500, 0, translated(0.75f, 0)},
      {"a fixed wave", {49, 1, word(0.25f), word(9.0f), 0, word(1.0f), 0}, 700, 0, translated(0.25f, 0)},
      {"clock 2 chosen first", {1, 2, 128, 2, 1, word(1.0f), 0}, 0, 1000, translated(0.5f, 0)},
      {"a sheet of no frames leaves the matrix", {128, 0, 0, word(0.1f), 0}, 500, 0, translated(0, 0)},
      {"a frame time of 0 leaves the matrix", {128, 2, 2, 0, 0}, 500, 0, translated(0, 0)},
  };
  for (const Case& c : cases) {
    setClock(HX_CLOCK_GAME, c.gameMs);
    setClock(HX_CLOCK_SYSTEM, c.systemMs);
    // The matrix is handed over without being filled in, so the evaluator must start from identity
    // itself. The two sheet cases that leave the matrix alone depend on this.
    HxTexMatrix got;
    HX_texProgEval(&got, c.program.data());
    expectMatrix(c.want, got, c.name);
  }
  HxTexMatrix none;
  HX_texProgEval(&none, nullptr);
  expectMatrix(translated(0, 0), none, "no program");
}

TEST(TexProgram, WritersAnswerTheirLength) {
  // With a null destination the writers only report their length, which lets a caller size a
  // buffer before writing.
  EXPECT_EQ(1, HX_texProgEnd(nullptr));
  EXPECT_EQ(2, HX_texProgScale(nullptr, 3.0f));
  uint32_t words[3] = {9, 9, 9};
  EXPECT_EQ(2, HX_texProgScale(words, 3.0f));
  // Writing starts at words + 2 because the scale took two words. The filler 9s show that all
  // three words were really overwritten.
  EXPECT_EQ(1, HX_texProgEnd(words + 2));
  EXPECT_EQ(32u, words[0]);
  EXPECT_EQ(word(3.0f), words[1]);
  EXPECT_EQ(0u, words[2]);
}

TEST(TexProgram, CheckFindsTheEndInsideTheData) {
  struct Case {
    std::vector<uint32_t> data;
    uint32_t start;
    int ok;
  };
  // The check steps over operands, so a 0 among them is not an end: the four zeros after 17 are
  // taken as operands and still fall short. In {16, 5} the single operand uses up the data,
  // leaving no word for the end.
  const Case cases[] = {
      {{0}, 0, 1},
      {{16, 5, 0}, 0, 1},
      {{16, 5}, 0, 0},             // no end
      {{17, 0, 0, 0, 0}, 0, 0},    // operands run out
      {{1, 3, 0}, 0, 0},           // no clock 3
      {{1, 2, 0}, 0, 1},
      {{16, 0, 99, 0}, 2, 1},      // started after the first program
      {{55, 0}, 0, 1},             // unknown words are skipped
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.ok, hx_texProgCheck(c.data.data(), static_cast<uint32_t>(c.data.size()), c.start)) << c.data[0];
}

class Material : public HxdUp {
 protected:
  // The order of the names matters: a material refers to its texture by index, 0 for wood and 1
  // for stone.
  HxdDesc twoTextures() {
    writeTexture("wood.wim");
    writeTexture("stone.wim");
    HxdDesc d;
    d.textures = {"wood", "stone"};
    return d;
  }
  HX_MATERIAL* find(const std::string& file, const char* name) {
    HX_MATERIAL* m = DB_getMaterial(path(file).c_str(), name);
    // The lookup adds a reference, which is dropped directly so that tests see only the counts
    // left by the load. The pointer is borrowed, and lowering the count by hand frees nothing even
    // at 0.
    if (m) m->refCount--;
    return m;
  }
};

TEST_F(Material, AStageOfThePreviousFrameTakesNoReference) {
  HxdDesc d = twoTextures();
  // Index -5 stands for the previous frame's picture instead of an entry in the texture list.
  d.materials = {HXD_simpleMaterial("glass", -5), HXD_simpleMaterial("bark", 0)};
  writeHxd("m", d);
  loadSync("m");
  HX_MATERIAL* glass = find("m", "glass");
  ASSERT_NE(nullptr, glass);
  EXPECT_EQ(&hx_prevFrameTexture, glass->passes[0].stages[0].texture);
  EXPECT_EQ(0, hx_prevFrameTexture.refCount);
  HX_MATERIAL* bark = find("m", "bark");
  HX_TEXTURE* wood = bark->passes[0].stages[0].texture;
  EXPECT_EQ(1, wood->refCount);  // the stage's reference only
  // Releasing at count 0 frees the material; the previous frame is not released.
  DB_releaseMaterial(glass);
  DB_releaseMaterial(bark);
  EXPECT_EQ(0, hx_prevFrameTexture.refCount);
  EXPECT_EQ(0, wood->refCount);
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_MATERIAL));
}

TEST_F(Material, TheSameNameInOneFileGivesTheRegisteredMaterial) {
  HxdDesc d = twoTextures();
  d.materials = {HXD_simpleMaterial("bark", 0), HXD_simpleMaterial("bark", 1)};
  writeHxd("twice", d);
  // Leaves only the wood version of "bark", so the second file has the same material name without
  // a duplicate inside it.
  d.materials.pop_back();
  writeHxd("other", d);
  loadSync("twice");
  loadSync("other");
  HX_MATERIAL* a = find("twice", "bark");
  HX_MATERIAL* b = find("other", "bark");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);  // two files, two materials
  // The repeated name inside "twice" resolved to the first material and added a reference to it.
  // The single "bark" of "other" has none.
  EXPECT_EQ(1, a->refCount);
  EXPECT_EQ(0, b->refCount);
  // The second "bark" of "twice" was freed with its reference on "stone".
  EXPECT_EQ(2, a->passes[0].stages[0].texture->refCount);  // wood: one stage of each file
  for (auto* t = *reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE)); t; t = t->next)
    if (std::string(t->name).find("stone") != std::string::npos) {
      EXPECT_EQ(0, t->refCount);
    }
  int count = 0;
  for (auto* m = *reinterpret_cast<HX_MATERIAL**>(DB_getList(DB_KIND_MATERIAL)); m; m = m->next) count++;
  EXPECT_EQ(2, count);
}

TEST_F(Material, TheValueAtOffset84SetsTheReceiverFlag) {
  const struct {
    int32_t value;
    uint32_t flags;
  } cases[] = {{-1, HX_MATERIAL_DRAWABLE | HX_MATERIAL_RECEIVER},
               {static_cast<int32_t>(0x80000000u), HX_MATERIAL_DRAWABLE | HX_MATERIAL_RECEIVER},
               {0, HX_MATERIAL_DRAWABLE},
               {7, HX_MATERIAL_DRAWABLE}};
  HxdDesc d = twoTextures();
  for (const auto& c : cases) {
    // The value goes into the name to keep the four materials apart, since equal names in one file
    // would give one material. The lowest 32-bit integer is there beside -1 to show that the sign
    // decides, not one particular value.
    HxdMaterial m = HXD_simpleMaterial("m" + std::to_string(c.value), 0);
    m.value84 = c.value;
    d.materials.push_back(m);
  }
  writeHxd("recv", d);
  loadSync("recv");
  for (const auto& c : cases) {
    HX_MATERIAL* m = find("recv", ("m" + std::to_string(c.value)).c_str());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(c.flags, m->flags) << c.value;
  }
}

TEST_F(Material, EachPassGetsItsFixedFunctionDeclaration) {
  HxdDesc d = twoTextures();
  d.materials = {HXD_simpleMaterial("a", 0), HXD_simpleMaterial("b", 1)};
  HxdPass second = d.materials[1].passes[0];
  // Different records give this pass its own vertex layout, while its stages stay the same as
  // those of the pass it was copied from.
  second.records = {{{0, 2}, {4, 7}}};
  second.indices = {{0, 1}};
  second.alphaRef = 1.0f;
  second.blend = 5;
  d.materials[1].passes.push_back(second);
  writeHxd("decl", d);
  PF_gfxTraceEnable(1);
  // Declarations are created during the load, so the mark has to be taken before it.
  const uint32_t mark = PF_gfxTraceMark();
  loadSync("decl");
  // Two layouts, two declarations: the first shared by both materials.
  EXPECT_EQ(2u, PF_gfxTraceCountOf(PF_GFXCALL_CreateVertexDeclaration, {}, mark));
  PF_gfxTraceEnable(0);
  HX_MATERIAL* a = find("decl", "a");
  HX_MATERIAL* b = find("decl", "b");
  EXPECT_EQ(a->passes[0].vshader, b->passes[0].vshader);
  // One reference comes from the first pass of each material.
  EXPECT_EQ(2, a->passes[0].vshader->refCount);
  const HX_VSHADER* v = b->passes[1].vshader;
  ASSERT_EQ(3u, v->elementCount);
  EXPECT_EQ(PF_GFX_DECLUSAGE_COLOR, v->elements[1].usage);
  EXPECT_EQ(PF_GFX_DECLTYPE_D3DCOLOR, v->elements[1].type);
  EXPECT_EQ(12, v->elements[1].offset);
  // The file's alpha reference is a float and the pass keeps a byte, so 1.0 becomes 255.
  EXPECT_EQ(255, b->passes[1].alphaRef);
  EXPECT_EQ(5, b->passes[1].blendMode);
  EXPECT_EQ(127, b->passes[0].alphaRef);
}

// A modifier kind that makes pass data: its passes get no declaration of
// their own, and the data is freed with the material.
int g_created = 0, g_freed = 0;
int createData(HX_MODIFIER*, HX_MATERIAL*, int32_t) {
  g_created++;
  return 1;
}
void freeData(HX_MODIFIER*, HX_MATERIAL*, int32_t) { g_freed++; }
// Has static storage because the registry and the loaded pass both refer to this very object by
// address.
HX_MODIFIER g_kind;
void makeKind() {
  // Resets every field, so nothing from an earlier registration is carried over.
  g_kind = HX_MODIFIER{};
  g_kind.name = "SKIN_D3D";
  g_kind.createPassData = createData;
  g_kind.freePassData = freeData;
  DB_addModifier(&g_kind);
}

TEST_F(Material, APassWithAModifierTakesItsPassData) {
  const HxModifierCreator creators[] = {makeKind};
  hx_setModifierCreators(creators, 1);
  // The kind must be registered before the load, or the pass would find no modifier under its
  // name. The file spells that name in lower case and the kind in upper case, so the match ignores
  // case.
  hx_modifiersRegister();
  g_created = g_freed = 0;
  HxdDesc d = twoTextures();
  d.materials = {HXD_simpleMaterial("skin", 0)};
  d.materials[0].passes[0].modifier = "skin_d3d";
  d.materials[0].passes[0].params = {1, 2, 3, 4};
  writeHxd("mod", d);
  loadSync("mod");
  HX_MATERIAL* m = find("mod", "skin");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(&g_kind, m->passes[0].modifier);
  EXPECT_EQ(nullptr, m->passes[0].vshader);
  ASSERT_NE(nullptr, m->passes[0].modifierParams);
  // The parameters reach the pass as bytes in file order, so index 2 holds 3.
  EXPECT_EQ(3, static_cast<uint8_t*>(m->passes[0].modifierParams)[2]);
  EXPECT_EQ(1, g_created);
  // The count is already 0 after find(), so this release frees the material and with it the pass
  // data, exactly once.
  DB_releaseMaterial(m);
  EXPECT_EQ(1, g_freed);
  *DB_getList(DB_KIND_MODIFIER) = nullptr;
  // The creator array is local to this test, so the module is pointed away from it before it goes
  // out of scope.
  hx_setModifierCreators(nullptr, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
