/*
 * Reduces Direct3D-style fixed-function state to two small keys, writes GLSL 3.30 vertex and
 * fragment text from them, and fills the uniform array `ff` that both texts read. A key holds what
 * changes the text, such as light types, operations and fog source; the numbers go into `ff`, so
 * one program serves all states that share its keys. The vertex text passes vD0, vD1, vT and vFogZ
 * to the fragment text, so names and sizes must agree on both sides. The key builder and the
 * uniform builder pack enabled lights in the same order, which ties each light type to its uniform
 * block.
 */
#include "platform/gl/ffgen.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Maps a vertex element to its attribute slot, or -1 when the generated programs have no slot for
// it. TEXCOORD with index 3 gives GL_ATTR_TEXCOORD0 + 3, while index 8 gives -1.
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

// The number of components a texture coordinate type supplies; types not listed count as four. The
// result is at least 1, so a zero in texSize can mean that the vertex lacks the set.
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

// The separate declaration carries the format attribute, which lets the compiler check the
// arguments against the format string.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
  // vsnprintf cuts anything past 511 characters without an error, so a call should format one
  // short piece of shader text and leave the joining to std::string.
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

}  // namespace

// The element list ends at the entry whose stream is 0xFF. Nothing else bounds the scan, here or
// in GL_ffVertexKey, so a list without that entry is read past its end.
int GL_ffPretransformed(const PfGfxVertexElement* elements) {
  for (const PfGfxVertexElement* e = elements; e->stream != 0xFF; e++)
    if (e->usage == PF_GFX_DECLUSAGE_POSITIONT) return 1;
  return 0;
}

// Decides which value the vertex stage passes on for fog. The order of the tests is the
// precedence: table fog wins over a vertex program's fog output, and that wins over the
// fixed-function vertex modes.
uint8_t GL_ffFogSource(const PfGfxState* s, int rhw, int program) {
  const uint32_t* rs = s->renderState;
  if (!rs[PF_GFX_RS_FOGENABLE]) return GL_FOG_SOURCE_NONE;
  uint32_t table = rs[PF_GFX_RS_FOGTABLEMODE];
  if (table >= PF_GFX_FOG_EXP && table <= PF_GFX_FOG_LINEAR) {
    // Per pixel: z under an orthogonal projection (fourth column 0, 0, 0, 1),
    // else w.
    const PfGfxMatrix& p = s->transform[PF_gfxTransformSlot(PF_GFX_TS_PROJECTION)];
    // Vectors are rows here, so the fourth column produces w. With 0, 0, 0, 1 every vertex gets w
    // = 1, which carries no depth, and z has to be used instead.
    bool ortho = p.m[0][3] == 0.0f && p.m[1][3] == 0.0f && p.m[2][3] == 0.0f && p.m[3][3] == 1.0f;
    return ortho ? GL_FOG_SOURCE_PROJECTED_Z : GL_FOG_SOURCE_W;
  }
  if (program) return GL_FOG_SOURCE_PROGRAM;
  uint32_t vertex = rs[PF_GFX_RS_FOGVERTEXMODE];
  // A mode outside EXP to LINEAR means no vertex fog.
  if (vertex < PF_GFX_FOG_EXP || vertex > PF_GFX_FOG_LINEAR) return GL_FOG_SOURCE_NONE;
  // Pretransformed vertices have no eye-space position to measure a distance from, so their factor
  // comes with the vertex.
  if (rhw) return GL_FOG_SOURCE_SPECULAR;
  return rs[PF_GFX_RS_RANGEFOGENABLE] ? GL_FOG_SOURCE_EYE_RANGE : GL_FOG_SOURCE_EYE_Z;
}

