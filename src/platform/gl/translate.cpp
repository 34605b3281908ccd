/*
 * Turns a Direct3D shader token stream, vertex or pixel, into the text of a GLSL 330 program.
 * GL_translateShader parses and validates the tokens, then a Translator walks the instructions
 * twice: once to gather definitions and declarations, once to append a statement for each
 * operation. For an operation, `src` builds the operand expressions from the names `reg` gives,
 * and `write` applies the result modifiers and mask. The body is built before the header, because
 * the samplers and constants in use are known only after it. Two marker comments stay in the text
 * where the fog line and the epilogue belong. The first failure ends the translation.
 */
#include "platform/gl/translate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gfx_shader.h"
#include "platform/gl/ffgen.h"

namespace {

// The sizes of the arrays the text declares; a register number at or past
// its array's size is refused, whatever the validator allowed.
enum : uint32_t {
  kTemps = 32,
  kInputs = 16,
  // This size also dimensions `defined` and `defs`, which pixel programs share, so kPsConsts must
  // not grow beyond it.
  kVsConsts = 256,
  kPsConsts = 32,
  // The texts below spell this size out as a literal 8 for `vT` and `t`, so a change here has to
  // be made there too.
  kTexture = 8,
  kColours = 2,
  kSamplers = 8,
};

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
  // vsnprintf stores at most 255 characters and the terminator; anything longer is cut.
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

// A float as GLSL text that reads back the same value; non-finite values
// become the largest finite ones (GLSL has no literal for them).
std::string literal(float f) {
  // Only NaN differs from itself. It becomes 0, while the infinities are caught by the two limits
  // below.
  if (f != f) f = 0.0f;
  if (f > 3.4e38f) f = 3.4e38f;
  if (f < -3.4e38f) f = -3.4e38f;
  // Nine significant digits are enough to restore any float. A whole number prints without a
  // point, and GLSL would read that as an integer, so 1 becomes "1.0"; "0.5" and "1e+20" already
  // read as floats.
  return fmt("%.9g", static_cast<double>(f)).find_first_of(".eE") == std::string::npos
             ? fmt("%.9g.0", static_cast<double>(f))
             : fmt("%.9g", static_cast<double>(f));
}

// The state of one translation. `p` and `info` are borrowed from the caller, while `out` collects
// statements as the instructions are walked. `defined` and `defs` are filled by the first pass and
// must be complete before `reg` names a constant; `relative` and `maxConst` are gathered by `reg`
// and read once the body is done.
struct Translator {
  const PfGfxShaderProgram* p;
  std::string out;
  std::string error;
  GlShaderInfo* info;
  bool defined[kVsConsts];
  float defs[kVsConsts][4];
  bool relative;
  uint32_t maxConst;

  // Keeps the first message, which is the most specific: when `src` fails inside a matrix product,
  // its own reason survives the general one reported after it. Returning false lets callers write
  // `return fail(...)`.
  bool fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }

  uint32_t constLimit() const { return p->pixel ? kPsConsts : kVsConsts; }

