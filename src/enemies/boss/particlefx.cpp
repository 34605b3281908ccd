/*
 * Builds a boss's particle effects from its effect file, keeps their ids in a record on the boss's
 * data block and switches them on request. An Init function creates the record, loads the file and
 * hangs systems and operators on the rig. The switching functions then fetch that record through
 * BOSS_fx and reach an operator by system id and key. A part the file did not supply has an id of
 * -1 or a null operator, which the small helpers turn into no action. Free has to undo the beam
 * registrations and running fades while the record and the group still exist.
 */
#include "enemies/boss/particlefx.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "enemies/boss/boss.h"
#include "enemies/effects/effects.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "render/scene/interp.h"
#include "shell/core/memory.h"
#include "world/collision/shapeset.h"

namespace {

// Operator keys of "Dark".
const uint16_t kDarkAnchor = 0;
// The same key as kDarkAnchor: the operator that Init hangs on the anchor system is also the first
// of the two the glows switch off.
const uint16_t kDarkGlowA = 0;
const uint16_t kDarkGlowB = 1;
const uint16_t kDarkBeam = 2;
const uint16_t kDarkPelvis = 3;
// Several operators share this key, so a lookup by key cannot tell them apart; Init walks the
// operator list instead.
const uint16_t kDarkLimb = 17;
const uint16_t kDarkColour = 60;
// Operator keys of "Sprites".
const uint16_t kSpritesLight = 24;
const uint16_t kSpritesLightBase = 25;
const uint16_t kSpritesBlue = 26;
const uint16_t kSpritesSweep = 30;
const uint16_t kSpritesGlow = 90;
// The operator of the Diemos shroud that follows the pelvis.
const uint16_t kDiemosPelvis = 20;
// The whirlwind's operator and its rise.
const uint16_t kWhirlOp = 0;
const float kWhirlLow = 1.0f;
const float kWhirlHigh = 20.0f;
// The beam's collider: kill switch, period, look-ahead, bounce.
const float kBeamCollider[4] = {0.0f, 0.0f, 1.0f, 0.01f};
// The id of the shape in the boss's hit volumes whose matrix the beam starts from.
const int32_t kBeamOriginShape = 5;
// Radians about x, roughly 71 degrees.
const float kDarkBeamTilt = 1.2417363f;
const float kQuarterTurn = 1.5707964f;

// The resting colour of the shroud: Init and BOSS_fxPhobosGlowOff both fade back to it.
const float kGrey[4] = {150.0f, 150.0f, 150.0f, 255.0f};
const float kBlue[4] = {30.0f, 120.0f, 180.0f, 255.0f};
const float kViolet[4] = {150.0f, 95.0f, 180.0f, 255.0f};
const float kWhite[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// The nodes the key-17 operators of "Dark" follow, one each in turn.
const char* const kDarkLimbNodes[8] = {"cpBipShadow Head",      "cpBipShadow L UpperArm", "cpBipShadow L Hand",
                                       "cpBipPhob Spine1",      "cpBipShadow L Calf",     "cpBipShadow Spine1",
                                       "cpBipShadow L Forearm", "cpBipShadow R Forearm"};
// Indexed by the BOSS_LIMB_ values, so the order must stay that of the enum in the header.
const char* const kLimbNodes[BOSS_LIMB_COUNT] = {"cpBipPhob Spine1",   "cpBipPhob Head",     "cpBipShadow L Hand",
                                                 "cpBipShadow Head",   "cpBipShadow R Hand", "cpBipShadow L Foot",
                                                 "cpBipShadow R Foot", "cpBipShadow Spine2"};
const char* const kPhobPelvis = "cpBipPhob Pelvis";
const char* const kDiemosPelvisNode = "cpBipDeimos Pelvis";

HX_MODEL* modelOf(EntityRec* boss) { return boss ? GAME_ext(boss)->model : nullptr; }

// Null when the boss has no model as well as when the lookup finds no such node.
HX_MTXLINK* node(EntityRec* boss, const char* name) {
  HX_MODEL* m = modelOf(boss);
  return m ? MODEL_findLink(m, name) : nullptr;
}

// A system id by name under the group, -1 for none (0 is a real id: the
// anchor system's).
int32_t systemId(HxPeEngine* pe, int32_t group, const char* name) {
  HxPeGroup* g = group > 0 ? HX_PE_groupFind(pe, static_cast<uint16_t>(group)) : nullptr;
  // A result of 0 is ambiguous here: it means either no such name or the real system 0.
  const uint16_t id = g ? HX_PE_systemFindIdByName(g, name) : 0;
  HxPeSystem* s = g ? HX_PE_systemFind(pe, id) : nullptr;
  // Comparing the name settles the ambiguity. If "HORHIT" is missing, the lookup gives 0, system 0
  // bears another name, and the result is -1 instead of the wrong system.
  return s && strcasecmp(s->name, name) == 0 ? id : -1;
}

// Group ids need no such name check, since 0 is not a group here; it becomes -1 to match the
// record's mark for nothing.
int32_t groupId(HxPeEngine* pe, int32_t top, const char* name) {
  const uint16_t id = top > 0 ? HX_PE_groupFindIdByName(pe, name, static_cast<uint16_t>(top)) : 0;
  return id ? id : -1;
}

// The sign is tested before the cast, because -1 as a uint16_t would become 65535 and be looked up
// as an id.
HxPeOp* op(BossEffects* fx, int32_t system, uint16_t key) {
  return fx && system >= 0 ? HX_PE_systemFindOp(fx->engine, static_cast<uint16_t>(system), key) : nullptr;
}

void enableOp(BossEffects* fx, int32_t system, uint16_t key, int32_t on) {
  if (HxPeOp* o = op(fx, system, key)) o->enabled = on;
}

// Hangs the operator's own link under the parent, so one operator can follow a node other than the
// one its system is attached to.
void follow(BossEffects* fx, int32_t system, uint16_t key, HX_MTXLINK* parent) {
  ENEMY_fxAttachLink(HX_PE_opLink(op(fx, system, key)), parent);
}

void startSystem(BossEffects* fx, int32_t system) {
  if (fx && system >= 0) HX_PE_systemStartById(fx->engine, static_cast<uint16_t>(system));
}
void endSystem(BossEffects* fx, int32_t system) {
  if (fx && system >= 0) HX_PE_systemEndById(fx->engine, static_cast<uint16_t>(system));
}
void stopSystem(BossEffects* fx, int32_t system) {
  if (fx && system >= 0) HX_PE_systemStopById(fx->engine, static_cast<uint16_t>(system));
}
// A null link leaves the system where it is, so a rig without the node does not disturb it.
void attachSystem(BossEffects* fx, int32_t system, HX_MTXLINK* link) {
  if (fx && system >= 0 && link) HX_PE_systemAttachById(fx->engine, static_cast<uint16_t>(system), link);
}

// The four colour components of a colour operator, none for another kind.
float* colourOf(HxPeOp* o) {
  // The kind is tested before the cast because the layout behind data depends on it.
  return o && o->data && o->kind == HX_PE_RGBACOLORINIT ? static_cast<HxPeColourInit*>(o->data)->colour : nullptr;
}

// The colour moves from where it is to the target over the fade time.
void fadeColour(HxPeOp* o, const float target[4]) {
  float* colour = colourOf(o);
  if (!colour) return;
  InterpolatorParams p;
  HX_interpParamsInit(&p, BOSS_FX_FADE_SECONDS);
  // The interpolator writes straight into the operator's data for the whole fade. The address also
  // identifies the fade when BOSS_fxPhobosFree stops it, so both must use colourOf on the same
  // operator.
  p.target = colour;
  p.kind = HX_INTERP_FLOAT4;
  p.endValue = target;
  HX_interpStartParams(&p);
}

void fadeDark(BossEffects* fx, const float target[4]) { fadeColour(op(fx, fx->dark, kDarkColour), target); }

// The translation of an operator's link along one axis; an operator
// without a link has none.
void setOffset(HxPeOp* o, int32_t axis, float value) {
  // Row 3 of the matrix holds the translation, so axis 0, 1 and 2 are x, y and z.
  if (HX_MTXLINK* link = HX_PE_opLink(o)) link->local.m[3][axis] = value;
}

void setRotationX(HxPeOp* o, float angle) {
  HX_MTXLINK* link = HX_PE_opLink(o);
  if (link) MTX_rotationXYZ(angle, 0.0f, 0.0f, &link->local);
}

BossEffects* createRecord(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  auto* pe = static_cast<HxPeEngine*>(IV_mainState.particleEngine);
  // A boss that already has effects gets null too, which makes a second Init return without
  // loading the file again.
  if (!d || d->effects) return nullptr;
  auto* fx = static_cast<BossEffects*>(MEM_alloc(sizeof(BossEffects), MEM_ZERO_FILL));
  if (!fx) return nullptr;
  fx->engine = pe;
  // Zero fill suits the pointers and the glow flag but not the ids, since 0 would name the anchor
  // system.
  fx->top = fx->shroud = fx->breath = fx->dark = fx->sprites = fx->horHit = -1;
  // The record is attached before the file is loaded, so a failed load still leaves a record, with
  // its ids at -1.
  d->effects = fx;
  return fx;
}

// Loads the boss's file and finds the shroud's parts; "Sprites" lies in
// the named group.
void loadEffects(BossEffects* fx, const char* file, bool spritesInShroud) {
  HxPeGroup* top = fx->engine ? HX_PE_loadEffect(fx->engine, file) : nullptr;
  // The ids keep their -1 when the file does not load.
  if (!top) return;
  fx->top = top->id;
  fx->breath = groupId(fx->engine, fx->top, "Breath");
  fx->shroud = groupId(fx->engine, fx->top, "Shroud");
  fx->dark = systemId(fx->engine, fx->shroud, "Dark");
  // Phobos has "Sprites" in "Breath", Diemos in "Shroud". A group that was not found is -1, which
  // systemId answers with -1.
  fx->sprites = systemId(fx->engine, spritesInShroud ? fx->shroud : fx->breath, "Sprites");
}

// Does two independent jobs once the group is found: an instance at the boss's shape, and the
// player's hit shape as a collider. Either may be left out, and its fields then stay null.
void setupBeam(EntityRec* boss, BossEffects* fx) {
  const GameFxHooks& hooks = g_gameHooks.fx;
  void* group = hooks.PART_findGroup("PhobosBeam");
  HitVolumeSet* volumes = GAME_ext(boss)->hitVolumes;
  CollShape* origin = volumes ? COLL_findShape(volumes->shapes, kBeamOriginShape) : nullptr;
  if (!group) return;
  fx->beam = group;
  if (origin) {
    // Keeps the address of the shape's matrix, not a copy; BOSS_fxPhobosFree hands back this same
    // pointer.
    fx->beamOrigin = &origin->matrix;
    fx->beamInstance = hooks.PART_addRefMatrix(group, fx->beamOrigin);
  }
  EntityRec* player = IV_entityFromLua("player1");
  CollShape* shape = player ? g_gameHooks.level.HELPER_playerHitShape(player) : nullptr;
  fx->beamColliders = hooks.PART_groupColliders(group);
  if (!shape || !fx->beamColliders) return;
  hooks.PART_addCollider(fx->beamColliders, shape, kBeamCollider[0], kBeamCollider[1], kBeamCollider[2],
                         kBeamCollider[3]);
  // Recorded only after the collider was added, so that Free removes just what was really
  // registered.
  fx->playerShape = shape;
}

void setBeamStatus(BossEffects* fx, int32_t on) {
  if (fx->beamInstance) g_gameHooks.fx.PART_setGroupStatus(fx->beamInstance, on);
}

void destroyEffects(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  auto* fx = d ? static_cast<BossEffects*>(d->effects) : nullptr;
  if (!fx) return;
  // Destroys the loaded group by its id; neither -1 nor 0 names one.
  if (fx->top > 0) HX_PE_groupDestroyById(fx->engine, static_cast<uint16_t>(fx->top));
  MEM_free(fx);
  // Clearing the pointer makes BOSS_fx return null again and lets a later Init build anew.
  d->effects = nullptr;
}

void shroudOn(BossEffects* fx) {
  startSystem(fx, fx->dark);
  startSystem(fx, fx->sprites);
}
void shroudOff(BossEffects* fx) {
  endSystem(fx, fx->dark);
  endSystem(fx, fx->sprites);
}

// Unless a glow is on: starts the glow under the shroud, turns the
// shroud's own glow off (the blue one lights the sprites too) and fades the
// shroud to the colour.
void glowOn(EntityRec* boss, const float colour[4], bool lightSprites) {
  BossEffects* fx = BOSS_fx(boss);
  // The first glow wins: asking for violet while blue is on does nothing until
  // BOSS_fxPhobosGlowOff clears the flag.
  if (!fx || fx->glow) return;
  startSystem(fx, BOSS_FX_GLOW_SYSTEM);
  enableOp(fx, fx->dark, kDarkGlowA, 0);
  enableOp(fx, fx->dark, kDarkGlowB, 0);
  if (lightSprites) enableOp(fx, fx->sprites, kSpritesBlue, 1);
  fadeDark(fx, colour);
  fx->glow = 1;
}

}  // namespace

BossEffects* BOSS_fx(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d ? static_cast<BossEffects*>(d->effects) : nullptr;
}

// Loads and wires everything first, then puts the parts into their resting state at the end.
void BOSS_fxPhobosInit(EntityRec* boss) {
  BossEffects* fx = createRecord(boss);
  if (!fx) return;
  // Needs nothing from the effect file, so the beam is set up even if the file fails to load.
  setupBeam(boss, fx);
  loadEffects(fx, "$(GLOBAL)/FX/phobos.pea", false);
  // The key-17 operators of "Dark" follow the limbs in turn; fewer than
  // eight leave the later limbs without one.
  HxPeSystem* dark = fx->dark >= 0 ? HX_PE_systemFind(fx->engine, static_cast<uint16_t>(fx->dark)) : nullptr;
  // Counts matched operators, not list positions. With keys 17, 60, 17 the first operator gets
  // "cpBipShadow Head" and the third gets "cpBipShadow L UpperArm".
  int32_t attached = 0;
  for (HxPeOp* o = dark ? dark->firstOp : nullptr; o && attached < 8; o = o->next)
    if (o->key == kDarkLimb) ENEMY_fxAttachLink(HX_PE_opLink(o), node(boss, kDarkLimbNodes[attached++]));
  HX_MTXLINK* pelvis = node(boss, kPhobPelvis);
  // Hangs the shroud's operator 0 on operator 0 of the anchor system, while the system as a whole
  // goes on the model's root link below.
  ENEMY_fxAttachLink(HX_PE_opLink(op(fx, fx->dark, kDarkAnchor)),
                     HX_PE_opLink(op(fx, BOSS_FX_ANCHOR_SYSTEM, kDarkAnchor)));
  if (HX_MODEL* m = modelOf(boss)) attachSystem(fx, fx->dark, MODEL_getRootLink(m));
  // Off while the shroud is worn; BOSS_fxPhobosOff turns this operator on and BOSS_fxPhobosOn
  // turns it off again.
  enableOp(fx, fx->dark, kDarkPelvis, 0);
  follow(fx, fx->dark, kDarkPelvis, pelvis);
  setRotationX(op(fx, fx->dark, kDarkBeam), kDarkBeamTilt);
  follow(fx, fx->dark, kDarkBeam, node(boss, "cpBipShadow Head"));

  attachSystem(fx, fx->sprites, pelvis);
  setRotationX(op(fx, fx->sprites, kSpritesLightBase), kQuarterTurn);
  follow(fx, fx->sprites, kSpritesLightBase, node(boss, "cpBipPhob Spine1"));
  follow(fx, fx->sprites, kSpritesLight, node(boss, "cpBipPhob Head"));
  enableOp(fx, fx->sprites, kSpritesBlue, 0);
  enableOp(fx, fx->sprites, kSpritesSweep, 0);
  // Must run before the "HORHIT" attachment below, which reads the first of these links. A node
  // the rig lacks is stored as null.
  for (int32_t i = 0; i < BOSS_LIMB_COUNT; ++i) fx->limbs[i] = node(boss, kLimbNodes[i]);

  // Looked up in the file's top group, not in "Shroud" or "Breath".
  fx->horHit = systemId(fx->engine, fx->top, "HORHIT");
  attachSystem(fx, fx->horHit, fx->limbs[BOSS_LIMB_PHOB_SPINE1]);

  // From here on the resting state: no beam, no coloured glow, the shroud's own two glow operators
  // on and its colour fading to grey.
  enableOp(fx, fx->dark, kDarkBeam, 0);
  stopSystem(fx, BOSS_FX_GLOW_SYSTEM);
  enableOp(fx, fx->dark, kDarkGlowA, 1);
  enableOp(fx, fx->dark, kDarkGlowB, 1);
  enableOp(fx, fx->sprites, kSpritesBlue, 0);
  fadeDark(fx, kGrey);
  fx->glow = 0;
  setBeamStatus(fx, 0);
}

// Uses the part of the record both bosses share; the beam fields and limbs stay null and horHit
// stays -1.
void BOSS_fxDiemosInit(EntityRec* boss) {
  BossEffects* fx = createRecord(boss);
  if (!fx) return;
  loadEffects(fx, "$(GLOBAL)/FX/diemos.pea", true);
  HX_MODEL* m = modelOf(boss);
  HX_MTXLINK* pelvis = node(boss, kDiemosPelvisNode);
  // Both systems ride on the root link, while operator 20 in each follows the pelvis.
  for (int32_t system : {fx->dark, fx->sprites}) {
    if (m) attachSystem(fx, system, MODEL_getRootLink(m));
    follow(fx, system, kDiemosPelvis, pelvis);
  }
}

// The order matters: the fades write into operators and links of the particle engine, and the ids
// needed to find them are in the record, so both are dealt with before destroyEffects.
void BOSS_fxPhobosFree(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  const GameFxHooks& hooks = g_gameHooks.fx;
  if (fx->beamOrigin) hooks.PART_removeRefMatrix(fx->beamOrigin);
  if (fx->playerShape && fx->beamColliders) hooks.PART_removeCollider(fx->beamColliders, fx->playerShape);
  if (float* c = colourOf(op(fx, fx->sprites, kSpritesGlow))) HX_interpStop(c);
  if (float* c = colourOf(op(fx, fx->dark, kDarkColour))) HX_interpStop(c);
  // The same address BOSS_fxPhobosWhirlwindOn gives as the target of the rise; a different element
  // of the matrix would not name that interpolation.
  if (HX_MTXLINK* whirl = HX_PE_opLink(op(fx, BOSS_FX_WHIRL_SYSTEM, kWhirlOp))) HX_interpStop(&whirl->local.m[3][0]);
  destroyEffects(boss);
}

void BOSS_fxDiemosFree(EntityRec* boss) { destroyEffects(boss); }

void BOSS_fxShroudOn(EntityRec* boss) {
  if (BossEffects* fx = BOSS_fx(boss)) shroudOn(fx);
}

void BOSS_fxShroudOff(EntityRec* boss) {
  if (BossEffects* fx = BOSS_fx(boss)) shroudOff(fx);
}

void BOSS_fxPhobosOn(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  shroudOn(fx);
  enableOp(fx, fx->dark, kDarkPelvis, 0);
}

void BOSS_fxPhobosOff(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  shroudOff(fx);
  enableOp(fx, fx->dark, kDarkPelvis, 1);
}

void BOSS_fxPhobosBlueOn(EntityRec* boss) { glowOn(boss, kBlue, true); }

void BOSS_fxPhobosVioletOn(EntityRec* boss) { glowOn(boss, kViolet, false); }

// Does not test the glow flag, so it restores the resting look from whatever state the shroud is
// in, including the whirlwind's white.
void BOSS_fxPhobosGlowOff(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  stopSystem(fx, BOSS_FX_GLOW_SYSTEM);
  enableOp(fx, fx->dark, kDarkGlowA, 1);
  enableOp(fx, fx->dark, kDarkGlowB, 1);
  enableOp(fx, fx->sprites, kSpritesBlue, 0);
  fadeDark(fx, kGrey);
  fx->glow = 0;
}

void BOSS_fxPhobosBeamOn(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  // Stops the glow system but leaves the flag and the shroud's colour alone. If a glow was on,
  // blue and violet stay refused until BOSS_fxPhobosBeamOff.
  stopSystem(fx, BOSS_FX_GLOW_SYSTEM);
  enableOp(fx, fx->dark, kDarkBeam, 1);
  setBeamStatus(fx, 1);
}

void BOSS_fxPhobosBeamOff(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  enableOp(fx, fx->dark, kDarkBeam, 0);
  // Brings back the resting glow and colour and clears the flag, so a glow that was on before the
  // beam does not return.
  BOSS_fxPhobosGlowOff(boss);
  setBeamStatus(fx, 0);
}

int32_t BOSS_fxPhobosBeamHits(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx || !fx->beam || !fx->beamColliders) return 0;
  EntityRec* player = IV_entityFromLua("player1");
  // The shape is fetched anew on each call and used as the key for the hit count.
  CollShape* shape = player ? g_gameHooks.level.HELPER_playerHitShape(player) : nullptr;
  return shape ? g_gameHooks.fx.PART_getColliderHits(fx->beamColliders, shape) : 0;
}

