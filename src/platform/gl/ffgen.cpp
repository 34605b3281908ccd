#include "platform/gl/ffgen.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

int32_t GL_attributeOf(uint32_t usage, uint32_t usageIndex) {
  switch (usage) {
    case PF_GFX_DECLUSAGE_POSITION:
    case PF_GFX_DECLUSAGE_POSITIONT: return usageIndex == 0 ? static_cast<int32_t>(GL_ATTR_POSITION) : -1;
    case PF_GFX_DECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? static_cast<int32_t>(GL_ATTR_BLENDWEIGHT) : -1;
    case PF_GFX_DECLUSAGE_BLENDINDICES: return usageIndex == 0 ? static_cast<int32_t>(GL_ATTR_BLENDINDICES) : -1;
    case PF_GFX_DECLUSAGE_NORMAL: return usageIndex == 0 ? static_cast<int32_t>(GL_ATTR_NORMAL) : -1;
    case PF_GFX_DECLUSAGE_PSIZE: return usageIndex == 0 ? static_cast<int32_t>(GL_ATTR_PSIZE) : -1;
    case PF_GFX_DECLUSAGE_COLOR: return usageIndex < 2 ? static_cast<int32_t>(GL_ATTR_COLOR0 + usageIndex) : -1;
    case PF_GFX_DECLUSAGE_TEXCOORD: return usageIndex < 8 ? static_cast<int32_t>(GL_ATTR_TEXCOORD0 + usageIndex) : -1;
    case PF_GFX_DECLUSAGE_TANGENT: return usageIndex == 0 ? static_cast<int32_t>(GL_ATTR_TANGENT) : -1;
    default: return -1;
  }
}

namespace {

uint8_t floatsOf(uint8_t type) {
  switch (type) {
    case PF_GFX_DECLTYPE_FLOAT1: return 1;
    case PF_GFX_DECLTYPE_FLOAT2:
    case PF_GFX_DECLTYPE_SHORT2:
    case PF_GFX_DECLTYPE_SHORT2N:
    case PF_GFX_DECLTYPE_USHORT2N:
    case PF_GFX_DECLTYPE_FLOAT16_2: return 2;
    case PF_GFX_DECLTYPE_FLOAT3:
    case PF_GFX_DECLTYPE_UDEC3:
    case PF_GFX_DECLTYPE_DEC3N: return 3;
    default: return 4;
  }
}

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

}  // namespace

void GL_ffVertexKey(const PfGfxState* s, const PfGfxVertexElement* elements, GlFfVertexKey* out) {
  std::memset(out, 0, sizeof *out);
  for (const PfGfxVertexElement* e = elements; e->stream != 0xFF; e++) {
    switch (e->usage) {
      case PF_GFX_DECLUSAGE_POSITIONT: out->rhw = 1; break;
      case PF_GFX_DECLUSAGE_NORMAL: out->hasNormal = 1; break;
      case PF_GFX_DECLUSAGE_COLOR:
        if (e->usageIndex == 0) out->hasDiffuse = 1;
        if (e->usageIndex == 1) out->hasSpecular = 1;
        break;
      case PF_GFX_DECLUSAGE_TEXCOORD:
        if (e->usageIndex < 8) out->texSize[e->usageIndex] = floatsOf(e->type);
        break;
      default: break;
    }
  }
  const uint32_t* rs = s->renderState;
  if (!out->rhw && rs[PF_GFX_RS_LIGHTING]) {
    out->lighting = 1;
    uint32_t n = 0;
    for (uint32_t i = 0; i < PF_GFX_MAX_LIGHTS && n < GL_FF_LIGHTS; i++) {
      if (!s->lightEnabled[i]) continue;
      uint32_t type = s->light[i].type;
      out->lightType[n++] = static_cast<uint8_t>(type == PF_GFX_LIGHT_DIRECTIONAL ? PF_GFX_LIGHT_DIRECTIONAL
                                                                                  : PF_GFX_LIGHT_POINT);
    }
    // Vertex colours stand in for the material only where the vertex has them.
    auto source = [&](uint32_t state) -> uint8_t {
      uint32_t v = rs[PF_GFX_RS_COLORVERTEX] ? rs[state] : PF_GFX_MCS_MATERIAL;
      if (v == PF_GFX_MCS_COLOR1 && !out->hasDiffuse) v = PF_GFX_MCS_MATERIAL;
      if (v == PF_GFX_MCS_COLOR2 && !out->hasSpecular) v = PF_GFX_MCS_MATERIAL;
      return static_cast<uint8_t>(v > PF_GFX_MCS_COLOR2 ? PF_GFX_MCS_MATERIAL : v);
    };
    out->diffuseSource = source(PF_GFX_RS_DIFFUSEMATERIALSOURCE);
    out->ambientSource = source(PF_GFX_RS_AMBIENTMATERIALSOURCE);
    out->emissiveSource = source(PF_GFX_RS_EMISSIVEMATERIALSOURCE);
    out->normalize = rs[PF_GFX_RS_NORMALIZENORMALS] ? 1 : 0;
  }
  for (uint32_t st = 0; st < GL_FF_STAGES; st++) {
    uint32_t tci = s->stageState[st][PF_GFX_TSS_TEXCOORDINDEX];
    out->stageCoord[st] = static_cast<uint8_t>(tci & 7);
    uint32_t gen = tci >> 16;
    out->stageGen[st] = static_cast<uint8_t>(out->rhw || gen > 3 ? 0 : gen);
    uint32_t flags = s->stageState[st][PF_GFX_TSS_TEXTURETRANSFORMFLAGS];
    uint32_t count = flags & 0xFF;
    out->stageCount[st] = static_cast<uint8_t>(count < 2 || count > 4 ? 0 : count);
  }
}

