/*
 * Draws batches on a traced headless device and compares the recorded calls and device state with
 * what the batch and its material asked for. The fixture opens a frame and a scene and builds one
 * batch with a material, a vertex stream and indices, which the tests then alter. billboards()
 * turns that batch into a billboard one and applies a camera, whose view decides which quads are
 * written. Draws go through hx_drawItem, or straight through hx_drawPbatch to leave out the
 * declared path, and the last test applies material passes without drawing.
 */
#include "render/draw/batchdraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "billboard_writer.h"
#include "render/device_fixture.h"
#include "render/draw/billboard.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "render/scene/camera.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

// One position of three floats, 12 bytes, which is the vertexSize and stride used below.
const PfGfxVertexElement kPosition[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0}, PF_GFX_DECL_END};

class BatchDraw : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    HX_frontBuffersInit();
    hx_frameTargetsBegin();
    hx_rsResetAll();
    material_ = HX_materialCreate();
    material_->passCount = 2;
    vshader_ = HX_vshaderGet(nullptr, kPosition);
    // Fills the whole array and not just passCount passes. All of them share streamValues_ and one
    // shader reference, so both must outlive the material and TearDown releases the shader once.
    for (HX_RPASS& p : material_->passes) {
      p.streamCount = 1;
      p.streamValues = streamValues_;
      p.vshader = vshader_;
    }
    ASSERT_EQ(PF_GFX_OK, PF_gfxCreateVertexBuffer(hx_d3dDevice, 12 * 64, 0, 0, PF_GFX_POOL_MANAGED, &stream_.buffer));
    ASSERT_EQ(PF_GFX_OK,
              PF_gfxCreateIndexBuffer(hx_d3dDevice, 2 * 64, 0, PF_GFX_FMT_INDEX16, PF_GFX_POOL_MANAGED, &indices_));
    stream_.vertexSize = 12;
    batch_.material = material_;
    batch_.streams = &stream_;
    batch_.streamCount = 1;
    batch_.vertexCount = 64;
    batch_.indices = indices_;
    // Cleared and switched on only after the buffers exist, so errors and trace cover the draws
    // and not the set-up.
    PF_gfxClearErrors();
    PF_gfxTraceEnable(1);
    PF_gfxBeginScene(hx_d3dDevice);
  }
  void TearDown() override {
    // The scene ends and the buffers and shader go before the base TearDown, which stops the
    // device they belong to. billboardBuffer and camera_ are set only in tests that call
    // billboards().
    PF_gfxEndScene(hx_d3dDevice);
    PF_gfxTraceEnable(0);
    if (batch_.billboardBuffer) PF_gfxRelease(batch_.billboardBuffer);
    PF_gfxRelease(stream_.buffer);
    PF_gfxRelease(indices_);
    HX_vshaderRelease(vshader_);
    MEM_free(material_);
    if (camera_) HX_cameraFree(camera_);
    DeviceUp::TearDown();
  }
  // A billboard batch drawn by a camera at (0, 0, -10) looking along +Z.
  void billboards(const BillboardBlock& block, uint32_t primitiveInfo) {
    // The batch keeps a pointer into info_, so the vector must stay unchanged until the last draw.
    // Call this once a test, because a second call would overwrite the buffer and camera that
    // TearDown is to free.
    info_ = BB_write(block);
    batch_.type = HX_PRIMITIVETYPE_BILLBOARD;
    batch_.primitiveType = primitiveInfo;
    batch_.primitiveCount = static_cast<uint32_t>(block.records.size());
    batch_.billboardInfo = info_.data();
    batch_.billboardInfoSize = static_cast<uint32_t>(info_.size());
    ASSERT_EQ(1, hx_billboardInfoCheck(info_.data(), batch_.billboardInfoSize, batch_.primitiveCount,
                                       primitiveInfo & HX_BB_FACING_MASK));
    ASSERT_EQ(PF_GFX_OK, PF_gfxCreateVertexBuffer(hx_d3dDevice, HX_BB_QUAD_BYTES * batch_.primitiveCount, 0, 0,
                                                  PF_GFX_POOL_MANAGED, &batch_.billboardBuffer));
    camera_ = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 1);
    HX_cameraSetPosition(camera_, 0, 0, -10);
    ASSERT_EQ(1, HX_cameraApply(camera_));
  }
  const PfGfxState* dev() const { return PF_gfxDeviceState(hx_d3dDevice); }

  HX_MATERIAL* material_ = nullptr;
  HX_VSHADER* vshader_ = nullptr;
  uint32_t streamValues_[1] = {0};
  HX_STREAMDATA stream_ = {};
  PfGfxIndexBuffer* indices_ = nullptr;
  PBATCH batch_ = {};
  std::vector<uint8_t> info_;
  HX_CAMERA* camera_ = nullptr;
};

