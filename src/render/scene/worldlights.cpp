/*
 * Keeps groups of shadow casters, renders the visible ones into small shadow maps, and tells
 * receivers' modifiers which projector light falls on them. Used sets sit packed from slot 0 and
 * maps refer to them by slot number, so code that moves a slot must renumber the map owners too.
 * hx_worldRender drives a frame: drop stale owners, place lights and cameras, draw the due maps,
 * plan the schedule, tag the receivers. The visible flags, phases and period left by one frame
 * decide what the next one draws. hx_worldCreateData must run before the rest.
 */
#include "render/scene/worldlights.h"

#include <cmath>
#include <cstring>

#include "render/device/options.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modcommon.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "shell/core/debug.h"

namespace {

void copyCasters(HX_CASTERS* to, const HX_CASTERS* from) { *to = *from; }

// Returns the first slot whose caster lists match, or -1. The lists are a set's only identity, for
// adding, updating and removing alike.
int32_t findSet(const HX_WORLD_LIGHTS* lights, const HX_CASTERS* casters) {
  for (uint32_t k = 0; k < lights->count; ++k)
    if (hx_castersEqual(&lights->sets[k].casters, casters)) return static_cast<int32_t>(k);
  return -1;
}

// Leaves casters, visible flag, phase, light and camera alone, so updating a set disturbs neither
// its map nor its place in the schedule.
void copyValues(HX_LIGHTSET* set, const HX_LIGHTSET_DESC* d) {
  set->size = d->size;
  set->position = VEC3{d->position[0], d->position[1], d->position[2]};
  set->shade = d->shade;
  set->distance = d->distance;
  set->nearRange = d->nearRange;
  set->farRange = d->farRange;
  set->everyFrame = d->everyFrame;
}

}  // namespace

// Compares pointers in order, so {A, B} and {B, A} are different sets. The second bound in each
// loop keeps the walk inside the arrays even if a count is larger than they are.
int hx_castersEqual(const HX_CASTERS* a, const HX_CASTERS* b) {
  if (a->instanceCount != b->instanceCount || a->objectCount != b->objectCount) return 0;
  for (uint32_t i = 0; i < a->instanceCount && i < HX_LIGHTSET_CASTERS; ++i)
    if (a->instances[i] != b->instances[i]) return 0;
  for (uint32_t i = 0; i < a->objectCount && i < HX_LIGHTSET_CASTERS; ++i)
    if (a->objects[i] != b->objects[i]) return 0;
  return 1;
}

void hx_worldCreateData(void* context, HX_WORLD_LIGHTS* lights) {
  lights->frame = 0;
  // The period is a divisor in hx_worldSetRenders and must never be 0. With 1, a set of phase 0 is
  // due on every frame.
  lights->period = 1;
  lights->shadowLight = nullptr;
  lights->count = 0;
  lights->context = context;
  SET_init(&lights->objects);
  for (HX_LIGHTSET& s : lights->sets) {
    s.casters.instanceCount = 0;
    s.casters.objectCount = 0;
    s.phase = 0;
    s.visible = 0;
    HX_LIGHT* l = HX_lightCreate();
    l->projector = 1;
    l->borderAddress = 1;
    l->type = HX_LIGHT_DIRECTIONAL;
    for (float& c : l->colour) c = 1.0f;
    l->attenuationTexture = HX_textureGet("$(HX)\\attenuation");
    l->receiver = 0;
    s.light = l;
  }
  for (HX_SHADOWMAP& m : lights->maps) {
    // -1 marks the map as free for hx_worldChooseMap; 0 would name the first set.
    m.owner = -1;
    m.casters.instanceCount = 0;
    m.casters.objectCount = 0;
    HX_SURFACE_DESC d = {5, HX_SHADOWMAP_SIZE, HX_SHADOWMAP_SIZE, PF_GFX_FMT_A8R8G8B8, 0};
    m.surface = HX_surfaceCreate(&d);
    m.texture = m.surface ? HX_textureFromSurface("Shadow map", m.surface) : nullptr;
  }
}

void hx_worldFreeData(HX_WORLD_LIGHTS* lights) {
  SET_destroy(&lights->objects);
  for (HX_LIGHTSET& s : lights->sets) {
    if (!s.light) continue;
    s.light->projectorTexture = nullptr;  // a map's texture, freed with the map
    HX_lightFree(s.light);
    s.light = nullptr;
  }
  for (HX_SHADOWMAP& m : lights->maps) {
    if (m.surface) HX_surfaceRelease(m.surface);
    if (m.texture) HX_textureDestroy(m.texture);
    m.surface = nullptr;
    m.texture = nullptr;
  }
}

