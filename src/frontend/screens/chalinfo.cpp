/*
 * Builds the challenge briefing from a layout plus objects made at run time, and animates its
 * models while it is up. Entering resets the shared state g_info, finds or makes the rows and then
 * calls the registered text function; the SetTitle and Add functions do nothing while
 * g_info.screen is null. Models are added at provisional positions, and the first update that is
 * not modal sets them out in one centred row. Later updates take the menu input, move enemies on
 * to their idle animation and turn the group models. Leaving frees the styles and clears the
 * screen pointer.
 */
#include "frontend/screens/chalinfo.h"

#include "enemies/core/enemy.h"
#include "frontend/screens/ingame.h"
#include "frontend/screens/overlays.h"
#include "frontend/util/util.h"
#include "game/main/gamestate.h"
#include "game/player/actions.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/helpers/helper.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/core/str.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/objects/modelobj.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"

namespace {

enum { kStyles = 3, kGlows = 3, kTextChars = 512, kLabelChars = 256 };
enum { kLeftSmall, kCentreSmall, kCentreLarge };

constexpr float kTiltX = 1.8849558f;      // 108 degrees
constexpr float kEnemyTurnZ = 0.31415927f;  // 18 degrees
constexpr float kModelScale = 35.0f;
// In normalised units, where the screen's width runs from -1 to 1: 0.32 x 320 puts neighbouring
// models 102.4 layout units apart.
constexpr float kSpacing = 0.32f;
constexpr float kGroupTurnRate = 0.62831855f;  // 36 degrees a second
constexpr float kTwoPi = 6.2831855f;

const UiObjectId kAttack = UI_objectId("attk");
const UiObjectId kIdle = UI_objectId("idle");

// A row of the briefing's objects: a layout object of the id, or (id 0) a
// text object made from the row.
struct ChalInfoRow {
  UiObjectId id;
  int32_t string;
  float x, y;
  int32_t style;
  int32_t shownAtStart;
};
// Indices into both kRows and g_info.rows, so the order must match the table. The three line rows
// must stay consecutive, because SCREEN_chalInfoAddLine reaches them as kRowLine1 plus the line
// count.
enum { kRowName, kRowBreak, kRowKill, kRowLine1, kRowLine2, kRowLine3, kRowModTitle, kRowModText };
const ChalInfoRow kRows[CHALINFO_ROWS] = {
    {UI_objectId("NAME"), 0, 0, 0, 0, 1},
    {UI_objectId("BREA"), 0, 0, 0, 0, 0},
    {UI_objectId("KILL"), 0, 0, 0, 0, 0},
    {UI_objectId("OBJE"), 0, 0, 0, 0, 0},
    {0, 320, -0.4f, -0.17f, kLeftSmall, 0},
    {0, 320, -0.4f, -0.24f, kLeftSmall, 0},
    {UI_objectId("RETI"), 0, 0, 0, 0, 0},
    {UI_objectId("REST"), 0, 0, 0, 0, 0},
};
const UiObjectId kGlowIds[kGlows] = {UI_objectId("GLO1"), UI_objectId("GLO2"), UI_objectId("GLO3")};

struct ChalInfoState {
  UiScreen* screen;  // while the briefing is current
  TextStyle* styles[kStyles];
  int32_t enemies, groups, lines, modifiers;
  int32_t laidOut;
  UiObject* enemyModels[CHALINFO_MAX_ENEMIES];
  UiObject* groupModels[CHALINFO_MAX_GROUP_MODELS];
  // The animation tables of the enemy models (the models keep pointers).
  UiModelAnim anims[CHALINFO_MAX_ENEMIES][2];
  // Parallel to groupModels: entry i is the breakable type shown by model i, and only the first
  // `groups` entries count.
  int32_t typesShown[CHALINFO_MAX_GROUP_MODELS];
  UiObject* glows[kGlows];
  float centreX, centreY;  // of 'GLO2', in normalised units
  UiObject* rows[CHALINFO_ROWS];
  char16_t modifierText[kTextChars];
};
ChalInfoState g_info;
// Set by the challenge code before the screen is entered; kept over the
// clearing on entering.
void (*g_textFn)() = nullptr;

void walkGroup(EntityRec* group, int (*fn)(EntityRec*, void*), void* user) { HELPER_groupForEach(group, fn, user); }
int32_t breakableTypeOf(EntityRec* member) {
  if (GAMENT_kind(member) != GAMENT_KIND_BREAKABLE) return -1;
  const BreakableType* type = BRK_boundType(member);
  return type ? type->index : -1;
}
const ChalInfoOps kGameOps = {walkGroup, breakableTypeOf};
ChalInfoOps g_ops = kGameOps;

// Sets up the current text style and returns a heap copy of it, which g_info.styles owns until
// freeStyles. The current style is left changed, so makeStyles has to save and restore it around
// the calls.
TextStyle* makeStyle(int32_t justify, float scale) {
  TEXT_initStates();
  TEXT_setColour(1.0f, 1.0f, 1.0f, 1.0f);
  TEXT_setJustify(justify);
  TEXT_setScale(scale);
  return TEXT_copyStyle();
}

// The three styles, made without changing the current text style.
void makeStyles() {
  const TextStyle saved = *TEXT_getStyle();
  g_info.styles[kLeftSmall] = makeStyle(TEXT_JUSTIFY_LEFT, 0.5f);
  g_info.styles[kCentreSmall] = makeStyle(TEXT_JUSTIFY_CENTRE, 0.5f);
  g_info.styles[kCentreLarge] = makeStyle(TEXT_JUSTIFY_CENTRE, 0.9f);
  TEXT_setStyle(&saved);
}

// Runs on entering as well as on leaving. Nulling each pointer keeps the second run from freeing
// the same style again.
void freeStyles() {
  for (TextStyle*& s : g_info.styles) {
    MEM_free(s);
    s = nullptr;
  }
}

void buildRows(UiScreen* screen) {
  for (int32_t i = 0; i < CHALINFO_ROWS; ++i) {
    const ChalInfoRow& row = kRows[i];
    UiObject* o = nullptr;
    if (row.id) {
      o = UI_findObject(row.id, screen);
    } else if ((o = UI_createObject(CHALINFO_TEXT_ID + static_cast<uint32_t>(i)))) {
      // Turns normalised coordinates, with y upwards, into layout units on a 640 x 480 screen with
      // y downwards: x -0.4 gives 0.6 x 320 = 192, and y -0.17 gives 1.17 x 240 = 280.8.
      UI_createText(o, (row.x + 1.0f) * 320.0f, (1.0f - row.y) * 240.0f, g_info.styles[row.style], u"%s",
                    LANG_getString(row.string));
      UI_addObject(screen, o, 1);
    }
    g_info.rows[i] = o;
    UI_setObjectVisible(o, row.shownAtStart);
  }
}

void setRowText(int32_t row, const char16_t* text) { SCREEN_setText(g_info.rows[row], text); }

// Object type 0 is a shape; a null object, another type or a shape without data counts as width 0,
// so the glow sums need no checks of their own.
float shapeWidth(const UiObject* o) {
  return o && o->type == 0 && o->data ? UI_getShapeWidth(static_cast<const UiShapeData*>(o->data)) : 0.0f;
}
float shapeHeight(const UiObject* o) {
  return o && o->type == 0 && o->data ? UI_getShapeHeight(static_cast<const UiShapeData*>(o->data)) : 0.0f;
}

// Hides the glows until placeModel shows those that get a model, and takes the centre of the model
// row from the second one: its horizontal middle and its lower edge. A 64 wide glow at x 288 gives
// (288 + 32) / 320 - 1 = 0, the middle of the screen. Without that glow both centre values stay 0.
void findGlows(UiScreen* screen) {
  for (int32_t i = 0; i < kGlows; ++i) {
    g_info.glows[i] = UI_findObject(kGlowIds[i], screen);
    UI_hideObject(g_info.glows[i]);
  }
  const UiObject* centre = g_info.glows[1];
  if (!centre) return;
  g_info.centreX = (centre->x + shapeWidth(centre) / 2.0f) / 320.0f - 1.0f;
  g_info.centreY = 1.0f - (centre->y + shapeHeight(centre)) / 240.0f;
}

// The x of the next model as it is added; the first update lays them out.
float nextModelX() {
  return (static_cast<float>(g_info.groups + g_info.enemies) * kSpacing - 0.5f + 1.0f) * 320.0f;
}

// A model object on the briefing, or none when its model does not load: a
// model without an instance is never listed.
UiObject* addModel(UiObjectId id, const char* model, const char* anim, float turnZ, float y, float z) {
  // Tilts, turns and scales the model, then writes the position into row 3 of the finished matrix,
  // so that the position itself is neither rotated nor scaled. The object is added to the screen
  // before the load is checked, and removed again when there is no instance.
  UiObject* o = UI_createObject(id);
  if (!o) return nullptr;
  MTX m, turned;
  MTX_identity(&m);
  MTX_rotateX(&m, kTiltX, &turned);
  MTX_rotateZ(&turned, turnZ, &m);
  MTX_scaleUniform(&m, kModelScale, &turned);
  turned.m[3][0] = nextModelX();
  turned.m[3][1] = y;
  turned.m[3][2] = z;
  const UiModelData* data = UI_createModel(o, model, anim, &turned);
  UI_addObject(g_info.screen, o, 1);
  if (data && data->instance) return o;
  UI_removeObject(g_info.screen, o);
  return nullptr;
}

UiModelData* modelOf(UiObject* o) { return static_cast<UiModelData*>(o->data); }

// Carried through one group's walk: the type of the last breakable member seen, and whether any
// model was added.
struct GroupWalk {
  int32_t previousType;
  int32_t added;
};

bool typeListed(int32_t type) {
  for (int32_t i = 0; i < g_info.groups; ++i)
    if (g_info.typesShown[i] == type) return true;
  return false;
}

// Adds a model for a member whose type is not shown yet. For members of types 4, 4, 7, 4 the first
// and third add models, the second equals the previous type and the last is found by typeListed.
// Each path returns 1, also when the list is full or the model fails to load. A failed type is not
// recorded, so it can be tried again once another type has come between.
int addGroupMember(EntityRec* member, void* user) {
  auto& walk = *static_cast<GroupWalk*>(user);
  const int32_t type = g_ops.breakableType(member);
  if (type < 0) return 1;
  const int32_t previous = walk.previousType;
  walk.previousType = type;
  if (type == previous || typeListed(type) || g_info.groups >= CHALINFO_MAX_GROUP_MODELS) return 1;
  char label[kLabelChars];
  BRK_getTypeLabel(label, kLabelChars, type);
  const float turn = RAND_unit() * kTwoPi;
  // The id uses the count before it is raised, so ids number on from CHALINFO_GROUP_ID. The 0.05
  // puts group models 12 layout units higher than enemy models, and the random turn gives each its
  // own starting angle.
  UiObject* o = addModel(CHALINFO_GROUP_ID + static_cast<uint32_t>(g_info.groups), label, nullptr, turn,
                         240.0f - (g_info.centreY + 0.05f) * 240.0f, 10.0f);
  if (!o) return 1;
  g_info.typesShown[g_info.groups] = type;
  g_info.groupModels[g_info.groups++] = o;
  walk.added = 1;
  return 1;
}

// `index` counts across enemies and groups together. Only the first three models have a glow to go
// with them; it is centred under the model by its width and shown here, keeping its own y.
void placeModel(UiObject* model, int32_t index, float x) {
  const float at = (x + 1.0f) * 320.0f;
  MTX* m = UI_getModelMatrix(modelOf(model));
  m->m[3][0] = at;
  UI_setModelMatrix(modelOf(model), m);
  if (index >= kGlows || !g_info.glows[index]) return;
  UiObject* glow = g_info.glows[index];
  UI_setObjectPos(glow, at - shapeWidth(glow) / 2.0f, glow->y);
  UI_showObject(glow);
}

void layOut(UiScreen* screen) {
  // Starts half the row's width left of the centre. With centreX 0, three models stand at -0.32, 0
  // and 0.32, and two at -0.16 and 0.16. Enemies come first, then groups.
  float x = g_info.centreX - static_cast<float>(g_info.enemies + g_info.groups - 1) * (kSpacing / 2.0f);
  int32_t index = 0;
  for (int32_t i = 0; i < g_info.enemies; ++i, x += kSpacing) placeModel(g_info.enemyModels[i], index++, x);
  for (int32_t i = 0; i < g_info.groups; ++i, x += kSpacing) placeModel(g_info.groupModels[i], index++, x);
  if (!g_info.modifiers) {
    SCREEN_hideObject(screen, UI_objectId("BBRE"));
    SCREEN_hideObject(screen, UI_objectId("BXRE"));
  }
  g_info.laidOut = 1;
}

void setModelsVisible(int32_t visible) {
  for (int32_t i = 0; i < g_info.enemies; ++i) UI_setObjectVisible(g_info.enemyModels[i], visible);
  for (int32_t i = 0; i < g_info.groups; ++i) UI_setObjectVisible(g_info.groupModels[i], visible);
}

}  // namespace