// Collects what shapes the vertex text. Settings that have no effect in the current state are left
// at zero or folded to one value, so states that differ only in them share a program.
void GL_ffVertexKey(const PfGfxState* s, const PfGfxVertexElement* elements, GlFfVertexKey* out) {
  // Clearing the whole struct covers padding too, so the same state gives the same bytes each
  // time.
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
  // Screen-space vertices are not lit, and all lighting fields then stay zero.
  if (!out->rhw && rs[PF_GFX_RS_LIGHTING]) {
    out->lighting = 1;
    uint32_t n = 0;
    // Packs the first GL_FF_LIGHTS enabled lights without gaps: with lights 1 and 4 on, they take
    // slots 0 and 1. GL_ffUniforms walks the lights the same way, and the two loops must stay
    // alike or a light's type would meet another light's numbers.
    for (uint32_t i = 0; i < PF_GFX_MAX_LIGHTS && n < GL_FF_LIGHTS; i++) {
      if (!s->lightEnabled[i]) continue;
      uint32_t type = s->light[i].type;
      // An unknown type becomes a point light. GL_ffVertexSource takes a zero entry as an empty
      // slot.
      out->lightType[n++] = static_cast<uint8_t>(
          type == PF_GFX_LIGHT_DIRECTIONAL || type == PF_GFX_LIGHT_SPOT ? type : PF_GFX_LIGHT_POINT);
    }
    // Vertex colours stand in for the material only where the vertex has them.
    auto source = [&](uint32_t state) -> uint8_t {
      // With COLORVERTEX off, the per-channel source states are ignored and the material is used.
      uint32_t v = rs[PF_GFX_RS_COLORVERTEX] ? rs[state] : PF_GFX_MCS_MATERIAL;
      if (v == PF_GFX_MCS_COLOR1 && !out->hasDiffuse) v = PF_GFX_MCS_MATERIAL;
      if (v == PF_GFX_MCS_COLOR2 && !out->hasSpecular) v = PF_GFX_MCS_MATERIAL;
      return static_cast<uint8_t>(v > PF_GFX_MCS_COLOR2 ? PF_GFX_MCS_MATERIAL : v);
    };
    out->diffuseSource = source(PF_GFX_RS_DIFFUSEMATERIALSOURCE);
    out->ambientSource = source(PF_GFX_RS_AMBIENTMATERIALSOURCE);
    out->emissiveSource = source(PF_GFX_RS_EMISSIVEMATERIALSOURCE);
    out->normalize = rs[PF_GFX_RS_NORMALIZENORMALS] ? 1 : 0;
    if (rs[PF_GFX_RS_SPECULARENABLE]) {
      out->specular = 1;
      out->specularSource = source(PF_GFX_RS_SPECULARMATERIALSOURCE);
      out->localViewer = rs[PF_GFX_RS_LOCALVIEWER] ? 1 : 0;
    }
  }
  out->fogSource = GL_ffFogSource(s, out->rhw, 0);
  // The mode matters to the text only when the factor is computed from an eye-space distance; for
  // other sources it stays zero.
  if (out->fogSource == GL_FOG_SOURCE_EYE_Z || out->fogSource == GL_FOG_SOURCE_EYE_RANGE)
    out->fogMode = static_cast<uint8_t>(rs[PF_GFX_RS_FOGVERTEXMODE]);
  for (uint32_t st = 0; st < GL_FF_STAGES; st++) {
    // The low bits pick the coordinate set and the upper half the generated source. For example
    // 0x00020001 gives set 1 and generator 2, the eye-space position. The mask with 7 keeps the
    // set a valid index into texSize.
    uint32_t tci = s->stageState[st][PF_GFX_TSS_TEXCOORDINDEX];
    out->stageCoord[st] = static_cast<uint8_t>(tci & 7);
    uint32_t gen = tci >> 16;
    // Generated coordinates need eye-space values, so pretransformed vertices fall back to the
    // given set, as do generators above 3.
    out->stageGen[st] = static_cast<uint8_t>(out->rhw || gen > 3 ? 0 : gen);
    // Pretransformed coordinates are used as they are.
    uint32_t flags = out->rhw ? 0 : s->stageState[st][PF_GFX_TSS_TEXTURETRANSFORMFLAGS];
    // The low byte is the component count, apart from the projection flag. Counts 2 to 4 turn the
    // texture matrix on; 0, 1 and anything larger turn it off.
    uint32_t count = flags & 0xFF;
    out->stageCount[st] = static_cast<uint8_t>(count < 2 || count > 4 ? 0 : count);
  }
}

// Collects what shapes the fragment text. textureKind tells what is bound at each stage:
// GL_ffFragmentSource reads 1 as a 2-D texture, 2 as a cube map and 0 as none.
void GL_ffFragmentKey(const PfGfxState* s, const uint8_t textureKind[GL_FF_STAGES], int rhw, int program,
                      GlFfFragmentKey* out) {
  std::memset(out, 0, sizeof *out);
  for (uint32_t st = 0; st < GL_FF_STAGES; st++) {
    const uint32_t* ts = s->stageState[st];
    uint32_t op = ts[PF_GFX_TSS_COLOROP];
    // The first disabled or invalid colour operation ends the chain, whatever the later stages
    // hold. With MODULATE, DISABLE and ADD in stages 0 to 2, only stage 0 counts and the others
    // stay zero in the key.
    if (op == PF_GFX_TOP_DISABLE || op < PF_GFX_TOP_DISABLE || op > PF_GFX_TOP_LERP) break;
    GlFfStageKey& k = out->stage[st];
    k.colorOp = static_cast<uint8_t>(op);
    k.colorArg[0] = static_cast<uint8_t>(ts[PF_GFX_TSS_COLORARG0]);
    k.colorArg[1] = static_cast<uint8_t>(ts[PF_GFX_TSS_COLORARG1]);
    k.colorArg[2] = static_cast<uint8_t>(ts[PF_GFX_TSS_COLORARG2]);
    uint32_t aop = ts[PF_GFX_TSS_ALPHAOP];
    // An alpha operation out of range acts as disabled, which leaves the current alpha as it is.
    k.alphaOp = static_cast<uint8_t>(aop > PF_GFX_TOP_LERP ? PF_GFX_TOP_DISABLE : aop);
    k.alphaArg[0] = static_cast<uint8_t>(ts[PF_GFX_TSS_ALPHAARG0]);
    k.alphaArg[1] = static_cast<uint8_t>(ts[PF_GFX_TSS_ALPHAARG1]);
    k.alphaArg[2] = static_cast<uint8_t>(ts[PF_GFX_TSS_ALPHAARG2]);
    // Anything but TEMP writes to CURRENT, so other register values do not make extra programs.
    k.result = static_cast<uint8_t>((ts[PF_GFX_TSS_RESULTARG] & PF_GFX_TA_SELECTMASK) == PF_GFX_TA_TEMP
                                        ? PF_GFX_TA_TEMP
                                        : PF_GFX_TA_CURRENT);
    k.texture = textureKind[st];
    uint32_t flags = rhw ? 0 : ts[PF_GFX_TSS_TEXTURETRANSFORMFLAGS];
    uint32_t count = flags & 0xFF;
    // The count also names the divisor: 3 divides by the third component and 4 by the fourth. With
    // any other count the projection flag has no effect.
    if ((flags & PF_GFX_TTFF_PROJECTED) && count >= 3 && count <= 4) k.project = static_cast<uint8_t>(count);
    out->stageCount = static_cast<uint8_t>(st + 1);
  }
  const uint32_t* rs = s->renderState;
  // alphaFunc stays zero while the test is off, and GL_ffEpilogue then writes no test at all.
  if (rs[PF_GFX_RS_ALPHATESTENABLE]) {
    uint32_t f = rs[PF_GFX_RS_ALPHAFUNC];
    out->alphaFunc = static_cast<uint8_t>(f >= PF_GFX_CMP_NEVER && f <= PF_GFX_CMP_ALWAYS ? f : PF_GFX_CMP_ALWAYS);
  }
  out->specular = rs[PF_GFX_RS_SPECULARENABLE] ? 1 : 0;
  // Table fog per pixel; otherwise the factor of whatever the vertex stage
  // hands over (a vertex program's whatever the vertex fog mode).
  uint32_t table = rs[PF_GFX_RS_FOGTABLEMODE];
  if (!rs[PF_GFX_RS_FOGENABLE]) {
    out->fog = GL_FOG_OFF;
  } else if (table >= PF_GFX_FOG_EXP && table <= PF_GFX_FOG_LINEAR) {
    // The arithmetic relies on the GL_FOG_TABLE_ values following one another in the same order as
    // EXP, EXP2 and LINEAR.
    out->fog = static_cast<uint8_t>(GL_FOG_TABLE_EXP + (table - PF_GFX_FOG_EXP));
  } else if (GL_ffFogSource(s, rhw, program) != GL_FOG_SOURCE_NONE) {
    out->fog = GL_FOG_FACTOR;
  }
}

