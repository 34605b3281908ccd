// The fixed-function pipeline in generated GLSL 330: the device state of a
// draw becomes a vertex key and a fragment key, each key one program text.
// The keys hold only what changes the text; the values (matrices, colours,
// fog range, alpha reference) travel in the uniform array `ff` whose slots are
// listed below. Every vertex program, generated or translated, writes the
// same outputs, so a translated vertex program links with a generated
// fragment program.
//
// Where the two conventions differ, every vertex program turns clip z from
// [0, w] into [-w, w], moves by half a pixel so that pixel centres lie at
// integer coordinates, and flips y: targets are drawn upside down, so that
// row 0 of every target (the back buffer's too) is its top row; the final
// copy to the window flips it once more.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx.h"

enum { GL_FF_STAGES = 4, GL_FF_LIGHTS = 4 };

// Slots of `uniform vec4 ff[GL_FF_SLOTS]`.
enum : uint32_t {
  GL_FF_WORLDVIEW = 0,   // 4 rows: world x view
  GL_FF_PROJ = 4,        // 4 rows
  GL_FF_NORMAL = 8,      // 3 rows: the upper 3x3 of the inverse transpose of world x view
  GL_FF_TEXMAT = 11,     // 4 rows for each of the 4 stages
  GL_FF_MAT_DIFFUSE = 27,
  GL_FF_MAT_AMBIENT = 28,
  GL_FF_MAT_EMISSIVE = 29,
  GL_FF_AMBIENT = 30,    // the global ambient colour
  GL_FF_LIGHT = 31,      // GL_FF_LIGHT_SLOTS for each of 4 lights (GL_FF_L_* below)
  GL_FF_LIGHT_SLOTS = 7,
  GL_FF_TFACTOR = GL_FF_LIGHT + GL_FF_LIGHT_SLOTS * GL_FF_LIGHTS,
  GL_FF_CONSTANT,        // one for each stage
  GL_FF_FOG = GL_FF_CONSTANT + GL_FF_STAGES,  // start, end, 1 / (end - start) (0 when equal), density
  GL_FF_FOGCOLOR,
  GL_FF_ALPHAREF,        // x: the reference 0-255
  GL_FF_MAT_SPECULAR,    // rgb, and the power in a
  GL_FF_SLOTS,
};
// The slots of one light, from GL_FF_LIGHT + GL_FF_LIGHT_SLOTS * n; positions
// and directions in eye space.
enum : uint32_t {
  GL_FF_L_DIFFUSE = 0,
  GL_FF_L_AMBIENT = 1,
  GL_FF_L_SPECULAR = 2,
  GL_FF_L_POSITION = 3,
  GL_FF_L_DIRECTION = 4,  // unit length
  GL_FF_L_ATTEN = 5,      // attenuation 0-2 and range
  GL_FF_L_SPOT = 6,       // cos(theta / 2), cos(phi / 2), falloff
};

// Where a vertex program takes the value it hands the fragment stage for fog
// (`vFogZ`): a factor (1 keeps the colour, 0 is all fog colour) or a depth
// the fragment stage turns into one.
enum : uint8_t {
  GL_FOG_SOURCE_NONE = 0,      // factor 1
  GL_FOG_SOURCE_EYE_Z,         // vertex fog on the eye-space depth
  GL_FOG_SOURCE_EYE_RANGE,     // vertex fog on the distance to the eye
  GL_FOG_SOURCE_SPECULAR,      // pretransformed vertices: the specular alpha is the factor
  GL_FOG_SOURCE_PROGRAM,       // a vertex program's oFog is the factor
  GL_FOG_SOURCE_PROJECTED_Z,   // table fog under an orthogonal projection: z after projection
  GL_FOG_SOURCE_W,             // table fog under a perspective projection: the eye-space w
};
// The fog of a fragment key: none, the interpolated factor, or table fog of a mode.
enum : uint8_t { GL_FOG_OFF = 0, GL_FOG_FACTOR = 1, GL_FOG_TABLE_EXP = 2, GL_FOG_TABLE_EXP2 = 3, GL_FOG_TABLE_LINEAR = 4 };

// Attribute locations by declaration usage.
enum : uint32_t {
  GL_ATTR_POSITION = 0,
  GL_ATTR_BLENDWEIGHT = 1,
  GL_ATTR_BLENDINDICES = 2,
  GL_ATTR_NORMAL = 3,
  GL_ATTR_PSIZE = 4,
  GL_ATTR_COLOR0 = 5,
  GL_ATTR_COLOR1 = 6,
  GL_ATTR_TEXCOORD0 = 7,  // to 14
  GL_ATTR_TANGENT = 15,
  GL_ATTR_COUNT = 16,
};
// The location of a declared input, or -1 for one no program reads.
int32_t GL_attributeOf(uint32_t usage, uint32_t usageIndex);

