// Shader token streams: the builder's words pinned against the token layout,
// parsed back and written as text; malformed streams refused.
#include <functional>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "platform/gfx_shader.h"

namespace EMBER_TEST_FILE {

namespace {

// The target a stream is built for. pixel is 1 for a pixel shader and 0 for a vertex shader; the
// round-trip test uses it to pick both the high half of the version word and the "ps_" or "vs_"
// prefix of the text.
struct Version {
  int32_t pixel;
  uint32_t major, minor;
};
// The version changes the expected words as well as the first one: a plain mov is 0x00000001 under
// 1.1 but 0x02000001 under 2.0, where bits 24-27 count the parameter words. It changes the text
// too, as the same opcode reads tex under ps_1_1 and texld under ps_1_4.
const Version vs11 = {0, 1, 1}, vs20 = {0, 2, 0}, ps11 = {1, 1, 1}, ps12 = {1, 1, 2}, ps14 = {1, 1, 4},
              ps20 = {1, 2, 0};

// One instruction in three forms: the calls that build it, its words and its text. A row must emit
// exactly one instruction, because the test asserts an instruction count of 1 and compares a
// single line after the version.
struct RoundTrip {
  const char* name;
  Version version;
  // Runs between SB_begin and SB_end, so it only appends its instruction and must not open or
  // close the stream itself.
  std::function<void(ShaderBuilder*)> build;
  // Written as literals, not computed with the builder's helpers, so that a mistake shared by
  // builder and parser still shows. The version and end words are left out; the test adds 2 to the
  // size for them.
  std::vector<uint32_t> words;  // the instruction's words
  // The disassembler's spelling, which can differ from the builder's arguments: mask "rgb" comes
  // back as .xyz, swizzle "a" as .w, and a full mask or an unchanged swizzle is not printed.
  const char* text;             // its line of assembly
};

// How to work out a parameter word for a new row: bit 31 is set, the register type sits in bits
// 28-30 with its high part in bits 11-12, and the number is in the low bits. A destination has its
// write mask in bits 16-19, so r1.xy is 0x80030001. A source has two bits of swizzle per component
// from bit 16, so plain c2 is 0xA0E40002 (E4 is xyzw) and v0.y is 0x90550000. For s0 the type is
// 10: 2 in bits 28-30 plus 8 from bit 11, giving 0xA0E40800.
const RoundTrip kRoundTrips[] = {
    // vs_1_1: every opcode, every register type.
    {"mov", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MOV, {SB_r(0), SB_v(0)}); },
     {0x00000001, 0x800F0000, 0x90E40000}, "mov r0, v0"},
    {"add", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_ADD, {SB_mask(SB_r(1), "xy"), SB_r(0), SB_c(2)}); },
     {0x00000002, 0x80030001, 0x80E40000, 0xA0E40002}, "add r1.xy, r0, c2"},
    {"sub", vs11,
     [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_SUB, {SB_r(2), SB_neg(SB_r(0)), SB_swizzle(SB_v(1), "x")}); },
     {0x00000003, 0x800F0002, 0x81E40000, 0x90000001}, "sub r2, -r0, v1.x"},
    {"mad", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MAD, {SB_oD(0), SB_v(0), SB_c(0), SB_c(1)}); },
     {0x00000004, 0xD00F0000, 0x90E40000, 0xA0E40000, 0xA0E40001}, "mad oD0, v0, c0, c1"},
    {"mul relative", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MUL, {SB_r(0), SB_relative(4), SB_v(0)}); },
     {0x00000005, 0x800F0000, 0xA0E42004, 0x90E40000}, "mul r0, c[a0.x + 4], v0"},
    {"rcp", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_RCP, {SB_mask(SB_r(0), "w"), SB_swizzle(SB_v(0), "x")}); },
     {0x00000006, 0x80080000, 0x90000000}, "rcp r0.w, v0.x"},
    {"rsq", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_RSQ, {SB_mask(SB_r(0), "w"), SB_swizzle(SB_v(0), "y")}); },
     {0x00000007, 0x80080000, 0x90550000}, "rsq r0.w, v0.y"},
    {"dp3", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_DP3, {SB_mask(SB_r(0), "x"), SB_v(0), SB_c(0)}); },
     {0x00000008, 0x80010000, 0x90E40000, 0xA0E40000}, "dp3 r0.x, v0, c0"},
    {"dp4 fog", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_DP4, {SB_oFog(), SB_v(0), SB_c(3)}); },
     {0x00000009, 0xC00F0001, 0x90E40000, 0xA0E40003}, "dp4 oFog, v0, c3"},
    {"min", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MIN, {SB_r(3), SB_r(1), SB_r(2)}); },
     {0x0000000A, 0x800F0003, 0x80E40001, 0x80E40002}, "min r3, r1, r2"},
    {"max", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MAX, {SB_r(3), SB_r(1), SB_r(2)}); },
     {0x0000000B, 0x800F0003, 0x80E40001, 0x80E40002}, "max r3, r1, r2"},
    {"slt", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_SLT, {SB_r(3), SB_r(1), SB_r(2)}); },
     {0x0000000C, 0x800F0003, 0x80E40001, 0x80E40002}, "slt r3, r1, r2"},
    {"sge", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_SGE, {SB_r(3), SB_r(1), SB_r(2)}); },
     {0x0000000D, 0x800F0003, 0x80E40001, 0x80E40002}, "sge r3, r1, r2"},
    {"expp", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_EXPP, {SB_r(0), SB_swizzle(SB_v(0), "x")}); },
     {0x0000004E, 0x800F0000, 0x90000000}, "expp r0, v0.x"},
    {"logp", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_LOGP, {SB_r(0), SB_swizzle(SB_v(0), "z")}); },
     {0x0000004F, 0x800F0000, 0x90AA0000}, "logp r0, v0.z"},
    {"lit", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_LIT, {SB_r(0), SB_r(1)}); },
     {0x00000010, 0x800F0000, 0x80E40001}, "lit r0, r1"},
    {"dst", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_DST, {SB_r(0), SB_r(1), SB_r(2)}); },
     {0x00000011, 0x800F0000, 0x80E40001, 0x80E40002}, "dst r0, r1, r2"},
    {"m4x4", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)}); },
     {0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000}, "m4x4 oPos, v0, c0"},
    {"m4x3", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_M4x3, {SB_mask(SB_r(0), "xyz"), SB_v(0), SB_c(4)}); },
     {0x00000015, 0x80070000, 0x90E40000, 0xA0E40004}, "m4x3 r0.xyz, v0, c4"},
    {"m3x3", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_M3x3, {SB_mask(SB_r(0), "xyz"), SB_v(3), SB_c(8)}); },
     {0x00000017, 0x80070000, 0x90E40003, 0xA0E40008}, "m3x3 r0.xyz, v3, c8"},
    {"dcl position", vs11, [](ShaderBuilder* b) { SB_dcl(b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0)); },
     {0x0000001F, 0x80000000, 0x900F0000}, "dcl_position v0"},
    {"dcl texcoord1", vs11, [](ShaderBuilder* b) { SB_dcl(b, PF_GFX_DECLUSAGE_TEXCOORD, 1, SB_v(2)); },
     {0x0000001F, 0x80010005, 0x900F0002}, "dcl_texcoord1 v2"},
    {"def", vs11, [](ShaderBuilder* b) { SB_def(b, SB_c(0), 1.0f, 0.0f, 0.5f, -1.0f); },
     {0x00000051, 0xA00F0000, 0x3F800000, 0x00000000, 0x3F000000, 0xBF800000}, "def c0, 1, 0, 0.5, -1"},
    {"texture coordinate out", vs11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MOV, {SB_mask(SB_oT(3), "xy"), SB_v(2)}); },
     {0x00000001, 0xE0030003, 0x90E40002}, "mov oT3.xy, v2"},
    {"address register", vs11,
     [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MOV, {SB_mask(SB_a0(), "x"), SB_swizzle(SB_v(0), "x")}); },
     {0x00000001, 0xB0010000, 0x90000000}, "mov a0.x, v0.x"},
    // vs_2_0: lengths in the instruction word, the address register as its own word.
    {"mova", vs20, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MOVA, {SB_mask(SB_a0(), "x"), SB_swizzle(SB_v(0), "x")}); },
     {0x0200002E, 0xB0010000, 0x90000000}, "mova a0.x, v0.x"},
    {"relative 2.0", vs20, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MOV, {SB_r(0), SB_relative(3)}); },
     {0x03000001, 0x800F0000, 0xA0E42003, 0xB0000000}, "mov r0, c[a0.x + 3]"},
    {"dcl normal 2.0", vs20, [](ShaderBuilder* b) { SB_dcl(b, PF_GFX_DECLUSAGE_NORMAL, 0, SB_v(1)); },
     {0x0200001F, 0x80000003, 0x900F0001}, "dcl_normal v1"},
    // ps_1_1 to ps_1_4.
    {"tex", ps11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_TEX, {SB_t(0)}); }, {0x00000042, 0xB00F0000}, "tex t0"},
    {"texcoord", ps11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_TEXCOORD, {SB_t(1)}); }, {0x00000040, 0xB00F0001},
     "texcoord t1"},
    {"mul ps", ps11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MUL, {SB_r(0), SB_t(0), SB_v(0)}); },
     {0x00000005, 0x800F0000, 0xB0E40000, 0x90E40000}, "mul r0, t0, v0"},
    {"lrp", ps11, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_LRP, {SB_r(0), SB_c(0), SB_t(0), SB_t(1)}); },
     {0x00000012, 0x800F0000, 0xA0E40000, 0xB0E40000, 0xB0E40001}, "lrp r0, c0, t0, t1"},
    {"cnd", ps11,
     [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_CND, {SB_r(0), SB_swizzle(SB_r(0), "a"), SB_t(0), SB_t(1)}); },
     {0x00000050, 0x800F0000, 0x80FF0000, 0xB0E40000, 0xB0E40001}, "cnd r0, r0.w, t0, t1"},
    {"dp3 saturated", ps11,
     [](ShaderBuilder* b) {
       // Saturation is bit 20 of the destination word (0x801F0001), yet the text puts it on the
       // opcode as _sat. The source modifier is in bits 24-27: type 3 with modifier 4 makes t0_bx2
       // start with 0xB4, and type 1 makes v0_bx2 start with 0x94.
       SB_op(b, PF_GFX_SOP_DP3,
             {SB_sat(SB_r(1)), SB_modifier(SB_t(0), PF_GFX_SMOD_SIGN), SB_modifier(SB_v(0), PF_GFX_SMOD_SIGN)});
     },
     {0x00000008, 0x801F0001, 0xB4E40000, 0x94E40000}, "dp3_sat r1, t0_bx2, v0_bx2"},
    {"co-issued", ps11,
     [](ShaderBuilder* b) {
       // The last number before the registers is the co-issue flag, which sets bit 30 of the
       // instruction word and prints as a leading +. The number before it is the control field
       // from bit 16, used by the texldp row. The complement modifier is the one here that prints
       // before the register, as 1-t0.
       SB_opEx(b, PF_GFX_SOP_MOV, 0, 1, {SB_mask(SB_r(0), "a"), SB_modifier(SB_t(0), PF_GFX_SMOD_COMP)});
     },
     {0x40000001, 0x80080000, 0xB6E40000}, "+mov r0.w, 1-t0"},
    {"shifted", ps11,
     [](ShaderBuilder* b) {
       // The shift is set on a named register because it is a field of the destination, not an
       // argument of SB_op.
       SbReg d = SB_r(0);
       // A shift of 1 goes into bits 24-27, turning 0x800F0000 into 0x810F0000, and doubles the
       // result, hence add_x2. It shares its bit position with the source modifiers, which is why
       // the _x2 on c1 is a different value, 7, in 0xA7E40001.
       d.shift = 1;
       SB_op(b, PF_GFX_SOP_ADD, {d, SB_modifier(SB_t(0), PF_GFX_SMOD_BIAS), SB_modifier(SB_c(1), PF_GFX_SMOD_X2)});
     },
     {0x00000002, 0x810F0000, 0xB2E40000, 0xA7E40001}, "add_x2 r0, t0_bias, c1_x2"},
    {"cmp 1.2", ps12, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_CMP, {SB_r(0), SB_r(1), SB_c(0), SB_c(1)}); },
     {0x00000058, 0x800F0000, 0x80E40001, 0xA0E40000, 0xA0E40001}, "cmp r0, r1, c0, c1"},
    {"texld 1.4", ps14, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_TEX, {SB_r(0), SB_t(0)}); },
     {0x00000042, 0x800F0000, 0xB0E40000}, "texld r0, t0"},
    {"texcrd 1.4", ps14, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_TEXCOORD, {SB_mask(SB_r(1), "rgb"), SB_t(1)}); },
     {0x00000040, 0x80070001, 0xB0E40001}, "texcrd r1.xyz, t1"},
    {"phase", ps14, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_PHASE, {}); }, {0x0000FFFD}, "phase"},
    // ps_2_0.
    {"dcl t", ps20, [](ShaderBuilder* b) { SB_dcl(b, 0, 0, SB_mask(SB_t(0), "xy")); },
     {0x0200001F, 0x80000000, 0xB0030000}, "dcl t0.xy"},
    {"dcl sampler", ps20, [](ShaderBuilder* b) { SB_dclSampler(b, PF_GFX_STT_2D, SB_s(0)); },
     {0x0200001F, 0x90000000, 0xA00F0800}, "dcl_2d s0"},
    {"texld 2.0", ps20, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_TEX, {SB_r(0), SB_t(0), SB_s(0)}); },
     {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800}, "texld r0, t0, s0"},
    {"texldp 2.0", ps20, [](ShaderBuilder* b) { SB_opEx(b, PF_GFX_SOP_TEX, 1, 0, {SB_r(0), SB_t(0), SB_s(0)}); },
     {0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800}, "texldp r0, t0, s0"},
    {"colour out", ps20, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MOV, {SB_oC(0), SB_r(0)}); },
     {0x02000001, 0x800F0800, 0x80E40000}, "mov oC0, r0"},
    {"depth out", ps20,
     [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_MOV, {SB_mask(SB_oDepth(), "x"), SB_swizzle(SB_r(0), "x")}); },
     {0x02000001, 0x90010800, 0x80000000}, "mov oDepth.x, r0.x"},
    {"cmp 2.0", ps20, [](ShaderBuilder* b) { SB_op(b, PF_GFX_SOP_CMP, {SB_r(0), SB_r(1), SB_neg(SB_c(0)), SB_c(1)}); },
     {0x04000058, 0x800F0000, 0x80E40001, 0xA1E40000, 0xA0E40001}, "cmp r0, r1, -c0, c1"},
};

