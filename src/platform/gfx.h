// The graphics concern of the platform layer: the device the renderer draws
// with. One function per device call the renderer makes, named after it, the
// object first: the factory (PF_gfxCreate) lists adapters, modes and formats
// and makes the device; the device holds every state, makes resources
// (textures, surfaces, vertex and index buffers, declarations, shaders) and
// draws; resources are locked for their bytes. Every object counts its
// references: PF_gfxAddRef and PF_gfxRelease answer the count left.
//
// Numbers keep the values the renderer's data and code were written with
// (results, formats, vertex format bits, primitive types, state numbers,
// declaration codes, caps bits); each backend answers and executes them.
//
// A front end (gfx.cpp and its companions) holds every state, a CPU copy of
// every buffer and texture level, locks, reference counts, validation and a
// trace; the backend receives resolved draws and uploads at unlock, so a
// call is accepted or refused the same way under every backend. A call the
// device refuses answers PF_GFX_INVALIDCALL and leaves a message (see
// platform/headless/gfx.h). The device is used from the thread that made the
// factory; a call from another thread is refused.
//
// Conventions the backends keep: a vertex shader with fixed-function pixel
// stages is legal; stage 0's CURRENT argument is the diffuse colour; a stage
// whose colour operation is DISABLE ends the stage chain; pixel centres lie
// at integer coordinates; row 0 of a texture is its top row.
//
// The gfx driver follows the window backend (PF_backendName), as input does:
// the SDL window backend draws through OpenGL (platform/sdl/gfx.h).
#pragma once
#include <cstdint>

#include "platform/window.h"

// ---------------------------------------------------------------------------
// Results.
constexpr int32_t PF_GFX_OK = 0;
constexpr int32_t PF_GFX_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t PF_GFX_E_NOTIMPL = static_cast<int32_t>(0x80004001u);
constexpr int32_t PF_GFX_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t PF_GFX_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr int32_t PF_GFX_WRONGTEXTUREFORMAT = static_cast<int32_t>(0x88760818u);
constexpr int32_t PF_GFX_UNSUPPORTEDCOLOROPERATION = static_cast<int32_t>(0x88760819u);
constexpr int32_t PF_GFX_UNSUPPORTEDCOLORARG = static_cast<int32_t>(0x8876081Au);
constexpr int32_t PF_GFX_UNSUPPORTEDALPHAOPERATION = static_cast<int32_t>(0x8876081Bu);
constexpr int32_t PF_GFX_UNSUPPORTEDALPHAARG = static_cast<int32_t>(0x8876081Cu);
constexpr int32_t PF_GFX_TOOMANYOPERATIONS = static_cast<int32_t>(0x8876081Du);
constexpr int32_t PF_GFX_CONFLICTINGTEXTUREFILTER = static_cast<int32_t>(0x8876081Eu);
constexpr int32_t PF_GFX_UNSUPPORTEDFACTORVALUE = static_cast<int32_t>(0x8876081Fu);
constexpr int32_t PF_GFX_CONFLICTINGRENDERSTATE = static_cast<int32_t>(0x88760822u);
constexpr int32_t PF_GFX_UNSUPPORTEDTEXTUREFILTER = static_cast<int32_t>(0x88760823u);
constexpr int32_t PF_GFX_CONFLICTINGTEXTUREPALETTE = static_cast<int32_t>(0x88760826u);
constexpr int32_t PF_GFX_DRIVERINTERNALERROR = static_cast<int32_t>(0x88760827u);
constexpr int32_t PF_GFX_NOTFOUND = static_cast<int32_t>(0x88760866u);
constexpr int32_t PF_GFX_MOREDATA = static_cast<int32_t>(0x88760867u);
constexpr int32_t PF_GFX_DEVICELOST = static_cast<int32_t>(0x88760868u);
constexpr int32_t PF_GFX_DEVICENOTRESET = static_cast<int32_t>(0x88760869u);
constexpr int32_t PF_GFX_NOTAVAILABLE = static_cast<int32_t>(0x8876086Au);
constexpr int32_t PF_GFX_INVALIDDEVICE = static_cast<int32_t>(0x8876086Bu);
constexpr int32_t PF_GFX_INVALIDCALL = static_cast<int32_t>(0x8876086Cu);
constexpr int32_t PF_GFX_DRIVERINVALIDCALL = static_cast<int32_t>(0x8876086Du);
constexpr int32_t PF_GFX_WASSTILLDRAWING = static_cast<int32_t>(0x8876021Cu);
constexpr int32_t PF_GFX_OUTOFVIDEOMEMORY = static_cast<int32_t>(0x8876017Cu);

// The version number given to PF_gfxCreate.
enum : uint32_t { PF_GFX_SDK_VERSION = 31 };

// ---------------------------------------------------------------------------
// Formats.
constexpr uint32_t PF_gfxFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
enum : uint32_t {
  PF_GFX_FMT_UNKNOWN = 0,
  PF_GFX_FMT_R8G8B8 = 20,
  PF_GFX_FMT_A8R8G8B8 = 21,
  PF_GFX_FMT_X8R8G8B8 = 22,
  PF_GFX_FMT_R5G6B5 = 23,
  PF_GFX_FMT_X1R5G5B5 = 24,
  PF_GFX_FMT_A1R5G5B5 = 25,
  PF_GFX_FMT_A4R4G4B4 = 26,
  PF_GFX_FMT_R3G3B2 = 27,
  PF_GFX_FMT_A8 = 28,
  PF_GFX_FMT_A8R3G3B2 = 29,
  PF_GFX_FMT_X4R4G4B4 = 30,
  PF_GFX_FMT_A2B10G10R10 = 31,
  PF_GFX_FMT_A8B8G8R8 = 32,
  PF_GFX_FMT_X8B8G8R8 = 33,
  PF_GFX_FMT_G16R16 = 34,
  PF_GFX_FMT_A2R10G10B10 = 35,
  PF_GFX_FMT_A16B16G16R16 = 36,
  PF_GFX_FMT_A8P8 = 40,
  PF_GFX_FMT_P8 = 41,
  PF_GFX_FMT_L8 = 50,
  PF_GFX_FMT_A8L8 = 51,
  PF_GFX_FMT_A4L4 = 52,
  PF_GFX_FMT_V8U8 = 60,
  PF_GFX_FMT_L6V5U5 = 61,
  PF_GFX_FMT_X8L8V8U8 = 62,
  PF_GFX_FMT_Q8W8V8U8 = 63,
  PF_GFX_FMT_V16U16 = 64,
  PF_GFX_FMT_W11V11U10 = 65,
  PF_GFX_FMT_A2W10V10U10 = 67,
  PF_GFX_FMT_UYVY = PF_gfxFourCC('U', 'Y', 'V', 'Y'),
  PF_GFX_FMT_YUY2 = PF_gfxFourCC('Y', 'U', 'Y', '2'),
  PF_GFX_FMT_DXT1 = PF_gfxFourCC('D', 'X', 'T', '1'),
  PF_GFX_FMT_DXT2 = PF_gfxFourCC('D', 'X', 'T', '2'),
  PF_GFX_FMT_DXT3 = PF_gfxFourCC('D', 'X', 'T', '3'),
  PF_GFX_FMT_DXT4 = PF_gfxFourCC('D', 'X', 'T', '4'),
  PF_GFX_FMT_DXT5 = PF_gfxFourCC('D', 'X', 'T', '5'),
  PF_GFX_FMT_D16_LOCKABLE = 70,
  PF_GFX_FMT_D32 = 71,
  PF_GFX_FMT_D15S1 = 73,
  PF_GFX_FMT_D24S8 = 75,
  PF_GFX_FMT_D24X8 = 77,
  PF_GFX_FMT_D24X4S4 = 79,
  PF_GFX_FMT_D16 = 80,
  PF_GFX_FMT_VERTEXDATA = 100,
  PF_GFX_FMT_INDEX16 = 101,
  PF_GFX_FMT_INDEX32 = 102,
};