void GL_ffFragmentKey(const PfGfxState* s, const uint8_t textureKind[GL_FF_STAGES], GlFfFragmentKey* out) {
  std::memset(out, 0, sizeof *out);
  for (uint32_t st = 0; st < GL_FF_STAGES; st++) {
    const uint32_t* ts = s->stageState[st];
    uint32_t op = ts[PF_GFX_TSS_COLOROP];
    if (op == PF_GFX_TOP_DISABLE || op < PF_GFX_TOP_DISABLE || op > PF_GFX_TOP_LERP) break;
    GlFfStageKey& k = out->stage[st];
    k.colorOp = static_cast<uint8_t>(op);
    k.colorArg[0] = static_cast<uint8_t>(ts[PF_GFX_TSS_COLORARG0]);
    k.colorArg[1] = static_cast<uint8_t>(ts[PF_GFX_TSS_COLORARG1]);
    k.colorArg[2] = static_cast<uint8_t>(ts[PF_GFX_TSS_COLORARG2]);
    uint32_t aop = ts[PF_GFX_TSS_ALPHAOP];
    k.alphaOp = static_cast<uint8_t>(aop > PF_GFX_TOP_LERP ? PF_GFX_TOP_DISABLE : aop);
    k.alphaArg[0] = static_cast<uint8_t>(ts[PF_GFX_TSS_ALPHAARG0]);
    k.alphaArg[1] = static_cast<uint8_t>(ts[PF_GFX_TSS_ALPHAARG1]);
    k.alphaArg[2] = static_cast<uint8_t>(ts[PF_GFX_TSS_ALPHAARG2]);
    k.result = static_cast<uint8_t>((ts[PF_GFX_TSS_RESULTARG] & PF_GFX_TA_SELECTMASK) == PF_GFX_TA_TEMP
                                        ? PF_GFX_TA_TEMP
                                        : PF_GFX_TA_CURRENT);
    k.texture = textureKind[st];
    uint32_t flags = ts[PF_GFX_TSS_TEXTURETRANSFORMFLAGS];
    uint32_t count = flags & 0xFF;
    if ((flags & PF_GFX_TTFF_PROJECTED) && count >= 3 && count <= 4) k.project = static_cast<uint8_t>(count);
    out->stageCount = static_cast<uint8_t>(st + 1);
  }
  const uint32_t* rs = s->renderState;
  if (rs[PF_GFX_RS_ALPHATESTENABLE]) {
    uint32_t f = rs[PF_GFX_RS_ALPHAFUNC];
    out->alphaFunc = static_cast<uint8_t>(f >= PF_GFX_CMP_NEVER && f <= PF_GFX_CMP_ALWAYS ? f : PF_GFX_CMP_ALWAYS);
  }
  out->fog = rs[PF_GFX_RS_FOGENABLE] &&
             (rs[PF_GFX_RS_FOGTABLEMODE] != PF_GFX_FOG_NONE || rs[PF_GFX_RS_FOGVERTEXMODE] != PF_GFX_FOG_NONE);
}