// Each row goes through builder, parser, validator and disassembler in turn. The words are checked
// against literals before they are parsed, so a failure tells which stage went wrong.
TEST(GfxShader, BuilderParserAndDisassemblerAgreeOnEveryOpcodeAndRegister) {
  for (const RoundTrip& row : kRoundTrips) {
    // Names the row in failure messages, which would otherwise all point at the same lines. A
    // failed ASSERT leaves the whole test, so the rows after it are not run.
    SCOPED_TRACE(row.name);
    ShaderBuilder b;
    // The version has to be known before the instruction is built, since it decides whether the
    // length is written into the instruction word.
    SB_begin(&b, row.version.pixel, row.version.major, row.version.minor);
    row.build(&b);
    std::vector<uint32_t> words = SB_end(&b);
    // The words: version, the instruction, end.
    ASSERT_EQ(words.size(), row.words.size() + 2);
    // The shifts bind tighter than the ors: ps_1_4 gives 0xFFFF0000 | 0x0100 | 4 = 0xFFFF0104.
    EXPECT_EQ(words[0], (row.version.pixel ? 0xFFFF0000u : 0xFFFE0000u) | row.version.major << 8 | row.version.minor);
    // The offset of 1 steps over the version word, and the message counts in stream positions to
    // match. The size assertion above keeps both indexes in range.
    for (size_t i = 0; i < row.words.size(); i++) EXPECT_EQ(words[1 + i], row.words[i]) << "word " << i + 1;
    EXPECT_EQ(words.back(), 0x0000FFFFu);
    PfGfxShaderProgram p;
    // Starts as an empty string so that printing it is valid even when a call leaves it untouched.
    char error[160] = "";
    // An assertion, not an expectation, because the checks below read the program that a
    // successful parse fills in.
    ASSERT_EQ(PF_gfxShaderParse(words.data(), words.size(), &p, error, sizeof error), 1) << error;
    EXPECT_EQ(PF_gfxShaderValidate(&p, error, sizeof error), 1) << error;
    // The token count covers the whole stream, version and end words included, while count covers
    // instructions alone.
    EXPECT_EQ(p.tokenCount, words.size());
    ASSERT_EQ(p.count, 1u);
    char text[256];
    PF_gfxShaderDisassemble(&p, text, sizeof text);
    // The text is the version on its own line, then one line per instruction, each ended by a
    // newline: "vs_1_1\nmov r0, v0\n" for the first row.
    std::string want = std::string(row.version.pixel ? "ps_" : "vs_") + std::to_string(row.version.major) + "_" +
                       std::to_string(row.version.minor) + "\n" + row.text + "\n";
    EXPECT_EQ(std::string(text), want);
    PF_gfxShaderFree(&p);
  }
}

