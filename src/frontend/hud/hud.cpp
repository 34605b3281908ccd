/*
 * Runs the in-game HUD: its screen, its messages, and the notices, icons, rings, counters and
 * clock. Two records hold the state: g_hud lasts from HUD_initMessages to HUD_shutdown and keeps
 * what the messages set, while g_scr exists only between HUD_enter and HUD_exit and keeps the
 * screen's objects. Most handlers just write into g_hud, and HUD_update brings the screen in line
 * each frame while the HUD is enabled. Notices instead go straight to an overlay through
 * HUD_showMessage. Either record may be absent when a call comes, so the functions check for it.
 */
#include "frontend/hud/hud.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "frontend/hud/fightgauge.h"
#include "frontend/hud/hudcounters.h"
#include "frontend/hud/hudrings.h"
#include "frontend/screens/overlays.h"
#include "frontend/util/activepad.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/options.h"
#include "game/main/settings.h"
#include "game/player/player.h"
#include "render/particles/particles.h"
#include "render/scene/interp.h"
#include "script/se/globals.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/layout/overlay.h"
#include "ui/objects/effectobj.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "world/entity/entity.h"

namespace {

HudState* g_hud = nullptr;
HudScreenState* g_scr = nullptr;
// Lets hud_find work after registration but before the screen has been entered.
UiScreen* g_hudScreen = nullptr;  // the registered "hud"

// The message overlay's text until a notice replaces it.
constexpr int32_t kMessageText = 362;

struct HoldTimer {
  uint32_t a, b;
  float value;
};
// Masks of zero mean that no buttons are set, and the value then stays at its full two seconds.
HoldTimer g_hold = {0, 0, 2.0f};

constexpr float kHoldSeconds = 2.0f;
constexpr float kChalMaxSeconds = 5999.0f;  // 99:59

UiOverlayDesc g_messageDesc = {"$(UI)/newui/layouts/hudmessage.slf", UI_OVERLAY_TIMED, 3, 0, 0, nullptr};

// Signatures: entity 3, int 1.
constexpr MsgSignature kEntity = MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0);
// The entity is argument 0, so the handlers read their integers from index 1 on.
constexpr MsgSignature kEntityInt = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0);
constexpr MsgSignature kEntityIntInt = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, MSG_PARAM_INT, 0);

int onEnable(MsgHandle, MsgHandlerHandle, MsgWord*);
int onDisable(MsgHandle, MsgHandlerHandle, MsgWord*);
int onLock(MsgHandle, MsgHandlerHandle, MsgWord*);
int onUnlock(MsgHandle, MsgHandlerHandle, MsgWord*);
int onSetContext(MsgHandle, MsgHandlerHandle, MsgWord*);
int onRemoveContext(MsgHandle, MsgHandlerHandle, MsgWord*);
int onSetMagic(MsgHandle, MsgHandlerHandle, MsgWord*);
int onSetPickup(MsgHandle, MsgHandlerHandle, MsgWord*);
int onRemovePickup(MsgHandle, MsgHandlerHandle, MsgWord*);
int onNothing(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }

struct HudMessage {
  const char* name;
  MsgSignature signature;
  MsgHandlerFn handler;  // null: none
};
// Drives declaring, handling and undeclaring alike. Each row with a handler takes one place in the
// state's handlers array, so that array must have room for them.
const HudMessage kMessages[HUD_MESSAGES] = {
    {"HUD_ENABLE", kEntity, onEnable},
    {"HUD_DISABLE", kEntity, onDisable},
    {"HUD_LOCK", kEntity, onLock},
    {"HUD_UNLOCK", kEntity, onUnlock},
    {"HUD_SET_CONTEXT", kEntityIntInt, onSetContext},
    {"HUD_REMOVE_CONTEXT", kEntity, onRemoveContext},
    {"HUD_SET_MAGIC", kEntityInt, onSetMagic},
    {"HUD_SET_PICKUP", kEntityIntInt, onSetPickup},
    {"HUD_REMOVE_PICKUP", kEntityIntInt, onRemovePickup},
    {"HUD:PICKUPKEY", kEntity, onNothing},
    {"HUD:REMOVEKEY", kEntity, nullptr},
};

