// Effect helpers: the reactions to hits, breakables, water, footsteps and
// the cyclops's charge, and HelperFXClass, over hand-made particle groups
// (the real group functions act on them), a recording sound record and a
// recording world context.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "enemies/core/enemy.h"
#include "fx/layers/layers.h"
#include "fx/lightning/lightning.h"
#include "fx/particles/groups.h"
#include "fx/particles/memory.h"
#include "fx/particles/records.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "level/entities/breakables.h"
#include "level/entities/gibs.h"
#include "level/helpers/fx.h"
#include "level/helpers/helper_fixture.h"
#include "platform/clock.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "render/world/decals.h"
#include "render/world/worldcontext.h"
#include "shell/core/memory.h"
#include "shell/msg/timer.h"
#include "platform/headless/sound.h"
#include "platform/thread.h"
#include "shell/sound/soundengine.h"
#include "ui/ui_sound_fixture.h"
#include "world/collision/shapeset.h"
#include "world/collision/wcollsurface.h"
#include "world/loc/locint.h"

namespace EMBER_TEST_FILE {

namespace {

// Sends the game's messages to hand-made entities and reads back which particle groups run, which
// matrices they follow and which sounds, decals and trail colours were asked for. Sound and decal
// requests pass through free functions into the record g_fxt points at, which belongs to the
// fixture of the running test. FxHelpers builds the groups, rigs and victims, installs the hooks
// and takes them down again. FxCyclopsAudio puts the real sound engine and clock in their place,
// and FxLightning adds the lightning module for the bolt helpers.
struct FxtPlay {
  std::string bank, cue;
  int32_t index;
  // The pointer as it was passed, not a copy of the coordinates. Tests compare its address and
  // read through it after later frames, so they notice whether the position really moves.
  const float* position;
  int follow;
  int32_t key;
  uint32_t at;  // system ms
};

struct FxtRecord {
  std::vector<FxtPlay> plays;
  std::vector<int32_t> stops;
  // Keys started and not yet stopped. A voice here doesn't end by itself: it goes when fxtStop is
  // called or when a test erases its key.
  std::set<int32_t> playing;
  int32_t nextKey = 1;
  std::vector<HX_DECAL_DESC> decals;
  std::vector<std::string> trailCalls;
};
// The hooks are plain functions without a user argument, so they reach the record through this
// pointer. They follow it unchecked, which limits their use to the time between SetUp and
// TearDown.
FxtRecord* g_fxt = nullptr;

int32_t fxtPlay(const char* bank, const char* cue, int32_t index, const float* position, int follow) {
  const int32_t key = g_fxt->nextKey++;
  // A play by index has no cue name and is written down as "#" and the number, so index 7 reads
  // "#7". The bank goes straight into a string and must not be null.
  g_fxt->plays.push_back({bank, cue ? cue : "#" + std::to_string(index), index, position, follow, key, TIME_getMs()});
  g_fxt->playing.insert(key);
  return key;
}
void fxtStop(int32_t key) {
  // Noted even when the key isn't playing, so a voice stopped twice shows up as two entries.
  g_fxt->stops.push_back(key);
  g_fxt->playing.erase(key);
}
int fxtPlaying(int32_t key) { return g_fxt->playing.count(key) ? 1 : 0; }

void* fxtCommand(HX_CONTEXT*, int32_t kind, void* data) {
  // The descriptor is copied because the caller may reuse its own. Other kinds of command are
  // dropped, and the answer is null for each of them.
  if (kind == HXW_ADD_DECAL) g_fxt->decals.push_back(*static_cast<HX_DECAL_DESC*>(data));
  return nullptr;
}

class FxHelpers : public HelperUp {
 protected:
  void SetUp() override {
    g_fxt = &fxt_;
    HelperUp::SetUp();
    // A fatal assertion in the base SetUp just returns from that function, so the failure has to
    // be looked for here before building on it.
    if (HasFatalFailure()) return;
    ASSERT_NE(PART_memInit(1u << 20), 0u);
    HX_contextInit();
    ASSERT_EQ(1, HX_contextSelect(HX_contextCreate("World")));
    HX_contextSetCommandFn(fxtCommand);
    // Each decal slot points at its own element of textures_, so a test gets the slot number back
    // by subtracting textures_ from a decal's texture.
    for (int32_t k = 0; k < PART_HX_DECALS; ++k) PART_HX_decalTextures[k] = &textures_[k];
    savedLoc_ = g_be.current;
    // Decals are given the current location as their owner. The real one is kept and put back in
    // TearDown.
    g_be.current = &location_;
    const FxSoundOps ops = {fxtPlay, fxtStop, fxtPlaying};
    HELPER_fxSetSounds(&ops);
    // Starting from a copy of the hooks in force replaces the trail colour and leaves the other
    // effect hooks as they were.
    GameFxHooks fx = g_gameHooks.fx;
    fx.SFX_trailSetColour = [](void* trail, int32_t kind) {
      g_fxt->trailCalls.push_back("colour " + std::to_string(playertest::trailIndex(trail)) + " " +
                                  std::to_string(kind));
    };
    GAME_setFxHooks(&fx);
    IV_mainState.noBlood = 0;
  }
  void TearDown() override {
    // Borrowed pointers are dropped before the base TearDown deals with the entities. The volume
    // set is a member of this fixture and the models belong to other entities, so clean-up through
    // a borrower would reach something it doesn't own.
    for (EntityRec* e : borrowedVolumes_) GAME_ext(e)->hitVolumes = nullptr;
    for (EntityRec* e : borrowedModels_) GAME_ext(e)->model = nullptr;
    HelperUp::TearDown();
    *PART_groupList() = nullptr;
    // The list head was written directly, so the particle code has to be told. The list is emptied
    // before its memory shuts down because the groups in it live in this fixture.
    PART_groupListEdited();
    PART_memShutdown();
    HX_contextShutdown();
    // The slots are global and would otherwise still point into textures_ after the fixture is
    // gone.
    for (HX_TEXTURE*& t : PART_HX_decalTextures) t = nullptr;
    g_be.current = savedLoc_;
    // The recording functions are taken out before g_fxt becomes null, since they use it without a
    // check.
    HELPER_fxSetSounds(nullptr);
    IV_mainState.noBlood = 0;
    g_fxt = nullptr;
  }

  // A particle group of one system (with a point-list emitter), linked into
  // the groups' list.
  PartGroup* group(const char* name, int32_t id = 1) {
    // The group, its system, the emitter shape and the points are separate elements joined by
    // pointers, and the system gets the same name as the group. They stay in the fixture until the
    // test ends, even after the list has been emptied.
    PartGroup& g = groups_.emplace_back();
    PartSystem& s = systems_.emplace_back();
    PartEmitterShape& shape = shapes_.emplace_back();
    shape.points = &points_.emplace_back();
    s.shape = &shape;
    std::snprintf(g.name, sizeof g.name, "%s", name);
    std::snprintf(s.name, sizeof s.name, "%s", name);
    g.id = id;
    g.systems = &s;
    g.systemCount = 1;
    // The new group becomes the head: its next is the old head, whose prev is pointed back at it.
    // The caller gets the group switched off.
    g.next = *PART_groupList();
    if (g.next) g.next->prev = &g;
    *PART_groupList() = &g;
    PART_groupListEdited();
    return &g;
  }
  void groups(std::initializer_list<const char*> names) {
    for (const char* n : names) group(n);
  }
  static bool on(const char* name) {
    // A group that isn't in the list counts as off, so a false answer alone doesn't tell an idle
    // group from one that was not set up.
    const PartGroup* g = PART_findGroup(name);
    return g && g->status == 1;
  }
  static bool attachedTo(const char* name, const MTX* m) {
    const PartGroup* g = PART_findGroup(name);
    // Compares addresses in every matrix slot: an equal matrix somewhere else doesn't count as
    // attached.
    return g && std::find(std::begin(g->matrices), std::end(g->matrices), m) != std::end(g->matrices);
  }
  int32_t playsOf(const std::string& cue) const {
    return static_cast<int32_t>(std::count_if(fxt_.plays.begin(), fxt_.plays.end(),
                                              [&](const FxtPlay& p) { return p.cue == cue; }));
  }

