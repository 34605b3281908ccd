/*
 * Checks the animation tables from files on disk to the pose on a model. The fixture writes small
 * animations whose spine sits at a different x in each, so one number read back tells which
 * animation shows or how two are mixed. Table rows are loaded by a preload, turned into nodes, put
 * on the hero's animator and evaluated. Nodes come only from loaded rows, so the tests preload
 * before they play by id. The player's built-in tables are checked at the end as plain data,
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/anim/animtable.h"
#include "game/combat_fixture.h"
#include "render/resources/database.h"
#include "shell/msg/msg.h"
#include "world/anim/animnotes.h"
#include "world/anim/animtree.h"

namespace EMBER_TEST_FILE {

namespace {

// An animation of the hero's bones: the spine at x = spineX, frames long
// (0: a single pose), with notes on the root and the spine.
void writeAnim(const std::string& file, float frames, float spineX, const std::vector<AnwNote>& rootNotes = {},
               const std::vector<AnwNote>& spineNotes = {}) {
  AnwAnim a;
  a.length = frames;
  AnwBone root;
  root.name = "root";
  root.pos.push_back(AnwKey());
  root.rot.push_back(AnwKey());
  root.notes = rootNotes;
  AnwBone spine;
  spine.name = "COLL:spine";
  // The parent is an index into the bone list, so the root has to stay first in it.
  spine.parent = 0;
  // A single key holds the spine at one x for the whole length, so a reading does not depend on
  // how far the animation has played.
  AnwKey k;
  k.v[0] = spineX;
  spine.pos.push_back(k);
  spine.rot.push_back(AnwKey());
  spine.notes = spineNotes;
  a.bones = {root, spine};
  a.coll.push_back({1, 2, 0.5f, 2.0f, 0});
  // A fatal failure here leaves only this helper; the calling test runs on.
  ASSERT_EQ(ANW_writeFile(file.c_str(), ANW_build(a, AnwOptions())), 1);
}

// Rows are addressed in two ways: find, load, play and makeNode take an id, while unload and
// setEntryName take the row's index. Id 12 is row 2 and id 9 is row 5, so the two must not be
// mixed up.
class AnimTables : public CombatUp {
 protected:
  void SetUp() override {
    CombatUp::SetUp();
    // A fatal failure in the base set-up does not stop this function by itself. Tear-down still
    // runs after the early return, with a null hero and an empty table.
    if (HasFatalFailure()) return;
    writeCharacter("hero", {{"COLL:spine", {0, 0, 0}, 2, 0.5f, 2.0f, 0, {}}});
    std::filesystem::create_directories(path("chars"));
    writeAnim(path("chars/idle.ANI"), 40, 1.0f);
    writeAnim(path("chars/walk.ANI"), 40, 1.0f);
    writeAnim(path("chars/run.ANI"), 20, 3.0f);
    writeAnim(path("chars/pose.ANI"), 0, 5.0f);
    base_ = path("chars");
    // The fifth value is the id of the partner to blend with, 0 for none: 2 goes with 12 and 5
    // with 6. The last is the load state, which starts clear.
    entries_ = {
        {1, "idle", 1, 30.0f, 0, 0},  {2, "walk", 1, 30.0f, 12, 0}, {12, "run", 1, 30.0f, 0, 0},
        {5, "walk", 1, 30.0f, 6, 0},  {6, "pose", 0, 30.0f, 0, 0},  {9, "missing", 0, 30.0f, 0, 0},
    };
    // The table points into entries_ and base_, so tests may edit rows in place but must not grow
    // the vector or change the string.
    table_ = {entries_.data(), static_cast<int32_t>(entries_.size()), base_.c_str(), nullptr, 0, nullptr};
    hero_ = spawn("hero", 4);
    ASSERT_NE(hero_, nullptr);
  }
  void TearDown() override {
    // The nodes go first, because a file that is still played stays in the cache when its row is
    // unloaded.
    if (hero_) ANIMTAB_clearBlends(hero_->rec);
    ANIMTAB_unloadAll(&table_);
    CombatUp::TearDown();
  }
  Animator* animator() { return hero_->ext->model->animator; }
  // The spine's x after evaluating the animator.
  float spineX() {
    // The bone matrix is only as fresh as the last evaluation. Its row 3 holds the translation.
    // Evaluating also fires the notes that the time has passed.
    ANM_evaluate(animator());
    const int32_t bone = ANM_findBone(animator(), "COLL:spine");
    return ANM_getBoneMatrix(animator(), bone, 0)->m[3][0];
  }
  std::string cacheName(const char* name) {
    char expanded[256];
    // The cache knows a file by its expanded path with the extension, whereas DB_findAni is given
    // the path without one.
    FILE_expandPath((base_ + "/" + name + ".ANI").c_str(), expanded);
    return expanded;
  }

  std::string base_;
  std::vector<AnimTableEntry> entries_;
  AnimTable table_ = {};
  CombatEntity* hero_ = nullptr;
};

TEST_F(AnimTables, FindIsByIdAndNoneForAnAbsentId) {
  EXPECT_EQ(ANIMTAB_find(&table_, 12), &entries_[2]);
  EXPECT_EQ(ANIMTAB_find(&table_, 3), nullptr);
  EXPECT_EQ(ANIMTAB_load(&table_, 3, hero_->rec), 0);
}

TEST_F(AnimTables, PreloadingTwiceLoadsEachFileOnce) {
  const int32_t before = DB_getAniNameCount();
  // The result counts the rows gone through, not the files loaded: it is 6 with one file missing,
  // and 6 again when nothing is left to load.
  EXPECT_EQ(ANIMTAB_preload(&table_, 0), 6);
  // idle, walk, run and pose; walk is named twice and the missing file
  // loads nothing.
  EXPECT_EQ(DB_getAniNameCount() - before, 4);
  for (const AnimTableEntry& e : entries_)
    EXPECT_EQ(e.state & ANIMTAB_LOADED, e.id == 9 ? 0u : ANIMTAB_LOADED) << e.id;  // 9's file is missing
  EXPECT_EQ(ANIMTAB_preload(&table_, 0), 6);
  EXPECT_EQ(DB_getAniNameCount() - before, 4);
}

TEST_F(AnimTables, TheAnimationSetGivesTheBindSource) {
  writeAnim(path("chars/set.ANI"), 0, 0.0f);
  const std::string set = base_ + "/set";
  table_.animSet = set.c_str();
  // The set has to be named before the preload, which fills in both its instance and the bind key.
  ANIMTAB_preload(&table_, 0);
  ASSERT_NE(table_.animSetInstance, nullptr);
  EXPECT_EQ(table_.bindKey, ANM_nameHash(cacheName("set").c_str()));
  AnimNode* node = ANIMTAB_makeNode(&table_, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->id, 1);
  EXPECT_FLOAT_EQ(node->speed, 30.0f);
  // A node that was never put on an animator still belongs to the caller, who frees it.
  ANM_freeNode(node);
}

TEST_F(AnimTables, UnloadingAPlayedFileKeepsItCached) {
  ANIMTAB_preload(&table_, 0);
  ASSERT_EQ(ANIMTAB_play(&table_, 1, hero_->rec), 1);
  // The result tells whether the file was released. The row loses its loaded bit either way, which
  // is why the second call finds nothing to do.
  EXPECT_EQ(ANIMTAB_unload(&table_, 0), 0);  // idle plays
  EXPECT_EQ(entries_[0].state & ANIMTAB_LOADED, 0u);
  EXPECT_NE(ANM_cacheFindByName(cacheName("idle").c_str()), nullptr);
  EXPECT_EQ(ANIMTAB_unload(&table_, 0), 0);  // not loaded any more
  // run is loaded and not played: released from the cache and the database.
  EXPECT_EQ(ANIMTAB_unload(&table_, 2), 1);
  EXPECT_EQ(ANM_cacheFindByName(cacheName("run").c_str()), nullptr);
  EXPECT_EQ(DB_findAni((base_ + "/run").c_str()), nullptr);
  // The missing file never loaded: nothing to unload.
  EXPECT_EQ(ANIMTAB_unload(&table_, 5), 0);
}

TEST_F(AnimTables, AMissingOrUnloadedEntryMakesNoNode) {
  EXPECT_EQ(ANIMTAB_makeNode(&table_, 1), nullptr);  // not preloaded
  ANIMTAB_preload(&table_, 0);
  EXPECT_EQ(ANIMTAB_makeNode(&table_, 9), nullptr);
  EXPECT_EQ(ANIMTAB_play(&table_, 9, hero_->rec), 0);
}

TEST_F(AnimTables, PlayingAPartneredIdBuildsTheBlendChain) {
  ANIMTAB_preload(&table_, 0);
  ASSERT_EQ(ANIMTAB_play(&table_, 2, hero_->rec), 1);
  AnimNode* root = animator()->root;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->id, 2);
  // The partner hangs below the played node on the chain, not beside it on next. Row 12 names no
  // partner of its own, so the chain ends there.
  AnimNode* partner = root->chainChild;
  ASSERT_NE(partner, nullptr);
  EXPECT_EQ(partner->id, 12);
  EXPECT_EQ(partner->chainChild, nullptr);
  // 20 frames under 40 at rate 30: speed 15.
  EXPECT_FLOAT_EQ(partner->speed, 15.0f);
  ASSERT_NE(root->ops, nullptr);
  EXPECT_EQ(root->ops->kind, 1);
  EXPECT_FLOAT_EQ(root->ops->value, 0.0f);
  // The hit volumes follow the played node.
  EXPECT_EQ(hero_->ext->collisionAnim, root);
  // Weight 0: the partner's pose shows.
  EXPECT_NEAR(spineX(), 3.0f, 1e-4f);
}

TEST_F(AnimTables, CrossFade) {
  ANIMTAB_preload(&table_, 0);
  ASSERT_EQ(ANIMTAB_play(&table_, 2, hero_->rec), 1);
  AnimNode* node = animator()->root;
  struct Row {
    float fraction, speed, partnerSpeed, spine;
  };
  // The speed runs from 30 to 60 with the fraction, the partner takes 20/40 of it, and the weight
  // is what remains. At 0.5 that gives 45, 22.5 and a spine at 0.5 x 1 + 0.5 x 3 = 2. The
  // fractions go up and back down, so a result that built on the previous call would show.
  const Row rows[] = {{0.0f, 30.0f, 15.0f, 1.0f}, {1.0f, 60.0f, 30.0f, 3.0f}, {0.5f, 45.0f, 22.5f, 2.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fraction);
    ANIMTAB_crossFade(node, r.fraction, 30.0f, 60.0f);
    EXPECT_FLOAT_EQ(node->speed, r.speed);
    EXPECT_FLOAT_EQ(node->chainChild->speed, r.partnerSpeed);
    EXPECT_FLOAT_EQ(node->ops->value, 1.0f - r.fraction);
    EXPECT_NEAR(spineX(), r.spine, 1e-4f);
  }
}

TEST_F(AnimTables, ASinglePosePartnerKeepsItsSpeed) {
  ANIMTAB_preload(&table_, 0);
  // The pose blends under walk: a length of 40 over 0 is fine.
  ASSERT_EQ(ANIMTAB_play(&table_, 5, hero_->rec), 1);
  EXPECT_FLOAT_EQ(animator()->root->chainChild->speed, 0.0f * 30.0f / 40.0f);
  // Cross-fading a node whose own length is 0 divides by nothing.
  ANIMTAB_clearBlends(hero_->rec);
  // Row 4 is the pose, id 6. With a partner its zero length becomes the divisor of the speed
  // ratio, so the ratio is left out and idle keeps its own rate of 30.
  entries_[4].partner = 1;
  ASSERT_EQ(ANIMTAB_play(&table_, 6, hero_->rec), 1);
  AnimNode* pose = animator()->root;
  EXPECT_FLOAT_EQ(pose->chainChild->speed, 30.0f);
  ANIMTAB_crossFade(pose, 0.5f, 30.0f, 30.0f);
  EXPECT_FLOAT_EQ(pose->chainChild->speed, 30.0f);
}

TEST_F(AnimTables, UnlinkBlendHandsThePlaceToThePartner) {
  ANIMTAB_preload(&table_, 0);
  ASSERT_EQ(ANIMTAB_play(&table_, 2, hero_->rec), 1);
  // Taken before the call, since the root that leads to it is unlinked.
  AnimNode* partner = animator()->root->chainChild;
  EXPECT_EQ(ANIMTAB_unlinkBlend(animator()->root, hero_->rec), 1);
  EXPECT_EQ(animator()->root, partner);
  EXPECT_EQ(partner->chainParent, nullptr);
  EXPECT_EQ(hero_->ext->collisionAnim, partner);
  // The spine was already at 3 under weight 0, so the change of root causes no jump.
  EXPECT_NEAR(spineX(), 3.0f, 1e-4f);
}

TEST_F(AnimTables, RootMotion) {
  Animator* a = animator();
  ASSERT_GT(a->controlCount, 0);
  // Root motion is read from control 0 and written to the model's root link.
  AnimBoneControl& c = a->controls[0];
  struct Row {
    const char* name;
    uint32_t gameFlags, animatorFlags;
    float scale, drive;
    VEC3 expected;
  };
  // The link starts at (10, 0, 0); the control holds (1, 2, 0).
  const Row rows[] = {
      {"delta with scale 2", 0, ANM_AF_DELTA, 2.0f, 0, {12.0f, 4.0f, 0}},
      {"delta with the forward drive", GAMEFLAG_FIGHTER, ANM_AF_DELTA, 1.0f, 0.5f, {11.0f, 2.5f, 0}},
      {"absolute", GAMEFLAG_MOVE_ABSOLUTE, ANM_AF_DELTA, 2.0f, 0, {1.0f, 2.0f, 0}},
      {"neither", 0, 0, 2.0f, 0, {10.0f, 0, 0}},
  };
  // At this step a drive of 0.5 adds 0.5 to y, so the second row ends at 0 + 2 + 0.5 = 2.5. Scale
  // 2 makes the first row 10 + 2 x 1 = 12. The absolute row takes the control's position as it is,
  // unscaled, although the delta flag is set.
  g_clockTiming.step = 1.0f / 60.0f;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MTX& link = MODEL_getRootLink(hero_->ext->model)->local;
    // The link is put back for each row because the call moves it.
    MTX_translation(10.0f, 0, 0, &link);
    hero_->ext->gameFlags = r.gameFlags;
    hero_->ext->driveSpeed = r.drive;
    a->flags = (a->flags & ~ANM_AF_DELTA) | r.animatorFlags;
    a->scale = {r.scale, r.scale, r.scale};
    c.position = {1.0f, 2.0f, 0};
    c.rotation = {0, 0, 0, 1};
    c.scale = {1, 1, 1};
    ANIMTAB_rootMotion(hero_->rec);
    EXPECT_FLOAT_EQ(link.m[3][0], r.expected.x);
    EXPECT_FLOAT_EQ(link.m[3][1], r.expected.y);
  }
}

TEST_F(AnimTables, BlendDoneKeepsTheNodeAlone) {
  ANIMTAB_preload(&table_, 0);
  ASSERT_EQ(ANIMTAB_play(&table_, 1, hero_->rec), 1);
  AnimNode* old = animator()->root;
  // A blend-in: the walk with its partner pushed in front of the idle.
  AnimNode* walk = ANIMTAB_makeNode(&table_, 2);
  AnimNode* run = ANIMTAB_makeNode(&table_, 12);
  ASSERT_TRUE(walk && run);
  ANM_pushNode(animator(), walk);
  ANM_chainAppend(animator(), walk, run);
  walk->ops->kind = ANM_OP_SLERP;
  ASSERT_EQ(walk->next, old);
  // Here the node itself stays and both its partner and the nodes behind it go, the reverse of
  // unlinkBlend. The spine therefore ends at walk's 1, not run's 3, and old must not be used from
  // here on.
  EXPECT_EQ(ANIMTAB_blendDone(walk, hero_->rec), 0);
  EXPECT_EQ(animator()->root, walk);
  EXPECT_EQ(walk->next, nullptr);
  EXPECT_EQ(walk->chainChild, nullptr);
  EXPECT_EQ(walk->ops->kind, ANM_OP_SAMPLE);
  // The collision node was freed with the idle: the root takes over.
  EXPECT_EQ(hero_->ext->collisionAnim, walk);
  EXPECT_NEAR(spineX(), 1.0f, 1e-4f);
}

TEST_F(AnimTables, HandOverMakesTheNextNodeTheRoot) {
  ANIMTAB_preload(&table_, 0);
  ASSERT_EQ(ANIMTAB_play(&table_, 1, hero_->rec), 1);
  AnimNode* old = animator()->root;
  AnimNode* run = ANIMTAB_makeNode(&table_, 12);
  ASSERT_NE(run, nullptr);
  ANM_insertAfter(animator(), old, run);
  // The front node is dropped and the one queued behind it takes over, so old is not touched
  // again.
  EXPECT_EQ(ANIMTAB_handOverDone(old, animator()), 1);
  EXPECT_EQ(animator()->root, run);
  EXPECT_EQ(run->prev, nullptr);
  EXPECT_EQ(run->next, nullptr);
  EXPECT_NEAR(spineX(), 3.0f, 1e-4f);
}

TEST_F(AnimTables, PlayRecordAndInstanceByName) {
  const std::string run = base_ + "/run";
  const AnimPlayRecord record = {run.c_str(), 1, 45.0f};
  EXPECT_EQ(ANIMTAB_playRecord(&record, hero_->rec, 77), 0);  // never loaded
  AnimNode* named = ANIMTAB_instanceByName(run.c_str());  // loads it
  ASSERT_NE(named, nullptr);
  EXPECT_FLOAT_EQ(named->speed, 30.0f);
  // Freeing the node leaves the file loaded, and the record played below relies on that.
  ANM_freeNode(named);
  EXPECT_EQ(ANIMTAB_instanceByName((base_ + "/nothing").c_str()), nullptr);
  ANIMTAB_clearBlends(hero_->rec);
  ASSERT_EQ(ANIMTAB_playRecord(&record, hero_->rec, 77), 1);
  AnimNode* root = animator()->root;
  EXPECT_EQ(root->id, 77);
  EXPECT_FLOAT_EQ(root->speed, 45.0f);
  EXPECT_EQ(hero_->ext->collisionAnim, root);
  // One update advances the node by its speed.
  ANM_setFrameTime(1.0f / 45.0f);
  ANIMTAB_update(hero_->rec);
  EXPECT_FLOAT_EQ(root->time, 1.0f);
}

// The handler is a plain function with no object of its own, so what it receives is kept at file
// scope and cleared before use.
std::vector<std::string> g_feet;
EntityRec* g_footOwner = nullptr;
int onFoot(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_footOwner = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  g_feet.push_back(static_cast<const char*>(MSG_argPtr(args, 1)));
  return 0;
}

TEST_F(AnimTables, FootNotesReachTheirHandlersAfterTheFrameSync) {
  writeAnim(path("chars/steps.ANI"), 10, 1.0f, {{1.0f, "FOOT:Left"}}, {{1.0f, "FOOT:Right"}});
  // The row is renamed before the preload, which loads by name.
  entries_[0].name = "steps";
  ANIMTAB_preload(&table_, 0);
  ANIMTAB_footNoteInit();
  MSG_addHandler(onFoot, MESSAGE_FOOT_NOTE, MSG_HANDLER_RAW);
  g_feet.clear();
  ASSERT_EQ(ANIMTAB_play(&table_, 1, hero_->rec), 1);
  ANIMTAB_setOwner(hero_->rec);
  // Time 2 lies past both notes at 1, so the next evaluation fires them. Handlers get the name
  // without its FOOT: prefix, and the comparison ignores the order of the two bones.
  ANM_nodeSetTime(animator()->root, 2.0f);
  ANM_evaluate(animator());  // both notes fire before the delivery
  EXPECT_TRUE(g_feet.empty());  // deferred
  msg_deliverQueued();
  EXPECT_EQ(std::multiset<std::string>(g_feet.begin(), g_feet.end()),
            (std::multiset<std::string>{"Left", "Right"}));
  EXPECT_EQ(g_footOwner, hero_->rec);
  MSG_removeHandler(onFoot, MESSAGE_FOOT_NOTE);
  ANIMTAB_footNoteShutdown();
}

TEST_F(AnimTables, SetEntryNameReplacesAndLoads) {
  ANIMTAB_preload(&table_, 0);
  ANIMTAB_setEntryName(&table_, 0, "run", 0);
  EXPECT_STREQ(entries_[0].name, "run");
  // The owned bit marks a name held by the row itself. Clearing the name drops both bits.
  EXPECT_EQ(entries_[0].state, ANIMTAB_LOADED | ANIMTAB_OWNED);
  AnimNode* node = ANIMTAB_makeNode(&table_, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_FLOAT_EQ(node->header->length, 20.0f);
  ANM_freeNode(node);
  ANIMTAB_setEntryName(&table_, 0, nullptr, 0);
  EXPECT_EQ(entries_[0].name, nullptr);
  EXPECT_EQ(entries_[0].state, 0u);
}

TEST(PlayerAnimTables, EveryIdThePlayerUsesHasARowInEachTable) {
  const std::set<int32_t> loops = {1, 2, 3, 8, 9, 10, 11, 12, 18, 23, 28, 57, 65};
  for (int32_t kind = 0; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    AnimTable* t = ANIMTAB_playerTable(kind);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 68);
    EXPECT_STREQ(t->basePath, "$(GLOBAL)/chars/dorran");
    // With a count of 68, finding each id from 1 to 68 also proves that no id appears twice.
    for (int32_t id = 1; id <= 68; ++id) {
      const AnimTableEntry* e = ANIMTAB_find(t, id);
      ASSERT_NE(e, nullptr) << id;
      EXPECT_NE(e->name, nullptr);
      EXPECT_EQ(e->flags & 1u, loops.count(id) ? 1u : 0u) << id;
      EXPECT_FLOAT_EQ(e->rate, 30.0f);
    }
    EXPECT_EQ(ANIMTAB_find(t, 2)->partner, 3);
    EXPECT_STREQ(ANIMTAB_find(t, 42)->name, "Leap_Kick_Flip");
  }
  EXPECT_EQ(ANIMTAB_playerTable(0), ANIMTAB_playerTable(1));
  EXPECT_STREQ(ANIMTAB_find(ANIMTAB_playerTable(1), 32)->name, "Sword/SpinSlash");
  EXPECT_STREQ(ANIMTAB_find(ANIMTAB_playerTable(3), 41)->name, "Gauntlets/Uppercut");
  EXPECT_EQ(ANIMTAB_playerTable(4), nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