// Both arrays are read with the same index, and the effects from HUD_EFFECT_HERC on share one
// screen position, so the order matters.
const char kEffectIds[HUD_EFFECTS][5] = {"PHUP", "PHDN", "PBLD", "PHER", "PPLU", "PJOV"};
const char* const kEffectSystems[HUD_EFFECTS] = {"HEALTHGAIN", "HEALTHLOSS", "BLOOD",
                                                 "HERCREADY",  "PLUTOREADY", "JOVIANREADY"};

// The help-shown bits of the game options.
uint32_t& helpBits() { return IV_appliedOptions.optionFlags; }
// True the first time: the bit was clear and is now set.
bool once(uint32_t bit) {
  if (helpBits() & bit) return false;
  helpBits() |= bit;
  return true;
}

// The array reference accepts only ids of exactly four characters plus the terminator; any other
// length does not compile.
UiObject* findOn(UiScreen* s, const char (&id)[5]) { return s ? UI_findObject(UI_objectId(id), s) : nullptr; }

// Step 4 of entering, enabled or not, then step 5.
void showBranch() {
  UI_showScreenObjects(g_scr->screen);
  // Everything on the screen was just made visible, so the objects that depend on state are hidden
  // first. The updates below then bring back those the state calls for.
  HUD_hideContextIcons();
  HUD_hideKeySlots();
  for (UiObject* o : {g_scr->magi, g_scr->herc, g_scr->plut, g_scr->jove, g_scr->cloc}) hud_show(o, 0);
  HUD_refreshFightGauge();
  HUD_hideFightGauge();
  HUD_updateRings();
  HUD_updateContextIcon();
  HUD_updateMagicIcon();
  HUD_updateKeySlots();
  // Needed again, because the hide above took the gauge away.
  HUD_refreshFightGauge();
}
void hideBranch() {
  UI_hideScreenObjects(g_scr->screen);
  // The reset also makes the gauge inactive. HUD_update runs the gauge even while the HUD is
  // disabled, and an active one would show itself again.
  HUD_resetFightGauge();
}

void updateClock() {
  if (!g_hud->clockOn) {
    hud_show(g_scr->cloc, 0);
    return;
  }
  char16_t text[HUD_TEXT_SIZE];
  HUD_formatNumbers(text, HUD_CLOCK_FORMAT, g_hud->minutes, g_hud->seconds);
  hud_setText(g_scr->cloc, text);
  hud_show(g_scr->cloc, 1);
}

// The notice formats: a text shown as it is ("%s"), a find ("You have
// found %s") and a new move ("New move: %s").
enum : int32_t { kPlainFormat = 479, kFoundFormat = 480, kMoveFormat = 481 };

// The weapons' level-up notices.
const int32_t kLevelUpTexts[3] = {452, 453, 454};

// The bits gather in onSetPickup and wait here for the next update that runs with the HUD enabled
// and no modal screen, then are cleared so each notice comes once.
void showLevelUps() {
  for (int32_t i = 0; i < 3; ++i)
    if (g_hud->levelUpBits & (1u << i)) HUD_showMessage(kFoundFormat, kLevelUpTexts[i]);
  g_hud->levelUpBits = 0;
}

// --- handlers

int onEnable(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (!g_hud || g_hud->enabled) return 0;
  // A locked HUD refuses to be enabled; hiding again makes sure that nothing of it is left on the
  // screen.
  if (g_hud->locked) {
    HUD_hideAll();
    return 0;
  }
  // With a HUD setting other than -1 or 1 the request is dropped and the HUD stays disabled.
  if (IV_settings.hud != -1 && IV_settings.hud != 1) return 0;
  g_hud->enabled = 1;
  HUD_showAll();
  return 0;
}

int onDisable(MsgHandle, MsgHandlerHandle, MsgWord*) {
  // Ignored while locked, so a lock holds the enabled flag in both directions until HUD_UNLOCK.
  if (!g_hud || !g_hud->enabled || g_hud->locked) return 0;
  g_hud->enabled = 0;
  HUD_hideAll();
  return 0;
}

int onLock(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (g_hud) g_hud->locked = 1;
  return 0;
}
int onUnlock(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (g_hud) g_hud->locked = 0;
  return 0;
}

