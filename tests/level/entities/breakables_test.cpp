// Breakables: types, binding, states, the hit and contact reactions, the
// attacker bits, the commands and the type resources.
#include <gtest/gtest.h>

#include <strings.h>

#include <filesystem>
#include <fstream>

#include "demo_writer.h"
#include "enemies/core/enemy.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/player/update.h"
#include "level/entities/breakables.h"
#include "level/level_fixture.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/resources/stream.h"
#include "platform/thread.h"
#include "game/hooks/rules.h"
#include "game/main/gamestate.h"
#include "render/particles/particles.h"
#include "streamfile.h"
#include "wnd_writer.h"
#include "world/path/nodes.h"
#include "script/se/command.h"
#include "shell/core/memory.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

// What the fake effect operations, the message handler and the pickup hook saw during one test, in
// call order. The tests compare these lists whole, so an extra or reordered call fails them.
struct BrkRecord {
  std::vector<std::string> ops;  // "dup:<id>", "start:<id>", "selfDestruct:<id>", ...
  std::vector<EntityRec*> broken;
  std::vector<EntityRec*> pupOwners;
  // Copies are numbered from 100, so their ids cannot be mistaken for the file's own system ids 1
  // and 3. The address of this field also serves as the fake effect group.
  uint16_t nextId = 100;
};
// The running fixture's record. The fakes are plain function pointers and cannot capture the
// fixture, so they reach it through this global, without a null check. It must be set before they
// are installed and cleared after they are taken out.
BrkRecord* g_brkRec = nullptr;

// The first message word carries the broken entity's pointer. Only the pointer is stored, so a
// test may compare it but should not read through it once the entity is freed.
int brkBrokenHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_brkRec->broken.push_back(reinterpret_cast<EntityRec*>(args[0]));
  return 0;
}

void brkOp(const char* what, uint16_t id) { g_brkRec->ops.push_back(std::string(what) + ":" + std::to_string(id)); }

// What the boss hurt hook answers for every boss. SetUp puts it back to 0, so a value left by one
// test does not reach the next.
int32_t g_brkBossHurt = 0;

// The flags most tests here rest on: the vase and the bush break by a weapon and wobble by a
// brush, and the switch breaks only by plutonian magic. The unknown type must not stop the script,
// since the two isBreakable lines after it still have to run.
const char kBrkScript[] =
    "BRK.setInfo(\"Clay Vase1\", BRK.flags.player_any_weapon, BRK.flags.player_brush)\n"
    "BRK.setInfo(\"bush1\", BRK.flags.player_any_weapon, BRK.flags.player_brush)\n"
    "BRK.setInfo(\"Plutonian Switch\", BRK.flags.player_plutonian, 0)\n"
    "BRK.setInfo(\"No Such Type\", 1, 1)\n"
    "brkKnown = BRK.isBreakable(\"CLAY VASE1\")\n"
    "brkUnknown = BRK.isBreakable(\"nope\")\n";

// Fixture that gives breakables real models, animations and a script on disk, but records effect
// calls instead of running particles. A test that needs real particles calls demoSwitchEngine,
// which swaps the recording operations for the breakables' own.
class Breakables : public LevelUp {
 protected:
  // The record pointer comes first, then the fakes, then the base set-up, so that an effect call
  // made while the level comes up already has somewhere to go. The clock, the handler and the hook
  // follow the base set-up.
  void SetUp() override {
    g_brkRec = &rec_;
    BrkEffectOps ops = {};
    ops.load = [](const char* path) -> HxPeGroup* {
      g_brkRec->ops.push_back(std::string("load:") + path);
      // Any non-null pointer will do as the group, because the other fakes ignore it.
      return reinterpret_cast<HxPeGroup*>(&g_brkRec->nextId);
    };
    ops.findSystem = [](HxPeGroup*, const char* name) -> uint16_t {
      // The switch effect has the idle and break systems.
      if (std::string(name) == "idle") return 1;
      // The ids returned here come back as the source of a copy: idle shows up as "dup:1" and
      // break as "dup:3". Any other name gives 0, which means no such system.
      if (std::string(name) == "break") return 3;
      return 0;
    };
    ops.destroyGroup = [](HxPeGroup*) { g_brkRec->ops.push_back("destroyGroup"); };
    // Logs the id of the system copied but returns the id of the copy, so the later operations
    // carry the new one. The first copy of the idle system reads "dup:1", then "attach:100" and
    // "start:100".
    ops.duplicate = [](uint16_t id) -> uint16_t {
      const uint16_t copy = g_brkRec->nextId++;
      brkOp("dup", id);
      return copy;
    };
    ops.attach = [](uint16_t id, HX_MTXLINK*) { brkOp("attach", id); };
    ops.setMatrix = [](uint16_t id, const MTX*) { brkOp("matrix", id); };
    ops.start = [](uint16_t id) { brkOp("start", id); };
    ops.stop = [](uint16_t id) { brkOp("stop", id); };
    ops.selfDestruct = [](uint16_t id) { brkOp("selfDestruct", id); };
    ops.destroy = [](uint16_t id) { brkOp("destroy", id); };
    BRK_setEffectOps(&ops);
    BRK_setBossHurtKind([](EntityRec*) { return g_brkBossHurt; });
    g_brkBossHurt = 0;
    LevelUp::SetUp();
    // A fatal assertion in the base only returns from the base's own function, so the failure has
    // to be asked for here before going on.
    if (HasFatalFailure()) return;
    savedTiming_ = g_clockTiming;
    // The clock and the animations get the same fixed step of a thirtieth of a second, so how many
    // frames a wobble or a break lasts does not depend on the machine.
    g_clockTiming.step = 1.0f / 30.0f;
    ANM_setFrameTime(g_clockTiming.step);
    MSG_addHandler(brkBrokenHandler, BREAKABLES_BROKEN, 0);
    // The whole hook table is copied and one entry replaced, which leaves the other level hooks as
    // the base set-up made them.
    GameLevelHooks level = g_gameHooks.level;
    level._pupAddFrameSyncObj = [](int32_t, int32_t, EntityRec* owner, void*) { g_brkRec->pupOwners.push_back(owner); };
    GAME_setLevelHooks(&level);
  }
  // The demo tree's switch effect file, as its writer makes it, in place
  // for the switch type's load, and a real particle engine with the
  // breakables' own effect operations; null when either cannot be had.
  HxPeEngine* demoSwitchEngine() {
    std::string error;
    if (DEMO_writeUnder(std::string(EMBER_TEST_DATA) + "/../../data", path("tree"),
                        "global/breakables/plutoSwitch.pea", &error) != 1) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    // The type loads its effect from the fixture's breakables directory, not from the demo tree,
    // hence the copy. It has to be in place before a switch type is loaded.
    std::filesystem::copy_file(path("tree/global/breakables/plutoSwitch.pea"), path("breakables/plutoSwitch.pea"),
                               std::filesystem::copy_options::overwrite_existing);
    HxPeEngine* engine = HX_PE_engineCreate();
    if (!engine) return nullptr;
    // The engine has to be in the main state before the breakables' own operations are put back,
    // as those work on a real engine. The caller owns it from here: it clears this pointer and
    // destroys the engine when done.
    IV_mainState.particleEngine = engine;
    BRK_setEffectOps(nullptr);
    return engine;
  }
  // The base tear-down frees the entities, which can still call the effect operations, so the
  // fakes and the record must outlast it. The record pointer is cleared last for that reason. The
  // timing is global and has to be put back for other tests.
  void TearDown() override {
    MSG_removeHandler(brkBrokenHandler, BREAKABLES_BROKEN);
    LevelUp::TearDown();
    g_clockTiming = savedTiming_;
    ANM_setFrameTime(g_clockTiming.step);
    BRK_setEffectOps(nullptr);
    BRK_setBossHurtKind(nullptr);
    g_brkRec = nullptr;
  }