// Map owners are not reset here: with count 0 the next hx_worldRevalidateMaps finds no matching
// set and frees them all. The slots keep their projector lights for sets added later.
void hx_worldClearLights(HX_WORLD_LIGHTS* lights) {
  for (HX_LIGHTSET& s : lights->sets) {
    s.casters.instanceCount = 0;
    s.casters.objectCount = 0;
  }
  lights->count = 0;
}

int hx_worldAddLightSet(HX_WORLD_LIGHTS* lights, const HX_LIGHTSET_DESC* desc) {
  // Checked before anything is stored, so the counts in a slot never exceed the arrays that
  // drawMap walks with them.
  if (desc->casters.instanceCount > HX_LIGHTSET_CASTERS || desc->casters.objectCount > HX_LIGHTSET_CASTERS) {
    DEBUG_output("renderer: a light set of more than %d casters in a list is refused; its lights are not set",
                 HX_LIGHTSET_CASTERS);
    return 0;
  }
  const int32_t found = findSet(lights, &desc->casters);
  if (found >= 0) {
    copyValues(&lights->sets[found], desc);
    return 1;
  }
  if (lights->count >= HX_LIGHTSETS) {
    DEBUG_output("renderer: a light set past the %d slots is refused; its lights are not set", HX_LIGHTSETS);
    return 0;
  }
  HX_LIGHTSET& s = lights->sets[lights->count++];
  // With the flag cleared, hx_worldSetRenders sees the set as newly visible and draws its map on
  // the first frame it is in view, without waiting for its phase. The slot may also hold values
  // left by a removed set.
  s.visible = 0;
  s.phase = 0;
  copyCasters(&s.casters, &desc->casters);
  copyValues(&s, desc);
  return 1;
}

void hx_worldRemoveLightSet(HX_WORLD_LIGHTS* lights, const HX_LIGHTSET_DESC* desc) {
  const int32_t found = findSet(lights, &desc->casters);
  if (found < 0) return;
  const auto k = static_cast<uint32_t>(found);
  // Must come before the shift: the set after this one takes over its number, and an owner left
  // here would pass to that set.
  for (HX_SHADOWMAP& m : lights->maps)
    if (m.owner == found) m.owner = -1;
  lights->sets[k].visible = 0;
  // The slot (a large record with its camera) keeps its projector light at
  // the end of the used slots.
  HX_LIGHTSET removed;
  std::memcpy(static_cast<void*>(&removed), &lights->sets[k], sizeof removed);
  // With 5 sets and slot 1 removed, slots 2, 3 and 4 move to 1, 2 and 3, the removed record lands
  // in slot 4 and count becomes 4. The walk has to go upwards, since each step overwrites a slot
  // whose contents and number have already been moved on.
  for (uint32_t j = k + 1; j < lights->count; ++j) {
    for (HX_SHADOWMAP& m : lights->maps)
      if (m.owner == static_cast<int32_t>(j)) m.owner = static_cast<int32_t>(j - 1);
    std::memcpy(static_cast<void*>(&lights->sets[j - 1]), &lights->sets[j], sizeof removed);
  }
  // After a shift the last slot still holds the same light pointer as the slot below it. Without
  // this copy hx_worldFreeData would free that light twice and the removed set's light would be
  // lost.
  std::memcpy(static_cast<void*>(&lights->sets[lights->count - 1]), &removed, sizeof removed);
  lights->count--;
}

// The light is borrowed, not owned; null switches the whole pass off in hx_worldRender.
void hx_worldSetLightTarget(HX_WORLD_LIGHTS* lights, HX_LIGHT* light) { lights->shadowLight = light; }
// tagReceivers follows these pointers, so an instance has to be taken out before it is freed.
void hx_worldAddLightObject(HX_WORLD_LIGHTS* lights, HX_MODEL* instance) { SET_add(&lights->objects, instance); }
void hx_worldRemoveLightObject(HX_WORLD_LIGHTS* lights, HX_MODEL* instance) {
  SET_remove(&lights->objects, instance);
}

