// The Phobos encounters' reactions to the arena: the player's blows, the
// arena lights and pillars, and the breakable "HOR" reaching the boss as
// messages; the light stun they start; the special cameras of the cavern's
// pillar sequence and of the closing fight's summon; and the scripted-event
// commands "PhobosSE.".
//
// Weapons never reduce a Phobos's health: each hit turns into a knock-back
// (hit_reaction_still) that the recovery sub-state carries on. Entities
// held across frames are references: a gone one counts as none.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;
struct FightDamageRecord;

// The messages the encounters handle beside the fight's and the lights'.
#define PHOBOS_MSG_BROKEN "BREAKABLES_BROKEN"
#define PHOBOS_MSG_DIEMOS_LIGHT "MESS_DIEMOS_LIGHT"

// The events the set-ups load and the handlers run.
#define PHOBOS_EVENT_GREENHOUSE_HIT1 "$(SEGMENT)/Greenhouse_hit1.se"
#define PHOBOS_EVENT_GREENHOUSE_HIT2 "$(SEGMENT)/Greenhouse_hit2.se"
#define PHOBOS_EVENT_CAVERN_LIGHT_OFF "$(SEGMENT)/Cavern_lightOff.se"
#define PHOBOS_EVENT_CAVERN_END "$(SEGMENT)/Cavern_end.se"
#define PHOBOS_EVENT_COLBOSS_HOR "$(SEGMENT)/ColBoss_HOR.se"
#define PHOBOS_EVENT_CB_HOR "$(SEGMENT)/CB_HOR.se"
#define PHOBOS_EVENT_COLBOSS_END "$(SEGMENT)/ColBoss_end.se"

// The special cameras the set-ups register.
#define PHOBOS_LIGHT_CAM "PhobosLightCam"
#define PHOBOS_SUMMON_CAM "PhobosSummonCam"

// The player's hit on a Phobos of each encounter (the hit's damage is taken
// back; the reaction follows).
void PHOBOS_phobos1Hit(EntityRec* boss, EntityRec* player, FightDamageRecord* hit);
void PHOBOS_phobos2Hit(EntityRec* boss, EntityRec* player, FightDamageRecord* hit);
void PHOBOS_phobos3Hit(EntityRec* boss, EntityRec* player, FightDamageRecord* hit);
// The magic kind of the player's last hit that Phobos reacted to.
int32_t PHOBOS_lastHitMagic();

// A light on an entity (the message's float and light entity): the cavern
// counts and marks pillar hits and pushes Phobos out of the light; the
// closing fight passes it to Diemos3 or takes it.
void PHOBOS_phobos2Light(EntityRec* lit, EntityRec* light);
void PHOBOS_phobos3Light(EntityRec* lit, float amount);
// A breakable broken in the cavern (a pillar) or the closing fight ("HOR").
void PHOBOS_phobos2Broken(EntityRec* breakable);
void PHOBOS_phobos3Broken(EntityRec* breakable);

// The light stun (mode 2) that a light starts after a reel in it.
void PHOBOS_lightStun(EntityRec* boss);

// The state word of a cavern pillar (0 to 2; none outside): 0 standing,
// 1 broken and lit, 2 done.
int32_t* PHOBOS_pillarState(int32_t pillar);
// Switches the light of a cavern pillar off at once, the lit boss's glow
// off, and lets the next lighting count again.
void PHOBOS_pillarLightOffNow(int32_t pillar);
// Stops the "Prone" voice when one plays.
void PHOBOS_stopProne();

// The special cameras' updates.
void PHOBOS_lightCam();
void PHOBOS_summonCam();

// The handlers of one set-up (1, 2 or 3): added by the set-up, removed by
// its close.
void PHOBOS_addHandlers(int32_t setup);
void PHOBOS_removeHandlers(int32_t setup);
// Registers the commands "PhobosSE." (registering again is harmless).
void PHOBOS_registerSECommands();