  // The files and the script must be on disk before the base goes on, because the types take their
  // flags from this script without a test running it. The models and animations are written alike,
  // as characters of one bone. A base model's file also supplies the animation of the same name.
  void beforeClassInit() override {
    std::filesystem::create_directories(path("breakables"));
    std::filesystem::create_directories(path("scripts"));
    // Clay Vase1: base and breaking models, the wobble, breaking and broken
    // animations. Bush1 (single model): one model and its animations.
    // Plutonian Switch (single model): one model and its animations.
    for (const char* name : {"clayvase01", "clayvase01_breaking", "wobble_bush1", "Lightswitch"})
      writeCharacter(std::string("breakables/") + name, {bone("b1", 0, 0, 1)});
    for (const char* name : {"clayvase01_wobble", "clayvase01_broken", "wobble_bush1_wobble", "wobble_bush1_breaking",
                             "wobble_bush1_broken", "Lightswitch_breaking", "Lightswitch_wobble"})
      writeCharacter(std::string("breakables/") + name, {bone("b1", 0, 0, 1)});
    std::ofstream(path("scripts/breakable_script.lua")) << kBrkScript;
    LevelUp::beforeClassInit();
  }

  // A null type leaves the field out altogether, which differs from giving an unknown name. The
  // check does not stop the test, since a function that returns a value cannot use the fatal form,
  // so callers that go on to use the entity check for null themselves.
  EntityRec* breakable(const char* name, const char* type) {
    std::vector<const char*> fields;
    if (type) fields = {"Type", type};
    EntityRec* e = make(name, "BreakableClass", fields);
    EXPECT_NE(e, nullptr);
    return e;
  }

  // A hit of the attacker on the breakable, as the hit test sends it.
  static void hit(EntityRec* victim, EntityRec* attacker, int32_t volume = -1) {
    // Zero filled, so the fields not set below are zero and not leftovers. The record travels with
    // the message and is not freed here.
    auto* r = static_cast<FightDamageRecord*>(MEM_alloc(sizeof(FightDamageRecord), MEM_ZERO_FILL));
    r->damage = 1.0f;
    r->attacker = attacker;
    // The serial goes along with the pointer because an entity's record can be taken by another
    // entity after a kill, and the pointer alone would then name the wrong attacker.
    r->attackerSerial = attacker->serial;
    r->attackerVolume = volume;
    r->victimVolume = 0;
    MSG_send(FMESS_DAMAGED, static_cast<void*>(victim), static_cast<void*>(r));
    // Delivers what is queued now. A message that the reaction itself sends waits for the next
    // delivery, which is why the broken message is not yet recorded when this returns.
    msg_deliverQueued();
  }

  // Calls the contact reaction directly, without a collision test, so positions do not matter. The
  // breakable's volumes go first and the toucher's third. A failed assertion leaves only this
  // function, and the calling test carries on.
  static void touch(EntityRec* breakable, EntityRec* toucher) {
    GameEntityExt* x = GAME_ext(breakable);
    ASSERT_NE(x->touched, nullptr);
    ASSERT_NE(x->hitVolumes, nullptr);
    ASSERT_NE(GAME_ext(toucher)->hitVolumes, nullptr);
    const EcollTouch t = {x->hitVolumes, nullptr, GAME_ext(toucher)->hitVolumes, 0, 0.0f};
    x->touched(&t);
  }

  // Frames until the state is reached (at most 60).
  void runUntil(EntityRec* e, int32_t state) {
    // The state is looked at before the first frame, so a breakable already there runs none.
    // Running out of frames is not reported, so callers check the state afterwards.
    for (int i = 0; i < 60 && BRK_state(e) != state; ++i) frame();
  }

  // An instance is named by its master model, so that one is asked when there is one. The
  // directory is cut at the last slash of either kind, so "breakables/clayvase01" gives
  // "clayvase01". No model or no name gives an empty string.
  static std::string modelName(EntityRec* e) {
    HX_MODEL* m = GAME_ext(e)->model;
    HX_MODEL* master = m && m->masterModel ? m->masterModel : m;
    std::string name = master && master->name ? master->name : "";
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
  }

  static std::vector<std::string> sounds(const leveltest::Record& r) {
    std::vector<std::string> out;
    for (const auto& s : r.sounds) out.push_back(s.what + ":" + s.sound);
    return out;
  }

  BrkRecord rec_;
  GameClockTiming savedTiming_;
};