int onSetContext(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (!g_hud) return 0;
  const uint32_t bit = HUD_contextBit(MSG_argInt(args, 1));
  // Assigned, not added: a new context replaces the last one. When the lowest bit of the second
  // integer is clear, no context bit is set.
  g_hud->contextBits = (MSG_argInt(args, 2) & 1) ? bit : 0;
  return 0;
}

int onRemoveContext(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (g_hud) g_hud->contextBits = HUD_CONTEXT_NONE;
  return 0;
}

// The magic overlay's text, by magic kind 1 to 3.
const int32_t kMagicReadyTexts[3] = {102, 103, 104};

int onSetMagic(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (!g_hud) return 0;
  const int32_t kind = MSG_argInt(args, 1);
  // The old state is saved before it changes, so that the check below can tell a new magic from
  // the one already showing.
  g_hud->magicShownBefore = g_hud->magicShown;
  g_hud->magicKindBefore = g_hud->magicKind;
  if (kind == 0) {
    g_hud->magicShown = 0;
    g_hud->magicKind = 0;
    return 0;
  }
  if (kind < 1 || kind > 3) return 0;
  g_hud->magicShown = 1;
  g_hud->magicKind = kind;
  // The same magic set again gives neither sound nor help text.
  if (g_hud->magicShownBefore && g_hud->magicKindBefore == kind) return 0;
  // Kinds 1 to 3 use help bits 0x1, 0x2 and 0x4. The pickups use 0x8 and up in the same flags, so
  // a new help bit must avoid both.
  if (once(1u << (kind - 1))) {
    SCREEN_setObjectText(UI_findOverlay("magic"), UI_objectId("TEXT"), LANG_getString(kMagicReadyTexts[kind - 1]));
    UI_showOverlay("magic", nullptr, 0);
  }
  UI_playSound("ScreenForward");
  return 0;
}

// A notice: the format filled with the text, -1 the text whole.
struct Notice {
  int32_t format, text;
};
constexpr int32_t kWhole = -1;

void notice(const Notice& n) { HUD_showMessage(n.format, n.text); }
void noticeOnce(uint32_t bit, const Notice& n) {
  if (once(bit)) notice(n);
}

// The key pickups by value: the slot (1 to 3) and its icon, the once-only
// help bit and its notice.
struct KeyRow {
  int32_t slot, icon;
  uint32_t bit;
  Notice notice;
};
// Indexed by the pickup value: value 3 puts icon 2 into slot 1. Values 2, 3 and 5 share slot 1 and
// values 0 and 1 share slot 2, so a later key replaces the icon of an earlier one. The cases in
// onRemovePickup must name the same slots.
const KeyRow kKeys[6] = {
    {2, 1, 0x100, {kFoundFormat, 439}}, {2, 2, 0x200, {kPlainFormat, 443}},  {1, 1, 0x400, {kPlainFormat, 442}},
    {1, 2, 0x800, {kFoundFormat, 446}}, {3, 0, 0x1000, {kFoundFormat, 449}}, {1, 3, 0x2000, {kWhole, 451}},
};

void keyPickup(int32_t value) {
  if (value < 0 || value >= 6) return;
  const KeyRow& k = kKeys[value];
  if (k.slot == 1) g_hud->keySlot1 = 1, g_hud->keySlot1Icon = k.icon;
  if (k.slot == 2) g_hud->keySlot2 = 1, g_hud->keySlot2Icon = k.icon;
  if (k.slot == 3) g_hud->keySlot3 = 1;
  // The slot is filled at every pickup; only the notice is limited to the first time.
  noticeOnce(k.bit, k.notice);
}

// The weapon pickups' notices below level 2 and from it on.
const int32_t kWeaponLow[3] = {438, 444, 448}, kWeaponHigh[3] = {440, 447, 450};

void weaponPickup(int32_t value) {
  if (value < 1 || value > 3) return;
  const PlayerDataBlock* d = hud_playerData(hud_player(0));
  // Without player data the level counts as 0 and the low notice is used. Value 2 at weapon level
  // 2 gives string 447, at level 1 string 444.
  const int32_t level = d ? d->weaponLevels[value - 1] : 0;
  notice({kPlainFormat, level < 2 ? kWeaponLow[value - 1] : kWeaponHigh[value - 1]});
}