// Builds the axes from d, the way the light shines: row 2 of its world matrix for a directional
// light, light to position for a point light. Row 2 of the result is -d at unit length and so
// points back towards the light; d = (2, 0, 0) gives (-1, 0, 0). Another light type, or a point
// light without a position, leaves d at zero and takes the fallback.
void hx_lightDirMatrix(MTX* out, const HX_LIGHT* light, const VEC3* position) {
  VEC3 d = {0, 0, 0};
  const MTX& w = light->link.world;
  if (light->type == HX_LIGHT_DIRECTIONAL) {
    d = VEC3{w.m[2][0], w.m[2][1], w.m[2][2]};
  } else if (light->type == HX_LIGHT_POINT && position) {
    d = VEC3{position->x - w.m[3][0], position->y - w.m[3][1], position->z - w.m[3][2]};
  }
  const VEC3 z = {0, 0, 1};
  VEC3 x;
  VEC_cross(&x, &d, &z);
  // The cross product vanishes when d is zero or runs along the z axis, and then gives no
  // direction to normalise. The fallback still opposes d: d.z = 1 gives m[2][2] = -1.
  if (VEC_length(&x) < 0.00001f) {
    MTX_identity(out);
    out->m[2][2] = d.z >= 0.0f ? -1.0f : 1.0f;
    return;
  }
  VEC3 row0, row1, y, row2;
  VEC_normalize(&row0, &x);
  VEC_cross(&y, &d, &x);
  VEC_normalize(&row1, &y);
  VEC_normalize(&row2, &d);
  out->m[0][0] = row0.x;
  out->m[0][1] = row0.y;
  out->m[0][2] = row0.z;
  out->m[0][3] = 0;
  out->m[1][0] = row1.x;
  out->m[1][1] = row1.y;
  out->m[1][2] = row1.z;
  out->m[1][3] = 0;
  out->m[2][0] = -row2.x;
  out->m[2][1] = -row2.y;
  out->m[2][2] = -row2.z;
  out->m[2][3] = 0;
}

// Reads the visible flags of the previous frame, so it must run before hx_worldSetRenders
// overwrites them. A set that was out of view thereby gives its map back.
void hx_worldRevalidateMaps(HX_WORLD_LIGHTS* lights) {
  for (HX_SHADOWMAP& m : lights->maps) {
    bool kept = false;
    for (uint32_t k = 0; k < lights->count && !kept; ++k)
      kept = lights->sets[k].visible && hx_castersEqual(&lights->sets[k].casters, &m.casters);
    if (!kept) m.owner = -1;
  }
}

int32_t hx_worldChooseMap(HX_WORLD_LIGHTS* lights, uint32_t set) {
  const auto k = static_cast<int32_t>(set);
  int32_t chosen = -1;
  // Keeps the first map whose stored lists match and frees the set's others, so a set leaves this
  // loop with at most one map.
  for (int32_t i = 0; i < HX_SHADOWMAPS; ++i) {
    HX_SHADOWMAP& m = lights->maps[i];
    if (m.owner != k) continue;
    if (chosen < 0 && hx_castersEqual(&m.casters, &lights->sets[set].casters))
      chosen = i;
    else
      m.owner = -1;
  }
  if (chosen >= 0) return chosen;
  for (int32_t i = 0; i < HX_SHADOWMAPS; ++i)
    if (lights->maps[i].owner == -1) {
      lights->maps[i].owner = k;
      // The lists are stored with the map so that later frames can check whose shadows it holds.
      copyCasters(&lights->maps[i].casters, &lights->sets[set].casters);
      return i;
    }
  return 0;
}

int hx_worldSetRenders(HX_WORLD_LIGHTS* lights, uint32_t set, int visible) {
  HX_LIGHTSET& s = lights->sets[set];
  const bool newlyVisible = visible && !s.visible;
  s.visible = visible ? 1 : 0;
  // A set coming into view has no current image to fall back on, so it cannot wait for its turn.
  if (newlyVisible) return 1;
  // With period 3, frame 10 renders the sets of phase 1, since 10 % 3 = 1.
  return visible && (s.everyFrame || lights->frame % lights->period == s.phase);
}

// Nine visible sets give period (9 + 3) / 4 = 3 and phases 0, 0, 0, 0, 1, 1, 1, 1, 2. Hidden sets
// keep an old phase, which is not consulted: coming into view renders them at once and the next
// schedule renews it. Such sets, and those marked everyFrame, can take a frame past four maps.
void hx_worldSchedule(HX_WORLD_LIGHTS* lights) {
  uint32_t visible = 0;
  for (uint32_t k = 0; k < lights->count; ++k) visible += lights->sets[k].visible ? 1 : 0;
  lights->period = visible ? (visible + 3) / 4 : 1;
  uint32_t j = 0;
  for (uint32_t k = 0; k < lights->count; ++k)
    if (lights->sets[k].visible) lights->sets[k].phase = j++ / 4;
}