// Index 0 is the clay vase, 23 the bush and 13 the Plutonian switch. Index 1 is not in the script
// and keeps flags of 0, which shows that setInfo touches only the type it names.
TEST_F(Breakables, TheScriptSetsTheFlagsOfTheNamedTypesInAnyCase) {
  EXPECT_EQ(BRK_type(0)->breakFlags, BRK_PLAYER_ANY_WEAPON);
  EXPECT_EQ(BRK_type(0)->wobbleFlags, BRK_PLAYER_BRUSH);
  EXPECT_EQ(BRK_type(23)->breakFlags, BRK_PLAYER_ANY_WEAPON);
  EXPECT_EQ(BRK_type(13)->breakFlags, BRK_PLAYER_PLUTONIAN);
  EXPECT_EQ(BRK_type(1)->breakFlags, 0);
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "brkKnown");
  EXPECT_EQ(lua_tonumber(L, -1), 1.0);
  lua_getglobal(L, "brkUnknown");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_getglobal(L, "BRK");
  // Each lua_gettable replaces the key on top of the stack with the value found. That leaves five
  // values in the end: the known flag, the nil, the BRK table, its flags table and the number,
  // which is what lua_pop takes off.
  lua_pushstring(L, "flags");
  lua_gettable(L, -2);
  lua_pushstring(L, "boss_knockback");
  lua_gettable(L, -2);
  EXPECT_EQ(lua_tonumber(L, -1), 2048.0);
  lua_pop(L, 5);
  SCRIPT_unlock();
}

// A type a script gives that names none is named once with the line of the
// script that made the breakable; it is made of the first type.
TEST_F(Breakables, ATypeThatNamesNoneIsNamedWithTheScriptLine) {
  testing::internal::CaptureStderr();
  // The loop makes every mistake twice, so a message that is not limited to once would show up
  // again with "vase2". The chunk name starts with @, which Lua takes as a file name, so the
  // messages read "levels/CX00.lua:" and the line within this string.
  ASSERT_EQ(0, SCRIPT_runString("for i = 1, 2 do\n"
                                "  local v = BreakableClass:new({name = \"vase\" .. i, Type = \"Clay Vse1\"})\n"
                                "  v:setItem(\"Clay Vse2\")\n"
                                "  v:setState(\"Wobbel\")\n"
                                "  item = v:getItem()\n"
                                "  BRK.setInfo(\"Clay Vse3\", 1, 1)\n"
                                "end\n",
                                "@levels/CX00.lua"));
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string lines[] = {
      std::string("breakable: levels/CX00.lua:2: \"vase1\" is of no breakable type \"Clay Vse1\"; it is made a \"") +
          BRK_type(0)->displayName + "\"",
      "breakable: levels/CX00.lua:3: setItem: \"Clay Vse2\" is no breakable type; \"vase1\" keeps its own",
      "breakable: levels/CX00.lua:4: setState: \"Wobbel\" is no state (PreIdle, Idle, Wobble, Break, Broken); \"vase1\" "
      "keeps its own",
      "breakable: levels/CX00.lua:6: setInfo: \"Clay Vse3\" is no breakable type; no type takes these break and wobble "
      "flags",
  };
  for (const std::string& line : lines) EXPECT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(said.find("vase2"), std::string::npos) << "named once: " << said;
  // Searches again from one past the first hit. This name needs its own check because the setInfo
  // message carries no breakable's name that would tell the second pass from the first.
  EXPECT_EQ(said.find("Clay Vse3", said.find("Clay Vse3") + 1), std::string::npos) << "named once: " << said;
  // A refused setItem leaves the type alone, so getItem still gives the first type's display name.
  EXPECT_EQ(scripttest::evalLocked(SCRIPT_getState(), "item"), BRK_type(0)->displayName);
}

TEST_F(Breakables, AClayVaseStruckByASwordBreaksAndStaysOnItsBreakingModel) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  EntityRec* vase = breakable("vase", "Clay Vase1");
  ASSERT_NE(vase, nullptr);
  EXPECT_EQ(BRK_state(vase), BRK_IDLE);
  EXPECT_EQ(modelName(vase), "clayvase01");
  // Drops the sounds made while the level and the vase were set up, so the comparison below sees
  // only those of the hit.
  record_.sounds.clear();
  hit(vase, player);
  EXPECT_EQ(BRK_state(vase), BRK_BREAK);
  EXPECT_EQ(sounds(record_), std::vector<std::string>{"play3D:Urn-Smash"});
  EXPECT_TRUE(GAME_ext(vase)->gameFlags & GAMEFLAG_DEAD);
  EXPECT_TRUE(GAME_ext(vase)->gameFlags & GAMEFLAG_INTANGIBLE);
  EXPECT_TRUE(rec_.broken.empty());  // deferred
  // This second delivery hands out the broken message, which the reaction queued during the first
  // one inside hit.
  msg_deliverQueued();
  EXPECT_EQ(rec_.broken, std::vector<EntityRec*>{vase});
  runUntil(vase, BRK_BROKEN);
  EXPECT_EQ(BRK_state(vase), BRK_BROKEN);
  // No broken model for this type: the breaking one stays.
  EXPECT_EQ(modelName(vase), "clayvase01_breaking");
  // A broken breakable takes no more hits.
  record_.sounds.clear();
  hit(vase, player);
  EXPECT_EQ(BRK_state(vase), BRK_BROKEN);
  EXPECT_TRUE(record_.sounds.empty());
}

// The vase ends in the broken state, while this type returns to idle by itself. Its dead flag must
// be cleared on the way and its model be the idle one, or the bush would look alive but count as
// dead.
TEST_F(Breakables, ABushBreaksAndComesBackToIdle) {
  EntityRec* player = spawn();
  EntityRec* bush = breakable("bush", "Bush1");
  ASSERT_NE(bush, nullptr);
  hit(bush, player);
  EXPECT_EQ(BRK_state(bush), BRK_BREAK);
  runUntil(bush, BRK_IDLE);
  EXPECT_EQ(BRK_state(bush), BRK_IDLE);
  EXPECT_FALSE(GAME_ext(bush)->gameFlags & GAMEFLAG_DEAD);
  EXPECT_EQ(modelName(bush), "wobble_bush1");
  // And can break again.
  hit(bush, player);
  EXPECT_EQ(BRK_state(bush), BRK_BREAK);
}

TEST_F(Breakables, APlayerBrushingAWobblingBreakableDoesNotBreakIt) {
  // Replaces the flags the script set. The brush may now both break and wobble the vase, so the
  // only thing that can hold back the break below is the wobble already running.
  BRK_type(0)->breakFlags = BRK_PLAYER_BRUSH;
  BRK_type(0)->wobbleFlags = BRK_PLAYER_BRUSH;
  EntityRec* player = spawn();
  EntityRec* vase = breakable("vase", "Clay Vase1");
  ASSERT_NE(vase, nullptr);
  BRK_setState(vase, BRK_WOBBLE);
  touch(vase, player);
  EXPECT_EQ(BRK_state(vase), BRK_WOBBLE);
  // Idle again, the same brush breaks it.
  runUntil(vase, BRK_IDLE);
  ASSERT_EQ(BRK_state(vase), BRK_IDLE);
  touch(vase, player);
  EXPECT_EQ(BRK_state(vase), BRK_BREAK);
}