// pfView[0] is the viewport's origin and size in pixels; pfView[1].x is the depth bias and
// pfView[1].y the switch for the clip distances.
const char* const GL_VS_OUTPUTS =
    "out vec4 vD0;\n"
    "out vec4 vD1;\n"
    "out vec4 vT[8];\n"
    "out float vFogZ;\n"
    "uniform vec4 pfView[2];\n";

// D3D clip z runs over [0, w], GL's over [-w, w]; the bias moves z / w. The
// clip distances hold the unbiased planes only when asked (pfView[1].y): some
// drivers clip by what a program writes there whether or not it is enabled.
const char* const GL_VS_CLIP_FUNCTION =
    "void pfClip(vec4 p) {\n"
    "  gl_ClipDistance[0] = pfView[1].y != 0.0 ? p.z : 1.0;\n"
    "  gl_ClipDistance[1] = pfView[1].y != 0.0 ? p.w - p.z : 1.0;\n"
    "  gl_Position = vec4(p.x + p.w / pfView[0].z, -p.y + p.w / pfView[0].w, 2.0 * (p.z + pfView[1].x * p.w) - p.w, p.w);\n"
    "}\n";

// Writes the line that sets vFogZ. For table fog that is a depth, which the fragment stage turns
// into a factor; for the other sources it is already the factor, 1 meaning no fog. `clip` and
// `fogOutput` are GLSL expressions that must be in scope where the text is pasted.
std::string GL_ffVertexFog(uint8_t source, const char* clip, const char* fogOutput) {
  switch (source) {
    case GL_FOG_SOURCE_PROGRAM: return fmt("  vFogZ = clamp(%s, 0.0, 1.0);\n", fogOutput);
    // The guard avoids dividing by zero for a vertex whose w is 0.
    case GL_FOG_SOURCE_PROJECTED_Z: return fmt("  vFogZ = %s.w != 0.0 ? %s.z / %s.w : %s.z;\n", clip, clip, clip, clip);
    case GL_FOG_SOURCE_W: return fmt("  vFogZ = %s.w;\n", clip);
    case GL_FOG_SOURCE_NONE: return "  vFogZ = 1.0;\n";
    default: return fmt("  vFogZ = clamp(%s, 0.0, 1.0);\n", fogOutput);
  }
}

