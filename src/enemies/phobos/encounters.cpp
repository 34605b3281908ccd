#include "enemies/phobos/encounters.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/arenalights.h"
#include "enemies/boss/boss.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/encounterkit.h"
#include "enemies/boss/particlefx.h"
#include "enemies/boss/poses.h"
#include "enemies/boss/registry.h"
#include "enemies/core/enemy.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/encounters.h"
#include "enemies/diemos/internal.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "enemies/phobos/phoboslib.h"
#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "shell/msg/msg.h"
#include "shell/sound/sound.h"
#include "world/anim/animnode.h"
#include "world/entity/entity.h"

namespace {

// The class kinds the handlers tell apart.
constexpr int32_t kKindPillar = 13;  // a breakable
constexpr int32_t kKindLight = 5;    // an arena light's umbra

// The player's last hit that Phobos reacted to.
int32_t g_lastHitMagic = 0;

int32_t& reactionAnim(BossDataBlock* d) { return d->table->anims[BOSS_ANIM_HURT - BOSS_ANIM_DYING]; }

int32_t rootId(EntityRec* e) {
  AnimNode* root = BOSS_rootNode(e);
  return root ? root->id : 0;
}

void clearOnce(BossDataBlock* d) { std::memset(d->attackHitMarks, 0, sizeof d->attackHitMarks); }

void setReactionFlag(EntityRec* e) { GAME_ext(e)->gameFlags |= BOSS_GF_IN_REACTION; }

bool magic1(EntityRec* player) {
  const PlayerDataBlock* p = PLAYER_data(player);
  return p && p->activeMagic == 1;
}

void play(EntityRec* e, BossDataBlock* d, int32_t id) { BOSS_playAnim(d->animTable, id, e); }

// The camera to the scripts and the player's magic energy emptied, as the
// scripted moments of the fights start.
void scriptedMoment(EntityRec* player) {
  MSG_send(BOSS_CAMERA_MSG, "script");
  PLAYER_setMagicFxLevel(player, 0.0f);
}

// What every reacting hit does first: facing the attacker, the hit taken
// back, "Prone" stopped, the player's blood gain whole, the boss told it
// was hurt, and the rest and once flags cleared.
void reactTo(EntityRec* e, BossDataBlock* d, PhobosState* s, EntityRec* player, const FightDamageRecord* hit,
             float hurt) {
  BOSS_faceEntity(e, player);
  BOSS_cancelHit(e);
  PHOBOS_stopProne();
  if (PlayerDataBlock* p = PLAYER_data(player)) p->bloodGain = 1.0f;
  MSG_send(FMESS_GOTHURT, e, player, hurt);
  g_lastHitMagic = hit ? hit->magicKind : 0;
  s->restTimer = 0.0f;
  clearOnce(d);
}

// The Phobos3 light: the follow light kept by the encounter.
ArenaLightSet* phobos3Light() { return PHOBOS_globals()->arenaLights; }

// A boss of the fight (registered), compared without reading the entity.
bool isFightBoss(const EntityRec* e) {
  return e && (e == BOSS_findRegistered(BOSS_ID_PHOBOS) || e == BOSS_findRegistered(BOSS_ID_DIEMOS));
}

}  // namespace

// ---------------------------------------------------------------------------
// Player hits

void PHOBOS_phobos1Hit(EntityRec* e, EntityRec* player, FightDamageRecord* hit) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s) return;
  reactTo(e, d, s, player, hit, 1.1133333f);
  int32_t& stage = d->encounter[PHOBOS_ENC_STAGE];
  const bool magic = magic1(player);
  // Magic jumps the stage to the next scripted moment's threshold.
  if (magic) {
    if (stage <= 4)
      stage = 4;
    else if (stage < 8)
      stage = 8;
  }
  if (stage == 4 || stage == 8) {
    if (magic) ++stage;
    if (stage == 5) {
      scriptedMoment(player);
      const SeArg arg = BOSS_seEntity(e);
      SE_runEvent(PHOBOS_EVENT_GREENHOUSE_HIT1, &arg, 1);
      play(e, d, PHOBOS_ANIM_RECOVER);
    } else if (stage == 9) {
      scriptedMoment(player);
      SE_runEvent(PHOBOS_EVENT_GREENHOUSE_HIT2, nullptr, 0);
    } else {
      play(e, d, PHOBOS_ANIM_HIT_STILL);
    }
  } else {
    ++stage;
    PHOBOS_push(e, 12.0f);
    play(e, d, PHOBOS_ANIM_HIT_STILL);
  }
  setReactionFlag(e);
}

