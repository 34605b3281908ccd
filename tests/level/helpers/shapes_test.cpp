// Trigger volumes met by fixture characters in the entity collision's list,
// frame by frame: repeated and switch entries, the leave watch, players only,
// dying characters, dormancy, plane crossings with all players, and the
// shape methods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <optional>
#include <vector>

#include "game/combat/contact.h"
#include "game/player/player.h"
#include "level/helpers/helper_fixture.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/msg/sysmsg.h"
#include "world/collision/shapeset.h"

namespace EMBER_TEST_FILE {

namespace {

// Puts trigger volumes in front of walkers and hand-built touches, and compares what the triggers'
// messages and events report. A handler on each trigger's message stores the reported entity
// through g_shpSent, which points at the fixture's own vector. Tests either move a walker with
// step, which runs the contacts, the location's frame message and the end of the frame in that
// order, or call a volume's contact function directly. Step empties the vector first; direct
// touches add up in it.
std::vector<EntityRec*>* g_shpSent = nullptr;
int shpRecord(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_shpSent->push_back(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

// What the events' recording command was given: the trigger, then the
// entity when there is one.
std::vector<std::vector<EntityRec*>>* g_shpEvents = nullptr;
// The length of the stored row tells how the event was called: {trigger, entity} for an
// activation, {trigger} alone for a deactivation.
void shpGot(const SeArg* args, int32_t count) {
  std::vector<EntityRec*> got;
  for (int32_t i = 0; i < count; ++i) got.push_back(static_cast<EntityRec*>(args[i].v.p));
  g_shpEvents->push_back(got);
}
const SeCommandDef kShpEventCommands[] = {{"got", "E?", shpGot, SE_TYPE_LOOSE}};

const char kShpFrameMsg[] = "shapesFrame";
constexpr int32_t kShpEnemy = 2;

class TriggerShapes : public HelperUp {
 protected:
  void SetUp() override {
    g_shpSent = &sent_;
    HelperUp::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    // A character: one plain body cylinder of radius 0.5.
    writeCharacter("walker", {{"COLL:body", {0, 0, 0}, 2, 0.5f, 2.0f, 0.0f, {}}});
    // The location finds its frame message by this text, so the same text is declared below and
    // sent by step.
    std::strcpy(block()->frameSyncMsg, kShpFrameMsg);
    ASSERT_NE(MSG_declare(kShpFrameMsg, nullptr, 0, MSG_IMMEDIATE), nullptr);
  }
  void TearDown() override {
    MSG_undeclare(kShpFrameMsg);
    ECOLL_contactShutdown();
    HelperUp::TearDown();
    // Cleared only after the base teardown, so a trigger message sent while the entities go down
    // still has a vector to land in.
    g_shpSent = nullptr;
  }
  // Views the fixture's location_ as a LocationBlock. The frame message's name and each trigger's
  // location go through this one view and so mean the same record.
  LocationBlock* block() { return reinterpret_cast<LocationBlock*>(&location_); }

  // A trigger of the class in the fixture's location at the origin, its
  // message recorded; the flags given replace the defaults.
  EntityRec* trigger(const char* name, const char* cls, uint32_t flags) {
    EntityRec* t = make(name, cls);
    if (!t) return nullptr;
    t->location = block();
    // Assigned, not or-ed in, so passing 0 gives a trigger without HELPER_ACTIVE.
    HELPER_base(t)->flags = flags;
    TRIGGER_updateBounds(t);
    MSG_addHandler(shpRecord, TRIGGER_messageName(t), 0);
    return t;
  }
  CombatEntity* walker(float x, float y) { return CombatUp::spawn("walker", kShpEnemy, x, y); }

  // One frame: the walker's trigger segment runs from where it stood to
  // where it stands now (none: it is elsewhere), then the location's frame
  // message, then the next frame begins. Answers what the trigger sent.
  std::vector<EntityRec*> step(CombatEntity* k, std::optional<VEC3> at) {
    sent_.clear();
    if (at) {
      // The old position has to be saved before it is overwritten. Calls chain this way: after a
      // step to y 0.4, a step to y -0.3 tests the segment from 0.4 to -0.3.
      k->ext->triggerStart = k->ext->previousPosition;
      k->ext->previousPosition = *at;
      ECOLL_triggerContacts(k->rec);
    } else {
      // Both ends are the same distant point and no contacts are run, so the walker touches
      // nothing this frame.
      k->ext->triggerStart = k->ext->previousPosition = {50.0f, 50.0f, 0.0f};
    }
    // Sent after the contacts, so whatever handles the frame message sees this frame's touches,
    // not those of the frame before.
    MSG_send(kShpFrameMsg);
    SYS_frameSync();
    // Returned as a copy, so a caller can keep one step's result while the next step clears sent_.
    return sent_;
  }

  std::vector<EntityRec*> sent_;
};

// The walker stands at the origin in frames 0 to 2 and is away in frames 3 to 5. The plain box
// sends in each of the first three. The switch box sends at frame 0 with the walker and at frame 4
// with null: the leave comes in the second frame away, not the first.
TEST_F(TriggerShapes, ABoxRepeatsWhileOccupiedAndASwitchBoxReportsEntryOnceAndLeavingLater) {
  struct Case {
    uint32_t flags;
    std::vector<size_t> sends;      // per frame: 3 inside, then 3 away
    std::vector<bool> withEntity;  // per frame with a send: the entity (else null)
  } cases[] = {
      {HELPER_ACTIVE, {1, 1, 1, 0, 0, 0}, {true, true, true}},
      {HELPER_ACTIVE | HELPER_SWITCH, {1, 0, 0, 0, 1, 0}, {true, false}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "box" + std::to_string(n++);
    EntityRec* t = trigger(name.c_str(), "BoxClass", c.flags);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(TRIGGER_collision(t), nullptr);
    EXPECT_TRUE(TRIGGER_collision(t)->node.inList);
    CombatEntity* k = walker(0.0f, 0.0f);
    ASSERT_NE(k, nullptr);
    std::vector<bool> seen;
    for (size_t f = 0; f < c.sends.size(); ++f) {
      const std::vector<EntityRec*> got =
          f < 3 ? step(k, VEC3{0.0f, 0.0f, 0.0f}) : step(k, std::nullopt);
      EXPECT_EQ(got.size(), c.sends[f]) << name << " frame " << f;
      // One element per message, not per frame, so the switch box ends with {true, false}.
      for (EntityRec* e : got) seen.push_back(e == k->rec);
    }
    EXPECT_EQ(seen, c.withEntity) << name;
    EXPECT_EQ(TRIGGER_inside(t), 0) << name;
    // The next case puts its box at the same origin, so this one has to be gone by then.
    MSG_send(ET_KILL, t);
    upkeep();
  }
}

// Three separate reasons to refuse: an enemy at a players-only trigger, a walker flagged
// ECOLL_FLAG_NO_TRIGGERS, and a trigger that is not active. TRIGGER_inside staying 0 shows that
// the walker is not even counted as an occupant, so no leave can follow either.
TEST_F(TriggerShapes, PlayersOnlyIgnoresEnemiesAndADyingEnemyNeverTriggers) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool dying;
  } cases[] = {
      {"playersOnly", HELPER_ACTIVE | HELPER_PLAYER, false},
      {"dying", HELPER_ACTIVE, true},
      {"inactive", 0, false},
  };
  for (const Case& c : cases) {
    EntityRec* t = trigger(c.name, "SphereClass", c.flags);
    ASSERT_NE(t, nullptr);
    CombatEntity* k = walker(0.0f, 0.0f);
    ASSERT_NE(k, nullptr);
    if (c.dying) k->ext->gameFlags |= ECOLL_FLAG_NO_TRIGGERS;
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(step(k, VEC3{0.0f, 0.0f, 0.0f}).empty()) << c.name;
    EXPECT_EQ(TRIGGER_inside(t), 0) << c.name;
    MSG_send(ET_KILL, t);
    upkeep();
  }
}

TEST_F(TriggerShapes, ATriggerMadeDormantWhileOccupiedSendsNoLeave) {
  EntityRec* t = trigger("dormantBox", "BoxClass", HELPER_ACTIVE | HELPER_SWITCH);
  CombatEntity* k = walker(0.0f, 0.0f);
  ASSERT_TRUE(t && k);
  EXPECT_EQ(step(k, VEC3{0.0f, 0.0f, 0.0f}).size(), 1u);
  EXPECT_EQ(TRIGGER_inside(t), 1);
  MSG_send(ET_DORMANT, t);
  // Going dormant drops the occupant at once. The four frames below outlast the delay of a
  // switch's leave, which would otherwise come in the second frame away.
  EXPECT_EQ(TRIGGER_inside(t), 0);
  for (int f = 0; f < 4; ++f) EXPECT_TRUE(step(k, std::nullopt).empty()) << f;
  MSG_send(ET_ACTIVATE, t);
}

TEST_F(TriggerShapes, ASwitchPlaneReportsCrossingForwardsWithTheEntityAndBackwardsWithNull) {
  EntityRec* t = trigger("gate", "PlaneClass", HELPER_ACTIVE | HELPER_SWITCH);
  CombatEntity* k = walker(0.0f, 0.0f);
  ASSERT_TRUE(t && k);
  // Standing on one side, then crossing the upright plane along y: its
  // local z, stood up, faces -y.
  k->ext->previousPosition = {0.0f, 0.5f, 0.2f};
  // The segment from y 0.5 to 0.4 stays on one side and is silent. The one from 0.4 to -0.3 runs
  // towards -y and counts as forwards; -0.4 to 0.3 is the way back.
  EXPECT_TRUE(step(k, VEC3{0.0f, 0.4f, 0.2f}).empty());
  const std::vector<EntityRec*> over = step(k, VEC3{0.0f, -0.3f, 0.2f});
  EXPECT_TRUE(step(k, VEC3{0.0f, -0.4f, 0.2f}).empty());
  const std::vector<EntityRec*> back = step(k, VEC3{0.0f, 0.3f, 0.2f});
  ASSERT_EQ(over.size(), 1u);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(over[0], k->rec);
  EXPECT_EQ(back[0], nullptr);
}

TEST_F(TriggerShapes, WithAllPlayersAPlaneFiresWhenTheSecondLivePlayerCrossesForwards) {
  EntityRec* t = trigger("line", "PlaneClass", HELPER_ACTIVE | HELPER_PLAYER);
  ASSERT_NE(t, nullptr);
  run("Global.line:setAllPlayers(1)");
  EntityRec* first = spawn();
  EntityRec* second = spawn();
  ASSERT_TRUE(first && second);
  // Bits 0 and 1: exactly two live players, so the plane has to wait for both.
  ASSERT_EQ(IV_livePlayerMask(), 3u);
  HitVolumeSet* found = TRIGGER_collision(t);
  ASSERT_NE(found, nullptr);
  ASSERT_NE(found->contact, nullptr);
  HitVolumeSet mine = {}, theirs = {};
  mine.owner = first;
  theirs.owner = second;
  // The last value gives the direction of the crossing: 1 is forwards, 0 is backwards. The player
  // is known by the owner of the touching set.
  const EcollTouch forwards1 = {found, nullptr, &mine, ECOLL_TOUCH, 1.0f};
  const EcollTouch forwards2 = {found, nullptr, &theirs, ECOLL_TOUCH, 1.0f};
  const EcollTouch backwards2 = {found, nullptr, &theirs, ECOLL_TOUCH, 0.0f};
  found->contact(&forwards1);
  EXPECT_TRUE(sent_.empty());
  // The first mask holds the players who crossed forwards, the second those who crossed back. The
  // pointer leads to the plane's live masks, so later checks read it again without asking anew.
  uint32_t* masks = PLANE_playerMasks(t);
  ASSERT_NE(masks, nullptr);
  EXPECT_EQ(masks[0], 1u << PLAYER_data(first)->playerIndex);
  found->contact(&forwards2);
  EXPECT_EQ(sent_, std::vector<EntityRec*>{second});
  // Crossing back clears the forward bit; the next forward crossing of that
  // player fires again.
  found->contact(&backwards2);
  EXPECT_EQ(masks[0], 1u << PLAYER_data(first)->playerIndex);
  EXPECT_EQ(masks[1], 1u << PLAYER_data(second)->playerIndex);
  EXPECT_EQ(sent_.size(), 1u);
  // The first player's forward bit outlived the firing, so the second player alone completes the
  // set again.
  found->contact(&forwards2);
  EXPECT_EQ(sent_.size(), 2u);
  // Not a plane: no masks.
  EXPECT_EQ(PLANE_playerMasks(trigger("notPlane", "SphereClass", HELPER_ACTIVE)), nullptr);
}

TEST_F(TriggerShapes, ShapeMethodsReadBackAndSetTheBounds) {
  for (const char* cls : {"PlaneClass", "BoxClass", "SphereClass"}) {
    const std::string name = std::string("s") + cls;
    EntityRec* t = trigger(name.c_str(), cls, HELPER_ACTIVE);
    ASSERT_NE(t, nullptr) << cls;
    EXPECT_EQ(t->cls->typeCode, 5) << cls;
  }
  // The script finds the entities under the names built above, "s" and the class. It leaves seven
  // numbers in shpRead: extents in 1 to 3, box dimensions in 4 to 6, the radius in 7.
  run("local p = Global.sPlaneClass\n"
      "p:setExtents(vector(4, 2, 0))\n"
      "local e = p:getExtents()\n"
      "shpRead = {e.x, e.y, e.z}\n"
      "local b = Global.sBoxClass\n"
      "b:setDimensions(vector(2, 3, 6))\n"
      "local d = b:getDimensions()\n"
      "shpRead[4], shpRead[5], shpRead[6] = d.x, d.y, d.z\n"
      "local s = Global.sSphereClass\n"
      "s:setRadius(2.5)\n"
      "shpRead[7] = s:getRadius()\n"
      "s:setPos(vector(7, 8, 9))\n");
  lua_State* L = SCRIPT_lock();
  std::vector<float> got;
  lua_getglobal(L, "shpRead");
  for (int i = 1; i <= 7; ++i) {
    // Each value is popped before the next read, so index -1 is the table again on every turn.
    lua_rawgeti(L, -1, i);
    got.push_back(static_cast<float>(lua_tonumber(L, -1)));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  SCRIPT_unlock();
  EXPECT_EQ(got, (std::vector<float>{4, 2, 0, 2, 3, 6, 2.5f}));
  // The nodes' radii follow the shapes: the plane's corner, the box's sizes.
  EntityRec* plane = ENTITY_findGlobal("sPlaneClass");
  EntityRec* box = ENTITY_findGlobal("sBoxClass");
  EntityRec* sphere = ENTITY_findGlobal("sSphereClass");
  // Extents are full lengths and the radius reaches a corner from the centre: half of 4 and 2
  // gives sqrt(4 + 1). The box uses its sizes unhalved: sqrt(4 + 9 + 36) = 7.
  EXPECT_NEAR(TRIGGER_collision(plane)->node.radius, std::sqrt(5.0f), 1e-5f);
  EXPECT_NEAR(TRIGGER_collision(box)->node.radius, 7.0f, 1e-5f);
  // setPos moved the node and the shape.
  const CollShape* shape = COLL_findShape(TRIGGER_collision(sphere)->shapes, 1);
  // Row 3 of the matrix is the translation, so this is the x of (7, 8, 9).
  EXPECT_FLOAT_EQ(shape->matrix.m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(TRIGGER_collision(sphere)->node.position.y, 8.0f);
}

TEST_F(TriggerShapes, TheActivationEventGetsTriggerAndEntityAndTheDeactivationEventTheTrigger) {
  std::vector<std::vector<EntityRec*>> events;
  g_shpEvents = &events;
  SE_addCommands("trgtest.", 1, kShpEventCommands);
  for (const char* file : {"trigger_on.se", "trigger_off.se"})
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/level/se/" + file, path(file));
  EntityRec* t = trigger("evented", "PlaneClass", HELPER_ACTIVE | HELPER_SWITCH);
  CombatEntity* k = walker(0.0f, 0.0f);
  ASSERT_TRUE(t && k);
  run("Global.evented:setActivationEvent('$(SE)/trigger_on.se')\n"
      "Global.evented:setDeactivationEvent('$(SE)/trigger_off.se')");
  HitVolumeSet* found = TRIGGER_collision(t);
  ASSERT_TRUE(found && found->contact);
  // The walker's own volume set is passed, so its owner is the entity both the event and the
  // message should name.
  const EcollTouch forwards = {found, nullptr, k->ext->hitVolumes, ECOLL_TOUCH, 1.0f};
  const EcollTouch backwards = {found, nullptr, k->ext->hitVolumes, ECOLL_TOUCH, 0.0f};
  found->contact(&forwards);
  // Events run here, not inside the contact call; updating after each touch keeps the two recorded
  // rows in order.
  SE_update();
  found->contact(&backwards);
  SE_update();
  using Got = std::vector<std::vector<EntityRec*>>;
  EXPECT_EQ(events, (Got{{t, k->rec}, {t}}));
  EXPECT_EQ(sent_, (std::vector<EntityRec*>{k->rec, nullptr}));
  // The vector is local to this test, so the pointer must not outlive it.
  g_shpEvents = nullptr;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
