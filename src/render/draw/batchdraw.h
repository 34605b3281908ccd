// Drawing what the render contexts gather: one pass of a primitive batch
// (plain or indexed triangles, or billboards), and a material's render pass
// turned into device states through the cache or into the pending state.
#pragma once
#include <cstdint>

struct PBATCH;
struct HX_MATERIAL;

// One pass of a batch of any type; type 0 draws nothing.
void hx_drawItem(PBATCH* batch, int32_t pass);
// One pass of a batch of type 1 or 2 with the vertex shader and declaration
// the caller set.
void hx_drawPbatch(PBATCH* batch, int32_t pass);
// The same after the pass's vertex declaration and shader.
void hx_drawBatchDeclared(PBATCH* batch, int32_t pass);
// The visible billboards of a batch, in runs of the shared quad index
// buffer's 256 quads.
void hx_drawBillboards(PBATCH* batch, int32_t pass);

void hx_materialApplyPass(HX_MATERIAL* material, int32_t pass);
void hx_materialPassToState(HX_MATERIAL* material, int32_t pass);