const char* const GL_VS_OUTPUTS =
    "out vec4 vD0;\n"
    "out vec4 vD1;\n"
    "out vec4 vT[8];\n"
    "out float vFogZ;\n"
    "uniform vec4 pfView;\n";

// pfView: x, y, width, height of the viewport.
const char* const GL_VS_CLIP_FUNCTION =
    "void pfClip(vec4 p) {\n"
    "  vFogZ = p.w;\n"
    "  gl_Position = vec4(p.x + p.w / pfView.z, -p.y + p.w / pfView.w, 2.0 * p.z - p.w, p.w);\n"
    "}\n";

std::string GL_ffVertexSource(const GlFfVertexKey& k) {
  std::string s = "#version 330 core\n";
  s += GL_VS_OUTPUTS;
  s += fmt("uniform vec4 ff[%u];\n", GL_FF_SLOTS);
  s += "layout(location = 0) in vec4 aPos;\n";
  if (k.hasNormal) s += "layout(location = 3) in vec3 aNormal;\n";
  if (k.hasDiffuse) s += "layout(location = 5) in vec4 aD0;\n";
  if (k.hasSpecular) s += "layout(location = 6) in vec4 aD1;\n";
  for (uint32_t i = 0; i < 8; i++)
    if (k.texSize[i]) s += fmt("layout(location = %u) in vec4 aT%u;\n", GL_ATTR_TEXCOORD0 + i, i);
  s += GL_VS_CLIP_FUNCTION;
  s += "vec4 xf(vec4 v, int b) { return v.x * ff[b] + v.y * ff[b + 1] + v.z * ff[b + 2] + v.w * ff[b + 3]; }\n";
  s += "void main() {\n";
  s += k.hasDiffuse ? "  vec4 d0 = aD0;\n" : "  vec4 d0 = vec4(1.0);\n";
  s += k.hasSpecular ? "  vec4 d1 = aD1;\n" : "  vec4 d1 = vec4(0.0);\n";
  if (k.rhw) {
    // Screen positions: pixel centres at integer coordinates, y down, depth
    // in [0, 1], w = 1 / rhw for perspective-correct interpolation.
    s += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n";
    s += fmt("  vec2 ndc = 2.0 * (aPos.xy - ff[%u].xy + 0.5) / ff[%u].zw - 1.0;\n", GL_FF_VIEWPORT, GL_FF_VIEWPORT);
    s += "  vFogZ = w;\n";
    s += "  gl_Position = vec4(ndc * w, (2.0 * aPos.z - 1.0) * w, w);\n";
    s += "  vec3 eyeN = vec3(0.0);\n  vec3 eyeP = vec3(0.0);\n";
  } else {
    s += fmt("  vec4 eye = xf(vec4(aPos.xyz, 1.0), %u);\n", GL_FF_WORLDVIEW);
    s += "  vec3 eyeP = eye.xyz;\n";
    if (k.hasNormal) {
      s += fmt("  vec3 eyeN = aNormal.x * ff[%u].xyz + aNormal.y * ff[%u].xyz + aNormal.z * ff[%u].xyz;\n",
               GL_FF_NORMAL, GL_FF_NORMAL + 1, GL_FF_NORMAL + 2);
      if (k.normalize) s += "  if (dot(eyeN, eyeN) > 0.0) eyeN = normalize(eyeN);\n";
    } else {
      s += "  vec3 eyeN = vec3(0.0);\n";
    }
    s += fmt("  pfClip(xf(eye, %u));\n", GL_FF_PROJ);
  }
  if (k.lighting) {
    auto src = [](uint8_t source, const char* material) -> std::string {
      if (source == PF_GFX_MCS_COLOR1) return "d0";
      if (source == PF_GFX_MCS_COLOR2) return "d1";
      return material;
    };
    s += "  vec4 md = " + src(k.diffuseSource, fmt("ff[%u]", GL_FF_MAT_DIFFUSE).c_str()) + ";\n";
    s += "  vec4 ma = " + src(k.ambientSource, fmt("ff[%u]", GL_FF_MAT_AMBIENT).c_str()) + ";\n";
    s += "  vec4 me = " + src(k.emissiveSource, fmt("ff[%u]", GL_FF_MAT_EMISSIVE).c_str()) + ";\n";
    s += fmt("  vec3 amb = ff[%u].rgb;\n  vec3 dif = vec3(0.0);\n", GL_FF_AMBIENT);
    for (uint32_t i = 0; i < GL_FF_LIGHTS; i++) {
      if (!k.lightType[i]) continue;
      uint32_t b = GL_FF_LIGHT + 4 * i;
      s += "  {\n";
      if (k.lightType[i] == PF_GFX_LIGHT_DIRECTIONAL) {
        s += fmt("    vec3 L = -ff[%u].xyz;\n    float att = 1.0;\n", b + 2);
      } else {
        s += fmt("    vec3 L = ff[%u].xyz - eyeP;\n    float d = length(L);\n", b + 2);
        s += fmt("    vec4 at = ff[%u];\n", b + 3);
        s += "    float den = at.x + at.y * d + at.z * d * d;\n";
        s += "    float att = d > at.w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n";
        s += "    if (d > 0.0) L /= d;\n";
      }
      s += fmt("    amb += att * ff[%u].rgb;\n", b + 1);
      s += fmt("    dif += att * max(dot(eyeN, L), 0.0) * ff[%u].rgb;\n", b);
      s += "  }\n";
    }
    s += "  d0 = clamp(vec4(me.rgb + ma.rgb * amb + md.rgb * dif, md.a), 0.0, 1.0);\n";
    s += "  d1 = vec4(0.0);\n";
  }
  s += "  vD0 = d0;\n  vD1 = d1;\n";
  for (uint32_t st = 0; st < GL_FF_STAGES; st++) {
    uint32_t set = k.stageCoord[st];
    std::string in;
    switch (k.stageGen[st]) {
      case 1: in = "vec4(eyeN, 1.0)"; break;
      case 2: in = "vec4(eyeP, 1.0)"; break;
      case 3: in = "vec4(reflect(normalize(eyeP), eyeN), 1.0)"; break;
      default:
        if (!k.texSize[set]) {
          in = "vec4(0.0, 0.0, 0.0, 1.0)";
        } else if (k.stageCount[st]) {
          // Missing components read as 1 after the last given one, then 0:
          // a 2-D set's third row translates it.
          switch (k.texSize[set]) {
            case 1: in = fmt("vec4(aT%u.x, 1.0, 0.0, 0.0)", set); break;
            case 2: in = fmt("vec4(aT%u.xy, 1.0, 0.0)", set); break;
            case 3: in = fmt("vec4(aT%u.xyz, 1.0)", set); break;
            default: in = fmt("aT%u", set); break;
          }
        } else {
          in = fmt("aT%u", set);
        }
        break;
    }
    if (k.stageCount[st]) {
      s += fmt("  vT[%u] = xf(%s, %u);\n", st, in.c_str(), GL_FF_TEXMAT + 4 * st);
    } else {
      s += fmt("  vT[%u] = %s;\n", st, in.c_str());
    }
  }
  s += "  for (int i = 4; i < 8; i++) vT[i] = vec4(0.0);\n";
  s += "}\n";
  return s;
}