TEST(GfxShader, CommentsAreSkippedAndNameTheProgram) {
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_comment(&b, "skinning, two bones");
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  // An empty comment still takes two words, its header and one word for the terminating zero. The
  // second instruction's offset below depends on that.
  SB_comment(&b, "");
  SB_op(&b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)});
  std::vector<uint32_t> w = SB_end(&b);
  // The low half 0xFFFE marks a comment and the high half counts the words after it. The text has
  // 19 characters, so with the zero it fills the 5 words exactly.
  EXPECT_EQ(w[1], 0x0005FFFEu);  // 20 bytes of text and its zero: 5 words
  // The characters are packed in memory order from the word after the header, and the zero in the
  // last byte is what ends this read.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[2])), "skinning, two bones");
  PfGfxShaderProgram p;
  char error[160];
  ASSERT_EQ(PF_gfxShaderParse(w.data(), w.size(), &p, error, sizeof error), 1) << error;
  // Only the dcl and the m4x4 count; comments take room in the stream but are not instructions.
  ASSERT_EQ(p.count, 2u);
  // Offsets are in words from the version word: 1 for the version, 1 for the comment header and 5
  // of text put the dcl at 7.
  EXPECT_EQ(p.instrs[0].offset, 7u);
  // The dcl takes words 7 to 9 and the empty comment 10 and 11.
  EXPECT_EQ(p.instrs[1].offset, 12u);
  PF_gfxShaderFree(&p);
}