// The weapon pieces found, by weapon (keys 0 to 2) and value.
const int32_t kFound[3][5] = {{284, 283, 282, 290, 291}, {281, 285, 286, 292, 293}, {287, 288, 289, 294, 295}};

// The other pickups' notices by key and value range: shown at each pickup,
// or only the first time where a help bit is given.
struct PickupNotice {
  int32_t key, first, last;
  uint32_t onceBit;  // 0: every time
  Notice notice;
};
constexpr int32_t kAnyFirst = INT32_MIN, kAnyLast = INT32_MAX;
// The ranges of one key do not overlap, and they must stay so, because the search does not stop at
// a match and would show two notices. A value outside them, such as 5 for key 10, shows nothing.
const PickupNotice kPickupNotices[] = {
    {4, kAnyFirst, kAnyLast, 0x8, {kPlainFormat, 270}},   {5, kAnyFirst, kAnyLast, 0x10, {kPlainFormat, 271}},
    {6, kAnyFirst, kAnyLast, 0x20, {kPlainFormat, 274}},  {7, kAnyFirst, kAnyLast, 0x80, {kPlainFormat, 436}},
    {9, 0, 0, 0x4000, {kWhole, 437}},                      {9, 1, 1, 0x8000, {kMoveFormat, 297}},
    {10, 0, 0, 0, {kPlainFormat, 309}},                    {10, 1, 3, 0, {kPlainFormat, 308}},
    {10, 4, 4, 0, {kPlainFormat, 265}},                    {10, 7, 7, 0, {kPlainFormat, 296}},
};

int onSetPickup(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (!g_hud) return 0;
  // Played for each pickup message, also when no notice follows.
  UI_playSound("UpDown");
  const int32_t key = MSG_argInt(args, 1), value = MSG_argInt(args, 2);
  switch (key) {
    case 0:
    case 1:
    case 2:
      if (value >= 0 && value <= 4) notice({kFoundFormat, kFound[key][value]});
      break;
    case 3:
      if (value >= 1 && value <= 3) {
        // Value 1 sets bit 0 and so on. The notice is left to showLevelUps, so it comes with a
        // later update and not at once.
        g_hud->levelUpBits |= 1u << (value - 1);
        // Holds only until HUD_update next works the count out from the player's own magic.
        g_hud->magicCount = static_cast<float>(value);
      }
      break;
    case 8: keyPickup(value); break;
    case 12: weaponPickup(value); break;
    default:
      for (const PickupNotice& p : kPickupNotices) {
        if (p.key != key || value < p.first || value > p.last) continue;
        if (p.onceBit)
          noticeOnce(p.onceBit, p.notice);
        else
          notice(p.notice);
      }
      break;
  }
  return 0;
}

int onRemovePickup(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  // Only keys, pickup kind 8, are ever taken off the HUD.
  if (!g_hud || MSG_argInt(args, 1) != 8) return 0;
  switch (MSG_argInt(args, 2)) {
    case 0:
    case 1: g_hud->keySlot2 = 0; break;
    case 2:
    case 3:
    case 5: g_hud->keySlot1 = 0; break;
    case 4: g_hud->keySlot3 = 0; break;
    default: break;
  }
  return 0;
}

// The argument types each string's format must take, "d" for a number and "s" for a text. Strings
// 437 and 451 are shown whole, so they must take none.
const HudFormat kFormats[] = {{HUD_COUNTER_FORMAT, "dd"}, {HUD_CLOCK_FORMAT, "dd"}, {kPlainFormat, "s"},
                              {kFoundFormat, "s"},       {kMoveFormat, "s"},      {437, ""},
                              {451, ""}};

}  // namespace

const HudFormat* HUD_formats(int32_t* count) {
  if (count) *count = static_cast<int32_t>(sizeof kFormats / sizeof kFormats[0]);
  return kFormats;
}

HudState* HUD_state() { return g_hud; }
HudScreenState* HUD_screenState() { return g_scr; }