namespace {

std::string argument(uint8_t arg, uint32_t stage, bool alpha) {
  std::string v;
  switch (arg & PF_GFX_TA_SELECTMASK) {
    case PF_GFX_TA_DIFFUSE: v = "vD0"; break;
    case PF_GFX_TA_CURRENT: v = "cur"; break;
    case PF_GFX_TA_TEXTURE: v = fmt("tex%u", stage); break;
    case PF_GFX_TA_TFACTOR: v = fmt("ff[%u]", GL_FF_TFACTOR); break;
    case PF_GFX_TA_SPECULAR: v = "vD1"; break;
    case PF_GFX_TA_TEMP: v = "tmp"; break;
    case PF_GFX_TA_CONSTANT: v = fmt("ff[%u]", GL_FF_CONSTANT + stage); break;
    default: v = "vec4(1.0)"; break;
  }
  if (arg & PF_GFX_TA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
  if ((arg & PF_GFX_TA_ALPHAREPLICATE) || alpha) v = "vec4(" + v + ".a)";
  return v;
}

// One operation on vec4 arguments a0, a1, a2; `alpha` for the alpha channel.
std::string operation(uint8_t op, uint32_t stage) {
  switch (op) {
    case PF_GFX_TOP_SELECTARG1: return "a1";
    case PF_GFX_TOP_SELECTARG2: return "a2";
    case PF_GFX_TOP_MODULATE: return "a1 * a2";
    case PF_GFX_TOP_MODULATE2X: return "2.0 * a1 * a2";
    case PF_GFX_TOP_MODULATE4X: return "4.0 * a1 * a2";
    case PF_GFX_TOP_ADD: return "a1 + a2";
    case PF_GFX_TOP_ADDSIGNED: return "a1 + a2 - 0.5";
    case PF_GFX_TOP_ADDSIGNED2X: return "2.0 * (a1 + a2 - 0.5)";
    case PF_GFX_TOP_SUBTRACT: return "a1 - a2";
    case PF_GFX_TOP_ADDSMOOTH: return "a1 + a2 - a1 * a2";
    case PF_GFX_TOP_BLENDDIFFUSEALPHA: return "mix(a2, a1, vD0.a)";
    case PF_GFX_TOP_BLENDTEXTUREALPHA: return fmt("mix(a2, a1, tex%u.a)", stage);
    case PF_GFX_TOP_BLENDFACTORALPHA: return fmt("mix(a2, a1, ff[%u].a)", GL_FF_TFACTOR);
    case PF_GFX_TOP_BLENDTEXTUREALPHAPM: return fmt("a1 + a2 * (1.0 - tex%u.a)", stage);
    case PF_GFX_TOP_BLENDCURRENTALPHA: return "mix(a2, a1, cur.a)";
    case PF_GFX_TOP_MODULATEALPHA_ADDCOLOR: return "a1 + a1.a * a2";
    case PF_GFX_TOP_MODULATECOLOR_ADDALPHA: return "a1 * a2 + a1.a";
    case PF_GFX_TOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - a1.a) * a2 + a1";
    case PF_GFX_TOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - a1) * a2 + a1.a";
    case PF_GFX_TOP_DOTPRODUCT3: return "vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0))";
    case PF_GFX_TOP_MULTIPLYADD: return "a0 + a1 * a2";
    case PF_GFX_TOP_LERP: return "mix(a2, a1, a0)";
    case 0xFF: return "cur";  // a texture selected where none is bound
    default: return "a1";  // bump mapping and premodulation are not offered: the first argument passes
  }
}

