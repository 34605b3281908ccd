/*
 * Lets scripts build banners and banner instances step by step. Setters write into one of two
 * shared definitions, and getters read back from there, not from banners already made. For a
 * banner the last step is its texture, which creates it; for an instance the texture is just
 * another field, and naming the parent banner is what creates it. A successful creation zeroes the
 * definition for the next one, so the other values have to be set before that step. Registration
 * offers these functions to scripts as two libraries and sends the banner handlers to the message
 * hooks.
 */
#include "fx/scriptlib/bannerfx.h"

#include <cstdint>
#include <cstring>

#include "fx/sfx/banners.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "world/loc/location.h"

namespace {

// Banners made from scripts have this many nodes and edge samples.
constexpr int32_t kScriptBannerNodes = 10;
constexpr uint32_t kScriptBannerSamples = 20;

// Static storage starts out all zero, the same state that the clearing after a creation returns
// to.
struct Definitions {
  SfxBanner banner;
  SfxBannerInst inst;
};
// There is one of each whatever name a script passes, so a script that begins a second banner
// before finishing the first writes into the same fields.
Definitions g_defs;

SfxBanner& def() { return g_defs.banner; }
SfxBannerInst& instDef() { return g_defs.inst; }

// Every call names its banner first; the name is read and not used.
void skipName(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
}

// Replaces the name and nothing else: values set earlier and not yet used for a banner stay in the
// definition.
int banner_create(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  STR_copyN(def().name, name, SFX_BANNER_NAME);
  return 0;
}

// These four are functions so that they can serve as template arguments; one matrix pair and one
// texture getter then cover both definitions.
MTX& bannerMatrix() { return def().matrix; }
MTX& instMatrix() { return instDef().matrix; }
char* bannerTexture() { return def().textureName; }
char* instTexture() { return instDef().textureName; }

template <MTX& (*Target)()>
int setMatrix(lua_State* L) {
  const char* name = nullptr;
  MTX m;
  SCRIPT_getArgs(L, "SM", &name, &m);
  // The definition is written only after the arguments have been read into the local matrix.
  Target() = m;
  return 0;
}

template <MTX& (*Target)()>
int getMatrix(lua_State* L) {
  skipName(L);
  SCRIPT_pushMatrix(L, &Target());
  return 1;
}

// Reads the texture name into the definition's whole-length field.
template <char* (*Target)()>
void takeTexture(lua_State* L) {
  const char* name = nullptr;
  const char* texture = nullptr;
  SCRIPT_getArgs(L, "SS", &name, &texture);
  STR_copyN(Target(), texture, SFX_BANNER_TEXTURE_NAME);
}

// For a banner this answers the texture only while creation has not succeeded, because success
// clears the definition.
template <char* (*Target)()>
int getTexture(lua_State* L) {
  skipName(L);
  lua_pushstring(L, Target());
  return 1;
}

// The field is a template argument, so a further float parameter needs just its table entries. The
// wind speed is an integer with a derived value beside it and has its own pair.
template <float SfxBannerParams::*Field>
int banner_setFloat(lua_State* L) {
  const char* name = nullptr;
  float value = 0.0f;
  SCRIPT_getArgs(L, "SF", &name, &value);
  def().params.*Field = value;
  return 0;
}

// Reads the definition, so once the banner is made this answers 0 until the script sets the field
// again.
template <float SfxBannerParams::*Field>
int banner_getFloat(lua_State* L) {
  skipName(L);
  lua_pushnumber(L, def().params.*Field);
  return 1;
}

int banner_setWindSpeed(lua_State* L) {
  const char* name = nullptr;
  int32_t speed = 0;
  SCRIPT_getArgs(L, "SI", &name, &speed);
  // Zero and negative speeds are ignored and the earlier speed stays, which also keeps the
  // division below defined. Speed and step must change together: a speed of 4 stores a step of
  // 0.25.
  if (speed <= 0) return 0;
  def().params.windSpeed = speed;
  def().params.windStep = 1.0f / static_cast<float>(speed);
  return 0;
}

int banner_getWindSpeed(lua_State* L) {
  skipName(L);
  lua_pushnumber(L, def().params.windSpeed);
  return 1;
}

// The flag word comes in by reference so that banners and instances share this code; bits other
// than Bit keep their value.
template <uint32_t Bit>
void setFlag(lua_State* L, uint32_t& flags) {
  const char* name = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "SB", &name, &on);
  if (on)
    flags |= Bit;
  else
    flags &= ~Bit;
}

