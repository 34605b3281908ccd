/*
 * Checks how players come into being, share the level and leave it, and how a pad's stick becomes
 * a world direction. Most tests spawn players through the PlayerUp fixture or a script line, then
 * read the entity, its extension and its data block directly. Removal is spread over time: a kill
 * message marks the entity, and upkeeps and script collections then give its record back, so tests
 * that check for it run those in turn. Refused spawns are judged by a null result and the captured
 * error text. The stick tests advance one frame at a time, because the direction depends on
 * remembered state and a timer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/player/behaviours.h"
#include "game/player/pending.h"
#include "game/player_fixture.h"
#include "render/resources/model.h"
#include "shell/core/blocklist.h"
#include "shell/core/memory.h"
#include "game/main/setup.h"
#include "shell/input/pad.h"
#include "shell/msg/sysmsg.h"
#include "world/anim/animator.h"

namespace EMBER_TEST_FILE {

namespace {

class PlayerClassTest : public PlayerUp {
 protected:
  // Returns a reference into the model, so writing row 3 moves the player itself. The model is
  // dereferenced without a check, so the entity must already have one.
  static MTX& root(EntityRec* p) { return MODEL_getRootLink(ext(p)->model)->local; }
};

TEST_F(PlayerClassTest, EnsureCreatedTwiceMakesOnePlayerWithItsTuning) {
  ASSERT_EQ(0, run("Player.ensureCreated() Player.ensureCreated()"));
  upkeep();
  EntityRec* players[PLAYER_MAX_PLAYERS];
  // The array starts uninitialised, so the count has to be asserted before players[0] is read.
  ASSERT_EQ(1, IV_getPlayers(players));
  EntityRec* p = players[0];
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(20.0f, ext(p)->health, 1e-4f);
  EXPECT_NEAR(20.0f, ext(p)->maxHealth, 1e-4f);
  EXPECT_EQ(PLAYER_PRIORITY, p->priority);
  EXPECT_EQ(WEAPON_SWORD, data(p)->weaponKind);
  EXPECT_EQ(0xeu, data(p)->ownedWeapons);
  EXPECT_EQ(3, data(p)->healthUnits);
  EXPECT_FLOAT_EQ(10.0f, data(p)->bloodMax);
  EXPECT_FLOAT_EQ(0.35f, data(p)->bloodGain);
  EXPECT_FLOAT_EQ(1.01f, data(p)->maxAttackWeight);
  EXPECT_FLOAT_EQ(0.8f, data(p)->attackMultiplier);
  EXPECT_FLOAT_EQ(0.95f, data(p)->attackSpeed);
  EXPECT_EQ(p, IV_getPlayer());
  const uint32_t createFlags = static_cast<uint32_t>(PLAYER_GAMEFLAGS_CREATE) | static_cast<uint32_t>(GAMEFLAG_SHADOW);
  // Masking first demands that every bit of createFlags is set while allowing other flags beside
  // them.
  EXPECT_EQ(createFlags, ext(p)->gameFlags & createFlags);
  ASSERT_NE(ext(p)->model, nullptr);
  Animator* animator = ext(p)->model->animator;
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(ANM_AF_CONTROL_BITS, animator->flags & ANM_AF_CONTROL_BITS);
  EXPECT_EQ(ANM_findBone(animator, "cpBipDorran Head"), ext(p)->headNode);
  // The comparison above would also hold if both sides were the same "not found" value; this rules
  // out a negative index.
  EXPECT_GE(ext(p)->headNode, 0);
  EXPECT_NE(ext(p)->worldCollide, nullptr);
  SeArg global = {};
  SE_getGlobal("player", &global);
  EXPECT_EQ(p, global.v.p);
}

TEST_F(PlayerClassTest, AMadePlayerTakesWholeHitsBeforeAndAfterItsFirstHitState) {
  // No armour: the damage taken at its full share, which the hit state's end
  // puts back as the player's hurt multiplier.
  ASSERT_EQ(0, run("Player.ensureCreated()"));
  upkeep();
  EntityRec* p = IV_getPlayer();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(1.0f, ext(p)->damageTakenFactor);
  EXPECT_FLOAT_EQ(1.0f, ext(p)->hurtMultiplier);
  // Called directly, with no hit state entered, so the check after it shows what the exit alone
  // leaves behind.
  PLAYER_hitExit(p);
  EXPECT_FLOAT_EQ(1.0f, ext(p)->hurtMultiplier);
}

TEST_F(PlayerClassTest, OnlyTheFirstBlockMadeTakesPadZero) {
  // Raw storage for two entities, each large enough for the record and the extension that GAME_ext
  // finds from it. They are built in place on the stack and never spawned, so what is tested is
  // block creation alone.
  alignas(16) unsigned char a[GAME_ENTITY_RECORD_SIZE] = {}, b[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* first = new (a) EntityRec();
  EntityRec* second = new (b) EntityRec();
  new (GAME_ext(first)) GameEntityExt();
  new (GAME_ext(second)) GameEntityExt();
  ASSERT_NE(PLAYER_createData(first), nullptr);
  ASSERT_NE(PLAYER_createData(second), nullptr);
  EXPECT_EQ(0, data(first)->padIndex);
  // Block creation hands out only pad 0: the counter goes from 0 to 1 with the first block and
  // stays there, and the second block keeps -1. A second player made through spawn does end up
  // with pad 1, as the next test checks.
  EXPECT_EQ(-1, data(second)->padIndex);
  EXPECT_EQ(1, g_player.nextPad);
  // These entities never go through a kill, so their blocks are freed by hand.
  MEM_free(data(first));
  MEM_free(data(second));
}

TEST_F(PlayerClassTest, SecondPlayerStartsAtTheFirstAndJoinsItsPlanes) {
  EntityRec* first = spawn();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(0, data(first)->playerIndex);
  // Moved before the second spawn, away from the origin, so that a copied position can be told
  // from a default one.
  root(first).m[3][0] = 7.0f;
  root(first).m[3][1] = -3.0f;
  EntityRec* both = plane("both", 1, 0);
  EntityRec* other = plane("other", 0, 1);
  EntityRec* none = plane("none", 4, 4);
  ASSERT_TRUE(both && other && none);

  EntityRec* second = spawn();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(1, data(second)->playerIndex);
  EXPECT_EQ(1, data(second)->padIndex);
  EXPECT_FLOAT_EQ(7.0f, root(second).m[3][0]);
  EXPECT_FLOAT_EQ(-3.0f, root(second).m[3][1]);
  // Slot 1 has bit 2 and joins wherever slot 0's bit 1 is set, in each of the two words
  // separately: {1, 0} becomes {3, 0} and {0, 1} becomes {0, 3}. {4, 4} lacks the first player's
  // bit in both words and stays as it was.
  EXPECT_EQ((std::array<uint32_t, 2>{3, 0}), planes_[both]);
  EXPECT_EQ((std::array<uint32_t, 2>{0, 3}), planes_[other]);
  EXPECT_EQ((std::array<uint32_t, 2>{4, 4}), planes_[none]);
  EXPECT_EQ(3u, IV_livePlayerMask());

  // A dormant third player is hidden, joins no plane and is not live.
  EntityRec* third = spawn(1);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(data(third)->flags & PLAYERFLAG_HIDDEN);
  EXPECT_TRUE(dormant(third));
  EXPECT_EQ((std::array<uint32_t, 2>{3, 0}), planes_[both]);
  EXPECT_EQ(3u, IV_livePlayerMask());
}

TEST_F(PlayerClassTest, NoSpawnWithFourPlayersOrATakenSlotAndALineSaysWhy) {
  struct Case {
    int32_t slot;
    int32_t preferred;
    int32_t index;    // -1: none spawned
    const char* why;  // the refusal's line
  };
  ASSERT_NE(spawn(0, 1), nullptr);
  // The rows build on each other, so their order matters. Slot 1 is filled above, then the
  // successful rows fill 0, 3 and 2, which leaves nothing free for the last one. A slot of -1 asks
  // for no particular slot, and a preferred slot of -1 means there is no preference.
  const Case cases[] = {
      {1, -1, -1, "player slot 1 is taken"},
      {-1, -1, 0, nullptr},  // the first free one
      {-1, 0, -1, "player slot 0 is taken"},  // the preferred slot
      {3, -1, 3, nullptr},
      {5, -1, -1, "player slot 5 is taken or does not exist"},
      {-1, -1, 2, nullptr},
      {-1, -1, -1, "all 4 player slots are taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // Set for each row, since the fake keeps its value and the 0 of the third row would otherwise
    // carry over.
    fakes_.preferredSlot = c.preferred;
    testing::internal::CaptureStderr();
    EntityRec* p = spawn(0, c.slot);
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.index < 0) {
      EXPECT_EQ(p, nullptr);
      EXPECT_NE(said.find(std::string("no new player: ") + c.why), std::string::npos) << said;
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(c.index, data(p)->playerIndex);
      EXPECT_EQ(said.find("no new player"), std::string::npos) << said;
    }
  }
  EntityRec* players[PLAYER_MAX_PLAYERS];
  EXPECT_EQ(4, IV_getPlayers(players));
}

TEST_F(PlayerClassTest, KilledPlayersGiveTheirSlotsBack) {
  // Two players a round make twelve spawns against four slots. If a kill kept its slot, the second
  // round would already get indices 2 and 3 instead of 0 and 1.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    EntityRec* a = spawn();
    EntityRec* b = spawn();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(0, data(a)->playerIndex);
    EXPECT_EQ(1, data(b)->playerIndex);
    MSG_send(ET_KILL, a);
    MSG_send(ET_KILL, b);
    upkeep();
  }
}

// Both players are made as "player1": the second takes the first one's
// place in the script table, and a collection must not kill the first or
// its weapons.
TEST_F(PlayerClassTest, AGarbageCollectionKeepsEveryPlayerAndItsWeapons) {
  EntityRec* a = spawn();
  EntityRec* b = spawn();
  ASSERT_TRUE(a && b);
  SCRIPT_collectGarbage();
  // An upkeep between two collections gives the effects of a wrong kill in the first one time to
  // show.
  upkeep();
  SCRIPT_collectGarbage();
  EntityRec* players[PLAYER_MAX_PLAYERS];
  EXPECT_EQ(2, IV_getPlayers(players));
  for (EntityRec* p : {a, b}) {
    EXPECT_TRUE(p->flags & ENTITY_LIVE);
    for (EntityRec* w : data(p)->weapons) {
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(w->flags & ENTITY_LIVE);
    }
  }
  // Killed, they go with their weapons and give their records back.
  IV_removePlayers();
  // Giving a record back takes more than one pass, as upkeep and collection each do a part; four
  // rounds leave room for that.
  for (int i = 0; i < 4; ++i) {
    upkeep();
    SCRIPT_collectGarbage();
  }
  EXPECT_EQ(0, IV_getPlayers(players));
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, PLAYER_CLASS_TYPE));
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, WEAPON_CLASS_TYPE));
  // From here a and b serve only as addresses to look up; their records are gone and must not be
  // read.
  EXPECT_FALSE(entity_isRecord(a));
  EXPECT_FALSE(entity_isRecord(b));
}

TEST_F(PlayerClassTest, LiveMaskLeavesOutHiddenAndDeadPlayers) {
  EntityRec* a = spawn();
  EntityRec* b = spawn();
  EntityRec* c = spawn();
  ASSERT_TRUE(a && b && c);
  // One bit per slot: 1 + 2 + 4 = 7. Hiding slot 1 takes away 2 and killing slot 2 takes away 4,
  // leaving 1. No upkeep runs in between, so the mask has to follow the flags as they stand.
  EXPECT_EQ(7u, IV_livePlayerMask());
  data(b)->flags |= PLAYERFLAG_HIDDEN;
  ext(c)->gameFlags |= GAMEFLAG_DEAD;
  EXPECT_EQ(1u, IV_livePlayerMask());
}

// Removal takes effect in two stages. The flags, the player count and the script global change at
// once, and these are read while the records still exist; only after the upkeep are the entities
// gone from the game list.
TEST_F(PlayerClassTest, RemovePlayersKillsThemWithTheirWeapons) {
  ASSERT_EQ(0, run("Player.ensureCreated()"));
  EntityRec* p = IV_getPlayer();
  ASSERT_NE(p, nullptr);
  EntityRec* sword = data(p)->weapons[0];
  ASSERT_NE(sword, nullptr);
  IV_removePlayers();
  EntityRec* players[PLAYER_MAX_PLAYERS];
  EXPECT_EQ(0, IV_getPlayers(players));
  EXPECT_FALSE(p->flags & ENTITY_LIVE);
  EXPECT_FALSE(sword->flags & ENTITY_LIVE);
  EXPECT_TRUE(ext(p)->gameFlags & GAMEFLAG_DEAD);
  SeArg global = {};
  SE_getGlobal("player", &global);
  EXPECT_EQ(nullptr, global.v.p);
  upkeep();
  EXPECT_EQ(nullptr, IV_getPlayer());
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, PLAYER_CLASS_TYPE));
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, WEAPON_CLASS_TYPE));
}

TEST_F(PlayerClassTest, AKilledPlayerLeavesTheCollisionFrameWhenItsRecordGoesBack) {
  // Released records stay poisoned until they are taken again: under
  // AddressSanitizer a write into one is reported.
  BLOCKLIST_setPoisonFree(gameList_->blocks, 1);
  ASSERT_EQ(0, run("Player.ensureCreated()"));
  EntityRec* p = IV_getPlayer();
  ASSERT_NE(p, nullptr);
  // Its volumes in the location's list.
  p->location = reinterpret_cast<LocationBlock*>(location_);
  // The pointer is overwritten below, so a record made at spawn has to be released first or it
  // would be lost.
  if (ext(p)->hitVolumes) ECOLL_freeRecord(ext(p)->hitVolumes, 0);
  CollVolume body;
  COLL_volumeInit(&body, COLL_SPHERE);
  body.dims.x = 0.5f;
  ext(p)->hitVolumes = ECOLL_createTriggerRecord(p, &body, &root(p));
  ASSERT_NE(ext(p)->hitVolumes, nullptr);
  // Puts the player into the collision frame's list, which the next line confirms. Without that
  // link the rest of the test would prove nothing.
  IV_playerInteraction(p);
  ASSERT_EQ(ECOLL_frameList(), p);
  MSG_send(ET_KILL, p);
  // The upkeep frees it, the script collection takes its object, the next
  // upkeep gives the record back.
  for (int i = 0; i < 4 && entity_isRecord(p); ++i) {
    upkeep();
    SCRIPT_collectGarbage();
  }
  ASSERT_FALSE(entity_isRecord(p));
  EXPECT_EQ(ECOLL_frameList(), nullptr);
#if !(defined(__SANITIZE_ADDRESS__) || EMBER_ASAN)
  // Without AddressSanitizer the released bytes are copied and compared after the frame closes, so
  // a stray write shows as a difference. With it, this read would itself touch poisoned memory, so
  // both halves are left out and the sanitizer reports the write.
  std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(p),
                                    reinterpret_cast<unsigned char*>(p) + GAME_ENTITY_RECORD_SIZE);
#endif
  ECOLL_closeFrame();
#if !(defined(__SANITIZE_ADDRESS__) || EMBER_ASAN)
  EXPECT_EQ(0, std::memcmp(before.data(), p, before.size()));
#endif
  ECOLL_contactShutdown();
}

TEST_F(PlayerClassTest, ABlockThatCannotBeMadeMeansNoPlayer) {
  // Once pushed, this 512-byte pool serves the allocations, and it is too small for what a player
  // needs.
  static unsigned char tiny[512];
  ASSERT_NE(MEM_poolCreate(tiny, sizeof tiny, 0, "tiny"), nullptr);
  ASSERT_EQ(1, MEM_pushPool("tiny"));
  testing::internal::CaptureStderr();
  EntityRec* p = spawn();
  const std::string said = testing::internal::GetCapturedStderr();
  // Popped before any check, so that the checks and the upkeep work from the usual pool again. The
  // tiny pool is destroyed only after the upkeep has dealt with the half-made entity.
  MEM_popPool();
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(said.find("no new player: its entity, data block, model or skeleton could not be made"), std::string::npos)
      << said;
  upkeep();
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, PLAYER_CLASS_TYPE));
  MEM_poolDestroy("tiny");
}

// A figure or skeleton that cannot be loaded (missing, cut, or without the
// root bone the player moves by) makes no player: the file is named, the
// entity goes at the next upkeep, and with no other player the level is left
// for the title, which says the player could not be loaded.
struct LostFileCase {
  // Also becomes the last part of the test's name, so it may hold only characters GoogleTest
  // accepts there.
  const char* what;
  const char* file;  // under chars/dorran
  bool remove;       // else rewritten by `damage`
  // Null in the rows that remove the file; called in the others, so it must be set when `remove`
  // is false.
  void (*damage)(const std::string& path);
  const char* says;  // the line naming the file; none where the start-up names it
};

void cutInHalf(const std::string& path) {
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}
void withoutRootBone(const std::string& path) {
  AnwAnim skeleton = PLW_skeleton();
  // Only the name changes, so the file written is otherwise a well-formed skeleton and the load
  // fails on the bone lookup alone.
  skeleton.bones[0].name = "Pivot";
  ASSERT_EQ(ANW_writeFile(path.c_str(), ANW_build(skeleton, AnwOptions())), 1);
}

class PlayerFilesLost : public PlayerClassTest, public testing::WithParamInterface<LostFileCase> {};

// Kept outside the test because the hook is a lambda without captures and cannot reach a local.
// Each run resets it to -1 before spawning.
int32_t g_leftFor = -1;  // what the level was left for (GAME_NOT_LOADED_*), -1: not left

TEST_P(PlayerFilesLost, MeanNoPlayerAndTheLevelLeft) {
  // The file is damaged before the spawn, and the hook and the capture are in place by then too,
  // since the refusal, its message and the leaving of the level all happen inside that one call.
  const LostFileCase& c = GetParam();
  const std::string file = path(std::string("chars/dorran/") + c.file);
  if (c.remove)
    std::filesystem::remove(file);
  else
    c.damage(file);
  g_leftFor = -1;
  g_gameHooks.front.SCREEN_leaveLevelNotLoaded = [](int32_t what, const char*) { g_leftFor = what; };
  testing::internal::CaptureStderr();
  EntityRec* p = spawn();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, nullptr);
  if (c.says) {
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  EXPECT_NE(said.find("no new player: its entity, data block, model or skeleton could not be made"), std::string::npos)
      << said;
  EXPECT_EQ(g_leftFor, GAME_NOT_LOADED_PLAYER);
  upkeep();
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, PLAYER_CLASS_TYPE));
  EXPECT_EQ(nullptr, IV_getPlayer());
}

INSTANTIATE_TEST_SUITE_P(
    Lost, PlayerFilesLost,
    testing::Values(LostFileCase{"ModelMissing", "dorran.hxd", true, nullptr, "dorran.hxd\" not loaded: "},
                    // A missing skeleton is named by the player module's start-up.
                    LostFileCase{"SkeletonMissing", "dorran.ANI", true, nullptr, nullptr},
                    LostFileCase{"SkeletonCut", "dorran.ANI", false, cutInHalf, "dorran.ANI\" not loaded: "},
                    LostFileCase{"SkeletonWithoutRoot", "dorran.ANI", false, withoutRootBone,
                                 "dorran.ANI\" not loaded: it has no bone \"DorranPivot\""}),
    [](const testing::TestParamInfo<LostFileCase>& info) { return std::string(info.param.what); });

// The player answers these messages with its own flag; the general ENTITY_HIJACKED flag stays
// clear even while control is taken away.
TEST_F(PlayerClassTest, HijackAndReleaseSwitchControl) {
  EntityRec* p = spawn();
  ASSERT_NE(p, nullptr);
  MSG_send(ET_HIJACK, p);
  EXPECT_TRUE(data(p)->flags & PLAYERFLAG_NO_CONTROL);
  EXPECT_FALSE(p->flags & ENTITY_HIJACKED);
  MSG_send(ET_RELEASE, p);
  EXPECT_FALSE(data(p)->flags & PLAYERFLAG_NO_CONTROL);
}

TEST_F(PlayerClassTest, ScriptMethodsReachTheBlock) {
  // 2.5 differs from the 1.01 a new player starts with, so reading it back proves the script call
  // wrote to the block.
  ASSERT_EQ(0, run("Player.ensureCreated() player1:setMaxAttackWeight(2.5)"));
  EXPECT_FLOAT_EQ(2.5f, data(IV_getPlayer())->maxAttackWeight);
}

// The stick of pad 0 through the headless pad, a fake game camera, one
// update of the camera-relative direction per frame at 30 frames a second.
class StickTest : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    // A fatal assertion in the base set-up returns only from that function, so without this check
    // the spawn would run on a broken fixture.
    if (HasFatalFailure()) return;
    PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
    ASSERT_GE(PF_headlessPadAttach(&info, 0), 0);
    SYS_frameSync();
    p_ = spawn();
    ASSERT_NE(p_, nullptr);
    fakes_.cameraOn = 1;
    fakes_.cameraForward = {0, -1, 0};
  }
  // The stick at (x, y) in -1..1, then one frame and one update.
  void step(float x, float y) {
    // Maps -1, 0 and 1 to 1, 32768 and 65535, with 32768 as the centre. The last two axes are held
    // at that centre.
    auto axis = [](float v) { return static_cast<int32_t>(32768 + v * 32767); };
    PF_headlessPadSetAxes(0, axis(x), axis(y), 32768, 32768);
    // The axes are set before the sync so that this frame's pad state carries them into the update
    // that follows.
    SYS_frameSync();
    PLAYER_stickToWorld(p_);
  }
  VEC3 move() const { return data(p_)->moveDirection; }
  static float angleBetween(const VEC3& a, const VEC3& b) {
    // Measures in the ground plane, ignoring z, and gives 0 to 180 degrees without a sign. The
    // clamp keeps rounding such as 1.0000001 from turning acos into NaN. A zero-length vector also
    // comes out as 0 degrees, because fmin drops the NaN of 0/0, so a test has to know that the
    // direction is not zero.
    const float dot = (a.x * b.x + a.y * b.y) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot))) * 180.0f / 3.14159265f;
  }
  // The direction a stick direction takes under a camera.
  static VEC3 under(const VEC3& camera, const VEC3& underNorth) {
    // Rotates by minus the camera's yaw about z. The second argument is the direction at yaw 0,
    // which is what a camera facing (0, -1, 0) gives. At a yaw of 90 degrees (1, 0) would become
    // (0, -1).
    const float h = IV_vectorYaw(&camera);
    return {underNorth.x * std::cos(-h) - underNorth.y * std::sin(-h),
            underNorth.x * std::sin(-h) + underNorth.y * std::cos(-h), 0};
  }
  EntityRec* p_ = nullptr;
};

TEST_F(StickTest, WithoutACameraNothingChanges) {
  fakes_.cameraOn = 0;
  // Values no stick could produce, so an update that wrote the direction would be noticed.
  data(p_)->moveDirection = {5, 6, 7};
  step(1, 0);
  EXPECT_FLOAT_EQ(5.0f, move().x);
  EXPECT_EQ(0, data(p_)->stickFrames);
}

TEST_F(StickTest, ACutAboveEightyDegreesKeepsTheOldFrameForASecond) {
  for (int i = 0; i < 4; i++) step(1, 0);
  const VEC3 before = move();
  // Guards the angle checks below, which would read a zero direction as a perfect match.
  ASSERT_GT(data(p_)->stickMagnitude, 0.5f);
  EXPECT_NEAR(0.0f, angleBetween(before, under({0, -1, 0}, before)), 0.01f);

  fakes_.cameraForward = {1, 0.1f, 0};  // a cut of about 96 degrees
  int kept = 0;
  // Counts the steps that still give the old direction and breaks on the first that differs by
  // over a degree. Running to 40 means it was never re-aimed and fails the upper bound; 28 to 31
  // leaves room for rounding in the summed frame times.
  for (; kept < 40; kept++) {
    step(1, 0);
    if (angleBetween(move(), before) > 1.0f) break;
  }
  // Kept until the hold timer reaches a second (30 frames), then re-aimed.
  EXPECT_GE(kept, 28);
  EXPECT_LE(kept, 31);
  EXPECT_NEAR(0.0f, angleBetween(move(), under(fakes_.cameraForward, before)), 0.5f);
}

TEST_F(StickTest, TurningTheStickPastTheLimitReaimsAtOnce) {
  struct Case {
    float turn;  // degrees of the stick turned after the cut
    int frames;  // frames held after the cut before turning
    bool kept;
  };
  const Case cases[] = {
      {15, 1, true},    // within 25 degrees
      {35, 1, false},   // past 25 degrees
      {15, 18, false},  // past 0.3 s the limit shrinks below 15 degrees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn * 100 + c.frames);
    fakes_.cameraForward = {0, -1, 0};
    // Releasing the stick under the first camera renews the remembered frame, so no row inherits
    // the cut or the hold timer of the one before.
    step(0, 0);
    for (int i = 0; i < 4; i++) step(1, 0);
    fakes_.cameraForward = {1, 0, 0};
    // Holding for 18 frames at 30 a second is 0.6 s, well past the 0.3 s after which the limit
    // shrinks; one frame is far below it.
    for (int i = 0; i < c.frames; i++) step(1, 0);
    const VEC3 held = data(p_)->rememberedStick;
    const float r = c.turn * 3.14159265f / 180.0f;
    step(std::cos(r), std::sin(r));
    // Judged by the remembered stick: while the old frame is kept it stays put, and a re-aim
    // replaces it with the turned stick, 15 or 35 degrees away, far over the one-degree threshold.
    const bool kept = angleBetween(data(p_)->rememberedStick, held) < 1.0f;
    EXPECT_EQ(c.kept, kept);
  }
}

TEST_F(StickTest, ATurnBelowEightyDegreesReaimsAtOnce) {
  for (int i = 0; i < 4; i++) step(1, 0);
  const VEC3 before = move();
  // One radian from (0, -1), which is 57.3 degrees and below the limit of 80. The move direction
  // must turn by the same angle within a single step.
  fakes_.cameraForward = {std::sin(1.0f), -std::cos(1.0f), 0};  // 57 degrees
  step(1, 0);
  EXPECT_NEAR(57.3f, angleBetween(move(), before), 0.5f);
}

TEST_F(StickTest, ReleasingTheStickClearsTheDirectionAndRenewsTheMemory) {
  for (int i = 0; i < 4; i++) step(1, 0);
  fakes_.cameraForward = {1, 0, 0};
  // One held step after the 90-degree cut, still steered by the old camera, so the release that
  // follows has an outdated memory to replace. The remembered camera's x of 1 shows that it took
  // the new one.
  step(1, 0);
  step(0, 0);
  EXPECT_FLOAT_EQ(0.0f, data(p_)->stickMagnitude);
  EXPECT_FLOAT_EQ(0.0f, move().x);
  EXPECT_FLOAT_EQ(0.0f, move().y);
  EXPECT_TRUE(data(p_)->flags & PLAYERFLAG_REMEMBERED_FRAME);
  EXPECT_FLOAT_EQ(1.0f, data(p_)->rememberedCamera.x);
  EXPECT_FLOAT_EQ(0.0f, data(p_)->holdTimer);
}

TEST_F(StickTest, APlayerWithoutControlReadsNoStick) {
  for (int i = 0; i < 4; i++) step(1, 0);
  MSG_send(ET_HIJACK, p_);
  // The stick is still fully pushed here, so the zeros come from the lost control, and the count
  // from the four earlier frames must be cleared too.
  step(1, 0);
  EXPECT_FLOAT_EQ(0.0f, data(p_)->stickMagnitude);
  EXPECT_EQ(0, data(p_)->stickFrames);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
