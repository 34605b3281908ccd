// The rules the device keeps: one row per rule, a call sequence and the
// result and message of its last call.
#include <functional>
#include <vector>

#include "gfx_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Four corners of 12 bytes make the 48 bytes that several messages below quote. One row also
// passes the array directly as the memory to draw from.
const float kQuad[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

// What a row starts from: a device with a filled vertex buffer of four
// positions, its vertex format and stream bound, and an index buffer of six
// 16-bit indices.
class GfxRules : public GfxTest {
 public:
  void SetUp() override {
    GfxTest::SetUp();
    makeDevice();
    vb = positions(4);
    void* p;
    // Offset 0 with length 0 locks the whole buffer, which the copy of 48 bytes then fills.
    ASSERT_EQ(PF_gfxVertexBufferLock(vb, 0, 0, &p, 0), PF_GFX_OK);
    std::memcpy(p, kQuad, sizeof kQuad);
    ASSERT_EQ(PF_gfxVertexBufferUnlock(vb), PF_GFX_OK);
    // The index buffer is made but not set on the device, and its contents are not written. Rows
    // that need it call PF_gfxSetIndices; the row about missing indices relies on it being unset.
    ASSERT_EQ(PF_gfxCreateIndexBuffer(device, 12, 0, PF_GFX_FMT_INDEX16, PF_GFX_POOL_MANAGED, &ib), PF_GFX_OK);
    keep(ib);
    ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetStreamSource(device, 0, vb, 0, 12), PF_GFX_OK);
    // Marks where the fixture's own objects end. Taken after both buffers are held, it keeps
    // releaseMade() from freeing them between rows.
    base = held;
  }
  // Releases what a row made.
  void releaseMade() {
    // Newest first, down to the mark, dropping all references of an object. Objects a row made
    // without keep() are not seen here, so the row must release those itself.
    while (held > base) {
      void* o = objects[--held];
      while (PF_gfxRefCount(o) > 0) PF_gfxRelease(o);
    }
  }
  int base = 0;
  PfGfxVertexBuffer* vb = nullptr;
  PfGfxIndexBuffer* ib = nullptr;
};

// message is looked for as a part of the last refusal's text, so a row can stop before details
// that vary, such as the arguments after "CreateVertexBuffer(".
struct Rule {
  const char* name;
  std::function<int32_t(GfxRules*)> calls;  // answers the last call's result
  int32_t result;
  const char* message;
};

// Answers the result of call, not of PF_gfxEndScene, and closes the scene even after a refusal so
// that the next row can begin one. A refusal from begin or end would still be noticed, through the
// count of refusals.
int32_t inScene(GfxRules* t, const std::function<int32_t()>& call) {
  PF_gfxBeginScene(t->device);
  int32_t r = call();
  PF_gfxEndScene(t->device);
  return r;
}

// A vertex shader that reads a position and a normal. The bound format has positions alone, so the
// normal, usage 3, is the input the draw cannot find.
std::vector<uint32_t> positionShader() {
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_dcl(&b, PF_GFX_DECLUSAGE_NORMAL, 0, SB_v(1));
  SB_op(&b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(0), SB_v(1)});
  return SB_end(&b);
}