// Finds the player by class name in the game's entity list. With needGlobal set, the script global
// "player" must exist too, or the result is null.
EntityRec* hud_player(int needGlobal) {
  EntityList* game = nullptr;
  g_gameHooks.level.IV_getEntityLists(nullptr, &game);
  if (!game || (needGlobal && SE_findGlobal("player") < 0)) return nullptr;
  return ENTITY_findByName(game, nullptr, "PlayerClass");
}

PlayerDataBlock* hud_playerData(EntityRec* player) { return player ? PLAYER_data(player) : nullptr; }

// The highest owned magic decides: bit 8 gives 3, bit 4 gives 2 and bit 2 gives 1. Owned bits of
// 0xA therefore give 3, whether or not bit 4 is set.
float hud_magicCount(const PlayerDataBlock* d) {
  const uint32_t bits = d ? d->ownedMagic : 0;
  return (bits & 8) ? 3.0f : (bits & 4) ? 2.0f : (bits & 2) ? 1.0f : 0.0f;
}

UiObject* hud_find(const char (&id)[5]) { return findOn(g_scr ? g_scr->screen : g_hudScreen, id); }

void hud_show(UiObject* o, int show) {
  if (!o) return;
  if (show)
    UI_showObject(o);
  else
    UI_hideObject(o);
}

void hud_setText(UiObject* o, const char16_t* text) {
  // The text goes in as an argument, so a percent sign in it is not taken for a format. Objects of
  // another type are left alone.
  if (o && o->type == 1 && o->data && text) UI_setText(static_cast<UiTextData*>(o->data), u"%s", text);
}

void HUD_formatNumbers(char16_t* out, int32_t format, int32_t a, int32_t b) {
  STR_printfCheckedW(out, HUD_TEXT_SIZE, LANG_getString(format), "dd", a, b);
}

void HUD_formatText(char16_t* out, int32_t format, const char16_t* text) {
  STR_printfCheckedW(out, HUD_TEXT_SIZE, LANG_getString(format), "s", text);
}

void HUD_register() {
  UiScreen* s = UI_registerScreen("hud", HUD_enter, HUD_exit, HUD_update);
  if (!s) return;
  g_hudScreen = s;
  // The layout must be loaded before the binding calls, which look up its objects by id.
  UI_loadLayout(s, "$(UI)/newUI/Hud/hud.slf", 0);
  HUD_bindFightGauge(s);
  HUD_bindCounters(s);
  HUD_setCounterTexts();
}

void HUD_initMessages(UiScreen* hud) {
  // A second call changes nothing, so the messages and handlers are not registered twice.
  if (g_hud) return;
  g_hud = static_cast<HudState*>(MEM_alloc(sizeof(HudState), MEM_ZERO_FILL));
  if (!g_hud) return;
  for (const HudMessage& m : kMessages) MSG_declare(m.name, nullptr, m.signature, MSG_IMMEDIATE);
  int32_t n = 0;
  for (const HudMessage& m : kMessages)
    if (m.handler) g_hud->handlers[n++] = MSG_addHandler(m.handler, m.name, 0);
  g_hud->effects = UI_loadEffects("$(UI)/newUI/PEA/HUD.pea");
  for (int32_t i = 0; i < HUD_EFFECTS; ++i) {
    UiObject* o = UI_createObject(UI_objectId(kEffectIds[i]));
    if (!o) continue;
    if (!UI_createEffect(o, g_hud->effects, kEffectSystems[i], 50)) {
      // Not yet on a screen, so it is freed here; its place in effectObjects stays null, which the
      // shutdown skips.
      ui_freeObject(o);
      continue;
    }
    if (hud) UI_addObject(hud, o, 0);
    g_hud->effectObjects[i] = o;
    if (i >= HUD_EFFECT_HERC) {
      UI_setObjectPos(o, 474.0f, 411.0f);
      // The object and its effect each hold a position, so both are set.
      UI_setEffectPos(o, 474.0f, 411.0f, 0.0f);
    }
  }
  g_hud->messageScreen = UI_registerOverlay("hudmessage", &g_messageDesc);
  SCREEN_setObjectText(g_hud->messageScreen, UI_objectId("TEXT"), LANG_getString(kMessageText));
  g_hud->enabled = 1;
  g_hud->locked = 0;
}