// The vase's wobble flags hold only the player's brush, yet the enemy's hit wobbles it. The
// player's weapon hit on the unbreakable vase has no such rule to fall back on and does nothing.
TEST_F(Breakables, AHitThatMayNotBreakWobblesAndAnInvincibleOneDoesNothing) {
  EntityRec* foe = enemy("foe");
  ASSERT_NE(foe, nullptr);
  EntityRec* vase = breakable("vase", "Clay Vase1");
  record_.sounds.clear();
  hit(vase, foe);  // enemy_damage always wobbles
  EXPECT_EQ(BRK_state(vase), BRK_WOBBLE);
  EXPECT_EQ(sounds(record_), std::vector<std::string>{"play3D:Urn-Wobble"});
  runUntil(vase, BRK_IDLE);
  BRK_setInvincible(vase, 1);
  hit(vase, foe);
  EXPECT_EQ(BRK_state(vase), BRK_IDLE);
  BRK_setInvincible(vase, 0);
  BRK_setUnbreakable(vase, 1);
  EntityRec* player = spawn();
  hit(vase, player);
  EXPECT_EQ(BRK_state(vase), BRK_IDLE);  // unbreakable; the player is no wobbler of this type
  // The hit is used up even when it causes no reaction. Damage left pending could otherwise act
  // later, once the vase may break again.
  EXPECT_EQ(GAME_ext(vase)->pendingHit.damage, 0.0f);
}

// Checks which bits an attacker earns, first by attacker, magic and kind of contact, then which
// break flags count for a breakable with or without a pickup.
TEST_F(Breakables, AttackerBitsAsATable) {
  EntityRec* player = spawn();
  EntityRec* foe = enemy("foe");
  EntityClassDef* bossClass = ENTITY_registerClass("BrkTestBossClass", "GameEntityClass");
  ASSERT_NE(bossClass, nullptr);
  // The type code is what makes this plain entity class a boss, so it is set before the entity is
  // made.
  bossClass->typeCode = GAMENT_KIND_BOSS;
  EntityRec* boss = make("boss", "BrkTestBossClass");
  ASSERT_TRUE(player && foe && boss);
  EntityRec* vase = breakable("vase", "Clay Vase1");
  EntityRec* bush = breakable("bush", "Bush1");
  // The thirteen low bits, 0 to 12. This takes in boss_knockback, which is 2048 or bit 11.
  const int32_t all = 0x1fff;
  struct Case {
    const char* what;
    EntityRec* attacker;
    int32_t weapon, magic;  // the player's
    uint32_t gameFlags;     // the enemy's or boss's
    int32_t lastMagic;      // the enemy's
    int32_t hurt;           // the boss's
    int32_t touch;
    EntityRec* target;
    int32_t bits;
  };
  const int32_t P = BRK_PLAYER_ANY_WEAPON;
  // Bits add up: an axe with magic 1 earns the weapon, axe, herculean and combined bits. A touch
  // earns less than a hit, so the brush gives its one bit even with magic active. An enemy without
  // the fighter flag earns no knockback bit, whatever its last magic was. A touching boss counts
  // against the vase but not against the bush.
  const Case cases[] = {
      {"sword", player, 1, 0, 0, 0, 0, 0, vase, P},
      {"axe", player, 2, 0, 0, 0, 0, 0, vase, P | BRK_PLAYER_AXE_ONLY},
      {"axe herculean", player, 2, 1, 0, 0, 0, 0, vase,
       P | BRK_PLAYER_AXE_ONLY | BRK_PLAYER_AXE_HERC_ONLY | BRK_PLAYER_HERCULEAN},
      {"herculean", player, 1, 1, 0, 0, 0, 0, vase, P | BRK_PLAYER_HERCULEAN},
      {"plutonian", player, 1, 2, 0, 0, 0, 0, vase, P | BRK_PLAYER_PLUTONIAN},
      {"jovian", player, 3, 3, 0, 0, 0, 0, vase, P | BRK_PLAYER_JOVIAN},
      {"brush", player, 1, 1, 0, 0, 0, 1, vase, BRK_PLAYER_BRUSH},
      {"enemy", foe, 0, 0, 0, 0, 0, 0, vase, BRK_ENEMY_DAMAGE},
      {"enemy knockback", foe, 0, 0, GAMEFLAG_FIGHTER, 2, 0, 0, vase, BRK_ENEMY_DAMAGE | BRK_ENEMY_KNOCKBACK},
      {"enemy herculean knockback", foe, 0, 0, GAMEFLAG_FIGHTER, 1, 0, 0, vase,
       BRK_ENEMY_DAMAGE | BRK_ENEMY_KNOCKBACK | BRK_ENEMY_HERCULEAN_KNOCKBACK},
      {"enemy knockback touch", foe, 0, 0, GAMEFLAG_FIGHTER, 2, 0, 1, vase, BRK_ENEMY_KNOCKBACK},
      {"enemy without the fighter flag", foe, 0, 0, 0, 1, 0, 1, vase, 0},
      {"boss hit", boss, 0, 0, 0, 0, 0, 0, vase, BRK_ANY_BOSS},
      {"boss herculean", boss, 0, 0, GAMEFLAG_FIGHTER, 0, 1, 0, vase, BRK_ANY_BOSS | BRK_BOSS_KNOCKBACKHERC},
      {"boss touching a vase", boss, 0, 0, 0, 0, 0, 1, vase, BRK_ANY_BOSS},
      {"boss touching a bush", boss, 0, 0, 0, 0, 0, 1, bush, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.attacker == player) {
      PLAYER_data(player)->weaponKind = c.weapon;
      PLAYER_data(player)->activeMagic = c.magic;
    } else {
      // Changes only the fighter bit and keeps the entity's other flags. Clearing it first stops
      // one case's flag from reaching the next.
      GAME_ext(c.attacker)->gameFlags = (GAME_ext(c.attacker)->gameFlags & ~GAMEFLAG_FIGHTER) | c.gameFlags;
    }
    if (c.attacker == foe) ENEMY_data(foe)->attackerMagicKind = c.lastMagic;
    g_brkBossHurt = c.hurt;
    EXPECT_EQ(BRK_attackerBits(c.target, c.attacker, c.touch, all), c.bits);
  }
  // The bit for any boss joins the break flags only without a pickup and
  // with player_any_weapon but not boss_knockbackherc.
  struct FlagCase {
    int32_t breakFlags, pickup, effective;
  };
  // A weapon flag alone gains the boss bit. A pickup keeps it out, so does boss_knockbackherc
  // among the break flags, and axe-only does not bring it in.
  const FlagCase flagCases[] = {
      {P, 0, P | BRK_ANY_BOSS},
      {P, 1, P},
      {P | BRK_BOSS_KNOCKBACKHERC, 0, P | BRK_BOSS_KNOCKBACKHERC},
      {BRK_PLAYER_AXE_ONLY, 0, BRK_PLAYER_AXE_ONLY},
  };
  for (const FlagCase& c : flagCases) {
    BRK_type(0)->breakFlags = c.breakFlags;
    GAME_ext(vase)->hasPickup = c.pickup;
    EXPECT_EQ(BRK_effectiveBreakFlags(vase), c.effective) << c.breakFlags << "/" << c.pickup;
  }
  GAME_ext(vase)->hasPickup = 0;
}

