/*
 * Draws Direct3D-style calls with OpenGL: resources, shaders, clears, draws, copies and the
 * present all come through the GL_ functions here, with the device passed back in as a handle. A
 * draw attaches its targets, finds or links a program for its shader pair and fixed-function
 * state, then sets uniforms, render states, textures and vertex attributes before issuing the GL
 * call. Render targets hold their top row at row 0, so rectangles are used as given, and the flip
 * to GL's bottom-up window happens in the present. The device remembers attachments, texture units
 * and samplers to skip repeated GL calls, so code that changes those behind its back must
 * invalidate the matching record. Functions that issue GL calls must run on the thread that
 * created the device.
 */
#include "platform/gl/device.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl/ffgen.h"
#include "platform/gl/translate.h"
#include "platform/gfx_image.h"
#include "platform/thread.h"

namespace {

// Counts GL objects across all devices of the process, not one. It is atomic because devices may
// live on different threads and GL_liveObjects reads it without a thread check.
std::atomic<int32_t> g_live{0};

// One GL object behind a front-end resource. Which of the three names is nonzero tells what it is:
// colourOf wants a texture, depthOf a renderbuffer, and vertex and index data use the buffer. All
// three stay 0 for a format that has no texture form, and the functions taking such a handle then
// skip it.
struct GlResource {
  uint32_t type, format, width, height, levels, faces, usage, size;
  GLenum target;  // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP for textures and colour surfaces
  GLuint texture, renderbuffer, buffer;
};

// Holds translated source, not a GL object. Compiling waits until programFor knows the whole pair
// and the draw's fog and alpha-test state, since these are written into the text.
struct GlShader {
  uint32_t id;  // never reused, for the program cache
  GlShaderInfo info;
  std::string text;
};

// Identifies a linked program by its shaders and by the fixed-function state baked into its
// source. Comparison and hashing run over the raw bytes, padding included, so a key must be zeroed
// with memset before its fields are filled; otherwise equal keys could miss each other and link
// duplicates.
struct ProgramKey {
  uint32_t vsId, psId;  // 0: the generated one of the keys below
  GlFfVertexKey vk;
  GlFfFragmentKey fk;
  bool operator==(const ProgramKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
struct ProgramKeyHash {
  // Mixes in every byte of the key by xor and multiply. It reads the same bytes operator==
  // compares, so keys that compare equal hash equally.
  size_t operator()(const ProgramKey& k) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; i++) h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

// A cache entry with its uniform locations looked up once. A location is -1 when the linked
// program has no such uniform, which is why GL_draw tests each before use. A failed build is kept
// as an entry too, so later draws report its log instead of compiling again.
struct GlProgram {
  GLuint program;  // 0 when it failed to build, with the compiler's log
  GLint ff, view, c, pc;
  GLint sampler[8];
  uint32_t constCount, psConstCount;
  std::string log;
};

// Component counts, types and normalisation of declaration types.
struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};
// Translates a declaration type into VertexAttribPointer arguments. The N types are normalised, so
// a UBYTE4N byte of 255 reaches the shader as 1.0 while the same byte in UBYTE4 arrives as 255.0.
// False for an unlisted type makes GL_draw skip the element.
bool attribFormat(uint8_t type, AttribFormat* out) {
  switch (type) {
    case PF_GFX_DECLTYPE_FLOAT1: *out = {1, GL_FLOAT, GL_FALSE}; return true;
    case PF_GFX_DECLTYPE_FLOAT2: *out = {2, GL_FLOAT, GL_FALSE}; return true;
    case PF_GFX_DECLTYPE_FLOAT3: *out = {3, GL_FLOAT, GL_FALSE}; return true;
    case PF_GFX_DECLTYPE_FLOAT4: *out = {4, GL_FLOAT, GL_FALSE}; return true;
    // GL_BGRA in place of a count tells GL that the bytes lie in the order blue, green, red,
    // alpha, so the shader sees them as red, green, blue, alpha.
    case PF_GFX_DECLTYPE_D3DCOLOR: *out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case PF_GFX_DECLTYPE_UBYTE4: *out = {4, GL_UNSIGNED_BYTE, GL_FALSE}; return true;
    case PF_GFX_DECLTYPE_SHORT2: *out = {2, GL_SHORT, GL_FALSE}; return true;
    case PF_GFX_DECLTYPE_SHORT4: *out = {4, GL_SHORT, GL_FALSE}; return true;
    case PF_GFX_DECLTYPE_UBYTE4N: *out = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case PF_GFX_DECLTYPE_SHORT2N: *out = {2, GL_SHORT, GL_TRUE}; return true;
    case PF_GFX_DECLTYPE_SHORT4N: *out = {4, GL_SHORT, GL_TRUE}; return true;
    case PF_GFX_DECLTYPE_USHORT2N: *out = {2, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    case PF_GFX_DECLTYPE_USHORT4N: *out = {4, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    case PF_GFX_DECLTYPE_FLOAT16_2: *out = {2, GL_HALF_FLOAT, GL_FALSE}; return true;
    case PF_GFX_DECLTYPE_FLOAT16_4: *out = {4, GL_HALF_FLOAT, GL_FALSE}; return true;
    default: return false;
  }
}

// How a colour format is held. The block formats are held decoded, as
// 8-bit BGRA, by the platform's block decoding (the headless device's too):
// a software rasterizer would decode a block at every texel fetch, four to
// eight of them for each filtered sample, while a decoded texture costs
// only memory. The rasterizer's own decoding rounded the colours between
// the two end colours of a block the other way at times (one step of 255).
struct TexFormat {
  GLint internal;
  GLenum format, type;
  GLint swizzle[4];  // 0: as is
  int compressed;    // uploads come as 4x4 blocks, decoded into the texture
  uint32_t bytes;    // per pixel, or per 4x4 block
};
// Fills in how a format is stored and uploaded, starting from an identity swizzle that some cases
// override. GL_createResource and GL_upload both ask here, so the storage and later uploads agree.
// False means no texture is made for the format.
bool texFormat(uint32_t f, TexFormat* out) {
  const GLint keep[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  *out = {};
  std::memcpy(out->swizzle, keep, sizeof keep);
  switch (f) {
    case PF_GFX_FMT_A8R8G8B8: out->internal = GL_RGBA8, out->format = GL_BGRA, out->type = GL_UNSIGNED_BYTE, out->bytes = 4; return true;
    case PF_GFX_FMT_X8R8G8B8:
      out->internal = GL_RGBA8, out->format = GL_BGRA, out->type = GL_UNSIGNED_BYTE, out->bytes = 4;
      // The fourth byte of an X format carries no alpha, so sampling reads a constant 1 instead of
      // whatever the upload left there.
      out->swizzle[3] = GL_ONE;
      return true;
    case PF_GFX_FMT_R5G6B5: out->internal = GL_RGB565, out->format = GL_RGB, out->type = GL_UNSIGNED_SHORT_5_6_5, out->bytes = 2; return true;
    case PF_GFX_FMT_X1R5G5B5:
      out->internal = GL_RGB5_A1, out->format = GL_BGRA, out->type = GL_UNSIGNED_SHORT_1_5_5_5_REV, out->bytes = 2;
      out->swizzle[3] = GL_ONE;
      return true;
    case PF_GFX_FMT_A1R5G5B5: out->internal = GL_RGB5_A1, out->format = GL_BGRA, out->type = GL_UNSIGNED_SHORT_1_5_5_5_REV, out->bytes = 2; return true;
    case PF_GFX_FMT_A4R4G4B4: out->internal = GL_RGBA4, out->format = GL_BGRA, out->type = GL_UNSIGNED_SHORT_4_4_4_4_REV, out->bytes = 2; return true;
    case PF_GFX_FMT_A8: {
      out->internal = GL_R8, out->format = GL_RED, out->type = GL_UNSIGNED_BYTE, out->bytes = 1;
      // One channel is stored as red and moved to alpha by the swizzle; the colour reads as black.
      const GLint s[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
      std::memcpy(out->swizzle, s, sizeof s);
      return true;
    }
    case PF_GFX_FMT_L8: {
      out->internal = GL_R8, out->format = GL_RED, out->type = GL_UNSIGNED_BYTE, out->bytes = 1;
      const GLint s[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
      std::memcpy(out->swizzle, s, sizeof s);
      return true;
    }
    case PF_GFX_FMT_A8L8: {
      out->internal = GL_RG8, out->format = GL_RG, out->type = GL_UNSIGNED_BYTE, out->bytes = 2;
      // The low byte, luminance, is stored as red and spread over the three colours; the high
      // byte, stored as green, becomes alpha.
      const GLint s[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
      std::memcpy(out->swizzle, s, sizeof s);
      return true;
    }
    case PF_GFX_FMT_DXT1:
    case PF_GFX_FMT_DXT3:
    case PF_GFX_FMT_DXT5:
      out->internal = GL_RGBA8, out->format = GL_BGRA, out->type = GL_UNSIGNED_BYTE, out->compressed = 1;
      // Here the size is that of a block, not a pixel: 8 bytes for DXT1 and 16 for the others.
      // GL_upload steps through the source by it.
      out->bytes = f == PF_GFX_FMT_DXT1 ? 8 : 16;
      return true;
    default: return false;
  }
}

// Formats not listed get a packed depth and stencil buffer. The formats hasStencil accepts must
// keep landing in that default, or bindTargets would attach a renderbuffer without stencil bits as
// the stencil attachment.
GLenum depthInternal(uint32_t f) {
  switch (f) {
    case PF_GFX_FMT_D16:
    case PF_GFX_FMT_D16_LOCKABLE: return GL_DEPTH_COMPONENT16;
    case PF_GFX_FMT_D32: return GL_DEPTH_COMPONENT32;
    case PF_GFX_FMT_D24X8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH24_STENCIL8;
  }
}
bool hasStencil(uint32_t f) { return f == PF_GFX_FMT_D24S8 || f == PF_GFX_FMT_D24X4S4 || f == PF_GFX_FMT_D15S1; }

// Unknown values pass every test, so a bad state draws too much rather than nothing.
GLenum compareFunc(uint32_t f) {
  switch (f) {
    case PF_GFX_CMP_NEVER: return GL_NEVER;
    case PF_GFX_CMP_LESS: return GL_LESS;
    case PF_GFX_CMP_EQUAL: return GL_EQUAL;
    case PF_GFX_CMP_LESSEQUAL: return GL_LEQUAL;
    case PF_GFX_CMP_GREATER: return GL_GREATER;
    case PF_GFX_CMP_NOTEQUAL: return GL_NOTEQUAL;
    case PF_GFX_CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The two BOTH values stand for a pair of factors. applyRenderStates splits them when they arrive
// as the colour source factor; the cases here cover them as a destination or separate alpha
// factor, where they mean a single factor.
GLenum blendFactor(uint32_t b) {
  switch (b) {
    case PF_GFX_BLEND_ZERO: return GL_ZERO;
    case PF_GFX_BLEND_ONE: return GL_ONE;
    case PF_GFX_BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case PF_GFX_BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case PF_GFX_BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case PF_GFX_BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case PF_GFX_BLEND_DESTALPHA: return GL_DST_ALPHA;
    case PF_GFX_BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case PF_GFX_BLEND_DESTCOLOR: return GL_DST_COLOR;
    case PF_GFX_BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case PF_GFX_BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case PF_GFX_BLEND_BOTHSRCALPHA: return GL_SRC_ALPHA;
    case PF_GFX_BLEND_BOTHINVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case PF_GFX_BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case PF_GFX_BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum blendOp(uint32_t op) {
  switch (op) {
    case PF_GFX_BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case PF_GFX_BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case PF_GFX_BLENDOP_MIN: return GL_MIN;
    case PF_GFX_BLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Values outside 2 to 8 leave the stencil value alone.
GLenum stencilOp(uint32_t op) {
  switch (op) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum addressMode(uint32_t a) {
  switch (a) {
    case PF_GFX_TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case PF_GFX_TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case PF_GFX_TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case PF_GFX_TADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

// Some render states carry a float in their 32 bits. Copying the bits recovers it: 0x3F800000
// gives 1.0, where a numeric cast would give about 1.07 billion.
float bitsFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// Builds its corners from the vertex number, so no vertex buffer is needed. Vertices 0 to 3 come
// out at (-1,-1), (3,-1), (-1,3) and (3,3); the first triangle of the strip already covers the
// whole viewport, and clipping drops the rest.
const char* const kBlitVs =
    "#version 330 core\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
// The back buffer, whose row 0 is its top, to the picture's place in the
// window (size.xy its size, size.zw its lower left corner), whose row 0 is
// its bottom, through the gamma ramp.
const char* const kBlitFs =
    "#version 330 core\n"
    "uniform sampler2D image;\n"
    "uniform sampler2D ramp;\n"
    "uniform vec4 size;\n"
    "layout(location = 0) out vec4 color;\n"
    "void main() {\n"
    "  vec2 uv = vec2((gl_FragCoord.x - size.z) / size.x, 1.0 - (gl_FragCoord.y - size.w) / size.y);\n"
    "  vec3 c = texture(image, uv).rgb;\n"
    "  vec3 i = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;\n"
    "  color = vec4(texture(ramp, vec2(i.r, 0.5)).r, texture(ramp, vec2(i.g, 0.5)).g, texture(ramp, vec2(i.b, 0.5)).b, 1.0);\n"
    "}\n";

}  // namespace

// The state of one GL context's device. Creation zeroes all of it, so the validity flags start out
// saying that nothing is known, and the first draw sets everything. Cached pointers to bound
// targets are not owned here.
struct GlDevice {
  PfGl gl;
  GlHost host;
  uint64_t thread;
  GlCounters counters;
  GLuint fbo, vao, streamBuffer, blitVao, rampTexture, blitProgram;
  GLuint presentFbo;  // reads the back buffer for the present's plain copy
  int rampIdentity;   // the gamma ramp leaves every value as it is
  GLint windowAlpha;  // the window's alpha bits (0: it reads opaque whatever is drawn)
  GLuint blitSampler;  // the present's: linear, held at the picture's edges
  GLint blitImage, blitRamp, blitSize;
  GLuint sampler[8];
  // The sampler states last sent to each GL sampler object, meaningful only while samplerValid is
  // set for that stage. They belong to the sampler objects, not the units, so forgetUnits leaves
  // them alone.
  uint32_t samplerState[8][PF_GFX_SAMP_COUNT];
  int samplerValid[8];
  // What each texture unit holds, so that a draw binds only what changed;
  // anything else that binds textures forgets it.
  GLuint unitTexture[8];
  // Kept beside the name so that a unit whose texture moves between 2D and cube is bound again. 0
  // matches neither target, which is how forgetUnits forces the next bind.
  GLenum unitTarget[8];
  int unitSampler[8];
  // The resources attached to fbo, compared by address in bindTargets. They count only while
  // fboValid is set, and GL_destroyResource must clear them, because a new resource could be
  // allocated at the address of a deleted one.
  GlResource* boundColour;
  GlResource* boundDepth;
  int fboValid;
  uint32_t nextShaderId;
  // Pointers to entries survive rehashing of an unordered_map, so the one programFor returns stays
  // good until its entry is erased by GL_destroyShader or GL_deviceDestroy.
  std::unordered_map<ProgramKey, GlProgram, ProgramKeyHash> programs;
  char renderer[128];
  int keepPresented;
  int skipPresent;
  std::vector<uint8_t> presented;
  int32_t presentedW, presentedH;
};

namespace {

// The device is used from the thread that made it; anything else is a fault
// of the caller that would corrupt the context.
void ownThread(const GlDevice* d, const char* where) {
  if (PF_threadCurrentId() == d->thread) return;
  std::fprintf(stderr, "%s:%d: the graphics device was used from another thread (%s)\n", __FILE__, __LINE__, where);
  std::fflush(stderr);
  std::abort();
}

// Must run before any code that binds textures or samplers outside GL_draw. Without it, a draw
// could take a unit as already holding its texture and sample the one an upload or the present
// left there.
void forgetUnits(GlDevice* d) {
  std::memset(d->unitTexture, 0, sizeof d->unitTexture);
  std::memset(d->unitTarget, 0, sizeof d->unitTarget);
  std::memset(d->unitSampler, 0, sizeof d->unitSampler);
}

// The present's draw: the back buffer through the gamma ramp into its place
// `at` in a window h pixels high (framebuffer 0 bound, its states set).
void drawPresent(GlDevice* d, const GlResource* bb, const PfRect& at, int32_t h) {
  const PfGl& gl = d->gl;
  // GL measures from the window's bottom while the rectangle measures from its top. In a window
  // 600 high, a picture from top 75 to bottom 525 gets a viewport starting at 600 - 525 = 75 and
  // 450 high.
  gl.Viewport(at.left, h - at.bottom, at.right - at.left, at.bottom - at.top);
  gl.UseProgram(d->blitProgram);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, bb->texture);
  gl.BindSampler(0, d->blitSampler);
  gl.ActiveTexture(GL_TEXTURE1);
  gl.BindTexture(GL_TEXTURE_2D, d->rampTexture);
  // Without a sampler object, the ramp's own texture parameters apply: nearest filtering, so
  // neighbouring ramp entries are not blended.
  gl.BindSampler(1, 0);
  gl.Uniform1i(d->blitImage, 0);
  gl.Uniform1i(d->blitRamp, 1);
  float size[4] = {static_cast<float>(at.right - at.left), static_cast<float>(at.bottom - at.top),
                   static_cast<float>(at.left), static_cast<float>(h - at.bottom)};
  gl.Uniform4fv(d->blitSize, 1, size);
  gl.BindVertexArray(d->blitVao);
  gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // GL_draw's attributes live in the device's own vertex array, so it is put back once the
  // present's empty one has served.
  gl.BindVertexArray(d->vao);
}

void countMade(int n = 1) { g_live.fetch_add(n); }
void countGone(int n = 1) { g_live.fetch_sub(n); }

// Returns a shader the caller must delete and count as gone, or 0 with the compiler's message in
// log when one is given. A failed shader is deleted here, so the live count stays balanced on both
// paths.
GLuint compile(GlDevice* d, GLenum kind, const std::string& text, std::string* log) {
  const PfGl& gl = d->gl;
  GLuint s = gl.CreateShader(kind);
  countMade();
  const char* src = text.c_str();
  gl.ShaderSource(s, 1, &src, nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    gl.GetShaderInfoLog(s, sizeof buf, nullptr, buf);
    if (log) *log = buf;
    gl.DeleteShader(s);
    countGone();
    return 0;
  }
  return s;
}

// Builds a program from two sources; on failure it returns 0, with the log of the first step that
// failed, and leaves no GL object behind.
GLuint link(GlDevice* d, const std::string& vs, const std::string& fs, std::string* log) {
  const PfGl& gl = d->gl;
  GLuint v = compile(d, GL_VERTEX_SHADER, vs, log);
  if (!v) return 0;
  GLuint f = compile(d, GL_FRAGMENT_SHADER, fs, log);
  if (!f) {
    gl.DeleteShader(v);
    countGone();
    return 0;
  }
  GLuint p = gl.CreateProgram();
  countMade();
  gl.AttachShader(p, v);
  gl.AttachShader(p, f);
  gl.LinkProgram(p);
  // Deleting attached shaders merely marks them; GL keeps them until the program itself goes. So
  // one deletion of the program later frees everything.
  gl.DeleteShader(v);
  gl.DeleteShader(f);
  countGone(2);
  GLint ok = 0;
  gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
  // Counts link attempts, failed ones included.
  d->counters.programsLinked++;
  if (!ok) {
    char buf[2048];
    gl.GetProgramInfoLog(p, sizeof buf, nullptr, buf);
    if (log) *log = buf;
    gl.DeleteProgram(p);
    countGone();
    return 0;
  }
  return p;
}

// Does nothing for an entry that failed to build, since it holds no GL program and was already
// taken off the live count.
void deleteProgram(GlDevice* d, GlProgram& p) {
  if (!p.program) return;
  d->gl.DeleteProgram(p.program);
  countGone();
  p.program = 0;
}

// Attaches a colour and a depth target to the device's framebuffer, touching only what differs
// from last time. Either may be null, which detaches it. It also sets boundDepth, which depthBias
// and applyRenderStates read, so it must run before them.
void bindTargets(GlDevice* d, GlResource* colour, GlResource* depth) {
  const PfGl& gl = d->gl;
  // Bound even when the attachments are unchanged, because the present leaves the window's
  // framebuffer bound.
  gl.BindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  if (d->fboValid && colour == d->boundColour && depth == d->boundDepth) return;
  if (colour != d->boundColour || !d->fboValid) {
    // A cube texture is drawn into through its first face.
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                            colour && colour->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D,
                            colour ? colour->texture : 0, 0);
  }
  if (depth != d->boundDepth || !d->fboValid) {
    GLuint rb = depth ? depth->renderbuffer : 0;
    bool stencil = depth && hasStencil(depth->format);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    // One renderbuffer serves both attachments when its format has stencil. Otherwise the stencil
    // point is emptied, so that none lingers from the target before.
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? rb : 0);
  }
  d->boundColour = colour;
  d->boundDepth = depth;
  d->fboValid = 1;
}

// Gives null for a null handle and for a resource without a texture, such as a depth surface, so
// callers need a single test.
GlResource* colourOf(void* handle) {
  GlResource* r = static_cast<GlResource*>(handle);
  return r && r->texture ? r : nullptr;
}
GlResource* depthOf(void* handle) {
  GlResource* r = static_cast<GlResource*>(handle);
  return r && r->renderbuffer ? r : nullptr;
}

// Turns a primitive count into a vertex count. Lists need a full set for each primitive, so 4
// triangles take 12 vertices; strips and fans share vertices, so the same 4 take 4 + 2 = 6. For an
// indexed draw the result is the number of indices.
uint32_t vertexCount(uint32_t type, uint32_t primitives) {
  switch (type) {
    case PF_GFX_PT_POINTLIST: return primitives;
    case PF_GFX_PT_LINELIST: return primitives * 2;
    case PF_GFX_PT_LINESTRIP: return primitives + 1;
    case PF_GFX_PT_TRIANGLELIST: return primitives * 3;
    default: return primitives + 2;
  }
}
GLenum primitiveMode(uint32_t type) {
  switch (type) {
    case PF_GFX_PT_POINTLIST: return GL_POINTS;
    case PF_GFX_PT_LINELIST: return GL_LINES;
    case PF_GFX_PT_LINESTRIP: return GL_LINE_STRIP;
    case PF_GFX_PT_TRIANGLELIST: return GL_TRIANGLES;
    case PF_GFX_PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

// Puts `with` where a program text holds `mark`.
void fillMark(std::string* text, const char* mark, const std::string& with) {
  // Replaces the first occurrence alone; a text without the mark is left as it is.
  size_t at = text->find(mark);
  if (at != std::string::npos) text->replace(at, std::strlen(mark), with);
}

// The program of a draw, from the cache or built now.
GlProgram* programFor(GlDevice* d, const PfGfxDrawCall* call, const GlShader* vs, const GlShader* ps) {
  const PfGfxState* s = call->state;
  ProgramKey key;
  // Clears the padding and any field the branches below don't set, as the bytewise comparison of
  // keys needs.
  std::memset(&key, 0, sizeof key);
  key.vsId = vs ? vs->id : 0;
  key.psId = ps ? ps->id : 0;
  int rhw = GL_ffPretransformed(call->elements);
  if (!vs) {
    GL_ffVertexKey(s, call->elements, &key.vk);
  } else {
    // A vertex program still hands over the draw's fog value.
    key.vk.fogSource = GL_ffFogSource(s, 0, 1);
  }
  if (!ps) {
    // Per stage: 0 for no texture, 1 for 2D and 2 for a cube. The kind is part of the key, so the
    // same stage state with another kind of texture gets a program of its own.
    uint8_t kinds[GL_FF_STAGES] = {};
    for (uint32_t st = 0; st < GL_FF_STAGES; st++) {
      GlResource* t = static_cast<GlResource*>(PF_gfxBackendHandle(s->texture[st]));
      if (t && t->texture) kinds[st] = t->target == GL_TEXTURE_CUBE_MAP ? 2 : 1;
    }
    GL_ffFragmentKey(s, kinds, rhw, vs != nullptr, &key.fk);
  } else {
    // A pixel program still takes the draw's alpha test and fog.
    uint8_t none[GL_FF_STAGES] = {};
    GL_ffFragmentKey(s, none, rhw, vs != nullptr, &key.fk);
    // The pixel program replaces the texture stages, so their state is wiped from the key.
    // Otherwise draws differing just in stage settings would link identical programs over again.
    std::memset(key.fk.stage, 0, sizeof key.fk.stage);
    key.fk.stageCount = 0;
    key.fk.specular = 0;
  }
  auto it = d->programs.find(key);
  // May return an entry whose program is 0; the caller has to test it before drawing.
  if (it != d->programs.end()) return &it->second;
  std::string vsText = vs ? vs->text : GL_ffVertexSource(key.vk);
  std::string fsText = ps ? ps->text : GL_ffFragmentSource(key.fk);
  // The application's texts leave marked places for what the draw state decides. They are filled
  // in a copy, so the stored shader text can serve other fog or alpha-test states.
  if (vs) fillMark(&vsText, GL_VS_FOG_MARK, GL_ffVertexFog(key.vk.fogSource, "oPos", "oFog"));
  if (ps) fillMark(&fsText, GL_PS_EPILOGUE_MARK, GL_ffEpilogue(key.fk));
  GlProgram p = {};
  p.program = link(d, vsText, fsText, &p.log);
  if (!p.program) {
    std::fprintf(stderr, "graphics: a program failed to build: %s\n", p.log.c_str());
  } else {
    const PfGl& gl = d->gl;
    p.ff = gl.GetUniformLocation(p.program, "ff");
    p.view = gl.GetUniformLocation(p.program, "pfView");
    p.c = gl.GetUniformLocation(p.program, "c");
    p.pc = gl.GetUniformLocation(p.program, "pc");
    // Sampler uniforms are set on the program in use, so it must be current here. The assignment
    // of sampler s0 to unit 0, s1 to unit 1 and so on is kept by the program and not repeated at
    // each draw.
    gl.UseProgram(p.program);
    for (uint32_t i = 0; i < 8; i++) {
      char name[8];
      std::snprintf(name, sizeof name, "s%u", i);
      p.sampler[i] = gl.GetUniformLocation(p.program, name);
      if (p.sampler[i] >= 0) gl.Uniform1i(p.sampler[i], static_cast<GLint>(i));
    }
    p.constCount = vs ? vs->info.constCount : 0;
    p.psConstCount = ps ? ps->info.constCount : 0;
  }
  return &d->programs.emplace(key, p).first->second;
}

// Brings a stage's sampler object up to date, skipping all GL calls when the states match those
// last sent. Stage i uses sampler object i, whichever texture is bound.
void applySampler(GlDevice* d, uint32_t stage, const uint32_t* ss) {
  if (d->samplerValid[stage] && std::memcmp(d->samplerState[stage], ss, sizeof d->samplerState[stage]) == 0) return;
  const PfGl& gl = d->gl;
  GLuint smp = d->sampler[stage];
  gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressMode(ss[PF_GFX_SAMP_ADDRESSU])));
  gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressMode(ss[PF_GFX_SAMP_ADDRESSV])));
  gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_R, static_cast<GLint>(addressMode(ss[PF_GFX_SAMP_ADDRESSW])));
  uint32_t mag = ss[PF_GFX_SAMP_MAGFILTER], min = ss[PF_GFX_SAMP_MINFILTER], mip = ss[PF_GFX_SAMP_MIPFILTER];
  // Only point filtering selects nearest; any other magnification filter is treated as linear.
  gl.SamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, mag == PF_GFX_TEXF_POINT ? GL_NEAREST : GL_LINEAR);
  GLint minf;
  bool linear = min != PF_GFX_TEXF_POINT;
  // GL folds the minification and mipmap filters into one value. Linear minification with point
  // mipmaps becomes GL_LINEAR_MIPMAP_NEAREST, and with no mipmap filter the lower levels are never
  // read.
  if (mip == PF_GFX_TEXF_NONE) minf = linear ? GL_LINEAR : GL_NEAREST;
  else if (mip == PF_GFX_TEXF_POINT) minf = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else minf = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  gl.SamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minf);
  float border[4];
  // The border colour is packed as alpha, red, green, blue from the top byte down. 0x80FF0000
  // becomes red 1.0, green and blue 0, alpha 128/255, about 0.5.
  uint32_t b = ss[PF_GFX_SAMP_BORDERCOLOR];
  border[0] = ((b >> 16) & 0xFF) / 255.0f;
  border[1] = ((b >> 8) & 0xFF) / 255.0f;
  border[2] = (b & 0xFF) / 255.0f;
  border[3] = (b >> 24) / 255.0f;
  gl.SamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
  std::memcpy(d->samplerState[stage], ss, sizeof d->samplerState[stage]);
  d->samplerValid[stage] = 1;
}

// The constant depth bias a draw applies: a fraction of the depth range,
// only where depth is tested.
float depthBias(const GlDevice* d, const PfGfxState* s) {
  // Reads boundDepth, so the draw's targets must be bound first. GL_draw and applyRenderStates
  // both call it, and must get the same value: one passes it to the shader and switches the clip
  // planes off, the other switches them on.
  return s->renderState[PF_GFX_RS_ZENABLE] && d->boundDepth ? bitsFloat(s->renderState[PF_GFX_RS_DEPTHBIAS]) : 0.0f;
}

// Sets the GL states afresh for each draw, without a cache, because clears, copies and the present
// change several of them. bindTargets must have run, as depth and stencil work is switched off
// when no suitable buffer is attached.
void applyRenderStates(GlDevice* d, const PfGfxState* s, int rhw) {
  const PfGl& gl = d->gl;
  const uint32_t* rs = s->renderState;
  const PfGfxViewport& v = s->viewport;
  gl.Viewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
  gl.DepthRange(v.minZ, v.maxZ);
  if (rs[PF_GFX_RS_ZENABLE] && d->boundDepth) {
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(compareFunc(rs[PF_GFX_RS_ZFUNC]));
  } else {
    gl.Disable(GL_DEPTH_TEST);
  }
  // Writes need an attached depth buffer but do not depend on ZENABLE here; with the test disabled
  // GL writes no depth either way.
  gl.DepthMask(rs[PF_GFX_RS_ZWRITEENABLE] && d->boundDepth ? GL_TRUE : GL_FALSE);
  // Targets are drawn upside down, which turns the windings round too.
  uint32_t cull = rs[PF_GFX_RS_CULLMODE];
  // A triangle clockwise on the screen reaches GL counterclockwise because of the flip, so GL's
  // front faces are the clockwise ones. Culling CCW then means culling GL's back faces. Any other
  // mode draws both sides.
  if (cull == PF_GFX_CULL_CW || cull == PF_GFX_CULL_CCW) {
    gl.Enable(GL_CULL_FACE);
    gl.FrontFace(GL_CCW);
    gl.CullFace(cull == PF_GFX_CULL_CCW ? GL_BACK : GL_FRONT);
  } else {
    gl.Disable(GL_CULL_FACE);
  }
  if (rs[PF_GFX_RS_ALPHABLENDENABLE]) {
    gl.Enable(GL_BLEND);
    uint32_t src = rs[PF_GFX_RS_SRCBLEND], dst = rs[PF_GFX_RS_DESTBLEND];
    // A BOTH source factor overrides the destination too. The first line's result cannot trigger
    // the second, so their order doesn't matter.
    if (src == PF_GFX_BLEND_BOTHSRCALPHA) src = PF_GFX_BLEND_SRCALPHA, dst = PF_GFX_BLEND_INVSRCALPHA;
    if (src == PF_GFX_BLEND_BOTHINVSRCALPHA) src = PF_GFX_BLEND_INVSRCALPHA, dst = PF_GFX_BLEND_SRCALPHA;
    // Alpha follows the colour factors and operation, after the pairs above are resolved, unless
    // separate alpha blending replaces all three.
    uint32_t srcA = src, dstA = dst, opA = rs[PF_GFX_RS_BLENDOP];
    if (rs[PF_GFX_RS_SEPARATEALPHABLENDENABLE]) {
      srcA = rs[PF_GFX_RS_SRCBLENDALPHA];
      dstA = rs[PF_GFX_RS_DESTBLENDALPHA];
      opA = rs[PF_GFX_RS_BLENDOPALPHA];
    }
    gl.BlendFuncSeparate(blendFactor(src), blendFactor(dst), blendFactor(srcA), blendFactor(dstA));
    gl.BlendEquationSeparate(blendOp(rs[PF_GFX_RS_BLENDOP]), blendOp(opA));
    uint32_t f = rs[PF_GFX_RS_BLENDFACTOR];
    gl.BlendColor(((f >> 16) & 0xFF) / 255.0f, ((f >> 8) & 0xFF) / 255.0f, (f & 0xFF) / 255.0f, (f >> 24) / 255.0f);
  } else {
    gl.Disable(GL_BLEND);
  }
  uint32_t mask = rs[PF_GFX_RS_COLORWRITEENABLE];
  // Bits 1, 2, 4 and 8 enable red, green, blue and alpha; a mask of 7 therefore leaves the
  // target's alpha untouched.
  gl.ColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
               mask & 8 ? GL_TRUE : GL_FALSE);
  // Needs stencil bits in the attached buffer as well as the state; without them the test is off
  // and fragments pass.
  if (rs[PF_GFX_RS_STENCILENABLE] && d->boundDepth && hasStencil(d->boundDepth->format)) {
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFuncSeparate(GL_FRONT_AND_BACK, compareFunc(rs[PF_GFX_RS_STENCILFUNC]),
                           static_cast<GLint>(rs[PF_GFX_RS_STENCILREF]), rs[PF_GFX_RS_STENCILMASK]);
    gl.StencilOpSeparate(GL_FRONT_AND_BACK, stencilOp(rs[PF_GFX_RS_STENCILFAIL]), stencilOp(rs[PF_GFX_RS_STENCILZFAIL]),
                         stencilOp(rs[PF_GFX_RS_STENCILPASS]));
    gl.StencilMask(rs[PF_GFX_RS_STENCILWRITEMASK]);
  } else {
    gl.Disable(GL_STENCIL_TEST);
  }
  // The constant depth bias moves z in the vertex stage (pfView[1].x), the
  // same fraction of the range on every depth format; the slope-scaled one
  // is GL's polygon offset factor, which is in the same units (depth per
  // pixel). A biased draw is clipped at its unbiased near and far planes and
  // its biased depth clamped to the range; pretransformed vertices drawn
  // without depth are not clipped by their z at all.
  bool depthOn = rs[PF_GFX_RS_ZENABLE] && d->boundDepth;
  float slope = depthOn ? bitsFloat(rs[PF_GFX_RS_SLOPESCALEDEPTHBIAS]) : 0.0f;
  if (slope != 0.0f) {
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(slope, 0.0f);
  } else {
    gl.Disable(GL_POLYGON_OFFSET_FILL);
  }
  bool biased = depthBias(d, s) != 0.0f;
  // Depth clamping, enabled below for such draws, turns off GL's own near and far clipping; these
  // two planes stand in for it. GL_draw disables them after drawing, so there is no branch for it
  // here.
  if (biased) {
    gl.Enable(GL_CLIP_DISTANCE0);
    gl.Enable(GL_CLIP_DISTANCE1);
  }
  if (biased || (rhw && !depthOn)) {
    gl.Enable(GL_DEPTH_CLAMP);
  } else {
    gl.Disable(GL_DEPTH_CLAMP);
  }
  // The device keeps no scissor rectangle: the test stays off.
  gl.Disable(GL_SCISSOR_TEST);
}

}  // namespace

// Needs the GL context current on the calling thread, which becomes the device's thread. The
// function table and host are copied, so the caller's structures need not outlive the call. On
// failure it returns null with a message in error.
GlDevice* GL_deviceCreate(const PfGl* gl, const GlHost* host, char* error, uint32_t errorSize) {
  GlDevice* d = new (std::nothrow) GlDevice();
  if (!d) {
    std::snprintf(error, errorSize, "out of memory");
    return nullptr;
  }
  d->gl = *gl;
  d->host = *host;
  d->thread = PF_threadCurrentId();
  // Starts at 1 because an id of 0 in a program key means that the stage is generated.
  d->nextShaderId = 1;
  const char* r = reinterpret_cast<const char*>(gl->GetString(GL_RENDERER));
  std::snprintf(d->renderer, sizeof d->renderer, "%s", r ? r : "");
  gl->GenFramebuffers(1, &d->fbo);
  gl->GenVertexArrays(1, &d->vao);
  gl->GenVertexArrays(1, &d->blitVao);
  gl->GenBuffers(1, &d->streamBuffer);
  gl->GenSamplers(8, d->sampler);
  gl->GenTextures(1, &d->rampTexture);
  gl->GenSamplers(1, &d->blitSampler);
  gl->GenFramebuffers(1, &d->presentFbo);
  countMade(8 + 8);
  gl->SamplerParameteri(d->blitSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->SamplerParameteri(d->blitSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->SamplerParameteri(d->blitSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->SamplerParameteri(d->blitSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Whether the window keeps an alpha of its own: where it does (a
  // compositor may blend the window by it), the present sets it to 1.
  d->windowAlpha = 0;
  gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl->GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                          &d->windowAlpha);
  // If the window's alpha size can't be queried, assume there is alpha: the present then spends a
  // clear on it rather than risk a see-through window.
  if (gl->GetError() != GL_NO_ERROR) d->windowAlpha = 8;
  // The identity ramp.
  d->rampIdentity = 1;
  uint8_t ramp[256 * 4];
  for (uint32_t i = 0; i < 256; i++) ramp[4 * i] = ramp[4 * i + 1] = ramp[4 * i + 2] = ramp[4 * i + 3] = static_cast<uint8_t>(i);
  gl->BindTexture(GL_TEXTURE_2D, d->rampTexture);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, ramp);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  // The ramp has a single level; saying so keeps the texture complete.
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  std::string log;
  d->blitProgram = link(d, kBlitVs, kBlitFs, &log);
  // Takes the present's own program back out of the counter, which then covers those linked for
  // draws.
  d->counters.programsLinked = 0;
  if (!d->blitProgram) {
    std::snprintf(error, errorSize, "the present program failed: %s", log.c_str());
    // Teardown copes with a device whose blit program is missing, so the failure path shares it.
    GL_deviceDestroy(d);
    return nullptr;
  }
  d->blitImage = gl->GetUniformLocation(d->blitProgram, "image");
  d->blitRamp = gl->GetUniformLocation(d->blitProgram, "ramp");
  d->blitSize = gl->GetUniformLocation(d->blitProgram, "size");
  gl->BindVertexArray(d->vao);
  return d;
}

// Accepts null. It frees the device's own objects and cached programs, not resources or shaders
// still held by the caller; destroying those takes a device, so it has to happen before this.
void GL_deviceDestroy(GlDevice* d) {
  if (!d) return;
  ownThread(d, "destroy");
  const PfGl& gl = d->gl;
  for (auto& p : d->programs) deleteProgram(d, p.second);
  d->programs.clear();
  if (d->blitProgram) {
    gl.DeleteProgram(d->blitProgram);
    countGone();
  }
  gl.DeleteFramebuffers(1, &d->fbo);
  gl.DeleteVertexArrays(1, &d->vao);
  gl.DeleteVertexArrays(1, &d->blitVao);
  gl.DeleteBuffers(1, &d->streamBuffer);
  gl.DeleteSamplers(8, d->sampler);
  gl.DeleteTextures(1, &d->rampTexture);
  gl.DeleteSamplers(1, &d->blitSampler);
  gl.DeleteFramebuffers(1, &d->presentFbo);
  countGone(8 + 8);
  delete d;
}

const char* GL_deviceRenderer(GlDevice* d) { return d->renderer; }
const GlHost* GL_deviceHost(GlDevice* d) { return &d->host; }

// Shows the back buffer in the window and swaps. The picture goes there by a plain copy when
// neither scaling nor gamma would change it, and otherwise by a draw through the ramp.
int32_t GL_present(void* dev, void* backBuffer) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "present");
  forgetUnits(d);
  const PfGl& gl = d->gl;
  // Submits the pending work but leaves the window and the kept picture as they were.
  if (d->skipPresent) {
    gl.Flush();
    return PF_GFX_OK;
  }
  GlResource* bb = colourOf(backBuffer);
  int32_t w = 0, h = 0;
  // The drawable's size now, whatever the window was last said to be: the
  // back buffer is scaled into it with its shape kept, bars of black around.
  d->host.drawableSize(d->host.window, &w, &h);
  // Without a back buffer, or with a window of no size, nothing is drawn but the swap still
  // happens.
  if (bb && w > 0 && h > 0) {
    const PfRect at = PF_gfxFitPicture(static_cast<int32_t>(bb->width), static_cast<int32_t>(bb->height), w, h);
    const int32_t atW = at.right - at.left, atH = at.bottom - at.top;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The bars are cleared over the whole window first, then the picture is put on top. A picture
    // that fills the window makes this clear unnecessary.
    if (atW != w || atH != h) {
      gl.Viewport(0, 0, w, h);
      gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    if (d->rampIdentity && atW == static_cast<int32_t>(bb->width) && atH == static_cast<int32_t>(bb->height)) {
      // Unscaled through the identity ramp, the picture arrives as it is: a
      // plain copy, turned upside down, instead of a draw that reads the
      // ramp three times a pixel. A window without alpha bits is left to
      // the copy; one with them gets its alpha set to 1, as after the draw
      // (a masked clear is a drawn quad, as dear as the draw itself, so only
      // where the window could show it).
      gl.BindFramebuffer(GL_READ_FRAMEBUFFER, d->presentFbo);
      gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bb->texture, 0);
      // The destination's top and bottom are swapped to turn the picture over. With at.top 0 and
      // at.bottom 480 in a window 480 high, source row 0 lands at y = 480 and the last row at y =
      // 0.
      gl.BlitFramebuffer(0, 0, atW, atH, at.left, h - at.top, at.right, h - at.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      // Detached so that this framebuffer doesn't hold on to a back buffer destroyed later.
      gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
      gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
      if (d->windowAlpha > 0) {
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      }
    } else {
      drawPresent(d, bb, at, h);
    }
    // Has to come before the swap, after which the contents of the window's back buffer are
    // undefined. It copies the whole window, bars included.
    if (d->keepPresented) {
      d->presented.resize(static_cast<size_t>(w) * h * 4);
      gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
      gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, d->presented.data());
      d->presentedW = w;
      d->presentedH = h;
    }
    d->fboValid = 0;
  }
  d->host.swap(d->host.window);
  return PF_GFX_OK;
}

// Replaces the ramp that later presents use; the back buffer's own pixels don't change.
void GL_setGammaRamp(void* dev, const PfGfxGammaRamp* ramp) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "gamma");
  forgetUnits(d);
  uint8_t lut[256 * 4];
  for (uint32_t i = 0; i < 256; i++) {
    // Ramp entries are 16 bits wide and the texture keeps the high byte. A linear entry 128 of 128
    // * 257 = 32896 becomes 128.
    lut[4 * i] = static_cast<uint8_t>(ramp->red[i] >> 8);
    lut[4 * i + 1] = static_cast<uint8_t>(ramp->green[i] >> 8);
    lut[4 * i + 2] = static_cast<uint8_t>(ramp->blue[i] >> 8);
    lut[4 * i + 3] = 255;
  }
  d->rampIdentity = 1;
  // Compared after the reduction to 8 bits, so a ramp that differs from the linear one only in low
  // bytes still allows the present's plain copy.
  for (uint32_t i = 0; i < 256; i++)
    if (lut[4 * i] != i || lut[4 * i + 1] != i || lut[4 * i + 2] != i) d->rampIdentity = 0;
  const PfGl& gl = d->gl;
  gl.BindTexture(GL_TEXTURE_2D, d->rampTexture);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, lut);
}

// Makes a buffer, a renderbuffer or a texture according to the type and usage, and hands ownership
// to the caller until GL_destroyResource. Depth-stencil usage is tested before the colour formats,
// which texFormat would refuse for it.
int32_t GL_createResource(void* dev, const PfGfxResourceInfo* info, void** out) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "create resource");
  forgetUnits(d);
  const PfGl& gl = d->gl;
  GlResource* r = new (std::nothrow) GlResource();
  if (!r) return PF_GFX_E_OUTOFMEMORY;
  r->type = info->type;
  r->format = info->format;
  r->width = info->width;
  r->height = info->height;
  // A count of 0 is taken as 1, which also keeps GL_upload's division by levels valid.
  r->levels = info->levels ? info->levels : 1;
  r->faces = info->faces ? info->faces : 1;
  r->usage = info->usage;
  r->size = info->size;
  if (info->type == PF_GFX_RTYPE_VERTEXBUFFER || info->type == PF_GFX_RTYPE_INDEXBUFFER) {
    gl.GenBuffers(1, &r->buffer);
    countMade();
    // Index buffers are filled through GL_ARRAY_BUFFER too. That binding is not part of a vertex
    // array, whereas GL_ELEMENT_ARRAY_BUFFER is and would alter the array being used.
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, r->buffer);
    gl.BufferData(GL_ARRAY_BUFFER, info->size, nullptr,
                  (info->usage & PF_GFX_USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gl.BindVertexArray(d->vao);
    *out = r;
    return PF_GFX_OK;
  }
  if (info->usage & PF_GFX_USAGE_DEPTHSTENCIL) {
    gl.GenRenderbuffers(1, &r->renderbuffer);
    countMade();
    gl.BindRenderbuffer(GL_RENDERBUFFER, r->renderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, depthInternal(info->format), static_cast<GLsizei>(info->width),
                           static_cast<GLsizei>(info->height));
    *out = r;
    return PF_GFX_OK;
  }
  TexFormat tf;
  if (!texFormat(info->format, &tf)) {
    // Surfaces of formats no texture has (depth surfaces of the system pool,
    // say) exist only as the front end's copy.
    *out = r;
    return PF_GFX_OK;
  }
  r->target = info->type == PF_GFX_RTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  gl.GenTextures(1, &r->texture);
  countMade();
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(r->target, r->texture);
  // A compressed texture not yet filled holds blocks of zeros, as the front
  // end's copy does: every level starts as the texel such a block decodes
  // to (opaque black for DXT1, transparent black for DXT3 and DXT5). One
  // run of texels, the size of the top level, serves every level and face.
  std::vector<uint32_t> zero;
  if (tf.compressed) {
    const uint8_t zeroBlock[16] = {};
    uint32_t decoded[16];
    // All texels of a block of zeros decode alike, so the first one is enough to fill the run.
    PF_gfxDecodeDxtBlock(info->format, zeroBlock, decoded);
    zero.assign(static_cast<size_t>(info->width ? info->width : 1) * (info->height ? info->height : 1), decoded[0]);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  for (uint32_t face = 0; face < r->faces; face++) {
    GLenum t = r->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    for (uint32_t level = 0; level < r->levels; level++) {
      // Each level halves the size and stops at 1, so an 8 by 2 texture goes 8x2, 4x1, 2x1, 1x1.
      GLsizei w = static_cast<GLsizei>(info->width >> level ? info->width >> level : 1);
      GLsizei h = static_cast<GLsizei>(info->height >> level ? info->height >> level : 1);
      gl.TexImage2D(t, static_cast<GLint>(level), tf.internal, w, h, 0, tf.format, tf.type,
                    tf.compressed ? zero.data() : nullptr);
    }
  }
  // GL otherwise expects levels down to 1x1 and treats a shorter chain as incomplete when a mipmap
  // filter is used.
  gl.TexParameteri(r->target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(r->levels - 1));
  gl.TexParameteri(r->target, GL_TEXTURE_SWIZZLE_R, tf.swizzle[0]);
  gl.TexParameteri(r->target, GL_TEXTURE_SWIZZLE_G, tf.swizzle[1]);
  gl.TexParameteri(r->target, GL_TEXTURE_SWIZZLE_B, tf.swizzle[2]);
  gl.TexParameteri(r->target, GL_TEXTURE_SWIZZLE_A, tf.swizzle[3]);
  *out = r;
  return PF_GFX_OK;
}

// The resource must not be null, and its address may not be used afterwards by the caller or the
// target cache.
void GL_destroyResource(void* dev, void* resource) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "destroy resource");
  forgetUnits(d);
  GlResource* r = static_cast<GlResource*>(resource);
  const PfGl& gl = d->gl;
  // Forgets both attachments, even if one survives, so the next bindTargets attaches afresh
  // instead of trusting a dangling pointer.
  if (r == d->boundColour || r == d->boundDepth) d->fboValid = 0, d->boundColour = d->boundDepth = nullptr;
  if (r->texture) gl.DeleteTextures(1, &r->texture), countGone();
  if (r->renderbuffer) gl.DeleteRenderbuffers(1, &r->renderbuffer), countGone();
  if (r->buffer) gl.DeleteBuffers(1, &r->buffer), countGone();
  delete r;
}

// Copies new contents into a buffer range or one texture level. For buffers offset and size apply;
// for textures sub, rect and pitch do. bits points at the start of the whole level even when rect
// covers just part of it.
void GL_upload(void* dev, void* resource, uint32_t sub, const PfRect* rect, uint32_t offset, uint32_t size,
               const void* bits, int32_t pitch) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "upload");
  forgetUnits(d);
  GlResource* r = static_cast<GlResource*>(resource);
  const PfGl& gl = d->gl;
  if (r->buffer) {
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, r->buffer);
    gl.BufferSubData(GL_ARRAY_BUFFER, offset, size, bits);
    gl.BindVertexArray(d->vao);
    return;
  }
  TexFormat tf;
  // Depth buffers and resources kept only as the front end's copy have nothing to receive the
  // data.
  if (!r->texture || !texFormat(r->format, &tf)) return;
  // Subresources run through all levels of a face before the next face. With 4 levels, sub 6 is
  // face 6 / 4 = 1, level 6 % 4 = 2.
  uint32_t face = sub / r->levels, level = sub % r->levels;
  GLenum t = r->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
  GLsizei w = static_cast<GLsizei>(r->width >> level ? r->width >> level : 1);
  GLsizei h = static_cast<GLsizei>(r->height >> level ? r->height >> level : 1);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(r->target, r->texture);
  const uint8_t* b = static_cast<const uint8_t*>(bits);
  if (tf.compressed) {
    // The whole level (locked rectangles of blocks are rare and small),
    // decoded block by block; blocks reaching past a level smaller than a
    // block keep only its texels.
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    // Rounds up to whole blocks. A level of 2 by 2 still has one block, of which texels 0, 1, 4
    // and 5 fall inside the level and are kept.
    for (GLsizei by = 0; by < (h + 3) / 4; by++)
      for (GLsizei bx = 0; bx < (w + 3) / 4; bx++) {
        uint32_t block[16];
        // Here pitch is the distance between rows of blocks, not rows of texels.
        PF_gfxDecodeDxtBlock(r->format, b + static_cast<size_t>(by) * static_cast<uint32_t>(pitch) + bx * tf.bytes, block);
        for (GLsizei i = 0; i < 16; i++) {
          const GLsizei x = bx * 4 + i % 4, y = by * 4 + i / 4;
          if (x < w && y < h) texels[static_cast<size_t>(y) * w + x] = block[i];
        }
      }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.TexSubImage2D(t, static_cast<GLint>(level), 0, 0, w, h, tf.format, tf.type, texels.data());
    return;
  }
  PfRect all = {0, 0, w, h};
  const PfRect& rc = rect ? *rect : all;
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GL wants the row length in pixels: a pitch of 1024 bytes at 4 bytes a pixel gives 256. The
  // source rows may thus be longer than the rectangle uploaded.
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(static_cast<uint32_t>(pitch) / tf.bytes));
  gl.TexSubImage2D(t, static_cast<GLint>(level), rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, tf.format,
                   tf.type, b + static_cast<size_t>(rc.top) * pitch + static_cast<size_t>(rc.left) * tf.bytes);
  // Later uploads with tightly packed data would otherwise step by this pitch.
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Translates the token stream to source and stops there, so text that GL won't compile shows up at
// the first draw using it. Fails when translation does or when the tokens are for the other shader
// stage.
int32_t GL_createShader(void* dev, int32_t pixel, const uint32_t* tokens, uint32_t count, void** out) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "create shader");
  GlShader* s = new (std::nothrow) GlShader();
  if (!s) return PF_GFX_E_OUTOFMEMORY;
  char error[256];
  if (!GL_translateShader(tokens, count, &s->text, &s->info, error, sizeof error) || s->info.pixel != pixel) {
    delete s;
    return PF_GFX_INVALIDCALL;
  }
  // Drawn from a counter, not the address, so a new shader can't match a cached program of a
  // deleted one.
  s->id = d->nextShaderId++;
  *out = s;
  return PF_GFX_OK;
}

