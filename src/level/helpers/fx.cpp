// The effect helpers: the reactions to the fight and the world, their
// message handlers, and the bosses' conjuring. The script class
// HelperFXClass is in fx_class.cpp.
#include "level/helpers/fx.h"

#include <cstring>
#include <strings.h>
#include <initializer_list>

#include "enemies/core/enemy.h"
#include "fx/layers/layers.h"
#include "fx/particles/groups.h"
#include "fx/particles/maths.h"
#include "fx/scriptlib/bannerfx.h"
#include "fx/sfx/capture.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/player/lock.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/gibs.h"
#include "level/helpers/fx_local.h"
#include "level/helpers/helper.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "render/world/worldcontext.h"
#include "shell/core/rand.h"
#include "shell/msg/sysmsg.h"
#include "shell/msg/timer.h"
#include "shell/sound/sound.h"
#include "world/collision/shapeset.h"
#include "world/loc/location.h"

namespace fx_local {

// Holds the tables and matrices shared by the handlers. Effect groups are attached by the address
// of a matrix, so a matrix that does not belong to a bone lives here rather than on a handler's
// stack.
FxState g_fx = {};

// --- Sounds ------------------------------------------------------------------------

int32_t enginePlay(const char* bankName, const char* cue, int32_t index, const float* position, int follow) {
  // A cue name takes precedence over the index, which is used just when the cue is null. A missing
  // bank, an unknown cue or a negative index answers -1, which callers treat as no voice.
  SoundBank* bank = SOUND_findBank(bankName);
  if (!bank) return -1;
  const int32_t i = cue ? SOUND_findCue(bank, cue) : index;
  if (i < 0) return -1;
  return SOUND_play3D(bank, i, position, follow);
}

// Empty entries are filled with the engine's functions at the time of use, so a caller of
// HELPER_fxSetSounds may replace one operation and leave the others null.
const FxSoundOps& sounds() {
  if (!g_fx.sounds.play) g_fx.sounds.play = enginePlay;
  if (!g_fx.sounds.stop) g_fx.sounds.stop = SOUND_stopNow;
  if (!g_fx.sounds.playing) g_fx.sounds.playing = SOUND_isPlaying;
  return g_fx.sounds;
}

int32_t play(const char* bank, const char* cue, const VEC3& at) {
  // The position is a local array, so the sound is played with follow 0; a following sound needs
  // an address that lasts, as the cyclops loop has.
  const float p[3] = {at.x, at.y, at.z};
  return sounds().play(bank, cue, -1, p, 0);
}

// Zeroing the key makes a second stop harmless and keeps a later one from hitting a voice that has
// taken the same number.
void stopVoice(int32_t& key) {
  if (key > 0) sounds().stop(key);
  key = 0;
}

// --- Small helpers -----------------------------------------------------------------

VEC3 positionOf(const MTX& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
float distSq(const VEC3& a, const VEC3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
bool isPlayer(const EntityRec* e) { return GAMENT_kind(e) == GAMENT_KIND_PLAYER; }
bool noBlood() { return IV_mainState.noBlood != 0; }
HX_MODEL* modelOf(EntityRec* e) { return e ? GAME_ext(e)->model : nullptr; }

HX_MTXLINK* bone(EntityRec* e, const char* name) {
  HX_MODEL* m = modelOf(e);
  return m ? MODEL_findLink(m, name) : nullptr;
}
// The model link of one of the entity's tracked points (the weapon link
// first, then the second hand), null when it has none.
HX_MTXLINK* trackedLink(EntityRec* e, int32_t which) {
  HX_MODEL* m = modelOf(e);
  const int32_t index = m ? GAME_ext(e)->tracked[which].link : -1;
  return index >= 0 ? MODEL_getLink(m, static_cast<uint32_t>(index)) : nullptr;
}
// The height found by the world collision is preferred; without it the entity's own origin stands
// in, and 0 when it has no matrix.
float groundOf(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (x->worldCollide) return x->worldCollide->located.z;
  const MTX* m = GAMENT_matrix(e);
  return m ? m->m[3][2] : 0.0f;
}
// The body's place: an enemy's body node, else the pelvis, else the root.
const MTX* bodyMatrix(EntityRec* e) {
  if (HX_MTXLINK* node = ENEMY_data(e) ? ENEMY_getNode(e) : nullptr) return &node->world;
  if (HX_MTXLINK* pelvis = bone(e, "cpBipDorran Pelvis")) return &pelvis->world;
  HX_MODEL* m = modelOf(e);
  if (HX_MTXLINK* root = m ? MODEL_getRootLink(m) : nullptr) return &root->world;
  return e->transform ? &e->transform->world : nullptr;
}

void addSystemFlags(PartGroup* g, uint32_t flags) {
  if (!g || !flags) return;
  for (PartSystem* s = g->systems; s; s = s->next) PART_systemAddFlag(s, flags);
}

// The groups looked up by name, remembered by the name's address (the
// module's own texts) with the group list's serial: a remembered answer
// (a missing group too) holds while the list is unedited, and reloaded
// libraries are looked up again.
struct GroupCacheEntry {
  const char* name;
  PartGroup* group;
  uint32_t serial;
};
// Slots fill from the front and are emptied just all together, so the first empty slot ends the
// search.
GroupCacheEntry g_groupCache[32];

PartGroup* findGroup(const char* name) {
  GroupCacheEntry* slot = nullptr;
  // The addresses are compared, not the texts, so names must be literals or other lasting strings.
  // A known name with an old serial gets its slot renewed, and with the 32 slots taken further
  // names are looked up each time without being stored.
  for (GroupCacheEntry& c : g_groupCache)
    if (c.name == name || !c.name) {
      slot = &c;
      break;
    }
  const uint32_t serial = PART_groupListSerial();
  if (slot && slot->name == name && slot->serial == serial) return slot->group;
  PartGroup* g = PART_findGroup(name);
  if (slot) *slot = {name, g, serial};
  return g;
}

// The group or copy running at the matrix: the copy whose matrix it is, or a
// group without copies holding it in any slot; null when none holds it.
PartGroup* attachedAt(PartGroup* g, const MTX* at) {
  if (PartGroup* r = PART_findGroupCopy(g, at)) return r;
  if (!g->copies)
    for (const MTX* m : g->matrices)
      if (m == at) return g;
  return nullptr;
}

// The group of that name attached at the matrix (its copy for it when the
// group is copied) and switched on, with the flags on its systems; null when
// the group is missing or has no room for the matrix.
PartGroup* startAt(const char* name, const MTX* at, uint32_t flags = 0) {
  // The group holds on to the address, not a copy, so the matrix must outlive the effect. Callers
  // pass bone links or matrices kept in g_fx.
  PartGroup* g = findGroup(name);
  if (!g || !at) return nullptr;
  // Without copies, a matrix already held (the same victim hit again) is
  // found before the attaching scan, which would refuse it anyway; a group
  // with copies attaches first, as a free slot of its own comes before a
  // copy already holding the matrix.
  PartGroup* r = g->copies ? nullptr : attachedAt(g, at);
  if (!r) r = PART_addRefMatrix(g, at);
  if (!r && g->copies) r = PART_findGroupCopy(g, at);
  if (!r) return nullptr;
  PART_setGroupStatus(r, 1);
  addSystemFlags(r, flags);
  return r;
}

// The group (or its copy) running at the matrix switched off, the matrix kept.
void stopAt(const char* name, const MTX* at) {
  PartGroup* g = findGroup(name);
  if (!g) return;
  if (PartGroup* r = attachedAt(g, at)) PART_setGroupStatus(r, 0);
}

void groupOff(const char* name) {
  if (PartGroup* g = findGroup(name)) PART_setGroupStatus(g, 0);
}

// --- Splats ------------------------------------------------------------------------

void landSplat(HX_DECAL* d) { play("Guts", "Blood-Splat", {d->hit[0], d->hit[1], d->hit[2]}); }
void landFootfallSplat(HX_DECAL* d) {
  const VEC3 at = {d->hit[0], d->hit[1], d->hit[2]};
  play("FootFall", "Stone-Walk", at);
  play("Guts", "Blood-Splat", at);
}
void landAcid(HX_DECAL* d) {
  // The steam matrices form a ring of five: the sixth landing takes over the matrix of the first,
  // and steam still attached there moves to the new point.
  MTX& m = g_fx.acidRing[g_fx.acidNext];
  g_fx.acidNext = (g_fx.acidNext + 1) % 5;
  MTX_translation(d->hit[0], d->hit[1], d->hit[2], &m);
  startAt("AcidSteam", &m);
}

// A projected-map request owned by the current location, so that the
// location's rules remove it with the location.
void requestDecal(const MTX& matrix, HxDecalCallback land, int32_t texture, uint32_t start, uint32_t lifetime,
                  float size, uint32_t last) {
  HX_DECAL_DESC d = {};
  d.matrix = matrix;
  d.owner = BE_getCurrentLoc();
  d.callback = land;
  d.width = d.height = size;
  d.nearFade = d.farFade = 0.5f;
  d.rayLength = 5.0f;
  d.blendMode = 1;
  // A texture number outside the table becomes null instead of reading past its end.
  d.texture = texture >= 0 && texture < PART_HX_DECALS ? PART_HX_decalTextures[texture] : nullptr;
  d.start = start;
  // The start may lie in the future. A start of 5300 with a lifetime of 1000 gives a deadline of
  // 6300.
  d.deadline = start + lifetime;
  d.life = 999999;
  d.fadeRate = 999999.0f;
  d.unused = last;
  HX_contextCommand(HXW_ADD_DECAL, &d);
}

// Asking has an effect: a yes to an unforced splat moves the next allowed time forward, so call
// this once per splat. A forced splat neither waits for the throttle nor restarts it, but the
// blood setting stops both kinds.
bool splatAllowed(int32_t forced) {
  if (noBlood()) return false;
  if (forced) return true;
  const uint32_t now = TIME_getMs();
  if (now < g_fx.splatAfter) return false;
  g_fx.splatAfter = now + FX_SPLAT_THROTTLE_MS;
  return true;
}

// The request of a splat already let through by the throttle.
void requestSplat(const MTX& matrix, int32_t acid, int32_t forced, uint32_t start, uint32_t lifetime) {
  // Acid wins over forced when both are set. The callback and the texture range are chosen
  // together, so the sound or steam at the landing fits the mark.
  HxDecalCallback land = acid ? landAcid : forced ? landFootfallSplat : landSplat;
  const int32_t texture = acid ? PART_randomInt(5, 8) : PART_randomInt(0, 3);
  requestDecal(matrix, land, texture, start, lifetime, 2.0f, 0xffffffffu);
}

// A matrix looking down with a random turn about its own axis, at the point.
MTX randomDown(const VEC3& at, float tilt) {
  MTX m;
  // A half turn about x points the matrix down. A tilt of 0.4 lets it lean up to 0.4 radians about
  // x and y, while 0 keeps it vertical; the turn about z is random in both cases.
  const float x = kPi + (tilt > 0.0f ? PART_randomRange(-tilt, tilt) : 0.0f);
  const float y = tilt > 0.0f ? PART_randomRange(-tilt, tilt) : 0.0f;
  MTX_rotationXYZ(x, y, PART_randomRange(0.0f, kTwoPi), &m);
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}

// --- Blood on a hit ----------------------------------------------------------------------

bool noBloodVictim(EntityRec* v) {
  const int32_t kind = GAMENT_kind(v);
  if (kind == GAMENT_KIND_MODEL || kind == kKindContextModel || kind == GAMENT_KIND_BREAKABLE ||
      kind == GAMENT_KIND_COLLIDABLE)
    return true;
  GameEntityExt* x = GAME_ext(v);
  if ((x->gameFlags & GAMEFLAG_DEAD) || !x->hitVolumes) return true;
  if (kind != GAMENT_KIND_PLAYER) return false;
  PlayerDataBlock* d = PLAYER_data(v);
  return x->invulnerabilityTimer > 0.0f || (d && (d->flags & PLAYERFLAG_NO_DAMAGE)) ||
         PLAYER_getStateBit(v, PSB_INVINCIBLE);
}

void sampleTrails(EntityRec* attacker) {
  PlayerDataBlock* d = PLAYER_data(attacker);
  if (!d) return;
  const GameFxHooks& fx = g_gameHooks.fx;
  void* t1 = fx.SFX_findTrail("sword_blood_trail_1");
  void* t2 = fx.SFX_findTrail("sword_blood_trail_2");
  // Kinds below 3 draw one trail along the weapon link, between 0.5 and 1.5 on its z axis. The
  // others draw one trail per hand from the two tracked links. The offsets are set before the
  // point is added.
  if (d->weaponKind < 3) {
    const VEC3 a = {0, 0, 0.5f}, b = {0, 0, 1.5f};
    fx.SFX_trailSetOffsets(t1, &a, &b);
    if (HX_MTXLINK* w = trackedLink(attacker, 0)) fx.SFX_trailAddPoint(t1, &w->world, 0);
    return;
  }
  const VEC3 a = {0, -0.2f, 0.15f}, b = {0, -0.8f, 0.1f};
  fx.SFX_trailSetOffsets(t1, &a, &b);
  fx.SFX_trailSetOffsets(t2, &a, &b);
  if (HX_MTXLINK* h = trackedLink(attacker, 0)) fx.SFX_trailAddPoint(t1, &h->world, 0);
  if (HX_MTXLINK* h = trackedLink(attacker, 1)) fx.SFX_trailAddPoint(t2, &h->world, 0);
}

int onDamaged(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* v = reinterpret_cast<EntityRec*>(args[0]);
  const FightDamageRecord* hit = reinterpret_cast<const FightDamageRecord*>(args[1]);
  // The tests run from the victim to the hit: without a struck volume and its link there is no
  // matrix to attach an effect to.
  if (!v || !hit || noBloodVictim(v)) return 0;
  if (hit->victimVolume < 0 || !hit->victimLink) return 0;
  const bool player = isPlayer(v);
  EnemyDataBlock* enemy = ENEMY_data(v);
  const bool blocking = !player && enemy && (enemy->activity & ENEMY_ACT_GUARD);
  // Hits with this flag are dropped for ordinary enemies, while players and guarding enemies go on
  // to their reaction.
  if (!player && !blocking && (hit->flags & 0x10)) return 0;
  const MTX* at = &hit->victimLink->world;
  const VEC3 where = positionOf(*at);
  // A blocked hit ends here with its own effect and sound, so no blood, splat or trail colour
  // follows.
  if (blocking) {
    startAt("Block", at);
    play("Weapons", "Sword-Metal-Heavy", where);
    return 0;
  }
  const int32_t type = enemy ? enemy->type : -1;
  bool skipped = false;
  uint32_t colour = noBlood() ? kNoBlood : 0;
  // This test comes before the skeleton one, so an enemy of variant 1 to 3 makes neither blood nor
  // bone dust, whatever its type; the hit still goes on to colour the trails.
  if (enemy && enemy->variant >= 1 && enemy->variant <= 3) {
    skipped = true;
  } else if (enemy && ENEMY_isSkeletonType(type)) {
    startAt("BoneDust", at);
    return 0;
  } else if (type == ENEMY_TYPE_GIMP || type == ENEMY_TYPE_FETTER || type == ENEMY_TYPE_FURY ||
             GAMENT_kind(v) == GAMENT_KIND_BOSS) {
    // This replaces the value picked for the blood setting above, and it also turns the splat
    // below into the acid kind.
    colour = kAltColour;
  }
  if (!skipped) {
    startAt("BloodSpurt", at, colour);
    // The splat is cast from one unit above the struck point, leaning by at most 0.4 radians, so
    // marks scatter around the victim.
    if (splatAllowed(0))
      requestSplat(randomDown({where.x, where.y, where.z + 1.0f}, 0.4f), colour == kAltColour, 0, TIME_getGameMs(),
                   1000);
  }
  // What follows belongs to the attacker's sword, so a hit on a player ends here.
  if (player) return 0;
  if (!skipped)
    if (PartGroup* sword = findGroup("BloodSword"))
      if (!sword->systems || !(sword->systems->flags & PART_FL_ACTIVE)) {
        PART_setGroupStatus(sword, 1);
        addSystemFlags(sword, colour);
      }
  // The blood setting decides first and gives 0. Otherwise the alternate colour and variants 1 to
  // 3 give 1, and an ordinary enemy gives 3.
  const int32_t trailColour = noBlood() ? 0 : (colour == kAltColour || skipped) ? 1 : 3;
  for (const char* name : {"sword_blood_trail_1", "sword_blood_trail_2"})
    if (void* t = g_gameHooks.fx.SFX_findTrail(name)) g_gameHooks.fx.SFX_trailSetColour(t, trailColour);
  // The record may outlive its attacker, so the serial is checked before the pointer is used.
  EntityRec* attacker = hit->attacker && ENTITY_isSameEntity(hit->attacker, hit->attackerSerial) ? hit->attacker : nullptr;
  if (attacker && isPlayer(attacker)) sampleTrails(attacker);
  return 0;
}

// --- Debris ----------------------------------------------------------------------------

}  // namespace fx_local

// The answers are literals, which the address-based group cache relies on. A type in no list, such
// as the -1 passed for a breakable without a type, gets "Unknown?", and startAt does nothing when
// no group has that name.
const char* HELPER_fxDebrisGroup(int32_t type) {
  static const int32_t dust[] = {0, 1, 3, 4, 6, 7, 10, 11, 22, 25, 41, 43};
  static const int32_t sparks[] = {2, 5, 8, 27, 28, 34};
  for (int32_t t : dust)
    if (t == type) return "BreakDust";
  for (int32_t t : sparks)
    if (t == type) return "BreakSparks";
  return type == 47 ? "PillarBreak" : "Unknown?";
}

namespace fx_local {

int onBroken(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* b = reinterpret_cast<EntityRec*>(args[0]);
  const uint32_t now = TIME_getGameMs();
  // The window runs from the latest message, not the first, so a steady stream keeps the list
  // alive. The unsigned difference stays right when the clock wraps round.
  if (now - g_fx.lastBroken > static_cast<uint32_t>(FX_DEBRIS_WINDOW_MS))
    for (EntityRec*& e : g_fx.broken) e = nullptr;
  g_fx.lastBroken = now;
  if (!b) return 0;
  // Repeated messages about the same object within the window give one burst of debris. The ring
  // remembers four objects, and a fifth replaces the oldest.
  for (EntityRec* e : g_fx.broken)
    if (e == b) return 0;
  g_fx.broken[g_fx.brokenNext] = b;
  g_fx.brokenNext = (g_fx.brokenNext + 1) % 4;
  if (GAMENT_kind(b) != GAMENT_KIND_BREAKABLE) return 0;
  BreakableType* t = BRK_boundType(b);
  startAt(HELPER_fxDebrisGroup(t ? t->index : -1), GAMENT_matrix(b));
  return 0;
}

// --- Water -------------------------------------------------------------------------

float surfaceHeight(const WcollSurface* s) {
  // On water the value field carries the bits of a float, the surface height, and memcpy reads
  // them without a pointer cast. In onGround the same field is an integer surface code.
  float h = 0.0f;
  std::memcpy(&h, &s->value, sizeof h);
  return h;
}

// The entity must not be null, since null marks a free slot. With make set, an enemy not yet
// listed takes the first free slot; null comes back when the table is full.
WaterEnemy* waterEntry(EntityRec* e, bool make) {
  for (WaterEnemy& w : g_fx.water)
    if (w.entity == e) return &w;
  if (!make) return nullptr;
  for (WaterEnemy& w : g_fx.water)
    if (!w.entity) {
      w = WaterEnemy();
      w.entity = e;
      w.serial = e->serial;
      return &w;
    }
  return nullptr;
}

void waterEntryFree(WaterEnemy& w) {
  // The matrix is detached before the entry is wiped, while the groups still know it by this
  // address.
  PART_removeRefMatrix(&w.ripple);
  w = WaterEnemy();
}

void waterEnemy(EntityRec* e, float s, float g, int32_t contact) {
  // A dead enemy gets no new entry, but one it already has is still updated or released below.
  WaterEnemy* w = waterEntry(e, GAME_ext(e)->health > 0.0f);
  if (!w) return;
  HX_MODEL* model = modelOf(e);
  const int32_t anchorIndex = GAME_ext(e)->anchorBone;
  HX_MTXLINK* anchor = model && anchorIndex >= 0 ? MODEL_getLink(model, static_cast<uint32_t>(anchorIndex)) : nullptr;
  HX_MTXLINK* body = ENEMY_getNode(e);
  // Ripples need at least 0.1 units of water and an anchor bone. The ripple takes the anchor's
  // matrix with its height moved to the surface, so it slides along the water under the enemy.
  if (contact != kContactLeave && s - g >= 0.1f && anchor) {
    w->ripple = anchor->world;
    w->ripple.m[3][2] = s;
    const VEC3 at = positionOf(w->ripple);
    // The enemy has to be partly submerged: with the surface at 2.0, a body at 2.8 and an anchor
    // at 2.3 qualify, while a body at 3.1 or an anchor at 1.9 does not.
    if (body && body->world.m[3][2] - s < 1.0f && anchor->world.m[3][2] > s) {
      // The flag follows the result, so a group without room for the matrix is tried again at the
      // next message.
      if (!w->statOn) w->statOn = startAt("WaterRippleStatEnemy", &w->ripple) != nullptr;
      const bool moving = distSq(at, w->previous) > 0.0005f;
      if (moving && !w->dynOn) w->dynOn = startAt("WaterRippleDynEnemy", &w->ripple) != nullptr;
      if (!moving && w->dynOn) {
        stopAt("WaterRippleDynEnemy", &w->ripple);
        w->dynOn = 0;
      }
    } else {
      stopAt("WaterRippleStatEnemy", &w->ripple);
      stopAt("WaterRippleDynEnemy", &w->ripple);
      w->statOn = w->dynOn = 0;
    }
    w->previous = at;
    return;
  }
  // Leaving the water, too little depth or a missing anchor gives the slot back to the table.
  waterEntryFree(*w);
}

void playerRipplesOff() {
  stopAt("WaterRippleStat", &g_fx.headRipple);
  stopAt("WaterRippleDyn", &g_fx.headRipple);
  g_fx.statOn = g_fx.dynOn = 0;
}

void waterPlayer(EntityRec* p, float s, float g, int32_t contact) {
  if (contact == kContactLeave) {
    playerRipplesOff();
    return;
  }
  // Under 0.3 units deep the feet make single ripples; deeper water uses the ring round the head.
  // Going shallow switches that ring off first.
  if (s - g < 0.3f) {
    playerRipplesOff();
    const char* const feet[2] = {"cpBipDorran L Foot", "cpBipDorran R Foot"};
    for (int32_t k = 0; k < 2; ++k) {
      HX_MTXLINK* foot = bone(p, feet[k]);
      // A foot more than 0.2 above the ground is skipped without recording its place, so the
      // distance below is measured from where it was last down.
      if (!foot || foot->world.m[3][2] - g > 0.2f) continue;
      const VEC3 at = positionOf(foot->world);
      const float moved = distSq(at, g_fx.footPrevious[k]);
      // A foot that slides is recorded at each message and so rarely moves far enough. A step of
      // over 1 unit makes a ripple, and one of over about 2.65 units adds the splash and sound.
      if (moved > 1.0f) {
        MTX& m = g_fx.footprints[g_fx.footprintNext];
        g_fx.footprintLast = g_fx.footprintNext;
        g_fx.footprintNext = (g_fx.footprintNext + 1) % 6;
        m = foot->world;
        startAt("WaterRippleSingle", &m);
        if (moved > 7.0f) {
          startAt("WaterSplashSingle", &m);
          play("FootFall", "Water-Step", at);
        }
      }
      g_fx.footPrevious[k] = at;
    }
    return;
  }
  HX_MTXLINK* head = bone(p, "cpBipDorran Head");
  HX_MTXLINK* pelvis = bone(p, "cpBipDorran Pelvis");
  if (!head || !pelvis) return;
  g_fx.headRipple = head->world;
  g_fx.headRipple.m[3][2] = s;
  const VEC3 at = positionOf(g_fx.headRipple);
  // With the surface at 1.0, a pelvis at 1.7 and a head at 2.3 keep the ripples on. A pelvis at
  // 1.8 or higher, or a head under the surface, turns them off.
  if (pelvis->world.m[3][2] - s < 0.8f && head->world.m[3][2] > s) {
    if (!g_fx.statOn) {
      // Set before the effects start, so the entry splash happens once per entry; the splash sound
      // is added if the player comes in off the floor.
      g_fx.statOn = 1;
      startAt("WaterRippleStat", &g_fx.headRipple);
      startAt("WaterSplashSingle", &g_fx.headRipple);
      if (!(GAME_ext(p)->gameFlags & ECOLL_FLAG_ON_FLOOR)) play("FootFall", "Water-Splash", at);
    }
    if (distSq(at, g_fx.headPrevious) > 0.0005f) {
      if (!g_fx.dynOn) g_fx.dynOn = startAt("WaterRippleDyn", &g_fx.headRipple) != nullptr;
      const uint32_t now = TIME_getMs();
      if (now >= g_fx.wadeAfter) {
        play("FootFall", "Water-Wade", at);
        // The next wading sound waits between 400 and 599 ms, which keeps the rhythm uneven.
        g_fx.wadeAfter = now + 400 + RAND_next() % 200;
      }
    } else if (g_fx.dynOn) {
      stopAt("WaterRippleDyn", &g_fx.headRipple);
      g_fx.dynOn = 0;
    }
  } else {
    playerRipplesOff();
  }
  g_fx.headPrevious = at;
}

int onWater(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = reinterpret_cast<EntityRec*>(args[0]);
  const WcollSurface* surface = reinterpret_cast<const WcollSurface*>(args[1]);
  const int32_t contact = static_cast<int32_t>(args[2]);
  if (!e || !surface) return 0;
  // The depth used by both branches is the surface height less this ground height.
  const float s = surfaceHeight(surface), g = groundOf(e);
  if (isPlayer(e))
    waterPlayer(e, s, g, contact);
  else if (ENEMY_data(e))
    waterEnemy(e, s, g, contact);
  return 0;
}

// --- Footsteps ---------------------------------------------------------------------------

int onGround(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* p = reinterpret_cast<EntityRec*>(args[0]);
  const WcollSurface* surface = reinterpret_cast<const WcollSurface*>(args[1]);
  if (!p || !surface || !isPlayer(p)) return 0;
  if (!(GAME_ext(p)->gameFlags & ECOLL_FLAG_ON_FLOOR)) {
    // Being off the floor just notes that a landing is due; the next message with the player on
    // the floor turns it into the landing sound.
    g_fx.landingPending = 1;
    return 0;
  }
  bool step = false, landing = false;
  VEC3 at = {};
  if (g_fx.landingPending) {
    const MTX* body = bodyMatrix(p);
    if (body) at = positionOf(*body);
    step = landing = true;
    // The mark is cleared before the locked target test, so a landing made while locked on stays
    // silent and is not played later.
    g_fx.landingPending = 0;
  }
  if (PLAYER_hasLockedTarget(p)) return 0;
  if (!landing) {
    const float g = groundOf(p);
    const char* const feet[2] = {"cpBipDorran L Foot", "cpBipDorran R Foot"};
    for (int32_t k = 0; k < 2; ++k) {
      HX_MTXLINK* foot = bone(p, feet[k]);
      if (!foot || foot->world.m[3][2] - g > 0.15f) continue;
      const VEC3 f = positionOf(foot->world);
      // A step counts when a lowered foot is more than about 0.22 units from its last recorded
      // place. If both feet qualify, the sound comes from the right one, tested last.
      if (distSq(f, g_fx.stepPrevious[k]) > 0.05f) {
        step = true;
        at = f;
      }
      g_fx.stepPrevious[k] = f;
    }
  }
  if (!step) return 0;
  static const char* const kWalk[] = {"Sand-Walk", "Dirt-Walk", "Stone-Walk", "Wood-Walk", "Metal-Walk", "Sand-Walk"};
  static const char* const kLand[] = {"Sand-Land", "Dirt-Land", "Stone-Land", "Wood-Land", "Metal-Land", "Sand-Land"};
  // Codes 0 to 5 pick a named cue, so 2 gives "Stone-Walk" or "Stone-Land". Higher codes are cue
  // indexes in the bank itself, the same for walking and landing, and negative ones are silent.
  const int32_t code = static_cast<int32_t>(surface->value);
  if (code < 0) return 0;
  // With four remembered steps still sounding, a new one is dropped.
  int32_t busy = 0;
  for (int32_t key : g_fx.stepVoices)
    if (key > 0 && sounds().playing(key)) ++busy;
  if (busy == 4) return 0;
  const float p3[3] = {at.x, at.y, at.z};
  const int32_t key = code > 5 ? sounds().play("FootFall", nullptr, code, p3, 0)
                               : sounds().play("FootFall", landing ? kLand[code] : kWalk[code], -1, p3, 0);
  if (key <= 0) return 0;
  g_fx.stepVoices[g_fx.stepNext] = key;
  g_fx.stepNext = (g_fx.stepNext + 1) % 4;
  return 0;
}

// --- Cyclopes -------------------------------------------------------------------------------

CyclopsEntry* cyclopsEntry(EntityRec* e, bool make) {
  for (CyclopsEntry& c : g_fx.cyclops)
    if (c.entity == e) return &c;
  if (!make) return nullptr;
  for (CyclopsEntry& c : g_fx.cyclops)
    if (!c.entity) {
      c = CyclopsEntry();
      c.entity = e;
      c.serial = e->serial;
      MTX_identity(&c.head);
      MTX_identity(&c.weapon);
      return &c;
    }
  return nullptr;
}

// The head and weapon copies follow the cyclops's bones; 1 when it has a
// weapon link.
bool followBones(CyclopsEntry& c) {
  // A bone that is not found leaves the earlier copy as it was. The effects are attached to these
  // copies in the entry, so they do not hang on the model's own links.
  if (HX_MTXLINK* head = bone(c.entity, "cpBipCyclops Head")) c.head = head->world;
  HX_MTXLINK* weapon = trackedLink(c.entity, 0);
  if (weapon) c.weapon = weapon->world;
  return weapon != nullptr;
}

void writeLoopPosition(CyclopsEntry& c) {
  // The playing loop follows this array by its address, so the three numbers are written under the
  // sound lock and are not read half changed.
  snd_lock();
  c.loopPosition[0] = c.head.m[3][0];
  c.loopPosition[1] = c.head.m[3][1];
  c.loopPosition[2] = c.head.m[3][2];
  snd_unlock();
}

// The head effects detached and the loop stopped (before anything frees
// the position it follows).
void cyclopsCalm(CyclopsEntry& c) {
  PART_removeRefMatrix(&c.head);
  stopVoice(c.loopVoice);
}

void cyclopsLeave(CyclopsEntry& c) {
  // The loop has to stop and both matrices must be detached before the entry is wiped, as both
  // work with addresses inside it.
  cyclopsCalm(c);
  PART_removeRefMatrix(&c.weapon);
  c = CyclopsEntry();
}

void strike(const MTX& weapon, bool hasWeapon) {
  if (!hasWeapon) return;
  // The effect keeps the weapon's address, so the reference must be to a lasting matrix; the
  // mark's own matrix may be local because its descriptor holds a copy.
  startAt("CycAreaEffect", &weapon);
  MTX m;
  MTX_rotationXYZ(kPi, 0.0f, PART_randomRange(0.0f, kTwoPi), &m);
  for (int32_t k = 0; k < 3; ++k) m.m[3][k] = weapon.m[3][k];
  requestDecal(m, nullptr, kTextureStrike, TIME_getGameMs(), 100, 3.0f, 0);
}

int onCharge(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* y = reinterpret_cast<EntityRec*>(args[0]);
  CyclopsEntry* c = y ? cyclopsEntry(y, true) : nullptr;
  if (!c) return 0;
  const bool hasWeapon = followBones(*c);
  // Charging runs in three messages. At 0 the weapon effects start and the count becomes 1; at 1
  // the head effect and the loop join in and it becomes 2; at 2 the head is calmed, the blast
  // strikes and the count returns to 0.
  if (c->charge == 2) {
    cyclopsCalm(*c);
    play("NewCyclops", "ElectroBlast", positionOf(c->head));
    c->charge = 0;
    strike(c->weapon, hasWeapon);
    return 0;
  }
  if (hasWeapon) {
    startAt("CycHit", &c->weapon);
    play("NewCyclops", "Impact-Non-Electro", positionOf(c->weapon));
    startAt("CycWeapon", &c->weapon);
    if (c->charge == 1) {
      startAt("CycCharged", &c->head);
      // The position is written before the loop starts, so the sound begins at the head, and an
      // older loop is stopped so that its key is not lost.
      writeLoopPosition(*c);
      stopVoice(c->loopVoice);
      const int32_t key = sounds().play("NewCyclops", "ElectroLoop", -1, c->loopPosition, 1);
      c->loopVoice = key > 0 ? key : 0;
    }
  }
  // The count also goes up for a cyclops without a weapon link, though it shows no effects until
  // the blast.
  c->charge++;
  return 0;
}

int onStrike(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* y = reinterpret_cast<EntityRec*>(args[0]);
  if (!y) return 0;
  if (CyclopsEntry* c = cyclopsEntry(y, false)) {
    // The weapon is passed by reference, so strike sees the matrix that followBones has just
    // refreshed, whichever argument is evaluated first.
    strike(c->weapon, followBones(*c));
    return 0;
  }
  // A cyclops without an entry strikes from the module's own copy of its
  // weapon link.
  HX_MTXLINK* weapon = trackedLink(y, 0);
  // One matrix serves all cyclopes without an entry, so a second strike moves the effect of the
  // first.
  if (weapon) g_fx.strikeWeapon = weapon->world;
  strike(g_fx.strikeWeapon, weapon != nullptr);
  return 0;
}

// --- Deaths and returns ------------------------------------------------------------------

void releaseCaptures(EntityRec* e, uint32_t flag) {
  for (SfxCaptureFx* c = *SFX_captureList(); c; c = c->next)
    if (c->target == e) {
      SFX_captureFxSetState(c, SFX_CAPTURE_RELEASED);
      if (flag) SFX_captureFxAddFlag(c, flag);
    }
}

// The entity leaves every table of this module.
void forget(EntityRec* e) {
  if (CyclopsEntry* c = cyclopsEntry(e, false)) cyclopsLeave(*c);
  if (WaterEnemy* w = waterEntry(e, false)) waterEntryFree(*w);
  // A pointer left in the ring could make a new object at the same address pass for a repeat, and
  // its debris would be missing.
  for (EntityRec*& b : g_fx.broken)
    if (b == e) b = nullptr;
}

int onDeathAnim(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = reinterpret_cast<EntityRec*>(args[0]);
  if (!e) return 0;
  const char* cls = e->cls ? e->cls->name : "";
  if (std::strcmp(cls, "CyclopsClass") == 0 || std::strcmp(cls, "SpartoiCyclopsClass") == 0)
    if (CyclopsEntry* c = cyclopsEntry(e, false)) cyclopsLeave(*c);
  if (WaterEnemy* w = waterEntry(e, false)) waterEntryFree(*w);
  releaseCaptures(e, 0);
  return 0;
}

int onTimeToDie(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (EntityRec* e = reinterpret_cast<EntityRec*>(args[0])) releaseCaptures(e, 0);
  return 0;
}

int onPlayerDeath(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* p = reinterpret_cast<EntityRec*>(args[0]);
  // Captures of the player get an extra flag here, which the enemy handlers leave out by passing
  // 0.
  if (p) releaseCaptures(p, 1024);
  groupOff("Herculian");
  // The player's death empties the whole cyclops table, loops included, not just the entry of one
  // attacker.
  for (CyclopsEntry& c : g_fx.cyclops)
    if (c.entity) cyclopsLeave(c);
  return 0;
}

int onResurrection(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = reinterpret_cast<EntityRec*>(args[0]);
  const char* replaced = reinterpret_cast<const char*>(args[1]);
  if (!e || !replaced) return 0;
  static const char* const kSpartoi[] = {"SpartoiSwordClass", "SpartoiTridentClass", "SpartoiTwoSwordsClass",
                                         "SpartoiCyclopsClass", "SpartoiAxemanClass"};
  bool spartoi = false;
  // The second argument names the class being replaced, and it must be one of these five for an
  // effect to appear. The entity's own class then decides which effect.
  for (const char* name : kSpartoi) spartoi = spartoi || std::strcmp(name, replaced) == 0;
  const MTX* body = bodyMatrix(e);
  if (!spartoi || !body) return 0;
  const bool cyclops = e->cls && std::strcmp(e->cls->name, "SpartoiCyclopsClass") == 0;
  // The body is copied into a ring of three, so the effect stays where the enemy rose while the
  // body moves on. The fourth return reuses the first matrix.
  MTX& m = g_fx.resurrect[g_fx.resurrectNext];
  g_fx.resurrectNext = (g_fx.resurrectNext + 1) % 3;
  m = *body;
  if (cyclops) m.m[3][2] -= 0.55f;
  startAt(cyclops ? "BloodSpurt" : "Resurrect", &m, noBlood() ? kNoBlood : 0);
  return 0;
}

int onDoorClose(MsgHandle, MsgHandlerHandle, MsgWord*) {
  EntityRec* e = ENTITY_findGlobal("doorZap");
  if (!e) return 0;
  // The entity may be a helper or a game entity, and the two keep their matrix and sound slot in
  // different places.
  const bool helper = ENTITY_rootClass(e->cls) == ENTITY_findClass("HelperClass");
  const MTX* m = helper ? HELPER_getMatrix(e) : GAMENT_matrix(e);
  SoundSlot* slot = helper ? static_cast<SoundSlot*>(HELPER_soundSlot(e)) : GAME_ext(e)->defaultSound;
  if (!m) return 0;
  startAt("DoorZap", m);
  if (slot) g_gameHooks.front.AUDIO_slotPlay3D(m, slot);
  return 0;
}

int ignored(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }

int onEyeStab(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = reinterpret_cast<EntityRec*>(args[0]);
  const char* name = reinterpret_cast<const char*>(args[1]);
  HX_MTXLINK* b = e && name ? bone(e, name) : nullptr;
  if (!b) return 0;
  // The bone's own world matrix is attached, so both effects follow the bone named in the message.
  startAt("KMCycCharged", &b->world);
  startAt("KMCycLng", &b->world);
  return 0;
}

int onEyeSpurt(MsgHandle, MsgHandlerHandle, MsgWord*) {
  groupOff("CycKMLng");
  return 0;
}

int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  HELPER_fxFrame();
  return 0;
}

struct HandlerRow {
  const char* message;
  MsgHandlerFn fn;
  uint32_t flags;
};
// Registration and removal both walk this table, so a new reaction needs one row here and no other
// change to them.
const HandlerRow kHandlers[] = {
    {FMESS_DAMAGED, onDamaged, MSG_HANDLER_FIRST},
    {BREAKABLES_BROKEN, onBroken, 0},
    {ECOLL_WATER, onWater, 0},
    {ECOLL_GRND, onGround, 0},
    {CYCLOPS_ELECTRIC_CHARGE, onCharge, 0},
    {CYCLOPS_ELECTRIC_STRIKE, onStrike, 0},
    {ENEMY_DEATH_ANIM_FINISHED, onDeathAnim, 0},
    {ENEMY_TIMETODIE, onTimeToDie, 0},
    {PCON_DEATH_ANIM_FINISHED, onPlayerDeath, 0},
    {ENEMY_RESURRECTION, onResurrection, 0},
    {PHOBOS_DOORCLOSE, onDoorClose, 0},
    {ENEMY_FLOOR_HIT, ignored, 0},
    {ARM_CUT, ignored, 4},
    {ARM_BLEED, ignored, 4},
    {GUT_STAB, ignored, 4},
    {SWORD_SPURT, ignored, 4},
    {EYE_STAB, onEyeStab, 4},
    {EYE_SPURT, onEyeSpurt, 4},
    // Entities killed without a death animation leave the tables; the
    // frame step refreshes what the effects and loops follow.
    {ET_KILL, onKill, 0},
    {SYSMSG_FRAMESYNC, onFrame, 0},
};

// The order matches g_fx.declared, where the same index records that this module declared the
// message.
const char* const kKillingMoves[6] = {ARM_CUT, ARM_BLEED, GUT_STAB, SWORD_SPURT, EYE_STAB, EYE_SPURT};
const MsgSignature kPointerPair = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0);

}  // namespace fx_local