void BOSS_fxPhobosSweepOn(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  // The sweep replaces the light: operator 24 goes off as 30 comes on. Without a record the id is
  // -1 and enableOp does nothing.
  enableOp(fx, fx ? fx->sprites : -1, kSpritesLight, 0);
  enableOp(fx, fx ? fx->sprites : -1, kSpritesSweep, 1);
}

void BOSS_fxPhobosSweepOff(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  enableOp(fx, fx ? fx->sprites : -1, kSpritesLight, 1);
  enableOp(fx, fx ? fx->sprites : -1, kSpritesSweep, 0);
}

void BOSS_fxPhobosGlowFade(EntityRec* boss, float r, float g, float b, float a) {
  BossEffects* fx = BOSS_fx(boss);
  const float target[4] = {r, g, b, a};
  // Works on the sprites' operator 90 and is independent of the glow flag and of the shroud's
  // colour.
  if (fx) fadeColour(op(fx, fx->sprites, kSpritesGlow), target);
}

// The light is the sprites' operator 24, with 25 (its base) and 90 (the
// glow) placed beside it: the first two offsets are heights above the
// followed node, the hands push the light out along x and y.
void BOSS_fxPhobosLightLimb(EntityRec* boss, HX_MTXLINK* link) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  HxPeOp* light = op(fx, fx->sprites, kSpritesLight);
  HxPeOp* base = op(fx, fx->sprites, kSpritesLightBase);
  HxPeOp* glow = op(fx, fx->sprites, kSpritesGlow);
  // The limb is recognised by pointer. The test for a null link is needed because a node the rig
  // lacks is stored as null and would otherwise match.
  const bool phobHead = link && link == fx->limbs[BOSS_LIMB_PHOB_HEAD];
  const bool shadowHead = link && link == fx->limbs[BOSS_LIMB_SHADOW_HEAD];
  const bool hand = link && (link == fx->limbs[BOSS_LIMB_SHADOW_L_HAND] || link == fx->limbs[BOSS_LIMB_SHADOW_R_HAND]);
  // Example for the left shadow hand: the base is at 0.1, the light at x 1.0, y -1.1, z -0.2, and
  // the glow at 0.0. For the Phobos head they are 0.3, z -0.06 and 0.3.
  setOffset(base, 2, phobHead ? 0.3f : 0.1f);
  setOffset(light, 2, phobHead ? -0.06f : -0.2f);
  if (shadowHead) {
    ENEMY_fxAttachLink(HX_PE_opLink(base), link);
    // Has to follow the general offset above, replacing its -0.2.
    setOffset(light, 2, -0.01f);
  } else {
    // An earlier call may have moved the base to the shadow head, so it is put back on the spine
    // for other limbs.
    ENEMY_fxAttachLink(HX_PE_opLink(base), fx->limbs[BOSS_LIMB_PHOB_SPINE1]);
  }
  // Written for other limbs too, as zero, so that a hand's offset does not stay behind when the
  // light moves on.
  setOffset(light, 0, hand ? 1.0f : 0.0f);
  setOffset(light, 1, hand ? -1.1f : 0.0f);
  setOffset(glow, 2, hand ? 0.0f : 0.3f);
  ENEMY_fxAttachLink(HX_PE_opLink(light), link);
}