// Builds the vertex shader from the key alone. The order inside main matters: vertex colours are
// loaded first, then come position and fog, then lighting, which replaces the colours, and last
// the texture coordinates, which may use the eye-space position and normal.
std::string GL_ffVertexSource(const GlFfVertexKey& k) {
  std::string s = "#version 330 core\n";
  s += GL_VS_OUTPUTS;
  s += fmt("uniform vec4 ff[%u];\n", GL_FF_SLOTS);
  // The literal locations 0, 3, 5 and 6 have to match the slots GL_attributeOf gives for position,
  // normal and the two colours.
  s += "layout(location = 0) in vec4 aPos;\n";
  if (k.hasNormal) s += "layout(location = 3) in vec3 aNormal;\n";
  if (k.hasDiffuse) s += "layout(location = 5) in vec4 aD0;\n";
  if (k.hasSpecular) s += "layout(location = 6) in vec4 aD1;\n";
  for (uint32_t i = 0; i < 8; i++)
    if (k.texSize[i]) s += fmt("layout(location = %u) in vec4 aT%u;\n", GL_ATTR_TEXCOORD0 + i, i);
  s += GL_VS_CLIP_FUNCTION;
  // Multiplies a row vector by the matrix whose four rows start at slot b, so matrices can be
  // uploaded in their row order without transposing.
  s += "vec4 xf(vec4 v, int b) { return v.x * ff[b] + v.y * ff[b + 1] + v.z * ff[b + 2] + v.w * ff[b + 3]; }\n";
  s += "void main() {\n";
  // A vertex without colours counts as white diffuse and black specular, which leaves modulation
  // and the specular addition without effect.
  s += k.hasDiffuse ? "  vec4 d0 = aD0;\n" : "  vec4 d0 = vec4(1.0);\n";
  s += k.hasSpecular ? "  vec4 d1 = aD1;\n" : "  vec4 d1 = vec4(0.0);\n";
  // The fog factor of pretransformed vertices: the specular alpha, or no fog
  // where the vertex has no specular colour.
  s += k.hasSpecular ? "  float fogOut = aD1.a;\n" : "  float fogOut = 1.0;\n";
  if (k.rhw) {
    // Screen positions (pixel centres at integer coordinates, y down, depth
    // in [0, 1]) back to clip space, with w = 1 / rhw for perspective-correct
    // interpolation.
    s += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n";
    // With a viewport at 0 that is 640 wide, x = 0 gives -1 and x = 320 gives 0. pfClip then adds
    // 1/640, half a pixel, which puts x = 0 on the centre of the first column.
    s += "  vec2 ndc = 2.0 * (aPos.xy - pfView[0].xy) / pfView[0].zw - 1.0;\n";
    // x, y and z are multiplied by w so that the later division restores them. y is negated
    // because screen y runs down and clip y runs up.
    s += "  vec4 pos = vec4(ndc.x * w, -ndc.y * w, aPos.z * w, w);\n";
    // The key turns lighting and generated coordinates off for these vertices, so the zeros do not
    // reach the result.
    s += "  vec3 eyeN = vec3(0.0);\n  vec3 eyeP = vec3(0.0);\n";
  } else {
    // Any w in the vertex is replaced by 1. The eye-space position is kept apart from the
    // projection because fog, lighting and generated coordinates need it.
    s += fmt("  vec4 eye = xf(vec4(aPos.xyz, 1.0), %u);\n", GL_FF_WORLDVIEW);
    s += "  vec3 eyeP = eye.xyz;\n";
    if (k.hasNormal) {
      s += fmt("  vec3 eyeN = aNormal.x * ff[%u].xyz + aNormal.y * ff[%u].xyz + aNormal.z * ff[%u].xyz;\n",
               GL_FF_NORMAL, GL_FF_NORMAL + 1, GL_FF_NORMAL + 2);
      // Normalizing a zero vector is undefined in GLSL, so a zero normal is left as it is.
      if (k.normalize) s += "  if (dot(eyeN, eyeN) > 0.0) eyeN = normalize(eyeN);\n";
    } else {
      s += "  vec3 eyeN = vec3(0.0);\n";
    }
    s += fmt("  vec4 pos = xf(eye, %u);\n", GL_FF_PROJ);
    if (k.fogSource == GL_FOG_SOURCE_EYE_Z || k.fogSource == GL_FOG_SOURCE_EYE_RANGE) {
      // Vertex fog: the factor of this vertex, interpolated.
      s += k.fogSource == GL_FOG_SOURCE_EYE_RANGE ? "  float fd = length(eye.xyz);\n" : "  float fd = eye.z;\n";
      // fp holds the start, the end, 1 / (end - start) and the density, as GL_ffUniforms stores
      // them.
      s += fmt("  vec4 fp = ff[%u];\n", GL_FF_FOG);
      if (k.fogMode == PF_GFX_FOG_EXP) {
        s += "  fogOut = exp(-fp.w * fd);\n";
      } else if (k.fogMode == PF_GFX_FOG_EXP2) {
        s += "  fogOut = exp(-(fp.w * fd) * (fp.w * fd));\n";
      } else {
        // Linear fog: with start 10, end 50 and distance 20, (50 - 20) * 0.025 = 0.75 of the
        // colour is kept. Values outside 0 to 1 are clamped when vFogZ is written.
        s += "  fogOut = (fp.y - fd) * fp.z;\n";
      }
    }
  }
  // pfClip shifts by 1 / width and 1 / height, half a pixel since clip space spans 2 units, and
  // turns y over. Without bias it maps z = 0 to -w and z = w to w.
  s += "  pfClip(pos);\n";
  s += GL_ffVertexFog(k.fogSource, "pos", "fogOut");
  if (k.lighting) {
    // Picks a vertex colour or the material's slot. The choices are copied into md, ma, me and ms
    // while d0 and d1 still hold the vertex colours; the lit result overwrites those two only at
    // the end.
    auto src = [](uint8_t source, const char* material) -> std::string {
      if (source == PF_GFX_MCS_COLOR1) return "d0";
      if (source == PF_GFX_MCS_COLOR2) return "d1";
      return material;
    };
    s += "  vec4 md = " + src(k.diffuseSource, fmt("ff[%u]", GL_FF_MAT_DIFFUSE).c_str()) + ";\n";
    s += "  vec4 ma = " + src(k.ambientSource, fmt("ff[%u]", GL_FF_MAT_AMBIENT).c_str()) + ";\n";
    s += "  vec4 me = " + src(k.emissiveSource, fmt("ff[%u]", GL_FF_MAT_EMISSIVE).c_str()) + ";\n";
    // The ambient sum starts from the global ambient colour, and each light adds its own share.
    s += fmt("  vec3 amb = ff[%u].rgb;\n  vec3 dif = vec3(0.0);\n  vec3 spe = vec3(0.0);\n", GL_FF_AMBIENT);
    if (k.specular) {
      s += "  vec4 ms = " + src(k.specularSource, fmt("ff[%u]", GL_FF_MAT_SPECULAR).c_str()) + ";\n";
      // GL_ffUniforms keeps the material's power in the alpha of the specular slot, so the power
      // comes from there even when the specular colour comes from the vertex.
      s += fmt("  float power = ff[%u].a;\n", GL_FF_MAT_SPECULAR);
      // The direction to the viewer: from the vertex to the eye, or, for a
      // viewer at infinity, back along the view axis. The eye looks along
      // +z in this view space, so that direction is (0, 0, -1).
      s += k.localViewer ? "  vec3 V = dot(eyeP, eyeP) > 0.0 ? normalize(-eyeP) : vec3(0.0, 0.0, -1.0);\n"
                         : "  vec3 V = vec3(0.0, 0.0, -1.0);\n";
    }
    for (uint32_t i = 0; i < GL_FF_LIGHTS; i++) {
      if (!k.lightType[i]) continue;
      uint32_t b = GL_FF_LIGHT + GL_FF_LIGHT_SLOTS * i;
      // Each light gets its own GLSL block, so L, att and the other names can be declared again
      // for the next one.
      s += "  {\n";
      if (k.lightType[i] == PF_GFX_LIGHT_DIRECTIONAL) {
        // The stored direction points away from the light and has unit length, so its negative is
        // the unit vector towards the light.
        s += fmt("    vec3 L = -ff[%u].xyz;\n    float att = 1.0;\n", b + GL_FF_L_DIRECTION);
      } else {
        s += fmt("    vec3 L = ff[%u].xyz - eyeP;\n    float d = length(L);\n", b + GL_FF_L_POSITION);
        s += fmt("    vec4 at = ff[%u];\n", b + GL_FF_L_ATTEN);
        s += "    float den = at.x + at.y * d + at.z * d * d;\n";
        // With factors 1, 0.1, 0 and range 100, a distance of 10 gives den = 2 and half the light;
        // beyond 100 there is none. A den of zero or less counts as full strength instead of
        // dividing by it.
        s += "    float att = d > at.w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n";
        // L is still zero when the vertex sits on the light, and dividing by d would then fail.
        s += "    if (d > 0.0) L /= d;\n";
        if (k.lightType[i] == PF_GFX_LIGHT_SPOT) {
          // Full inside theta, none outside phi, the falloff curve between.
          s += fmt("    vec4 sp = ff[%u];\n", b + GL_FF_L_SPOT);
          s += fmt("    float rho = dot(-L, ff[%u].xyz);\n", b + GL_FF_L_DIRECTION);
          // sp holds the cosines of the half angles and the falloff. With 0.9, 0.7 and falloff 1,
          // rho = 0.8 gives 0.5. The test sp.x <= sp.y comes before the division, so equal cones
          // give a hard edge and no division by zero.
          s += "    float cone = rho > sp.x ? 1.0 : (rho <= sp.y || sp.x <= sp.y ? 0.0 : pow((rho - sp.y) / (sp.x - sp.y), sp.z));\n";
          s += "    att *= cone;\n";
        }
      }
      // Ambient light is weakened by distance and cone but does not depend on where the normal
      // points.
      s += fmt("    amb += att * ff[%u].rgb;\n", b + GL_FF_L_AMBIENT);
      s += "    float nl = dot(eyeN, L);\n";
      s += fmt("    dif += att * max(nl, 0.0) * ff[%u].rgb;\n", b + GL_FF_L_DIFFUSE);
      if (k.specular) {
        s += "    vec3 H = L + V;\n";
        // H is zero when the light lies exactly opposite the viewer, and it cannot be normalized
        // then.
        s += "    float nh = dot(H, H) > 0.0 ? dot(eyeN, normalize(H)) : 0.0;\n";
        // A surface turned away from the light gets no highlight. Requiring nh > 0 also keeps pow
        // away from bases for which GLSL leaves it undefined.
        s += fmt("    if (nl > 0.0 && nh > 0.0) spe += att * pow(nh, power) * ff[%u].rgb;\n", b + GL_FF_L_SPECULAR);
      }
      s += "  }\n";
    }
    // The light sums affect only the colour; alpha is that of the diffuse source.
    s += "  d0 = clamp(vec4(me.rgb + ma.rgb * amb + md.rgb * dif, md.a), 0.0, 1.0);\n";
    s += k.specular ? "  d1 = clamp(vec4(ms.rgb * spe, ms.a), 0.0, 1.0);\n" : "  d1 = vec4(0.0);\n";
  }
  s += "  vD0 = d0;\n  vD1 = d1;\n";
  // Each stage gets its own output, so two stages may read the same coordinate set with different
  // matrices.
  for (uint32_t st = 0; st < GL_FF_STAGES; st++) {
    uint32_t set = k.stageCoord[st];
    std::string in;
    switch (k.stageGen[st]) {
      case 1: in = "vec4(eyeN, 1.0)"; break;
      case 2: in = "vec4(eyeP, 1.0)"; break;
      // The direction from the eye to the vertex, mirrored at the normal, as used for environment
      // maps.
      case 3: in = "vec4(reflect(normalize(eyeP), eyeN), 1.0)"; break;
      default:
        // A stage may name a set the vertex does not have; aT for it is not declared, so a fixed
        // coordinate takes its place.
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
      // Each stage's texture matrix takes four slots, so stage 2 starts at GL_FF_TEXMAT + 8.
      s += fmt("  vT[%u] = xf(%s, %u);\n", st, in.c_str(), GL_FF_TEXMAT + 4 * st);
    } else {
      s += fmt("  vT[%u] = %s;\n", st, in.c_str());
    }
  }
  // The remaining elements of vT are written too, since an output left unwritten has an undefined
  // value.
  s += "  for (int i = 4; i < 8; i++) vT[i] = vec4(0.0);\n";
  s += "}\n";
  return s;
}