TEST_F(BatchDraw, PlainAndIndexedBatchesDrawTheirPrimitives) {
  const struct {
    uint32_t type, primitiveType, count;
    uint32_t call;  // 0: no draw
  } cases[] = {
      {HX_PRIMITIVETYPE_D3DPT, PF_GFX_PT_TRIANGLELIST, 5, PF_GFXCALL_DrawPrimitive},
      {HX_PRIMITIVETYPE_D3DPT, PF_GFX_PT_TRIANGLESTRIP, 7, PF_GFXCALL_DrawPrimitive},
      {HX_PRIMITIVETYPE_D3DPT_INDEX16, PF_GFX_PT_TRIANGLELIST, 4, PF_GFXCALL_DrawIndexedPrimitive},
      {HX_PRIMITIVETYPE_D3DPT_INDEX16, PF_GFX_PT_TRIANGLELIST, 0, 0},
      {HX_PRIMITIVETYPE_D3DPT, PF_GFX_PT_TRIANGLELIST, 0, 0},
      {0, PF_GFX_PT_TRIANGLELIST, 5, 0},
  };
  for (const auto& c : cases) {
    batch_.type = c.type;
    batch_.primitiveType = c.primitiveType;
    batch_.primitiveCount = c.count;
    // Counting from the mark leaves out the earlier cases. The last recorded draw is looked at
    // only where one is expected; otherwise it would still be the one of an earlier case.
    const uint32_t mark = PF_gfxTraceMark();
    hx_drawItem(&batch_, 0);
    const uint32_t draws = PF_gfxTraceCountOf(PF_GFXCALL_DrawPrimitive, {}, mark) +
                           PF_gfxTraceCountOf(PF_GFXCALL_DrawIndexedPrimitive, {}, mark);
    EXPECT_EQ(c.call ? 1u : 0u, draws) << c.type << " " << c.count;
    if (!c.call) continue;
    const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
    EXPECT_EQ(c.call, d->call);
    EXPECT_EQ(c.primitiveType, d->draw.primitiveType);
    EXPECT_EQ(c.count, d->draw.primitiveCount);
    EXPECT_EQ(stream_.buffer, d->state.stream[0].buffer);
    EXPECT_EQ(12u, d->state.stream[0].stride);
    EXPECT_EQ(vshader_->declaration, d->state.decl);
    // The declared path binds the index buffer for plain batches too.
    EXPECT_EQ(indices_, d->state.indices);
    if (c.call == PF_GFXCALL_DrawIndexedPrimitive) {
      EXPECT_EQ(64u, d->draw.numVertices);
    }
  }
  EXPECT_EQ(2u, hx_renderState.streamCount);  // the pass's streams plus one
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
  // Without the declared path a plain batch draws without indices.
  batch_.type = HX_PRIMITIVETYPE_D3DPT;
  batch_.primitiveCount = 3;
  hx_drawPbatch(&batch_, 0);
  EXPECT_EQ(nullptr, dev()->indices);
}

using BatchDrawDeath = BatchDraw;

TEST_F(BatchDrawDeath, UnsupportedTypesEndTheProgram) {
  const struct {
    uint32_t type, primitiveType;
    bool pbatch;
    const char* text;
  } cases[] = {
      {7, 4, false, "\\[HX\\] Tried to render unsupported primitive type! \\(id=0x00000007\\)"},
      {HX_PRIMITIVETYPE_D3DPT, PF_GFX_PT_TRIANGLEFAN, false, "Unsupported HX_PRIMITIVETYPE_D3DPT primitive subtype!"},
      {HX_PRIMITIVETYPE_D3DPT_INDEX16, PF_GFX_PT_LINESTRIP, true,
       "Unsupported HX_PRIMITIVETYPE_D3DPT_INDEX16 primitive subtype!"},
      {5, 4, true, "Unsupported Primitive Type!"},
  };
  // EXPECT_EXIT makes the call in a child process, so the exit does not end the loop. An unknown
  // type is refused by both functions with different texts, while a known type with a wrong
  // subtype gets the message of its type. Type 0 is not refused by hx_drawItem but skipped, as the
  // table above shows.
  for (const auto& c : cases) {
    batch_.type = c.type;
    batch_.primitiveType = c.primitiveType;
    batch_.primitiveCount = 1;
    if (c.pbatch)
      EXPECT_EXIT(hx_drawPbatch(&batch_, 0), ::testing::ExitedWithCode(1), c.text);
    else
      EXPECT_EXIT(hx_drawItem(&batch_, 0), ::testing::ExitedWithCode(1), c.text);
  }
}