HX_MTXLINK* BOSS_fxPhobosLimb(EntityRec* boss, int32_t limb) {
  BossEffects* fx = BOSS_fx(boss);
  // The range test guards the array; on Diemos the entries are null.
  return fx && limb >= 0 && limb < BOSS_LIMB_COUNT ? fx->limbs[limb] : nullptr;
}

void BOSS_fxPhobosWhirlwindOn(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  // Does nothing if a glow is already on; the steps below then still set up the whirlwind on top
  // of it.
  BOSS_fxPhobosBlueOn(boss);
  fx->glow = 1;
  shroudOn(fx);
  enableOp(fx, fx->dark, kDarkPelvis, 0);
  fadeDark(fx, kWhite);
  // The blue glow switched both of the shroud's glow operators off; the whirlwind wants the second
  // one back.
  enableOp(fx, fx->dark, kDarkGlowB, 1);
  if (HX_MTXLINK* whirl = HX_PE_opLink(op(fx, BOSS_FX_WHIRL_SYSTEM, kWhirlOp))) {
    HX_MODEL* m = modelOf(boss);
    // Without a model the whirlwind rises from where its own link already stands.
    const MTX& root = m ? MODEL_getRootLink(m)->world : whirl->local;
    // The boss's position is read once, so the whirlwind rises at the spot where it was called and
    // does not follow. Only z changes, from 1 to 20 over the 6 seconds.
    const float from[3] = {root.m[3][0], root.m[3][1], kWhirlLow};
    const float to[3] = {root.m[3][0], root.m[3][1], kWhirlHigh};
    InterpolatorParams p;
    HX_interpParamsInit(&p, BOSS_FX_FADE_SECONDS);
    // The three floats from here are x, y and z of the translation, which is what the FLOAT3 kind
    // writes.
    p.target = &whirl->local.m[3][0];
    p.kind = HX_INTERP_FLOAT3;
    p.startValue = from;
    p.endValue = to;
    HX_interpStartParams(&p);
  }
  startSystem(fx, BOSS_FX_WHIRL_SYSTEM);
}

void BOSS_fxPhobosWhirlwindOff(EntityRec* boss) {
  BossEffects* fx = BOSS_fx(boss);
  if (!fx) return;
  // Ends the shroud as well. The glow flag, the glow system and the white colour are untouched;
  // BOSS_fxPhobosGlowOff resets those.
  BOSS_fxPhobosOff(boss);
  stopSystem(fx, BOSS_FX_WHIRL_SYSTEM);
}

void BOSS_fxPhobosHorHitOn(EntityRec* boss) {
  if (BossEffects* fx = BOSS_fx(boss)) startSystem(fx, fx->horHit);
}

void BOSS_fxPhobosHorHitOff(EntityRec* boss) {
  if (BossEffects* fx = BOSS_fx(boss)) endSystem(fx, fx->horHit);
}