void PHOBOS_phobos2Hit(EntityRec* e, EntityRec* player, FightDamageRecord* hit) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s || !d->table) return;
  reactTo(e, d, s, player, hit, 1.67f);
  BOSS_animSlot(d) = PHOBOS_ANIM_HIT_STILL;
  PHOBOS_push(e, magic1(player) ? 20.0f : 12.0f);
  d->controlFlags &= ~uint32_t{PHOBOS_CF_10};
  play(e, d, PHOBOS_ANIM_HIT_STILL);
  setReactionFlag(e);
}

void PHOBOS_phobos3Hit(EntityRec* e, EntityRec* player, FightDamageRecord* hit) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s || !d->table) return;
  BOSS_cancelHit(e);
  // Only a resting Phobos reacts.
  if (BOSS_animSlot(d) != PHOBOS_ANIM_REST) return;
  reactTo(e, d, s, player, hit, 1.0f);
  ++s->hits;
  BOSS_animSlot(d) = PHOBOS_ANIM_HIT_STILL;
  if (PHOBOS_globals()->horBroken) {
    PHOBOS_push(e, 26.0f);
    s->slams = s->hitsNeeded;
    if (ENEMY_refGet(&s->summoned)) {
      BOSS_lightMark(phobos3Light(), 0);
      BOSS_fxPhobosHorHitOn(e);
    }
  } else {
    PHOBOS_push(e, 12.0f);
  }
  play(e, d, PHOBOS_ANIM_HIT_STILL);
  setReactionFlag(e);
}

int32_t PHOBOS_lastHitMagic() { return g_lastHitMagic; }

// ---------------------------------------------------------------------------
// Lights

void PHOBOS_phobos2Light(EntityRec* lit, EntityRec* light) {
  BossDataBlock* d = BOSS_data(lit);
  PhobosState* s = PHOBOS_state(lit);
  if (!d || !s || BOSS_classKind(light) != kKindLight) return;
  PhobosGlobals* g = PHOBOS_globals();
  const int32_t id = rootId(lit);
  if (id == PHOBOS_ANIM_HIT_STILL) {
    // Counted once per lighting: the light's switching off lets the next
    // one count.
    if (!g->lightHandled) {
      g->lightHandled = 1;
      if (++g->lightHits <= 2) BOSS_fxPhobosBlueOn(lit);
    }
    if (s->flags & PHOBOS_F_PILLAR_HIT) return;
    // The umbra's number ("umbra1" to "umbra3") names the pillar.
    const char c = std::strlen(light->name) >= 6 ? light->name[5] : '\0';
    if (c < '1' || c > '3') return;
    const int32_t pillar = c - '1';
    const int32_t* state = PHOBOS_pillarState(pillar);
    if (state && *state != 2) {
      g->currentPillar = pillar;
      s->flags |= PHOBOS_F_PILLAR_HIT;
      s->pushSpeed = 0.0f;
    }
    return;
  }
  if (id != PHOBOS_ANIM_BODY_SLAM && id != PHOBOS_ANIM_REST) return;
  // Out of the light: onto the circle one unit wider than its own.
  VEC3 centre, at;
  float radius;
  if (!BOSS_umbraCircle(light, &centre, &radius) || !BOSS_position(lit, &at)) return;
  const float keep = radius + 1.0f;
  const float dx = at.x - centre.x, dy = at.y - centre.y;
  const float dist = std::sqrt(dx * dx + dy * dy);
  if (dist >= keep || dist <= 1.1920929e-7f) return;
  at.x = centre.x + dx / dist * keep;
  at.y = centre.y + dy / dist * keep;
  DIEMOS_moveTo(lit, at);
}

void PHOBOS_phobos3Light(EntityRec* lit, float amount) {
  BossDataBlock* d = BOSS_data(lit);
  PhobosState* s = PHOBOS_state(lit);
  if (!d || !s || !d->table || d->identity != BOSS_ID_PHOBOS || rootId(lit) != PHOBOS_ANIM_HIT_STILL) return;
  // A Diemos3 that is gone counts as none: the light then stuns Phobos.
  EntityRec* diemos = ENEMY_refGet(&s->summoned);
  const DiemosState* ds = DIEMOS_state(diemos);
  const bool held = ds && (ds->flags & DIEMOS_F_HELD);
  if (ds && !held && GAME_ext(diemos)->health >= GAME_ext(diemos)->maxHealth)
    MSG_send(PHOBOS_MSG_DIEMOS_LIGHT, diemos, amount, lit);
  if (!BOSS_animWillEnd(lit)) return;
  if (held) {
    // Phobos takes the light: one reaction of the message's damage, and
    // its attacks start over.
    reactionAnim(d) = PHOBOS_ANIM_DAMAGED;
    BOSS_animSlot(d) = PHOBOS_ANIM_SPIN;
    d->requests |= BOSS_RQ_HURT;
    GAME_ext(lit)->pendingHit.damage = amount;
    d->forcedSequence = 0;
    d->encounter[PHOBOS_ENC_ATTACK_CYCLE] = 0;
  } else {
    d->mode = 2;
    d->scriptState = PHOBOS_lightStun;
    s->flags |= PHOBOS_F_LIGHT_STUN;
  }
  BOSS_lightClear(phobos3Light(), 0);
  BOSS_fxPhobosHorHitOff(lit);
}