void GL_destroyShader(void* dev, void* shader) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "destroy shader");
  GlShader* s = static_cast<GlShader*>(shader);
  // Programs built with this shader can't be asked for again once its id is gone, so they go with
  // it. Each is deleted before its entry is erased, since the map's entry doesn't free the GL
  // program itself.
  for (auto it = d->programs.begin(); it != d->programs.end();) {
    if (it->first.vsId == s->id || it->first.psId == s->id) {
      deleteProgram(d, it->second);
      it = d->programs.erase(it);
    } else {
      ++it;
    }
  }
  delete s;
}

// Clears the listed rectangles of the colour, depth and stencil targets asked for; a call with no
// rectangles clears nothing. GL's clear obeys the write masks, so each is opened first. The next
// draw sets the colour and depth masks again, and the stencil one if it uses stencil.
void GL_clear(void* dev, const PfGfxClearCall* call) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "clear");
  const PfGl& gl = d->gl;
  GlResource* colour = colourOf(call->target);
  GlResource* depth = depthOf(call->depth);
  // Keep the other attachment when only one is cleared.
  GlResource* drawn = colourOf(call->drawTarget);
  // For the colour attachment the order is the target to clear, the current draw target, then
  // whatever was attached. Keeping what the next draw needs spares an attachment change.
  bindTargets(d, colour ? colour : drawn ? drawn : d->boundColour, depth ? depth : d->boundDepth);
  GLbitfield mask = 0;
  if (colour) {
    uint32_t c = call->color;
    gl.ClearColor(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (depth && (call->flags & PF_GFX_CLEAR_ZBUFFER)) {
    gl.ClearDepth(call->z);
    gl.DepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (depth && (call->flags & PF_GFX_CLEAR_STENCIL) && hasStencil(depth->format)) {
    gl.ClearStencil(static_cast<GLint>(call->stencil));
    gl.StencilMask(0xFF);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (!mask) return;
  gl.Enable(GL_SCISSOR_TEST);
  for (uint32_t i = 0; i < call->rectCount; i++) {
    const PfRect& r = call->rects[i];
    // Targets keep their top row at row 0, so the rectangle needs no flip.
    gl.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    gl.Clear(mask);
  }
  gl.Disable(GL_SCISSOR_TEST);
}

// Runs one draw from a complete state. The order matters: targets come first since render states
// depend on the attached depth, and the program comes before uniforms, which go to the one in use.
// Returns an error with the build log if the program failed, before any render state is touched.
int32_t GL_draw(void* dev, const PfGfxDrawCall* call, char* error, uint32_t errorSize) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "draw");
  const PfGl& gl = d->gl;
  const PfGfxState* s = call->state;
  bindTargets(d, colourOf(PF_gfxBackendHandle(s->renderTarget)), depthOf(PF_gfxBackendHandle(s->depthStencil)));
  const GlShader* vs = static_cast<const GlShader*>(PF_gfxBackendHandle(s->vertexShader));
  const GlShader* ps = static_cast<const GlShader*>(PF_gfxBackendHandle(s->pixelShader));
  GlProgram* p = programFor(d, call, vs, ps);
  if (!p->program) {
    std::snprintf(error, errorSize, "the draw's program failed to build: %s", p->log.c_str());
    return PF_GFX_DRIVERINTERNALERROR;
  }
  gl.UseProgram(p->program);
  // Fixed-function values go out whenever the program has the uniform, including a program with an
  // application shader whose filled-in fog or alpha test uses it.
  if (p->ff >= 0) {
    float ff[GL_FF_SLOTS][4];
    GL_ffUniforms(s, ff);
    gl.Uniform4fv(p->ff, GL_FF_SLOTS, &ff[0][0]);
  }
  float bias = depthBias(d, s);
  if (p->view >= 0) {
    // The first four floats are the viewport, its size never 0; then the depth bias and a flag of
    // 1 when there is one. This has to match the shader's pfView.
    float v[8] = {static_cast<float>(s->viewport.x),
                  static_cast<float>(s->viewport.y),
                  static_cast<float>(s->viewport.width ? s->viewport.width : 1),
                  static_cast<float>(s->viewport.height ? s->viewport.height : 1),
                  bias, bias != 0.0f ? 1.0f : 0.0f, 0.0f, 0.0f};
    gl.Uniform4fv(p->view, 2, v);
  }
  // Sends just the registers the translator says the shader uses, starting from the first.
  if (p->c >= 0 && p->constCount) gl.Uniform4fv(p->c, static_cast<GLsizei>(p->constCount), &s->vsConst[0][0]);
  if (p->pc >= 0 && p->psConstCount) gl.Uniform4fv(p->pc, static_cast<GLsizei>(p->psConstCount), &s->psConst[0][0]);
  applyRenderStates(d, s, GL_ffPretransformed(call->elements));
  for (uint32_t st = 0; st < 8; st++) {
    // The program doesn't read this stage, so its binding is left alone and stays correctly
    // recorded.
    if (p->sampler[st] < 0) continue;
    GlResource* t = static_cast<GlResource*>(PF_gfxBackendHandle(s->texture[st]));
    GLuint name = t && t->texture ? t->texture : 0;
    GLenum target = t && t->texture ? t->target : GL_TEXTURE_2D;
    // An empty stage is bound to 0 each time, on both targets, as the shader may sample either
    // kind there.
    if (d->unitTexture[st] != name || d->unitTarget[st] != target || !name) {
      gl.ActiveTexture(GL_TEXTURE0 + st);
      if (name) {
        gl.BindTexture(target, name);
      } else {
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
      }
      d->unitTexture[st] = name;
      d->unitTarget[st] = target;
    }
    if (!d->unitSampler[st]) {
      gl.BindSampler(st, d->sampler[st]);
      d->unitSampler[st] = 1;
    }
    applySampler(d, st, s->samplerState[st]);
  }
  // Vertex input.
  gl.BindVertexArray(d->vao);
  uint32_t count = vertexCount(call->primitiveType, call->primitiveCount);
  if (call->userVertices) {
    // Vertices passed by pointer go into a shared buffer that gets new storage each time, so the
    // copy needn't wait for earlier draws still reading the old.
    gl.BindBuffer(GL_ARRAY_BUFFER, d->streamBuffer);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * call->userStride, call->userVertices,
                  GL_STREAM_DRAW);
  }
  // A bit for each attribute location already fed. If two elements map to the same attribute, the
  // first that can be used wins.
  uint32_t used = 0;
  // The declaration ends with an element whose stream is 0xFF; without that the loop would run
  // past its end.
  for (const PfGfxVertexElement* e = call->elements; e->stream != 0xFF; e++) {
    int32_t loc = GL_attributeOf(e->usage, e->usageIndex);
    AttribFormat af;
    if (loc < 0 || (used & (1u << loc)) || !attribFormat(e->type, &af) || e->stream >= PF_GFX_MAX_STREAMS) continue;
    uintptr_t base;
    GLsizei stride;
    if (call->userVertices) {
      // Vertices passed by pointer form a single stream, so elements of other streams have no data
      // to read.
      if (e->stream != 0) continue;
      base = 0;
      stride = static_cast<GLsizei>(call->userStride);
    } else {
      const PfGfxStream& st = s->stream[e->stream];
      GlResource* b = static_cast<GlResource*>(PF_gfxBackendHandle(st.buffer));
      if (!b || !b->buffer) continue;
      // VertexAttribPointer records the buffer bound at that moment, so this must come before it
      // for each element. The pointer argument is then an offset into that buffer.
      gl.BindBuffer(GL_ARRAY_BUFFER, b->buffer);
      base = st.offset;
      stride = static_cast<GLsizei>(st.stride);
    }
    gl.VertexAttribPointer(static_cast<GLuint>(loc), af.size, af.type, af.normalized, stride,
                           reinterpret_cast<const void*>(base + e->offset));
    gl.EnableVertexAttribArray(static_cast<GLuint>(loc));
    used |= 1u << loc;
  }
  // Enabled attributes persist in the vertex array. One left over from the previous draw could
  // read a stale or deleted buffer, so the unused ones are switched off.
  for (uint32_t loc = 0; loc < GL_ATTR_COUNT; loc++)
    if (!(used & (1u << loc))) gl.DisableVertexAttribArray(loc);
  GLenum mode = primitiveMode(call->primitiveType);
  GlResource* ib = call->indexed ? static_cast<GlResource*>(PF_gfxBackendHandle(s->indices)) : nullptr;
  if (ib && ib->buffer) {
    bool wide = ib->format == PF_GFX_FMT_INDEX32;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->buffer);
    // The start is given in bytes: index 6 lies at byte 12 with 16-bit indices and at byte 24 with
    // 32-bit ones. baseVertex is added to each index by GL.
    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(call->startIndex) * (wide ? 4 : 2)),
                              call->baseVertex);
    d->counters.draws++;
  } else if (!call->indexed) {
    // Reached for non-indexed draws only. An indexed draw without an index buffer issues nothing,
    // isn't counted and still returns OK. Vertices passed by pointer start at 0 of the stream
    // buffer.
    gl.DrawArrays(mode, call->userVertices ? 0 : static_cast<GLint>(call->startVertex), static_cast<GLsizei>(count));
    d->counters.draws++;
  }
  // The clip planes of a biased draw are off again for everything else the
  // device draws (the present's copy writes no clip distances).
  if (bias != 0.0f) {
    gl.Disable(GL_CLIP_DISTANCE0);
    gl.Disable(GL_CLIP_DISTANCE1);
  }
  return PF_GFX_OK;
}