  // A hit on the victim at the link, as the hit test sends it.
  void hit(EntityRec* victim, HX_MTXLINK* at, EntityRec* attacker = nullptr, uint32_t flags = 0) {
    // The damage record comes from MEM_alloc, zero-filled, and travels with the message; nothing
    // in this helper frees it. The message is queued, so delivery is forced here and the effects
    // are in place when hit returns.
    auto* r = static_cast<FightDamageRecord*>(MEM_alloc(sizeof(FightDamageRecord), MEM_ZERO_FILL));
    r->victimVolume = 0;
    r->victimLink = at;
    r->attacker = attacker;
    r->attackerSerial = attacker ? attacker->serial : 0;
    r->attackerVolume = -1;
    r->flags = flags;
    MSG_send(FMESS_DAMAGED, static_cast<void*>(victim), static_cast<void*>(r));
    msg_deliverQueued();
  }
  // An enemy that can bleed: a hit volume set stands in for its volumes.
  EntityRec* victim(const char* name) {
    EntityRec* e = enemy(name);
    if (!e) return nullptr;
    // Victims share the one set in the fixture, so a change made to it through one of them shows
    // in the others. Each is listed so that TearDown can detach it.
    GAME_ext(e)->hitVolumes = &volumes_;
    borrowedVolumes_.push_back(e);
    return e;
  }
  // A model entity of the written character "objects/fxrig" whose first
  // tracked point is the bone "weapon".
  EntityRec* rigged(const char* name) {
    // The character has to be written first with writeRig. The string from model() lasts until
    // make returns.
    EntityRec* e = make(name, "AnimModelClass", {"modelFile", model("fxrig").c_str()});
    if (!e || !GAME_ext(e)->model) return nullptr;
    HX_MODEL* m = GAME_ext(e)->model;
    HX_MTXLINK* weapon = MODEL_findLink(m, "weapon");
    // The tracked point holds an index while the search by name gives a link, so the first 64
    // links are compared to find the matching index. Without a "weapon" bone the loop doesn't
    // start and the tracked point keeps its value.
    for (uint32_t i = 0; i < 64 && weapon; ++i)
      if (MODEL_getLink(m, i) == weapon) GAME_ext(e)->tracked[0].link = static_cast<int32_t>(i);
    return e;
  }
  void writeRig() {
    // One rig serves several tests: the head is what the cyclops's loop follows, "weapon" doubles
    // as a body node, and the two hands are those the boss effects look up.
    writeCharacter("objects/fxrig", {bone("cpBipCyclops Head", 0, 0, 3), bone("weapon", 1, 0, 1.5f),
                                     bone("cpBipShadow R Hand", 1, 1, 1), bone("cpBipDeimos R Hand", 2, 0, 1)});
  }
  // An enemy wearing the rig's model: the head is its anchor bone, "weapon"
  // its body node; the bones' heights set here.
  EntityRec* riggedEnemy(const char* name, EntityRec* rig, float head, float body) {
    EntityRec* e = victim(name);
    if (!e || !rig) return nullptr;
    HX_MODEL* m = GAME_ext(rig)->model;
    // The model is shared with the rig and not copied, so moving a bone here moves it for everyone
    // who wears that model. The rig must have both named bones, as they are used below without a
    // check.
    GAME_ext(e)->model = m;
    borrowedModels_.push_back(e);
    HX_MTXLINK* anchor = MODEL_findLink(m, "cpBipCyclops Head");
    for (uint32_t i = 0; i < 64; ++i)
      if (MODEL_getLink(m, i) == anchor) GAME_ext(e)->anchorBone = static_cast<int32_t>(i);
    GAME_ext(e)->referenceLink = "weapon";
    anchor->world.m[3][2] = head;
    MODEL_findLink(m, "weapon")->world.m[3][2] = body;
    GAME_ext(e)->worldCollide = nullptr;
    // Positive health lets the enemy take part; a test sets it to 0 to show that the dead are
    // turned away.
    GAME_ext(e)->health = 1.0f;
    return e;
  }
  static void send(const char* message, EntityRec* e) {
    // The delivery makes queued messages take effect before the caller looks at the result.
    MSG_send(message, static_cast<void*>(e));
    msg_deliverQueued();
  }
  // A rigged cyclops charged twice: its loop plays.
  EntityRec* chargedCyclops() {
    groups({"CycHit", "CycWeapon", "CycCharged"});
    writeRig();
    EntityRec* y = rigged("cyc");
    if (!y) return nullptr;
    // Two charges and no more: a third would blast, stop the loop and put the count back to 0.
    send(CYCLOPS_ELECTRIC_CHARGE, y);
    send(CYCLOPS_ELECTRIC_CHARGE, y);
    return y;
  }

