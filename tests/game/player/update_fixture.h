// Players and opponents for the update's tests: the combat fixture's
// characters (model, animation and hit volumes in one spatial list) on real
// entity records of one game-entity list with script objects, so that
// targets resolve by reference and a released attacker is seen as gone. The
// player carries a zeroed data block whose state table the test chooses,
// and the messages the update sends are recorded as text.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/combat_fixture.h"
#include "game/combat/fight.h"
#include "game/main/gamestate.h"
#include "game/player/behaviours.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "script/script_fixture.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "platform/headless/input.h"
#include "shell/input/input.h"
#include "shell/input/pad.h"
#include "shell/msg/sysmsg.h"

namespace playertest {

// The messages of one test, as "NAME a b c".
inline std::vector<std::string>& sent() {
  // A static inside an inline function is one object for the whole program, so the handlers and
  // the tests see the same log. It outlives a test, which is why SetUp clears it.
  static std::vector<std::string> log;
  return log;
}

inline std::string ptrName(void* p);

// Names entities in the log: set by the fixture.
inline std::vector<std::pair<void*, std::string>>& names() {
  static std::vector<std::pair<void*, std::string>> n;
  return n;
}

// Turns a pointer into stable text, so expected strings don't depend on addresses. Null gives
// "none" and a pointer that was never registered gives "?".
inline std::string ptrName(void* p) {
  if (!p) return "none";
  for (auto& n : names())
    if (n.first == p) return n.second;
  return "?";
}

// The %g format drops trailing zeros, so 20.0f is logged as "20" and 0.5f as "0.5". Expected
// strings must be written the same way.
inline std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

inline int onPtrPtr(MsgHandle m, MsgHandlerHandle, MsgWord* a) {
  sent().push_back(std::string(m->name) + " " + ptrName(MSG_argPtr(a, 0)) + " " + ptrName(MSG_argPtr(a, 1)));
  return 0;
}
inline int onGotHurt(MsgHandle m, MsgHandlerHandle, MsgWord* a) {
  sent().push_back(std::string(m->name) + " " + ptrName(MSG_argPtr(a, 0)) + " " + ptrName(MSG_argPtr(a, 1)) + " " +
                   num(MSG_argFloat(a, 2)));
  return 0;
}
inline int onInfo(MsgHandle m, MsgHandlerHandle, MsgWord* a) {
  sent().push_back(std::string(m->name) + " " + ptrName(MSG_argPtr(a, 0)) + " " + num(MSG_argFloat(a, 1)) + " " +
                   ptrName(MSG_argPtr(a, 2)));
  return 0;
}
// The second argument points to a damage record. Its fields are turned into text at once, so the
// log keeps no pointer into it, and the attacker is resolved to a name while the message is
// handled.
inline int onDamaged(MsgHandle m, MsgHandlerHandle, MsgWord* a) {
  const auto* r = static_cast<const FightDamageRecord*>(MSG_argPtr(a, 1));
  char b[256];
  std::snprintf(b, sizeof b, "%s %s damage %g by %s state %d weapon %d magic %d hit %d death %d flags 0x%x vol %d %d",
                m->name, ptrName(MSG_argPtr(a, 0)).c_str(), r->damage, ptrName(r->attacker).c_str(), r->attackerState,
                r->weaponKind, r->magicKind, r->hitKind, r->deathKind, r->flags, r->victimVolume, r->attackerVolume);
  sent().push_back(b);
  return 0;
}
inline int onInts(MsgHandle m, MsgHandlerHandle, MsgWord* a) {
  sent().push_back(std::string(m->name) + " " + std::to_string(MSG_argInt(a, 0)) + " " +
                   std::to_string(MSG_argInt(a, 1)) + " " + std::to_string(MSG_argInt(a, 2)));
  return 0;
}
inline int onPtrInt(MsgHandle m, MsgHandlerHandle, MsgWord* a) {
  sent().push_back(std::string(m->name) + " " + ptrName(MSG_argPtr(a, 0)) + " " + std::to_string(MSG_argInt(a, 1)));
  return 0;
}

// Ties a message to its signature and the function that logs it. The two must agree: a handler
// that reads argument 2 as a float needs a float in that place of the signature.
struct Recorded {
  const char* name;
  MsgSignature signature;
  MsgHandlerFn fn;
};

// SetUp declares and hooks everything in this list and TearDown undoes it from the same list, so a
// further message needs just one more row here.
inline const std::vector<Recorded>& recorded() {
  using S = MsgSignature;
  static const std::vector<Recorded> r = {
      {FMESS_GOTHURT, S(MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_FLOAT, 0)), onGotHurt},
      {FMESS_DEATHBLOW, S(MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0)), onPtrPtr},
      {FMESS_DAMAGED_INFO, S(MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_FLOAT, MSG_PARAM_POINTER, 0)), onInfo},
      {FMESS_DAMAGED, S(MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_BLOCK, 0, 0)), onDamaged},
      {"HUD_REMOVE_PICKUP", S(MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_INT, MSG_PARAM_INT, 0)), onInts},
      {"HUD_SET_MAGIC", S(MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0)), onPtrInt},
  };
  return r;
}