// Every byte counts in the comparison; make keys with GL_ff*Key, which zero
// them first.
struct GlFfVertexKey {
  uint8_t rhw;  // positions already transformed (POSITIONT)
  uint8_t hasNormal, hasDiffuse, hasSpecular;
  uint8_t texSize[8];  // floats of each coordinate set in the vertex (0: none)
  uint8_t lighting;
  uint8_t lightType[GL_FF_LIGHTS];  // 0 none, else PF_GFX_LIGHT_*
  uint8_t diffuseSource, ambientSource, emissiveSource, specularSource;  // PF_GFX_MCS_*
  uint8_t specular;     // lighting sums the specular term into the specular colour
  uint8_t localViewer;  // the half vector takes the direction to the eye, not the view axis (0, 0, -1)
  uint8_t fogSource;    // GL_FOG_SOURCE_*
  uint8_t fogMode;      // the vertex fog's PF_GFX_FOG_* for the factor sources computed here
  uint8_t normalize;
  uint8_t stageCoord[GL_FF_STAGES];  // the coordinate set a stage reads
  uint8_t stageGen[GL_FF_STAGES];    // coordinate generation (TEXCOORDINDEX >> 16)
  uint8_t stageCount[GL_FF_STAGES];  // transform: 0 none, else 2-4 components through the matrix
};

struct GlFfStageKey {
  uint8_t colorOp, colorArg[3];  // arguments 0, 1, 2
  uint8_t alphaOp, alphaArg[3];
  uint8_t result;    // PF_GFX_TA_CURRENT or PF_GFX_TA_TEMP
  uint8_t texture;   // 0 none, 1 2-D, 2 cube
  uint8_t project;   // 0, or the component (3 or 4) the coordinates are divided by
  uint8_t pad;
};
struct GlFfFragmentKey {
  uint8_t stageCount;  // stages before the first disabled one
  uint8_t alphaFunc;   // PF_GFX_CMP_*, 0 with no alpha test
  uint8_t fog;         // GL_FOG_*
  uint8_t specular;    // the specular colour is added after the stages
  GlFfStageKey stage[GL_FF_STAGES];
};

// The keys of a draw. `textureKind` gives, for each stage, 0 (nothing bound),
// 1 (a 2-D texture) or 2 (a cube texture); `rhw` that the vertices are
// already transformed, whose texture coordinates pass untransformed;
// `program` that a vertex program runs (its fog output is the factor).
void GL_ffVertexKey(const PfGfxState* state, const PfGfxVertexElement* elements, GlFfVertexKey* out);
void GL_ffFragmentKey(const PfGfxState* state, const uint8_t textureKind[GL_FF_STAGES], int rhw, int program,
                      GlFfFragmentKey* out);
// Whether the vertices of a layout are already transformed.
int GL_ffPretransformed(const PfGfxVertexElement* elements);
// The fog source of a draw (`program`: a vertex program runs it).
uint8_t GL_ffFogSource(const PfGfxState* state, int rhw, int program);

// The shared declarations of every vertex program's outputs and the closing
// lines that turn a Direct3D clip position into GL's (`p` in, gl_Position out).
// `pfView[0]` is the viewport (x, y, width, height); `pfView[1].x` the
// constant depth bias, a fraction of the depth range added to z / w; with
// `pfView[1].y` set, the clip distances 0 and 1 hold the unbiased near and
// far planes, for draws that clamp depth instead of clipping it
// (platform/gl/device.cpp).
extern const char* const GL_VS_OUTPUTS;
extern const char* const GL_VS_CLIP_FUNCTION;
// The line that writes `vFogZ` from a fog source, given the names of the
// Direct3D clip position and of the program's fog output.
std::string GL_ffVertexFog(uint8_t source, const char* clip, const char* fogOutput);
// Program texts.
std::string GL_ffVertexSource(const GlFfVertexKey& key);
std::string GL_ffFragmentSource(const GlFfFragmentKey& key);

// The alpha test and fog of a fragment key, applied to `vec4 cur`. Its names
// start with `pf`, which no translated name does.
std::string GL_ffEpilogue(const GlFfFragmentKey& key);

// Fills the uniform array of a draw from its state.
void GL_ffUniforms(const PfGfxState* state, float out[GL_FF_SLOTS][4]);
