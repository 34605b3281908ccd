// The player messages through which scripts, cut-scenes and the level rules
// steer the player: resurrection, weapon change, and hiding or showing the
// player with its weapons and helmet.
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/scene/context.h"
#include "script/core/scriptmsg.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// Receives the messages that resurrect, re-arm, hide or show the player. PLAYER_messagesInit
// declares them with their script formats and attaches the handlers, which unpack the arguments
// and call PLAYER_setWeaponKind, PLAYER_hide or PLAYER_show. Hiding and showing pass ET_DORMANT or
// ET_ACTIVATE on to the player, its weapons and its helmet, and switch its shadow flag.
enum { kShadowRelease = 14 };

EntityRec* argPlayer(MsgWord* args) { return static_cast<EntityRec*>(MSG_argPtr(args, 0)); }

// The first entity of the game-entity list whose class is the player's.
EntityRec* firstPlayer() {
  EntityList* list = IV_globals.entityList;
  return list ? ENTITY_findByType(list, nullptr, PLAYER_CLASS_TYPE) : nullptr;
}

int onUndead(MsgHandle, MsgHandlerHandle, MsgWord*) {
  EntityList* list = IV_globals.entityList;
  if (!list) return 0;
  // Every player in the list is marked, and nothing more: the flag is left for other code to act
  // on.
  for (EntityRec* e = list->first; e; e = e->next)
    if (e->cls && e->cls->typeCode == PLAYER_CLASS_TYPE) GAME_ext(e)->gameFlags |= PLAYER_GF_RESURRECT;
  return 0;
}

int onKill(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }

int onSetWeapon(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  PLAYER_setWeaponKind(argPlayer(args), MSG_argInt(args, 1));
  return 0;
}

int onHide(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  PLAYER_hide(argPlayer(args));
  return 0;
}

int onUnhide(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  PLAYER_show(argPlayer(args));
  return 0;
}

// Takes the first player of the list only. Without one, PLAYER_hide gets null and returns;
// onUnhideAll works the same way.
int onHideAll(MsgHandle, MsgHandlerHandle, MsgWord*) {
  PLAYER_hide(firstPlayer());
  return 0;
}

int onUnhideAll(MsgHandle, MsgHandlerHandle, MsgWord*) {
  PLAYER_show(firstPlayer());
  return 0;
}

constexpr MsgSignature kPlayerArg = MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0);

void sendToWeapons(EntityRec* player, const char* message) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  // Slots 0 to 2 hold the weapons and slot 3 the helmet, which has its own function below. Empty
  // slots are skipped.
  for (int i = 0; i < 3; i++)
    if (d->weapons[i]) MSG_send(message, d->weapons[i]);
}

void sendToHelmet(EntityRec* player, const char* message) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (d && d->weapons[3]) MSG_send(message, d->weapons[3]);
}

}  // namespace

void PLAYER_messagesInit() {
  // This message goes to the end of the queue, while the PCON_ messages below are immediate.
  MSG_declare(PLAYER_MSG_UNDEAD, nullptr, 0, MSG_QUEUE_END);
  MSG_addHandler(onUndead, PLAYER_MSG_UNDEAD, 0);
  MSG_addHandler(onKill, ET_KILL, 0);
  MSG_declare(PCON_DEATH_ANIM_FINISHED, nullptr, kPlayerArg, MSG_IMMEDIATE);
  SCRIPT_setMessageFormat(PCON_DEATH_ANIM_FINISHED, "=e");
  MSG_declare(PCON_SETWEAPON, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0), MSG_IMMEDIATE);
  // The format must agree with the signature above it: an entity, then an integer, which
  // onSetWeapon reads as arguments 0 and 1.
  SCRIPT_setMessageFormat(PCON_SETWEAPON, "=ei");
  MSG_addHandler(onSetWeapon, PCON_SETWEAPON, 0);
  MSG_declare(PCON_HIDE, nullptr, kPlayerArg, MSG_IMMEDIATE);
  SCRIPT_setMessageFormat(PCON_HIDE, "=e");
  MSG_addHandler(onHide, PCON_HIDE, 0);
  MSG_declare(PCON_UNHIDE, nullptr, kPlayerArg, MSG_IMMEDIATE);
  SCRIPT_setMessageFormat(PCON_UNHIDE, "=e");
  MSG_addHandler(onUnhide, PCON_UNHIDE, 0);
  MSG_declare(PCON_HIDEALL, nullptr, 0, MSG_IMMEDIATE);
  MSG_addHandler(onHideAll, PCON_HIDEALL, 0);
  MSG_declare(PCON_UNHIDEALL, nullptr, 0, MSG_IMMEDIATE);
  MSG_addHandler(onUnhideAll, PCON_UNHIDEALL, 0);
}

void PLAYER_moduleShutdown() {
  // Handlers are removed before the messages they belong to are undeclared.
  MSG_removeHandler(onUndead, PLAYER_MSG_UNDEAD);
  MSG_removeHandler(onSetWeapon, PCON_SETWEAPON);
  MSG_removeHandler(onHide, PCON_HIDE);
  MSG_removeHandler(onUnhide, PCON_UNHIDE);
  MSG_undeclare(PLAYER_MSG_UNDEAD);
  MSG_undeclare(PCON_DEATH_ANIM_FINISHED);
  MSG_undeclare(PCON_SETWEAPON);
  MSG_undeclare(PCON_HIDE);
  MSG_undeclare(PCON_UNHIDE);
}

void PLAYER_hideWeapons(EntityRec* player) { sendToWeapons(player, ET_DORMANT); }
void PLAYER_showWeapons(EntityRec* player) { sendToWeapons(player, ET_ACTIVATE); }
void PLAYER_helmetOff(EntityRec* player) { sendToHelmet(player, ET_DORMANT); }
void PLAYER_helmetOn(EntityRec* player) { sendToHelmet(player, ET_ACTIVATE); }

void PLAYER_hide(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  MSG_send(ET_DORMANT, player);
  // If the flag is set at this point, the weapons and helmet are not sent another ET_DORMANT.
  if (!(d->flags & PLAYERFLAG_HIDDEN)) {
    PLAYER_hideWeapons(player);
    PLAYER_helmetOff(player);
  }
  GameEntityExt* ext = GAME_ext(player);
  // The shadow caster is released and the shadow flag cleared together, so the flag does not
  // outlive the caster.
  HX_contextCommand(kShadowRelease, &ext->shadowCaster);
  ext->gameFlags &= ~GAMEFLAG_SHADOW;
}

void PLAYER_show(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  // Read before ET_ACTIVATE is sent and put back afterwards, so showing the player leaves the
  // hidden flag as it was: if it was set before, it is set again whatever the activation did to
  // it.
  const uint32_t hidden = d->flags & PLAYERFLAG_HIDDEN;
  MSG_send(ET_ACTIVATE, player);
  d->flags = (d->flags & ~PLAYERFLAG_HIDDEN) | hidden;
  PLAYER_showWeapons(player);
  PLAYER_helmetOn(player);
  // Only the flag is restored here; this function makes no new shadow caster.
  GAME_ext(player)->gameFlags |= GAMEFLAG_SHADOW;
}