namespace {

// Turns one stage argument into a GLSL expression. The complement is applied before alpha is
// replicated, so both flags together give 1 - a in all components. In the alpha channel the
// replication is applied regardless of the flag.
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
  // The expressions may leave the range 0 to 1; GL_ffFragmentSource clamps the result. In the
  // blends mix(a2, a1, t), a weight of 1 gives the first argument and 0 the second.
  switch (op) {
    case PF_GFX_TOP_SELECTARG1: return "a1";
    case PF_GFX_TOP_SELECTARG2: return "a2";
    case PF_GFX_TOP_MODULATE: return "a1 * a2";
    case PF_GFX_TOP_MODULATE2X: return "2.0 * a1 * a2";
    case PF_GFX_TOP_MODULATE4X: return "4.0 * a1 * a2";
    case PF_GFX_TOP_ADD: return "a1 + a2";
    // The second argument acts as signed around 0.5: 0.75 and 0.25 give 0.5, and 0.75 and 0.5
    // leave 0.75.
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
    // Colours encode vectors by 2c - 1, and the factor 4 stands for the two doublings. Two
    // arguments of (0.5, 0.5, 1) give 4 * 0.25 = 1, written to all four components.
    case PF_GFX_TOP_DOTPRODUCT3: return "vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0))";
    case PF_GFX_TOP_MULTIPLYADD: return "a0 + a1 * a2";
    // Here the third argument, a0, is the weight.
    case PF_GFX_TOP_LERP: return "mix(a2, a1, a0)";
    case 0xFF: return "cur";  // a texture selected where none is bound
    default: return "a1";  // bump mapping and premodulation are not offered: the first argument passes
  }
}

