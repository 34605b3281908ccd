/*
 * Finds numbered beams, debris and umbras by entity name, binds them into lights and runs them
 * through brains callbacks put on the beams and debris. A beam's data slot leads its callback back
 * to the light's record. Switching a light changes its on state and the umbra's lit flag; in a
 * full set BOSS_lightBeamUpdate then reads that flag each frame, grows or shrinks the beam and its
 * spot to match, and turns the spot off when a fade ends. In a follow set the beam's callback
 * moves the umbra instead. Freeing a set gives the entities their own callbacks and data back.
 */
#include "enemies/boss/arenalights.h"

#include <cstdio>

#include "enemies/boss/boss.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "render/core/hxlib.h"
#include "render/resources/light.h"
#include "render/resources/model.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "shell/core/memory.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/collision/shapeset.h"
#include "world/entity/entity.h"
#include "world/path/nodes.h"

namespace {

// Widths change by a step per beam update, not per second: growing from 0 to 2.0 at 0.04 takes
// about 50 updates, fading from 2.0 at 0.1 about 20.
const float kGrowStep = 0.04f;
const float kFadeStep = 0.1f;
const float kSpotHeight = 10.0f;
const float kSpotNear = 1.0f;
const float kSpotFar = 20.0f;
const float kDebrisSpeed = 10.0f;

EntityRec* findNumbered(const char* format, int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return ENTITY_findGlobal(name);
}

// Null for a null set and for an index outside 0 to count - 1.
ArenaLight* lightAt(ArenaLightSet* set, int32_t index) {
  return set && index >= 0 && index < set->count ? &set->lights[index] : nullptr;
}

HX_MODEL* modelOf(EntityRec* e) { return e ? GAME_ext(e)->model : nullptr; }

uint32_t* umbraFlags(EntityRec* umbra) { return umbra ? g_gameHooks.level.HELPER_flagsWord(umbra) : nullptr; }

bool umbraLit(EntityRec* umbra) {
  const uint32_t* flags = umbraFlags(umbra);
  return flags && (*flags & BOSS_UMBRA_LIT);
}

// Without an umbra there is no flag word and nothing happens; the word's other bits are kept.
void setLit(EntityRec* umbra, bool lit) {
  if (uint32_t* flags = umbraFlags(umbra)) *flags = lit ? (*flags | BOSS_UMBRA_LIT) : (*flags & ~BOSS_UMBRA_LIT);
}

// The nodes within the circle widened by the node margin close or open.
void setNodes(const ArenaLight* light, bool usable) {
  // A circle of radius 3 with a node margin of 0.5 acts on the nodes within 3.5 units. Without a
  // network or a circle the nodes stay as they are.
  PathNetwork* net = BOSS_network();
  VEC3 centre;
  float radius;
  if (!net || !BOSS_lightCircle(light, &centre, &radius)) return;
  CollVolume v;
  COLL_volumeInit(&v, COLL_SPHERE);
  v.pos = centre;
  v.dims.x = radius + light->nodeMargin;
  if (usable)
    PATH_enableNodesInVolume(net, &v);
  else
    PATH_disableNodesInVolume(net, &v);
}

// The model's animation and links follow its scale at once.
void applyModel(EntityRec* e) {
  if (HX_MODEL* m = modelOf(e)) {
    MODEL_applyAnimation(m);
    HX_mtxLinkUpdate(MODEL_getRootLink(m));
  }
}

// Reading y is enough, since setBeamWidth gives y and z the same value.
float beamWidth(EntityRec* beam) {
  HX_MODEL* m = modelOf(beam);
  return m && m->animator ? m->animator->scale.y : 0.0f;
}

// The beam's y and z scale; with `refresh` the model's animation and links
// follow at once.
void setBeamWidth(EntityRec* beam, float w, bool refresh) {
  HX_MODEL* m = modelOf(beam);
  if (!m || !m->animator) return;
  // Starts from the present scale so that x is kept.
  VEC3 s = m->animator->scale;
  s.y = s.z = w;
  IV_entitySetScale(beam, &s);
  if (refresh) applyModel(beam);
}

void setProjector(HX_LIGHT* spot, float size) {
  if (!spot) return;
  HX_lightSetOrthoProjector(spot, size, size);
  HX_lightSetProjectorScale(spot, 1.0f, 1.0f);
}

HX_LIGHT* createSpot(EntityRec* umbra) {
  HX_LIGHT* l = HX_lightCreate();
  if (!l) return nullptr;
  l->projector = 1;
  l->borderAddress = 1;
  if (hx_lib.started) {
    l->projectorTexture = HX_textureGet("$(SEGMENT)/textures/SpotLight");
    l->attenuationTexture = HX_textureGet("$(HX)\\attenuation_full");
  }
  // Without an umbra link the spot is placed above the world origin.
  VEC3 at = {0.0f, 0.0f, 0.0f};
  if (HX_MTXLINK* link = umbra ? g_gameHooks.level.TRIGGER_link(umbra) : nullptr)
    at = {link->world.m[3][0], link->world.m[3][1], link->world.m[3][2]};
  l->link.local.m[3][0] = at.x;
  l->link.local.m[3][1] = at.y;
  l->link.local.m[3][2] = at.z + kSpotHeight;
  HX_mtxLinkUpdate(&l->link);
  l->colour[0] = l->colour[1] = l->colour[2] = l->colour[3] = 1.0f;
  // It begins dark and at the smallest size; BOSS_lightOn turns it on and the beam update sizes
  // it.
  HX_lightOff(l);
  setProjector(l, BOSS_LIGHT_MIN_WIDTH);
  l->nearRange = kSpotNear;
  l->farRange = kSpotFar;
  HX_contextAddLight(l);
  return l;
}

// The light of a beam or debris entity whose data slot holds our link.
ArenaLight* lightOfBeam(EntityRec* beam) {
  // The callback is tested before the data slot is cast, because under another callback the slot
  // may hold data of another type.
  const GameEntityFn brains = beam ? GAME_ext(beam)->brains : nullptr;
  const bool ours = brains == BOSS_lightBeamUpdate || brains == BOSS_followLightUpdate;
  auto* link = ours ? static_cast<ArenaLightLink*>(GAME_ext(beam)->classData) : nullptr;
  ArenaLight* light = link ? lightAt(link->set, link->index) : nullptr;
  return light && &light->link == link ? light : nullptr;
}

// Hands the beam and debris their own data and brains back.
void unlinkEntities(ArenaLight* light) {
  if (EntityRec* beam = ENEMY_refGet(&light->beam)) {
    GameEntityExt* x = GAME_ext(beam);
    // Restored only while our record is still in the slot, so that whatever has replaced it since
    // is not overwritten; the debris test below does the same.
    if (x->classData == &light->link) {
      x->classData = light->link.savedData;
      x->brains = light->link.savedBrains;
    }
  }
  if (EntityRec* debris = ENEMY_refGet(&light->debris))
    if (GAME_ext(debris)->brains == BOSS_lightDebrisUpdate) GAME_ext(debris)->brains = light->debrisSavedBrains;
}

// Entities are unlinked first, because the beams' data slots point into the lights array freed
// below. A half-built set is accepted too: the lights not reached are zero-filled and have no
// spot.
void freeSet(ArenaLightSet* set) {
  if (!set) return;
  for (int32_t i = 0; i < set->count; ++i) {
    ArenaLight* light = &set->lights[i];
    unlinkEntities(light);
    if (light->spot) {
      HX_contextRemoveLight(light->spot);
      HX_lightFree(light->spot);
    }
  }
  if (set->lights) MEM_free(set->lights);
  MEM_free(set);
}

// A set of `count` lights on the numbered beams and umbras; null when a beam
// is missing.
ArenaLightSet* createSet(int32_t count, bool full, bool withDebris) {
  if (count <= 0) return nullptr;
  auto* set = static_cast<ArenaLightSet*>(MEM_alloc(sizeof(ArenaLightSet), MEM_ZERO_FILL));
  if (!set) return nullptr;
  set->lights = static_cast<ArenaLight*>(MEM_alloc(sizeof(ArenaLight) * static_cast<uint32_t>(count), MEM_ZERO_FILL));
  if (!set->lights) {
    MEM_free(set);
    return nullptr;
  }
  // Set before the loop, so that freeSet on a missing beam also covers the lights already linked.
  set->count = count;
  for (int32_t i = 0; i < count; ++i) {
    ArenaLight* light = &set->lights[i];
    EntityRec* beam = findNumbered("beam%d", i + 1);
    if (!beam) {
      freeSet(set);
      return nullptr;
    }
    GameEntityExt* x = GAME_ext(beam);
    ENEMY_refSet(&light->beam, beam);
    // The beam's own callback and data must be saved here, before the next two statements replace
    // them.
    light->link = ArenaLightLink{set, i, x->brains, x->classData};
    x->classData = &light->link;
    x->brains = full ? BOSS_lightBeamUpdate : BOSS_followLightUpdate;
    setBeamWidth(beam, 0.0f, false);
    if (withDebris) {
      // Missing debris or a missing umbra does not fail the set; a light without its umbra is
      // refused later by usableLight.
      if (EntityRec* debris = findNumbered("debris%d", i + 1)) {
        ENEMY_refSet(&light->debris, debris);
        HX_MODEL* m = modelOf(debris);
        if (m && m->animator && m->animator->root) ANM_nodeSetSpeed(m->animator->root, kDebrisSpeed);
        light->debrisSavedBrains = GAME_ext(debris)->brains;
        GAME_ext(debris)->brains = BOSS_lightDebrisUpdate;
      }
    }
    EntityRec* umbra = findNumbered("umbra%d", i + 1);
    ENEMY_refSet(&light->umbra, umbra);
    setLit(umbra, false);
    if (full) light->spot = createSpot(umbra);
    light->growStep = kGrowStep;
  }
  return set;
}

// The light when its beam and umbra are both there.
ArenaLight* usableLight(ArenaLightSet* set, int32_t index) {
  ArenaLight* light = lightAt(set, index);
  return light && ENEMY_refGet(&light->beam) && ENEMY_refGet(&light->umbra) ? light : nullptr;
}

void clearDebrisPause(ArenaLight* light) {
  if (EntityRec* debris = ENEMY_refGet(&light->debris)) GAME_ext(debris)->gameFlags &= ~GAMEFLAG_ANIM_PAUSED;
}

// Switches off: unlit, the nodes open; 1 also when it was off.
int32_t switchOff(ArenaLightSet* set, int32_t index, float* growStep) {
  // A null growStep keeps the light's step. The nodes open at once, but the spot stays on and the
  // beam wide: the beam update finds the umbra unlit and shrinks both.
  ArenaLight* light = usableLight(set, index);
  if (!light) return 0;
  if (!light->on) return 1;
  light->on = 0;
  setLit(ENEMY_refGet(&light->umbra), false);
  if (growStep) light->growStep = *growStep;
  setNodes(light, true);
  return 1;
}

}  // namespace

