/*
 * Checks the calls that fill in the pending render state by reading the shared record
 * hx_renderState after them. The fixture initialises the record before each test, and the tests
 * compare its fields with literal values or with a copy taken beforehand. One test also moves the
 * frame clock by hand, because a texture cycle is resolved to one of its frames when it is set.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/core/frameclock.h"
#include "render/draw/renderstate.h"
#include "render/resources/texcycle.h"
#include "render/resources/texture.h"

namespace EMBER_TEST_FILE {

namespace {

class PendingState : public ::testing::Test {
 protected:
  void SetUp() override { hx_renderStateInit(); }
  HX_RENDERSTATE& rs = hx_renderState;
};

TEST_F(PendingState, ResetGivesTheImmediateModeDefaultsAndKeepsVertexInputAndSlot) {
  // The 0x5A fill differs from the defaults in the table, so a field that the reset skips shows up
  // as wrong, and the fields that must survive have a recognisable value to keep.
  std::memset(&rs, 0x5A, sizeof rs);
  const HX_RENDERSTATE before = rs;
  HX_stateReset();
  const struct {
    const char* field;
    int64_t got, want;
  } rows[] = {
      {"pixel shader", rs.pixelShader != nullptr, 0},
      {"depth test", rs.zTest, 1},
      {"depth write", rs.zWrite, 1},
      {"alpha test", rs.alphaTest, 0},
      {"alpha reference", rs.alphaRef, 0},
      {"fog", rs.fog, 0},
      {"cull", rs.cullMode, 0},
      {"blend", rs.blendMode, 0},
      {"lighting", rs.lighting, 0},
      {"viewport", rs.viewport != nullptr, 0},
      {"target", rs.target != nullptr, 0},
      {"clock", rs.clockNumber, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(r.want, r.got) << r.field;
  for (uint32_t i = 0; i < HX_RS_STAGES; i++) {
    const HX_RSSTAGE& s = rs.stages[i];
    EXPECT_EQ(nullptr, s.texture);
    EXPECT_EQ(0, s.texTransformKind);
    EXPECT_EQ(i, s.texCoordIndex);
    EXPECT_EQ(0, s.addressU);
    EXPECT_EQ(0, s.addressV);
    EXPECT_EQ(2, s.minFilter);
    EXPECT_EQ(1, s.magFilter);
    EXPECT_EQ(0, s.stageOp);
    EXPECT_EQ(nullptr, s.texProg);
    EXPECT_EQ(0u, s.texTransformFlags);
    EXPECT_EQ(1u, s.resultArg);
  }
  EXPECT_EQ(&hx_rsIdentity, hx_rsWorld);
  EXPECT_EQ(&hx_rsIdentity, hx_rsView);
  EXPECT_EQ(&hx_rsIdentity, hx_rsProjection);
  EXPECT_EQ(before.vertexShader, rs.vertexShader);
  EXPECT_EQ(before.fvf, rs.fvf);
  EXPECT_EQ(before.streamCount, rs.streamCount);
  EXPECT_EQ(before.cameraSlot, rs.cameraSlot);
}

TEST_F(PendingState, SettersWriteOneFieldEachAndStagesOutsideTheFourAreIgnored) {
  HX_stateReset();
  HX_stateZTestOff();
  HX_stateSetBlendMode(8);
  HX_stateSetTexCoordIndex(0x102, 0x307);  // stage 2 (modulo 256), index 7 (low 8 bits)
  HX_stateSetStageOp(3, -1);
  // Copied after the valid calls, so the memcmp shows that stages 4 and 255 changed no byte of the
  // record, the four real stages included.
  const HX_RENDERSTATE after = rs;
  HX_stateSetAddressU(4, 2);
  HX_stateSetMinFilter(255, 0);
  EXPECT_EQ(0, std::memcmp(&after, &rs, sizeof rs));
  EXPECT_EQ(0, rs.zTest);
  EXPECT_EQ(8, rs.blendMode);
  EXPECT_EQ(7, rs.stages[2].texCoordIndex);
  EXPECT_EQ(-1, rs.stages[3].stageOp);
}

TEST_F(PendingState, ACycleIsStoredAsTheFrameCurrentWhenSet) {
  HX_TEXTURE frameA = {}, frameB = {};
  HX_TEXFRAME frames[2] = {{&frameA, 0.0f, 0.5f}, {&frameB, 0.5f, 0.5f}};
  HX_TEXCYCLE cycle = {-1, nullptr, 1.0f, 2, frames};
  HX_TEXTURE t = {};
  t.type = HX_TEXTYPE_CYCLE;
  t.cycle = &cycle;
  HX_FRAMECLOCK.frame = 10;
  // 600 ms lies in the second half of the one-second cycle, which gives frameB. 1100 ms has
  // wrapped round to 0.1 s, which gives frameA.
  HX_FRAMECLOCK.clocks[hx_cycleClock].ms = 600;
  HX_stateSetTexture(1, &t);
  EXPECT_EQ(&frameB, rs.stages[1].texture);
  HX_FRAMECLOCK.frame = 11;
  HX_FRAMECLOCK.clocks[hx_cycleClock].ms = 1100;
  EXPECT_EQ(&frameA, HX_textureCurrentFrame(&t));
  EXPECT_EQ(&frameB, rs.stages[1].texture);  // frozen at the frame it was set with
}

}  // namespace

}  // namespace EMBER_TEST_FILE