TEST_F(Breakables, TheJumpCommandsReadTheStateAndAMissingEntityCountsAsBroken) {
  EntityRec* vase = breakable("vase", "Clay Vase1");
  struct Case {
    const char* name;
    SeCommandFunc cmd;
    EntityRec* entity;
    int32_t state;
    bool jumps;
  };
  // A null entity counts as broken. A break still in progress already fails the not-broken jump,
  // so a script need not wait for the broken state.
  const Case cases[] = {
      {"brktest.broken", BRK_cmdIfBrokenGoto, nullptr, 0, true},
      {"brktest.broken", BRK_cmdIfBrokenGoto, vase, BRK_IDLE, false},
      {"brktest.broken", BRK_cmdIfBrokenGoto, vase, BRK_BROKEN, true},
      {"brktest.notBroken", BRK_cmdIfNotBrokenGoto, vase, BRK_IDLE, true},
      {"brktest.notBroken", BRK_cmdIfNotBrokenGoto, vase, BRK_BREAK, false},
      {"brktest.idle", BRK_cmdIfIdleGoto, vase, BRK_IDLE, true},
      {"brktest.idle", BRK_cmdIfIdleGoto, vase, BRK_WOBBLE, false},
      {"brktest.notIdle", BRK_cmdIfNotIdleGoto, vase, BRK_WOBBLE, true},
      {"brktest.notIdle", BRK_cmdIfNotIdleGoto, vase, BRK_IDLE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.state));
    // Each case sets the state itself, so the cases do not depend on their order.
    if (c.entity) BRK_setState(c.entity, c.state);
    SeArg args[2] = {};
    args[0].letter = 'E';
    args[0].v.p = c.entity;
    args[1].letter = 'L';
    // The label argument is the jump target. A taken jump must hand this 42 back in the call,
    // which starts out zeroed.
    args[1].v.i = 42;
    const int32_t handle = SE_addCommand(c.name, "EL", c.cmd, 0);
    SeCall call = {};
    call.argTypes = "EL";
    EXPECT_EQ(SE_callCommand(handle, args, 2, &call), c.jumps ? SE_RESULT_JUMP : SE_RESULT_NEXT);
    if (c.jumps) {
      EXPECT_EQ(call.jumpTarget, 42);
    }
  }
  // The two switches.
  SeArg args[2] = {};
  args[0].letter = 'E';
  args[0].v.p = vase;
  args[1].letter = 'I';
  args[1].v.i = 1;
  BRK_setState(vase, BRK_IDLE);
  BRK_cmdUnbreakable(args, 2);
  hit(vase, spawn());
  EXPECT_EQ(BRK_state(vase), BRK_IDLE);
  // An enemy's hit would wobble the vase even while it is unbreakable, so the idle state after it
  // can come only from the invincible switch.
  BRK_cmdInvincible(args, 2);
  EntityRec* foe = enemy("foe");
  hit(vase, foe);
  EXPECT_EQ(BRK_state(vase), BRK_IDLE);
}

TEST_F(Breakables, TheStruckBreakableTellsWhichWeaponPartHitIt) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  EntityRec* vase = breakable("vase", "Clay Vase1");
  // Keeps the vase whole, so that the same one can be struck again for each weapon part.
  BRK_setUnbreakable(vase, 1);
  // Static because the hook below is a plain function pointer and cannot capture locals. It reads
  // the weapon part while the hit is being handled, then passes the entity on to the reaction it
  // replaced.
  static int32_t part;
  static GameEntityFn reaction;
  reaction = GAME_ext(vase)->hitReceived;
  GAME_ext(vase)->hitReceived = [](EntityRec* e) {
    part = PLAYER_getContactWeaponPart(e);
    reaction(e);
  };
  struct Case {
    int32_t weaponKind;
    int32_t part;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{3, 1}}) {
    PLAYER_setWeaponKind(player, c.weaponKind);
    const int32_t volume = PLAYER_weaponPartVolume(player, c.part);
    ASSERT_GE(volume, 0) << c.weaponKind << "/" << c.part;
    // Neither a part number nor the -1 for none, so a hook that did not run would show up as a
    // mismatch.
    part = -2;
    hit(vase, player, volume);
    EXPECT_EQ(part, c.part);
  }
  // The sword has no left part.
  PLAYER_setWeaponKind(player, 1);
  EXPECT_EQ(PLAYER_weaponPartVolume(player, 1), -1);
}

TEST_F(Breakables, AMissingTypeBindsTypeZeroAndSetItemRebinds) {
  EntityRec* plain = breakable("plain", nullptr);
  EntityRec* odd = breakable("odd", "clay vase1");  // the field is matched exactly
  ASSERT_TRUE(plain && odd);
  EXPECT_EQ(BRK_boundType(plain), BRK_type(0));
  EXPECT_EQ(BRK_boundType(odd), BRK_type(0));
  EXPECT_EQ(BRK_type(0)->users, 2);
  lua_State* L = SCRIPT_lock();
  // Unlike the Type field, setItem ignores case, and getItem answers with the type's own spelling,
  // not the one passed in. Rebinding also moves the user count: type 0 goes from two users to one.
  ASSERT_EQ(0, SCRIPT_runString("Global.plain:setItem(\"BUSH1\")\nbrkItem = Global.plain:getItem()", "=t"));
  lua_getglobal(L, "brkItem");
  EXPECT_STREQ(lua_tostring(L, -1), "Bush1");
  lua_pop(L, 1);
  SCRIPT_unlock();
  EXPECT_EQ(BRK_boundType(plain), BRK_type(23));
  EXPECT_EQ(BRK_type(0)->users, 1);
}

