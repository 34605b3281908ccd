/*
 * Checks how vertex and pixel shaders are loaded, shared and counted, and how vertex declarations
 * are built from a render pass. Shader tests assemble small byte code in memory, write it to the
 * test folder and fetch it by path or name; a fetch adds a reference that a release has to match.
 * Declaration tests need no files: they fill a pass by hand and compare the returned array element
 * by element. Unreadable or missing files still give a shader struct, one without a device shader,
 * and a message on the error output.
 */
#include "render/resources/shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/hxd_fixture.h"
#include "render/resources/material.h"
#include "shader_builder.h"

namespace EMBER_TEST_FILE {

namespace {

// Writes each word with its low byte first, the order shader files use: 0x04030201 becomes 1, 2,
// 3, 4.
std::vector<uint8_t> bytesOf(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}

// A vs_1_1 shader that transforms the position by the matrix in constants 0 to 3. It reads nothing
// but the position, so it fits both declarations below.
std::vector<uint8_t> vertexShader() {
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_op(&b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)});
  return bytesOf(SB_end(&b));
}

// A ps_2_0 shader that outputs constant 0 as the colour, enough for the device to accept it.
std::vector<uint8_t> pixelShader() {
  ShaderBuilder b;
  SB_begin(&b, 1, 2, 0);
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_c(0)});
  return bytesOf(SB_end(&b));
}

// Both arrays close with the end element, which is how HX_vshaderGet can take them without a
// count.
const PfGfxVertexElement kPos[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0}, PF_GFX_DECL_END};
// The normal starts at byte 12, right behind the three floats of the position.
const PfGfxVertexElement kPosNormal[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
                                         {0, 12, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_NORMAL, 0},
                                         PF_GFX_DECL_END};

HX_VSHADER* listHead() { return *reinterpret_cast<HX_VSHADER**>(DB_getList(DB_KIND_VSHADER)); }

// Needs the file helpers of HxdUp, since shaders are read from disk; the declaration tests make do
// with the plain render fixture.
class Shader : public HxdUp {};
class VertexDeclaration : public RenderUp {};

TEST_F(Shader, OneFileWithTwoDeclarationsSharesItsByteCode) {
  writeFile("skin.vso", vertexShader());
  HX_VSHADER* a = HX_vshaderGet(path("skin.vso").c_str(), kPos);
  ASSERT_NE(nullptr, a);
  EXPECT_NE(nullptr, a->shader);
  EXPECT_EQ(nullptr, a->owner);
  // The other spelling of the path must find the same file, or the byte code would be loaded a
  // second time.
  HX_VSHADER* b = HX_vshaderGet(path("SKIN.vso").c_str(), kPosNormal);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);
  // The second shader borrows the byte code of the first, and its reference keeps the first alive
  // for as long as it is used.
  EXPECT_EQ(a, b->owner);
  EXPECT_EQ(2, a->refCount);  // its own and the sharer's
  EXPECT_NE(nullptr, b->shader);
  // Position, normal and the end element, which is counted too.
  EXPECT_EQ(3u, b->elementCount);
  EXPECT_EQ(a, HX_vshaderGet(path("skin.vso").c_str(), kPos));
  EXPECT_EQ(3, a->refCount);
  // From 3 to 2; the sharer's release then takes it to 1 and the last one frees it, leaving the
  // list empty.
  HX_vshaderRelease(a);
  HX_vshaderRelease(b);  // frees b, which releases a once
  EXPECT_EQ(1, a->refCount);
  HX_vshaderRelease(a);
  EXPECT_EQ(nullptr, listHead());
}