void SCREEN_setChalInfoOps(const ChalInfoOps* ops) {
  // The table is copied, so the caller's need not outlive the call; HOOK_fill then puts the real
  // call into each empty slot.
  g_ops = ops ? *ops : kGameOps;
  HOOK_fill(g_ops, kGameOps);
}
const ChalInfoOps* SCREEN_chalInfoOps() { return &g_ops; }

void SCREEN_setChalInfoTextFn(void (*fn)()) { g_textFn = fn; }

// The order matters: the old styles are freed before g_info is cleared, which would lose their
// pointers. The layout is loaded before rows and glows are looked up in it, and the styles exist
// before the text rows use them. The text function comes after findGlows, since addModel's callers
// place models by centreY.
void SCREEN_chalInfoEnter(UiScreen* screen) {
  IV_mainState.frozen = 1;
  freeStyles();
  g_info = ChalInfoState();
  g_info.screen = screen;
  UI_loadLayout(screen, "$(UI)/newUI/layouts/challenge.slf", 1);
  makeStyles();
  buildRows(screen);
  findGlows(screen);
  if (g_textFn) g_textFn();
  SCREEN_inGameMenuUp();
  UI_setLightColour(1.0f, 0.97f, 0.93f);
  UTIL_setupMessageBox(screen, 0);
}