  FxtRecord fxt_;
  // Deques and not vectors: adding at the end leaves the existing elements where they are, so the
  // pointers in the group list and between the parts stay good.
  std::deque<PartGroup> groups_;
  std::deque<PartSystem> systems_;
  std::deque<PartEmitterShape> shapes_;
  std::deque<PartShapePoints> points_;
  HX_TEXTURE textures_[PART_HX_DECALS] = {};
  LocationBlock location_ = {};
  LocationBlock* savedLoc_ = nullptr;
  HitVolumeSet volumes_ = {};
  std::vector<EntityRec*> borrowedVolumes_;  // given the stand-in volumes
  std::vector<EntityRec*> borrowedModels_;   // given another entity's model
};

// --- Splats ---------------------------------------------------------------------------

TEST_F(FxHelpers, SplatsAreThrottledUnlessForcedAndOwnedByTheLocation) {
  MTX m;
  MTX_translation(1, 2, 3, &m);
  HELPER_fxSplat(&m, 0, 0, 1000);
  HELPER_fxSplat(&m, 0, 0, 1000);  // within 50 ms: none
  ASSERT_EQ(1u, fxt_.decals.size());
  HELPER_fxSplat(&m, 0, 1, 500);  // forced
  ASSERT_EQ(2u, fxt_.decals.size());
  // 49 ms after the last splat the next is refused, and 1 ms more, making 50, is enough. The
  // refused call in between doesn't start the wait again.
  PF_clockAdvance(49);
  HELPER_fxSplat(&m, 1, 0, 1000);
  EXPECT_EQ(2u, fxt_.decals.size());
  PF_clockAdvance(1);
  HELPER_fxSplat(&m, 1, 0, 1000);  // acid, after the throttle
  ASSERT_EQ(3u, fxt_.decals.size());
  for (const HX_DECAL_DESC& d : fxt_.decals) {
    EXPECT_EQ(&location_, d.owner);
    EXPECT_FLOAT_EQ(2.0f, d.width);
    EXPECT_FLOAT_EQ(2.0f, d.height);
    EXPECT_FLOAT_EQ(3.0f, d.matrix.m[3][2]);
    EXPECT_NE(nullptr, d.callback);
  }
  // The last argument is a lifetime counted from the start: 1000 ms for the first splat and 500
  // for the forced one.
  EXPECT_EQ(fxt_.decals[0].start + 1000, fxt_.decals[0].deadline);
  EXPECT_EQ(fxt_.decals[1].start + 500, fxt_.decals[1].deadline);
  // Turns the texture back into its slot. The slot is picked from a group, 0 to 3 for blood and 5
  // to 8 for acid, so a range is tested and not one value.
  const int32_t blood = static_cast<int32_t>(fxt_.decals[0].texture - textures_);
  const int32_t acid = static_cast<int32_t>(fxt_.decals[2].texture - textures_);
  EXPECT_TRUE(blood >= 0 && blood <= 3) << blood;
  EXPECT_TRUE(acid >= 5 && acid <= 8) << acid;
  // The land callbacks: the splat sound; the footfall and the splat; acid
  // steam at the landing point.
  groups({"AcidSteam"});
  // The callbacks are called by hand with an invented landing at (4, 5, 6). Three sounds come out:
  // the splat for the first decal, then the footfall and the splat for the forced one. The acid
  // decal adds none, only the steam, whose height of 6 is that of the landing.
  HX_DECAL landed = {};
  landed.hit[0] = 4;
  landed.hit[1] = 5;
  landed.hit[2] = 6;
  fxt_.decals[0].callback(&landed);
  fxt_.decals[1].callback(&landed);
  fxt_.decals[2].callback(&landed);
  ASSERT_EQ(3u, fxt_.plays.size());
  EXPECT_EQ("Blood-Splat", fxt_.plays[0].cue);
  EXPECT_EQ("Stone-Walk", fxt_.plays[1].cue);
  EXPECT_EQ("FootFall", fxt_.plays[1].bank);
  EXPECT_EQ("Blood-Splat", fxt_.plays[2].cue);
  EXPECT_TRUE(on("AcidSteam"));
  EXPECT_FLOAT_EQ(6.0f, PART_findGroup("AcidSteam")->matrices[0]->m[3][2]);
  // Nothing while the no-blood setting is on, forced or not.
  IV_mainState.noBlood = 1;
  // 100 ms is well past the throttle, so the setting is what refuses the unforced splat.
  PF_clockAdvance(100);
  HELPER_fxSplat(&m, 0, 0, 1000);
  HELPER_fxSplat(&m, 0, 1, 1000);
  EXPECT_EQ(3u, fxt_.decals.size());
}

TEST_F(FxHelpers, GibsAskTheirBloodDecalsOfTheEffects) {
  const VEC3 at = {1, 2, 0.1f};
  GIB_setDecalFn(nullptr);
  HELPER_init();  // the effects' start-up gives the gibs their routine
  // Read just before the call and compared exactly, which works because the clock stands still in
  // between. The 300 is a delay before the decal starts, unlike the last argument of
  // HELPER_fxSplat.
  const uint32_t now = TIME_getGameMs();
  HELPER_fxGibDecal(&at, 300);
  ASSERT_EQ(1u, fxt_.decals.size());
  EXPECT_EQ(now + 300, fxt_.decals[0].start);
  EXPECT_EQ(&location_, fxt_.decals[0].owner);
  EXPECT_FLOAT_EQ(0.1f, fxt_.decals[0].matrix.m[3][2]);
  // The matrix looks down.
  EXPECT_LT(fxt_.decals[0].matrix.m[2][2], -0.99f);
}

// --- Blood on a hit -------------------------------------------------------------------------

struct BloodCase {
  const char* what;
  int32_t type;
  int32_t variant;
  bool blocking;
  const char* effect;  // the group started, or null
  uint32_t flag;       // on its system
  int32_t splats;
  int32_t colour;  // of the blood trails, -1 none set
};

TEST_F(FxHelpers, BloodOnAHitByVictim) {
  // Each row is one kind of victim. Guarding turns the spurt into a block, and a spartoi gives off
  // dust without blood or trail colour. The gimp bleeds black, and variant 1 starts no group and
  // leaves no splat but still colours the trails.
  const BloodCase cases[] = {
      {"plain", ENEMY_TYPE_SWORDMAN, 0, false, "BloodSpurt", 0, 1, 3},
      {"block", ENEMY_TYPE_SWORDMAN, 0, true, "Block", 0, 0, -1},
      {"spartoi", ENEMY_TYPE_SPARTOI_AXEMAN, 0, false, "BoneDust", 0, 0, -1},
      {"gimp", ENEMY_TYPE_GIMP, 0, false, "BloodSpurt", PART_FL_BLACK, 1, 1},
      {"shade", ENEMY_TYPE_SWORDMAN, 1, false, nullptr, 0, 0, 1},
  };
  HX_MTXLINK at = {};
  MTX_translation(2, 3, 4, &at.world);
  for (const BloodCase& c : cases) {
    SCOPED_TRACE(c.what);
    groups({"BloodSpurt", "Block", "BoneDust", "BloodSword"});
    // Assigning in place empties the record and keeps its address, so g_fxt needs no change. Keys
    // start from 1 again.
    fxt_ = FxtRecord();
    // Moves past the 50 ms between splats. Without it the splat of one case would hold back that
    // of the next.
    PF_clockAdvance(100);
    EntityRec* v = victim(c.what);
    ASSERT_NE(v, nullptr);
    EnemyDataBlock* d = ENEMY_data(v);
    d->type = c.type;
    d->variant = c.variant;
    if (c.blocking) d->activity |= ENEMY_ACT_GUARD;
    hit(v, &at);
    for (const char* name : {"BloodSpurt", "Block", "BoneDust"}) {
      const bool expected = c.effect && std::string(c.effect) == name;
      EXPECT_EQ(expected, on(name)) << name;
      if (expected) {
        EXPECT_TRUE(attachedTo(name, &at.world));
        // Both colour flags are masked in, so a plain spurt must carry neither of them and the
        // gimp's just the black one.
        EXPECT_EQ(c.flag, PART_findGroup(name)->systems->flags & (PART_FL_BLACK | PART_FL_WHITE));
      }
    }
    EXPECT_EQ(c.splats, static_cast<int32_t>(fxt_.decals.size()));
    if (c.splats) {
      EXPECT_FLOAT_EQ(5.0f, fxt_.decals[0].matrix.m[3][2]);  // raised by 1
      const int32_t texture = static_cast<int32_t>(fxt_.decals[0].texture - textures_);
      // Slots from 5 up go with the black spurt and the lower ones with the plain one; the two
      // sides of the comparison must agree in either case.
      EXPECT_EQ(c.flag == PART_FL_BLACK, texture >= 5) << texture;
    }
    EXPECT_EQ(c.blocking ? 1 : 0, playsOf("Sword-Metal-Heavy"));
    EXPECT_EQ(c.effect && std::string(c.effect) == "BloodSpurt", on("BloodSword"));
    if (c.colour < 0) {
      EXPECT_TRUE(fxt_.trailCalls.empty());
    } else {
      // Two trails are coloured by one hit, with the same colour, in the order 2 then 3. The whole
      // list is compared, so an extra call would fail too.
      EXPECT_EQ((std::vector<std::string>{"colour 2 " + std::to_string(c.colour),
                                          "colour 3 " + std::to_string(c.colour)}),
                fxt_.trailCalls);
    }
    *PART_groupList() = nullptr;
    // The next case links new groups under the same names. Emptying the list keeps the old ones,
    // some of them still on, from being found.
    PART_groupListEdited();
  }
}

TEST_F(FxHelpers, NoBloodForTheDeadTheShieldedOrAWeakHit) {
  groups({"BloodSpurt"});
  HX_MTXLINK at = {};
  EntityRec* v = victim("foe");
  ASSERT_NE(v, nullptr);
  // The refused hits each have a single reason. The dead flag is taken off again before the next
  // one, so that hit is turned away by its flags word and the last by its missing link.
  GAME_ext(v)->gameFlags |= GAMEFLAG_DEAD;
  hit(v, &at);
  GAME_ext(v)->gameFlags &= ~GAMEFLAG_DEAD;
  hit(v, &at, nullptr, 0x10);  // bit 4 of the flags word, not blocking
  hit(v, nullptr);             // no target volume
  EXPECT_FALSE(on("BloodSpurt"));
  EXPECT_TRUE(fxt_.decals.empty());
  // The no-blood setting keeps the spurt, white, and makes no splat.
  IV_mainState.noBlood = 1;
  // The same victim and link as before, now accepted, which shows that the refusals above came
  // from their own conditions. The splat is missing because of the setting.
  hit(v, &at);
  EXPECT_TRUE(on("BloodSpurt"));
  EXPECT_EQ(PART_FL_WHITE, PART_findGroup("BloodSpurt")->systems->flags & PART_FL_WHITE);
  EXPECT_TRUE(fxt_.decals.empty());
  // Comparing the whole list also proves that the three refused hits set no colour.
  EXPECT_EQ((std::vector<std::string>{"colour 2 0", "colour 3 0"}), fxt_.trailCalls);
}

TEST_F(FxHelpers, APlayersHitSamplesTheBloodTrailsByWeapon) {
  EntityRec* p = spawn();
  ASSERT_NE(p, nullptr);
  GAME_ext(p)->tracked[0].link = 1;
  GAME_ext(p)->tracked[1].link = 2;
  HX_MTXLINK at = {};
  // Weapon 1 samples one trail, between 0.5 and 1.5 along the third axis. Weapon 3 samples two
  // with equal offsets, and both offsets are set before either sample is added.
  const struct {
    int32_t weapon;
    std::vector<std::string> calls;
  } cases[] = {
      {1, {"offsets sword_blood_trail_1 0,0,0.5 0,0,1.5", "add sword_blood_trail_1 0"}},
      {3,
       {"offsets sword_blood_trail_1 0,-0.2,0.15 0,-0.8,0.1", "offsets sword_blood_trail_2 0,-0.2,0.15 0,-0.8,0.1",
        "add sword_blood_trail_1 0", "add sword_blood_trail_2 0"}},
  };
  EntityRec* v = victim("foe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weapon);
    PLAYER_data(p)->weaponKind = c.weapon;
    // Cleared for each weapon. The list isn't limited to blood trails, so the loop below keeps the
    // calls whose text contains "blood" and their order.
    playertest::g_fakes->calls.clear();
    hit(v, &at, p);
    std::vector<std::string> trails;
    for (const std::string& s : playertest::g_fakes->calls)
      if (s.find("blood") != std::string::npos) trails.push_back(s);
    EXPECT_EQ(c.calls, trails);
  }
}

// --- Debris ------------------------------------------------------------------------------

TEST_F(FxHelpers, ABreakableReportedTwiceWithinTheWindowMakesOneDebrisEffect) {
  EntityRec* b = make("crate", "BreakableClass");
  writeRig();
  EntityRec* prop = rigged("prop");
  ASSERT_TRUE(b && prop);
  GAME_ext(b)->model = GAME_ext(prop)->model;  // a place to break at
  borrowedModels_.push_back(b);
  const BreakableType* type = BRK_boundType(b);
  // The group's name is asked of the same function the handler's choice is tested against, so the
  // test holds whichever type the crate is bound to; without a type, -1 is passed.
  const char* debris = HELPER_fxDebrisGroup(type ? type->index : -1);
  group(debris);
  send(BREAKABLES_BROKEN, b);
  ASSERT_TRUE(on(debris));
  EXPECT_TRUE(attachedTo(debris, GAMENT_matrix(b)));
  // Switched off by hand, so that a second start within the window would be seen as the group
  // coming on again.
  PART_setGroupStatus(PART_findGroup(debris), 0);
  // 100 ms is still inside the window of 120 ms, so the repeated report is ignored.
  PF_clockAdvance(100);
  send(BREAKABLES_BROKEN, b);
  EXPECT_FALSE(on(debris));
  // Past 120 ms since the last report the list starts again.
  PF_clockAdvance(121);
  send(BREAKABLES_BROKEN, b);
  EXPECT_TRUE(on(debris));
}

// A plain mapping that needs no fixture. Neighbouring numbers fall into different groups, as 25
// gives dust and 26 nothing known, so the rows sit on both sides of such edges. The -1 stands for
// a breakable without a type.
TEST(FxDebris, TheGroupFollowsTheBreakableType) {
  const struct {
    int32_t type;
    const char* group;
  } cases[] = {{0, "BreakDust"},    {1, "BreakDust"},   {25, "BreakDust"},  {43, "BreakDust"},
               {2, "BreakSparks"},  {28, "BreakSparks"}, {34, "BreakSparks"}, {47, "PillarBreak"},
               {9, "Unknown?"},     {26, "Unknown?"},   {48, "Unknown?"},   {-1, "Unknown?"}};
  for (const auto& c : cases) EXPECT_STREQ(c.group, HELPER_fxDebrisGroup(c.type)) << c.type;
}

// --- Water and footsteps ------------------------------------------------------------------

WcollSurface fxtSurface(uint32_t value) {
  WcollSurface s = {};
  // Footsteps read this word as a surface code.
  s.value = value;
  return s;
}
WcollSurface fxtWater(float height) {
  uint32_t bits = 0;
  // For water the same 32-bit word carries the bits of a float height. Copying the bytes keeps
  // them as they are, where an assignment would convert: 1.0f travels as 0x3F800000, not as 1.
  std::memcpy(&bits, &height, sizeof bits);
  return fxtSurface(bits);
}

TEST_F(FxHelpers, FootstepsPlayTheSurfacesCueAndAtMostFourAtOnce) {
  EntityRec* p = spawn();
  ASSERT_NE(p, nullptr);
  const struct {
    uint32_t code;
    const char* cue;
  } cases[] = {{7, "#7"}, {2, "Stone-Land"}, {5, "Sand-Land"}, {4, "Metal-Land"}, {0, nullptr}};
  // The order matters. The first four landings each start a voice that the recording keeps alive,
  // so the fifth finds four playing and is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const size_t before = fxt_.plays.size();
    WcollSurface ground = fxtSurface(c.code);
    // In the air a landing becomes pending; on the floor it plays.
    GAME_ext(p)->gameFlags &= ~ECOLL_FLAG_ON_FLOOR;
    // First in the air, then with the floor flag set: the sound has to wait for the second
    // message. Sending the air message first in each round makes it a new landing.
    MSG_send(ECOLL_GRND, static_cast<void*>(p), static_cast<void*>(&ground), 2);
    EXPECT_EQ(before, fxt_.plays.size());
    GAME_ext(p)->gameFlags |= ECOLL_FLAG_ON_FLOOR;
    MSG_send(ECOLL_GRND, static_cast<void*>(p), static_cast<void*>(&ground), 2);
    if (!c.cue) {
      // The last four voices still play: nothing.
      EXPECT_EQ(before, fxt_.plays.size());
      continue;
    }
    ASSERT_EQ(before + 1, fxt_.plays.size());
    EXPECT_EQ("FootFall", fxt_.plays.back().bank);
    EXPECT_EQ(c.cue, fxt_.plays.back().cue);
    // Standing on, nothing more.
    MSG_send(ECOLL_GRND, static_cast<void*>(p), static_cast<void*>(&ground), 2);
    EXPECT_EQ(before + 1, fxt_.plays.size());
  }
  // One voice ends: the next landing plays.
  fxt_.playing.erase(fxt_.plays[1].key);
  WcollSurface ground = fxtSurface(1);
  GAME_ext(p)->gameFlags &= ~ECOLL_FLAG_ON_FLOOR;
  MSG_send(ECOLL_GRND, static_cast<void*>(p), static_cast<void*>(&ground), 2);
  GAME_ext(p)->gameFlags |= ECOLL_FLAG_ON_FLOOR;
  MSG_send(ECOLL_GRND, static_cast<void*>(p), static_cast<void*>(&ground), 2);
  EXPECT_EQ("Dirt-Land", fxt_.plays.back().cue);
}

TEST_F(FxHelpers, APlayerInDeepWaterRipplesAndWadesAtMostEvery400Ms) {
  groups({"WaterRippleStat", "WaterRippleDyn", "WaterSplashSingle"});
  EntityRec* p = spawn();
  ASSERT_NE(p, nullptr);
  HX_MTXLINK* head = MODEL_findLink(GAME_ext(p)->model, "cpBipDorran Head");
  HX_MTXLINK* pelvis = MODEL_findLink(GAME_ext(p)->model, "cpBipDorran Pelvis");
  ASSERT_TRUE(head && pelvis);
  ASSERT_NE(GAME_ext(p)->worldCollide, nullptr);
  // The water just under the head, the pelvis 0.5 below it, the floor far down.
  const float s = head->world.m[3][2] - 0.1f;
  // The heights from the top are the head, the surface 0.1 below it, the pelvis 0.6 below it and
  // the floor 2 below the surface. Together with the cleared floor flag this puts the player in
  // deep water.
  pelvis->world.m[3][2] = s - 0.5f;
  GAME_ext(p)->worldCollide->located.z = s - 2.0f;
  GAME_ext(p)->gameFlags &= ~ECOLL_FLAG_ON_FLOOR;
  WcollSurface water = fxtWater(s);
  // The last argument tells the stage: 1 on entering, 2 while in the water and 3 on leaving.
  MSG_send(ECOLL_WATER, static_cast<void*>(p), static_cast<void*>(&water), 1);
  EXPECT_TRUE(on("WaterRippleStat"));
  EXPECT_TRUE(on("WaterSplashSingle"));
  EXPECT_EQ(1, playsOf("Water-Splash"));
  // Standing still: the static ripple stays, the moving one is off.
  MSG_send(ECOLL_WATER, static_cast<void*>(p), static_cast<void*>(&water), 2);
  EXPECT_TRUE(on("WaterRippleStat"));
  EXPECT_FALSE(on("WaterRippleDyn"));
  // Wading: the moving ripple, and the wading sound never closer than 400 ms.
  fxt_.plays.clear();
  // 40 frames of 50 ms make 2000 ms, in which a sound at most every 400 ms fits about five times.
  // Moving the head by 0.1 each frame is what makes it wading and not standing.
  for (int32_t k = 0; k < 40; ++k) {
    head->world.m[3][0] += 0.1f;
    MSG_send(ECOLL_WATER, static_cast<void*>(p), static_cast<void*>(&water), 2);
    EXPECT_TRUE(on("WaterRippleDyn"));
    PF_clockAdvance(50);
  }
  std::vector<uint32_t> wades;
  for (const FxtPlay& play : fxt_.plays)
    if (play.cue == "Water-Wade") wades.push_back(play.at);
  ASSERT_GE(wades.size(), 3u);
  EXPECT_LE(wades.size(), 5u);
  // The recorded times are in order, so the unsigned difference is the real gap between two wading
  // sounds.
  for (size_t k = 1; k < wades.size(); ++k) EXPECT_GE(wades[k] - wades[k - 1], 400u);
  // Leaving: both off.
  MSG_send(ECOLL_WATER, static_cast<void*>(p), static_cast<void*>(&water), 3);
  EXPECT_FALSE(on("WaterRippleStat"));
  EXPECT_FALSE(on("WaterRippleDyn"));
}

TEST_F(FxHelpers, AWadingEnemyRipplesUntilItLeavesOrIsKilled) {
  groups({"WaterRippleStatEnemy", "WaterRippleDynEnemy"});
  writeRig();
  EntityRec* rig = rigged("rig");
  EntityRec* e = riggedEnemy("wader", rig, 3.0f, 1.5f);
  ASSERT_NE(e, nullptr);
  const float ground = GAMENT_matrix(e) ? GAMENT_matrix(e)->m[3][2] : 0.0f;
  // The surface lies 1 above the enemy's place, below the head at 3 and the body node at 1.5.
  WcollSurface water = fxtWater(ground + 1.0f);
  MSG_send(ECOLL_WATER, static_cast<void*>(e), static_cast<void*>(&water), 1);
  EXPECT_EQ(1, HELPER_fxWaterEntries());
  EXPECT_TRUE(on("WaterRippleStatEnemy"));
  // The ripple follows a matrix kept for the entry, not a bone, since its height is that of the
  // water.
  const MTX* ripple = PART_findGroup("WaterRippleStatEnemy")->matrices[0];
  ASSERT_NE(ripple, nullptr);
  EXPECT_FLOAT_EQ(ground + 1.0f, ripple->m[3][2]);  // the anchor at the water's height
  // Still: the moving ripple stays off.
  MSG_send(ECOLL_WATER, static_cast<void*>(e), static_cast<void*>(&water), 2);
  EXPECT_FALSE(on("WaterRippleDynEnemy"));
  // Leaving frees the entry; killed without a death animation, the same.
  MSG_send(ECOLL_WATER, static_cast<void*>(e), static_cast<void*>(&water), 3);
  EXPECT_EQ(0, HELPER_fxWaterEntries());
  // Freeing the entry has to take its matrix out of the group as well, or the group would follow a
  // place that may be given to another enemy.
  EXPECT_EQ(nullptr, PART_findGroup("WaterRippleStatEnemy")->matrices[0]);
  MSG_send(ECOLL_WATER, static_cast<void*>(e), static_cast<void*>(&water), 1);
  ASSERT_EQ(1, HELPER_fxWaterEntries());
  // Without a model no death animation can play, so the kill itself must free the entry. The model
  // belongs to the rig and isn't lost by this.
  GAME_ext(e)->model = nullptr;
  MSG_send(ET_KILL, static_cast<void*>(e));
  EXPECT_EQ(0, HELPER_fxWaterEntries());
  EXPECT_EQ(nullptr, PART_findGroup("WaterRippleStatEnemy")->matrices[0]);
  // A dead enemy takes no new entry.
  EntityRec* dead = riggedEnemy("dead", rig, 3.0f, 1.5f);
  // Set after riggedEnemy, which gives each enemy a health of 1.
  GAME_ext(dead)->health = 0.0f;
  MSG_send(ECOLL_WATER, static_cast<void*>(dead), static_cast<void*>(&water), 1);
  EXPECT_EQ(0, HELPER_fxWaterEntries());
}

// --- Cyclopes -------------------------------------------------------------------------------

TEST_F(FxHelpers, ACyclopsChargedThreeTimesBlastsStrikesAndStartsAgain) {
  groups({"CycHit", "CycWeapon", "CycCharged", "CycAreaEffect"});
  writeRig();
  EntityRec* y = rigged("cyc");
  ASSERT_NE(y, nullptr);
  // The count goes 1, 2 and back to 0. The first charge gives the hit and weapon effects, the
  // second adds the charged effect and the loop, and the third blasts and clears them.
  send(CYCLOPS_ELECTRIC_CHARGE, y);
  EXPECT_EQ(1, HELPER_fxCyclopsCharge(y));
  EXPECT_TRUE(on("CycHit"));
  EXPECT_TRUE(on("CycWeapon"));
  EXPECT_FALSE(on("CycCharged"));
  EXPECT_EQ(1, playsOf("Impact-Non-Electro"));
  send(CYCLOPS_ELECTRIC_CHARGE, y);
  EXPECT_EQ(2, HELPER_fxCyclopsCharge(y));
  EXPECT_TRUE(on("CycCharged"));
  ASSERT_EQ(1, playsOf("ElectroLoop"));
  // Copied out because later plays may move the vector's elements. The key and the position
  // pointer are needed after the loop has stopped.
  const FxtPlay loop = fxt_.plays.back();
  EXPECT_EQ(1, loop.follow);
  EXPECT_EQ(HELPER_fxCyclopsLoopPosition(y), loop.position);
  HX_MTXLINK* head = MODEL_findLink(GAME_ext(y)->model, "cpBipCyclops Head");
  EXPECT_FLOAT_EQ(head->world.m[3][2], loop.position[2]);
  EXPECT_TRUE(fxt_.decals.empty());
  send(CYCLOPS_ELECTRIC_CHARGE, y);
  EXPECT_EQ(0, HELPER_fxCyclopsCharge(y));
  EXPECT_EQ(1, playsOf("ElectroBlast"));
  // Exactly one stop, that of the loop: the blast and the impact sounds are left to end by
  // themselves.
  EXPECT_EQ((std::vector<int32_t>{loop.key}), fxt_.stops);
  EXPECT_EQ(nullptr, HELPER_fxCyclopsLoopPosition(y));
  EXPECT_TRUE(on("CycAreaEffect"));
  EXPECT_EQ(nullptr, PART_findGroup("CycCharged")->matrices[0]);
  ASSERT_EQ(1u, fxt_.decals.size());
  const HX_DECAL_DESC& d = fxt_.decals[0];
  // The strike's decal has a fixed slot, 9, apart from the blood and acid ones. It lasts 100 ms
  // and has no landing callback, so it makes no splat sound.
  EXPECT_EQ(&textures_[9], d.texture);
  EXPECT_FLOAT_EQ(3.0f, d.width);
  EXPECT_EQ(d.start + 100, d.deadline);
  EXPECT_EQ(nullptr, d.callback);
  EXPECT_EQ(0u, d.unused);
  EXPECT_EQ(&location_, d.owner);
  // A strike on its own.
  send(CYCLOPS_ELECTRIC_STRIKE, y);
  // One decal from the third charge and one from this strike, which needs no charge before it.
  EXPECT_EQ(2u, fxt_.decals.size());
  // And the count starts again.
  send(CYCLOPS_ELECTRIC_CHARGE, y);
  EXPECT_EQ(1, HELPER_fxCyclopsCharge(y));
}

TEST_F(FxHelpers, KillingAChargedCyclopsStopsItsLoopBeforeItsMemoryGoes) {
  EntityRec* y = chargedCyclops();
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(1, playsOf("ElectroLoop"));
  const FxtPlay loop = fxt_.plays.back();
  // The loop follows the module's own position, not the cyclops's memory.
  const auto* record = reinterpret_cast<const char*>(y);
  const auto* followed = reinterpret_cast<const char*>(loop.position);
  // The sound engine keeps reading through this pointer, so it must point neither into the
  // entity's record nor, as tested next, into the bone it copies from. Either could be gone while
  // the voice still plays.
  EXPECT_FALSE(followed >= record && followed < record + GAME_ENTITY_RECORD_SIZE);
  HX_MTXLINK* head = MODEL_findLink(GAME_ext(y)->model, "cpBipCyclops Head");
  const auto* bone = reinterpret_cast<const char*>(head);
  EXPECT_FALSE(followed >= bone && followed < bone + sizeof(HX_MTXLINK));
  // Each frame the position follows the head.
  head->world.m[3][0] = 9.0f;
  // The frame step copies the head's place into the followed position. The bone was moved before
  // the call, so 9 must arrive within that one step.
  HELPER_fxFrame();
  EXPECT_FLOAT_EQ(9.0f, loop.position[0]);
  // Nothing is delivered by hand after this: the loop has to be stopped and the entry gone by the
  // time the send returns.
  MSG_send(ET_KILL, static_cast<void*>(y));
  EXPECT_EQ((std::vector<int32_t>{loop.key}), fxt_.stops);
  EXPECT_EQ(0, fxtPlaying(loop.key));
  EXPECT_EQ(0, HELPER_fxCyclopsEntries());
  EXPECT_EQ(nullptr, PART_findGroup("CycCharged")->matrices[0]);
  // The clean-up and one more frame after the kill must neither touch the removed cyclops nor stop
  // its voice a second time.
  upkeep();
  HELPER_fxFrame();
  EXPECT_EQ(1u, fxt_.stops.size());
}

TEST_F(FxHelpers, ASeventeenthCyclopsGetsNothing) {
  groups({"CycHit"});
  writeRig();
  std::vector<EntityRec*> all;
  // One more than the table holds. Each of the others takes an entry and plays its impact; the
  // last finds the table full, so its charge reads -1 and it adds no sound.
  for (int32_t k = 0; k < FX_TABLE_ENTRIES + 1; ++k) {
    all.push_back(rigged(("cyc" + std::to_string(k)).c_str()));
    ASSERT_NE(all.back(), nullptr);
    send(CYCLOPS_ELECTRIC_CHARGE, all.back());
  }
  EXPECT_EQ(FX_TABLE_ENTRIES, HELPER_fxCyclopsEntries());
  EXPECT_EQ(1, HELPER_fxCyclopsCharge(all[FX_TABLE_ENTRIES - 1]));
  EXPECT_EQ(-1, HELPER_fxCyclopsCharge(all[FX_TABLE_ENTRIES]));
  EXPECT_EQ(FX_TABLE_ENTRIES, playsOf("Impact-Non-Electro"));
  // The player's death empties the table.
  EntityRec* p = spawn();
  // This message clears every entry at once, though the cyclopes themselves are still there.
  send(PCON_DEATH_ANIM_FINISHED, p);
  EXPECT_EQ(0, HELPER_fxCyclopsEntries());
}

// The cyclops's loop on the sound engine itself, on the real clock: the
// audio thread runs its cycles on its own, reading the position the voice
// follows while the frame step writes it, and a killed cyclops's voice is
// gone before its entry is cleared. The test programs of this area also run
// under ThreadSanitizer.
class FxCyclopsAudio : public FxHelpers {
 protected:
  void SetUp() override {
    FxHelpers::SetUp();
    if (HasFatalFailure()) return;
    // Null takes the recording functions out again, so plays reach the engine and fxt_ stays empty
    // of them.
    HELPER_fxSetSounds(nullptr);
    wasManual_ = PF_clockIsManual();
    // The audio thread needs time that passes by itself. The earlier mode is kept for TearDown, as
    // the clock is shared with other tests.
    PF_clockSetManual(0);
    uisound::start();
    // The bank holds the three cues a charged cyclops can ask for, each kRate * 20 long, so a
    // voice doesn't run out during the short frames below.
    uisound::writeBank("NewCyclops", {"Impact-Non-Electro", "ElectroLoop", "ElectroBlast"}, uisound::kRate * 20);
    bank_ = SOUND_loadResidentBank("NewCyclops");
    ASSERT_NE(nullptr, bank_) << sound_lastError();
  }
  void TearDown() override {
    // The entries are cleared while the engine still runs, so that their voices can be stopped in
    // it. The base TearDown comes last because it takes away the record and the particle memory.
    HELPER_fxClear();
    uisound::stop();
    PF_clockSetManual(wasManual_);
    FxHelpers::TearDown();
  }
  // The voice following the position and its key, read under the sound
  // engine's lock (0: none).
  static int32_t followerOf(const float* position) {
    int32_t key = 0;
    // The audio thread works on the voices at the same time, so the whole table is read under the
    // lock.
    snd_lock();
    for (int32_t i = 0; i < SOUND_VOICES; ++i) {
      const SoundVoice* v = sound_getVoice(i);
      // Matched by the pointer the voice follows. If several voices followed it, the last one's
      // key would be given.
      if (v->inUse && v->follow && v->position == position) key = v->key;
    }
    snd_unlock();
    return key;
  }
  static int32_t followers() {
    int32_t n = 0;
    snd_lock();
    // Adds 1 for each voice in use that follows a position, whichever position it is.
    for (int32_t i = 0; i < SOUND_VOICES; ++i) n += sound_getVoice(i)->inUse && sound_getVoice(i)->follow;
    snd_unlock();
    return n;
  }
  // Game frames a few milliseconds apart, the audio thread's cycles running
  // between and during them with nothing else shared in the meantime; then a
  // wait until it has mixed more (at most a second).
  static void frames(int32_t n, HX_MTXLINK* head) {
    const uint64_t before = PF_headlessSoundMixedFrames();
    for (int32_t i = 1; i <= n; ++i) {
      // The step number becomes the x of the head, so after n frames the followed position should
      // read n.
      if (head) head->world.m[3][0] = static_cast<float>(i);
      HELPER_fxFrame();
      PF_sleepMs(3);
    }
    // The loop ends as soon as the mixed count differs from the one at the start, and gives up
    // after 1000 waits so that a stopped mixer can't hang the test.
    for (int i = 0; i < 1000 && PF_headlessSoundMixedFrames() == before; ++i) PF_sleepMs(1);
  }
  SoundBank* bank_ = nullptr;
  int wasManual_ = 0;
};

TEST_F(FxCyclopsAudio, TheLoopIsMixedWhileItsPositionMovesAndStopsWhenTheCyclopsIsKilled) {
  EntityRec* y = chargedCyclops();
  ASSERT_NE(y, nullptr);
  const float* followed = HELPER_fxCyclopsLoopPosition(y);
  ASSERT_NE(followed, nullptr);
  const int32_t key = followerOf(followed);
  ASSERT_GT(key, 0);
  HX_MTXLINK* head = MODEL_findLink(GAME_ext(y)->model, "cpBipCyclops Head");
  const uint64_t start = PF_headlessSoundMixedFrames();
  frames(20, head);
  EXPECT_GT(PF_headlessSoundMixedFrames(), start);
  EXPECT_EQ(1, SOUND_isPlaying(key));
  // The position is shared with the audio thread, so it is read under the lock like the voices. 20
  // is the x of the last frame.
  snd_lock();
  EXPECT_FLOAT_EQ(20.0f, followed[0]);
  snd_unlock();
  // Killed while charged: no voice follows anything afterwards, while the
  // mixer goes on.
  MSG_send(ET_KILL, static_cast<void*>(y));
  // Looked at straight after the send: the entry, the voice and every follower must be gone before
  // anything else runs.
  EXPECT_EQ(0, HELPER_fxCyclopsEntries());
  EXPECT_EQ(0, SOUND_isPlaying(key));
  EXPECT_EQ(0, followers());
  upkeep();
  // No head is passed, as the cyclops is gone; the frames show that the mixer goes on and that no
  // voice starts to follow again.
  frames(3, nullptr);
  EXPECT_EQ(0, followers());
}

// --- Returns, the door, the killing moves and the bosses ------------------------------------------

TEST_F(FxHelpers, TheSpartoiComeBackWithTheirEffect) {
  groups({"Resurrect", "BloodSpurt"});
  writeRig();
  EntityRec* rig = rigged("rig");
  EntityRec* e = riggedEnemy("back", rig, 3.0f, 1.5f);
  ASSERT_NE(e, nullptr);
  // A copy of the enemy's class with a different name, so the same entity can pass for a cyclops
  // while the rest of its class stays as it was.
  EntityClassDef spartoiCyclops = *e->cls;
  spartoiCyclops.name = "SpartoiCyclopsClass";
  const struct {
    const char* replaced;
    bool cyclops;
    const char* effect;  // null: none
    // 1.5 is the height riggedEnemy gave the "weapon" node; the cyclops's effect starts lower, at
    // 0.95.
    float height;
  } cases[] = {{"SpartoiSwordClass", false, "Resurrect", 1.5f},
               {"SpartoiAxemanClass", false, "Resurrect", 1.5f},
               {"SwordmanClass", false, nullptr, 0},
               {"SpartoiCyclopsClass", true, "BloodSpurt", 0.95f}};
  EntityClassDef* own = e->cls;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replaced);
    // Switches the groups off and empties their matrix slots, so that what is found afterwards was
    // started by this case.
    for (PartGroup& g : groups_) {
      PART_setGroupStatus(&g, 0);
      for (const MTX*& m : g.matrices) m = nullptr;
    }
    e->cls = c.cyclops ? &spartoiCyclops : own;
    MSG_send(ENEMY_RESURRECTION, static_cast<void*>(e), static_cast<const void*>(c.replaced));
    msg_deliverQueued();
    for (const char* name : {"Resurrect", "BloodSpurt"}) {
      const bool expected = c.effect && std::string(c.effect) == name;
      EXPECT_EQ(expected, on(name)) << name;
      if (expected) {
        EXPECT_FLOAT_EQ(c.height, PART_findGroup(name)->matrices[0]->m[3][2]);
      }
    }
  }
  // The copied class is a local of this test. The entity gets its own class back before the copy
  // goes and the fixture cleans up.
  e->cls = own;
}