template <uint32_t Bit>
void pushFlag(lua_State* L, uint32_t flags) {
  skipName(L);
  // Pushes a number, not a boolean. Lua treats 0 as true, so a script has to compare the answer
  // with 0 or 1.
  lua_pushnumber(L, (flags & Bit) ? 1 : 0);
}

template <uint32_t Bit>
int banner_setFlag(lua_State* L) {
  setFlag<Bit>(L, def().flags);
  return 0;
}

template <uint32_t Bit>
int banner_getFlag(lua_State* L) {
  pushFlag<Bit>(L, def().flags);
  return 1;
}

int banner_setUnPause(lua_State*) {
  // Acts on the banners as a whole: no argument is read, not even a name, and the definition is
  // left alone.
  SFX_bannerPauseAll(0);
  return 0;
}

// Makes the banner; a banner of that name already there leaves the
// definition as it is.
int banner_setTexture(lua_State* L) {
  takeTexture<bannerTexture>(L);
  // The active and use-matrix bits are added here and never stored in the definition. What is
  // passed by pointer is zeroed below, so the new banner must not go on referring to the
  // definition's name, texture or parameters.
  SfxBanner* made = SFX_bannerCreate(def().name, def().textureName, kScriptBannerNodes, kScriptBannerSamples,
                                     &def().params, def().flags | SFX_BANNER_ACTIVE | SFX_BANNER_USE_MATRIX);
  if (!made) return 0;
  // The create call takes no matrix, so it is copied over afterwards, while the definition still
  // holds it.
  made->matrix = def().matrix;
  // Reached only on success; after a null result the script's values stay for another attempt.
  std::memset(&def(), 0, sizeof(SfxBanner));
  return 0;
}

int inst_create(lua_State* L) {
  const char* name = nullptr;
  const char* unused = nullptr;
  // The second string is read and dropped; the parent comes later through inst_setParent.
  SCRIPT_getArgs(L, "Ss", &name, &unused);
  STR_copyN(instDef().name, name, SFX_BANNER_NAME);
  return 0;
}

// An instance keeps its floats directly in its own record, not in a parameter block, hence a
// second pair of templates.
template <float SfxBannerInst::*Field>
int inst_setFloat(lua_State* L) {
  const char* name = nullptr;
  float value = 0.0f;
  SCRIPT_getArgs(L, "SF", &name, &value);
  instDef().*Field = value;
  return 0;
}

template <float SfxBannerInst::*Field>
int inst_getFloat(lua_State* L) {
  skipName(L);
  lua_pushnumber(L, instDef().*Field);
  return 1;
}

template <uint32_t Bit>
int inst_setFlag(lua_State* L) {
  setFlag<Bit>(L, instDef().flags);
  return 0;
}

template <uint32_t Bit>
int inst_getFlag(lua_State* L) {
  pushFlag<Bit>(L, instDef().flags);
  return 1;
}

// Creates nothing, unlike the banner's version: an instance can be made only once its banner is
// named.
int inst_setTexture(lua_State* L) {
  takeTexture<instTexture>(L);
  return 0;
}