// --- The shadow pass ---------------------------------------------------------------------

namespace {

const char* const kShadowKinds[] = {"SKIN_D3D", "PROJRCVR_0_D3D", "PROJRCVR_1_D3D", "PROJRCVR_2_D3D"};

// A kind that is not found or takes no messages is skipped. The colour travels as a pointer in an
// integer, so it must stay alive while the receivers use it; hx_worldRender passes a static array.
void tellShadowKinds(int32_t code, const float* colour) {
  for (const char* name : kShadowKinds)
    if (HX_MODIFIER* m = HX_modifierFind(name))
      if (m->message) m->message(m, nullptr, code, reinterpret_cast<uintptr_t>(colour));
}

VEC3 row(const MTX& m, int r) { return VEC3{m.m[r][0], m.m[r][1], m.m[r][2]}; }
void setRow(MTX* m, int r, const VEC3& v, float w) {
  m->m[r][0] = v.x;
  m->m[r][1] = v.y;
  m->m[r][2] = v.z;
  m->m[r][3] = w;
}
VEC3 along(const VEC3& p, float t, const VEC3& d) { return VEC3{p.x + t * d.x, p.y + t * d.y, p.z + t * d.z}; }

// The projector light and the shadow camera of a set, from the orientation M.
void placeSet(HX_LIGHTSET* s, const MTX& orientation) {
  HX_LIGHT* p = s->light;
  // The camera copies p->projection further down, so the projector has to be set up first. A size
  // of 4 asks for a projection 8 wide and 8 high.
  HX_lightSetOrthoProjector(p, 2 * s->size, 2 * s->size);
  HX_lightSetProjectorScale(p, 1.0f, 1.0f);
  const VEC3 back = row(orientation, 2);
  MTX m = orientation;
  // back points towards the light, so with size 4 the projector stands 5 units from the set's
  // position on the light's side. drawMap renders from this place.
  setRow(&m, 3, along(s->position, s->size + 1.0f, back), 1.0f);
  p->link.local = m;
  p->link.world = m;
  p->nearRange = s->nearRange;
  p->farRange = s->farRange;
  HX_CAMERA& c = s->camera;
  c.world = m;
  // Row 2 is turned round to run from the light towards the casters, and the camera stands at the
  // set's own distance instead of size + 1.
  setRow(&c.world, 2, VEC3{-back.x, -back.y, -back.z}, 0.0f);
  setRow(&c.world, 3, along(s->position, s->distance, back), 1.0f);
  c.projection = p->projection;
  c.clipNear = s->nearRange;
  c.clipFar = s->farRange;
  c.flags = 0;
  c.target = nullptr;
  c.viewport = nullptr;
  c.orthographic = 1;
  c.halfExtent = 1;
  HX_cameraUpdateView(&c);
  HX_cameraUpdateFrustum(&c);
  HX_cameraUpdateFrustumCorners(&c);
}

// One caster draw item in the flat shade: pass begin and item set-up of the
// pass-0 modifier, or the material's pass `pass`; then item draw as pass 0.
void drawCaster(PBATCH* item, const MTX* world, float shade, int32_t pass) {
  hx_rsSetWorld(world);
  HX_MODIFIER* m = item->modifiers ? item->modifiers[0] : nullptr;
  if (m && m->passBegin)
    m->passBegin(m, item->material, 0);
  else
    hx_materialApplyPass(item->material, pass);
  if (m && m->itemSetup) m->itemSetup(m, item);
  // Set after the pass begin and item set-up, so a flat colour left by those does not replace the
  // shade.
  hx_rsFlatColour(shade, shade, shade);
  if (m && m->itemDraw)
    m->itemDraw(m, item, 0);
  else
    hx_drawItem(item, 0);
}

bool drawable(const PBATCH* b) { return b->material && (b->material->flags & HX_MATERIAL_DRAWABLE); }

void drawMap(HX_LIGHTSET* s, HX_SHADOWMAP* map) {
  HX_beginScene();
  hx_rsResetAll();
  hx_rsSetRenderTarget(map->surface);
  HX_clear(0, 0, 0, 0, 1, 0);
  const HX_LIGHT* p = s->light;
  MTX placed = p->link.world;
  const VEC3 back = row(placed, 2);
  setRow(&placed, 2, VEC3{-back.x, -back.y, -back.z}, 0.0f);
  // Static, so the addresses handed to the render state stay valid after this function returns.
  static MTX view, projection;
  MTX_inverseRigid(&placed, &view);
  // Negating the y column flips the image top to bottom. It is done on the finished inverse, so
  // the light's own matrix is untouched.
  for (int r = 0; r < 4; ++r) view.m[r][1] = -view.m[r][1];
  hx_rsForceView(&view);
  // Only a copy is altered; the light's projection stays as placeSet left it. With size 4 the
  // depth scale is 1 / 40, so 40 units of depth span a range of 1.
  projection = p->projection;
  projection.m[2][2] = 1.0f / (10.0f * s->size);
  projection.m[0][0] *= 2.0f;
  projection.m[1][1] *= 2.0f;
  hx_rsForceProjection(&projection);
  for (uint32_t i = 0; i < s->casters.instanceCount; ++i) {
    HX_MODEL* model = s->casters.instances[i];
    for (uint32_t o = 0; model && o < model->objectCount; ++o) {
      HX_OBJECT* object = model->objects[o];
      if (!object || !object->levelCount) continue;
      // The lowest level of detail, for this drawing only.
      const uint32_t keptCount = object->batchCount;
      PBATCH** keptBatches = object->batches;
      const HX_LODINFO& lowest = object->levelTable[object->levelCount - 1];
      object->batchCount = lowest.batchCount;
      object->batches = lowest.batches;
      // Without the dynamic flag an object is drawn with the identity matrix and its link.world is
      // ignored.
      const MTX* world = (object->flags & HX_OBJECT_DYNAMIC) ? &object->link.world : &hx_rsIdentity;
      for (uint32_t b = 0; b < object->batchCount; ++b)
        if (drawable(object->batches[b])) drawCaster(object->batches[b], world, s->shade, 0);
      // If these were not put back, the object would stay at its lowest level for whatever draws
      // it next.
      object->batchCount = keptCount;
      object->batches = keptBatches;
    }
  }
  // Entries here must not be null. Object casters are drawn with their current batches and once
  // for each material pass, whereas model instances use the lowest level and pass 0.
  for (uint32_t i = 0; i < s->casters.objectCount; ++i) {
    HX_OBJECT* object = s->casters.objects[i];
    const MTX* world = (object->flags & HX_OBJECT_DYNAMIC) ? &object->link.world : &hx_rsIdentity;
    for (uint32_t b = 0; b < object->batchCount; ++b) {
      PBATCH* item = object->batches[b];
      if (!drawable(item)) continue;
      for (int32_t pass = 0; pass < item->material->passCount; ++pass) drawCaster(item, world, s->shade, pass);
    }
  }
  hx_shadowMapBorder(static_cast<float>(HX_SHADOWMAP_SIZE));
  HX_endScene();
  // The light keeps this texture on frames when the set is not due, so its receivers go on using
  // the last image.
  s->light->projectorTexture = map->texture;
}

void tagItem(PBATCH* item, uint32_t mask, HX_LIGHT* light) {
  if (!item->material || !(item->cameraMask & mask)) return;
  for (int32_t p = 0; p < item->material->passCount; ++p) {
    HX_MODIFIER* m = item->material->passes[p].modifier;
    if (m && m->message) m->message(m, item, HX_MODMSG_PROJECTOR_S, reinterpret_cast<uintptr_t>(light));
  }
}

// Starts from the map owners, so a set reaches receivers only while it holds a map. Receivers come
// from two sources: the scene processors, queried with the shadow camera, and the dynamic objects
// of the light-object models, culled here.
void tagReceivers(HX_WORLD_LIGHTS* lights, HX_CONTEXT* context, uint32_t mask) {
  HX_CONTEXT_ELEMENT* element = hx_contextElementTake(nullptr);
  if (!element) return;
  for (const HX_SHADOWMAP& map : lights->maps) {
    if (map.owner < 0 || static_cast<uint32_t>(map.owner) >= lights->count) continue;
    HX_LIGHTSET& s = lights->sets[map.owner];
    if (!s.visible) continue;
    element->item = &s.camera;
    // The light moves to the shadow camera's place only now, after drawMap has used the nearer
    // one; placeSet puts it back on the next frame.
    s.light->link.world.m[3][0] = s.camera.world.m[3][0];
    s.light->link.world.m[3][1] = s.camera.world.m[3][1];
    s.light->link.world.m[3][2] = s.camera.world.m[3][2];
    for (SetNode* n = SET_next(&context->processors, nullptr); n; n = SET_next(&context->processors, n)) {
      auto* proc = static_cast<HX_PROCESSOR*>(SET_nodeValue(n));
      element->child = nullptr;
      proc->maskUpdate = 0;
      // Raised only for this query and dropped below, so the flag does not carry over into the
      // processor's other work.
      proc->passFlags |= HX_MATERIAL_RECEIVER;
      if (proc->loaded && proc->enabled && proc->camera && proc->passKind == 0) proc->camera(proc, context, element);
      for (HX_CONTEXT_ELEMENT* oe = element->child; oe;) {
        // The link is read first, because an element that has been returned may be reused.
        HX_CONTEXT_ELEMENT* nextObject = oe->sibling;
        auto* object = static_cast<HX_OBJECT*>(oe->item);
        for (HX_CONTEXT_ELEMENT* be = oe->child; be;) {
          HX_CONTEXT_ELEMENT* nextBatch = be->sibling;
          if (object && (object->cameraMask & mask)) tagItem(static_cast<PBATCH*>(be->item), mask, s.light);
          hx_contextElementReturn(be);
          be = nextBatch;
        }
        hx_contextElementReturn(oe);
        oe = nextObject;
      }
      // The children have been handed back, so the element must not keep pointing at them.
      element->child = nullptr;
      proc->passFlags &= ~static_cast<uint32_t>(HX_MATERIAL_RECEIVER);
    }
    for (SetNode* n = SET_next(&lights->objects, nullptr); n; n = SET_next(&lights->objects, n)) {
      auto* model = static_cast<HX_MODEL*>(SET_nodeValue(n));
      for (uint32_t o = 0; o < model->objectCount; ++o) {
        HX_OBJECT* object = model->objects[o];
        if (!object || !(object->cameraMask & mask) || !(object->flags & HX_OBJECT_DYNAMIC)) continue;
        if (!HX_instanceCullLod(object, &s.camera)) continue;
        for (uint32_t b = 0; b < object->batchCount; ++b) tagItem(object->batches[b], mask, s.light);
      }
    }
  }
  hx_contextElementReturn(element);
}

}  // namespace