TEST_F(FxHelpers, TheDoorZapPlaysAtTheDoorWithItsOwnSound) {
  groups({"DoorZap"});
  // The message names no entity. The door is found by its name, "doorZap", so before that helper
  // exists nothing can start.
  MSG_send(PHOBOS_DOORCLOSE);  // no door: nothing
  EXPECT_FALSE(on("DoorZap"));
  EntityRec* door = make("doorZap", "HelperClass");
  ASSERT_NE(door, nullptr);
  run("Global.doorZap:setSoundBankName('Phobos') Global.doorZap:setSoundSoundName('Zap')");
  MSG_send(PHOBOS_DOORCLOSE);
  EXPECT_TRUE(on("DoorZap"));
  EXPECT_TRUE(attachedTo("DoorZap", HELPER_getMatrix(door)));
  // This sound goes through the helper's own sound record and not through the functions that fill
  // fxt_.plays.
  ASSERT_FALSE(record_.sounds.empty());
  EXPECT_EQ("play3D", record_.sounds.back().what);
  EXPECT_EQ("Zap", record_.sounds.back().sound);
}

TEST_F(FxHelpers, AnEyeStabStartsItsEffectsOnTheBone) {
  groups({"KMCycCharged", "KMCycLng", "CycKMLng"});
  writeRig();
  EntityRec* y = rigged("cyc");
  ASSERT_NE(y, nullptr);
  // The bone travels by name as the argument. A name the model doesn't have starts nothing.
  MSG_send(EYE_STAB, static_cast<void*>(y), static_cast<const void*>("nothing"));
  msg_deliverQueued();
  EXPECT_FALSE(on("KMCycCharged"));
  MSG_send(EYE_STAB, static_cast<void*>(y), static_cast<const void*>("cpBipCyclops Head"));
  msg_deliverQueued();
  const MTX* head = &MODEL_findLink(GAME_ext(y)->model, "cpBipCyclops Head")->world;
  EXPECT_TRUE(on("KMCycCharged"));
  EXPECT_TRUE(attachedTo("KMCycLng", head));
  // Switched on by hand to show that the spurt ends this group; the stab isn't relied on for it.
  PART_setGroupStatus(PART_findGroup("CycKMLng"), 1);
  MSG_send(EYE_SPURT, static_cast<void*>(y), static_cast<const void*>(nullptr));
  msg_deliverQueued();
  EXPECT_FALSE(on("CycKMLng"));
}

