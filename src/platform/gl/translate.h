// Shader token streams (platform/gfx_shader.h) as GLSL 330. A stream is data:
// only what the validator accepts is translated, every register number the
// text names is checked against the range its type has, and relative
// constant reads are clamped into the constant array, so that no stream can
// break the text or read outside `c`.
//
// Vertex programs: constants are `uniform vec4 c[256]`; a dcl'd input is the
// attribute of its usage (platform/gl/ffgen.h); oD0 and oD1 are the diffuse
// and specular outputs the fragment stages read, oT0-oT7 the coordinates,
// oPos goes through the clip conversion. Pixel programs: constants are
// `uniform vec4 pc[32]`, samplers s0-s7, v0 and v1 the two colours, t0-t7
// the coordinates; versions 1.x read their constants clamped to [-1, 1], as
// those versions' hardware held them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct GlShaderInfo {
  int32_t pixel;
  uint32_t constCount;   // constants to upload (from 0)
  uint8_t samplerCube[8];  // pixel programs: sampler n is a cube
  uint32_t samplersUsed;   // bit n: sampler n is read
};

// The line of a pixel program's text where the alpha test and fog of the
// draw go (platform/gl/ffgen.h, GL_ffEpilogue), on `cur`.
extern const char* const GL_PS_EPILOGUE_MARK;
// The line of a vertex program's text where the draw's fog value goes
// (platform/gl/ffgen.h, GL_ffVertexFog, on `oPos` and `oFog`).
extern const char* const GL_VS_FOG_MARK;

// 1 with the program text, 0 with the reason in `error`.
int GL_translateShader(const uint32_t* tokens, size_t count, std::string* out, GlShaderInfo* info, char* error,
                       size_t errorSize);