int32_t BOSS_lightCircle(const ArenaLight* light, VEC3* centre, float* radius) {
  return BOSS_umbraCircle(light ? ENEMY_refGet(&light->umbra) : nullptr, centre, radius);
}

int32_t BOSS_umbraCircle(EntityRec* umbra, VEC3* centre, float* radius) {
  const GameLevelHooks& level = g_gameHooks.level;
  CollShape* shape = umbra ? level.TRIGGER_shape(umbra) : nullptr;
  HX_MTXLINK* link = umbra ? level.TRIGGER_link(umbra) : nullptr;
  // On 0 both outputs are untouched. A shape that is not a sphere still gives 1, with radius 0.
  if (!shape || !link) return 0;
  *centre = {link->world.m[3][0], link->world.m[3][1], link->world.m[3][2]};
  *radius = shape->volume.kind == COLL_SPHERE ? shape->volume.dims.x : 0.0f;
  return 1;
}

ArenaLightSet* BOSS_lightsCreate(int32_t count, int32_t withDebris) { return createSet(count, true, withDebris != 0); }

void BOSS_lightsFree(ArenaLightSet* set) { freeSet(set); }

ArenaLightSet* BOSS_followLightsCreate(int32_t count) { return createSet(count, false, false); }

void BOSS_followLightsFree(ArenaLightSet* set) { freeSet(set); }