void PHOBOS_lightStun(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s || !d->table) return;
  if (s->flags & PHOBOS_F_LIGHT_STUN) {
    s->flags &= ~uint32_t{PHOBOS_F_LIGHT_STUN};
    play(e, d, reactionAnim(d));
    return;
  }
  const int32_t id = rootId(e);
  if (!BOSS_animWillEnd(e)) return;
  if (id != PHOBOS_ANIM_RECOVER) {
    play(e, d, PHOBOS_ANIM_RECOVER);
    return;
  }
  BOSS_animSlot(d) = PHOBOS_ANIM_SPIN;
  if (s->slams == s->hitsNeeded) {
    d->mode = 2;
    d->scriptState = PHOBOS_vanish;
    if (EntityRec* diemos = ENEMY_refGet(&s->summoned)) DIEMOS_resetWave(diemos);
    return;
  }
  d->mode = 1;
  d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_HURT | BOSS_RQ_ATTACK);
  BOSS_changeState(e, d->requests & BOSS_RQ_ENGAGED ? BOSS_ALERT : BOSS_DEFAULT);
}

// ---------------------------------------------------------------------------
// Breakables

int32_t* PHOBOS_pillarState(int32_t pillar) {
  return pillar >= 0 && pillar < 3 ? &DIEMOS_globals()->pillarStates[pillar + 1] : nullptr;
}

void PHOBOS_pillarLightOffNow(int32_t pillar) {
  PhobosGlobals* g = PHOBOS_globals();
  BOSS_lightOffNow(g->arenaLights, pillar);
  if (EntityRec* boss = BOSS_findRegistered(BOSS_ID_PHOBOS)) BOSS_fxPhobosGlowOff(boss);
  g->lightHandled = 0;
}

void PHOBOS_stopProne() {
  PhobosGlobals* g = PHOBOS_globals();
  if (const auto voice = static_cast<int32_t>(reinterpret_cast<intptr_t>(g->proneVoice))) SOUND_stop(voice);
  g->proneVoice = nullptr;
}

void PHOBOS_phobos2Broken(EntityRec* breakable) {
  if (!breakable || std::strlen(breakable->name) < 7) return;
  const char c = breakable->name[6];
  if (c < '1' || c > '3') return;
  const int32_t pillar = c - '1';
  int32_t* state = PHOBOS_pillarState(pillar);
  if (*state) return;
  PhobosGlobals* g = PHOBOS_globals();
  g->currentPillar = pillar;
  BOSS_lightOn(g->arenaLights, pillar, 1.0f, 0.0f);
  *state = 1;
  // A pillar broken by Phobos itself, pushed into it by a magic blow, hits
  // Phobos.
  EntityRec* boss = ENTITY_findGlobal("Phobos");
  PhobosState* s = PHOBOS_state(boss);
  if (s && isFightBoss(GAME_ext(breakable)->lastAttacker) && g->playerUsedMagicOnPush && s->pushSpeed != 0.0f &&
      !(s->flags & PHOBOS_F_PILLAR_HIT)) {
    s->pushSpeed = 0.0f;
    s->flags |= PHOBOS_F_PILLAR_HIT;
  }
}

void PHOBOS_phobos3Broken(EntityRec* breakable) {
  if (!breakable || std::strcmp(breakable->name, "HOR") != 0) return;
  EntityRec* player = DIEMOS_player();
  scriptedMoment(player);
  const SeArg args[2] = {BOSS_seEntity(player), BOSS_seEntity(breakable)};
  SE_runEvent(PHOBOS_EVENT_CB_HOR, args, 2);
  PHOBOS_globals()->horBroken = 1;
}

// ---------------------------------------------------------------------------
// Special cameras