// A complete stream, version word included, with one thing wrong, and a part of the message
// expected for it.
struct Malformed {
  const char* name;
  std::vector<uint32_t> words;
  const char* message;
};

// Each row should break one rule only, or another refusal may come first with a different message.
// Some traced: 0x10E40000 is v0 without bit 31; 0x03000001 announces 3 parameter words where 2
// stand before the end word; 0x0005FFFE claims 5 words with 3 left; 0x800F000C is r12, one past
// the last temporary of vs_1_1; 0xA00F0810 is sampler type with number 0x10, so s16.
const Malformed kMalformed[] = {
    {"no end word", {0xFFFE0101, 0x00000001, 0x800F0000, 0x90E40000}, "no end word within 4 words"},
    {"instruction cut short by the data", {0xFFFE0101, 0x00000002, 0x800F0000, 0x80E40000},
     "the instruction at word 1 cut short"},
    {"parameter without its bit", {0xFFFE0101, 0x00000001, 0x800F0000, 0x10E40000, 0x0000FFFF},
     "has a parameter word without bit 31"},
    {"length that disagrees", {0xFFFE0200, 0x03000001, 0x800F0000, 0x90E40000, 0x0000FFFF},
     "says 3 words and has 2"},
    {"unknown opcode", {0xFFFE0101, 0x00000060, 0x0000FFFF}, "unknown opcode 96 at word 1"},
    {"comment past the end", {0xFFFE0101, 0x0005FFFE, 1, 2, 0x0000FFFF}, "comment of 5 words at word 1 runs past the end"},
    {"parameter where an instruction goes", {0xFFFE0101, 0x800F0000, 0x0000FFFF}, "where an instruction was expected"},
    {"version word of neither kind", {0x12340101, 0x0000FFFF}, "neither a vertex nor a pixel shader"},
    {"temporary out of range for vs_1_1", {0xFFFE0101, 0x00000001, 0x800F000C, 0x90E40000, 0x0000FFFF},
     "writes r12: a register number out of range"},
    {"constant out of range for ps_1_1", {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40008, 0x0000FFFF},
     "reads c8: a register number out of range"},
    {"temporary out of range for ps_1_1", {0xFFFF0101, 0x00000001, 0x800F0002, 0x90E40000, 0x0000FFFF},
     "writes r2: a register number out of range"},
    {"sampler out of range for ps_2_0", {0xFFFF0200, 0x0200001F, 0x90000000, 0xA00F0810, 0x0000FFFF},
     "writes s16: a register number out of range"},
    {"mova in vs_1_1", {0xFFFE0101, 0x0000002E, 0xB0010000, 0x90000000, 0x0000FFFF}, "mova at word 1 is not offered in vs_1_1"},
    {"colour output in ps_1_1", {0xFFFF0101, 0x00000001, 0x800F0800, 0x80E40000, 0x0000FFFF},
     "a register type the version does not allow"},
    {"vertex output read", {0xFFFE0101, 0x00000001, 0x800F0000, 0xC0E40000, 0x0000FFFF},
     "reads oRast0: a register type the version does not allow"},
    {"version not offered", {0xFFFE0300, 0x0000FFFF}, "version vs_3_0 is not offered"},
    {"relative address through another register", {0xFFFE0200, 0x03000001, 0x800F0000, 0xA0E42003, 0x80000000, 0x0000FFFF},
     "is addressed by a register other than a0"},
    {"empty write mask", {0xFFFE0101, 0x00000001, 0x80000000, 0x90E40000, 0x0000FFFF}, "an empty write mask"},
};