// Gives the condition under which a pixel passes. pfA and pfRef are declared by GL_ffEpilogue just
// before it is used.
const char* compare(uint8_t func) {
  switch (func) {
    case PF_GFX_CMP_NEVER: return "false";
    case PF_GFX_CMP_LESS: return "pfA < pfRef";
    case PF_GFX_CMP_EQUAL: return "pfA == pfRef";
    case PF_GFX_CMP_LESSEQUAL: return "pfA <= pfRef";
    case PF_GFX_CMP_GREATER: return "pfA > pfRef";
    case PF_GFX_CMP_NOTEQUAL: return "pfA != pfRef";
    case PF_GFX_CMP_GREATEREQUAL: return "pfA >= pfRef";
    default: return "true";
  }
}

}  // namespace

// Builds the fragment shader: the stages run in order on the registers cur and tmp, then specular
// is added, then the epilogue applies alpha test and fog.
std::string GL_ffFragmentSource(const GlFfFragmentKey& k) {
  std::string s = "#version 330 core\n";
  s += "in vec4 vD0;\nin vec4 vD1;\nin vec4 vT[8];\nin float vFogZ;\n";
  s += fmt("uniform vec4 ff[%u];\n", GL_FF_SLOTS);
  for (uint32_t st = 0; st < k.stageCount; st++) {
    if (k.stage[st].texture == 1) s += fmt("uniform sampler2D s%u;\n", st);
    if (k.stage[st].texture == 2) s += fmt("uniform samplerCube s%u;\n", st);
  }
  s += "layout(location = 0) out vec4 color;\n";
  // The first stage sees the diffuse colour as the current one, so with no active stage the
  // diffuse colour passes straight on.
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
    // Only the operations in the copy change; arguments are still read from g. For SELECTARG1 with
    // a texture argument and nothing bound, the operation becomes the marker 0xFF, which
    // operation() writes as cur. Colour and alpha are decided separately.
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
    // The colour is finished before a0 to a2 are reused for alpha, and cur is assigned only after
    // both, so the alpha operation still sees the previous stage's result.
    s += "    vec3 rgb = clamp((" + operation(e.colorOp, st) + ").rgb, 0.0, 1.0);\n";
    // With the alpha operation off, the current alpha goes on with the new colour, also when the
    // result goes to tmp.
    s += "    float al = cur.a;\n";
    if (g.alphaOp != PF_GFX_TOP_DISABLE && g.alphaOp != 0) {
      s += "    a0 = " + argument(g.alphaArg[0], st, true) + ";\n";
      s += "    a1 = " + argument(g.alphaArg[1], st, true) + ";\n";
      s += "    a2 = " + argument(g.alphaArg[2], st, true) + ";\n";
      s += "    al = clamp((" + operation(e.alphaOp, st) + ").a, 0.0, 1.0);\n";
    }
    s += std::string("    ") + (g.result == PF_GFX_TA_TEMP ? "tmp" : "cur") + " = vec4(rgb, al);\n  }\n";
  }
  // Specular is added after the last stage, so textures do not tint it, and before fog, so fog
  // covers it. Alpha is untouched.
  if (k.specular) s += "  cur.rgb = clamp(cur.rgb + vD1.rgb, 0.0, 1.0);\n";
  s += GL_ffEpilogue(k);
  s += "  color = cur;\n}\n";
  return s;
}