namespace {

// The registered Phobos's root matrix, the player's position and the game
// camera; false without any of them.
bool camParts(const MTX** boss, VEC3* player, HX_CAMERA** camera) {
  EntityRec* e = BOSS_findRegistered(BOSS_ID_PHOBOS);
  HX_MODEL* model = e ? GAME_ext(e)->model : nullptr;
  EntityRec* p = DIEMOS_player();
  *camera = g_gameHooks.front.GCAM_getRenderCamera();
  if (!model || !*camera || !p || !BOSS_position(p, player)) return false;
  *boss = &MODEL_getRootLink(model)->world;
  return true;
}

}  // namespace

void PHOBOS_lightCam() {
  const MTX* b;
  VEC3 p;
  HX_CAMERA* camera;
  if (!camParts(&b, &p, &camera)) return;
  // Straight down from 10 units above the point one unit behind Phobos,
  // then tilted 5 degrees about the camera's own X axis.
  const VEC3 by = {b->m[1][0], b->m[1][1], b->m[1][2]};
  BOSS_placeCameraLookDown(camera, by, {b->m[3][0] + by.x, b->m[3][1] + by.y, b->m[3][2] + by.z + 10.0f});
  const float c = std::cos(0.0872665f), s = std::sin(0.0872665f);
  MTX& m = camera->world;
  for (int k = 0; k < 3; ++k) {
    const float y = m.m[1][k], z = m.m[2][k];
    m.m[1][k] = c * y + s * z;
    m.m[2][k] = c * z - s * y;
  }
}

void PHOBOS_summonCam() {
  const MTX* b;
  VEC3 p;
  HX_CAMERA* camera;
  if (!camParts(&b, &p, &camera)) return;
  const VEC3 at = {b->m[3][0], b->m[3][1], b->m[3][2]};
  const float dx = p.x - at.x, dy = p.y - at.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 1.1920929e-7f) return;
  const VEC3 eye = {at.x + dx / len * 14.0f, at.y + dy / len * 14.0f, at.z + 3.5f};
  BOSS_placeCameraLookAt(camera, eye, {at.x, at.y, at.z + 4.0f});
}

// ---------------------------------------------------------------------------
// Scripted-event commands

namespace {

EntityRec* argEntity(const SeArg* args, int32_t count) {
  return count >= 1 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
}

void cmdPhobosCreate(const SeArg*, int32_t) {
  MSG_send(ET_NEW, "Phobos", "Phobos3Class", "beGameInfo.currObjList");
  EntityRec* e = ENTITY_findGlobal("Phobos");
  BossDataBlock* d = BOSS_data(e);
  if (!d || !PHOBOS_state(e)) return;
  BOSS_setLevel(e, 1);
  GAME_ext(e)->health = 2.0f;
  BOSS_showPose(e, "recover");
  BOSS_lightFollow(e, phobos3Light(), 0);
  d->mode = 1;
  PHOBOS_globals()->phobos3Created = 1;
}

void cmdEnableEffects(const SeArg* args, int32_t count) {
  if (EntityRec* boss = argEntity(args, count)) BOSS_fxPhobosOn(boss);
}

void cmdDisableEffects(const SeArg* args, int32_t count) {
  EntityRec* boss = argEntity(args, count);
  if (!boss) return;
  BOSS_fxPhobosOff(boss);
  BOSS_fxPhobosBeamOff(boss);
}

void cmdLightOn(const SeArg*, int32_t) {
  EntityRec* beam = ENTITY_findGlobal("beam1");
  VEC3 at;
  if (!beam || !BOSS_position(beam, &at)) return;
  at.z = 0.0f;
  DIEMOS_moveTo(beam, at);
}

void cmdEnvChange(const SeArg*, int32_t) {
  static const GameEnvLook kLook = {150.0f, {0.7f, 0.75f, 0.6f}, {0.6f, 0.7f, 0.8f}, {0.3f, 0.3f, 0.3f}};
  g_gameHooks.front.GFX_envChangeLook(&kLook, 0.3f);
}

void cmdLightOffNow(const SeArg*, int32_t) { PHOBOS_pillarLightOffNow(PHOBOS_globals()->litPillar); }

void cmdKillAllEnemies(const SeArg*, int32_t) { ENEMY_killAll(); }

void cmdDorranLFoR(const SeArg* args, int32_t count) {
  if (EntityRec* player = argEntity(args, count)) MAGIC_startByScript(player);
}

}  // namespace

