// Shader token streams as GLSL, without a GL context: what is refused and how
// the text keeps every read inside its arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/gl/translate.h"
#include "shader_builder.h"

namespace EMBER_TEST_FILE {

namespace {

bool translate(const std::vector<uint32_t>& words, std::string* text, std::string* why = nullptr) {
  GlShaderInfo info;
  char error[256] = "";
  int ok = GL_translateShader(words.data(), words.size(), text, &info, error, sizeof error);
  if (why) *why = error;
  return ok == 1;
}

// A relative constant read is clamped into c[256], whatever a0 and the offset hold.
TEST(GlTranslate, RelativeReadsAreClampedIntoTheConstants) {
  ShaderBuilder b;
  SB_begin(&b, 0, 2, 0);
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_op(&b, PF_GFX_SOP_MOVA, {SB_mask(SB_a0(), "x"), SB_swizzle(SB_v(0), "x")});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oPos(), SB_relative(200)});
  std::string text;
  ASSERT_TRUE(translate(SB_end(&b), &text));
  EXPECT_NE(text.find("c[clamp(a0.x + 200, 0, 255)]"), std::string::npos) << text;
  EXPECT_NE(text.find("uniform vec4 c[256];"), std::string::npos);
}

// Streams the validator refuses, or that would break the text, translate to nothing.
TEST(GlTranslate, HostileStreamsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
  };
  std::vector<Case> cases;
  {
    cases.push_back({"no end word", {PF_gfxVsVersion(2, 0), 0x00000001u}});
  }
  {
    ShaderBuilder b;
    SB_begin(&b, 0, 2, 0);
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oPos(), SB_c(300)});
    cases.push_back({"a constant past the array", SB_end(&b)});
  }
  {
    ShaderBuilder b;
    SB_begin(&b, 0, 2, 0);
    SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
    SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(1));
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oPos(), SB_v(1)});
    cases.push_back({"two inputs of one usage", SB_end(&b)});
  }
  {
    ShaderBuilder b;
    SB_begin(&b, 0, 2, 0);
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oPos(), SB_r(40)});
    cases.push_back({"a temporary past the array", SB_end(&b)});
  }
  {
    ShaderBuilder b;
    SB_begin(&b, 1, 2, 0);
    SB_op(&b, PF_GFX_SOP_TEX, {SB_r(0), SB_t(0), SB_s(12)});
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_r(0)});
    cases.push_back({"a sampler past the array", SB_end(&b)});
  }
  {
    std::vector<uint32_t> w = {PF_gfxVsVersion(2, 0), 0x00000077u, 0x0000FFFFu};
    cases.push_back({"an unknown opcode", w});
  }
  for (const Case& c : cases) {
    std::string text, why;
    EXPECT_FALSE(translate(c.words, &text, &why)) << c.what;
    EXPECT_TRUE(text.empty()) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// Defined constants are read as their values, not from the uniform array.
TEST(GlTranslate, DefinedConstantsBecomeLiterals) {
  ShaderBuilder b;
  SB_begin(&b, 1, 2, 0);
  SB_def(&b, SB_c(3), 0.25f, 0.5f, 1.0f, 2.0f);
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_c(3)});
  std::string text;
  ASSERT_TRUE(translate(SB_end(&b), &text));
  EXPECT_NE(text.find("vec4(0.25, 0.5, 1.0, 2.0)"), std::string::npos) << text;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