// Writes the alpha test and fog that end a pixel program. The text works on cur and expects ff and
// vFogZ to be in scope.
std::string GL_ffEpilogue(const GlFfFragmentKey& k) {
  std::string s;
  if (k.alphaFunc) {
    // Alpha is rounded to the 0 to 255 scale of the reference, so equality tests compare whole
    // numbers: 0.5 becomes floor(128.0) = 128.
    s += fmt("  float pfA = floor(cur.a * 255.0 + 0.5);\n  float pfRef = ff[%u].x;\n", GL_FF_ALPHAREF);
    s += std::string("  if (!(") + compare(k.alphaFunc) + ")) discard;\n";
  }
  if (k.fog == GL_FOG_OFF) return s;
  // The fraction of the colour kept: the vertex stage's factor, or table fog
  // on the depth it hands over.
  s += fmt("  vec4 pfFog = ff[%u];\n", GL_FF_FOG);
  switch (k.fog) {
    case GL_FOG_TABLE_LINEAR:
      // Start = end splits at that depth: nearer keeps the colour, beyond is
      // all fog.
      s += "  float pfKeep = pfFog.x != pfFog.y ? clamp((pfFog.y - vFogZ) * pfFog.z, 0.0, 1.0)"
           " : (vFogZ < pfFog.x ? 1.0 : 0.0);\n";
      break;
    // With density 0.01 and depth 100, exp(-1) keeps about 37 percent of the colour.
    case GL_FOG_TABLE_EXP: s += "  float pfKeep = exp(-pfFog.w * vFogZ);\n"; break;
    case GL_FOG_TABLE_EXP2: s += "  float pfKeep = exp(-(pfFog.w * vFogZ) * (pfFog.w * vFogZ));\n"; break;
    default: s += "  float pfKeep = clamp(vFogZ, 0.0, 1.0);\n"; break;
  }
  // Fog blends only the colour; alpha keeps its value for blending. A pfKeep of 0.25 leaves a
  // quarter of the pixel's colour and three quarters fog.
  s += fmt("  cur.rgb = mix(ff[%u].rgb, cur.rgb, pfKeep);\n", GL_FF_FOGCOLOR);
  return s;
}

namespace {

// For row vectors the product applies a first, then b. The local result lets `out` be the same
// matrix as a or b.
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

// Unpacks A8R8G8B8 into r, g, b, a order: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void packed(uint32_t argb, float* out) {
  out[0] = ((argb >> 16) & 0xFF) / 255.0f;
  out[1] = ((argb >> 8) & 0xFF) / 255.0f;
  out[2] = (argb & 0xFF) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

// Some render states carry a float's bits in an integer: 0x3F800000 reads as 1.0. memcpy
// reinterprets them without breaking the aliasing rules.
float bitsFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// The rows of the matrix normals are transformed by (row vectors): the upper
// 3x3 of the inverse transpose of the whole 4x4 matrix. For an affine matrix
// that is the inverse transpose of its 3x3, its cofactors over its
// determinant; a projective one keeps what its 4x4 inverse gives. A singular
// matrix has no inverse: the cofactors alone, the inverse transpose but for
// the division by the determinant, keep the normals of the plane it flattens
// onto.
void normalRows(const PfGfxMatrix& wv, float out[3][4]) {
  const float(*a)[4] = wv.m;
  // The cofactors of the upper 3x3. For a scale of 2, 1, 1 they are 1, 2, 2 on the diagonal, and
  // divided by the determinant 2 they give 0.5, 1, 1.
  float c[3][3] = {
      {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2], a[1][0] * a[2][1] - a[1][1] * a[2][0]},
      {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1]},
      {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2], a[0][0] * a[1][1] - a[0][1] * a[1][0]}};
  // Stays 1 for a singular matrix and for a projective one, whose entries are already divided by
  // their own determinant below.
  float scale = 1.0f;
  if (a[0][3] == 0.0f && a[1][3] == 0.0f && a[2][3] == 0.0f && a[3][3] == 1.0f) {
    float det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    if (det != 0.0f) scale = 1.0f / det;
  } else {
    // The 4x4 inverse through the 2x2 minors of the top and bottom row pairs.
    double m[4][4];
    // The minors are differences of products that can nearly cancel; doubles keep more of their
    // precision.
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) m[i][j] = a[i][j];
    double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1], s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3], s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3], s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3], c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2], c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2], c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det != 0.0) {
      // inv[i][j] for i, j < 3; the normal rows are its transpose.
      double inv[3][3] = {
          {m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3, -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3,
           m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3},
          {-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1, m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1,
           -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1},
          {m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0, -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0,
           m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0}};
      // The swapped indices transpose the inverse. With a zero determinant this step is skipped
      // and the 3x3 cofactors stay in c.
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) c[i][j] = static_cast<float>(inv[j][i] / det);
    }
  }
  // The fourth float of each row is not written; GL_ffUniforms has already zeroed it.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[i][j] = c[i][j] * scale;
}

// A view-space vector: w 1 for positions, 0 for directions.
void toEye(const PfGfxMatrix& view, const PfGfxVector& v, float w, float* out) {
  // Writes three floats and leaves the fourth alone. The w factor decides whether the view's
  // translation row takes part.
  for (int j = 0; j < 3; j++) out[j] = v.x * view.m[0][j] + v.y * view.m[1][j] + v.z * view.m[2][j] + w * view.m[3][j];
}

}  // namespace