void SCREEN_chalInfoSetTitle(int32_t stringId, int32_t number) {
  const char16_t* text = LANG_getString(stringId);
  if (!g_info.screen || !text) return;
  char16_t title[kTextChars];
  STR_printfCheckedW(title, kTextChars, text, "d", number);
  setRowText(kRowName, title);
}

// Looks up the model and both animations before creating anything, so a type lacking one of them
// leaves no object, no count and no 'KILL' row. The variant row's `text` field goes in as
// addModel's animation argument.
void SCREEN_chalInfoAddEnemy(int32_t type, int32_t look) {
  if (!g_info.screen || g_info.enemies >= CHALINFO_MAX_ENEMIES) return;
  const char* className = ENEMY_classNameFromType(type);
  const EnemyVariantRow* row = className ? ENEMY_typeVariant(className, look) : nullptr;
  const char* attack = className ? ENEMY_typeAttackAnimPath(className) : nullptr;
  const char* idle = className ? ENEMY_typeIdleAnimPath(className) : nullptr;
  if (!row || !row->model || !attack || !*attack || !idle || !*idle) return;
  const int32_t n = g_info.enemies;
  UiObject* o = addModel(CHALINFO_ENEMY_ID + static_cast<uint32_t>(n), row->model, row->text, kEnemyTurnZ,
                         240.0f - g_info.centreY * 240.0f, -10.0f);
  if (!o) return;
  // The table lives in g_info at the model's own index because the model keeps pointers into it; a
  // local array would be gone after this call.
  UiModelAnim* anims = g_info.anims[n];
  anims[0].id = static_cast<int32_t>(kAttack);
  STR_copyN(anims[0].name, attack, UI_MODEL_ANIM_NAME);
  anims[1].id = static_cast<int32_t>(kIdle);
  STR_copyN(anims[1].name, idle, UI_MODEL_ANIM_NAME);
  UI_setModelAnims(o, anims, 2);
  UI_playModelAnim(modelOf(o), static_cast<int32_t>(kAttack), 0);
  g_info.enemyModels[g_info.enemies++] = o;
  UI_showObject(g_info.rows[kRowKill]);
}