// A file that can't be opened yields an empty string rather than an error; SetUp checks for that
// before running the script.
inline std::string systemScript() {
  std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/system.lua");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace playertest

// Builds the script state, an entity list with three classes and the message log on top of the
// combat fixture, then lets tests spawn, release and hit characters. The fixture owns the player
// blocks, while entity records belong to the list; spawned_ only remembers whose models and hit
// volumes have to be freed. Tests that need buttons call attachPad before press.
class PlayerUpdateUp : public CombatUp {
 protected:
  void SetUp() override {
    CombatUp::SetUp();
    if (HasFatalFailure()) return;
    L_ = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L_);
    const std::string system = playertest::systemScript();
    ASSERT_FALSE(system.empty());
    ASSERT_EQ(0, SCRIPT_runString(system.c_str(), "=system.lua"));
    ASSERT_EQ(1, ENTITY_init(16));
    // The list and the classes registered below share the base name "EntityClass", and spawnAs
    // relies on both being in place when it sends ET_NEW.
    list_ = ENTITY_newList(8, 8, GAME_ENTITY_RECORD_SIZE, "EntityClass", 0);
    ASSERT_NE(nullptr, list_);
    struct Kind {
      const char* name;
      int32_t type;
    } kinds[] = {{"FixPlayer", 1}, {"FixEnemy", 2}, {"FixBoss", 3}};
    for (const Kind& k : kinds) {
      EntityClassDef* c = ENTITY_registerClass(k.name, "EntityClass");
      ASSERT_NE(nullptr, c);
      c->typeCode = k.type;
    }
    EntityClassDef* p = ENTITY_findClass("FixPlayer");
    // Only the player class gets state names. They are added in index order, from 0 to PSB_COUNT -
    // 1.
    for (int32_t i = 0; i < PSB_COUNT; ++i) ENTITY_addState(p, PLAYER_stateBitName(i));
    for (const auto& r : playertest::recorded()) {
      MSG_declare(r.name, nullptr, r.signature, MSG_IMMEDIATE);
      MSG_addHandler(r.fn, r.name, 0);
    }
    playertest::sent().clear();
    playertest::names().clear();
    writeCharacter("hero", heroBones());
    // The module state is global and may hold values from an earlier test, so it is reset before
    // the behaviours are set up. The cosines are filled in afterwards, as the reset would wipe
    // them; cos110 comes to about -0.342.
    g_player = PlayerModuleState();
    PLAYER_behavioursInit();
    g_player.cos110 = std::cos(110.0f * 3.14159265f / 180.0f);
    g_player.cos180 = -1.0f;
    IV_mainState.paused = 0;
    IV_mainState.frozen = 0;
    IV_mainState.instagib = 0;
  }

  void TearDown() override {
    if (padAttached_) INPUT_setBindings(nullptr);
    IV_globals.entityList = nullptr;
    for (const auto& r : playertest::recorded()) {
      MSG_removeHandler(r.fn, r.name);
      MSG_undeclare(r.name);
    }
    // Volumes and models hang off the entity records, so they are freed while the list still
    // exists. Destroying the list first would leave these pointers reading released records.
    for (EntityRec* e : spawned_) {
      GameEntityExt* g = GAME_ext(e);
      if (g->hitVolumes) ECOLL_freeRecord(g->hitVolumes, 0);
      g->hitVolumes = nullptr;
      IV_entityFreeModel(e);
    }
    spawned_.clear();
    // The players' classData points into these blocks, so nothing may use a player's data from
    // here on.
    blocks_.clear();
    // The list is missing if SetUp stopped early, since TearDown runs even after a fatal failure
    // there.
    if (list_) ENTITY_destroyList(list_);
    list_ = nullptr;
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entityscript_clear();
    entity_clear();
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    g_player = PlayerModuleState();
    IV_mainState.paused = 0;
    IV_mainState.frozen = 0;
    IV_mainState.instagib = 0;
    CombatUp::TearDown();
    if (padAttached_) PF_headlessInputReset();
  }

  // A new entity of the class at (x, y, z) with the fighter's model and hit
  // volumes; facing -y (the identity placement).
  EntityRec* spawnAs(const char* cls, const char* name, float x, float y, float z = 0.0f) {
    // Creation goes through a message that returns no entity, so the new one is looked up by its
    // name. Names must therefore be unique among the live entities of a test.
    MSG_send(ET_NEW, name, cls, static_cast<const char*>(nullptr));
    EntityRec* e = ENTITY_findGlobal(name);
    EXPECT_NE(nullptr, e);
    if (!e) return nullptr;
    // Constructs the extension in place, inside memory that belongs to the entity record. It
    // allocates nothing and must not be deleted; it only gives the fields fresh values before the
    // settings below.
    GameEntityExt* g = new (GAME_ext(e)) GameEntityExt();
    // Links and node numbers count from 0, so "none" has to be set as -1 explicitly.
    g->tracked[0].link = g->tracked[1].link = -1;
    g->headNode = -1;
    g->maxHealth = g->health = 20.0f;
    g->invulnerabilityTime = 0.5f;
    // The factors are set to 1 because a zeroed multiplier would cancel whatever it scales.
    g->hurtMultiplier = 1.0f;
    g->hitPushModifier = 1.0f;
    g->pushedModifier = 1.0f;
    g->pushStrength = 1.0f;
    g->damageTakenFactor = 1.0f;
    e->location = reinterpret_cast<LocationBlock*>(&location_);
    IV_entitySetModel(e, path("hero").c_str(), 1, nullptr);
    EXPECT_NE(g->model, nullptr);
    if (g->model) {
      // The position goes into the last row of the root link's matrix. The link must be updated
      // after that and before the volumes are created, so that they start from the placed model.
      // The previous position is set to the same point, so the entity does not seem to have moved
      // on its first update.
      MTX& m = MODEL_getRootLink(g->model)->local;
      m.m[3][0] = x;
      m.m[3][1] = y;
      m.m[3][2] = z;
      HX_mtxLinkUpdate(MODEL_getRootLink(g->model));
      g->previousPosition = {x, y, z};
      ECOLL_createVolumes(e);
    }
    spawned_.push_back(e);
    playertest::names().push_back({e, name});
    return e;
  }

  // A player in state 1 with a data block: pad 0, the sword, the given state
  // table (none: no rows).
  EntityRec* spawnPlayer(const char* name = "hero", float x = 0, float y = 0, const PlayerStateRow* table = nullptr) {
    EntityRec* e = spawnAs("FixPlayer", name, x, y);
    if (!e) return nullptr;
    // The raw pointer stored in classData stays valid after the block is moved into blocks_,
    // because moving the unique_ptr, or growing the vector, does not move the block itself.
    auto block = std::make_unique<PlayerDataBlock>();
    *block = PlayerDataBlock();
    block->padIndex = 0;
    block->weaponKind = WEAPON_SWORD;
    block->damageMultiplier = 1.0f;
    block->moves.states = table;
    GameEntityExt* g = GAME_ext(e);
    g->classData = block.get();
    // Both states are set alike, so the player starts without a pending change of state.
    g->state = g->previousState = PSTATE_STAND;
    g->gameFlags |= PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING;
    blocks_.push_back(std::move(block));
    return e;
  }

  EntityRec* spawnEnemy(const char* name, float x, float y, float z = 0.0f, const char* cls = "FixEnemy") {
    EntityRec* e = spawnAs(cls, name, x, y, z);
    // An enemy can be targeted but lacks the PLAYER_GF_TARGETING flag that spawnPlayer adds.
    if (e) GAME_ext(e)->gameFlags |= PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE;
    return e;
  }

  static PlayerDataBlock* data(EntityRec* p) { return PLAYER_data(p); }
  static GameEntityExt* ext(EntityRec* e) { return GAME_ext(e); }

  // Releases an entity the way the list upkeep does: its record may be
  // reused by the next entity.
  void release(EntityRec* e) {
    GameEntityExt* g = GAME_ext(e);
    if (g->hitVolumes) ECOLL_freeRecord(g->hitVolumes, 0);
    g->hitVolumes = nullptr;
    IV_entityFreeModel(e);
    MSG_send(ET_KILL, e);
    // The kill message alone does not finish the job; the list update does. After it the record
    // must not be touched, which is why volumes and model are freed above.
    ENTITY_updateList(list_);
    // The entity is dropped from the fixture's list so that TearDown does not free its parts
    // again. Only the pointer value is compared here.
    for (size_t i = 0; i < spawned_.size(); ++i)
      if (spawned_[i] == e) spawned_.erase(spawned_.begin() + static_cast<long>(i));
  }

  // Puts a hit into the entity's pending hit, as the fight messages do.
  static void injectHit(EntityRec* victim, EntityRec* attacker, float damage, int32_t hitKind = 1,
                        uint32_t flags = 0, int32_t attackerState = -1) {
    FightDamageRecord& h = GAME_ext(victim)->pendingHit;
    // The whole record is replaced, so a second call discards the first hit instead of adding to
    // it. The volumes are set to -1 for "none".
    h = FightDamageRecord();
    h.victimVolume = -1;
    h.damage = damage;
    h.attacker = attacker;
    // The serial is taken now, so an attacker released later can be told from a new entity in the
    // same record. Without an attacker it is 0.
    h.attackerSerial = attacker ? attacker->serial : 0;
    h.targetSerial = victim->serial;
    h.attackerVolume = -1;
    h.attackerState = attackerState;
    h.hitKind = hitKind;
    h.flags = flags;
  }

  // A virtual pad 0 whose controller button k drives logical button
  // kPadButtons[k - 1]; the devices are made at the first frame sync.
  static constexpr uint32_t kPadButtons[9] = {0x200, 0x400, 0x100, 0x2000, 0x80, 0x800, 0x1000, 0x40, 0x20};
  void attachPad() {
    // Controller buttons count from 1 while the array counts from 0: button 1 drives 0x200 and
    // button 9 drives 0x20.
    for (int32_t i = 0; i < 9; ++i) bindings_[i] = {i + 1, {1, static_cast<int32_t>(kPadButtons[i]), i + 1, 0, 0, 0, 0, 0, 0}};
    // The bindings are passed without a count, so this zero entry marks their end.
    bindings_[9] = {0, {}};
    INPUT_setBindings(bindings_);
    PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
    ASSERT_GE(PF_headlessPadAttach(&info, 0), 0);
    SYS_frameSync();
    padAttached_ = true;
  }
  // Sets the controller buttons (1-based) and runs one frame sync.
  static void press(std::initializer_list<int32_t> down, std::initializer_list<int32_t> up = {}) {
    // A button stays down until a later call lists it under up. Presses are applied before
    // releases, so a button in both lists ends up released, and the frame sync sees only that
    // final state.
    for (int32_t b : down) PF_headlessPadSetButton(0, b, 1);
    for (int32_t b : up) PF_headlessPadSetButton(0, b, 0);
    SYS_frameSync();
  }

  ControlBinding bindings_[10] = {};
  bool padAttached_ = false;
  lua_State* L_ = nullptr;
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  EntityList* list_ = nullptr;
  // Not owning: an entry must be a live record, because TearDown reads each one.
  std::vector<EntityRec*> spawned_;
  std::vector<std::unique_ptr<PlayerDataBlock>> blocks_;
};