// A type's resources stay while it has a user. After the last one goes they are released, unless
// the type is kept loaded or was loaded as resident.
TEST_F(Breakables, TwoBreakablesKeepTheirTypeUntilTheSecondGoesUnlessKeptOrResident) {
  struct Case {
    int32_t type;
    const char* name;
    int32_t resident;
    bool loadedAfter;
  };
  // Bush1 is not kept loaded, Clay Vase1 is.
  const Case cases[] = {{23, "Bush1", 0, false}, {23, "Bush1", 1, true}, {0, "Clay Vase1", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.resident));
    // The last argument marks the type resident, which holds it even without users.
    if (c.resident) BRK_loadType(c.type, 0, 1);
    EntityRec* a = breakable("a", c.name);
    EntityRec* b = breakable("b", c.name);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(BRK_type(c.type)->users, 2);
    // The kill only marks the entity. Its hold on the type is given up when upkeep frees it, so
    // the counts are read after that.
    MSG_send(ET_KILL, a);
    upkeep();
    EXPECT_EQ(BRK_isTypeLoaded(c.type), 1);
    MSG_send(ET_KILL, b);
    upkeep();
    EXPECT_EQ(BRK_type(c.type)->users, 0);
    EXPECT_EQ(BRK_isTypeLoaded(c.type), c.loadedAfter ? 1 : 0);
    // Also drops the resident mark, so the next case does not start with the type still held.
    BRK_clearTypeLoaded(c.type);
  }
}

TEST_F(Breakables, ClearingTheLoadedMarkReleasesEveryReferenceAndTheNextUseLoadsAgain) {
  BRK_loadType(0, 0, 1);
  BreakableType* t = BRK_type(0);
  ASSERT_EQ(t->loaded, 1);
  // These pointers are used for the whole test, even at a count of 0. That works because a
  // resource without references stays in the database until a purge, so no purge may be put in
  // between.
  HX_MODEL* base = DB_findModel(path("breakables/clayvase01").c_str());
  HX_ANIM* wobble = DB_findAni(path("breakables/clayvase01_wobble").c_str());
  ASSERT_TRUE(base && wobble);
  EXPECT_EQ(base->refCount, 1);
  EXPECT_EQ(wobble->refCount, 1);
  // The game's segment leave clears every type; the flush that follows finds
  // nothing more to release.
  for (int32_t i = 0; i < BRK_TYPE_COUNT; ++i) BRK_clearTypeLoaded(i);
  BRK_flushTypes();
  EXPECT_EQ(t->loaded, 0);
  EXPECT_EQ(t->resident, 0);
  EXPECT_EQ(base->refCount, 0);
  EXPECT_EQ(wobble->refCount, 0);
  EntityRec* vase = breakable("vase", "Clay Vase1");
  ASSERT_NE(vase, nullptr);
  EXPECT_EQ(t->loaded, 1);
  EXPECT_EQ(base->refCount, 2);  // the type's and the breakable's instance's
  // Cleared while a breakable is bound: its free releases nothing twice.
  BRK_clearTypeLoaded(0);
  MSG_send(ET_KILL, vase);
  upkeep();
  EXPECT_EQ(base->refCount, 0);
  EXPECT_EQ(wobble->refCount, 0);
  EXPECT_EQ(t->users, 0);
}

TEST_F(Breakables, AClearedTypeKeepsTheAnimationsItsBoundBreakablesPlayThroughAPurge) {
  // The segment leave clears every type while its breakables are frozen,
  // then the location's change purges the unreferenced animations, and the
  // breakables go last: types kept loaded and types that are not.
  for (const char* name : {"Plutonian Switch", "Bush1", "Clay Vase1"}) {
    SCOPED_TRACE(name);
    EntityRec* e = breakable("bound", name);
    ASSERT_NE(e, nullptr);
    BreakableType* t = BRK_boundType(e);
    ASSERT_NE(t, nullptr);
    char base[256];
    std::snprintf(base, sizeof base, "%s", t->modelPath);
    HX_ANIM* master = DB_findAni(base);
    ASSERT_NE(master, nullptr);
    // The count goes from 2 to 1 when the type is cleared, which is what carries the animation
    // through the purge, and to 0 when the entity is freed. Without the instance's own reference
    // the purge would free an animation still being played.
    EXPECT_EQ(master->refCount, 2);  // the type's and the playing instance's
    BRK_clearTypeLoaded(t->index);
    EXPECT_EQ(master->refCount, 1);
    DB_purgeAnims();
    EXPECT_EQ(DB_findAni(base), master);
    MSG_send(ET_KILL, e);
    upkeep();
    EXPECT_EQ(master->refCount, 0);
    EXPECT_EQ(t->users, 0);
    // Removes the animations nobody refers to now, so the next type starts from a fresh load.
    DB_purgeAnims();
  }
}

TEST_F(Breakables, AReleaseWhileLoadingInTheBackgroundWaits) {
  // Starts a background load that is not resident. This type has a single model, which sits in
  // slot 1, and a request of 0 or more means its load is still pending.
  BRK_loadType(23, 1, 0);
  BreakableType* t = BRK_type(23);
  ASSERT_EQ(t->loadingInBackground, 1);
  ASSERT_GE(t->models[1].request, 0);
  BRK_releaseType(23);
  EXPECT_EQ(t->loaded, 1);
  EXPECT_GE(t->models[1].request, 0);
  // Nothing arrives unless both the stream and the database are pumped. The limit of 5000 rounds,
  // with a sleep of a millisecond between them, makes a stuck load fail the test and not hang it.
  for (int i = 0; i < 5000 && t->loadingInBackground; ++i) {
    HX_streamPoll();
    DB_hxdAsyncPump();
    if (t->loadingInBackground) PF_sleepMs(1);
  }
  ASSERT_EQ(t->loadingInBackground, 0);
  EXPECT_NE(t->models[1].model, nullptr);
  // The same release that was put off during the load now takes effect, because nothing is pending
  // any more.
  BRK_releaseType(23);
  EXPECT_EQ(t->loaded, 0);
  EXPECT_EQ(t->models[1].model, nullptr);
}