void hx_worldRender(HX_WORLD_LIGHTS* lights) {
  if (!HX_getShadowsEnabled() || !lights->shadowLight) return;
  auto* context = static_cast<HX_CONTEXT*>(lights->context);
  uint32_t mask = 0;
  for (HX_CONTEXT_ELEMENT* e = context ? context->frameList : nullptr; e; e = e->sibling) {
    const auto* camera = static_cast<const HX_CAMERA*>(e->item);
    // Each camera slot covers two adjacent mask bits: slotBit 4 gives 3 << 4 = 0x30. A negative
    // slotBit adds nothing.
    if (camera && camera->slotBit >= 0) mask |= 3u << camera->slotBit;
  }
  const HX_CAMERA* view =
      context && context->frameList ? static_cast<const HX_CAMERA*>(context->frameList->item) : nullptr;
  hx_rsResetAll();
  hx_worldRevalidateMaps(lights);
  lights->frame++;
  const bool directional = lights->shadowLight->type == HX_LIGHT_DIRECTIONAL;
  MTX orientation;
  // One directional orientation serves every set; otherwise it depends on the set's position and
  // is worked out in the loop.
  if (directional) hx_lightDirMatrix(&orientation, lights->shadowLight, nullptr);
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  tellShadowKinds(HX_MODMSG_SHADOW_BEGIN, kWhite);
  for (uint32_t k = 0; k < lights->count; ++k) {
    HX_LIGHTSET& s = lights->sets[k];
    if (!directional) hx_lightDirMatrix(&orientation, lights->shadowLight, &s.position);
    // Must precede the overlap test, which reads the camera placed here.
    placeSet(&s, orientation);
    // Without a camera to look with, no set is visible.
    const int visible = view ? HX_cameraFrustumsOverlap(view, &s.camera) != 0 : 0;
    // Called for hidden sets too, because it also stores the visible flag.
    if (!hx_worldSetRenders(lights, k, visible)) continue;
    drawMap(&s, &lights->maps[hx_worldChooseMap(lights, k)]);
  }
  // Runs after the loop to count this frame's flags; the result takes effect on the next frame.
  hx_worldSchedule(lights);
  if (context) tagReceivers(lights, context, mask);
  tellShadowKinds(HX_MODMSG_SHADOW_END, nullptr);
}