TEST_F(FxHelpers, TheBossesConjureOnTheirHands) {
  PartGroup* first = group("DiemosCreate1");
  PartGroup* second = group("DiemosCreate2");
  groups({"BlackSpawn", "PhobosSummon"});
  writeRig();
  EntityRec* boss = rigged("boss");
  ASSERT_NE(boss, nullptr);
  HX_MTXLINK* hand = MODEL_findLink(GAME_ext(boss)->model, "cpBipDeimos R Hand");
  // Puts the hand at (2, 0, 1), from which the point positions below are worked out.
  MTX_translation(2, 0, 1, &hand->world);
  HELPER_fxDiemosCreate(boss);
  EXPECT_EQ(1, first->status);
  // The first call takes the first group and leaves the second idle; the second call finds the
  // first one on and takes the other.
  EXPECT_EQ(0, second->status);
  const PartShapePoints& p = *first->systems->shape->points;
  EXPECT_EQ(4, p.count);
  for (int32_t k = 0; k < 4; ++k) {
    // The points are scattered up to 0.1 around the hand, with a little room for rounding, at a
    // fixed height 0.5 above it.
    EXPECT_NEAR(2.0f, p.p[k].x, 0.1001f);
    EXPECT_NEAR(0.0f, p.p[k].y, 0.1001f);
    EXPECT_FLOAT_EQ(1.5f, p.p[k].z);
  }
  // A fifth point repeats the first, although the count says 4, so there is one more element
  // behind the counted ones to fill.
  EXPECT_FLOAT_EQ(p.p[0].x, p.p[4].x);
  EXPECT_TRUE(first->systems->flags & FL_IGNOREMTXORIENT);
  HELPER_fxDiemosCreate(boss);
  EXPECT_EQ(1, second->status);
  HELPER_fxDiemosCreate(boss);  // both on: nothing more
  // The black spawn draws the first group's points towards the place.
  const VEC3 to = {12, 0, 1};
  HELPER_fxDiemosBlackSpawn(boss, &to, 0);
  // The extra fifth point is moved to the target itself, at x = 12.
  EXPECT_FLOAT_EQ(12.0f, p.p[4].x);
  for (int32_t k = 0; k < 4; ++k) {
    // The way from 2 to 12 is 10 long and each point gets a further fifth of it: 4, 6, 8 and 10. A
    // scatter of less than 1 comes on top, hence the half-open range.
    const float along = 2.0f + 10.0f * 0.2f * static_cast<float>(k + 1);
    EXPECT_GE(p.p[k].x, along);
    EXPECT_LT(p.p[k].x, along + 1.0f);
  }
  EXPECT_TRUE(on("BlackSpawn"));
  EXPECT_FLOAT_EQ(12.0f, PART_findGroup("BlackSpawn")->matrices[0]->m[3][0]);
  // The summon starts on each hand the boss has (here the right one).
  HELPER_fxPhobosSummon(boss);
  EXPECT_TRUE(attachedTo("PhobosSummon", &MODEL_findLink(GAME_ext(boss)->model, "cpBipShadow R Hand")->world));
  // The rig has a right hand for this boss but no left one, so just the first slot is filled.
  EXPECT_EQ(nullptr, PART_findGroup("PhobosSummon")->matrices[1]);
}