TEST_F(BatchDraw, BillboardVerticesAreWrittenIntoTheBatchBuffer) {
  BillboardBlock b;
  b.defaultFlags = HX_BB_SIZE | HX_BB_COLOUR;
  b.defaults.size[0] = b.defaults.size[1] = 2;
  b.defaults.colour = 0xFF808080u;
  b.ownFlags = HX_BB_NORMAL | HX_BB_SPIN;
  b.records.resize(3);
  b.records[0].values.normal[2] = -1;  // facing the camera
  b.records[1].values.normal[2] = 1;   // facing away: culled
  b.records[2].values.normal[2] = -1;
  b.records[2].values.spin = 0.25f;
  b.records[2].position[0] = 4;
  billboards(b, 1);
  hx_rsSetCullMode(1);
  HX_FRAMECLOCK.clocks[0].seconds = 1;  // a quarter turn for the spinning one
  HX_FRAMECLOCK.clocks[0].fraction = 0.0f;
  const uint32_t mark = PF_gfxTraceMark();
  hx_drawItem(&batch_, 0);
  // The same vertices as the writer gives for the camera's view.
  std::vector<uint8_t> want(3 * HX_BB_QUAD_BYTES);
  const HxBillboardView view = {&camera_->world, {0, 0, -10}, 1.0f, 0};
  ASSERT_EQ(2u, hx_billboardWrite(info_.data(), 3, 1, &view, want.data()));
  EXPECT_EQ(0, std::memcmp(want.data(), PF_gfxVertexBufferBytes(batch_.billboardBuffer), 2 * HX_BB_QUAD_BYTES));
  float x;
  // Culled records leave no gap: record 2 is written straight after record 0, so its first corner
  // lies one quad into the buffer. It sits at x = 4 with a size of 2, hence 4 - 1 = 3 after the
  // quarter turn.
  std::memcpy(&x, PF_gfxVertexBufferBytes(batch_.billboardBuffer) + HX_BB_QUAD_BYTES, 4);
  EXPECT_NEAR(3.0f, x, 1e-5);  // turned a quarter: R along +Y, U along -X
  ASSERT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_DrawIndexedPrimitive, {}, mark));
  const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
  EXPECT_EQ(PF_GFX_PT_TRIANGLESTRIP, d->draw.primitiveType);
  EXPECT_EQ(8u, d->draw.numVertices);
  EXPECT_EQ(8u, d->draw.primitiveCount);  // 6 x 2 - 4
  EXPECT_EQ(hx_quadIndices, d->state.indices);
  // Three position floats, a colour and two texture coordinates: 12 + 4 + 8 = 24 bytes, with four
  // such vertices a quad.
  EXPECT_EQ(24u, d->state.stream[0].stride);
  EXPECT_EQ(PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1, hx_renderState.fvf);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(BatchDraw, ThreeHundredBillboardsDrawInTwoRuns) {
  BillboardBlock b;
  b.records.resize(300);
  billboards(b, 0);
  const uint32_t mark = PF_gfxTraceMark();
  hx_drawItem(&batch_, 0);
  const uint64_t dev = PF_gfxArg(hx_d3dDevice);
  // 300 quads have 1200 vertices. The first run takes 256 quads, 1024 vertices and 6 * 256 - 4 =
  // 1532 triangles; the second takes the other 44, 176 vertices and 6 * 44 - 4 = 260. The base
  // vertex of 1024 lets the second run start again at index 0.
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_DrawIndexedPrimitive,
                                   {dev, PF_GFX_PT_TRIANGLESTRIP, 0, 0, 1024, 0, 1532}, mark));
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_DrawIndexedPrimitive,
                                   {dev, PF_GFX_PT_TRIANGLESTRIP, 1024, 0, 176, 0, 260}, mark));
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(BatchDraw, NothingVisibleDrawsNothingAndLeavesTheBufferUnlocked) {
  BillboardBlock b;
  b.ownFlags = HX_BB_NORMAL;
  b.records.resize(2);
  b.records[0].values.normal[2] = 1;
  b.records[1].values.normal[1] = 1;  // edge on: a facing value of 0 counts as away
  billboards(b, 2);
  hx_rsSetCullMode(2);
  const uint32_t mark = PF_gfxTraceMark();
  hx_drawItem(&batch_, 0);
  EXPECT_EQ(0u, PF_gfxTraceCountOf(PF_GFXCALL_DrawIndexedPrimitive, {}, mark));
  // A camera looking straight up: vertical-axis billboards have no orientation.
  batch_.primitiveType = HX_BB_ORIENT_VERTICAL;
  MTX_rotationXYZ(-1.5707964f, 0.0f, 0.0f, &camera_->world);
  camera_->world.m[2][0] = camera_->world.m[2][1] = 0.0f;
  hx_drawItem(&batch_, 0);
  EXPECT_EQ(0u, PF_gfxTraceCountOf(PF_GFXCALL_DrawIndexedPrimitive, {}, mark));
  void* bytes = nullptr;
  // A lock left by either draw would show here, because this one has to succeed. Leaving early
  // with no vertices written must still unlock.
  EXPECT_EQ(PF_GFX_OK, PF_gfxVertexBufferLock(batch_.billboardBuffer, 0, 0, &bytes, 0));
  PF_gfxVertexBufferUnlock(batch_.billboardBuffer);
}