const char* compare(uint8_t func) {
  switch (func) {
    case PF_GFX_CMP_NEVER: return "false";
    case PF_GFX_CMP_LESS: return "a < r";
    case PF_GFX_CMP_EQUAL: return "a == r";
    case PF_GFX_CMP_LESSEQUAL: return "a <= r";
    case PF_GFX_CMP_GREATER: return "a > r";
    case PF_GFX_CMP_NOTEQUAL: return "a != r";
    case PF_GFX_CMP_GREATEREQUAL: return "a >= r";
    default: return "true";
  }
}

}  // namespace

std::string GL_ffFragmentSource(const GlFfFragmentKey& k) {
  std::string s = "#version 330 core\n";
  s += "in vec4 vD0;\nin vec4 vD1;\nin vec4 vT[8];\nin float vFogZ;\n";
  s += fmt("uniform vec4 ff[%u];\n", GL_FF_SLOTS);
  for (uint32_t st = 0; st < k.stageCount; st++) {
    if (k.stage[st].texture == 1) s += fmt("uniform sampler2D s%u;\n", st);
    if (k.stage[st].texture == 2) s += fmt("uniform samplerCube s%u;\n", st);
  }
  s += "layout(location = 0) out vec4 color;\n";
  s += "void main() {\n  vec4 cur = vD0;\n  vec4 tmp = vec4(0.0);\n";
  for (uint32_t st = 0; st < k.stageCount; st++) {
    const GlFfStageKey& g = k.stage[st];
    if (g.texture == 1) {
      if (g.project == 3)
        s += fmt("  vec4 tex%u = texture(s%u, vT[%u].xy / vT[%u].z);\n", st, st, st, st);
      else if (g.project == 4)
        s += fmt("  vec4 tex%u = texture(s%u, vT[%u].xy / vT[%u].w);\n", st, st, st, st);
      else
        s += fmt("  vec4 tex%u = texture(s%u, vT[%u].xy);\n", st, st, st);
    } else if (g.texture == 2) {
      s += fmt("  vec4 tex%u = texture(s%u, vT[%u].xyz);\n", st, st, st);
    } else {
      s += fmt("  vec4 tex%u = vec4(1.0);\n", st);  // a stage without a texture reads white
    }
    // Without a texture, selecting the texture alone passes the current
    // colour through (so untextured geometry keeps its vertex alpha); in any
    // other operation the texture reads as white.
    GlFfStageKey e = g;
    if (!e.texture) {
      auto pass = [](uint8_t& op, const uint8_t* arg) {
        if (op == PF_GFX_TOP_SELECTARG1 && (arg[1] & PF_GFX_TA_SELECTMASK) == PF_GFX_TA_TEXTURE) op = 0xFF;
        if (op == PF_GFX_TOP_SELECTARG2 && (arg[2] & PF_GFX_TA_SELECTMASK) == PF_GFX_TA_TEXTURE) op = 0xFF;
      };
      pass(e.colorOp, e.colorArg);
      pass(e.alphaOp, e.alphaArg);
    }
    s += "  {\n";
    s += "    vec4 a0 = " + argument(g.colorArg[0], st, false) + ";\n";
    s += "    vec4 a1 = " + argument(g.colorArg[1], st, false) + ";\n";
    s += "    vec4 a2 = " + argument(g.colorArg[2], st, false) + ";\n";
    s += "    vec3 rgb = clamp((" + operation(e.colorOp, st) + ").rgb, 0.0, 1.0);\n";
    s += "    float al = cur.a;\n";
    if (g.alphaOp != PF_GFX_TOP_DISABLE && g.alphaOp != 0) {
      s += "    a0 = " + argument(g.alphaArg[0], st, true) + ";\n";
      s += "    a1 = " + argument(g.alphaArg[1], st, true) + ";\n";
      s += "    a2 = " + argument(g.alphaArg[2], st, true) + ";\n";
      s += "    al = clamp((" + operation(e.alphaOp, st) + ").a, 0.0, 1.0);\n";
    }
    s += std::string("    ") + (g.result == PF_GFX_TA_TEMP ? "tmp" : "cur") + " = vec4(rgb, al);\n  }\n";
  }
  s += GL_ffEpilogue(k);
  s += "  color = cur;\n}\n";
  return s;
}