TEST_F(Shader, ADeclarationWithoutAFileIsReusedAndReleasedAtOne) {
  HX_VSHADER* a = HX_vshaderGet(nullptr, kPosNormal);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(nullptr, a->name);
  EXPECT_EQ(nullptr, a->shader);
  EXPECT_NE(nullptr, a->declaration);
  EXPECT_EQ(a, HX_vshaderGet(nullptr, kPosNormal));
  // Makes a second shader whose pointer is not kept. It is the one left at the head of the list
  // when `a` is gone, and the last line releases it from there.
  EXPECT_NE(a, HX_vshaderGet(nullptr, kPos));
  EXPECT_EQ(2, a->refCount);
  HX_vshaderRelease(a);  // at 2: kept
  EXPECT_EQ(1, a->refCount);
  int listed = 0;
  for (HX_VSHADER* s = listHead(); s; s = s->next) listed += s == a;
  EXPECT_EQ(1, listed);
  HX_vshaderRelease(a);  // at 1: freed
  // Compares addresses only, since `a` has been freed and must not be read any more.
  for (HX_VSHADER* s = listHead(); s; s = s->next) EXPECT_NE(a, s);
  HX_vshaderRelease(listHead());
}

TEST_F(Shader, ByteCodeTheDeviceCannotReadLeavesNoDeviceShader) {
  writeFile("bad.vso", {1, 2, 3, 4, 5, 6, 7, 8});
  HX_VSHADER* s = HX_vshaderGet(path("bad.vso").c_str(), kPos);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(nullptr, s->shader);
  // The declaration does not depend on the byte code, so it is made even when the device rejects
  // the shader.
  EXPECT_NE(nullptr, s->declaration);
  HX_vshaderRelease(s);
  HX_VSHADER* missing = HX_vshaderGet(path("none.vso").c_str(), kPos);
  ASSERT_NE(nullptr, missing);
  // A file that is not there leaves no byte code at all, but the struct still exists and has to be
  // released like any other.
  EXPECT_EQ(nullptr, missing->byteCode);
  HX_vshaderRelease(missing);
}

// A pass with one stream whose element records are listed in order.
struct PassOf {
  HX_RPASS pass{};
  std::vector<HX_VELEMENT> elements;
  std::vector<uint8_t> list;
  uint32_t length = 0;
  uint8_t* lists[1] = {};
  HX_ELEMENT_RECORD record{};
  // The pass points into this object's own members, so a PassOf must stay where it was built: a
  // copy's pass would still refer to the original. The index list is simply 0, 1, 2 and so on,
  // held in bytes, which limits it to 256 elements.
  explicit PassOf(std::vector<HX_VELEMENT> e) : elements(std::move(e)) {
    for (size_t i = 0; i < elements.size(); ++i) list.push_back(static_cast<uint8_t>(i));
    length = static_cast<uint32_t>(list.size());
    lists[0] = list.data();
    record = HX_ELEMENT_RECORD{static_cast<uint32_t>(elements.size()), elements.data(), 0};
    pass.streamCount = 1;
    pass.indexLengths = &length;
    pass.indexLists = lists;
    pass.recordCount = 1;
    pass.records = &record;
  }
};

TEST_F(VertexDeclaration, FixedDeclarationsMapCodesAndAdvanceOffsets) {
  struct Case {
    const char* name;
    // In each input the first number selects the usage and the second the type. Offsets add up the
    // sizes of the types before, so a FLOAT3 position and a FLOAT3 normal put the texture
    // coordinates at 24.
    std::vector<HX_VELEMENT> in;
    std::vector<PfGfxVertexElement> out;
  };
  const Case cases[] = {
      {"position, normal, texture coordinates",
       {{0, 2, 0, 0}, {1, 2, 0, 0}, {6, 1, 0, 0}},
       {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
        {0, 12, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_NORMAL, 0},
        {0, 24, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 0}}},
      {"colours as D3DCOLOR, second texture set",
       {{4, 7, 0, 0}, {5, 7, 0, 0}, {7, 3, 0, 0}},
       {{0, 0, PF_GFX_DECLTYPE_D3DCOLOR, 0, PF_GFX_DECLUSAGE_COLOR, 0},
        {0, 4, PF_GFX_DECLTYPE_D3DCOLOR, 0, PF_GFX_DECLUSAGE_COLOR, 1},
        {0, 8, PF_GFX_DECLTYPE_FLOAT4, 0, PF_GFX_DECLUSAGE_TEXCOORD, 1}}},
      {"unknown codes take the previous element's",
       {{2, 9, 0, 0}, {1, 0, 0, 0}, {3, 7, 0, 0}},
       {{0, 0, PF_GFX_DECLTYPE_FLOAT1, 0, PF_GFX_DECLUSAGE_POSITION, 0},
        {0, 4, PF_GFX_DECLTYPE_FLOAT1, 0, PF_GFX_DECLUSAGE_NORMAL, 0},
        {0, 8, PF_GFX_DECLTYPE_FLOAT1, 0, PF_GFX_DECLUSAGE_NORMAL, 0}}},
  };
  for (const Case& c : cases) {
    PassOf p(c.in);
    PfGfxVertexElement* d = hx_vshaderFixedDecl(&p.pass);
    // hx_vdeclCount includes the end element, hence size() + 1, while the comparison below is
    // given the lengths without it.
    ASSERT_EQ(c.out.size() + 1, hx_vdeclCount(d)) << c.name;
    EXPECT_EQ(1, hx_vdeclEqual(d, static_cast<uint32_t>(c.out.size()), c.out.data(),
                               static_cast<uint32_t>(c.out.size())))
        << c.name;
    // The builder returns a fresh array that belongs to the caller.
    MEM_free(d);
  }
}

