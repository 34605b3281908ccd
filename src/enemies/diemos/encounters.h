// The Diemos encounters' reactions to the arena: arena lights and the
// player's weapons reaching the boss as messages, the switches that light
// the arena and their timers, the two sub-states those hits start (the
// teleport and the hurt sequence), the death cameras and the scripted-event
// commands "DiemosSE.".
//
// Weapons never reduce a Diemos's health: only a light that catches the end
// of its knock-back (Diemos1, Diemos2) or a light on Diemos3 costs it one
// point.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;

// The messages the encounters declare and handle.
#define DIEMOS_MSG_LIGHT "MESS_DIEMOS_LIGHT"
#define DIEMOS_MSG_LIGHT_OFF "LIGHT_OFF"
// Sent by the level's breakables (first argument the breakable).
#define DIEMOS_MSG_BROKEN "BREAKABLES_BROKEN"

// Sent by the capture effect (first argument the Diemos).
#define DIEMOS_MSG_ATTACKED "DIEMOS_ATTACKED"
#define DIEMOS_MSG_CAPTURED "DIEMOS_CAPTURED"
#define DIEMOS_MSG_RELEASED "DIEMOS_RELEASED"

// The events the set-ups load and the handlers run.
#define DIEMOS_EVENT_TR_LIGHT "$(SEGMENT)/TR_lightOn.se"
#define DIEMOS_EVENT_TR_END "$(SEGMENT)/Throneroom_end.se"
#define DIEMOS_EVENT_G2_LIGHT "$(SEGMENT)/G2_lightOn.se"
#define DIEMOS_EVENT_G2_BIG_LIGHT "$(SEGMENT)/G2_bigLightOn.se"
#define DIEMOS_EVENT_G2_END "$(SEGMENT)/G2_end.se"

// Seconds of the Diemos2 lights, in the timers' thirtieths.
enum : int32_t { DIEMOS_BIG_LIGHT_TICKS = 1800, DIEMOS_SWITCH_TICKS = 3600 };

// A light on a Diemos1 or Diemos2 boss; `base` is the kind's drift base
// (30 for Diemos1, 25 for Diemos2). Anything else lit does nothing.
void DIEMOS_lightHit(EntityRec* boss, float base);
// A light on Diemos3: held by the light, one point of damage, one more loop
// of its beam attack.
void DIEMOS_diemos3LightHit(EntityRec* boss);
// The player's hit on a Diemos1 or Diemos2 (the attacker's magic kind is
// kept); the hurt sequence starts while the boss sags.
void DIEMOS_playerHit(EntityRec* boss, EntityRec* attacker, int32_t magicKind);
// The player's hit on Diemos3: only cancelled.
void DIEMOS_diemos3PlayerHit(EntityRec* boss);
// The magic kind of the player's last hit that started a hurt sequence.
int32_t DIEMOS_lastHitMagic();

// The sub-states (mode 2) the hits start.
void DIEMOS_teleport(EntityRec* boss);
void DIEMOS_hurtSequence(EntityRec* boss);

// A breakable broken in the Diemos1 and Diemos2 arenas.
void DIEMOS_diemos1Switch(EntityRec* breakable);
void DIEMOS_diemos2Switch(EntityRec* breakable);
// The Diemos2 timers' ends (user: the switch number; the big light's none).
void DIEMOS_switchTimerEnd(void* user);
void DIEMOS_bigLightTimerEnd(void* user);

// The death cameras' updates.
void DIEMOS_diemos1DieCam();
void DIEMOS_diemos2DieCam();

// The handlers of one set-up (1 Diemos1, 2 Diemos2, 3 Diemos3), the
// capture messages' among them: added by the set-up, removed by its close.
void DIEMOS_addHandlers(int32_t setup);
void DIEMOS_removeHandlers(int32_t setup);