// Memory pools, usages, lock flags, resource types.
enum : uint32_t { PF_GFX_POOL_DEFAULT = 0, PF_GFX_POOL_MANAGED = 1, PF_GFX_POOL_SYSTEMMEM = 2, PF_GFX_POOL_SCRATCH = 3 };
enum : uint32_t {
  PF_GFX_USAGE_RENDERTARGET = 0x1,
  PF_GFX_USAGE_DEPTHSTENCIL = 0x2,
  PF_GFX_USAGE_WRITEONLY = 0x8,
  PF_GFX_USAGE_SOFTWAREPROCESSING = 0x10,
  PF_GFX_USAGE_DONOTCLIP = 0x20,
  PF_GFX_USAGE_POINTS = 0x40,
  PF_GFX_USAGE_DYNAMIC = 0x200,
  PF_GFX_USAGE_AUTOGENMIPMAP = 0x400,
};
enum : uint32_t {
  PF_GFX_LOCK_READONLY = 0x10,
  PF_GFX_LOCK_NOSYSLOCK = 0x800,
  PF_GFX_LOCK_NOOVERWRITE = 0x1000,
  PF_GFX_LOCK_DISCARD = 0x2000,
  PF_GFX_LOCK_NO_DIRTY_UPDATE = 0x8000,
};
enum : uint32_t {
  PF_GFX_RTYPE_SURFACE = 1,
  PF_GFX_RTYPE_VOLUME = 2,
  PF_GFX_RTYPE_TEXTURE = 3,
  PF_GFX_RTYPE_VOLUMETEXTURE = 4,
  PF_GFX_RTYPE_CUBETEXTURE = 5,
  PF_GFX_RTYPE_VERTEXBUFFER = 6,
  PF_GFX_RTYPE_INDEXBUFFER = 7,
};
enum : uint32_t { PF_GFX_CUBE_POSITIVE_X = 0, PF_GFX_CUBE_NEGATIVE_X, PF_GFX_CUBE_POSITIVE_Y,
                  PF_GFX_CUBE_NEGATIVE_Y, PF_GFX_CUBE_POSITIVE_Z, PF_GFX_CUBE_NEGATIVE_Z };

// Device types and creation flags.
enum : uint32_t { PF_GFX_DEVTYPE_HAL = 1, PF_GFX_DEVTYPE_REF = 2, PF_GFX_DEVTYPE_SW = 3 };
enum : uint32_t {
  PF_GFX_CREATE_FPU_PRESERVE = 0x2,
  PF_GFX_CREATE_MULTITHREADED = 0x4,
  PF_GFX_CREATE_PUREDEVICE = 0x10,
  PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  PF_GFX_CREATE_MIXED_VERTEXPROCESSING = 0x80,
};

// Presentation.
enum : uint32_t { PF_GFX_SWAPEFFECT_DISCARD = 1, PF_GFX_SWAPEFFECT_FLIP = 2, PF_GFX_SWAPEFFECT_COPY = 3 };
enum : uint32_t { PF_GFX_PRESENT_INTERVAL_DEFAULT = 0, PF_GFX_PRESENT_INTERVAL_ONE = 1,
                  PF_GFX_PRESENT_INTERVAL_IMMEDIATE = 0x80000000u };
enum : uint32_t { PF_GFX_MULTISAMPLE_NONE = 0 };
enum : uint32_t { PF_GFX_BACKBUFFER_TYPE_MONO = 0 };
enum : uint32_t { PF_GFX_SGR_NO_CALIBRATION = 0, PF_GFX_SGR_CALIBRATE = 1 };
enum : uint32_t { PF_GFX_CLEAR_TARGET = 0x1, PF_GFX_CLEAR_ZBUFFER = 0x2, PF_GFX_CLEAR_STENCIL = 0x4 };