std::string GL_ffEpilogue(const GlFfFragmentKey& k) {
  std::string s;
  if (k.alphaFunc) {
    s += fmt("  float a = floor(cur.a * 255.0 + 0.5);\n  float r = ff[%u].x;\n", GL_FF_ALPHAREF);
    s += std::string("  if (!(") + compare(k.alphaFunc) + ")) discard;\n";
  }
  if (k.fog) {
    s += fmt("  float f = clamp((ff[%u].y - vFogZ) * ff[%u].z, 0.0, 1.0);\n", GL_FF_FOG, GL_FF_FOG);
    s += fmt("  cur.rgb = mix(ff[%u].rgb, cur.rgb, f);\n", GL_FF_FOGCOLOR);
  }
  return s;
}

namespace {

void mul(const PfGfxMatrix& a, const PfGfxMatrix& b, PfGfxMatrix* out) {
  PfGfxMatrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  *out = r;
}

void colour(const PfGfxColorValue& c, float* out) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

void packed(uint32_t argb, float* out) {
  out[0] = ((argb >> 16) & 0xFF) / 255.0f;
  out[1] = ((argb >> 8) & 0xFF) / 255.0f;
  out[2] = (argb & 0xFF) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

float bitsFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

}  // namespace

void GL_ffUniforms(const PfGfxState* s, float out[GL_FF_SLOTS][4]) {
  std::memset(out, 0, sizeof(float) * 4 * GL_FF_SLOTS);
  const PfGfxMatrix& world = s->transform[PF_gfxTransformSlot(PF_GFX_TS_WORLD)];
  const PfGfxMatrix& view = s->transform[PF_gfxTransformSlot(PF_GFX_TS_VIEW)];
  const PfGfxMatrix& proj = s->transform[PF_gfxTransformSlot(PF_GFX_TS_PROJECTION)];
  PfGfxMatrix wv;
  mul(world, view, &wv);
  std::memcpy(out[GL_FF_WORLDVIEW], wv.m, sizeof wv.m);
  std::memcpy(out[GL_FF_PROJ], proj.m, sizeof proj.m);
  // The inverse transpose of the upper 3x3, by cofactors.
  const float(*m)[4] = wv.m;
  float c[3][3] = {
      {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2], m[1][0] * m[2][1] - m[1][1] * m[2][0]},
      {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1]},
      {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2], m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
  float det = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2];
  float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[GL_FF_NORMAL + i][j] = c[i][j] * inv;
  for (uint32_t st = 0; st < GL_FF_STAGES; st++)
    std::memcpy(out[GL_FF_TEXMAT + 4 * st], s->transform[PF_gfxTransformSlot(PF_GFX_TS_TEXTURE0 + st)].m,
                sizeof(PfGfxMatrix::m));
  colour(s->material.diffuse, out[GL_FF_MAT_DIFFUSE]);
  colour(s->material.ambient, out[GL_FF_MAT_AMBIENT]);
  colour(s->material.emissive, out[GL_FF_MAT_EMISSIVE]);
  const uint32_t* rs = s->renderState;
  packed(rs[PF_GFX_RS_AMBIENT], out[GL_FF_AMBIENT]);
  uint32_t n = 0;
  for (uint32_t i = 0; i < PF_GFX_MAX_LIGHTS && n < GL_FF_LIGHTS; i++) {
    if (!s->lightEnabled[i]) continue;
    const PfGfxLight& l = s->light[i];
    float* b = out[GL_FF_LIGHT + 4 * n];
    colour(l.diffuse, b);
    colour(l.ambient, b + 4);
    // Into eye space: directions without the view's translation.
    const PfGfxVector& v = l.type == PF_GFX_LIGHT_DIRECTIONAL ? l.direction : l.position;
    float w = l.type == PF_GFX_LIGHT_DIRECTIONAL ? 0.0f : 1.0f;
    for (int j = 0; j < 3; j++)
      b[8 + j] = v.x * view.m[0][j] + v.y * view.m[1][j] + v.z * view.m[2][j] + w * view.m[3][j];
    if (l.type == PF_GFX_LIGHT_DIRECTIONAL) {
      float len = std::sqrt(b[8] * b[8] + b[9] * b[9] + b[10] * b[10]);
      if (len > 0.0f)
        for (int j = 0; j < 3; j++) b[8 + j] /= len;
    }
    b[12] = l.attenuation0;
    b[13] = l.attenuation1;
    b[14] = l.attenuation2;
    b[15] = l.range;
    n++;
  }
  packed(rs[PF_GFX_RS_TEXTUREFACTOR], out[GL_FF_TFACTOR]);
  for (uint32_t st = 0; st < GL_FF_STAGES; st++) packed(s->stageState[st][PF_GFX_TSS_CONSTANT], out[GL_FF_CONSTANT + st]);
  float start = bitsFloat(rs[PF_GFX_RS_FOGSTART]), end = bitsFloat(rs[PF_GFX_RS_FOGEND]);
  out[GL_FF_FOG][0] = start;
  out[GL_FF_FOG][1] = end;
  out[GL_FF_FOG][2] = end != start ? 1.0f / (end - start) : 0.0f;
  packed(rs[PF_GFX_RS_FOGCOLOR], out[GL_FF_FOGCOLOR]);
  out[GL_FF_ALPHAREF][0] = static_cast<float>(rs[PF_GFX_RS_ALPHAREF] & 0xFF);
  out[GL_FF_VIEWPORT][0] = static_cast<float>(s->viewport.x);
  out[GL_FF_VIEWPORT][1] = static_cast<float>(s->viewport.y);
  out[GL_FF_VIEWPORT][2] = static_cast<float>(s->viewport.width ? s->viewport.width : 1);
  out[GL_FF_VIEWPORT][3] = static_cast<float>(s->viewport.height ? s->viewport.height : 1);
}