TEST_F(BatchDraw, MaterialPassesWriteDepthOnlyOnPassZeroWithAGrowingBias) {
  for (HX_RPASS& p : material_->passes) {
    p.depthTest = 1;
    p.depthWrite = 1;
    p.alphaTest = 1;
    p.alphaRef = 77;
    p.cullMode = 2;
    p.blendMode = 8;
    p.stageCount = 1;
    // This record only marks the previous picture: the device is given the front buffer that is
    // not being drawn into, while the pending state below keeps the marker itself.
    p.stages[0].texture = &hx_prevFrameTexture;
    p.stages[0].combine = 1;
    p.stages[0].addressU = p.stages[0].addressV = 1;
    p.stages[0].minFilter = 2;
    p.stages[0].magFilter = 1;
    p.stages[0].transformKind = 0;
    p.stages[0].texCoordIndex = 2;
  }
  // Puts another operation on stage 1 first, so that the disable expected below has to come from
  // the pass, whose stageCount is 1.
  hx_rsSetStageOp(1, 0);
  for (int32_t pass = 0; pass < 3; pass++) {
    hx_materialApplyPass(material_, pass);
    EXPECT_EQ(pass == 0 ? 1u : 0u, dev()->renderState[PF_GFX_RS_ZWRITEENABLE]) << pass;
    // Compared as float bits: 0 * -0.0001f is minus zero, bits 0x80000000, so sending a plain 0
    // for pass 0 would not match. Pass 2 gives -0.0002, which moves later passes towards the
    // viewer over the depth written by pass 0.
    EXPECT_EQ(bits(static_cast<float>(pass) * -0.0001f), dev()->renderState[PF_GFX_RS_DEPTHBIAS]) << pass;
  }
  EXPECT_EQ(1u, dev()->renderState[PF_GFX_RS_ZENABLE]);
  EXPECT_EQ(77u, dev()->renderState[PF_GFX_RS_ALPHAREF]);
  EXPECT_EQ(PF_GFX_CULL_CW, dev()->renderState[PF_GFX_RS_CULLMODE]);
  EXPECT_EQ(PF_GFX_BLEND_INVSRCALPHA, dev()->renderState[PF_GFX_RS_DESTBLEND]);
  EXPECT_EQ(1u, dev()->renderState[PF_GFX_RS_LIGHTING]);
  EXPECT_EQ(2u, dev()->stageState[0][PF_GFX_TSS_TEXCOORDINDEX]);
  EXPECT_EQ(PF_GFX_TOP_MODULATE, dev()->stageState[0][PF_GFX_TSS_COLOROP]);
  EXPECT_EQ(PF_GFX_TOP_DISABLE, dev()->stageState[1][PF_GFX_TSS_COLOROP]);  // beyond the stage count
  // The previous picture: off-screen mode on, so the front buffer not drawn into.
  EXPECT_EQ(hx_frontBufferPrevious()->deviceTexture, dev()->texture[0]);
  EXPECT_EQ(0, hx_materialPassMarker);
  // The same decisions into the pending state.
  HX_stateReset();
  // After the reset the values have to come from this call. It writes hx_renderState instead of
  // the device, and pass 1 again gives no depth writes although the pass asks for them.
  hx_materialPassToState(material_, 1);
  EXPECT_EQ(0, hx_renderState.zWrite);
  EXPECT_EQ(1, hx_renderState.alphaTest);
  EXPECT_EQ(77, hx_renderState.alphaRef);
  EXPECT_EQ(8, hx_renderState.blendMode);
  EXPECT_EQ(1, hx_renderState.lighting);
  EXPECT_EQ(&hx_prevFrameTexture, hx_renderState.stages[0].texture);
  EXPECT_EQ(2, hx_renderState.stages[0].texCoordIndex);
  // In the pending state -1 stands for a stage that is switched off.
  EXPECT_EQ(-1, hx_renderState.stages[1].stageOp);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