// Fills the whole `ff` array from the state. It does not look at a key, so values are written even
// when the current program does not read them.
void GL_ffUniforms(const PfGfxState* s, float out[GL_FF_SLOTS][4]) {
  // Slots of unused lights, and the spot slot of other light types, stay zero.
  std::memset(out, 0, sizeof(float) * 4 * GL_FF_SLOTS);
  const PfGfxMatrix& world = s->transform[PF_gfxTransformSlot(PF_GFX_TS_WORLD)];
  const PfGfxMatrix& view = s->transform[PF_gfxTransformSlot(PF_GFX_TS_VIEW)];
  const PfGfxMatrix& proj = s->transform[PF_gfxTransformSlot(PF_GFX_TS_PROJECTION)];
  PfGfxMatrix wv;
  mul(world, view, &wv);
  std::memcpy(out[GL_FF_WORLDVIEW], wv.m, sizeof wv.m);
  std::memcpy(out[GL_FF_PROJ], proj.m, sizeof proj.m);
  normalRows(wv, &out[GL_FF_NORMAL]);
  for (uint32_t st = 0; st < GL_FF_STAGES; st++)
    std::memcpy(out[GL_FF_TEXMAT + 4 * st], s->transform[PF_gfxTransformSlot(PF_GFX_TS_TEXTURE0 + st)].m,
                sizeof(PfGfxMatrix::m));
  colour(s->material.diffuse, out[GL_FF_MAT_DIFFUSE]);
  colour(s->material.ambient, out[GL_FF_MAT_AMBIENT]);
  colour(s->material.emissive, out[GL_FF_MAT_EMISSIVE]);
  colour(s->material.specular, out[GL_FF_MAT_SPECULAR]);
  // Must follow the colour() call above it, which puts the specular alpha in the same place.
  out[GL_FF_MAT_SPECULAR][3] = s->material.power;
  const uint32_t* rs = s->renderState;
  packed(rs[PF_GFX_RS_AMBIENT], out[GL_FF_AMBIENT]);
  uint32_t n = 0;
  // The same selection and packing as in GL_ffVertexKey; n counts enabled lights, not light
  // indices.
  for (uint32_t i = 0; i < PF_GFX_MAX_LIGHTS && n < GL_FF_LIGHTS; i++) {
    if (!s->lightEnabled[i]) continue;
    const PfGfxLight& l = s->light[i];
    float(*b)[4] = &out[GL_FF_LIGHT + GL_FF_LIGHT_SLOTS * n];
    colour(l.diffuse, b[GL_FF_L_DIFFUSE]);
    colour(l.ambient, b[GL_FF_L_AMBIENT]);
    colour(l.specular, b[GL_FF_L_SPECULAR]);
    // Lights are moved into view space because the vertex text lights there, against eyeP and
    // eyeN.
    toEye(view, l.position, 1.0f, b[GL_FF_L_POSITION]);
    float* d = b[GL_FF_L_DIRECTION];
    toEye(view, l.direction, 0.0f, d);
    // The view matrix may scale, so the length is taken after the transform. A zero direction
    // stays zero.
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0.0f)
      for (int j = 0; j < 3; j++) d[j] /= len;
    b[GL_FF_L_ATTEN][0] = l.attenuation0;
    b[GL_FF_L_ATTEN][1] = l.attenuation1;
    b[GL_FF_L_ATTEN][2] = l.attenuation2;
    b[GL_FF_L_ATTEN][3] = l.range;
    if (l.type == PF_GFX_LIGHT_SPOT) {
      // The angles are full cone angles, hence the halves: a theta of 60 degrees is stored as cos
      // 30, about 0.866. The shader can then compare cosines without an acos per vertex.
      b[GL_FF_L_SPOT][0] = std::cos(l.theta * 0.5f);
      b[GL_FF_L_SPOT][1] = std::cos(l.phi * 0.5f);
      b[GL_FF_L_SPOT][2] = l.falloff;
    }
    n++;
  }
  packed(rs[PF_GFX_RS_TEXTUREFACTOR], out[GL_FF_TFACTOR]);
  for (uint32_t st = 0; st < GL_FF_STAGES; st++) packed(s->stageState[st][PF_GFX_TSS_CONSTANT], out[GL_FF_CONSTANT + st]);
  float start = bitsFloat(rs[PF_GFX_RS_FOGSTART]), end = bitsFloat(rs[PF_GFX_RS_FOGEND]);
  out[GL_FF_FOG][0] = start;
  out[GL_FF_FOG][1] = end;
  // Start = end: vertex fog fogs everything, a factor of 0 on both sides
  // (table fog splits at the start instead, GL_ffEpilogue).
  out[GL_FF_FOG][2] = end != start ? 1.0f / (end - start) : 0.0f;
  out[GL_FF_FOG][3] = bitsFloat(rs[PF_GFX_RS_FOGDENSITY]);
  packed(rs[PF_GFX_RS_FOGCOLOR], out[GL_FF_FOGCOLOR]);
  // The reference stays on the 0 to 255 scale, unlike the colours, to match pfA in GL_ffEpilogue.
  out[GL_FF_ALPHAREF][0] = static_cast<float>(rs[PF_GFX_RS_ALPHAREF] & 0xFF);
}