TEST_F(VertexDeclaration, SkinningAddsWeightsAndIndicesOnTheNextStream) {
  PassOf p({{0, 2, 0, 0}});
  for (uint32_t k = 1; k <= 4; ++k) {
    PfGfxVertexElement* d = hx_vshaderSkinDecl(&p.pass, k);
    ASSERT_EQ(4u, hx_vdeclCount(d)) << k;
    // With k weights the type is the one of k floats, so the indices follow at 4 * k bytes: for k
    // = 3, FLOAT3 weights at 0 and indices at 12. The pass uses stream 0, which puts both on
    // stream 1.
    const uint8_t type = static_cast<uint8_t>(PF_GFX_DECLTYPE_FLOAT1 + k - 1);
    const PfGfxVertexElement want[] = {{1, 0, type, 0, PF_GFX_DECLUSAGE_BLENDWEIGHT, 0},
                                       {1, static_cast<uint16_t>(4 * k), type, 0, PF_GFX_DECLUSAGE_BLENDINDICES, 0}};
    // Skips the position, which comes first and is covered by the test of fixed declarations.
    EXPECT_EQ(1, hx_vdeclEqual(d + 1, 2, want, 2)) << k;
    // Stream 0xFF marks the end element, without which a reader would run past the array.
    EXPECT_EQ(0xFF, d[3].stream);
    MEM_free(d);
  }
}

TEST_F(VertexDeclaration, ProgrammableDeclarationsSkipUnusedAndRebaseLaterStreams) {
  HX_RPASS pass{};
  // Elements 0 and 1 of the caller's array go to stream 0, elements 2 and 3 to stream 1.
  uint8_t first[] = {0, 1}, second[] = {2, 3};
  uint8_t* lists[] = {first, second};
  uint32_t lengths[] = {2, 2};
  pass.streamCount = 2;
  pass.indexLists = lists;
  pass.indexLengths = lengths;
  const PfGfxVertexElement caller[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
                                       {0, 12, 0xFF, 0, PF_GFX_DECLUSAGE_NORMAL, 0},
                                       {0, 20, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 0},
                                       {0, 28, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 1}};
  PfGfxVertexElement* d = hx_vshaderProgDecl(&pass, caller);
  const PfGfxVertexElement want[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
                                     {1, 0, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 0},
                                     {1, 8, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 1}};
  ASSERT_EQ(4u, hx_vdeclCount(d));
  EXPECT_EQ(1, hx_vdeclEqual(d, 3, want, 3));
  MEM_free(d);
}