void SCREEN_chalInfoAddGroup(EntityRec* group) {
  if (!g_info.screen || !group) return;
  // Starts from -1, which no listed type equals, since addGroupMember turns negative types away
  // first. Types are compared with those of earlier groups too, so two groups sharing a type show
  // it once.
  GroupWalk walk = {-1, 0};
  g_ops.forEachMember(group, addGroupMember, &walk);
  if (walk.added) UI_showObject(g_info.rows[kRowBreak]);
}

void SCREEN_chalInfoAddLine(const char16_t* text) {
  if (!g_info.screen || !text || g_info.lines >= CHALINFO_MAX_LINES) return;
  const int32_t row = kRowLine1 + g_info.lines++;
  UI_showObject(g_info.rows[row]);
  setRowText(row, text);
}

void SCREEN_chalInfoAddModifier(const char16_t* text) {
  if (!g_info.screen || !text || g_info.modifiers >= CHALINFO_MAX_MODIFIERS) return;
  UI_showObject(g_info.rows[kRowModText]);
  UI_showObject(g_info.rows[kRowModTitle]);
  // The text is an argument of a fixed format, never a format itself.
  char16_t* out = g_info.modifierText;
  // Appends behind what is already there, with only the remaining room as the limit. The old count
  // picks the format: "A" is written alone, then "B" makes the text "A, B".
  const int32_t used = STR_lenW(out);
  STR_printfWN(out + used, kTextChars - used, g_info.modifiers++ ? u", %s" : u"%s", text);
  setRowText(kRowModText, out);
}