  // The register as an lvalue or rvalue of vec4 type; `offset` is added to
  // the number (the rows of m4x4 and its kin).
  bool reg(const PfGfxShaderOperand& o, bool dest, uint32_t offset, std::string* text) {
    // The range checks below look at the sum, so a four-row matrix starting at c254 is refused at
    // its third row, c256.
    uint32_t n = o.number + offset;
    switch (o.type) {
      case PF_GFX_SREG_TEMP:
        if (n >= kTemps) return fail("a temporary register out of range");
        *text = fmt("r[%u]", n);
        return true;
      case PF_GFX_SREG_INPUT:
        if (p->pixel) {
          if (n >= kColours) return fail("a colour input out of range");
          *text = n ? "vD1" : "vD0";
        } else {
          if (n >= kInputs) return fail("an input register out of range");
          *text = fmt("v[%u]", n);
        }
        return true;
      case PF_GFX_SREG_CONST: {
        uint32_t limit = constLimit();
        if (n >= limit) return fail("a constant register out of range");
        const char* name = p->pixel ? "pc" : "c";
        if (o.relative) {
          if (p->pixel) return fail("relative addressing in a pixel program");
          // Clamped into the array, whatever a0 holds.
          static const char kComp[] = "xyzw";
          *text = fmt("c[clamp(a0.%c + %u, 0, %u)]", kComp[o.relComponent & 3], n, limit - 1);
          // The register reached is unknown until the program runs, so `run` then reports the
          // whole array as used.
          relative = true;
          return true;
        }
        // Pixel programs of version 1 see constants limited to [-1, 1]. A defined constant is
        // limited here, so 2.0 is written as 1.0; a uniform is limited by a clamp in the text.
        bool clamped = p->pixel && p->major == 1;
        if (defined[n]) {
          float v[4];
          for (int i = 0; i < 4; i++) {
            v[i] = defs[n][i];
            if (clamped) v[i] = v[i] < -1.0f ? -1.0f : v[i] > 1.0f ? 1.0f : v[i];
          }
          *text = "vec4(" + literal(v[0]) + ", " + literal(v[1]) + ", " + literal(v[2]) + ", " + literal(v[3]) + ")";
          return true;
        }
        // One past the highest uniform read: after c0 and c7 this is 8. Defined constants have
        // returned above and don't count, as their values stand in the text.
        if (n + 1 > maxConst) maxConst = n + 1;
        *text = clamped ? fmt("clamp(%s[%u], -1.0, 1.0)", name, n) : fmt("%s[%u]", name, n);
        return true;
      }
      // Register type 3 has two meanings: the address register in a vertex program, a texture
      // register in a pixel program. As a vertex source it is refused, because a0 is read only
      // through relative addressing.
      case 3:
        if (!p->pixel) {
          if (!dest || n != 0) return fail("the address register read or out of range");
          *text = "a0";
          return true;
        }
        if (n >= kTexture) return fail("a texture register out of range");
        *text = fmt("t[%u]", n);
        return true;
      case PF_GFX_SREG_RASTOUT:
        if (p->pixel || !dest || n > 2) return fail("a rasterizer output out of range");
        *text = n == 0 ? "oPos" : n == 1 ? "oFog" : "oPts";
        return true;
      case PF_GFX_SREG_ATTROUT:
        if (p->pixel || !dest || n >= kColours) return fail("a colour output out of range");
        *text = n ? "vD1" : "vD0";
        return true;
      case PF_GFX_SREG_TEXCRDOUT:
        if (p->pixel || !dest || n >= kTexture) return fail("a coordinate output out of range");
        *text = fmt("vT[%u]", n);
        return true;
      // oC0 shares r[0], so the end of main can take the final colour from r[0] for both styles of
      // pixel program.
      case PF_GFX_SREG_COLOROUT:
        if (!p->pixel || !dest || n != 0) return fail("a colour output other than oC0");
        *text = "r[0]";
        return true;
      case PF_GFX_SREG_DEPTHOUT:
        if (!p->pixel || !dest || n != 0) return fail("a depth output out of range");
        *text = "oDepth";
        return true;
      default:
        return fail("a register type not translated");
    }
  }