TEST_F(Shader, PixelShadersAreSharedByNameAndAMissingFileMakesNone) {
  DB_setShaderPaths("none.mfs", "vs", dir_.c_str());
  // The lookup adds "_pc.pso" to the bare name and searches the folder set above, ignoring case
  // when it looks for a loaded shader.
  writeFile("bloom_pc.pso", pixelShader());
  HX_PSHADER* p = HX_pshaderGet("bloom");
  ASSERT_NE(nullptr, p);
  EXPECT_NE(nullptr, p->shader);
  EXPECT_EQ(1, p->refCount);
  EXPECT_EQ(p, HX_pshaderGet("BLOOM"));
  EXPECT_EQ(2, p->refCount);
  // A missing file makes a shader without device code, and is named.
  ::testing::internal::CaptureStderr();
  HX_PSHADER* missing = HX_pshaderGet("glow");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, said.find("pixel shader \"")) << said;
  EXPECT_NE(std::string::npos, said.find("glow_pc.pso\" not loaded: the file is missing")) << said;
  ASSERT_NE(nullptr, missing);
  EXPECT_EQ(nullptr, missing->shader);
  // Counted while "bloom" is loaded. Releasing the missing shader changes nothing, as it never had
  // a device object; the second release of "bloom" lowers it by one.
  const uint32_t shaders = PF_headlessGfxCounters()->shadersAlive;
  HX_pshaderRelease(missing);
  EXPECT_EQ(shaders, PF_headlessGfxCounters()->shadersAlive);
  HX_pshaderRelease(p);
  HX_pshaderRelease(p);
  EXPECT_EQ(shaders - 1, PF_headlessGfxCounters()->shadersAlive);
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_PSHADER));
}

// A damaged shader file leaves its effect undrawn (the bloom, for one): each
// is named on the debug output with its file and why.
TEST_F(Shader, ADamagedShaderFileIsNamedAndLeavesNoDeviceShader) {
  DB_setShaderPaths("none.mfs", "vs", dir_.c_str());
  struct Case {
    const char* file;  // written in the test folder unless `missing`
    bool pixel;
    int damage;  // 0 none (missing), 1 cut to half, 2 one byte, 3 first word inverted
    // Where the device's own complaint decides the wording, just the fixed beginning is compared.
    const char* reason;
  };
  const Case cases[] = {
      {"halfa_pc.pso", true, 1, "not loaded: "},
      {"onebytea_pc.pso", true, 2, "not loaded: 1 bytes are no shader byte code"},
      {"inverteda_pc.pso", true, 3, "not loaded: "},
      {"half.vso", false, 1, "not loaded: "},
      {"gone.vso", false, 0, "not loaded: the file is missing"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.pixel ? pixelShader() : vertexShader();
    if (c.damage == 1) bytes.resize(bytes.size() / 2);
    if (c.damage == 2) bytes.resize(1);
    if (c.damage == 3)
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
    // Damage 0 writes nothing, which makes the missing-file case.
    if (c.damage) writeFile(c.file, bytes);
    ::testing::internal::CaptureStderr();
    if (c.pixel) {
      std::string name = c.file;
      // Pixel shaders are fetched by bare name, so the ending that the lookup adds is cut off;
      // vertex shaders take the full path.
      name.resize(name.size() - std::string("_pc.pso").size());
      HX_PSHADER* p = HX_pshaderGet(name.c_str());
      ASSERT_NE(nullptr, p) << c.file;
      EXPECT_EQ(nullptr, p->shader) << c.file;
      HX_pshaderRelease(p);
    } else {
      HX_VSHADER* v = HX_vshaderGet(path(c.file).c_str(), kPos);
      ASSERT_NE(nullptr, v) << c.file;
      EXPECT_EQ(nullptr, v->shader) << c.file;
      HX_vshaderRelease(v);
    }
    // The capture is still open during the release, so anything printed there counts as well.
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string named = std::string(c.pixel ? "pixel shader \"" : "vertex shader \"");
    EXPECT_NE(std::string::npos, said.find(named)) << c.file << ": " << said;
    EXPECT_NE(std::string::npos, said.find(std::string(c.file) + "\" " + c.reason)) << c.file << ": " << said;
    // One line per broken file: a second report, from the load or the release, would fail here.
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << c.file << ": " << said;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