// Primitive types.
enum : uint32_t {
  PF_GFX_PT_POINTLIST = 1,
  PF_GFX_PT_LINELIST = 2,
  PF_GFX_PT_LINESTRIP = 3,
  PF_GFX_PT_TRIANGLELIST = 4,
  PF_GFX_PT_TRIANGLESTRIP = 5,
  PF_GFX_PT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits.
enum : uint32_t {
  PF_GFX_FVF_XYZ = 0x002,
  PF_GFX_FVF_XYZRHW = 0x004,
  PF_GFX_FVF_XYZB1 = 0x006,
  PF_GFX_FVF_XYZB2 = 0x008,
  PF_GFX_FVF_XYZB3 = 0x00A,
  PF_GFX_FVF_XYZB4 = 0x00C,
  PF_GFX_FVF_XYZB5 = 0x00E,
  PF_GFX_FVF_XYZW = 0x4002,
  PF_GFX_FVF_POSITION_MASK = 0x400E,
  PF_GFX_FVF_NORMAL = 0x010,
  PF_GFX_FVF_PSIZE = 0x020,
  PF_GFX_FVF_DIFFUSE = 0x040,
  PF_GFX_FVF_SPECULAR = 0x080,
  PF_GFX_FVF_TEXCOUNT_MASK = 0xF00,
  PF_GFX_FVF_TEXCOUNT_SHIFT = 8,
  PF_GFX_FVF_TEX0 = 0x000,
  PF_GFX_FVF_TEX1 = 0x100,
  PF_GFX_FVF_TEX2 = 0x200,
  PF_GFX_FVF_TEX3 = 0x300,
  PF_GFX_FVF_TEX4 = 0x400,
  PF_GFX_FVF_TEX5 = 0x500,
  PF_GFX_FVF_TEX6 = 0x600,
  PF_GFX_FVF_TEX7 = 0x700,
  PF_GFX_FVF_TEX8 = 0x800,
  PF_GFX_FVF_LASTBETA_UBYTE4 = 0x1000,
  PF_GFX_FVF_LASTBETA_D3DCOLOR = 0x8000,
};
// Size code of texture coordinate set i, in bits 16 + 2i: 0 two floats, 1
// three, 2 four, 3 one.
constexpr uint32_t PF_gfxFvfTexCoordSize(uint32_t set, uint32_t floats) {
  return (floats == 1 ? 3u : floats == 3 ? 1u : floats == 4 ? 2u : 0u) << (16 + 2 * set);
}

// Vertex declarations.
enum : uint8_t {
  PF_GFX_DECLTYPE_FLOAT1 = 0,
  PF_GFX_DECLTYPE_FLOAT2 = 1,
  PF_GFX_DECLTYPE_FLOAT3 = 2,
  PF_GFX_DECLTYPE_FLOAT4 = 3,
  PF_GFX_DECLTYPE_D3DCOLOR = 4,
  PF_GFX_DECLTYPE_UBYTE4 = 5,
  PF_GFX_DECLTYPE_SHORT2 = 6,
  PF_GFX_DECLTYPE_SHORT4 = 7,
  PF_GFX_DECLTYPE_UBYTE4N = 8,
  PF_GFX_DECLTYPE_SHORT2N = 9,
  PF_GFX_DECLTYPE_SHORT4N = 10,
  PF_GFX_DECLTYPE_USHORT2N = 11,
  PF_GFX_DECLTYPE_USHORT4N = 12,
  PF_GFX_DECLTYPE_UDEC3 = 13,
  PF_GFX_DECLTYPE_DEC3N = 14,
  PF_GFX_DECLTYPE_FLOAT16_2 = 15,
  PF_GFX_DECLTYPE_FLOAT16_4 = 16,
  PF_GFX_DECLTYPE_UNUSED = 17,
};
enum : uint8_t { PF_GFX_DECLMETHOD_DEFAULT = 0, PF_GFX_DECLMETHOD_LOOKUPPRESAMPLED = 6 };
enum : uint8_t {
  PF_GFX_DECLUSAGE_POSITION = 0,
  PF_GFX_DECLUSAGE_BLENDWEIGHT = 1,
  PF_GFX_DECLUSAGE_BLENDINDICES = 2,
  PF_GFX_DECLUSAGE_NORMAL = 3,
  PF_GFX_DECLUSAGE_PSIZE = 4,
  PF_GFX_DECLUSAGE_TEXCOORD = 5,
  PF_GFX_DECLUSAGE_TANGENT = 6,
  PF_GFX_DECLUSAGE_BINORMAL = 7,
  PF_GFX_DECLUSAGE_TESSFACTOR = 8,
  PF_GFX_DECLUSAGE_POSITIONT = 9,
  PF_GFX_DECLUSAGE_COLOR = 10,
  PF_GFX_DECLUSAGE_FOG = 11,
  PF_GFX_DECLUSAGE_DEPTH = 12,
  PF_GFX_DECLUSAGE_SAMPLE = 13,
};
// One element of a declaration, 8 bytes; a declaration ends with
// PF_GFX_DECL_END.
struct PfGfxVertexElement {
  uint16_t stream;
  uint16_t offset;
  uint8_t type;
  uint8_t method;
  uint8_t usage;
  uint8_t usageIndex;
};
#define PF_GFX_DECL_END {0xFF, 0, PF_GFX_DECLTYPE_UNUSED, 0, 0, 0}
enum { PF_GFX_MAX_DECL_ELEMENTS = 64 };

// ---------------------------------------------------------------------------
// Render states.
enum : uint32_t {
  PF_GFX_RS_ZENABLE = 7,
  PF_GFX_RS_FILLMODE = 8,
  PF_GFX_RS_SHADEMODE = 9,
  PF_GFX_RS_ZWRITEENABLE = 14,
  PF_GFX_RS_ALPHATESTENABLE = 15,
  PF_GFX_RS_LASTPIXEL = 16,
  PF_GFX_RS_SRCBLEND = 19,
  PF_GFX_RS_DESTBLEND = 20,
  PF_GFX_RS_CULLMODE = 22,
  PF_GFX_RS_ZFUNC = 23,
  PF_GFX_RS_ALPHAREF = 24,
  PF_GFX_RS_ALPHAFUNC = 25,
  PF_GFX_RS_DITHERENABLE = 26,
  PF_GFX_RS_ALPHABLENDENABLE = 27,
  PF_GFX_RS_FOGENABLE = 28,
  PF_GFX_RS_SPECULARENABLE = 29,
  PF_GFX_RS_FOGCOLOR = 34,
  PF_GFX_RS_FOGTABLEMODE = 35,
  PF_GFX_RS_FOGSTART = 36,
  PF_GFX_RS_FOGEND = 37,
  PF_GFX_RS_FOGDENSITY = 38,
  PF_GFX_RS_RANGEFOGENABLE = 48,
  PF_GFX_RS_STENCILENABLE = 52,
  PF_GFX_RS_STENCILFAIL = 53,
  PF_GFX_RS_STENCILZFAIL = 54,
  PF_GFX_RS_STENCILPASS = 55,
  PF_GFX_RS_STENCILFUNC = 56,
  PF_GFX_RS_STENCILREF = 57,
  PF_GFX_RS_STENCILMASK = 58,
  PF_GFX_RS_STENCILWRITEMASK = 59,
  PF_GFX_RS_TEXTUREFACTOR = 60,
  PF_GFX_RS_WRAP0 = 128,  // WRAP1 to WRAP7 follow
  PF_GFX_RS_CLIPPING = 136,
  PF_GFX_RS_LIGHTING = 137,
  PF_GFX_RS_AMBIENT = 139,
  PF_GFX_RS_FOGVERTEXMODE = 140,
  PF_GFX_RS_COLORVERTEX = 141,
  PF_GFX_RS_LOCALVIEWER = 142,
  PF_GFX_RS_NORMALIZENORMALS = 143,
  PF_GFX_RS_DIFFUSEMATERIALSOURCE = 145,
  PF_GFX_RS_SPECULARMATERIALSOURCE = 146,
  PF_GFX_RS_AMBIENTMATERIALSOURCE = 147,
  PF_GFX_RS_EMISSIVEMATERIALSOURCE = 148,
  PF_GFX_RS_VERTEXBLEND = 151,
  PF_GFX_RS_CLIPPLANEENABLE = 152,
  PF_GFX_RS_POINTSIZE = 154,
  PF_GFX_RS_POINTSIZE_MIN = 155,
  PF_GFX_RS_POINTSPRITEENABLE = 156,
  PF_GFX_RS_POINTSCALEENABLE = 157,
  PF_GFX_RS_POINTSCALE_A = 158,
  PF_GFX_RS_POINTSCALE_B = 159,
  PF_GFX_RS_POINTSCALE_C = 160,
  PF_GFX_RS_MULTISAMPLEANTIALIAS = 161,
  PF_GFX_RS_MULTISAMPLEMASK = 162,
  PF_GFX_RS_PATCHEDGESTYLE = 163,
  PF_GFX_RS_DEBUGMONITORTOKEN = 165,
  PF_GFX_RS_POINTSIZE_MAX = 166,
  PF_GFX_RS_INDEXEDVERTEXBLENDENABLE = 167,
  PF_GFX_RS_COLORWRITEENABLE = 168,
  PF_GFX_RS_TWEENFACTOR = 170,
  PF_GFX_RS_BLENDOP = 171,
  PF_GFX_RS_POSITIONDEGREE = 172,
  PF_GFX_RS_NORMALDEGREE = 173,
  PF_GFX_RS_SCISSORTESTENABLE = 174,
  PF_GFX_RS_SLOPESCALEDEPTHBIAS = 175,
  PF_GFX_RS_ANTIALIASEDLINEENABLE = 176,
  PF_GFX_RS_MINTESSELLATIONLEVEL = 178,
  PF_GFX_RS_MAXTESSELLATIONLEVEL = 179,
  PF_GFX_RS_ADAPTIVETESS_X = 180,
  PF_GFX_RS_ADAPTIVETESS_Y = 181,
  PF_GFX_RS_ADAPTIVETESS_Z = 182,
  PF_GFX_RS_ADAPTIVETESS_W = 183,
  PF_GFX_RS_ENABLEADAPTIVETESSELLATION = 184,
  PF_GFX_RS_TWOSIDEDSTENCILMODE = 185,
  PF_GFX_RS_CCW_STENCILFAIL = 186,
  PF_GFX_RS_CCW_STENCILZFAIL = 187,
  PF_GFX_RS_CCW_STENCILPASS = 188,
  PF_GFX_RS_CCW_STENCILFUNC = 189,
  PF_GFX_RS_COLORWRITEENABLE1 = 190,
  PF_GFX_RS_COLORWRITEENABLE2 = 191,
  PF_GFX_RS_COLORWRITEENABLE3 = 192,
  PF_GFX_RS_BLENDFACTOR = 193,
  PF_GFX_RS_SRGBWRITEENABLE = 194,
  PF_GFX_RS_DEPTHBIAS = 195,
  PF_GFX_RS_WRAP8 = 198,  // WRAP9 to WRAP15 follow
  PF_GFX_RS_SEPARATEALPHABLENDENABLE = 206,
  PF_GFX_RS_SRCBLENDALPHA = 207,
  PF_GFX_RS_DESTBLENDALPHA = 208,
  PF_GFX_RS_BLENDOPALPHA = 209,
  PF_GFX_RS_COUNT = 210,  // one past the highest number
};
enum : uint32_t { PF_GFX_ZB_FALSE = 0, PF_GFX_ZB_TRUE = 1, PF_GFX_ZB_USEW = 2 };
enum : uint32_t { PF_GFX_FILL_POINT = 1, PF_GFX_FILL_WIREFRAME = 2, PF_GFX_FILL_SOLID = 3 };
enum : uint32_t { PF_GFX_SHADE_FLAT = 1, PF_GFX_SHADE_GOURAUD = 2, PF_GFX_SHADE_PHONG = 3 };
enum : uint32_t { PF_GFX_CULL_NONE = 1, PF_GFX_CULL_CW = 2, PF_GFX_CULL_CCW = 3 };
enum : uint32_t {
  PF_GFX_CMP_NEVER = 1,
  PF_GFX_CMP_LESS = 2,
  PF_GFX_CMP_EQUAL = 3,
  PF_GFX_CMP_LESSEQUAL = 4,
  PF_GFX_CMP_GREATER = 5,
  PF_GFX_CMP_NOTEQUAL = 6,
  PF_GFX_CMP_GREATEREQUAL = 7,
  PF_GFX_CMP_ALWAYS = 8,
};
enum : uint32_t {
  PF_GFX_BLEND_ZERO = 1,
  PF_GFX_BLEND_ONE = 2,
  PF_GFX_BLEND_SRCCOLOR = 3,
  PF_GFX_BLEND_INVSRCCOLOR = 4,
  PF_GFX_BLEND_SRCALPHA = 5,
  PF_GFX_BLEND_INVSRCALPHA = 6,
  PF_GFX_BLEND_DESTALPHA = 7,
  PF_GFX_BLEND_INVDESTALPHA = 8,
  PF_GFX_BLEND_DESTCOLOR = 9,
  PF_GFX_BLEND_INVDESTCOLOR = 10,
  PF_GFX_BLEND_SRCALPHASAT = 11,
  PF_GFX_BLEND_BOTHSRCALPHA = 12,
  PF_GFX_BLEND_BOTHINVSRCALPHA = 13,
  PF_GFX_BLEND_BLENDFACTOR = 14,
  PF_GFX_BLEND_INVBLENDFACTOR = 15,
};
enum : uint32_t { PF_GFX_BLENDOP_ADD = 1, PF_GFX_BLENDOP_SUBTRACT = 2, PF_GFX_BLENDOP_REVSUBTRACT = 3,
                  PF_GFX_BLENDOP_MIN = 4, PF_GFX_BLENDOP_MAX = 5 };
enum : uint32_t { PF_GFX_FOG_NONE = 0, PF_GFX_FOG_EXP = 1, PF_GFX_FOG_EXP2 = 2, PF_GFX_FOG_LINEAR = 3 };
enum : uint32_t { PF_GFX_STENCILOP_KEEP = 1, PF_GFX_STENCILOP_DECR = 8 };
enum : uint32_t { PF_GFX_MCS_MATERIAL = 0, PF_GFX_MCS_COLOR1 = 1, PF_GFX_MCS_COLOR2 = 2 };

// Texture stage states and their values.
enum : uint32_t {
  PF_GFX_TSS_COLOROP = 1,
  PF_GFX_TSS_COLORARG1 = 2,
  PF_GFX_TSS_COLORARG2 = 3,
  PF_GFX_TSS_ALPHAOP = 4,
  PF_GFX_TSS_ALPHAARG1 = 5,
  PF_GFX_TSS_ALPHAARG2 = 6,
  PF_GFX_TSS_BUMPENVMAT00 = 7,
  PF_GFX_TSS_BUMPENVMAT01 = 8,
  PF_GFX_TSS_BUMPENVMAT10 = 9,
  PF_GFX_TSS_BUMPENVMAT11 = 10,
  PF_GFX_TSS_TEXCOORDINDEX = 11,
  PF_GFX_TSS_BUMPENVLSCALE = 22,
  PF_GFX_TSS_BUMPENVLOFFSET = 23,
  PF_GFX_TSS_TEXTURETRANSFORMFLAGS = 24,
  PF_GFX_TSS_COLORARG0 = 26,
  PF_GFX_TSS_ALPHAARG0 = 27,
  PF_GFX_TSS_RESULTARG = 28,
  PF_GFX_TSS_CONSTANT = 32,
  PF_GFX_TSS_COUNT = 33,
};
enum : uint32_t {
  PF_GFX_TOP_DISABLE = 1,
  PF_GFX_TOP_SELECTARG1 = 2,
  PF_GFX_TOP_SELECTARG2 = 3,
  PF_GFX_TOP_MODULATE = 4,
  PF_GFX_TOP_MODULATE2X = 5,
  PF_GFX_TOP_MODULATE4X = 6,
  PF_GFX_TOP_ADD = 7,
  PF_GFX_TOP_ADDSIGNED = 8,
  PF_GFX_TOP_ADDSIGNED2X = 9,
  PF_GFX_TOP_SUBTRACT = 10,
  PF_GFX_TOP_ADDSMOOTH = 11,
  PF_GFX_TOP_BLENDDIFFUSEALPHA = 12,
  PF_GFX_TOP_BLENDTEXTUREALPHA = 13,
  PF_GFX_TOP_BLENDFACTORALPHA = 14,
  PF_GFX_TOP_BLENDTEXTUREALPHAPM = 15,
  PF_GFX_TOP_BLENDCURRENTALPHA = 16,
  PF_GFX_TOP_PREMODULATE = 17,
  PF_GFX_TOP_MODULATEALPHA_ADDCOLOR = 18,
  PF_GFX_TOP_MODULATECOLOR_ADDALPHA = 19,
  PF_GFX_TOP_MODULATEINVALPHA_ADDCOLOR = 20,
  PF_GFX_TOP_MODULATEINVCOLOR_ADDALPHA = 21,
  PF_GFX_TOP_BUMPENVMAP = 22,
  PF_GFX_TOP_BUMPENVMAPLUMINANCE = 23,
  PF_GFX_TOP_DOTPRODUCT3 = 24,
  PF_GFX_TOP_MULTIPLYADD = 25,
  PF_GFX_TOP_LERP = 26,
};
enum : uint32_t {
  PF_GFX_TA_SELECTMASK = 0xF,
  PF_GFX_TA_DIFFUSE = 0,
  PF_GFX_TA_CURRENT = 1,
  PF_GFX_TA_TEXTURE = 2,
  PF_GFX_TA_TFACTOR = 3,
  PF_GFX_TA_SPECULAR = 4,
  PF_GFX_TA_TEMP = 5,
  PF_GFX_TA_CONSTANT = 6,
  PF_GFX_TA_COMPLEMENT = 0x10,
  PF_GFX_TA_ALPHAREPLICATE = 0x20,
};
enum : uint32_t {
  PF_GFX_TSS_TCI_PASSTHRU = 0,
  PF_GFX_TSS_TCI_CAMERASPACENORMAL = 0x10000,
  PF_GFX_TSS_TCI_CAMERASPACEPOSITION = 0x20000,
  PF_GFX_TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
  PF_GFX_TSS_TCI_SPHEREMAP = 0x40000,
};
enum : uint32_t { PF_GFX_TTFF_DISABLE = 0, PF_GFX_TTFF_COUNT1 = 1, PF_GFX_TTFF_COUNT2 = 2, PF_GFX_TTFF_COUNT3 = 3,
                  PF_GFX_TTFF_COUNT4 = 4, PF_GFX_TTFF_PROJECTED = 256 };

// Sampler states and their values.
enum : uint32_t {
  PF_GFX_SAMP_ADDRESSU = 1,
  PF_GFX_SAMP_ADDRESSV = 2,
  PF_GFX_SAMP_ADDRESSW = 3,
  PF_GFX_SAMP_BORDERCOLOR = 4,
  PF_GFX_SAMP_MAGFILTER = 5,
  PF_GFX_SAMP_MINFILTER = 6,
  PF_GFX_SAMP_MIPFILTER = 7,
  PF_GFX_SAMP_MIPMAPLODBIAS = 8,
  PF_GFX_SAMP_MAXMIPLEVEL = 9,
  PF_GFX_SAMP_MAXANISOTROPY = 10,
  PF_GFX_SAMP_SRGBTEXTURE = 11,
  PF_GFX_SAMP_ELEMENTINDEX = 12,
  PF_GFX_SAMP_DMAPOFFSET = 13,
  PF_GFX_SAMP_COUNT = 14,
};
enum : uint32_t { PF_GFX_TADDRESS_WRAP = 1, PF_GFX_TADDRESS_MIRROR = 2, PF_GFX_TADDRESS_CLAMP = 3,
                  PF_GFX_TADDRESS_BORDER = 4, PF_GFX_TADDRESS_MIRRORONCE = 5 };
enum : uint32_t { PF_GFX_TEXF_NONE = 0, PF_GFX_TEXF_POINT = 1, PF_GFX_TEXF_LINEAR = 2,
                  PF_GFX_TEXF_ANISOTROPIC = 3 };

// Transform states.
enum : uint32_t {
  PF_GFX_TS_VIEW = 2,
  PF_GFX_TS_PROJECTION = 3,
  PF_GFX_TS_TEXTURE0 = 16,  // TEXTURE1 to TEXTURE7 follow
  PF_GFX_TS_WORLD = 256,    // WORLD1 to WORLD3 follow
};

// Light types.
enum : uint32_t { PF_GFX_LIGHT_POINT = 1, PF_GFX_LIGHT_SPOT = 2, PF_GFX_LIGHT_DIRECTIONAL = 3 };

// ---------------------------------------------------------------------------
// Caps bits the renderer reads.
enum : uint32_t { PF_GFX_CAPS2_FULLSCREENGAMMA = 0x20000, PF_GFX_CAPS2_CANCALIBRATEGAMMA = 0x100000 };
enum : uint32_t { PF_GFX_DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000, PF_GFX_DEVCAPS_PUREDEVICE = 0x100000 };
enum : uint32_t {
  PF_GFX_PTEXTURECAPS_PERSPECTIVE = 0x1,
  PF_GFX_PTEXTURECAPS_POW2 = 0x2,
  PF_GFX_PTEXTURECAPS_ALPHA = 0x4,
  PF_GFX_PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
  PF_GFX_PTEXTURECAPS_PROJECTED = 0x400,
  PF_GFX_PTEXTURECAPS_CUBEMAP = 0x800,
  PF_GFX_PTEXTURECAPS_MIPMAP = 0x4000,
};
enum : uint32_t { PF_GFX_PTADDRESSCAPS_WRAP = 0x1, PF_GFX_PTADDRESSCAPS_MIRROR = 0x2, PF_GFX_PTADDRESSCAPS_CLAMP = 0x4,
                  PF_GFX_PTADDRESSCAPS_BORDER = 0x8, PF_GFX_PTADDRESSCAPS_MIRRORONCE = 0x10 };
enum : uint32_t { PF_GFX_PRASTERCAPS_FOGVERTEX = 0x80, PF_GFX_PRASTERCAPS_FOGTABLE = 0x100,
                  PF_GFX_PRASTERCAPS_FOGRANGE = 0x10000, PF_GFX_PRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000,
                  PF_GFX_PRASTERCAPS_DEPTHBIAS = 0x4000000 };
// Texture operation caps: bit (operation - 1) for each PF_GFX_TOP_*.
constexpr uint32_t PF_gfxTexOpCap(uint32_t top) { return 1u << (top - 1); }
// Blend factor caps: bit (factor - 1) for each PF_GFX_BLEND_*.
constexpr uint32_t PF_gfxBlendCap(uint32_t blend) { return 1u << (blend - 1); }
constexpr uint32_t PF_gfxVsVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
constexpr uint32_t PF_gfxPsVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

// The capabilities of a device type of an adapter.
struct PfGfxCaps {
  uint32_t deviceType;
  uint32_t adapterOrdinal;
  uint32_t caps, caps2, caps3;
  uint32_t presentationIntervals;
  uint32_t devCaps;
  uint32_t rasterCaps;
  uint32_t textureCaps;
  uint32_t textureAddressCaps;
  uint32_t textureOpCaps;
  uint32_t srcBlendCaps, destBlendCaps;
  uint32_t maxTextureWidth, maxTextureHeight;
  uint32_t maxTextureBlendStages;
  uint32_t maxSimultaneousTextures;
  uint32_t maxActiveLights;
  uint32_t maxStreams;
  uint32_t maxStreamStride;
  uint32_t maxPrimitiveCount;
  uint32_t maxVertexIndex;
  uint32_t vertexShaderVersion;  // PF_gfxVsVersion
  uint32_t maxVertexShaderConst;
  uint32_t pixelShaderVersion;   // PF_gfxPsVersion
  uint32_t numSimultaneousRTs;
};

struct PfGfxAdapterIdentifier {
  char driver[512];
  char description[512];
  char deviceName[32];
  uint64_t driverVersion;  // high word product.version, low word sub-version.build
  uint32_t vendorId, deviceId, subSysId, revision;
  uint32_t whqlLevel;
};

struct PfGfxDisplayMode {
  uint32_t width, height, refreshRate, format;
};

struct PfGfxPresentParams {
  uint32_t backBufferWidth, backBufferHeight, backBufferFormat, backBufferCount;
  uint32_t multiSampleType, multiSampleQuality;
  uint32_t swapEffect;
  PfWindow* deviceWindow;
  int32_t windowed;
  int32_t enableAutoDepthStencil;
  uint32_t autoDepthStencilFormat;
  uint32_t flags;
  uint32_t fullScreenRefreshRate;
  uint32_t presentationInterval;
};

struct PfGfxViewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

struct PfGfxMatrix {
  float m[4][4];  // rows; vectors are rows multiplied on the left
};

struct PfGfxColorValue {
  float r, g, b, a;
};
struct PfGfxVector {
  float x, y, z;
};
struct PfGfxMaterial {
  PfGfxColorValue diffuse, ambient, specular, emissive;
  float power;
};
struct PfGfxLight {
  uint32_t type;
  PfGfxColorValue diffuse, specular, ambient;
  PfGfxVector position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct PfGfxGammaRamp {
  uint16_t red[256], green[256], blue[256];
};
struct PfGfxPaletteEntry {
  uint8_t red, green, blue, flags;
};

struct PfGfxSurfaceDesc {
  uint32_t format, type, usage, pool, multiSampleType, multiSampleQuality, width, height;
};
struct PfGfxVertexBufferDesc {
  uint32_t format, type, usage, pool, size, fvf;
};
struct PfGfxIndexBufferDesc {
  uint32_t format, type, usage, pool, size;
};
struct PfGfxLockedRect {
  int32_t pitch;
  void* bits;
};

// ---------------------------------------------------------------------------
// Objects.
struct PfGfx;                // the factory: adapters, modes, formats, devices
struct PfGfxDevice;
struct PfGfxSurface;
struct PfGfxTexture;
struct PfGfxCubeTexture;
struct PfGfxVertexBuffer;
struct PfGfxIndexBuffer;
struct PfGfxVertexDecl;
struct PfGfxVertexShader;
struct PfGfxPixelShader;

// Reference counts of every object above. Answer the count left; an object
// whose count reaches 0 is gone and any further use of it is refused. The
// surfaces of a texture count with their texture; every resource holds its
// device and the device its factory. Bindings (textures, streams, targets,
// shaders set on the device) hold no reference: a released object still
// bound is refused when a draw reads it.
uint32_t PF_gfxAddRef(void* object);
uint32_t PF_gfxRelease(void* object);

// The version of the graphics runtime: 9.0 where the device can be made, else 0.
float PF_gfxRuntimeVersion();
// The name of a result ("D3DERR_INVALIDCALL", "E_OUTOFMEMORY", ...), or null.
const char* PF_gfxErrorName(int32_t result);

// The factory. Null when the graphics cannot start or the version is not
// PF_GFX_SDK_VERSION.
PfGfx* PF_gfxCreate(uint32_t sdkVersion);
uint32_t PF_gfxGetAdapterCount(PfGfx* gfx);
int32_t PF_gfxGetAdapterIdentifier(PfGfx* gfx, uint32_t adapter, uint32_t flags, PfGfxAdapterIdentifier* out);
int32_t PF_gfxGetAdapterDisplayMode(PfGfx* gfx, uint32_t adapter, PfGfxDisplayMode* out);
uint32_t PF_gfxGetAdapterModeCount(PfGfx* gfx, uint32_t adapter, uint32_t format);
int32_t PF_gfxEnumAdapterModes(PfGfx* gfx, uint32_t adapter, uint32_t format, uint32_t mode, PfGfxDisplayMode* out);
int32_t PF_gfxGetDeviceCaps(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, PfGfxCaps* out);
int32_t PF_gfxCheckDeviceType(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                              uint32_t backBufferFormat, int32_t windowed);
int32_t PF_gfxCheckDeviceFormat(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                uint32_t usage, uint32_t resourceType, uint32_t format);
int32_t PF_gfxCheckDepthStencilMatch(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                     uint32_t renderTargetFormat, uint32_t depthStencilFormat);
// Makes the device for the window (or the present parameters' window). The
// present parameters are completed: a windowed back buffer of size 0 takes
// the window's client size, an unknown windowed format the desktop's.
int32_t PF_gfxCreateDevice(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, PfWindow* focusWindow,
                           uint32_t behaviourFlags, PfGfxPresentParams* params, PfGfxDevice** out);

// The device: lifetime and presentation.
int32_t PF_gfxTestCooperativeLevel(PfGfxDevice* device);
// Fails while a resource of the default pool lives (the back buffer and
// depth surface the device made itself excepted) or the back buffer is held;
// puts every state back to its default.
int32_t PF_gfxReset(PfGfxDevice* device, PfGfxPresentParams* params);
int32_t PF_gfxPresent(PfGfxDevice* device, const PfRect* source, const PfRect* dest, PfWindow* overrideWindow,
                      const void* dirtyRegion);
int32_t PF_gfxGetDeviceCaps(PfGfxDevice* device, PfGfxCaps* out);
// Where a picture of pictureW x pictureH pixels is shown in a drawable of
// areaW x areaH pixels: scaled to the largest size that fits whole with its
// shape kept, centred; the rest of the drawable is bars. Empty when either
// size is empty.
PfRect PF_gfxFitPicture(int32_t pictureW, int32_t pictureH, int32_t areaW, int32_t areaH);
// The picture pixel under drawable pixel (x, y) of that fit, held to the
// picture's edge when the point lies on a bar.
void PF_gfxPictureFromArea(int32_t pictureW, int32_t pictureH, int32_t areaW, int32_t areaH, int32_t* x, int32_t* y);
int32_t PF_gfxGetDisplayMode(PfGfxDevice* device, uint32_t swapChain, PfGfxDisplayMode* out);
void PF_gfxSetGammaRamp(PfGfxDevice* device, uint32_t swapChain, uint32_t flags, const PfGfxGammaRamp* ramp);
void PF_gfxGetGammaRamp(PfGfxDevice* device, uint32_t swapChain, PfGfxGammaRamp* out);
// Answers the back buffer with one more reference.
int32_t PF_gfxGetBackBuffer(PfGfxDevice* device, uint32_t swapChain, uint32_t index, uint32_t type,
                            PfGfxSurface** out);
int32_t PF_gfxBeginScene(PfGfxDevice* device);
int32_t PF_gfxEndScene(PfGfxDevice* device);
// Fills the viewport (cut to the rectangles, when given) of the target and
// depth surface. ZBUFFER or STENCIL without a depth surface refuses the whole
// call; STENCIL needs a format with stencil.
int32_t PF_gfxClear(PfGfxDevice* device, uint32_t rectCount, const PfRect* rects, uint32_t flags, uint32_t color,
                    float z, uint32_t stencil);

// The device: resources.
int32_t PF_gfxCreateTexture(PfGfxDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            uint32_t format, uint32_t pool, PfGfxTexture** out);
int32_t PF_gfxCreateCubeTexture(PfGfxDevice* device, uint32_t edge, uint32_t levels, uint32_t usage,
                                uint32_t format, uint32_t pool, PfGfxCubeTexture** out);
int32_t PF_gfxCreateVertexBuffer(PfGfxDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 PfGfxVertexBuffer** out);
int32_t PF_gfxCreateIndexBuffer(PfGfxDevice* device, uint32_t length, uint32_t usage, uint32_t format,
                                uint32_t pool, PfGfxIndexBuffer** out);
int32_t PF_gfxCreateRenderTarget(PfGfxDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                 uint32_t multiSample, uint32_t multiSampleQuality, int32_t lockable,
                                 PfGfxSurface** out);
int32_t PF_gfxCreateDepthStencilSurface(PfGfxDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                        uint32_t multiSample, uint32_t multiSampleQuality, int32_t discard,
                                        PfGfxSurface** out);
int32_t PF_gfxCreateOffscreenPlainSurface(PfGfxDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                          uint32_t pool, PfGfxSurface** out);
int32_t PF_gfxCreateVertexDeclaration(PfGfxDevice* device, const PfGfxVertexElement* elements,
                                      PfGfxVertexDecl** out);
// Shader token streams (platform/gfx_shader.h); streams the device cannot run
// are refused. The stream carries no length: it must end with the end word,
// which is looked for within 65536 words.
int32_t PF_gfxCreateVertexShader(PfGfxDevice* device, const uint32_t* tokens, PfGfxVertexShader** out);
int32_t PF_gfxCreatePixelShader(PfGfxDevice* device, const uint32_t* tokens, PfGfxPixelShader** out);
// Copies a rectangle of one surface into another, scaled (filter: PF_GFX_TEXF_*).
int32_t PF_gfxStretchRect(PfGfxDevice* device, PfGfxSurface* source, const PfRect* sourceRect, PfGfxSurface* dest,
                          const PfRect* destRect, uint32_t filter);

// The device: targets.
// Makes the surface the colour target and the viewport the whole target.
int32_t PF_gfxSetRenderTarget(PfGfxDevice* device, uint32_t index, PfGfxSurface* surface);
int32_t PF_gfxGetRenderTarget(PfGfxDevice* device, uint32_t index, PfGfxSurface** out);
int32_t PF_gfxSetDepthStencilSurface(PfGfxDevice* device, PfGfxSurface* surface);
// Answers the depth surface with one more reference; PF_GFX_NOTFOUND without one.
int32_t PF_gfxGetDepthStencilSurface(PfGfxDevice* device, PfGfxSurface** out);
int32_t PF_gfxSetViewport(PfGfxDevice* device, const PfGfxViewport* viewport);
int32_t PF_gfxGetViewport(PfGfxDevice* device, PfGfxViewport* out);

// The device: states.
int32_t PF_gfxSetRenderState(PfGfxDevice* device, uint32_t state, uint32_t value);
int32_t PF_gfxGetRenderState(PfGfxDevice* device, uint32_t state, uint32_t* out);
int32_t PF_gfxSetTextureStageState(PfGfxDevice* device, uint32_t stage, uint32_t type, uint32_t value);
int32_t PF_gfxGetTextureStageState(PfGfxDevice* device, uint32_t stage, uint32_t type, uint32_t* out);
int32_t PF_gfxSetSamplerState(PfGfxDevice* device, uint32_t sampler, uint32_t type, uint32_t value);
int32_t PF_gfxGetSamplerState(PfGfxDevice* device, uint32_t sampler, uint32_t type, uint32_t* out);
// The texture is a PfGfxTexture, a PfGfxCubeTexture or null.
int32_t PF_gfxSetTexture(PfGfxDevice* device, uint32_t stage, void* texture);
int32_t PF_gfxSetTransform(PfGfxDevice* device, uint32_t state, const PfGfxMatrix* matrix);
int32_t PF_gfxGetTransform(PfGfxDevice* device, uint32_t state, PfGfxMatrix* out);
int32_t PF_gfxSetMaterial(PfGfxDevice* device, const PfGfxMaterial* material);
int32_t PF_gfxGetMaterial(PfGfxDevice* device, PfGfxMaterial* out);
int32_t PF_gfxSetLight(PfGfxDevice* device, uint32_t index, const PfGfxLight* light);
int32_t PF_gfxGetLight(PfGfxDevice* device, uint32_t index, PfGfxLight* out);
int32_t PF_gfxLightEnable(PfGfxDevice* device, uint32_t index, int32_t enable);
int32_t PF_gfxSetPaletteEntries(PfGfxDevice* device, uint32_t palette, const PfGfxPaletteEntry* entries);
int32_t PF_gfxSetCurrentTexturePalette(PfGfxDevice* device, uint32_t palette);

// The device: vertex input and shaders.
int32_t PF_gfxSetVertexDeclaration(PfGfxDevice* device, PfGfxVertexDecl* decl);
int32_t PF_gfxSetFVF(PfGfxDevice* device, uint32_t fvf);
int32_t PF_gfxGetFVF(PfGfxDevice* device, uint32_t* out);
int32_t PF_gfxSetStreamSource(PfGfxDevice* device, uint32_t stream, PfGfxVertexBuffer* buffer, uint32_t offset,
                              uint32_t stride);
int32_t PF_gfxSetIndices(PfGfxDevice* device, PfGfxIndexBuffer* buffer);
int32_t PF_gfxSetVertexShader(PfGfxDevice* device, PfGfxVertexShader* shader);
int32_t PF_gfxSetPixelShader(PfGfxDevice* device, PfGfxPixelShader* shader);
int32_t PF_gfxSetVertexShaderConstantF(PfGfxDevice* device, uint32_t start, const float* data, uint32_t count);
int32_t PF_gfxSetPixelShaderConstantF(PfGfxDevice* device, uint32_t start, const float* data, uint32_t count);

// The device: drawing (inside a scene).
int32_t PF_gfxDrawPrimitive(PfGfxDevice* device, uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
int32_t PF_gfxDrawIndexedPrimitive(PfGfxDevice* device, uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                   uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount);
// Draws from the caller's memory; stream 0 is unbound afterwards.
int32_t PF_gfxDrawPrimitiveUP(PfGfxDevice* device, uint32_t type, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride);

// Surfaces.
int32_t PF_gfxSurfaceGetDesc(PfGfxSurface* surface, PfGfxSurfaceDesc* out);
int32_t PF_gfxSurfaceLockRect(PfGfxSurface* surface, PfGfxLockedRect* out, const PfRect* rect, uint32_t flags);
int32_t PF_gfxSurfaceUnlockRect(PfGfxSurface* surface);

// Textures.
uint32_t PF_gfxTextureGetLevelCount(PfGfxTexture* texture);
int32_t PF_gfxTextureGetLevelDesc(PfGfxTexture* texture, uint32_t level, PfGfxSurfaceDesc* out);
// Answers the level's surface with one more reference (on the texture).
int32_t PF_gfxTextureGetSurfaceLevel(PfGfxTexture* texture, uint32_t level, PfGfxSurface** out);
int32_t PF_gfxTextureLockRect(PfGfxTexture* texture, uint32_t level, PfGfxLockedRect* out, const PfRect* rect,
                              uint32_t flags);
int32_t PF_gfxTextureUnlockRect(PfGfxTexture* texture, uint32_t level);
uint32_t PF_gfxCubeTextureGetLevelCount(PfGfxCubeTexture* texture);
int32_t PF_gfxCubeTextureGetLevelDesc(PfGfxCubeTexture* texture, uint32_t level, PfGfxSurfaceDesc* out);
int32_t PF_gfxCubeTextureGetCubeMapSurface(PfGfxCubeTexture* texture, uint32_t face, uint32_t level,
                                           PfGfxSurface** out);
int32_t PF_gfxCubeTextureLockRect(PfGfxCubeTexture* texture, uint32_t face, uint32_t level, PfGfxLockedRect* out,
                                  const PfRect* rect, uint32_t flags);
int32_t PF_gfxCubeTextureUnlockRect(PfGfxCubeTexture* texture, uint32_t face, uint32_t level);

// Buffers.
int32_t PF_gfxVertexBufferGetDesc(PfGfxVertexBuffer* buffer, PfGfxVertexBufferDesc* out);
// Locks `size` bytes from `offset` (size 0: to the end).
int32_t PF_gfxVertexBufferLock(PfGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, void** out,
                               uint32_t flags);
int32_t PF_gfxVertexBufferUnlock(PfGfxVertexBuffer* buffer);
int32_t PF_gfxIndexBufferGetDesc(PfGfxIndexBuffer* buffer, PfGfxIndexBufferDesc* out);
int32_t PF_gfxIndexBufferLock(PfGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, void** out, uint32_t flags);
int32_t PF_gfxIndexBufferUnlock(PfGfxIndexBuffer* buffer);

// Declarations: copies the elements (end element included) into `out` when
// not null; answers the count through `count`.
int32_t PF_gfxVertexDeclGetDeclaration(PfGfxVertexDecl* decl, PfGfxVertexElement* out, uint32_t* count);

// ---------------------------------------------------------------------------
// Every state of a device, as the front end keeps it; backends read it with
// each draw and tests read it through platform/headless/gfx.h.
enum {
  PF_GFX_MAX_STAGES = 8,     // texture stages
  PF_GFX_MAX_SAMPLERS = 16,
  PF_GFX_MAX_STREAMS = 16,
  PF_GFX_MAX_LIGHTS = 32,    // light slots kept (enabled at once: the caps' MaxActiveLights)
  PF_GFX_MAX_VS_CONSTS = 256,
  PF_GFX_MAX_PS_CONSTS = 32,
  PF_GFX_TRANSFORMS = 14,    // view, projection, 8 texture matrices, 4 world matrices
};
struct PfGfxStream {
  PfGfxVertexBuffer* buffer;
  uint32_t offset, stride;
};
struct PfGfxState {
  uint32_t renderState[PF_GFX_RS_COUNT];
  uint32_t stageState[PF_GFX_MAX_STAGES][PF_GFX_TSS_COUNT];
  uint32_t samplerState[PF_GFX_MAX_SAMPLERS][PF_GFX_SAMP_COUNT];
  void* texture[PF_GFX_MAX_SAMPLERS];
  PfGfxMatrix transform[PF_GFX_TRANSFORMS];  // by PF_gfxTransformSlot
  PfGfxViewport viewport;
  PfGfxMaterial material;
  PfGfxLight light[PF_GFX_MAX_LIGHTS];
  uint8_t lightSet[PF_GFX_MAX_LIGHTS];
  uint8_t lightEnabled[PF_GFX_MAX_LIGHTS];
  PfGfxVertexDecl* decl;  // the declaration set, or the one made for the FVF
  uint32_t fvf;           // 0 while a declaration is set
  PfGfxStream stream[PF_GFX_MAX_STREAMS];
  PfGfxIndexBuffer* indices;
  PfGfxVertexShader* vertexShader;
  PfGfxPixelShader* pixelShader;
  PfGfxSurface* renderTarget;
  PfGfxSurface* depthStencil;
  uint32_t currentPalette;
  float vsConst[PF_GFX_MAX_VS_CONSTS][4];
  float psConst[PF_GFX_MAX_PS_CONSTS][4];
};
// The slot of a transform state in PfGfxState::transform, or -1.
int32_t PF_gfxTransformSlot(uint32_t state);
// The backend's handle of an object (resource, surface, shader), for backends.
void* PF_gfxBackendHandle(const void* object);

// ---------------------------------------------------------------------------
// The driver record each backend fills. The front end calls it only with
// checked arguments; `dev` and resource handles are the backend's own.

// A resource the backend makes: a texture (levels, faces), a surface or a buffer.
struct PfGfxResourceInfo {
  uint32_t type;  // PF_GFX_RTYPE_*
  uint32_t width, height, levels, faces;
  uint32_t format, usage, pool;
  uint32_t size;  // buffers
};
// One draw, resolved by the front end: every state, the vertex layout and the
// ranges read.
struct PfGfxState;
struct PfGfxDrawCall {
  uint32_t primitiveType, primitiveCount;
  int32_t indexed;
  uint32_t startVertex;  // DrawPrimitive, DrawPrimitiveUP
  int32_t baseVertex;    // indexed draws
  uint32_t minIndex, numVertices, startIndex;
  const void* userVertices;  // DrawPrimitiveUP
  uint32_t userStride;
  const PfGfxVertexElement* elements;  // end element included
  const PfGfxState* state;
};
struct PfGfxClearCall {
  void* target;  // the backend's handles (null when not cleared)
  void* depth;
  uint32_t rectCount;
  const PfRect* rects;  // already cut to the viewport
  uint32_t flags, color, stencil;
  float z;
  void* drawTarget;  // the render target set when the call was made (kept by a depth-only clear)
};

struct PfGfxDriver {
  const char* name;
  // The factory side; 0 from open when the graphics cannot start.
  int (*open)();
  void (*close)();
  float (*runtimeVersion)();
  uint32_t (*adapterCount)();
  int32_t (*adapterIdentifier)(uint32_t adapter, PfGfxAdapterIdentifier* out);
  int32_t (*adapterDisplayMode)(uint32_t adapter, PfGfxDisplayMode* out);
  uint32_t (*adapterModeCount)(uint32_t adapter, uint32_t format);
  int32_t (*adapterMode)(uint32_t adapter, uint32_t format, uint32_t mode, PfGfxDisplayMode* out);
  int32_t (*deviceCaps)(uint32_t adapter, uint32_t deviceType, PfGfxCaps* out);
  int32_t (*checkDeviceType)(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                             int32_t windowed);
  int32_t (*checkDeviceFormat)(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                               uint32_t resourceType, uint32_t format);
  int32_t (*checkDepthStencilMatch)(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                    uint32_t renderTargetFormat, uint32_t depthStencilFormat);
  // The device.
  int32_t (*createDevice)(uint32_t adapter, uint32_t deviceType, PfWindow* window, uint32_t flags,
                          const PfGfxPresentParams* params, void** out);
  void (*destroyDevice)(void* dev);
  int32_t (*testCooperativeLevel)(void* dev);
  int32_t (*reset)(void* dev, const PfGfxPresentParams* params);
  int32_t (*present)(void* dev, void* backBuffer);
  void (*setGammaRamp)(void* dev, const PfGfxGammaRamp* ramp);
  // Resources; the back buffer arrives through createResource too.
  int32_t (*createResource)(void* dev, const PfGfxResourceInfo* info, void** out);
  void (*destroyResource)(void* dev, void* resource);
  // The bytes of a sub-resource (face * levels + level, or 0 for a buffer or
  // surface) after an unlock, within `rect` (bytes from `offset` for buffers).
  void (*upload)(void* dev, void* resource, uint32_t sub, const PfRect* rect, uint32_t offset, uint32_t size,
                 const void* bits, int32_t pitch);
  int32_t (*createShader)(void* dev, int32_t pixel, const uint32_t* tokens, uint32_t count, void** out);
  void (*destroyShader)(void* dev, void* shader);
  void (*clear)(void* dev, const PfGfxClearCall* call);
  // PF_GFX_OK, or a failure of the device (a program it could not build)
  // with the reason in `error`.
  int32_t (*draw)(void* dev, const PfGfxDrawCall* call, char* error, uint32_t errorSize);
  void (*stretchRect)(void* dev, void* source, const PfRect* sourceRect, void* dest, const PfRect* destRect,
                      uint32_t filter);
};

extern const PfGfxDriver PF_headlessGfx;