  bool src(const PfGfxShaderOperand& o, uint32_t offset, std::string* text) {
    std::string r;
    if (!reg(o, false, offset, &r)) return false;
    static const char kComp[] = "xyzw";
    // Two bits select each component, the lowest pair for x: 0x1B gives ".wzyx". The swizzle is
    // applied before the modifier, so the z and w divisors below are components of the swizzled
    // value.
    if ((o.swizzle & 0xFF) != PF_GFX_SWIZZLE_IDENTITY) {
      r += '.';
      for (int i = 0; i < 4; i++) r += kComp[(o.swizzle >> (2 * i)) & 3];
    }
    switch (o.modifier) {
      case PF_GFX_SMOD_NONE: break;
      // Modified operands are bracketed, so that `instruction` can join them with operators or
      // append a component without changing the meaning.
      case PF_GFX_SMOD_NEG: r = "(-" + r + ")"; break;
      case PF_GFX_SMOD_BIAS: r = "(" + r + " - 0.5)"; break;
      case PF_GFX_SMOD_BIASNEG: r = "(0.5 - " + r + ")"; break;
      case PF_GFX_SMOD_SIGN: r = "(2.0 * " + r + " - 1.0)"; break;
      case PF_GFX_SMOD_SIGNNEG: r = "(1.0 - 2.0 * " + r + ")"; break;
      case PF_GFX_SMOD_COMP: r = "(1.0 - " + r + ")"; break;
      case PF_GFX_SMOD_X2: r = "(2.0 * " + r + ")"; break;
      case PF_GFX_SMOD_X2NEG: r = "(-2.0 * " + r + ")"; break;
      case PF_GFX_SMOD_DZ: r = "pfDivide(" + r + ", " + r + ".z)"; break;
      case PF_GFX_SMOD_DW: r = "pfDivide(" + r + ", " + r + ".w)"; break;
      default: return fail("a source modifier not translated");
    }
    *text = r;
    return true;
  }

  // dest.mask = value.mask, through the result modifiers.
  bool write(const PfGfxShaderInstr& in, const std::string& value) {
    std::string d;
    if (!reg(in.dest, true, 0, &d)) return false;
    std::string v = "(" + value + ")";
    // The shift is a signed four-bit power of two: 1 to 3 multiply by 2 to 8, and 13 to 15 stand
    // for -3 to -1. It comes before saturation, so 0.3 with shift 2 becomes 1.2 and then 1.0.
    switch (in.dest.shift & 0xF) {
      case 0: break;
      case 1: v = "(2.0 * " + v + ")"; break;
      case 2: v = "(4.0 * " + v + ")"; break;
      case 3: v = "(8.0 * " + v + ")"; break;
      case 13: v = "(0.125 * " + v + ")"; break;
      case 14: v = "(0.25 * " + v + ")"; break;
      case 15: v = "(0.5 * " + v + ")"; break;
      default: return fail("a result shift not translated");
    }
    if (in.dest.modifier & PF_GFX_DMOD_SATURATE) v = "clamp(" + v + ", 0.0, 1.0)";
    uint32_t mask = in.dest.mask & 0xF;
    // These two are floats in the text and can't take a component mask, so the x component is
    // stored whatever the mask says.
    if (d == "oFog" || d == "oPts") {
      out += "  " + d + " = " + v + ".x;\n";
      return true;
    }
    if (mask == 0xF) {
      out += "  " + d + " = " + v + ";\n";
      return true;
    }
    static const char kComp[] = "xyzw";
    std::string m;
    for (int i = 0; i < 4; i++)
      if (mask & (1u << i)) m += kComp[i];
    // Masking both sides keeps components in place: mask 5 writes `.xz` from `.xz` and leaves y
    // and w as they were.
    out += "  " + d + "." + m + " = " + v + "." + m + ";\n";
    return true;
  }