void HUD_shutdown() {
  if (!g_hud) return;
  if (g_hud->enabled && !g_hud->locked) HUD_hideAll();
  // Handlers go before their messages are undeclared and before the record they write to is freed.
  for (void*& h : g_hud->handlers) {
    if (h) MSG_removeHandle(static_cast<MsgHandlerHandle>(h));
    h = nullptr;
  }
  for (const HudMessage& m : kMessages) MSG_undeclare(m.name);
  // The effect objects and their effect are the HUD's own: they go before
  // the record, their copies while the engine is there.
  for (UiObject*& o : g_hud->effectObjects) {
    if (!o) continue;
    if (o->owner) UI_removeObject(o->owner, o);
    ui_freeObject(o);
    o = nullptr;
  }
  if (g_hud->effects) HX_PE_groupFree(ui_effectEngine(), g_hud->effects);
  HUD_clearCounters();
  HUD_unbindFightGauge();
  MEM_free(g_hud);
  g_hud = nullptr;
}

void HUD_enter(UiScreen* screen) {
  // A screen entered twice without an exit closes the old record first, so that its interpolators
  // stop and its memory is freed.
  if (g_scr) HUD_exit(g_scr->screen);
  g_scr = static_cast<HudScreenState*>(MEM_alloc(sizeof(HudScreenState), MEM_ZERO_FILL));
  if (!g_scr) return;
  g_scr->screen = screen;
  // An id the layout lacks leaves null here, which hud_show and hud_setText accept.
  g_scr->magi = findOn(screen, "MAGI");
  g_scr->herc = findOn(screen, "HERC");
  g_scr->plut = findOn(screen, "PLUT");
  g_scr->jove = findOn(screen, "JOVE");
  g_scr->pic1 = findOn(screen, "PIC1");
  g_scr->pic2 = findOn(screen, "PIC2");
  g_scr->pic3 = findOn(screen, "PIC3");
  g_scr->h2ov = findOn(screen, "H2OV");
  g_scr->h3ov = findOn(screen, "H3OV");
  g_scr->blod = findOn(screen, "BLOD");
  g_scr->cloc = findOn(screen, "CLOC");
  g_scr->rec1 = findOn(screen, "REC1");
  g_scr->rec2 = findOn(screen, "REC2");
  HUD_findIcons();
  HUD_makeRings();
  // The slide curve: in, stay, out.
  if ((g_scr->slideCurve = HX_interpTableCreate(7))) {
    const float curve[7] = {0, 1, 1, 1, 1, 1, 0};
    for (int32_t i = 0; i < 7; ++i) g_scr->slideCurve->entries[i] = curve[i];
  }
  HUD_bindCounters(screen);
  // Whatever was enabled or disabled while no screen was up takes effect here. Without the state
  // record the HUD starts hidden.
  if (g_hud && g_hud->enabled)
    showBranch();
  else
    hideBranch();
  HUD_hideCounters();
}

void HUD_exit(UiScreen*) {
  if (!g_scr) return;
  HUD_stopPulses();
  // The slide interpolator writes into the screen record and reads the curve, so it stops before
  // both are freed.
  HX_interpStop(&g_scr->slide);
  HX_interpTableFree(g_scr->slideCurve);
  MEM_free(g_scr);
  g_scr = nullptr;
}

void HUD_showAll() {
  // Without an entered screen there is nothing to show; the handler has already set the enabled
  // flag, and HUD_enter reads it.
  if (!g_scr) return;
  showBranch();
  HUD_hideCounters();
}

void HUD_hideAll() {
  if (!g_scr) return;
  hideBranch();
  HUD_hideCounters();
}

void HUD_refresh() {
  HUD_updateRings();
  HUD_updateContextIcon();
  HUD_updateMagicIcon();
  HUD_updateKeySlots();
  // The reset clears the markers and marks of the former level; the refresh then shows the tape
  // with its fill at the new value, and the next update places the rest.
  HUD_resetFightGauge();
  HUD_refreshFightGauge();
}