TEST_F(Breakables, ASwitchBreakEndsItsRunningSystemsAndPlaysTheBreakSystemOnce) {
  EntityRec* sw = breakable("switch", "Plutonian Switch");
  ASSERT_NE(sw, nullptr);
  // The effect file was loaded and its idle loop started at idle.
  ASSERT_FALSE(rec_.ops.empty());
  EXPECT_EQ(rec_.ops[0], "load:$(GLOBAL)/breakables/plutoSwitch.pea");
  const std::vector<std::string> idle = {"dup:1", "attach:100", "start:100"};
  EXPECT_EQ(std::vector<std::string>(rec_.ops.begin() + 1, rec_.ops.end()), idle);
  rec_.ops.clear();
  EntityRec* player = spawn();
  // Magic 2 is plutonian, the only kind the script lets break the switch.
  PLAYER_data(player)->activeMagic = 2;
  hit(sw, player);
  EXPECT_EQ(BRK_state(sw), BRK_BREAK);
  // The running loop, copy 100, is told to end before the break system is copied as 101. The break
  // gets a matrix and no attachment, so it is placed once where the switch stands.
  const std::vector<std::string> broke = {"selfDestruct:100", "dup:3", "matrix:101", "start:101"};
  EXPECT_EQ(rec_.ops, broke);
  rec_.ops.clear();
  MSG_send(ET_KILL, sw);
  upkeep();
  // Nothing runs any more; the type goes with its last user.
  EXPECT_EQ(rec_.ops, std::vector<std::string>{"destroyGroup"});
}

// The demo tree's switch effect file, as its writer makes it, loaded into
// a particle engine by the switch type's load: every system the type looks
// up in it by name is there.
TEST_F(Breakables, TheDemoTreesSwitchEffectFileHoldsEverySystemTheTypeLooksUp) {
  HxPeEngine* engine = demoSwitchEngine();
  ASSERT_NE(engine, nullptr);
  for (int32_t index : {13, 44}) {  // the Plutonian and the throne room's switch
    SCOPED_TRACE(index);
    BRK_loadType(index, 0, 0);
    const BreakableType* t = BRK_type(index);
    ASSERT_NE(t->effectGroup, nullptr);
    for (size_t s = 0; s < std::size(t->effectSystems); ++s) EXPECT_NE(t->effectSystems[s], 0) << "system " << s;
    // Frees the type while its engine still exists, so the effect group is given back to the
    // engine it came from.
    BRK_freeType(index);
  }
  IV_mainState.particleEngine = nullptr;
  HX_PE_engineDestroy(engine);
}

// The switch's break, from the demo tree's effect file in a real engine:
// the break starts a copy of the "break" system, which ends by itself and
// goes: two seconds of frames later no "break" system runs, as before the
// break. (The break also ends the idle loop, so the engine's whole count is
// not the measure.)
TEST_F(Breakables, ASwitchsBreakEffectEndsByItself) {
  HxPeEngine* engine = demoSwitchEngine();
  ASSERT_NE(engine, nullptr);
  // A local struct because the count calls itself for child groups. It walks the sibling groups in
  // turn and counts the active systems named "break" in any case.
  struct Count {
    static int32_t live(const HxPeGroup* g) {
      int32_t n = 0;
      for (; g; g = g->next) {
        for (const HxPeSystem* s = g->firstSystem; s; s = s->next) n += s->active != 0 && strcasecmp(s->name, "break") == 0;
        n += live(g->firstChild);
      }
      return n;
    }
  };
  EntityRec* sw = breakable("switch", "Plutonian Switch");
  ASSERT_NE(sw, nullptr);
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  PLAYER_data(player)->activeMagic = 2;
  // Taken with the switch already loaded, so a "break" system that belongs to the file itself is
  // in the count from the start and only the copy made by the break adds one.
  const int32_t before = Count::live(engine->firstGroup);
  hit(sw, player);
  ASSERT_EQ(BRK_state(sw), BRK_BREAK);
  EXPECT_EQ(Count::live(engine->firstGroup), before + 1);
  // Advances only the particle engine, not the game, so the effect has to end without help from
  // the breakable.
  for (int frame = 0; frame < 60; ++frame) HX_PE_update(engine);
  EXPECT_EQ(Count::live(engine->firstGroup), before);
  // The switch and its effects must go before the engine they live in is destroyed.
  MSG_send(ET_KILL, sw);
  upkeep();
  BRK_setEffectOps(nullptr);
  IV_mainState.particleEngine = nullptr;
  HX_PE_engineDestroy(engine);
}

TEST_F(Breakables, AWobbleHandsThePickupToTheLastAttackerOnlyWhileItLives) {
  EntityRec* stone = breakable("stone", "Herc Blood Stone");
  EntityRec* foe = enemy("foe");
  ASSERT_TRUE(stone && foe);
  GAME_ext(stone)->hasPickup = 1;
  GAME_ext(stone)->pickupType = 2;
  hit(stone, foe);  // an enemy's hit wobbles it
  ASSERT_EQ(BRK_state(stone), BRK_WOBBLE);
  ASSERT_EQ(rec_.pupOwners, std::vector<EntityRec*>{foe});
  runUntil(stone, BRK_IDLE);
  // The attacker goes; its record may be taken by another entity.
  MSG_send(ET_KILL, foe);
  upkeep();
  // The new enemy may land in the dead attacker's record. If the stone kept only a pointer, it
  // would hand the pickup to this one, so the owner must come out null.
  EntityRec* other = enemy("other");
  ASSERT_NE(other, nullptr);
  rec_.pupOwners.clear();
  BRK_setState(stone, BRK_WOBBLE);
  EXPECT_EQ(rec_.pupOwners, std::vector<EntityRec*>{nullptr});
}