  bool instruction(const PfGfxShaderInstr& in) {
    std::string a, b, c;
    // Fills `a`, `b` and `c` with the first `n` operands. The count is checked first, so an
    // operand the instruction lacks is never read.
    auto sources = [&](uint32_t n) {
      if (in.srcCount < n) return fail("an instruction without its sources");
      if (n > 0 && !src(in.src[0], 0, &a)) return false;
      if (n > 1 && !src(in.src[1], 0, &b)) return false;
      if (n > 2 && !src(in.src[2], 0, &c)) return false;
      return true;
    };
    // The scalar a replicating source gives.
    auto scalar = [&](const std::string& s) { return "(" + s + ").x"; };
    switch (in.opcode) {
      case PF_GFX_SOP_NOP:
      case PF_GFX_SOP_PHASE:
      case PF_GFX_SOP_COMMENT:
      case PF_GFX_SOP_END:
      case PF_GFX_SOP_DEF:
      case PF_GFX_SOP_DCL: return true;
      case PF_GFX_SOP_MOV:
        if (!sources(1)) return false;
        // Bypasses `write`, since a0 is an integer vector. Floor differs from truncation below
        // zero: -1.5 selects -2. The mova case rounds to nearest instead.
        if (!p->pixel && in.dest.type == 3) {
          // vs 1.1 moves into a0 round down.
          out += "  a0 = ivec4(floor(" + a + "));\n";
          return true;
        }
        return write(in, a);
      case PF_GFX_SOP_MOVA:
        if (!sources(1)) return false;
        if (in.dest.type != 3) return fail("mova into a register other than a0");
        out += "  a0 = ivec4(floor(" + a + " + 0.5));\n";
        return true;
      case PF_GFX_SOP_ADD: return sources(2) && write(in, a + " + " + b);
      case PF_GFX_SOP_SUB: return sources(2) && write(in, a + " - " + b);
      case PF_GFX_SOP_MUL: return sources(2) && write(in, a + " * " + b);
      case PF_GFX_SOP_MAD: return sources(3) && write(in, a + " * " + b + " + " + c);
      case PF_GFX_SOP_RCP: return sources(1) && write(in, "vec4(pfRcp(" + scalar(a) + "))");
      case PF_GFX_SOP_RSQ: return sources(1) && write(in, "vec4(pfRsq(" + scalar(a) + "))");
      case PF_GFX_SOP_DP3: return sources(2) && write(in, "vec4(dot((" + a + ").xyz, (" + b + ").xyz))");
      case PF_GFX_SOP_DP4: return sources(2) && write(in, "vec4(dot(" + a + ", " + b + "))");
      case PF_GFX_SOP_MIN: return sources(2) && write(in, "min(" + a + ", " + b + ")");
      case PF_GFX_SOP_MAX: return sources(2) && write(in, "max(" + a + ", " + b + ")");
      // Converting the boolean vector gives 1.0 for true and 0.0 for false in each component.
      case PF_GFX_SOP_SLT: return sources(2) && write(in, "vec4(lessThan(" + a + ", " + b + "))");
      case PF_GFX_SOP_SGE: return sources(2) && write(in, "vec4(greaterThanEqual(" + a + ", " + b + "))");
      case PF_GFX_SOP_EXPP: return sources(1) && write(in, "vec4(exp2(clamp(" + scalar(a) + ", -126.0, 126.0)))");
      case PF_GFX_SOP_LOGP: return sources(1) && write(in, "vec4(pfLog(" + scalar(a) + "))");
      case PF_GFX_SOP_LIT: return sources(1) && write(in, "pfLit(" + a + ")");
      case PF_GFX_SOP_DST: return sources(2) && write(in, "vec4(1.0, (" + a + ").y * (" + b + ").y, (" + a + ").z, (" + b + ").w)");
      // mix(x, y, t) returns x at t = 0, so the operands go in reverse: the first source is the
      // weight, and 1 gives the second source. The two cases below use a weight of 0 or 1 for each
      // component, which makes mix a selection.
      case PF_GFX_SOP_LRP: return sources(3) && write(in, "mix(" + c + ", " + b + ", " + a + ")");
      case PF_GFX_SOP_CND: return sources(3) && write(in, "mix(" + c + ", " + b + ", vec4(greaterThan(" + a + ", vec4(0.5))))");
      case PF_GFX_SOP_CMP:
        return sources(3) && write(in, "mix(" + c + ", " + b + ", vec4(greaterThanEqual(" + a + ", vec4(0.0))))");
      case PF_GFX_SOP_M4x4:
      case PF_GFX_SOP_M4x3:
      case PF_GFX_SOP_M3x3: {
        if (in.srcCount < 2 || !src(in.src[0], 0, &a)) return fail("a matrix product without its sources");
        uint32_t rows = in.opcode == PF_GFX_SOP_M4x4 ? 4 : 3;
        bool three = in.opcode == PF_GFX_SOP_M3x3;
        std::string v = "vec4(";
        // Row i is the second source with its register number raised by i: m4x4 with c4 reads c4
        // to c7. The three-row forms fill the last component with 0.
        for (uint32_t i = 0; i < 4; i++) {
          if (i) v += ", ";
          if (i >= rows) {
            v += "0.0";
            continue;
          }
          std::string row;
          if (!src(in.src[1], i, &row)) return false;
          v += three ? "dot((" + a + ").xyz, (" + row + ").xyz)" : "dot(" + a + ", " + row + ")";
        }
        return write(in, v + ")");
      }
      case PF_GFX_SOP_TEXCOORD: {
        if (!p->pixel) return fail("texcoord in a vertex program");
        // Before version 1.4 the instruction has no source: its destination number also names the
        // coordinate set. Version 1.4 copies a source register through `write`.
        if (p->minor < 4 && p->major == 1) {
          if (in.dest.number >= kTexture) return fail("a texture register out of range");
          out += fmt("  t[%u] = vec4(clamp(vT[%u].xyz, 0.0, 1.0), 1.0);\n", in.dest.number, in.dest.number);
          return true;
        }
        if (!sources(1)) return false;
        return write(in, a);
      }
      case PF_GFX_SOP_TEX: {
        if (!p->pixel) return fail("a texture read in a vertex program");
        uint32_t sampler;
        std::string coord;
        // The three forms differ in where sampler and coordinates come from. Before 1.4 the
        // destination number gives both, and the texel replaces t[n]; in 1.4 it gives the sampler
        // alone and a source holds the coordinates; later versions name the sampler in the second
        // source.
        if (p->major == 1 && p->minor < 4) {
          sampler = in.dest.number;
          if (sampler >= kSamplers) return fail("a sampler out of range");
          coord = fmt("vT[%u]", sampler);
        } else if (p->major == 1) {
          sampler = in.dest.number;
          if (!sources(1)) return false;
          coord = a;
        } else {
          if (in.srcCount < 2 || in.src[1].type != PF_GFX_SREG_SAMPLER) return fail("texld without a sampler");
          sampler = in.src[1].number;
          if (!src(in.src[0], 0, &coord)) return false;
        }
        if (sampler >= kSamplers) return fail("a sampler out of range");
        // The range check above must come first, as the number is used as a shift and an index.
        // The bit makes `run` declare the sampler's uniform; the kind comes from the declarations,
        // and a sampler without one counts as 2-D.
        info->samplersUsed |= 1u << sampler;
        std::string read = info->samplerCube[sampler] ? fmt("texture(s%u, (%s).xyz)", sampler, coord.c_str())
                                                      : fmt("texture(s%u, (%s).xy)", sampler, coord.c_str());
        if (p->major == 1 && p->minor < 4) {
          out += fmt("  t[%u] = %s;\n", sampler, read.c_str());
          return true;
        }
        return write(in, read);
      }
      default: return fail("an instruction not translated");
    }
  }