TEST_F(FxHelpers, AHitShapeIsThatOfTheFirstAttackingVolume) {
  EXPECT_EQ(nullptr, HELPER_playerHitShape(nullptr));
  EXPECT_EQ(nullptr, HELPER_breakableHitShape(nullptr));
  EntityRec* p = spawn();
  ASSERT_NE(p, nullptr);
  HitVolumeSet* set = GAME_ext(p)->hitVolumes;
  ASSERT_NE(set, nullptr);
  ASSERT_GE(set->count, 2);
  // Volumes with no attack value don't count, so clearing them all must give no shape.
  for (int32_t i = 0; i < set->count; ++i) set->volumes[i].attack = 0.0f;
  EXPECT_EQ(nullptr, HELPER_playerHitShape(p));
  // Both the flag and a value above 0 are set on the second volume. The shape that comes back has
  // id 2, so the search went past the first volume.
  set->volumes[1].flags |= HITVOL_ATTACK;
  set->volumes[1].attack = 1.0f;
  ASSERT_NE(HELPER_playerHitShape(p), nullptr);
  EXPECT_EQ(2, HELPER_playerHitShape(p)->id);
  // Not a breakable: none.
  EXPECT_EQ(nullptr, HELPER_breakableHitShape(p));
}

// --- Start-up ---------------------------------------------------------------------------