// Copies between colour textures, scaling when the rectangles differ in size. It does nothing if
// either side has no texture. No texture unit is touched, so the unit records stay valid.
void GL_stretchRect(void* dev, void* source, const PfRect* sr, void* dest, const PfRect* dr, uint32_t filter) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  ownThread(d, "stretch");
  GlResource* a = colourOf(source);
  GlResource* b = colourOf(dest);
  if (!a || !b) return;
  const PfGl& gl = d->gl;
  // The destination through the device's framebuffer (which binds it for
  // reading too), then the source through one of its own for reading.
  bindTargets(d, b, d->boundDepth);
  GLuint read;
  gl.GenFramebuffers(1, &read);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, read);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, a->texture, 0);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.BlitFramebuffer(sr->left, sr->top, sr->right, sr->bottom, dr->left, dr->top, dr->right, dr->bottom,
                     GL_COLOR_BUFFER_BIT, filter == PF_GFX_TEXF_POINT || filter == PF_GFX_TEXF_NONE ? GL_NEAREST : GL_LINEAR);
  // Puts the device's framebuffer back for reading as well as drawing before the temporary one is
  // deleted.
  gl.BindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  gl.DeleteFramebuffers(1, &read);
}

// The live count is refreshed on each call, while the pointer leads to the device's own counters,
// which keep changing as it draws.
const GlCounters* GL_counters(GlDevice* d) {
  d->counters.liveObjects = g_live.load();
  return &d->counters;
}
int32_t GL_liveObjects() { return g_live.load(); }