  bool run() {
    std::memset(defined, 0, sizeof defined);
    std::memset(info, 0, sizeof *info);
    info->pixel = p->pixel;
    relative = false;
    maxConst = 0;
    // Definitions and declarations first: they hold for the whole program.
    std::string inputs;
    uint32_t locationsUsed = 0;
    bool inputDeclared[kInputs] = {};
    for (uint32_t i = 0; i < p->count; i++) {
      const PfGfxShaderInstr& in = p->instrs[i];
      if (in.opcode == PF_GFX_SOP_DEF) {
        if (in.dest.type != PF_GFX_SREG_CONST || in.dest.number >= constLimit()) return fail("a definition out of range");
        defined[in.dest.number] = true;
        std::memcpy(defs[in.dest.number], in.value, sizeof in.value);
      } else if (in.opcode == PF_GFX_SOP_DCL) {
        if (p->pixel) {
          if (in.dest.type == PF_GFX_SREG_SAMPLER) {
            if (in.dest.number >= kSamplers) return fail("a sampler out of range");
            if (in.samplerType == PF_GFX_STT_VOLUME) return fail("volume samplers are not offered");
            info->samplerCube[in.dest.number] = in.samplerType == PF_GFX_STT_CUBE;
          }
          continue;
        }
        if (in.dest.type != PF_GFX_SREG_INPUT) return fail("a declaration of a register other than an input");
        if (in.dest.number >= kInputs) return fail("an input register out of range");
        int32_t loc = GL_attributeOf(in.usage, in.usageIndex);
        // Tested before the location, so a repeated register is refused even when its usage has no
        // attribute.
        if (inputDeclared[in.dest.number]) return fail("an input declared twice");
        inputDeclared[in.dest.number] = true;
        if (loc < 0) continue;  // read as (0, 0, 0, 1)
        if (locationsUsed & (1u << loc)) return fail("two inputs of one usage");
        locationsUsed |= 1u << loc;
        inputs += fmt("layout(location = %d) in vec4 a%u;\n", loc, in.dest.number);
      }
    }
    std::string body;
    out.clear();
    for (uint32_t i = 0; i < p->count; i++)
      if (!instruction(p->instrs[i])) return false;
    // `instruction` appends to `out`, so the finished body is moved aside and `out` starts again
    // with the header.
    body.swap(out);
    // A program that reads only c0 and c7 reports 8; one relative read raises the count to the
    // full array.
    info->constCount = relative ? constLimit() : maxConst;

    out = "#version 330 core\n";
    // These helpers replace results that would be infinite or undefined by finite ones. A zero
    // divisor leaves the vector unchanged, and pfRcp(0) gives 3.4e38.
    out += "vec4 pfDivide(vec4 v, float d) { return d != 0.0 ? v / d : v; }\n";
    out += "float pfRcp(float x) { return x == 0.0 ? 3.4e38 : 1.0 / x; }\n";
    out += "float pfRsq(float x) { x = abs(x); return x == 0.0 ? 3.4e38 : inversesqrt(x); }\n";
    out += "float pfLog(float x) { x = abs(x); return x == 0.0 ? -3.4e38 : log2(x); }\n";
    // pow runs only for a positive base, since GLSL leaves it undefined for a negative one. For
    // (0.5, 0.5, 0, 2) the result is (1, 0.5, 0.25, 1).
    out += "vec4 pfLit(vec4 s) {\n"
           "  float d = max(s.x, 0.0);\n"
           "  float sp = s.x > 0.0 && s.y > 0.0 ? pow(s.y, clamp(s.w, -128.0, 128.0)) : 0.0;\n"
           "  return vec4(1.0, d, sp, 1.0);\n"
           "}\n";
    if (!p->pixel) {
      out += GL_VS_OUTPUTS;
      out += GL_VS_CLIP_FUNCTION;
      out += fmt("uniform vec4 c[%u];\n", kVsConsts);
      out += inputs;
      out += "void main() {\n";
      out += fmt("  vec4 r[%u];\n  for (int i = 0; i < %u; i++) r[i] = vec4(0.0);\n", kTemps, kTemps);
      // GLSL inputs are read-only and exist only for declared attributes, so the program reads
      // this array, whose undeclared entries keep the default.
      out += fmt("  vec4 v[%u];\n  for (int i = 0; i < %u; i++) v[i] = vec4(0.0, 0.0, 0.0, 1.0);\n", kInputs, kInputs);
      // The space and semicolon make the match exact: " a1;" is not found in " a10;".
      for (uint32_t n = 0; n < kInputs; n++)
        if (inputs.find(fmt(" a%u;", n)) != std::string::npos) out += fmt("  v[%u] = a%u;\n", n, n);
      out += "  ivec4 a0 = ivec4(0);\n  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n  float oFog = 0.0;\n  float oPts = 0.0;\n";
      out += "  vD0 = vec4(1.0);\n  vD1 = vec4(0.0);\n";
      out += fmt("  for (int i = 0; i < 8; i++) vT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n");
      out += body;
      out += "  vD0 = clamp(vD0, 0.0, 1.0);\n  vD1 = clamp(vD1, 0.0, 1.0);\n";
      out += "  pfClip(oPos);\n";
      // The mark follows the body, so a line put here can read the final oPos and oFog.
      out += GL_VS_FOG_MARK;
      out += "}\n";
    } else {
      out += "in vec4 vD0;\nin vec4 vD1;\nin vec4 vT[8];\nin float vFogZ;\n";
      out += fmt("uniform vec4 pc[%u];\n", kPsConsts);
      out += fmt("uniform vec4 ff[%u];\n", GL_FF_SLOTS);
      for (uint32_t s = 0; s < kSamplers; s++)
        if (info->samplersUsed & (1u << s)) out += fmt("uniform %s s%u;\n", info->samplerCube[s] ? "samplerCube" : "sampler2D", s);
      out += "layout(location = 0) out vec4 color;\n";
      out += "void main() {\n";
      out += fmt("  vec4 r[%u];\n  for (int i = 0; i < %u; i++) r[i] = vec4(0.0);\n", kTemps, kTemps);
      // `t` starts as the interpolated coordinates, and texture reads before 1.4 overwrite it with
      // texels. `oDepth` starts as the fragment's own depth, because main always writes
      // gl_FragDepth and a program may never set a depth.
      out += "  vec4 t[8];\n  for (int i = 0; i < 8; i++) t[i] = vT[i];\n  float oDepth = gl_FragCoord.z;\n";
      out += body;
      // The epilogue works on `cur`, so it sees the finished colour and its result is what reaches
      // the target.
      out += "  vec4 cur = r[0];\n";
      out += GL_PS_EPILOGUE_MARK;
      out += "  color = cur;\n  gl_FragDepth = oDepth;\n}\n";
    }
    return true;
  }
};

}  // namespace