using namespace fx_local;

namespace {

// --- Conjuring ------------------------------------------------------------------------

bool groupOn(const PartGroup* g) { return g && g->status == 1; }

PartShapePoints* pointsOf(PartGroup* g) {
  PartSystem* s = g ? g->systems : nullptr;
  return s && s->shape ? s->shape->points : nullptr;
}

// The maximum comes first and the minimum second, and just the first system of the group is
// changed.
void setSpeeds(PartGroup* g, float a, float b) {
  if (PartSystem* s = g->systems; s && s->shape) {
    s->shape->maxSpeed = a;
    s->shape->minSpeed = b;
  }
}

}  // namespace

// The operations are copied, so the caller's struct may go. Null empties them, and the engine's
// functions return at the next sound.
void HELPER_fxSetSounds(const FxSoundOps* ops) { g_fx.sounds = ops ? *ops : FxSoundOps(); }

// A message the handlers need, declared with its arguments when nobody has
// declared it yet (or a handler added before made it a placeholder).
void declareIfMissing(const char* name, MsgSignature signature, uint32_t flags) {
  MsgHandle h = MSG_find(name);
  if (!h || MSG_getParamCount(h) == 0) MSG_declare(name, nullptr, signature, flags);
}

void HELPER_fxRegister() {
  if (!g_fx.classesRegistered) registerClasses();
  declareIfMissing(CYCLOPS_ELECTRIC_CHARGE, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  declareIfMissing(CYCLOPS_ELECTRIC_STRIKE, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  declareIfMissing(ECOLL_WATER, WCOLL_SURFACE_SIGNATURE, MSG_IMMEDIATE);
  declareIfMissing(ECOLL_GRND, WCOLL_SURFACE_SIGNATURE, MSG_IMMEDIATE);
  // The mark is written just when the message was missing, so registering again keeps the earlier
  // mark and removal still knows what to undeclare.
  for (int32_t k = 0; k < 6; ++k)
    if (!MSG_find(kKillingMoves[k])) g_fx.declared[k] = MSG_declare(kKillingMoves[k], nullptr, kPointerPair, 0) != nullptr;
  // Each handler is on its message once, however often the helpers start
  // (and whether or not a message was undeclared, with its handlers, since).
  for (const HandlerRow& h : kHandlers) {
    MSG_removeHandler(h.fn, h.message);
    MSG_addHandler(h.fn, h.message, h.flags);
  }
  g_fx.handlersAdded = true;
  SFX_registerBannerLibs();
  GIB_setDecalFn(HELPER_fxGibDecal);
}

void HELPER_fxUnregister() {
  if (!g_fx.handlersAdded) return;
  // Handlers come off before the messages are undeclared, and the cyclops entries are left while
  // their voices and matrices are still known.
  for (const HandlerRow& h : kHandlers) MSG_removeHandler(h.fn, h.message);
  for (int32_t k = 0; k < 6; ++k)
    if (g_fx.declared[k]) MSG_undeclare(kKillingMoves[k]);
  for (bool& d : g_fx.declared) d = false;
  for (CyclopsEntry& c : g_fx.cyclops)
    if (c.entity) cyclopsLeave(c);
  g_fx.handlersAdded = false;
}

void HELPER_fxClear() {
  // Unregistering comes first because the reset below wipes the marks and voice keys it needs. The
  // sound operations are carried over, and the group cache is emptied so that names are looked up
  // afresh.
  HELPER_fxUnregister();
  const FxSoundOps keep = g_fx.sounds;
  g_fx = FxState();
  g_fx.sounds = keep;
  for (GroupCacheEntry& c : g_groupCache) c = GroupCacheEntry();
  g_fxClass = nullptr;
  HELPER_clearLightning();
}

void HELPER_fxSplat(const MTX* matrix, int32_t acid, int32_t forced, uint32_t lifetimeMs) {
  // The matrix is tested first, so a call with null does not use up the throttle.
  if (matrix && splatAllowed(forced)) requestSplat(*matrix, acid, forced, TIME_getGameMs(), lifetimeMs);
}

void HELPER_fxGibDecal(const VEC3* at, uint32_t delayMs) {
  // Gib marks are forced, so several pieces can land together, and they start after the delay: at
  // 5000 ms with a delay of 300 the mark runs from 5300 to 6300.
  if (at && splatAllowed(1)) requestSplat(randomDown(*at, 0.0f), 0, 1, TIME_getGameMs() + delayMs, 1000);
}

void HELPER_fxDiemosCreate(EntityRec* boss) {
  PartGroup* first = PART_findGroup("DiemosCreate1");
  PartGroup* second = PART_findGroup("DiemosCreate2");
  // Two groups let a second conjuring begin while the first still runs. With both running the call
  // does nothing.
  PartGroup* g = groupOn(first) ? second : first;
  if (!g || groupOn(g)) return;
  HX_MTXLINK* hand = boss ? bone(boss, "cpBipDeimos R Hand") : nullptr;
  if (!hand) return;
  PART_addRefMatrix(g, &hand->world);
  if (PartShapePoints* p = pointsOf(g)) {
    const VEC3 at = positionOf(hand->world);
    // Four points are scattered within 0.1 of the hand and 0.5 above it, and the extra fifth
    // repeats the first.
    p->count = 4;
    for (int32_t k = 0; k < 4; ++k)
      p->p[k] = {at.x + PART_randomRange(-0.1f, 0.1f), at.y + PART_randomRange(-0.1f, 0.1f), at.z + 0.5f};
    p->p[4] = p->p[0];
  }
  if (g->systems) {
    // HELPER_fxDiemosBlackSpawn reads this flag later to tell which matrix slot to use.
    g->systems->flags |= FL_IGNOREMTXORIENT;
    setSpeeds(g, 0.1f, 0.05f);
  }
  PART_setGroupStatus(g, 1);
}

void HELPER_fxDiemosBlackSpawn(EntityRec*, const VEC3* position, int32_t skipSpawn) {
  if (!position) return;
  PartGroup* first = PART_findGroup("DiemosCreate1");
  PartGroup* second = PART_findGroup("DiemosCreate2");
  // Picks the second group just when the first served last time and the second is running, so two
  // conjurings under way are sent off in turn.
  PartGroup* g = g_fx.conjureLast == first && groupOn(second) ? second : first;
  const bool on = groupOn(g);
  if (on) {
    const VEC3 from = g->matrices[0] ? positionOf(*g->matrices[0]) : g->centre;
    if (PartShapePoints* p = pointsOf(g)) {
      for (int32_t k = 0; k < 4; ++k) {
        // The points lead from the hand to the target at 0.2, 0.4, 0.6 and 0.8 of the way, with
        // the fifth on the target. From x 0 to x 10 they lie at 2, 4, 6 and 8, each plus up to 1;
        // points after the first are also raised.
        const float f = 0.2f * static_cast<float>(k + 1);
        VEC3& q = p->p[k];
        q.x = from.x + (position->x - from.x) * f + PART_randomRange(0.0f, 1.0f);
        q.y = from.y + (position->y - from.y) * f + PART_randomRange(0.0f, 1.0f);
        q.z = from.z + (position->z - from.z) * f;
        if (k > 0) q.z += 0.5f + PART_randomRange(0.0f, 0.5f);
      }
      p->p[4] = *position;
    }
    setSpeeds(g, 0.25f, 0.15f);
    g_fx.conjureLast = g;
  }
  if (skipSpawn) return;
  // Testing "on" first keeps a missing group from being read, as groupOn is false for null. Three
  // slots let spawns of the different cases keep separate places.
  const int32_t slot = !on ? 0 : (g->systems && (g->systems->flags & FL_IGNOREMTXORIENT)) ? 1 : 2;
  MTX& m = g_fx.blackSpawn[slot];
  MTX_translation(position->x, position->y, position->z, &m);
  startAt("BlackSpawn", &m);
}

void HELPER_fxPhobosSummon(EntityRec* boss) {
  const char* const hands[2] = {"cpBipShadow R Hand", "cpBipShadow L Hand"};
  for (const char* name : hands)
    if (HX_MTXLINK* b = boss ? bone(boss, name) : nullptr) startAt("PhobosSummon", &b->world);
}

CollShape* HELPER_playerHitShape(EntityRec* player) {
  if (!isPlayer(player)) return nullptr;
  HitVolumeSet* set = GAME_ext(player)->hitVolumes;
  if (!set || !set->shapes) return nullptr;
  for (int32_t i = 0; i < set->count; ++i)
    if ((set->volumes[i].flags & HITVOL_ATTACK) && set->volumes[i].attack > 0.0f)
      return COLL_findShape(set->shapes, i + 1);
  return nullptr;
}

CollShape* HELPER_breakableHitShape(EntityRec* breakable) {
  if (GAMENT_kind(breakable) != GAMENT_KIND_BREAKABLE) return nullptr;
  HitVolumeSet* set = GAME_ext(breakable)->hitVolumes;
  if (!set || !set->shapes) return nullptr;
  for (int32_t i = 0; i < set->count; ++i)
    if (set->volumes[i].flags & HITVOL_VAR25) {
      CollShape* s = COLL_findShape(set->shapes, i + 1);
      // The first volume with the flag decides: if its shape is missing or its kind is outside 1
      // to 9, the answer is null and later volumes are not tried.
      return s && s->volume.kind >= 1 && s->volume.kind <= 9 ? s : nullptr;
    }
  return nullptr;
}

void HELPER_fxFrame() {
  for (CyclopsEntry& c : g_fx.cyclops) {
    if (!c.entity) continue;
    // The serial check comes before the bones are read, so an entity that has gone is dropped from
    // the table instead of being followed.
    if (!ENTITY_isSameEntity(c.entity, c.serial)) {
      cyclopsLeave(c);
      continue;
    }
    followBones(c);
    if (c.loopVoice > 0) writeLoopPosition(c);
  }
}

int32_t HELPER_fxCyclopsCharge(EntityRec* cyclops) {
  const CyclopsEntry* c = cyclops ? cyclopsEntry(cyclops, false) : nullptr;
  // Answers 0 to 2 for a listed cyclops, as the third message sets the count back to 0, and -1 for
  // one without an entry.
  return c ? c->charge : -1;
}

int32_t HELPER_fxCyclopsEntries() {
  int32_t n = 0;
  for (const CyclopsEntry& c : g_fx.cyclops) n += c.entity != nullptr;
  return n;
}

int32_t HELPER_fxWaterEntries() {
  int32_t n = 0;
  for (const WaterEnemy& w : g_fx.water) n += w.entity != nullptr;
  return n;
}

const float* HELPER_fxCyclopsLoopPosition(EntityRec* cyclops) {
  const CyclopsEntry* c = cyclops ? cyclopsEntry(cyclops, false) : nullptr;
  // The pointer leads into the table itself, so it is good just while the entry stays; without a
  // running loop the answer is null.
  return c && c->loopVoice > 0 ? c->loopPosition : nullptr;
}