// A row must cause exactly one refusal, so everything but the tested argument has to be valid. It
// must also end its scene and undo its locks, since the clean-up between rows restores bindings,
// lights and held objects but neither of those.
const Rule kRules[] = {
    // Enumerations and ranges.
    {"unknown render state", [](GfxRules* t) { return PF_gfxSetRenderState(t->device, 3, 0); }, PF_GFX_INVALIDCALL,
     "SetRenderState: unknown render state 3"},
    {"render state value out of range",
     [](GfxRules* t) { return PF_gfxSetRenderState(t->device, PF_GFX_RS_CULLMODE, 4); }, PF_GFX_INVALIDCALL,
     "render state 22 given 4, outside 1 to 3"},
    {"stage beyond the caps",
     [](GfxRules* t) { return PF_gfxSetTextureStageState(t->device, 8, PF_GFX_TSS_COLOROP, PF_GFX_TOP_DISABLE); },
     PF_GFX_INVALIDCALL, "stage 8 of 8"},
    {"unknown stage operation",
     [](GfxRules* t) { return PF_gfxSetTextureStageState(t->device, 0, PF_GFX_TSS_COLOROP, 27); }, PF_GFX_INVALIDCALL,
     "not a operation"},
    {"stage argument out of range",
     [](GfxRules* t) { return PF_gfxSetTextureStageState(t->device, 0, PF_GFX_TSS_COLORARG1, 7); }, PF_GFX_INVALIDCALL,
     "not a argument"},
    {"sampler address mode out of range",
     [](GfxRules* t) { return PF_gfxSetSamplerState(t->device, 0, PF_GFX_SAMP_ADDRESSU, 6); }, PF_GFX_INVALIDCALL,
     "not a address mode"},
    {"sampler beyond the caps", [](GfxRules* t) { return PF_gfxSetSamplerState(t->device, 16, PF_GFX_SAMP_MINFILTER, 1); },
     PF_GFX_INVALIDCALL, "sampler 16 of 16"},
    {"unknown transform",
     [](GfxRules* t) {
       PfGfxMatrix m = {};
       return PF_gfxSetTransform(t->device, 4, &m);
     },
     PF_GFX_INVALIDCALL, "transform 4"},
    {"texture of another kind", [](GfxRules* t) { return PF_gfxSetTexture(t->device, 0, t->vb); }, PF_GFX_INVALIDCALL,
     "a vertex buffer is not a texture"},
    {"light slot out of range",
     [](GfxRules* t) {
       // The type is a valid one, so the slot is the sole error: slots run from 0 to 31.
       PfGfxLight l = {};
       l.type = PF_GFX_LIGHT_DIRECTIONAL;
       return PF_gfxSetLight(t->device, 32, &l);
     },
     PF_GFX_INVALIDCALL, "light 32 of 32"},
    {"unknown light type",
     [](GfxRules* t) {
       PfGfxLight l = {};
       l.type = 4;
       return PF_gfxSetLight(t->device, 0, &l);
     },
     PF_GFX_INVALIDCALL, "light type 4"},
    {"more lights on than the caps",
     [](GfxRules* t) {
       // Lights 0 to 7 use up the eight that may be on. Slot 20 is itself valid, being below 32,
       // so the refusal comes from the count and not from the slot.
       for (uint32_t i = 0; i < 8; i++) PF_gfxLightEnable(t->device, i, 1);
       return PF_gfxLightEnable(t->device, 20, 1);
     },
     PF_GFX_INVALIDCALL, "light 20 would be active light 9 of 8"},
    {"vertex shader constants beyond the caps",
     [](GfxRules* t) {
       // Eight floats are two registers of four. Starting at 255 they end at 257, one past the 256
       // there are; the upper number in the message is exclusive.
       float c[8] = {};
       return PF_gfxSetVertexShaderConstantF(t->device, 255, c, 2);
     },
     PF_GFX_INVALIDCALL, "registers 255 to 257 of 256"},
    {"pixel shader constants beyond the caps",
     [](GfxRules* t) {
       float c[4] = {};
       return PF_gfxSetPixelShaderConstantF(t->device, 32, c, 1);
     },
     PF_GFX_INVALIDCALL, "registers 32 to 33 of 32"},
    {"stream beyond the caps", [](GfxRules* t) { return PF_gfxSetStreamSource(t->device, 16, t->vb, 0, 12); },
     PF_GFX_INVALIDCALL, "stream 16 of 16"},
    // Draws.
    {"draw outside a scene", [](GfxRules* t) { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 1); },
     PF_GFX_INVALIDCALL, "DrawPrimitive: drawn outside a scene"},
    {"unknown primitive type",
     [](GfxRules* t) { return inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, 7, 0, 1); }); },
     PF_GFX_INVALIDCALL, "primitive type 7"},
    {"draw without a layout",
     [](GfxRules* t) {
       // A vertex format of 0 takes the layout away while the stream stays bound, so the missing
       // layout is what the draw trips over.
       PF_gfxSetFVF(t->device, 0);
       return inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 1); });
     },
     PF_GFX_INVALIDCALL, "neither a declaration nor a vertex format is set"},
    {"draw with an unbound stream",
     [](GfxRules* t) {
       PF_gfxSetStreamSource(t->device, 0, nullptr, 0, 0);
       return inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 1); });
     },
     PF_GFX_INVALIDCALL, "stream 0 is not bound"},
    {"draw from a locked buffer",
     [](GfxRules* t) {
       void* p;
       PF_gfxVertexBufferLock(t->vb, 0, 0, &p, 0);
       // The result is saved so that the buffer can be unlocked before returning. Left locked, it
       // would make later rows fail for the wrong reason.
       int32_t r = inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 1); });
       PF_gfxVertexBufferUnlock(t->vb);
       return r;
     },
     PF_GFX_INVALIDCALL, "stream 0 is locked (made by CreateVertexBuffer("},
    {"draw past the vertex buffer",
     [](GfxRules* t) { return inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLESTRIP, 1, 2); }); },
     PF_GFX_INVALIDCALL, "vertices 1 to 4 read stream 0 past its 48 bytes"},
    {"indexed draw without indices",
     [](GfxRules* t) {
       // Neither SetUp() nor the clean-up leaves an index buffer set, so the row has nothing to
       // unset first.
       return inScene(t, [t] { return PF_gfxDrawIndexedPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 0, 4, 0, 2); });
     },
     PF_GFX_INVALIDCALL, "no index buffer is set"},
    {"indexed draw past the indices",
     [](GfxRules* t) {
       PF_gfxSetIndices(t->device, t->ib);
       // Two triangles from index 1 need indices 1 to 6. The last one ends at byte 14, while 12
       // bytes hold indices 0 to 5.
       return inScene(t, [t] { return PF_gfxDrawIndexedPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 0, 4, 1, 2); });
     },
     PF_GFX_INVALIDCALL, "indices 1 to 6 read past the buffer's 12 bytes"},
    {"indexed draw with vertices past the buffer",
     [](GfxRules* t) {
       PF_gfxSetIndices(t->device, t->ib);
       // Here the six indices fit, but base vertex 2 shifts the four vertices to 2 to 5, which
       // would need 72 of the buffer's 48 bytes. The range follows from the call's arguments, as
       // the index values were not filled in.
       return inScene(t, [t] { return PF_gfxDrawIndexedPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 2, 0, 4, 0, 2); });
     },
     PF_GFX_INVALIDCALL, "vertices 2 to 5 read stream 0"},
    {"shader input missing from the declaration",
     [](GfxRules* t) {
       std::vector<uint32_t> words = positionShader();
       PfGfxVertexShader* vs = nullptr;
       PF_gfxCreateVertexShader(t->device, words.data(), &vs);
       // Held so that releaseMade() frees it; the clean-up then takes it off the device.
       t->keep(vs);
       PF_gfxSetVertexShader(t->device, vs);
       return inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 1); });
     },
     PF_GFX_INVALIDCALL, "the vertex shader reads usage 3 index 0, which the declaration lacks"},
    {"depth surface smaller than the target",
     [](GfxRules* t) {
       PfGfxSurface* d = nullptr;
       // The height matches the 480 of the target, so the width of 320 against 640 is enough by
       // itself to refuse the draw.
       PF_gfxCreateDepthStencilSurface(t->device, 320, 480, PF_GFX_FMT_D24S8, 0, 0, 1, &d);
       t->keep(d);
       PF_gfxSetDepthStencilSurface(t->device, d);
       return inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 1); });
     },
     PF_GFX_INVALIDCALL, "the depth surface (320x480) is smaller than the target (640x480)"},
    {"texture bound while it is the target",
     [](GfxRules* t) {
       PfGfxTexture* tex = t->texture(64, 64, PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
       PfGfxSurface* s = nullptr;
       PF_gfxTextureGetSurfaceLevel(tex, 0, &s);
       PF_gfxSetRenderTarget(t->device, 0, s);
       // The row gives back its own reference once the target is set. The texture stays held until
       // the clean-up, which also puts the back buffer back as target.
       PF_gfxRelease(s);
       PF_gfxSetTexture(t->device, 0, tex);
       return inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 1); });
     },
     PF_GFX_INVALIDCALL, "stage 0 reads the texture it draws into"},
    {"released buffer bound to a stream",
     [](GfxRules* t) {
       // Not passed to keep(), because the row releases it while it is still bound. Its 48 bytes
       // and stride of 12 would suit the draw, so its release is the one thing wrong.
       PfGfxVertexBuffer* other = nullptr;
       PF_gfxCreateVertexBuffer(t->device, 48, 0, 0, PF_GFX_POOL_MANAGED, &other);
       PF_gfxSetStreamSource(t->device, 0, other, 0, 12);
       PF_gfxRelease(other);
       return inScene(t, [t] { return PF_gfxDrawPrimitive(t->device, PF_GFX_PT_TRIANGLELIST, 0, 1); });
     },
     PF_GFX_INVALIDCALL, "uses a released vertex buffer made by CreateVertexBuffer("},
    {"stride shorter than the vertex in a draw from memory",
     [](GfxRules* t) {
       // A vertex of three floats takes 12 bytes, so a stride of 8 would make neighbouring
       // vertices overlap.
       return inScene(t, [t] { return PF_gfxDrawPrimitiveUP(t->device, PF_GFX_PT_TRIANGLELIST, 1, kQuad, 8); });
     },
     PF_GFX_INVALIDCALL, "stride 8 shorter than the vertex"},
    // Scenes, targets, viewports, clears.
    {"scene begun twice",
     [](GfxRules* t) {
       PF_gfxBeginScene(t->device);
       int32_t r = PF_gfxBeginScene(t->device);
       // One end matches the first begin, as the second was refused. Without it the scene would
       // stay open into the next row.
       PF_gfxEndScene(t->device);
       return r;
     },
     PF_GFX_INVALIDCALL, "a scene is already begun"},
    {"scene ended without a begin", [](GfxRules* t) { return PF_gfxEndScene(t->device); }, PF_GFX_INVALIDCALL,
     "no scene was begun"},
    {"present inside a scene",
     [](GfxRules* t) { return inScene(t, [t] { return PF_gfxPresent(t->device, nullptr, nullptr, nullptr, nullptr); }); },
     PF_GFX_INVALIDCALL, "presented inside a scene"},
    {"viewport outside the target",
     [](GfxRules* t) {
       // The right edge is 600 + 100 = 700, past 640; top and bottom lie inside the target.
       PfGfxViewport v = {600, 0, 100, 100, 0, 1};
       return PF_gfxSetViewport(t->device, &v);
     },
     PF_GFX_INVALIDCALL, "viewport 600,0 100x100 outside the 640x480 target"},
    {"render target without the target usage",
     [](GfxRules* t) {
       PfGfxTexture* tex = t->texture(8, 8, 0, PF_GFX_POOL_MANAGED);
       PfGfxSurface* s = nullptr;
       PF_gfxTextureGetSurfaceLevel(tex, 0, &s);
       // Keeps the result while the surface reference is given back; the refused call leaves the
       // back buffer as target.
       int32_t r = PF_gfxSetRenderTarget(t->device, 0, s);
       PF_gfxRelease(s);
       return r;
     },
     PF_GFX_INVALIDCALL, "a surface that is not a render target"},
    {"no render target 0", [](GfxRules* t) { return PF_gfxSetRenderTarget(t->device, 0, nullptr); }, PF_GFX_INVALIDCALL,
     "no surface for target 0"},
    {"depth cleared without a depth surface",
     [](GfxRules* t) { return PF_gfxClear(t->device, 0, nullptr, PF_GFX_CLEAR_ZBUFFER, 0, 1.0f, 0); }, PF_GFX_INVALIDCALL,
     "depth or stencil cleared without a depth surface"},
    // Locks.
    {"unlock without a lock", [](GfxRules* t) { return PF_gfxVertexBufferUnlock(t->vb); }, PF_GFX_INVALIDCALL,
     "the buffer is not locked"},
    {"lock twice",
     [](GfxRules* t) {
       void* p;
       PF_gfxVertexBufferLock(t->vb, 0, 12, &p, 0);
       // The ranges 0 to 12 and 12 to 24 do not overlap: a second lock is refused whatever bytes
       // it asks for. One unlock then balances the first lock.
       int32_t r = PF_gfxVertexBufferLock(t->vb, 12, 12, &p, 0);
       PF_gfxVertexBufferUnlock(t->vb);
       return r;
     },
     PF_GFX_INVALIDCALL, "the buffer is already locked"},
    {"lock past the buffer",
     [](GfxRules* t) {
       void* p;
       // 40 + 12 = 52 exceeds 48 although the start lies inside the buffer. There is nothing to
       // unlock after a refused lock.
       return PF_gfxVertexBufferLock(t->vb, 40, 12, &p, 0);
     },
     PF_GFX_INVALIDCALL, "bytes 40 to 52 past the buffer's 48"},
    {"discard on a buffer that is not dynamic",
     [](GfxRules* t) {
       void* p;
       // positions(4) made the buffer with usage 0, that is, without the dynamic flag that a
       // discard needs.
       return PF_gfxVertexBufferLock(t->vb, 0, 0, &p, PF_GFX_LOCK_DISCARD);
     },
     PF_GFX_INVALIDCALL, "discard or no-overwrite on a resource that is not dynamic"},
    {"lock of a default-pool texture",
     [](GfxRules* t) {
       PfGfxTexture* tex = t->texture(8, 8, 0, PF_GFX_POOL_DEFAULT);
       PfGfxLockedRect lr;
       return PF_gfxTextureLockRect(tex, 0, &lr, nullptr, 0);
     },
     PF_GFX_INVALIDCALL, "a surface of the default pool that is neither dynamic nor lockable"},
    {"lock of a render-target texture",
     [](GfxRules* t) {
       // This texture is in the default pool too, like the one in the row before, but must be
       // refused with its own message, so the order of the two checks matters.
       PfGfxTexture* tex = t->texture(8, 8, PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
       PfGfxLockedRect lr;
       return PF_gfxTextureLockRect(tex, 0, &lr, nullptr, 0);
     },
     PF_GFX_INVALIDCALL, "locks a render-target texture"},
    {"lock of a compressed texture off its blocks",
     [](GfxRules* t) {
       PfGfxTexture* tex = t->texture(8, 8, 0, PF_GFX_POOL_MANAGED, PF_GFX_FMT_DXT1);
       PfGfxLockedRect lr;
       // The rectangle starts at column 2, inside a block. The 8x8 texture itself is made of whole
       // blocks, so its creation passes and the lock is the call refused.
       PfRect r = {2, 0, 6, 4};
       return PF_gfxTextureLockRect(tex, 0, &lr, &r, 0);
     },
     PF_GFX_INVALIDCALL, "not on 4x4 blocks"},
    {"lock of the back buffer",
     [](GfxRules* t) {
       PfGfxSurface* back = nullptr;
       PF_gfxGetBackBuffer(t->device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back);
       PfGfxLockedRect lr;
       int32_t r = PF_gfxSurfaceLockRect(back, &lr, nullptr, 0);
       // The back buffer comes with a reference that the row must give back; otherwise the device
       // would still have a user at tear-down.
       PF_gfxRelease(back);
       return r;
     },
     PF_GFX_INVALIDCALL, "the back buffer, made without the lockable flag"},
    // Creation.
    {"target in the managed pool",
     [](GfxRules* t) {
       PfGfxTexture* tex = nullptr;
       // The creation is expected to fail, so there is no texture to hand to keep(). The same goes
       // for the other creation rows.
       return PF_gfxCreateTexture(t->device, 8, 8, 1, PF_GFX_USAGE_RENDERTARGET, PF_GFX_FMT_A8R8G8B8,
                                  PF_GFX_POOL_MANAGED, &tex);
     },
     PF_GFX_INVALIDCALL, "a target outside the default pool"},
    {"format the device does not offer",
     [](GfxRules* t) {
       PfGfxTexture* tex = nullptr;
       return PF_gfxCreateTexture(t->device, 8, 8, 1, 0, PF_GFX_FMT_P8, PF_GFX_POOL_MANAGED, &tex);
     },
     PF_GFX_INVALIDCALL, "format 41 is not offered"},
    {"more levels than the size allows",
     [](GfxRules* t) {
       PfGfxTexture* tex = nullptr;
       // An 8x8 texture has the levels 8, 4, 2 and 1, four in all, so five is the smallest count
       // that is too many.
       return PF_gfxCreateTexture(t->device, 8, 8, 5, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &tex);
     },
     PF_GFX_INVALIDCALL, "5 levels for a 8x8 texture"},
    {"compressed texture of part blocks",
     [](GfxRules* t) {
       PfGfxTexture* tex = nullptr;
       // The height of 8 is a multiple of 4 and the width of 6 is not; one bad side is enough.
       return PF_gfxCreateTexture(t->device, 6, 8, 1, 0, PF_GFX_FMT_DXT1, PF_GFX_POOL_MANAGED, &tex);
     },
     PF_GFX_INVALIDCALL, "not whole 4x4 blocks"},
    {"declaration with a usage twice",
     [](GfxRules* t) {
       // The elements lie at offsets 0 and 12 and do not overlap, leaving the repeated pair of
       // usage and usage index as the only conflict.
       const PfGfxVertexElement e[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
                                       {0, 12, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
                                       PF_GFX_DECL_END};
       PfGfxVertexDecl* d = nullptr;
       return PF_gfxCreateVertexDeclaration(t->device, e, &d);
     },
     PF_GFX_INVALIDCALL, "usage 0 index 0 given twice"},
    {"pixel shader given as a vertex shader",
     [](GfxRules* t) {
       ShaderBuilder b;
       // The second argument is 1 here and 0 in positionShader(); it makes this a pixel shader.
       // The words are otherwise complete, so the kind of shader is what gets refused.
       SB_begin(&b, 1, 1, 1);
       SB_op(&b, PF_GFX_SOP_MOV, {SB_r(0), SB_v(0)});
       std::vector<uint32_t> w = SB_end(&b);
       PfGfxVertexShader* vs = nullptr;
       return PF_gfxCreateVertexShader(t->device, w.data(), &vs);
     },
     PF_GFX_INVALIDCALL, "a pixel shader given for a vertex shader"},
    // Presentation.
    {"reset while a default-pool buffer lives",
     [](GfxRules* t) {
       // positions() already holds the buffer for release. The fixture's own two buffers are in
       // the managed pool and do not count, which is why the message says 1.
       PfGfxVertexBuffer* d = t->positions(4, PF_GFX_POOL_DEFAULT, PF_GFX_USAGE_DYNAMIC | PF_GFX_USAGE_WRITEONLY);
       (void)d;
       return PF_gfxReset(t->device, &t->params);
     },
     PF_GFX_INVALIDCALL, "1 resources of the default pool live, one made by CreateVertexBuffer("},
    {"reset with a full-screen back buffer of size 0",
     [](GfxRules* t) {
       PfGfxPresentParams p = t->params;
       p.windowed = 0;
       // Set explicitly, because params went to PF_gfxCreateDevice by address and need not hold 0
       // any more. The change is made on a copy, so the fixture's parameters stay as they were.
       p.backBufferWidth = 0;
       return PF_gfxReset(t->device, &p);
     },
     PF_GFX_INVALIDCALL, "a full-screen back buffer of size 0"},
    {"device with two vertex processings",
     [](GfxRules* t) {
       PfGfxPresentParams p = GfxTest::windowedParams();
       // A separate pointer and fresh parameters keep the fixture's device out of the attempt.
       PfGfxDevice* d = nullptr;
       return PF_gfxCreateDevice(t->gfx, 0, PF_GFX_DEVTYPE_HAL, t->window,
                                 PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING | PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &p, &d);
     },
     PF_GFX_INVALIDCALL, "names not exactly one vertex processing"},
};

// Runs all rows on one device, so a row depends on the state the one before leaves. A mismatch is
// reported under the row's name and the loop goes on; just a failed clean-up stops it.
TEST_F(GfxRules, EachRuleRefusesWithItsMessage) {
  for (const Rule& rule : kRules) {
    SCOPED_TRACE(rule.name);
    PF_gfxClearErrors();
    EXPECT_EQ(rule.calls(this), rule.result);
    // Copied into a string before the refusals are cleared, so the text can still be printed and
    // searched.
    std::string last = lastError();
    EXPECT_NE(last.find(rule.message), std::string::npos) << last;
    // One refusal: the rule's, and nothing else on the way.
    EXPECT_EQ(PF_gfxErrorCount(), 1u) << allErrors();
    PF_gfxClearErrors();
    // What the row left behind is undone, so that rows do not meet.
    releaseMade();
    // From here on the bindings return to what SetUp() made: the same format, stream, offset and
    // stride, with no indices, shader, texture or depth surface.
    PF_gfxSetFVF(device, PF_GFX_FVF_XYZ);
    PF_gfxSetStreamSource(device, 0, vb, 0, 12);
    PF_gfxSetIndices(device, nullptr);
    PF_gfxSetVertexShader(device, nullptr);
    PF_gfxSetTexture(device, 0, nullptr);
    PF_gfxSetDepthStencilSurface(device, nullptr);
    PfGfxSurface* back = nullptr;
    // Rows may have set another target, so the back buffer is fetched and bound again. The fetched
    // reference is dropped afterwards, or each pass would add one to the count.
    PF_gfxGetBackBuffer(device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back);
    PF_gfxSetRenderTarget(device, 0, back);
    PF_gfxRelease(back);
    // Covers all 32 slots and not just the eight that may be on, since a row also names slot 20.
    for (uint32_t i = 0; i < 32; i++) PF_gfxLightEnable(device, i, 0);
    // The clean-up itself must be accepted in full. If it is not, the following rows would start
    // from an unknown state, so the test ends here.
    ASSERT_EQ(PF_gfxErrorCount(), 0u) << allErrors();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