// Makes the instance on the named banner (case-sensitive) with the
// definition's scales and brightness, also those never set; the definition
// is cleared whether or not the banner was found. A banner name no banner
// has (every banner is a script's) is named with the script's line.
int inst_setParent(lua_State* L) {
  const char* name = nullptr;
  const char* parent = nullptr;
  SCRIPT_getArgs(L, "SS", &name, &parent);
  // A reference into the shared definition, not a copy, so its last use has to come before the
  // clearing at the end.
  const SfxBannerInst& d = instDef();
  if (SfxBanner* banner = SFX_findBanner(parent)) {
    if (SfxBannerInst* in = SFX_bannerInstCreate(banner, d.name, d.textureName, &d.matrix, d.flags)) {
      // The create call does not take these four, so they are filled in on the new instance. If it
      // returns null they are skipped and nothing is reported.
      in->scaleX = d.scaleX;
      in->scaleY = d.scaleY;
      in->scaleZ = d.scaleZ;
      in->brightness = d.brightness;
    }
  } else {
    // The name the line says and the one it is said once for are the same
    // text, never null.
    const char* named = parent ? parent : "";
    SCRIPT_reportOnceAtCaller(L, named, "banner",
                              "instSetParent: there is no banner \"%s\"; the copy \"%s\" is not made", named,
                              d.name);
  }
  // Has to stay after the report, which still reads the instance's name from the definition.
  std::memset(&instDef(), 0, sizeof(SfxBannerInst));
  return 0;
}

// The instance under definition belongs to no banner yet.
int inst_getParent(lua_State* L) {
  skipName(L);
  lua_pushnil(L);
  return 1;
}

using P = SfxBannerParams;
using I = SfxBannerInst;

// The strings are the names scripts call, so changing one breaks the scripts that use it. The
// entries are counted with sizeof at registration, so the table needs no end marker.
const ScriptLibEntry kBannerFx[] = {
    {"bannerCreate", banner_create},
    {"bannerSetMatrix", setMatrix<bannerMatrix>},
    {"bannerGetMatrix", getMatrix<bannerMatrix>},
    {"bannerSetLength", banner_setFloat<&P::length>},
    {"bannerGetLength", banner_getFloat<&P::length>},
    {"bannerSetWidthMin", banner_setFloat<&P::widthMin>},
    {"bannerGetWidthMin", banner_getFloat<&P::widthMin>},
    {"bannerSetWidthMax", banner_setFloat<&P::widthMax>},
    {"bannerGetWidthMax", banner_getFloat<&P::widthMax>},
    {"bannerSetDispPerpMax", banner_setFloat<&P::dispPerpMax>},
    {"bannerGetDispPerpMax", banner_getFloat<&P::dispPerpMax>},
    {"bannerSetDispParrMax", banner_setFloat<&P::dispParrMax>},
    {"bannerGetDispParrMax", banner_getFloat<&P::dispParrMax>},
    {"bannerSetDispLattMax", banner_setFloat<&P::dispLattMax>},
    {"bannerGetDispLattMax", banner_getFloat<&P::dispLattMax>},
    {"bannerSetSpeedPerpMin", banner_setFloat<&P::speedPerpMin>},
    {"bannerGetSpeedPerpMin", banner_getFloat<&P::speedPerpMin>},
    {"bannerSetSpeedPerpMax", banner_setFloat<&P::speedPerpMax>},
    {"bannerGetSpeedPerpMax", banner_getFloat<&P::speedPerpMax>},
    {"bannerSetSpeedParrMin", banner_setFloat<&P::speedParrMin>},
    {"bannerGetSpeedParrMin", banner_getFloat<&P::speedParrMin>},
    {"bannerSetSpeedParrMax", banner_setFloat<&P::speedParrMax>},
    {"bannerGetSpeedParrMax", banner_getFloat<&P::speedParrMax>},
    {"bannerSetSpeedLattMin", banner_setFloat<&P::speedLattMin>},
    {"bannerGetSpeedLattMin", banner_getFloat<&P::speedLattMin>},
    {"bannerSetSpeedLattMax", banner_setFloat<&P::speedLattMax>},
    {"bannerGetSpeedLattMax", banner_getFloat<&P::speedLattMax>},
    {"bannerSetWeight", banner_setFloat<&P::weight>},
    {"bannerGetWeight", banner_getFloat<&P::weight>},
    {"bannerSetBrightness", banner_setFloat<&P::brightness>},
    {"bannerGetBrightness", banner_getFloat<&P::brightness>},
    {"bannerSetShadeIntensity", banner_setFloat<&P::shadeIntensity>},
    {"bannerGetShadeIntensity", banner_getFloat<&P::shadeIntensity>},
    {"bannerSetOpacity", banner_setFloat<&P::opacity>},
    {"bannerGetOpacity", banner_getFloat<&P::opacity>},
    {"bannerSetWindSpeed", banner_setWindSpeed},
    {"bannerGetWindSpeed", banner_getWindSpeed},
    {"bannerSetGravity", banner_setFlag<SFX_BANNER_GRAVITY>},
    {"bannerGetGravity", banner_getFlag<SFX_BANNER_GRAVITY>},
    {"bannerSetGravityPerp", banner_setFlag<SFX_BANNER_GRAVITY_PERP>},
    {"bannerGetGravityPerp", banner_getFlag<SFX_BANNER_GRAVITY_PERP>},
    {"bannerSetTxtrFlipVert", banner_setFlag<SFX_BANNER_FLIP_VERT>},
    {"bannerGetTxtrFlipVert", banner_getFlag<SFX_BANNER_FLIP_VERT>},
    {"bannerSetTxtrFlipHoriz", banner_setFlag<SFX_BANNER_FLIP_HORIZ>},
    {"bannerGetTxtrFlipHoriz", banner_getFlag<SFX_BANNER_FLIP_HORIZ>},
    {"bannerSetUnPause", banner_setUnPause},
    {"bannerSetTexture", banner_setTexture},
    {"bannerGetTexture", getTexture<bannerTexture>},
};