// Under a modal box the models are hidden and the input, layout and animation steps are skipped.
// Layout waits for the first normal update because only then is the number of models known.
void SCREEN_chalInfoUpdate(UiScreen* screen, int32_t modal) {
  if (modal) {
    setModelsVisible(0);
    return;
  }
  if (!g_info.laidOut) layOut(screen);
  if (UI_menuInput(0)) {
    UI_playSound("Select");
    UI_gotoScreen("hud");
  }
  for (int32_t i = 0; i < g_info.enemies; ++i) {
    UiModelData* m = modelOf(g_info.enemyModels[i]);
    // Applies to the idle animation as well as the attack: each time one is ending, idle starts
    // again, which makes it loop.
    if (UI_isModelAnimEnding(m)) UI_playModelAnim(m, static_cast<int32_t>(kIdle), 0);
  }
  setModelsVisible(1);
  // Scaled by the frame time, so the speed does not depend on the frame rate: a frame of 1/60
  // second turns the models 0.6 degrees. The result is written back, so the turns add up.
  const float turn = kGroupTurnRate * SYS_frameTiming.frameTime;
  for (int32_t i = 0; i < g_info.groups; ++i) {
    UiModelData* m = modelOf(g_info.groupModels[i]);
    MTX turned;
    MTX_rotateZ(UI_getModelMatrix(m), turn, &turned);
    UI_setModelMatrix(m, &turned);
  }
}

void SCREEN_chalInfoExit(UiScreen*) {
  SCREEN_inGameMenuDown();
  PLAYER_ignoreNextInput();
  freeStyles();
  // The models and text objects go with the screen's temporary objects.
  g_info.screen = nullptr;
  MSG_send("HUD_ENABLE");
}

UiScreen* SCREEN_registerChalInfo() {
  return UI_registerScreen("CHALINFO", SCREEN_chalInfoEnter, SCREEN_chalInfoExit, SCREEN_chalInfoUpdate);
}

// Rows without a string of their own hold 0 and are left out. An id used by two rows, such as 320,
// is visited twice.
void SCREEN_chalInfoStringIds(void (*visit)(int32_t id, void* user), void* user) {
  for (const ChalInfoRow& row : kRows)
    if (row.string > 0) visit(row.string, user);
}
