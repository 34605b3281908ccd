// The HUD: the interface screen "hud" that is current while a level is
// played. It shows the health ring and the three magic rings, the fight
// gauge strip, the current context action's icon, the magic kind icon, three
// key-item slots, a sliding column of eight counters, the challenge clock,
// particle effects for health and magic, and short timed notices when
// pickups are collected. Gameplay drives it through immediate named messages
// and a few direct setters; every frame the screen's update reads the
// player's data and brings the display up to date. Main thread only.
#pragma once
#include <cstdint>

#include "ui/core/uiobject.h"

struct EntityRec;
struct HxPeGroup;
struct InterpolatorTable;
struct PlayerDataBlock;
struct UiScreen;

enum : uint32_t {
  HUD_CONTEXT_NONE = 0x80000u,  // context bits: no context
};

enum : int32_t {
  HUD_EFFECT_HEALTH_GAIN = 0,  // 'PHUP'
  HUD_EFFECT_HEALTH_LOSS = 1,  // 'PHDN'
  HUD_EFFECT_BLOOD = 2,        // 'PBLD'
  HUD_EFFECT_HERC = 3,         // 'PHER'
  HUD_EFFECT_PLUTO = 4,        // 'PPLU'
  HUD_EFFECT_JOVE = 5,         // 'PJOV'
  HUD_EFFECTS = 6,
  HUD_MESSAGES = 11,
  HUD_HANDLERS = 10,
  HUD_RINGS = 6,
  HUD_TEXT_SIZE = 256,  // UTF-16 units of a formatted HUD text
  HUD_CONTEXT_ICONS = 11,
  HUD_KEY_ICONS = 9,
};

// The number formats of the HUD's texts (string ids): a count and its
// maximum ("%d/%d"), the challenge clock ("%d:%02d").
enum : int32_t { HUD_COUNTER_FORMAT = 156, HUD_CLOCK_FORMAT = 579 };

// The HUD's record, made at init stage 8 and kept until HUD_shutdown.
struct HudState {
  HxPeGroup* effects;                // "HUD.pea"
  UiObject* effectObjects[HUD_EFFECTS];
  void* handlers[HUD_HANDLERS];      // MsgHandlerHandle of each handler
  int32_t magicShown, magicShownBefore;
  int32_t magicKind, magicKindBefore;
  uint32_t contextBits;
  uint32_t levelUpBits;              // 1, 2, 4: the notice of magic count 1, 2, 3
  int32_t enabled;
  int32_t locked;
  uint32_t healthUnits;
  float magicCount;                  // 0, 1, 2 or 3
  float healthFill, healthFillBefore;
  float magicFill, magicFillBefore;
  int32_t clockOn, minutes, seconds;
  int32_t keySlot1, keySlot2, keySlot3;
  int32_t keySlot1Icon, keySlot2Icon;
  UiScreen* messageScreen;           // the overlay "hudmessage"
};

// The ring objects, in table order.
enum : int32_t { HUD_RING_HB11, HUD_RING_CH11, HUD_RING_DB12, HUD_RING_BRB1, HUD_RING_BRB2, HUD_RING_BRB3 };

// The screen's record while "hud" is current.
struct HudScreenState {
  UiScreen* screen;
  UiObject *magi, *herc, *plut, *jove;
  UiObject *pic1, *pic2, *pic3;
  UiObject *h2ov, *h3ov;
  UiObject *blod, *cloc;
  UiObject* rings[HUD_RINGS];
  float slide;
  int32_t labelBaseX, valueBaseX;
  InterpolatorTable* slideCurve;
  // Found once on entering, as every frame hides them.
  UiObject* contextIcons[HUD_CONTEXT_ICONS];
  UiObject* keyIcons[HUD_KEY_ICONS];  // 'PIC1'..'PIC3', then the six icons
  UiObject *rec1, *rec2;
};

// Screen registration: "hud" with its layout, the fight gauge bound, the
// counter texts at (0, maximum).
void HUD_register();
// Init stage 8: the record, the messages, the effects and "hudmessage".
void HUD_initMessages(UiScreen* hud);
// Hides the HUD when shown, removes the handlers and messages, clears the
// counters and frees the record.
void HUD_shutdown();

void HUD_enter(UiScreen* screen);
void HUD_exit(UiScreen* screen);
void HUD_update(UiScreen* screen, int32_t modal);
void HUD_showAll();
void HUD_hideAll();
// Rings, context icon, magic icon, key slots, fight gauge reset and refresh.
void HUD_refresh();
// Shows a notice in "hudmessage": `format` (a string id) filled with the
// text of `text`; a format of -1 shows the text whole.
void HUD_showMessage(int32_t format, int32_t text);

// Direct setters.
void HUD_setChalTime(float seconds);
void HUD_showChalTimer(int32_t on);
void HUD_refreshPlayerLevel(EntityRec* player);

// The hold timer: runs down by the frame time while both buttons of its pair
// are held on the active pad and is 2 seconds otherwise; it stops at 0.
void HUD_updateHoldTimer();
// The pair; 0 for either leaves the timer at 2.
void HUD_holdTimerSetButtons(uint32_t a, uint32_t b);
float HUD_holdTimerValue();

// The record and the screen record, null when not made.
HudState* HUD_state();
HudScreenState* HUD_screenState();

// String-table texts used as formats are filled only when their
// conversions are the ones the call supplies; any other text is shown as
// written. Each writes at most HUD_TEXT_SIZE units, terminated.
// Two numbers ("%d/%d", "%d:%02d").
void HUD_formatNumbers(char16_t* out, int32_t format, int32_t a, int32_t b);
// One text ("You have found %s").
void HUD_formatText(char16_t* out, int32_t format, const char16_t* text);

// The string-table texts the HUD fills, each with the conversions its
// calls supply ("" for texts shown whole); `count` receives the number.
struct HudFormat {
  int32_t id;
  const char* conversions;
};
const HudFormat* HUD_formats(int32_t* count);

// Shared inside the HUD.
// The player entity of the game-entity list, null without one. With
// `needGlobal` the scripted-event global "player" must exist too.
EntityRec* hud_player(int needGlobal);
PlayerDataBlock* hud_playerData(EntityRec* player);
// Magic count from the player's magic bits (bit 8, 4, 2: 3, 2, 1).
float hud_magicCount(const PlayerDataBlock* d);
UiObject* hud_find(const char (&id)[5]);
void hud_show(UiObject* o, int show);
// The object's text (type 1) becomes `text`.
void hud_setText(UiObject* o, const char16_t* text);

// Calls visit with every string id the HUD shows (its formats, the notices
// of its pickup, key, weapon and level-up tables, the magic overlay's and
// the message overlay's texts), for the check that each language has them
// all.
void HUD_noticeStringIds(void (*visit)(int32_t id, void* user), void* user);
