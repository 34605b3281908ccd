/*
 * Fills the effects' slots by working on a local copy of the game's fx record and handing it over
 * in the last statement, so no slot changes before then. Where the game's signature matches the
 * effects' function, the slot takes the function directly. Elsewhere a captureless lambda turns
 * opaque pointers and float switches into the types the particle, trail and lightning code takes.
 * Those casts check nothing: a handle must go back to the same family of slots that gave it out.
 */
#include "fx/hooks/gamehooks.h"

#include "fx/layers/layers.h"
#include "fx/lightning/lightning.h"
#include "fx/layers/render.h"
#include "fx/particles/colliders.h"
#include "fx/particles/forces.h"
#include "fx/particles/groups.h"
#include "fx/particles/modellink.h"
#include "fx/scriptlib/specialfx.h"
#include "fx/sfx/sfx.h"
#include "fx/sfx/trails.h"
#include "game/hooks/hooks.h"
#include "shell/core/maths.h"
#include "world/collision/shapeset.h"

void FX_installGameHooks() {
  // This is a copy by value, so a slot that other code fills between here and the final call would
  // be overwritten with its older value.
  GameFxHooks rec = g_gameHooks.fx;
  rec.PART_HX_init = PART_HX_init;
  rec.PART_HX_render = PART_HX_render;
  rec.PART_HX_shutdown = PART_HX_shutdown;
  // A boss's collider: the system to test, the hit volume (its owner's until
  // taken back), then the kill switch, the period and the look-ahead; the
  // fourth value is not read by the collider pass.
  rec.PART_addCollider = [](void* system, CollShape* shape, float kill, float period, float lookAhead, float) {
    // The address of the shape's volume identifies the collider: the hit and remove slots below
    // pass the same address, so the shape must stay in place while it is registered. Any non-zero
    // kill value becomes 1, and the period is cut towards zero, so 2.9 becomes 2.
    if (shape)
      PART_addCollider(static_cast<PartSystem*>(system), &shape->volume, shape, kill != 0.0f ? 1u : 0u,
                       static_cast<int32_t>(period), lookAhead);
  };
  rec.PART_getColliderHits = [](void* system, CollShape* shape) -> int32_t {
    // Without a shape there is no volume to look up, so the answer is 0 hits and the particle code
    // is not asked.
    return shape ? PART_getColliderHits(static_cast<PartSystem*>(system), &shape->volume) : 0;
  };
  rec.PART_removeCollider = [](void* system, CollShape* shape) -> int32_t {
    return shape ? PART_removeCollider(static_cast<PartSystem*>(system), &shape->volume) : 0;
  };
  rec.PART_setEntityLink = [](void* system, void* link, float strength, float range, float lead, float moving,
                              float kill, float killRadius) {
    // The link is read as a VEC3, so callers pass the address of a vector and not an entity. The
    // moving and kill values are switches, where 0.5 counts as on, while killRadius stays a
    // measure.
    PART_setEntityLink(static_cast<PartSystem*>(system), static_cast<const VEC3*>(link), strength, range, lead,
                       moving != 0.0f ? 1u : 0u, kill != 0.0f ? 1u : 0u, killRadius);
  };
  rec.PART_clearEntityLink = [](void* system, void* link) -> int32_t {
    return PART_clearEntityLink(static_cast<PartSystem*>(system), static_cast<const VEC3*>(link));
  };
  // A group's colliders are its first system's; the group's copies share them.
  rec.PART_groupColliders = [](void* group) -> void* {
    // The answer serves as the system argument of the collider slots above; it is also null for a
    // group that has no systems.
    return group ? static_cast<PartGroup*>(group)->systems : nullptr;
  };
  rec.PART_pause = [](int32_t paused) { PART_pause(paused); };
  rec.PART_findGroup = [](const char* name) -> void* { return PART_findGroup(name); };
  rec.PART_setGroupStatus = [](void* group, int32_t on) { PART_setGroupStatus(static_cast<PartGroup*>(group), on); };
  rec.PART_addRefMatrix = [](void* group, const MTX* matrix) -> void* {
    return PART_addRefMatrix(static_cast<PartGroup*>(group), matrix);
  };
  rec.PART_removeRefMatrix = [](const MTX* matrix) { PART_removeRefMatrix(matrix); };
  rec.PART_getGroupStatusById = PART_getGroupStatusById;
  rec.PART_addModelLink = [](void* group, void* bonePairs, void* entity) -> int32_t {
    // The bone pairs must be laid out as consecutive pairs of 32-bit integers, since the cast
    // reads them that way.
    return PART_addEntityModelLink(static_cast<PartGroup*>(group), static_cast<const int32_t(*)[2]>(bonePairs),
                                   static_cast<EntityRec*>(entity));
  };
  rec.PART_removeModelLink = PART_removeModelLink;
  // The slot takes the source first and the shell's function takes the destination first, so the
  // arguments are swapped here; passing them straight through would not keep that order.
  rec.VEC_normalize = [](const VEC3* in, VEC3* out) { return VEC_normalize(out, in); };
  rec.SFX_findTrail = [](const char* name) -> void* { return SFX_findTrail(name); };
  rec.SFX_trailAddPoint = [](void* trail, const MTX* bone, int32_t exact) {
    SFX_trailAddPoint(static_cast<SfxTrail*>(trail), bone, exact);
  };
  rec.SFX_trailRelease = [](void* trail) { SFX_trailRelease(static_cast<SfxTrail*>(trail)); };
  rec.SFX_trailTestFlag = [](void* trail, uint32_t bits) -> int32_t {
    return SFX_trailTestFlag(static_cast<SfxTrail*>(trail), bits);
  };
  rec.SFX_trailSetOffsets = [](void* trail, const VEC3* a, const VEC3* b) {
    SFX_trailSetOffsets(static_cast<SfxTrail*>(trail), a, b);
  };
  rec.SFX_trailSetColour = [](void* trail, int32_t kind) {
    // Writes the trail's field directly instead of calling the trail code, so the null test has to
    // be made here.
    if (trail) static_cast<SfxTrail*>(trail)->kind = kind;
  };
  rec.SFX_registerScriptLib = SFX_registerScriptLib;
  rec.SFX_pauseAll = SFX_pauseAll;
  rec.SFX_shutdown = SFX_shutdown;
  rec.LIGHTNING_find = [](const char* name) -> void* { return LIGHTNING_findByName(name); };
  rec.LIGHTNING_swapEnds = [](void* a, void* b) {
    LIGHTNING_swapEnds(static_cast<LightningBolt*>(a), static_cast<LightningBolt*>(b));
  };
  rec.LIGHTNING_setSpeed = [](void* bolt, float speed) {
    LIGHTNING_setSpeed(static_cast<LightningBolt*>(bolt), speed);
  };
  GAME_setFxHooks(&rec);
}