// A stream may be refused by the parser or by the validator. The test accepts either, so a check
// can move between them as long as its message stays.
TEST(GfxShader, MalformedStreamsAreRefusedWithTheirReason) {
  for (const Malformed& row : kMalformed) {
    SCOPED_TRACE(row.name);
    PfGfxShaderProgram p;
    char error[160] = "";
    int ok = PF_gfxShaderParse(row.words.data(), row.words.size(), &p, error, sizeof error);
    // Validation needs a parsed program, and only a parse that succeeded is followed by a free. ok
    // then carries the verdict of the last stage that ran.
    if (ok) {
      ok = PF_gfxShaderValidate(&p, error, sizeof error);
      PF_gfxShaderFree(&p);
    }
    EXPECT_EQ(ok, 0);
    // A substring match, so rows can leave out the surrounding wording. The message is in this
    // function's own buffer and stays readable after the program is freed.
    EXPECT_NE(std::string(error).find(row.message), std::string::npos) << error;
  }
}

TEST(GfxShader, DisassemblyIsCutToTheRoomGivenAndAnswersTheLengthNeeded) {
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_op(&b, PF_GFX_SOP_MOV, {SB_r(0), SB_v(0)});
  std::vector<uint32_t> w = SB_end(&b);
  PfGfxShaderProgram p;
  // Also pins that the parser accepts a null error buffer with size 0.
  ASSERT_EQ(PF_gfxShaderParse(w.data(), w.size(), &p, nullptr, 0), 1);
  // Exactly the 7 characters of "vs_1_1\n" and a terminating zero, so the cut falls at the end of
  // the first line.
  char small[8];
  size_t need = PF_gfxShaderDisassemble(&p, small, sizeof small);
  // The answer is the full length without the zero, 7 + 11 = 18 here, whatever the room given; a
  // buffer for the whole text needs one byte more.
  EXPECT_EQ(need, std::string("vs_1_1\nmov r0, v0\n").size());
  // The string comparison also proves that the cut text is terminated.
  EXPECT_STREQ(small, "vs_1_1\n");
  PF_gfxShaderFree(&p);
}