TEST_F(FxHelpers, TheHandlersAreAddedOnceHoweverOftenTheHelpersStart) {
  // If a further start added the handlers again, one blocked hit would ring twice. The guard is
  // used because its metal sound is easy to count.
  HELPER_init();
  HELPER_init();
  HX_MTXLINK at = {};
  EntityRec* v = victim("foe");
  ENEMY_data(v)->activity |= ENEMY_ACT_GUARD;
  hit(v, &at);
  EXPECT_EQ(1, playsOf("Sword-Metal-Heavy"));
  ASSERT_NE(MSG_find(EYE_STAB), nullptr);
  // Taking the handlers out also removes the message itself, so it can't be found by name, and the
  // same hit then leaves the count at 1.
  HELPER_fxUnregister();
  EXPECT_EQ(nullptr, MSG_find(EYE_STAB));
  hit(v, &at);
  EXPECT_EQ(1, playsOf("Sword-Metal-Heavy"));
}

// --- HelperFXClass ------------------------------------------------------------------------

TEST_F(FxHelpers, AnEffectHelperPlaysItsGroupAtItsPlace) {
  // The id given here is what getIndex returns: 0 for this group, 4 for the other. A new helper
  // picks up "Sparks" without being told a name.
  group("Sparks", 0);
  group("Smoke", 4);
  EntityRec* h = make("fxh", "HelperFXClass");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(on("Sparks"));
  EXPECT_TRUE(attachedTo("Sparks", HELPER_getMatrix(h)));
  run("a = Global.fxh:getName() b = Global.fxh:getIndex() Global.fxh:setName('Smoke') "
      "c = Global.fxh:getName() d = Global.fxh:getIndex()");
  lua_State* L = SCRIPT_lock();
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"a", "Sparks"}, {"b", "0"}, {"c", "Smoke"}, {"d", "4"}}) {
    lua_getglobal(L, name);
    // The index is compared as text, since lua_tostring turns a number on the stack into a string.
    EXPECT_STREQ(value, lua_tostring(L, -1)) << name;
    lua_pop(L, 1);
  }
  SCRIPT_unlock();
  // A change of name must let go of the old group's matrix before or while taking the new one, or
  // both effects would follow the helper.
  EXPECT_FALSE(attachedTo("Sparks", HELPER_getMatrix(h)));
  EXPECT_TRUE(attachedTo("Smoke", HELPER_getMatrix(h)));
  // Dormant, it lets go of its place; active again it plays once more.
  MSG_send(ET_DORMANT, static_cast<void*>(h));
  EXPECT_FALSE(attachedTo("Smoke", HELPER_getMatrix(h)));
  MSG_send(ET_ACTIVATE, static_cast<void*>(h));
  EXPECT_TRUE(attachedTo("Smoke", HELPER_getMatrix(h)));
  EXPECT_TRUE(on("Smoke"));
}

// A name no loaded effect has leaves the helper without one: named once.
// Without effects loaded, or with a library missing, the name may be one of
// the missing ones: none is named.
TEST_F(FxHelpers, AnEffectNameThatFindsNothingIsNamedOnceWhereEffectsAreLoaded) {
  EntityRec* h = make("fxh", "HelperFXClass");
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* name;
    bool loaded;
    bool libraryMissing;
    std::string written;
  } cases[] = {
      {"Smoke", true, false, ""},
      {"Smoek", true, false,
       "effect helper: a script: setName: no particle effect loaded is named \"Smoek\"; \"fxh\" shows no effect\n"},
      {"Flames", true, true, ""},
      {"Smoke", false, false, ""},
      {"Embers", false, false, ""},
  };
  for (const Case& c : cases) {
    *PART_groupList() = nullptr;
    PART_groupListEdited();
    // The list is rebuilt for each case, so no group at all means that no effects are loaded. That
    // case stays silent even for a name that matches nothing.
    if (c.loaded) groups({"Sparks", "Smoke"});
    PART_HX_layers()->lacking = c.libraryMissing;
    ::testing::internal::CaptureStderr();
    // Each name is set twice by one script call each. Where a message is expected it appears once,
    // so the repeated name isn't reported again.
    for (int k = 0; k < 2; ++k) run(std::string("Global.fxh:setName('") + c.name + "')");
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.name;
    // Holds for every row: the helper is attached exactly when a group of that name is in the
    // list, whether or not anything was written.
    EXPECT_EQ(PART_findGroup(c.name) != nullptr, attachedTo(c.name, HELPER_getMatrix(h))) << c.name;
  }
  // The flag belongs to the particle module and not to the fixture, so it is put back by hand.
  PART_HX_layers()->lacking = 0;
  run("Global.fxh:setName('Sparks')");
}

TEST_F(FxHelpers, APointAttachmentFollowsTheLinkedBoneUntilTheEntityIsKilled) {
  PartGroup* g = group("Sparks", 0);
  writeRig();
  EntityRec* y = rigged("cyc");
  ASSERT_NE(y, nullptr);
  EntityRec* h = make("fxh", "HelperFXClass");
  ASSERT_NE(h, nullptr);
  run("Global.fxh:setEntityLink(Global.cyc) Global.fxh:setEntityLinkBone('nothing') "
      "Global.fxh:setEntityLinkType('Point Att')");
  EXPECT_EQ(nullptr, g->systems->force);  // no bone found: nothing to follow
  run("Global.fxh:setEntityLinkBone('weapon') Global.fxh:setEntityLinkType('point att') "
      "Global.fxh:setEntityLinkType('Point Att')");
  ASSERT_NE(g->systems->force, nullptr);
  ASSERT_NE(g->systems->force->attract, nullptr);
  HX_MTXLINK* weapon = MODEL_findLink(GAME_ext(y)->model, "weapon");
  // The target points straight at the translation row of the bone's matrix, whose three floats are
  // read as a vector. The effect thus follows the bone without being told of each move.
  EXPECT_EQ(reinterpret_cast<const VEC3*>(&weapon->world.m[3][0]), g->systems->force->attract->target);
  EXPECT_FLOAT_EQ(-0.06f, g->systems->force->attract->strength);
  EXPECT_FLOAT_EQ(0.7f, g->systems->force->attract->range);
  MSG_send(ET_KILL, static_cast<void*>(y));
  // Since the target points into the entity's model, it has to be null before the upkeep that
  // follows the kill.
  EXPECT_EQ(nullptr, g->systems->force->attract->target);
  upkeep();
}

// --- Lightning helpers ----------------------------------------------------------------------

class FxLightning : public FxHelpers {
 protected:
  void SetUp() override {
    FxHelpers::SetUp();
    if (HasFatalFailure()) return;
    LIGHTNING_init(nullptr, 0, 1);
  }
  void TearDown() override {
    // The helpers are cleaned up first, while the module and its list of bolts are still there for
    // them to leave.
    FxHelpers::TearDown();
    LIGHTNING_shutdown();
  }
  static int32_t count(const LightningArc* a) {
    int32_t n = 0;
    // A null list counts as 0; the walk relies on the last element having no next.
    for (; a; a = a->next) ++n;
    return n;
  }
  static int32_t count(const LightningNode* a) {
    int32_t n = 0;
    for (; a; a = a->next) ++n;
    return n;
  }
  double number(const std::string& expression) {
    run("value = " + expression);
    lua_State* L = SCRIPT_lock();
    lua_getglobal(L, "value");
    // Nil becomes -1, which tells a getter without an answer from one that returns 0. The
    // expression is run before the lock is taken, and its result is passed through the global
    // "value".
    const double v = lua_isnil(L, -1) ? -1.0 : lua_tonumber(L, -1);
    lua_pop(L, 1);
    SCRIPT_unlock();
    return v;
  }
};