int32_t BOSS_lightOn(ArenaLightSet* set, int32_t index, float nodeMargin, float beamMargin) {
  ArenaLight* light = usableLight(set, index);
  // Switched on already (its spot light shines): nothing changes. A light
  // only marked lit has its umbra lit and no spot light on: refused.
  if (!light) return 0;
  if (light->on && light->spot && HX_lightIsOn(light->spot)) return 1;
  if (umbraLit(ENEMY_refGet(&light->umbra))) return 0;
  if (light->on) return 1;
  // Also reached while a fade is still running, when the spot shines but the light is off and its
  // umbra unlit; the beam then grows again from its present width.
  light->on = 1;
  clearDebrisPause(light);
  setLit(ENEMY_refGet(&light->umbra), true);
  if (light->spot) HX_lightOn(light->spot);
  // nodeMargin must be stored before setNodes, which widens the circle by it.
  light->nodeMargin = nodeMargin;
  light->beamMargin = beamMargin;
  setNodes(light, false);
  return 1;
}

int32_t BOSS_lightFade(ArenaLightSet* set, int32_t index) {
  float step = kFadeStep;
  return switchOff(set, index, &step);
}

int32_t BOSS_lightOffNow(ArenaLightSet* set, int32_t index) {
  ArenaLight* light = usableLight(set, index);
  // Read before switchOff clears it. A light that was already off is left alone, so a fade under
  // way goes on instead of being cut.
  const bool wasOn = light && light->on;
  const int32_t result = switchOff(set, index, nullptr);
  if (!wasOn) return result;
  // The spot stays on here; the next beam update takes the width below the minimum and turns it
  // off.
  setBeamWidth(ENEMY_refGet(&light->beam), 0.0f, true);
  setProjector(light->spot, BOSS_LIGHT_MIN_WIDTH);
  return result;
}