// Length, width and depth in the script names stand for scaleX, scaleY and scaleZ of the instance.
const ScriptLibEntry kBannerInstFx[] = {
    {"instCreate", inst_create},
    {"instSetMatrix", setMatrix<instMatrix>},
    {"instGetMatrix", getMatrix<instMatrix>},
    {"instSetLength", inst_setFloat<&I::scaleX>},
    {"instGetLength", inst_getFloat<&I::scaleX>},
    {"instSetWidth", inst_setFloat<&I::scaleY>},
    {"instGetWidth", inst_getFloat<&I::scaleY>},
    {"instSetDepth", inst_setFloat<&I::scaleZ>},
    {"instGetDepth", inst_getFloat<&I::scaleZ>},
    {"instSetBrightness", inst_setFloat<&I::brightness>},
    {"instGetBrightness", inst_getFloat<&I::brightness>},
    {"instSetTxtrFlipVert", inst_setFlag<SFX_BANNER_FLIP_VERT>},
    {"instGetTxtrFlipVert", inst_getFlag<SFX_BANNER_FLIP_VERT>},
    {"instSetTxtrFlipHoriz", inst_setFlag<SFX_BANNER_FLIP_HORIZ>},
    {"instGetTxtrFlipHoriz", inst_getFlag<SFX_BANNER_FLIP_HORIZ>},
    {"instSetTexture", inst_setTexture},
    {"instGetTexture", getTexture<instTexture>},
    {"instSetParent", inst_setParent},
    {"instGetParent", inst_getParent},
};

}  // namespace

void SFX_registerBannerLibs() {
  // Without a script state the libraries are skipped, but the hooks below are still sent. The lock
  // is held across both registrations and must be released on every path out of this block.
  if (SCRIPT_getState()) {
    lua_State* L = SCRIPT_lock();
    SCRIPT_registerLibrary(L, "BannerFX", kBannerFx, sizeof kBannerFx / sizeof kBannerFx[0]);
    SCRIPT_registerLibrary(L, "BannerInstFX", kBannerInstFx, sizeof kBannerInstFx / sizeof kBannerInstFx[0]);
    SCRIPT_unlock();
  }
  const intptr_t any = -1;
  // The casts to void* hide the handlers' types from the compiler, so a changed handler signature
  // would not be caught here.
  MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(SFX_bannerOnActivate), any, any, any);
  MSG_send(BE_HOOK_DORMANT, reinterpret_cast<void*>(SFX_bannerOnDormant), any, any, any);
  MSG_send(BE_HOOK_FREE, reinterpret_cast<void*>(SFX_bannerOnFree), any, any, any);
}

// Both return pointers to the live shared definitions, so what they show changes with the next
// script call and is zeroed after a creation.
SfxBanner* sfx_bannerDefinition() { return &g_defs.banner; }
SfxBannerInst* sfx_bannerInstDefinition() { return &g_defs.inst; }
