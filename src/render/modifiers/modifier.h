// Vertex-modifier kinds: records that change how the batches of a material
// pass are drawn. A material file names a kind per pass; the kind then makes
// per-pass data when the material loads, per-batch data when a batch takes
// the material, sets the device up when a context starts the pass, loads
// per-item vertex-shader constants, draws each item and takes messages from
// the shadow pass, the projector process and the game.
#pragma once
#include <cstdint>

struct HX_MODIFIER;
struct HX_MATERIAL;
struct PBATCH;
typedef void (*HxModifierFn)(HX_MODIFIER* modifier);

struct HX_MODIFIER {
  const char* name;
  HX_MODIFIER* next;      // the database's list of kinds
  HxModifierFn init;      // run once after every kind is created, or null
  HxModifierFn shutdown;  // run before the record is freed, or null
  // Optional callbacks (null: none, the caller uses its default). A pass
  // whose modifier makes pass data gets no fixed-function vertex shader of
  // its own. Making pass data answers 1, or 0 when the device refused a
  // vertex declaration the pass needs: the material is then refused, what
  // was made going with freePassData.
  int (*createPassData)(HX_MODIFIER* modifier, HX_MATERIAL* material, int32_t pass);
  void (*freePassData)(HX_MODIFIER* modifier, HX_MATERIAL* material, int32_t pass);
  void (*attachBatch)(HX_MODIFIER* modifier, PBATCH* batch);
  void (*detachBatch)(HX_MODIFIER* modifier, PBATCH* batch);
  // In place of hx_materialApplyPass when a context starts the pass.
  void (*passBegin)(HX_MODIFIER* modifier, HX_MATERIAL* material, int32_t pass);
  // Before each item of the pass is drawn.
  void (*itemSetup)(HX_MODIFIER* modifier, PBATCH* item);
  // In place of hx_drawItem.
  void (*itemDraw)(HX_MODIFIER* modifier, PBATCH* item, int32_t pass);
  void (*message)(HX_MODIFIER* modifier, PBATCH* batch, int32_t code, uintptr_t value);
};

// A kind's creator: builds its record and puts it at the head of the list
// (DB_addModifier).
typedef void (*HxModifierCreator)();

// Message codes.
enum : int32_t {
  HX_MODMSG_SHADOW_BEGIN = 0,   // value: the colour (1, 1, 1, 1); plain drawing until code 1
  HX_MODMSG_SHADOW_END = 1,
  HX_MODMSG_NEW_FRAME = 2,      // receivers forget their links
  HX_MODMSG_PROJECTOR_S = 4,    // value: a projector light falling on the item
  HX_MODMSG_PROJECTOR_A = 5,    // the same, for a light whose receiver word is set
  HX_MODMSG_REVERSE_ON = 6,     // receivers reverse their light direction
  HX_MODMSG_REVERSE_OFF = 7,
  HX_MODMSG_OVERLAY_SET = 8,    // value: a texture
  HX_MODMSG_OVERLAY_CLEAR = 9,
  HX_MODMSG_FRAME_PARAM = 10,
};

// The kinds' creators.
void hx_modSkinCreate();
void hx_modOverlayCreate();
void hx_modProjrcvr0Create();
void hx_modProjrcvr1Create();
void hx_modProjrcvr2Create();
void hx_modSunlight1Create();
void hx_modSunlight2Create();

// The seven creators in registration order (SKIN_D3D, OVERLAY_D3D,
// PROJRCVR_0_D3D to _2_D3D, SUNLIGHT_1_D3D, SUNLIGHT_2_D3D), handed to the
// database so that hx_modifiersRegister runs them.
void hx_modifiersUseStandard();