// The device makes shaders from streams it can run and refuses the others
// with the reason.
TEST_F(GfxTest, DeviceShadersFollowTheValidatorAndTheCaps) {
  // Chosen before the device is made, so that the device gets this profile's limits.
  ASSERT_EQ(PF_headlessGfxUseProfile("old-vs"), 1);
  makeDevice(PF_GFX_DEVTYPE_HAL, PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING);
  ShaderBuilder b;
  SB_begin(&b, 1, 2, 0);
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_c(0)});
  std::vector<uint32_t> ps20 = SB_end(&b);
  PfGfxPixelShader* ps = nullptr;
  // The call takes no length, so the end word written by SB_end is what bounds the stream.
  EXPECT_EQ(PF_gfxCreatePixelShader(device, ps20.data(), &ps), PF_GFX_INVALIDCALL);
  expectRefused("CreatePixelShader: version 2.0 is above the device's");
  // The builder is reused for a new stream; the earlier words live on in their own vector.
  SB_begin(&b, 1, 1, 1);
  // The builder does not check register numbers, so it can produce this stream. ps_1_1 has c0 to
  // c7, which puts c8 one past the end, and the version itself is not what gets it refused.
  SB_op(&b, PF_GFX_SOP_MOV, {SB_r(0), SB_c(8)});
  std::vector<uint32_t> bad = SB_end(&b);
  EXPECT_EQ(PF_gfxCreatePixelShader(device, bad.data(), &ps), PF_GFX_INVALIDCALL);
  expectRefused("reads c8: a register number out of range");
  // Vertex shaders above the hardware's run in software vertex processing.
  SB_begin(&b, 0, 1, 1);
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_op(&b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)});
  std::vector<uint32_t> vs = SB_end(&b);
  PfGfxVertexShader* v = nullptr;
  EXPECT_EQ(PF_gfxCreateVertexShader(device, vs.data(), &v), PF_GFX_OK) << lastError();
  keep(v);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