// Reads a rectangle as 4 bytes a pixel in BGRA order, top row first, with rows packed tightly. out
// needs width * height * 4 bytes. Returns 0 for a rectangle that is empty or leaves the surface.
int GL_readSurface(GlDevice* d, void* surface, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) {
  ownThread(d, "read");
  GlResource* r = colourOf(surface);
  if (!r || x < 0 || y < 0 || width <= 0 || height <= 0 || static_cast<uint32_t>(x + width) > r->width ||
      static_cast<uint32_t>(y + height) > r->height)
    return 0;
  const PfGl& gl = d->gl;
  // Changes the device's colour attachment, which bindTargets records, so the next draw attaches
  // its own target again.
  bindTargets(d, r, d->boundDepth);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
  return 1;
}

void GL_keepPresented(GlDevice* d, int on) { d->keepPresented = on; }
void GL_skipPresent(GlDevice* d, int on) { d->skipPresent = on; }

// Reads from the copy made by the last present with keepPresented on, not from the window, so it
// needs no GL call. Before any such present the kept size is 0 and each request returns 0.
int GL_readWindow(GlDevice* d, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) {
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > d->presentedW || y + height > d->presentedH) return 0;
  for (int32_t row = 0; row < height; row++) {
    // Kept with row 0 at the bottom, as GL reads a window.
    int32_t from = d->presentedH - 1 - (y + row);
    // Rows are turned over to put the top first: in a kept picture 480 high, row 0 of a request at
    // y = 0 comes from stored row 479.
    std::memcpy(out + static_cast<size_t>(row) * width * 4,
                d->presented.data() + (static_cast<size_t>(from) * d->presentedW + x) * 4, static_cast<size_t>(width) * 4);
  }
  return 1;
}

// Tests whether a shader text compiles, without linking or keeping it. The marks that programFor
// fills from draw state are emptied in a copy, as there is no draw here.
int GL_compileText(GlDevice* d, int32_t pixel, const std::string& text, std::string* log) {
  ownThread(d, "compile");
  std::string t = text;
  fillMark(&t, GL_PS_EPILOGUE_MARK, "");
  fillMark(&t, GL_VS_FOG_MARK, "");
  GLuint s = compile(d, pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, t, log);
  if (!s) return 0;
  d->gl.DeleteShader(s);
  countGone();
  return 1;
}

const std::string* GL_shaderText(void* shader) { return shader ? &static_cast<GlShader*>(shader)->text : nullptr; }
// Affects programs built from now on. Cached ones are found by the shader's id, which doesn't
// change, so the replacement should come before the shader's first draw.
void GL_replaceShaderText(void* shader, const std::string& text) { static_cast<GlShader*>(shader)->text = text; }