void HUD_update(UiScreen*, int32_t modal) {
  // A modal screen freezes the whole HUD, the gauge's easing and waiting level-up notices
  // included.
  if (modal || !g_scr) return;
  if (g_hud && g_hud->enabled) {
    // When no player is found, the last count stays.
    if (EntityRec* player = hud_player(0)) g_hud->magicCount = hud_magicCount(hud_playerData(player));
    HUD_updateContextIcon();
    HUD_updateMagicIcon();
    HUD_updateKeySlots();
    HUD_updateRings();
    updateClock();
    HUD_updateCounters();
    HUD_applyPulses();
    showLevelUps();
  }
  // Outside the enabled check, so that the gauge can also hide itself while the HUD is off.
  HUD_updateFightGauge();
}

void HUD_showMessage(int32_t format, int32_t text) {
  if (!g_hud) return;
  char16_t out[HUD_TEXT_SIZE];
  // A whole text has no format string around it, so it is printed itself with an empty argument
  // list; it must not contain placeholders.
  if (format == kWhole)
    STR_printfCheckedW(out, HUD_TEXT_SIZE, LANG_getString(text), "");
  else
    HUD_formatText(out, format, LANG_getString(text));
  SCREEN_setObjectText(g_hud->messageScreen, UI_objectId("TEXT"), out);
  UI_showOverlay("hudmessage", nullptr, 0);
}

void HUD_setChalTime(float seconds) {
  if (!g_hud) return;
  // Negative, huge and not-a-number times show the nearest end of 0..99:59.
  const float s = seconds > 0.0f ? (seconds < kChalMaxSeconds ? seconds : kChalMaxSeconds) : 0.0f;
  // Whole minutes, then the rest cut down to whole seconds: 125.7 gives 2 and 5, and the upper
  // limit of 5999 gives 99 and 59.
  g_hud->minutes = static_cast<int32_t>(s / 60.0f);
  g_hud->seconds = static_cast<int32_t>(s - 60.0f * static_cast<float>(g_hud->minutes));
}

void HUD_showChalTimer(int32_t on) {
  if (g_hud) g_hud->clockOn = on;
}

void HUD_refreshPlayerLevel(EntityRec* player) {
  if (!g_hud) return;
  g_hud->magicCount = hud_magicCount(hud_playerData(player));
  // The count is kept even without a screen, but the refresh needs the screen record.
  if (g_scr) HUD_refresh();
}

void HUD_updateHoldTimer() {
  const uint32_t held = UTIL_activePadHeld();
  // Both masks must be set and both held. Letting go of either puts the timer back to two seconds,
  // so only an unbroken hold reaches 0, where it stays until release.
  if (g_hold.a && g_hold.b && (held & g_hold.a) && (held & g_hold.b)) {
    g_hold.value -= SYS_frameTiming.frameTime;
    if (g_hold.value < 0.0f) g_hold.value = 0.0f;
  } else {
    g_hold.value = kHoldSeconds;
  }
}

void HUD_holdTimerSetButtons(uint32_t a, uint32_t b) {
  g_hold.a = a;
  g_hold.b = b;
  // New buttons begin a full hold, even if the timer had already run down.
  g_hold.value = kHoldSeconds;
}

float HUD_holdTimerValue() { return g_hold.value; }

// Some ids come more than once, such as 437, which is both a format entry and a pickup text, so
// visit must put up with repeats. kWhole is no string id and is left out. A new notice table must
// be added here to be covered.
void HUD_noticeStringIds(void (*visit)(int32_t id, void* user), void* user) {
  for (const HudFormat& f : kFormats) visit(f.id, user);
  for (const PickupNotice& p : kPickupNotices) {
    if (p.notice.format != kWhole) visit(p.notice.format, user);
    visit(p.notice.text, user);
  }
  for (int32_t id : kMagicReadyTexts) visit(id, user);
  visit(kMessageText, user);
  for (const KeyRow& k : kKeys) {
    if (k.notice.format != kWhole) visit(k.notice.format, user);
    visit(k.notice.text, user);
  }
  for (const auto& weapon : kFound)
    for (int32_t id : weapon) visit(id, user);
  for (int32_t id : kWeaponLow) visit(id, user);
  for (int32_t id : kWeaponHigh) visit(id, user);
  for (int32_t id : kLevelUpTexts) visit(id, user);
}
