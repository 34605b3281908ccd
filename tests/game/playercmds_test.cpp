/*
 * Runs the script commands with the "player." prefix by name and checks what they change. The
 * first fixture builds players by hand, gives each a data block and links them into a list that
 * the level hooks hand out. A test then calls a command and reads back the block, the game
 * extension or the recorded hook calls. Hooks are plain function pointers, so what they touch
 * lives in globals or statics. Dormancy tests need startEntities() first, and the action test
 * needs animTable(). A second fixture repeats the main points on a class registered by the game.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/anim/animtable.h"
#include "game/player/player.h"
#include "game/player/playercmds.h"
#include "game/player_fixture.h"
#include "game/secommands_fixture.h"
#include "render/resources/model.h"
#include "script/se/dictionary.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace EMBER_TEST_FILE {

using setgame::entityArg;
using setgame::floatArg;
using setgame::intArg;
using setgame::textArg;

namespace {


// One call to the level's pickup hooks. The defaulted comparison lets a test compare the whole
// recorded list, order included, with one EXPECT_EQ.
struct Pickup {
  // The type is stored as given for a creation and negated for a removal, so taking type 3 is
  // noted as -3.
  int32_t type, slot;
  EntityRec* owner;
  bool operator==(const Pickup&) const = default;
};
// Global because the hook lambdas capture nothing and so cannot reach the fixture object.
std::vector<Pickup> g_pickups;
EntityList g_list;

// Players are game entities of kind 1 with a data block of the test's own,
// linked into a game entity list that the level hooks hand out.
class PlayerCmds : public SeGameTest {
 protected:
  void SetUp() override {
    SeGameTest::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so the failure has to be
    // checked here before more is built on it.
    if (HasFatalFailure()) return;
    // The base SetUp has to come first, since it starts the event system that these two calls
    // register into.
    PLAYER_registerCommands();
    PLAYER_registerEnums();
    // Globals outlive a test. Without these two resets the list would still point at the previous
    // test's players.
    g_pickups.clear();
    g_list = EntityList();
    GameLevelHooks level = {};
    // Only the entity list is handed out, and the helper list is null. Commands that walk all
    // players see exactly what player() linked.
    level.IV_getEntityLists = [](EntityList** helpers, EntityList** entities) {
      *helpers = nullptr;
      *entities = &g_list;
    };
    level._pupAddFrameSyncObj = [](int32_t type, int32_t slot, EntityRec* owner, void*) {
      g_pickups.push_back({type, slot, owner});
    };
    // Removal shares the list with creation, so a test also sees the order of the two. The sign
    // tells them apart.
    level.PUP_removeOwned = [](int32_t type, int32_t slot, EntityRec* owner) {
      g_pickups.push_back({-type, slot, owner});
    };
    GAME_setLevelHooks(&level);
  }
  // Undoes only what the test started. Entities and the animation table go first, then the entries
  // the table points into, then the global player state, and the base fixture last.
  void TearDown() override {
    // Set by startEntities() alone. Most tests here never start the entity system and must not
    // shut it down.
    if (entitiesUp_) {
      ENTITY_shutdown();
      ENTITY_shutdownClasses();
      entity_clear();
    }
    // The entries pointer is null until animTable() fills the table in, so it doubles as the "was
    // preloaded" mark.
    if (table_.entries) ANIMTAB_unloadAll(&table_);
    for (auto& e : entries_) e = AnimTableEntry();
    // noInput and the rest of this state are global, so a test that switches input off would
    // otherwise affect the next one.
    g_player = PlayerModuleState();
    SeGameTest::TearDown();
  }

  // A player: a game entity of kind 1 with a data block, first in the list.
  EntityRec* player() {
    // The class kind is what makes the commands treat the entity as a player. Null is passed on so
    // that the test can stop with its own ASSERT.
    CombatEntity* e = gameEntity(PLAYER_CLASS_TYPE);
    if (!e) return nullptr;
    // Held by unique_ptr, so a block keeps its address when a second player makes the vector grow.
    // classData points straight at it.
    blocks_.push_back(std::make_unique<PlayerDataBlock>());
    PlayerDataBlock* d = blocks_.back().get();
    // Zero would be a real bone index, so "no bone" has to be set explicitly.
    d->ropeBone = -1;
    e->ext->classData = d;
    // Linked in at the head: after creating a and then b, the list runs b, a. Both directions are
    // set so that it can be walked or unlinked either way.
    e->rec->next = g_list.first;
    if (g_list.first) g_list.first->prev = e->rec;
    g_list.first = e->rec;
    return e->rec;
  }
  static PlayerDataBlock* data(EntityRec* p) { return PLAYER_data(p); }
  static GameEntityExt* ext(EntityRec* p) { return GAME_ext(p); }

  // The weapon animation table: every id the scripted actions play, each on
  // the fixture character's animation.
  AnimTable* animTable() {
    // Fifteen ids, one for each entry filled below. An action whose animation id is absent from
    // this table would have nothing to play.
    const int32_t ids[] = {1, 59, 60, 61, 62, 44, 45, 63, 28, 65, 18, 66, 67, 29, 42};
    int32_t n = 0;
    for (int32_t id : ids) entries_[n++] = AnimTableEntry{id, "body", 0, 30.0f, 0, 0};
    // The table keeps a bare character pointer to the base path, so the string has to be a member
    // that lives as long as the table.
    basePath_ = dir_;
    table_ = AnimTable{entries_, n, basePath_.c_str(), nullptr, 0, nullptr};
    // Preload reports how many entries it loaded. Anything below fifteen means an animation file
    // was not found, and the action test would then fail for the wrong reason.
    EXPECT_EQ(ANIMTAB_preload(&table_, 0), n);
    return &table_;
  }

  // The entity messages, for dormancy.
  void startEntities() {
    // The flag is set only after a successful start, because the ASSERT returns early. TearDown
    // then does not shut down something that never came up.
    ASSERT_EQ(ENTITY_init(16), 1);
    entitiesUp_ = true;
  }

  // Owns the data blocks. Members are destroyed after TearDown, so the blocks outlast the entities
  // that point to them.
  std::vector<std::unique_ptr<PlayerDataBlock>> blocks_;
  bool entitiesUp_ = false;
  // Storage for the table above, which holds a pointer into it. It has one slot more than the
  // fifteen ids in use.
  AnimTableEntry entries_[16] = {};
  AnimTable table_ = {};
  std::string basePath_;
};

// Looks each table row up through the registry and compares function and argument letters with the
// row itself.
TEST_F(PlayerCmds, EveryRowResolvesUnderThePlayerPrefixWithItsLetters) {
  for (const SeCommandDef& row : PLAYER_commands) {
    const std::string name = std::string("player.") + row.name;
    const SeCommand* c = SE_getCommand(SE_findCommand(name.c_str()));
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->func, row.func) << name;
    EXPECT_EQ(c->letterCount, static_cast<int32_t>(std::strlen(row.letters))) << name;
    // A command without arguments has no letter text to compare, as with deactivateMagicAll below.
    if (c->letterCount) {
      EXPECT_STREQ(SE_dictText(c->letters), row.letters) << name;
    }
  }
  // The loop compares the table with the registry made from it, so a wrong letter in the table
  // would pass. These literals pin a few signatures independently.
  EXPECT_STREQ(SE_dictText(SE_getCommand(SE_findCommand("player.forceHit"))->letters), "EEFII");
  EXPECT_STREQ(SE_dictText(SE_getCommand(SE_findCommand("player.ifNotGaugeLevelGoto"))->letters), "EIIL");
  EXPECT_EQ(SE_getCommand(SE_findCommand("player.deactivateMagicAll"))->letterCount, 0);
}

// Scripts use the names while the code uses the numbers, so a shifted value would silently select
// another action, weapon or hit kind.
TEST_F(PlayerCmds, EnumerationValues) {
  struct {
    const char* enumName;
    const char* entry;
    int32_t value;
  } const rows[] = {
      {"playerAction", "Idle", 0},      {"playerAction", "bigHit", 7},  {"playerAction", "kickBack", 21},
      {"playerAction", "justStand", 20}, {"weapon", "none", 0},        {"weapon", "gauntlets", 3},
      {"hit", "generic", 0},            {"hit", "magic", 5},            {"death", "stab", 5},
      {"death", "magic", 6},
  };
  for (const auto& r : rows) {
    int32_t value = -1;
    ASSERT_EQ(SE_findEnumEntry(r.enumName, r.entry, &value), 1) << r.enumName << "#" << r.entry;
    EXPECT_EQ(value, r.value) << r.enumName << "#" << r.entry;
  }
}

// Ownership is the bit with the kind's number, and the level sits in the array at kind minus one.
// For kind 2 the bit is 0x4 and the level is the second element. Level -1 asks for ownership
// alone, and any other level must be reached or exceeded. Kind 0 has an owned bit but no level
// slot, so only -1 can jump for it.
TEST_F(PlayerCmds, OwnWeaponGotoLevelMinusOneJumpsWheneverOwned) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  struct {
    uint32_t owned;
    int32_t levels[3];
    int32_t kind, level;
    bool jumps;
  } const rows[] = {
      {0x2, {0, 0, 0}, 1, -1, true},   // owned at level 0: any level
      {0x4, {0, 4, 0}, 2, -1, true},
      {0x0, {4, 4, 4}, 1, -1, false},  // not owned
      {0x2, {2, 0, 0}, 1, 2, true},    // at least the level
      {0x2, {1, 0, 0}, 1, 2, false},
      {0x8, {0, 0, 3}, 3, 0, true},
      {0x1, {4, 4, 4}, 0, 0, false},   // kind 0 never passes a level
      {0x1, {4, 4, 4}, 0, -1, true},
  };
  for (const auto& r : rows) {
    // Bits and levels are both rewritten for each row, so nothing carries over from the row
    // before.
    data(p)->ownedWeapons = r.owned;
    std::memcpy(data(p)->weaponLevels, r.levels, sizeof r.levels);
    const int32_t result = call("player.ifOwnWeaponGoto", {entityArg(p), intArg(r.kind), intArg(r.level), intArg(40)});
    EXPECT_EQ(result, r.jumps ? SE_RESULT_JUMP : SE_RESULT_NEXT) << r.owned << " " << r.kind << " " << r.level;
    // call() starts from a fresh SeCall each time, so the target is meaningful only when the
    // command jumped.
    if (r.jumps) {
      EXPECT_EQ(lastCall_.jumpTarget, 40);
    }
  }
  // The last row left only bit 0 owned, yet asking for kind 2 jumps: this command looks at the
  // weapon in hand and ignores the owned bits.
  data(p)->weaponKind = 2;
  EXPECT_EQ(call("player.ifWeaponGoto", {entityArg(p), intArg(2), intArg(8)}), SE_RESULT_JUMP);
  EXPECT_EQ(lastCall_.jumpTarget, 8);
  EXPECT_EQ(call("player.ifWeaponGoto", {entityArg(p), intArg(1), intArg(8)}), SE_RESULT_NEXT);
  // Without an entity the script simply goes on, even when asked for kind 0, which could be
  // mistaken for "no weapon".
  EXPECT_EQ(call("player.ifWeaponGoto", {entityArg(nullptr), intArg(0), intArg(8)}), SE_RESULT_NEXT);
}

// Traces the bits: 0xe holds kinds 1 to 3, taking the axe clears 0x4 and leaves 0xa, and taking
// the sword clears 0x2 and leaves 0x8.
TEST_F(PlayerCmds, TakingAWeaponThatIsNotCurrentOnlyClearsItsOwnedBit) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  data(p)->weaponKind = WEAPON_SWORD;
  data(p)->ownedWeapons = 0xe;
  call("player.takeWeapon", {entityArg(p), intArg(WEAPON_AXE)});
  EXPECT_EQ(data(p)->weaponKind, WEAPON_SWORD);
  EXPECT_EQ(data(p)->ownedWeapons, 0xau);
  // The sword is the current weapon, so taking it also empties the hand. Taking the axe above left
  // the hand alone.
  call("player.takeWeapon", {entityArg(p), intArg(WEAPON_SWORD)});
  EXPECT_EQ(data(p)->weaponKind, WEAPON_NONE);
  EXPECT_EQ(data(p)->ownedWeapons, 0x8u);
  call("player.setWeapon", {entityArg(p), intArg(WEAPON_GAUNTLETS)});
  EXPECT_EQ(data(p)->weaponKind, WEAPON_GAUNTLETS);
}

// Two players show that the command walks the whole list. The extra bit 0x1 must survive both
// ways, so the expected values are 0x1 with targeting off and 0x5 with it on.
TEST_F(PlayerCmds, NoInputSwitchesTargetingOnEveryPlayer) {
  EntityRec* a = player();
  EntityRec* b = player();
  ASSERT_TRUE(a && b);
  ext(a)->gameFlags = ext(b)->gameFlags = PLAYER_GF_TARGETING | 0x1;
  call("player.noInput", {intArg(1)});
  EXPECT_EQ(g_player.noInput, 1);
  EXPECT_EQ(ext(a)->gameFlags, 0x1u);
  EXPECT_EQ(ext(b)->gameFlags, 0x1u);
  call("player.noInput", {intArg(0)});
  EXPECT_EQ(g_player.noInput, 0);
  EXPECT_EQ(ext(a)->gameFlags, 0x5u);
  EXPECT_EQ(ext(b)->gameFlags, 0x5u);
}

// Two separate fields: the limit drops to 3 while the maximum stays at 10. Starting the limit at
// another value makes the change visible.
TEST_F(PlayerCmds, SetMaxBloodSetsTheLimitNotTheMaximum) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  data(p)->bloodMax = 10.0f;
  data(p)->bloodLimit = 6.66001f;
  call("player.setMaxBlood", {entityArg(p), floatArg(3.0f)});
  EXPECT_FLOAT_EQ(data(p)->bloodLimit, 3.0f);
  EXPECT_FLOAT_EQ(data(p)->bloodMax, 10.0f);
}

// Here the level is read at the kind's own index, not kind minus one. The test is for equality: a
// stored level of 3 does not jump when 2 is asked for. The "not" form gives the opposite answer
// for the same pair.
TEST_F(PlayerCmds, GaugeLevelGotoComparesTheKindsLevel) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  data(p)->gauge.levels[2] = 3;
  EXPECT_EQ(call("player.ifGaugeLevelGoto", {entityArg(p), intArg(2), intArg(3), intArg(16)}), SE_RESULT_JUMP);
  EXPECT_EQ(lastCall_.jumpTarget, 16);
  EXPECT_EQ(call("player.ifGaugeLevelGoto", {entityArg(p), intArg(2), intArg(2), intArg(16)}), SE_RESULT_NEXT);
  EXPECT_EQ(call("player.ifNotGaugeLevelGoto", {entityArg(p), intArg(2), intArg(2), intArg(16)}), SE_RESULT_JUMP);
  EXPECT_EQ(call("player.ifNotGaugeLevelGoto", {entityArg(p), intArg(2), intArg(3), intArg(16)}), SE_RESULT_NEXT);
}

// Valid kinds are 1 to 3, so the test tries the neighbours 4 and 0. EXPECT_EXIT runs the call in a
// child process, so the exit does not end the test program, and matches the message on its error
// output.
TEST_F(PlayerCmds, GaugeLevelGotoOfAnUnknownWeaponIsFatal) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  EXPECT_EXIT(call("player.ifGaugeLevelGoto", {entityArg(p), intArg(4), intArg(0), intArg(16)}),
              testing::ExitedWithCode(1), "Unknown weapon type : 4\n");
  EXPECT_EXIT(call("player.ifNotGaugeLevelGoto", {entityArg(p), intArg(0), intArg(0), intArg(16)}),
              testing::ExitedWithCode(1), "Unknown weapon type : 0\n");
}

// Nine calls leave six records. An item becomes type 10 with its number as the slot. Weapon kinds
// 1, 2 and 3 become types 0, 1 and 2, while kinds 0 and 4 create nothing. Magic is type 3 with its
// number as the slot, and taking it is noted as -3. The call without a player leaves no trace.
TEST_F(PlayerCmds, GivingCreatesPickupsThroughTheLevel) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  call("player.giveItem", {entityArg(p), intArg(6)});
  for (int32_t kind : {0, 1, 2, 3, 4}) call("player.giveWeapon", {entityArg(p), intArg(kind)});
  call("player.giveMagic", {entityArg(p), intArg(2)});
  call("player.takeMagic", {entityArg(p), intArg(2)});
  call("player.giveItem", {entityArg(nullptr), intArg(6)});
  EXPECT_EQ(g_pickups, (std::vector<Pickup>{{10, 6, p}, {0, 0, p}, {1, 0, p}, {2, 0, p}, {3, 2, p}, {-3, 2, p}}));
}

// The player takes the bone's position and axes, but hangs 3.5 units lower: a bone at height 12
// puts the root at 8.5.
TEST_F(PlayerCmds, RopeBonePlacesThePlayerBelowItFacingAlongIt) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  writeCharacter("rope", {{"ropeslide", {0, 0, 4}, 1, 0.5f, 0, 0, {}}, {"hang", {0, 0, 8}, 1, 0.5f, 0, 0, {}}});
  CombatEntity* rope = spawn("rope", 4);
  ASSERT_NE(rope, nullptr);
  // spawn() is called directly here, so the index that gameEntity() would set has to be set by
  // hand. It marks the rope as a game entity.
  rope->cls.physicalIndex = 1;
  Animator* animator = rope->ext->model->animator;
  ASSERT_NE(animator, nullptr);

  call("player.setRopeEntity", {entityArg(p), entityArg(rope->rec)});
  EXPECT_EQ(data(p)->rope, rope->rec);
  // Setting the rope already picks a bone: the one named "ropeslide", if the rope has it.
  EXPECT_EQ(data(p)->ropeBone, ANM_findBone(animator, "ropeslide"));

  const int32_t bone = ANM_findBone(animator, "hang");
  // A missing bone is -1, which the unsigned cast below would turn into a huge index.
  ASSERT_GE(bone, 0);
  HX_MTXLINK* link = MODEL_getLink(rope->ext->model, static_cast<uint32_t>(bone));
  ASSERT_NE(link, nullptr);
  // The bone's world matrix is written directly instead of being posed by an animation. The first
  // two rows make a quarter turn about z, and the fourth row is the position.
  MTX_identity(&link->world);
  link->world.m[1][0] = 1;  // its y axis along +x
  link->world.m[1][1] = 0;
  link->world.m[0][0] = 0;
  link->world.m[0][1] = -1;
  link->world.m[3][0] = 2;
  link->world.m[3][1] = 3;
  link->world.m[3][2] = 12;
  call("player.setRopeBone", {entityArg(p), textArg("hang")});
  EXPECT_EQ(data(p)->ropeBone, bone);
  // A reference, not a copy, so the checks after the later calls read the current matrix.
  const MTX& root = MODEL_getRootLink(ext(p)->model)->local;
  EXPECT_FLOAT_EQ(root.m[3][0], 2);
  EXPECT_FLOAT_EQ(root.m[3][1], 3);
  EXPECT_FLOAT_EQ(root.m[3][2], 12 - 3.5f);
  EXPECT_FLOAT_EQ(root.m[1][0], 1);
  // The axis along +x gives 3π/2, and half a turn is added on top. The sum of 5π/2 is expected as
  // it stands, without being wrapped into one turn.
  EXPECT_NEAR(ext(p)->facing, 3 * kPi / 2 + kPi, 1e-5f);

  // A bone the rope lacks places nothing; no name forgets the bone.
  ext(p)->facing = 0;
  // Facing was zeroed first, so a placement that wrongly went ahead would show up in it as well as
  // in the height.
  call("player.setRopeBone", {entityArg(p), textArg("nothing")});
  EXPECT_EQ(data(p)->ropeBone, -1);
  EXPECT_EQ(ext(p)->facing, 0);
  EXPECT_FLOAT_EQ(root.m[3][2], 12 - 3.5f);
  // The step before already left -1, so another value is needed to see that a null name resets the
  // bone.
  data(p)->ropeBone = 2;
  call("player.setRopeBone", {entityArg(p), textArg(nullptr)});
  EXPECT_EQ(data(p)->ropeBone, -1);
  // Without a rope entity the bone is forgotten too.
  call("player.setRopeEntity", {entityArg(p), entityArg(nullptr)});
  EXPECT_EQ(data(p)->rope, nullptr);
  EXPECT_EQ(data(p)->ropeBone, -1);
}

// Facing is π towards +y, 3π/2 towards +x and 2π towards -y. The last is 2π and not 0, and the
// comparison does not wrap, so the exact range matters.
TEST_F(PlayerCmds, FaceEntityAndGotoTP) {
  EntityRec* p = player();
  CombatEntity* other = gameEntity(2);
  ASSERT_TRUE(p && other);
  struct {
    float x, y, facing;
  } const rows[] = {{0, 10, kPi}, {10, 0, 3 * kPi / 2}, {0, -10, 2 * kPi}};
  for (const auto& r : rows) {
    MTX& m = MODEL_getRootLink(other->ext->model)->local;
    m.m[3][0] = r.x;
    m.m[3][1] = r.y;
    call("player.faceEntity", {entityArg(p), entityArg(other->rec)});
    EXPECT_NEAR(ext(p)->facing, r.facing, 1e-5f) << r.x << " " << r.y;
  }

  // Static because the hook lambda returns its address and cannot capture a local.
  static MTX tp;
  MTX_identity(&tp);
  tp.m[3][0] = 4;
  tp.m[3][1] = 5;
  tp.m[3][2] = 6;
  // Starts from the hooks already set, so that the fixture's entity list and pickup hooks stay in
  // place while two slots are added.
  GameLevelHooks level = g_gameHooks.level;
  level.HELPER_getMatrix = [](EntityRec*) { return &tp; };
  // Gives a different angle for any player number but 0, so the check of faceExit also proves
  // which number was passed.
  level.TP_getFaceAngle = [](EntityRec*, int32_t player) { return player == 0 ? 1.0f : 9.0f; };
  GAME_setLevelHooks(&level);
  WorldCollideState state = {};
  // Non-zero at first, so that the command's reset to 0 can be seen.
  state.moverFlags = 3;
  ext(p)->worldCollide = &state;
  EntityRec* segmentSwitch = helper(15);
  call("player.gotoTP", {entityArg(p), entityArg(segmentSwitch)});
  const HX_MTXLINK* root = MODEL_getRootLink(ext(p)->model);
  // Reads the world matrix, not the local one: the new place has to count at once, without waiting
  // for the model's next update.
  EXPECT_EQ(root->world.m[3][0], 4);
  EXPECT_EQ(root->world.m[3][1], 5);
  EXPECT_EQ(root->world.m[3][2], 6);
  EXPECT_EQ(state.moverFlags, 0u);
  // The state is a local variable, so it is detached before the function ends and the entity is
  // torn down.
  ext(p)->worldCollide = nullptr;
  call("player.faceExit", {entityArg(p), entityArg(segmentSwitch)});
  // The hook's angle of 1 gets half a turn added, which turns the player the opposite way.
  EXPECT_FLOAT_EQ(ext(p)->facing, 1.0f + kPi);
}

// The numeric switches look at the lowest bit only: for noIdle 2 counts as off, and for noDamage 3
// counts as on. Both flag words start at zero and are compared whole, so a stray bit fails the
// row.
TEST_F(PlayerCmds, FlagRows) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  struct {
    const char* command;
    int32_t value;
    uint32_t dataFlags;
    uint32_t gameFlags;
  } const rows[] = {
      {"player.noIdle", 1, PLAYERFLAG_NO_IDLE, 0},
      {"player.noIdle", 2, 0, 0},
      {"player.noDamage", 3, PLAYERFLAG_NO_DAMAGE, 0},
      {"player.enemyLook", 1, 0, PLAYER_GF_TARGETING},
      {"player.isTarget", 1, 0, PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE},
      {"player.isTarget", 0, 0, 0},
  };
  for (const auto& r : rows) {
    data(p)->flags = 0;
    ext(p)->gameFlags = 0;
    call(r.command, {entityArg(p), intArg(r.value)});
    EXPECT_EQ(data(p)->flags, r.dataFlags) << r.command << " " << r.value;
    EXPECT_EQ(ext(p)->gameFlags, r.gameFlags) << r.command << " " << r.value;
  }
  // One command writes two fields, and both have to agree.
  call("player.hurt", {entityArg(p), floatArg(0.5f)});
  EXPECT_FLOAT_EQ(ext(p)->hurtMultiplier, 0.5f);
  EXPECT_FLOAT_EQ(ext(p)->damageTakenFactor, 0.5f);
}

// Switching the helmet off is meant to be repeatable: dormancy is a counter, and a second "off"
// must not raise it to 2, or a single wake would leave the helmet dormant.
TEST_F(PlayerCmds, HelmetOffTwiceLeavesItDormantOneLevelDeep) {
  startEntities();
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  // Without a helmet nothing happens.
  call("player.helmet", {entityArg(p), intArg(0)});
  EntityRec* helmet = helper(WEAPON_CLASS_TYPE);
  helmet->flags = ENTITY_LIVE;
  // Index 3 of the weapons array is the helmet's place.
  data(p)->weapons[3] = helmet;
  call("player.helmet", {entityArg(p), intArg(0)});
  call("player.helmet", {entityArg(p), intArg(0)});
  EXPECT_EQ(helmet->dormantCount, 1);
  EXPECT_TRUE(helmet->flags & ENTITY_DORMANT);
  PLAYER_helmetOn(p);
  EXPECT_EQ(helmet->dormantCount, 0);
  EXPECT_FALSE(helmet->flags & ENTITY_DORMANT);
  // On undoes any nesting of dormancy.
  for (int i = 0; i < 3; ++i) MSG_send(ET_DORMANT, static_cast<void*>(helmet));
  // The messages above nest dormancy deeper than the command ever does, and one "on" still has to
  // bring the counter to 0.
  call("player.helmet", {entityArg(p), intArg(1)});
  EXPECT_EQ(helmet->dormantCount, 0);
  EXPECT_FALSE(helmet->flags & ENTITY_DORMANT);
}

int g_hijacks = 0, g_releases = 0;

// Freezing covers all three players, the later-hidden one included. Dormancy skips the named
// player and hidden ones.
TEST_F(PlayerCmds, FreezeAndDormancyOfThePlayers) {
  startEntities();
  EntityRec* a = player();
  EntityRec* b = player();
  EntityRec* hidden = player();
  ASSERT_TRUE(a && b && hidden);
  for (EntityRec* p : {a, b, hidden}) {
    p->flags |= ENTITY_LIVE;
    // Each spawned entity carries its own class record, so the counters have to be attached to all
    // three.
    p->cls->hijack = [](EntityRec*) { ++g_hijacks; };
    p->cls->release = [](EntityRec*) { ++g_releases; };
  }
  g_hijacks = g_releases = 0;
  // Set directly, without going through the hijack hook, so this player is frozen but not counted.
  b->flags |= ENTITY_HIJACKED;
  call("player.freezeAll");
  EXPECT_EQ(g_hijacks, 2);  // the one already frozen is left alone
  EXPECT_TRUE(a->flags & ENTITY_HIJACKED);
  EXPECT_TRUE(hidden->flags & ENTITY_HIJACKED);
  call("player.unfreezeAll");
  // Three releases after two hijacks: unfreezing does not remember who froze a player, so it also
  // releases the one that was frozen beforehand.
  EXPECT_EQ(g_releases, 3);
  EXPECT_FALSE((a->flags | b->flags | hidden->flags) & ENTITY_HIJACKED);

  data(hidden)->flags |= PLAYERFLAG_HIDDEN;
  call("player.dormantOthers", {entityArg(a)});
  EXPECT_EQ(a->dormantCount, 0);
  EXPECT_EQ(b->dormantCount, 1);
  EXPECT_EQ(hidden->dormantCount, 0);
  call("player.wakeOthers", {entityArg(a)});
  EXPECT_EQ(b->dormantCount, 0);
  // Without an entity to spare, nobody is put to sleep, rather than everybody.
  call("player.dormantOthers", {entityArg(nullptr)});
  EXPECT_EQ(b->dormantCount, 0);
}

// The count is set without filling in any victims, so the command has to cope with empty entries
// and still end at 0.
TEST_F(PlayerCmds, PlutoDeathForgetsTheVictims) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  for (int32_t count : {2, 9}) {
    data(p)->plutoCount = count;
    call("player.plutoDeath", {entityArg(p), intArg(6)});
    EXPECT_EQ(data(p)->plutoCount, 0);
  }
}

// Goes through the whole action table and checks three effects for each row: the state number, the
// cleared "actionFinished" bit and the animation at the root of the tree.
TEST_F(PlayerCmds, PlayActionEntersTheRowsStateAndPlaysItsAnimation) {
  EntityRec* p = player();
  ASSERT_NE(p, nullptr);
  CombatEntity* e = nullptr;
  // player() returns only the record, so the fixture's entity list is searched for the object that
  // owns it and its class.
  for (auto& c : entities_)
    if (c->rec == p) e = c.get();
  ASSERT_NE(e, nullptr);
  // The class made by the fixture has no states of its own. The names must be added before their
  // indices can be looked up.
  for (const char* state : {"animFinished", "noInput", "actionFinished"}) ENTITY_addState(&e->cls, state);
  const int32_t finished = ENTITY_stateIndex(&e->cls, "actionFinished");
  data(p)->moves.animTable = animTable();
  Animator* animator = ext(p)->model->animator;
  ASSERT_NE(animator, nullptr);
  for (int32_t action = 0; action < PLAYER_ACTION_ROWS; ++action) {
    const PlayerActionRow& row = PlayerActionTable[action];
    // The tree is emptied and both state values are set to something the action must overwrite, so
    // no row can pass on what the previous one left.
    ANM_clearTree(animator);
    ENTITY_setState(p, finished, 1);
    ext(p)->state = -5;
    const int32_t result = PLAYER_playAction(p, action);
    EXPECT_EQ(ext(p)->state, row.state) << row.name;
    EXPECT_EQ(ENTITY_getState(p, finished), 0) << row.name;
    if (row.anim) {
      EXPECT_EQ(result, 1) << row.name;
      ASSERT_NE(animator->root, nullptr) << row.name;
      EXPECT_EQ(animator->root->id, row.anim) << row.name;
    } else {
      // A row without an animation still changes the state, but must leave the tree empty.
      EXPECT_EQ(animator->root, nullptr) << row.name;
    }
  }
  // The scripted actions are numbered by the enumeration.
  int32_t kneel = -1;
  ASSERT_EQ(SE_findEnumEntry("playerAction", "kneel", &kneel), 1);
  // Ties the enumeration to the table's row order. Inserting a row without renumbering the names
  // would break this.
  EXPECT_EQ(PlayerActionTable[kneel].state, 49);
  // Through the game's setAction; a number outside the table does nothing.
  ext(p)->state = -5;
  call("setAction", {entityArg(p), intArg(kneel)});
  EXPECT_EQ(ext(p)->state, 49);
  ext(p)->state = -5;
  // One past the end and -1 are the nearest invalid numbers on either side. Both return 0 and
  // leave the state untouched.
  EXPECT_EQ(PLAYER_playAction(p, PLAYER_ACTION_ROWS), 0);
  EXPECT_EQ(PLAYER_playAction(p, -1), 0);
  EXPECT_EQ(ext(p)->state, -5);
}

// An index is the position in which a name was added, so the four names get 0 to 3. Names the
// class lacks come out negative, which callers can tell from a real bit.
TEST_F(PlayerCmds, StateBitsAreLookedUpByName) {
  EntityClassDef cls = {};
  for (const char* state : {"invincible", "plutonian", "animFinished", "actionFinished"}) ENTITY_addState(&cls, state);
  // Fills a global array, so the indices are those of the class looked up last.
  PLAYER_lookupStateBits(&cls);
  EXPECT_EQ(PLAYER_stateBits[PSB_INVINCIBLE], 0);
  EXPECT_EQ(PLAYER_stateBits[PSB_PLUTONIAN], 1);
  EXPECT_EQ(PLAYER_stateBits[PSB_ANIM_FINISHED], 2);
  EXPECT_EQ(PLAYER_stateBits[PSB_ACTION_FINISHED], 3);
  EXPECT_LT(PLAYER_stateBits[PSB_NO_INPUT], 0);
  EXPECT_LT(PLAYER_stateBits[PSB_DEADLY_TO_ATTACK], 0);
}

}  // namespace

namespace {

// With the player class as the game registers it.
class PlayerCmdsOnTheClass : public PlayerUp {
 protected:
  // This fixture does not derive from SeGameTest, so it needs its own call. It passes no scratch
  // block, so it suits only commands that do not keep data between frames.
  int32_t call(const char* name, std::vector<SeArg> args) {
    SeCall c = {};
    return SE_callCommand(SE_findCommand(name), args.data(), static_cast<int32_t>(args.size()), &c);
  }
};

TEST_F(PlayerCmdsOnTheClass, RegisteringTheClassRegistersTheCommandsEnumsAndStateBits) {
  EXPECT_GE(SE_findCommand("player.helmet"), 0);
  EXPECT_GE(SE_findCommand("player.ifNotGaugeLevelGoto"), 0);
  int32_t value = -1;
  EXPECT_EQ(SE_findEnumEntry("playerAction", "kickBack", &value), 1);
  EXPECT_EQ(value, 21);
  const EntityClassDef* cls = ENTITY_findClass("PlayerClass");
  ASSERT_NE(cls, nullptr);
  // The class's own lookup is the reference for each bit, found or not. The check after the loop
  // rules out that all of them agree merely by being missing.
  for (int32_t bit = 0; bit < PSB_COUNT; ++bit)
    EXPECT_EQ(PLAYER_stateBits[bit], ENTITY_stateIndex(cls, PLAYER_stateBitName(bit))) << PLAYER_stateBitName(bit);
  EXPECT_GE(PLAYER_stateBits[PSB_ACTION_FINISHED], 0);
}

// Repeats the helmet and action checks on a spawned player, which already comes with a helmet in
// its weapons.
TEST_F(PlayerCmdsOnTheClass, HelmetAndScriptedActionOnASpawnedPlayer) {
  EntityRec* p = spawn();
  ASSERT_NE(p, nullptr);
  EntityRec* helmet = data(p)->weapons[3];
  ASSERT_NE(helmet, nullptr);
  call("player.helmet", {entityArg(p), intArg(1)});
  EXPECT_FALSE(dormant(helmet));
  call("player.helmet", {entityArg(p), intArg(0)});
  call("player.helmet", {entityArg(p), intArg(0)});
  EXPECT_EQ(helmet->dormantCount, 1);
  PLAYER_helmetOn(p);
  EXPECT_FALSE(dormant(helmet));

  // The state through the class's own state bits (the weapon's animations
  // are not written here: the animation side is tested above).
  PLAYER_setStateBit(p, PSB_ACTION_FINISHED, 1);
  // Row 18 leads to state 49. The return value is not looked at, since it depends on the
  // animation.
  PLAYER_playAction(p, 18);
  EXPECT_EQ(ext(p)->state, 49);
  EXPECT_EQ(PLAYER_getStateBit(p, PSB_ACTION_FINISHED), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