int32_t BOSS_lightClear(ArenaLightSet* set, int32_t index) {
  // Uses lightAt, so it works even when the beam or umbra is gone. Nodes, margins and spot are
  // left as they are.
  ArenaLight* light = lightAt(set, index);
  if (!light) return 0;
  light->on = 0;
  setLit(ENEMY_refGet(&light->umbra), false);
  return 1;
}

int32_t BOSS_lightMark(ArenaLightSet* set, int32_t index) {
  // Lights the umbra without closing nodes, setting margins or turning on a spot. That is enough
  // for a follow light, whose update tests only the on state.
  ArenaLight* light = usableLight(set, index);
  if (!light || umbraLit(ENEMY_refGet(&light->umbra))) return 0;
  clearDebrisPause(light);
  setLit(ENEMY_refGet(&light->umbra), true);
  light->on = 1;
  return 1;
}

int32_t BOSS_lightFollow(EntityRec* entity, ArenaLightSet* set, int32_t index) {
  ArenaLight* light = lightAt(set, index);
  if (!light) return 0;
  ENEMY_refSet(&light->follow, entity);
  return 1;
}

void BOSS_lightBeamUpdate(EntityRec* beam) {
  ArenaLight* light = lightOfBeam(beam);
  // A spot that is off ends the work here, which is how a finished fade stops.
  if (!light || IV_mainState.frozen || !light->spot || !HX_lightIsOn(light->spot)) return;
  EntityRec* umbra = ENEMY_refGet(&light->umbra);
  if (!umbra) return;
  float w = beamWidth(beam);
  if (umbraLit(umbra)) {
    // Closed again each frame, since a boss that moves off a node inside the circle opens it in
    // BOSS_updateModel.
    setNodes(light, false);
    VEC3 centre;
    float radius = 0.0f;
    BOSS_lightCircle(light, &centre, &radius);
    // With radius 2, beam margin 0.5 and step 0.04 the beam grows while under 2.5, so it can pass
    // that by less than one step.
    if (w < light->beamMargin + radius) w += light->growStep;
  } else {
    w -= light->growStep;
    if (w < BOSS_LIGHT_MIN_WIDTH) {
      HX_lightOff(light->spot);
      w = BOSS_LIGHT_MIN_WIDTH;
    }
  }
  setBeamWidth(beam, w, true);
  // The width is compared with a radius above, so the projector gets the diameter: width 1.5 gives
  // size 3.0.
  setProjector(light->spot, 2.0f * w);
}

void BOSS_followLightUpdate(EntityRec* beam) {
  ArenaLight* light = lightOfBeam(beam);
  if (!light || IV_mainState.frozen || !light->on) return;
  EntityRec* umbra = ENEMY_refGet(&light->umbra);
  HX_MODEL* followed = modelOf(ENEMY_refGet(&light->follow));
  HX_MTXLINK* link = umbra ? g_gameHooks.level.TRIGGER_link(umbra) : nullptr;
  if (!link || !followed) return;
  const MTX& root = MODEL_getRootLink(followed)->world;
  // The followed root's world position goes into the translation row alone, so the umbra keeps its
  // rotation. The bounds are refreshed afterwards to match the new place.
  for (int i = 0; i < 3; ++i) link->local.m[3][i] = root.m[3][i];
  g_gameHooks.level.TRIGGER_updateBounds(umbra);
}

void BOSS_lightDebrisUpdate(EntityRec* debris) {
  if (!IV_mainState.frozen) applyModel(debris);
}