TEST_F(Breakables, TheDemoTreesScriptSetsTheTypesItNames) {
  std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/breakable_script.lua");
  std::stringstream text;
  text << in.rdbuf();
  // A file that could not be opened leaves the text empty, so this catches a wrong path before an
  // empty script runs without error.
  ASSERT_FALSE(text.str().empty());
  ASSERT_EQ(0, SCRIPT_runString(text.str().c_str(), "=breakable_script.lua"));
  EXPECT_EQ(BRK_type(0)->breakFlags, BRK_PLAYER_ANY_WEAPON);
  // The enemy bit is not in the fixture's own script, so finding it here proves that the demo
  // tree's script replaced those flags.
  EXPECT_EQ(BRK_type(0)->wobbleFlags, BRK_PLAYER_BRUSH | BRK_ENEMY_DAMAGE);
  EXPECT_EQ(BRK_type(25)->breakFlags, BRK_PLAYER_AXE_ONLY | BRK_PLAYER_AXE_HERC_ONLY);
}

TEST_F(Breakables, AnActivatedBreakableWobblesBackToIdleAgain) {
  EntityRec* foe = enemy("foe");
  EntityRec* vase = breakable("vase", "Clay Vase1");
  hit(vase, foe);
  ASSERT_EQ(BRK_state(vase), BRK_WOBBLE);
  MSG_send(ET_DORMANT, vase);
  MSG_send(ET_ACTIVATE, vase);
  EXPECT_EQ(BRK_state(vase), BRK_IDLE);  // a wobble does not outlast the location's sleep
  // Wobbles a second time to show that the sleep left nothing behind that would keep the next
  // wobble from ending.
  hit(vase, foe);
  ASSERT_EQ(BRK_state(vase), BRK_WOBBLE);
  runUntil(vase, BRK_IDLE);
  EXPECT_EQ(BRK_state(vase), BRK_IDLE);
}

TEST_F(Breakables, ABreakableBlocksTheNearestWaypointUntilItBreaks) {
  PATH_init();
  // A grid of 4 by 4 nodes spaced 2 apart. Node 5 is 1 * 4 + 1, the second node of the second row,
  // hence (2, 2). The vase at (2.2, 1.9) has it as the nearest.
  ASSERT_EQ(TOOLS_writeFile(path("brkpaths.wnd").c_str(), WND_build(WND_gridNetwork(4, 4, 2.0f, 2, 4.0f))), 1);
  PathNetwork* net = PATH_load(path("brkpaths").c_str());
  ASSERT_NE(net, nullptr);
  // Outlives the test's entities (the tear-down frees them).
  alignas(16) static unsigned char block[sizeof(LocationBlock) + sizeof(LocationGameData)];
  std::memset(block, 0, sizeof block);
  LocationBlock* location = reinterpret_cast<LocationBlock*>(block);
  // The location's game data is where the vase finds its waypoints, so they are set before the
  // vase is placed.
  static_cast<LocationGameData*>(BE_locUserData(location))->waypoints = net;
  EntityRec* player = spawn();
  EntityRec* vase = breakable("vase", "Clay Vase1");
  vase->location = location;
  // Placed near node 5 (2, 2).
  EXPECT_EQ(BRK_waypointNode(vase), -1);
  MTX m;
  MTX_translation(2.2f, 1.9f, 0.0f, &m);
  *GAMENT_matrix(vase) = m;
  // Placing is what picks the node, after the matrix is set. Until then the vase has node -1 and
  // blocks nothing.
  BRK_placed(vase);
  ASSERT_EQ(BRK_waypointNode(vase), 5);
  EXPECT_EQ(PATH_isNodeEnabled(net, 5), 0);
  hit(vase, player);
  EXPECT_EQ(BRK_state(vase), BRK_BREAK);
  EXPECT_EQ(PATH_isNodeEnabled(net, 5), 1);
  // Brought back, it blocks the node again; freed, it lets it go.
  BRK_setState(vase, BRK_IDLE);
  EXPECT_EQ(PATH_isNodeEnabled(net, 5), 0);
  MSG_send(ET_KILL, vase);
  upkeep();
  EXPECT_EQ(PATH_isNodeEnabled(net, 5), 1);
  // The player outlives this point and the block is static, so the network is taken out of the
  // location before it is freed and no later look-up can reach it.
  static_cast<LocationGameData*>(BE_locUserData(location))->waypoints = nullptr;
  PATH_free(net);
  PATH_shutdown();
}

TEST_F(Breakables, KillTypeKillsItsBreakablesAndTheLabelIsThePath) {
  EntityRec* a = breakable("a", "Bush1");
  EntityRec* b = breakable("b", "Clay Vase1");
  BRK_killType(23);
  // The live flag goes at once, before upkeep frees the entity.
  EXPECT_FALSE(a->flags & ENTITY_LIVE);
  EXPECT_TRUE(b->flags & ENTITY_LIVE);
  upkeep();
  char label[64];
  BRK_getTypeLabel(label, sizeof label, 23);
  EXPECT_STREQ(label, "$(GLOBAL)/breakables/wobble_bush1");
  // The size counts the terminator, so 8 leaves room for seven characters of the path.
  BRK_getTypeLabel(label, 8, 0);
  EXPECT_STREQ(label, "$(GLOBA");
  // An index without a label must still write an empty string, or the buffer would keep the text
  // of the call before.
  BRK_getTypeLabel(label, sizeof label, 49);
  EXPECT_STREQ(label, "");
}

TEST_F(Breakables, EventNamesAreKeptAndWobbleCanBeDisabled) {
  EntityRec* vase = breakable("vase", "Clay Vase1");
  // The event path is only stored and read back. The state's name is given in lower case, which
  // setState takes as well.
  ASSERT_EQ(0, SCRIPT_runString("Global.vase:setWobbleEvent(\"$(SE)/none.se\")\n"
                                "Global.vase:setWobbleDisabled(1)\n"
                                "brkEvent = Global.vase:getWobbleEvent()\n"
                                "brkOff = Global.vase:getWobbleDisabled()\n"
                                "Global.vase:setState(\"wobble\")\n",
                                "=t"));
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "brkEvent");
  EXPECT_STREQ(lua_tostring(L, -1), "$(SE)/none.se");
  lua_getglobal(L, "brkOff");
  EXPECT_EQ(lua_tonumber(L, -1), 1.0);
  lua_pop(L, 2);
  SCRIPT_unlock();
  EXPECT_EQ(BRK_state(vase), BRK_WOBBLE);  // the state method still wobbles it
  runUntil(vase, BRK_IDLE);
  hit(vase, enemy("foe"));
  EXPECT_EQ(BRK_state(vase), BRK_IDLE);  // a hit does not
}

}  // namespace

}  // namespace EMBER_TEST_FILE
