// The OpenGL 3.3 core functions the graphics backend calls, as a table filled
// through a lookup function the window system gives (nothing links the GL
// library). Free of any window-system type.
#pragma once
#include <GL/glcorearb.h>

// The list is a macro that takes another macro: X receives the pointer type from glcorearb.h and
// the function's name without its "gl". The struct below turns X(PFNGLCLEARPROC, Clear) into a
// field `Clear`, and PF_glLoad turns it into a lookup of "glClear", so one new entry here adds
// both. Each entry is required, since a null address makes the load return 0. The type must belong
// to the name: the loader casts with reinterpret_cast, so the compiler cannot notice a wrong pair.
// Lines before the last need their trailing backslash, or the list ends early.
#define PF_GL_FUNCTIONS(X)                                                                                     \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLATTACHSHADERPROC, AttachShader)                             \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLBINDBUFFERPROC, BindBuffer)                       \
  X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation) X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)         \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) X(PFNGLBINDSAMPLERPROC, BindSampler)                         \
  X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                           \
  X(PFNGLBLENDCOLORPROC, BlendColor) X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                 \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)               \
  X(PFNGLBUFFERDATAPROC, BufferData) X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                 \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) X(PFNGLCLEARPROC, Clear)                         \
  X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARDEPTHPROC, ClearDepth) X(PFNGLCLEARSTENCILPROC, ClearStencil) \
  X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLCOMPILESHADERPROC, CompileShader)                                   \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                                                      \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D) X(PFNGLCREATEPROGRAMPROC, CreateProgram)       \
  X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLCULLFACEPROC, CullFace) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                 \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)             \
  X(PFNGLDELETESHADERPROC, DeleteShader) X(PFNGLDELETETEXTURESPROC, DeleteTextures)                           \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(PFNGLDEPTHFUNCPROC, DepthFunc)                         \
  X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLDEPTHRANGEPROC, DepthRange) X(PFNGLDISABLEPROC, Disable)            \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) X(PFNGLDRAWARRAYSPROC, DrawArrays)           \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex) X(PFNGLENABLEPROC, Enable)                       \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) X(PFNGLFINISHPROC, Finish)                     \
  X(PFNGLFLUSHPROC, Flush)                                                                                    \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                                \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) X(PFNGLFRONTFACEPROC, FrontFace)                     \
  X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                             \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLGENSAMPLERSPROC, GenSamplers)                         \
  X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                           \
  X(PFNGLGETERRORPROC, GetError) X(PFNGLGETINTEGERVPROC, GetIntegerv)                                         \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)                        \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                     \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
  X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                         \
  X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLPIXELSTOREIPROC, PixelStorei)                                   \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset) X(PFNGLREADBUFFERPROC, ReadBuffer)                                 \
  X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                     \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv) X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)         \
  X(PFNGLSCISSORPROC, Scissor) X(PFNGLSHADERSOURCEPROC, ShaderSource)                                         \
  X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate) X(PFNGLSTENCILMASKPROC, StencilMask)                   \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                         \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                           \
  X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLUNIFORM4FVPROC, Uniform4fv) X(PFNGLUSEPROGRAMPROC, UseProgram)      \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f) X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)             \
  X(PFNGLVIEWPORTPROC, Viewport)

// The backend's calls go through these pointers, as in `gl->Clear(mask)`. The fields have no
// initial values, so a table may be called through only after PF_glLoad has returned 1. After a 0,
// the entry of the missing name is null, the entries before it are set, and those after it still
// hold whatever was there before the load.
struct PfGl {
// The PFNGL...PROC types are pointer types already, so the field needs no star: the entry for
// Clear becomes `PFNGLCLEARPROC Clear;`. The helper is undefined again right after its use, which
// leaves PF_GL_FUNCTIONS as the one macro this header hands on.
#define PF_GL_FIELD(type, name) type name;
  // Fields follow the order of the list, and PF_glLoad walks the same list, so the order also
  // decides which name is reported when several functions are missing: the earliest one.
  PF_GL_FUNCTIONS(PF_GL_FIELD)
#undef PF_GL_FIELD
};

// Fills the table through `lookup` ("glClear" -> its address); 1 when every
// function was found, else 0 with the first missing name in `missing` (when
// given).
int PF_glLoad(PfGl* gl, void* (*lookup)(const char* name), const char** missing);