// Both marks are GLSL comments, so a text that still holds them compiles. Indent and newline are
// part of the string.
const char* const GL_PS_EPILOGUE_MARK = "  // epilogue\n";
const char* const GL_VS_FOG_MARK = "  // fog\n";

// Returns 1 with the text in `out`, or 0 with `out` untouched. `info` is cleared when `run`
// starts, so after a failure there it may be partly filled.
int GL_translateShader(const uint32_t* tokens, size_t count, std::string* out, GlShaderInfo* info, char* error,
                       size_t errorSize) {
  PfGfxShaderProgram program;
  if (!PF_gfxShaderParse(tokens, count, &program, error, errorSize)) return 0;
  if (!PF_gfxShaderValidate(&program, error, errorSize)) {
    PF_gfxShaderFree(&program);
    return 0;
  }
  // Kept on the heap: the definition table alone takes 4 KB (256 constants of four floats). It
  // borrows `program`, so it is deleted before the program is freed.
  Translator* t = new Translator();
  t->p = &program;
  t->info = info;
  bool ok = t->run();
  if (ok) {
    out->swap(t->out);
  } else if (error && errorSize) {
    std::snprintf(error, errorSize, "%s", t->error.c_str());
  }
  delete t;
  PF_gfxShaderFree(&program);
  return ok ? 1 : 0;
}