TEST_F(FxLightning, ArcsAndNodesOutsideTheirRangesGiveTheDefaults) {
  // Arcs of 4 and 99 are accepted while 0 and 120 are not; nodes of 20 and 499 are accepted while
  // 10 and 500 are not. One value out of range resets both, so 4 arcs with 500 nodes give 15 and
  // 130, not 4 and 130.
  const struct {
    const char* arcs;
    const char* nodes;
    int32_t wantArcs, wantNodes;
  } cases[] = {{"120", "10", 15, 130}, {"4", "20", 4, 20}, {"0", "20", 15, 130}, {"4", "500", 15, 130},
               {nullptr, nullptr, 15, 130}, {"99", "499", 99, 499}};
  int32_t k = 0;
  for (const auto& c : cases) {
    const std::string name = "bolt" + std::to_string(k++);
    SCOPED_TRACE(name);
    std::vector<const char*> fields;
    // With no values in the row the fields stay empty, which tests a helper made without either of
    // them.
    if (c.arcs) fields = {"arcs", c.arcs, "nodes", c.nodes};
    EntityRec* e = make(name.c_str(), "LightningFXClass", fields);
    ASSERT_NE(e, nullptr);
    LightningBolt* b = HELPER_lightningBolt(e);
    ASSERT_NE(b, nullptr);
    // A new bolt has its arcs and nodes in the free lists, so their lengths are the numbers it was
    // made with.
    EXPECT_EQ(c.wantArcs, count(b->freeArcs));
    EXPECT_EQ(c.wantNodes, count(b->freeNodes));
    EXPECT_EQ(HELPER_KIND_LIGHTNING, HELPER_base(e)->kind);
    EXPECT_EQ(0x66u, b->flags);
    EXPECT_STREQ(name.c_str(), b->name);
  }
}

TEST_F(FxLightning, TheMethodsReadAndWriteTheBolt) {
  EntityRec* e = make("bolt", "LightningFXClass");
  LightningBolt* b = HELPER_lightningBolt(e);
  ASSERT_NE(b, nullptr);
  EXPECT_DOUBLE_EQ(0.5, number("Global.bolt:getMajLength()"));
  // 0.15 has no exact float, hence the tolerance. The values in the table below are sums of powers
  // of two and can be compared exactly.
  EXPECT_NEAR(0.15, number("Global.bolt:getRenderWidth()"), 1e-6);
  EXPECT_DOUBLE_EQ(100, number("Global.bolt:getLoopDelayMax()"));
  const struct {
    const char* setter;
    const char* value;
    const char* getter;
    double want;
  } cases[] = {{"setMajLength", "2", "getMajLength", 2},     {"setMinLength", "0.25", "getMinLength", 0.25},
               {"setMajVar", "0.5", "getMajVar", 0.5},       {"setLoopDelayMax", "7", "getLoopDelayMax", 7},
               {"setLoopDelayMin", "3", "getLoopDelayMin", 3}, {"setFinRad", "0.125", "getFinRad", 0.125},
               {"setDuration", "9", "getDuration", 9},       {"setRenderWidth", "0.5", "getRenderWidth", 0.5},
               {"setBranchiness", "0.25", "getBranchiness", 0.25}, {"setBranchLenMax", "3", "getBranchLenMax", 3},
               {"setBranchLenMin", "1", "getBranchLenMin", 1}, {"setBranchRed", "0.5", "getBranchRed", 0.5},
               {"setLowestBranch", "0.75", "getLowestBranch", 0.75}, {"setSpread", "0.25", "getSpread", 0.25},
               {"setWarmdown", "nil", "getWarmdown", 0},   {"setThinBranches", "nil", "getThinBranches", 0},
               {"setLoop", "1", "getLoop", 1}};
  // The rows work on the same bolt one after another, so the values stay set for the checks after
  // the loop. The two rows given nil read back as 0, not as nil.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setter);
    run(std::string("Global.bolt:") + c.setter + "(" + c.value + ")");
    EXPECT_DOUBLE_EQ(c.want, number(std::string("Global.bolt:") + c.getter + "()"));
  }
  // FinRad is stored below MajLength unchanged.
  EXPECT_FLOAT_EQ(0.125f, b->finRad);
  run("Global.bolt:setStart(vector(1, 2, 3))");
  EXPECT_FLOAT_EQ(3.0f, b->start->z);
  EXPECT_DOUBLE_EQ(2, number("Global.bolt:getStart().y"));
  // Active off (nil) also clears the loop flag; on sets striking only.
  run("Global.bolt:setActive(nil)");
  // The table's last row had switched the loop on, so this shows that setActive(nil) really clears
  // it.
  EXPECT_EQ(0u, b->flags & (LIGHTNING_STRIKING | LIGHTNING_LOOP));
  run("Global.bolt:setActive(1)");
  EXPECT_EQ(LIGHTNING_STRIKING, b->flags & (LIGHTNING_STRIKING | LIGHTNING_LOOP));
  EXPECT_DOUBLE_EQ(1, number("Global.bolt:getActive()"));
  // A nil helper: setters do nothing, getters give nil.
  run("Global.bolt.setMajLength(nil, 9)");
  EXPECT_FLOAT_EQ(2.0f, b->majLength);
  EXPECT_DOUBLE_EQ(-1, number("Global.bolt.getMajLength(nil)"));
  EXPECT_DOUBLE_EQ(-1, number("Global.bolt.getStart(nil)"));
}

TEST_F(FxLightning, MovingTheHelperMovesTheBoltsEndAtTheNextStrike) {
  EntityRec* e = make("bolt", "LightningFXClass");
  LightningBolt* b = HELPER_lightningBolt(e);
  ASSERT_NE(b, nullptr);
  // The helper's own position is the bolt's end, while the start is set separately.
  run("Global.bolt:setStart(vector(0, 0, 10)) Global.bolt:setPos(vector(4, 0, 0))");
  LIGHTNING_strike(b);
  ASSERT_NE(b->arcs, nullptr);
  EXPECT_FLOAT_EQ(4.0f, b->arcs->end.x);
  EXPECT_FLOAT_EQ(10.0f, b->arcs->start.z);
  run("Global.bolt:setPos(vector(-3, 1, 0))");
  // The arcs already made keep the end they were struck with, and the move is picked up by the
  // strike after this.
  EXPECT_FLOAT_EQ(4.0f, b->arcs->end.x);
  LIGHTNING_strike(b);
  EXPECT_FLOAT_EQ(-3.0f, b->arcs->end.x);
  EXPECT_FLOAT_EQ(1.0f, b->arcs->end.y);
}

TEST_F(FxLightning, AfterItsLocationSleepsAndWakesTheHelperStrikesAgain) {
  EntityRec* e = make("bolt", "LightningFXClass");
  ASSERT_NE(HELPER_lightningBolt(e), nullptr);
  run("Global.bolt:setDuration(5) Global.bolt:setStart(vector(0, 0, 4))");
  // The location goes dormant: the module forgets every bolt.
  MSG_send(ET_DORMANT, static_cast<void*>(e));
  LIGHTNING_shutdown();
  EXPECT_EQ(nullptr, HELPER_lightningBolt(e));
  // A helper without a bolt answers 0, while a missing helper gives nil and would read as -1 here.
  EXPECT_DOUBLE_EQ(0, number("Global.bolt:getDuration()"));
  run("Global.bolt:setDuration(8)");  // ignored without a bolt
  // Active again: a new bolt from the kept parameters.
  LIGHTNING_init(nullptr, 0, 1);
  MSG_send(ET_ACTIVATE, static_cast<void*>(e));
  LightningBolt* b = HELPER_lightningBolt(e);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b, LIGHTNING_list());
  // 5 was set while there was a bolt and was kept; the 8 set during the sleep left no trace.
  EXPECT_EQ(5, b->duration);
  EXPECT_FLOAT_EQ(4.0f, b->start->z);
  EXPECT_EQ(0x66u, b->flags);
  // With striking switched off by hand, an arc can come only from an update that strikes again by
  // itself. A new bolt's longest loop delay reads 100 in the methods test, so 200 updates leave
  // room for it.
  b->flags &= ~LIGHTNING_STRIKING;
  for (int32_t k = 0; k < 200 && !b->arcs; ++k) LIGHTNING_update();
  EXPECT_NE(b->arcs, nullptr);
}

TEST_F(FxLightning, AFreedHelperLeavesNoBoltInTheList) {
  EntityRec* a = make("boltA", "LightningFXClass");
  EntityRec* b = make("boltB", "LightningFXClass");
  ASSERT_TRUE(a && b);
  // Fetched before the first kill, so the list can be compared with a pointer known to be the
  // second helper's.
  LightningBolt* kept = HELPER_lightningBolt(b);
  MSG_send(ET_KILL, static_cast<void*>(a));
  upkeep();
  // The remaining bolt is both the head and the last element, so the freed one is gone wherever it
  // stood in the list.
  EXPECT_EQ(kept, LIGHTNING_list());
  EXPECT_EQ(nullptr, LIGHTNING_list()->next);
  EXPECT_EQ(nullptr, LIGHTNING_findByName("boltA"));
  MSG_send(ET_KILL, static_cast<void*>(b));
  upkeep();
  EXPECT_EQ(nullptr, LIGHTNING_list());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