void PHOBOS_registerSECommands() {
  static const SeCommandDef kCommands[] = {
      {"PhobosCreate", "", cmdPhobosCreate, 0},   {"enableEffects", "E", cmdEnableEffects, 0},
      {"disableEffects", "E", cmdDisableEffects, 0}, {"lightOn", "", cmdLightOn, 0},
      {"envChange", "", cmdEnvChange, 0},         {"lightOffNow", "", cmdLightOffNow, 0},
      {"KillAllEnemies", "", cmdKillAllEnemies, 0}, {"DorranLFoR", "E", cmdDorranLFoR, 0},
  };
  SE_addCommands("PhobosSE.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
}

// ---------------------------------------------------------------------------
// Message handlers

namespace {

// The player hurt by a boss: a laugh once until Phobos plays another
// animation; the cavern and the closing fight end a running whirlwind.
void playerHurt(MsgWord* args, bool endWhirlwind) {
  EntityRec* player;
  FightDamageRecord* hit;
  EntityRec* boss = BOSS_hitBy(args, FIGHT_KIND_BOSS, &player, &hit);
  if (!boss || BOSS_classKind(player) != FIGHT_KIND_PLAYER) return;
  PhobosGlobals* g = PHOBOS_globals();
  if (!g->laughPlayed) MSG_send(PHOBOS_PLAYENTITYSOUND, boss, PHOBOS_BANK, "Laugh1");
  g->laughPlayed = 1;
  if (!endWhirlwind) return;
  if (PhobosState* s = PHOBOS_state(boss)) s->whirlTimer = 9999.9f;
  g->playerHurtByPhobos = 1;
}

// The player's hit on a Phobos: the victim, the player and the hit.
bool phobosHitByPlayer(MsgWord* args, EntityRec** boss, EntityRec** player, FightDamageRecord** hit) {
  *player = BOSS_hitBy(args, FIGHT_KIND_PLAYER, boss, hit);
  return *player && PHOBOS_state(*boss);
}

// The player's hits on a Phobos of one encounter; the other hits: a pillar
// struck rings (the cavern), the player hurt by Phobos.
template <void (*Hit)(EntityRec*, EntityRec*, FightDamageRecord*), bool kCavern, bool kEndsWhirlwind>
int onDamaged(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec *boss, *player;
  FightDamageRecord* hit;
  if (phobosHitByPlayer(args, &boss, &player, &hit)) {
    Hit(boss, player, hit);
    return 0;
  }
  EntityRec* victim;
  if (kCavern && BOSS_hitBy(args, FIGHT_KIND_PLAYER, &victim, &hit) && BOSS_classKind(victim) == kKindPillar &&
      std::strncmp(victim->name, "pillar", 6) == 0) {
    MSG_send(PHOBOS_PLAYENTITYSOUND, victim, "Weapons", "Sword-Metal");
    return 0;
  }
  playerHurt(args, kEndsWhirlwind);
  return 0;
}

int onLight2(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  PHOBOS_phobos2Light(BOSS_msgEntity(args, 0), BOSS_msgEntity(args, 2));
  return 0;
}

int onLight3(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  PHOBOS_phobos3Light(BOSS_msgEntity(args, 0), args ? MSG_argFloat(args, 1) : 0.0f);
  return 0;
}


// The fight module's own handler copies the hit into the victim first: the
// hit handlers run in the last pass and take it back there.
const BossHandlerRow kSetup1[] = {
    {onDamaged<PHOBOS_phobos1Hit, false, false>, FMESS_DAMAGED, MSG_HANDLER_LAST},
};
const BossHandlerRow kSetup2[] = {
    {onLight2, PHOBOS_MSG_LIGHT, 0},
    {onDamaged<PHOBOS_phobos2Hit, true, true>, FMESS_DAMAGED, MSG_HANDLER_LAST},
    {BOSS_onEntityMessage<PHOBOS_phobos2Broken>, PHOBOS_MSG_BROKEN, 0},
};
const BossHandlerRow kSetup3[] = {
    {onLight3, PHOBOS_MSG_LIGHT, 0},
    {onDamaged<PHOBOS_phobos3Hit, false, true>, FMESS_DAMAGED, MSG_HANDLER_LAST},
    {BOSS_onEntityMessage<PHOBOS_phobos3Broken>, PHOBOS_MSG_BROKEN, 0},
    {DIEMOS_onAttacked, DIEMOS_MSG_ATTACKED, 0},
    {DIEMOS_onCaptured, DIEMOS_MSG_CAPTURED, 0},
    {DIEMOS_onReleased, DIEMOS_MSG_RELEASED, 0},
};

void setHandlers(int32_t setup, bool add) {
  if (setup == 1) BOSS_setHandlers(kSetup1, add);
  if (setup == 2) BOSS_setHandlers(kSetup2, add);
  if (setup == 3) BOSS_setHandlers(kSetup3, add);
}

}  // namespace

void PHOBOS_addHandlers(int32_t setup) { setHandlers(setup, true); }
void PHOBOS_removeHandlers(int32_t setup) { setHandlers(setup, false); }
