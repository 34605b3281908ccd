// Cut-scenes on entities: animation events hijack actors and drive their
// bones from a streamed animation through bone maps and bone controls, grow
// their spheres, and give them back at the scene's end; entity-bound sounds
// follow a position the scene owns; camera events cut to the scene's camera
// entity; swapping a model rebinds; freed entries kill what they created and
// arm one purge.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/se/command.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "script/se/system.h"
#include "shell/file/env.h"
#include "ui/cutscene/csm_entity_fixture.h"
#include "ui/cutscene/csmanim.h"

namespace EMBER_TEST_FILE {

namespace {

// A bound sphere is four floats, the centre in 0 to 2 and the radius in 3. Spawned actors carry
// object 0 with radius 0.5, which a scene scales, and object 1 with radius 2, which it leaves
// alone.
float csmEntRadius(EntityRec* e, int32_t model, int32_t object) {
  float sphere[4];
  HX_instanceGetBoundSphere(&csmactor::actorOf(e)->models[model].objects[object], sphere);
  return sphere[3];
}

// Row 3 of the actor's matrix holds its translation. The result refers into the live matrix, so it
// has to be read again after each batch of frames rather than kept as an old position.
const VEC3& csmEntRow3(EntityRec* e) { return *reinterpret_cast<const VEC3*>(&csmactor::actorOf(e)->matrix.m[3][0]); }

}  // namespace

TEST_F(CsmEntityTest, AnAnimationDrivesThePrefixedBonesAndTheRootControlOfItsEntity) {
  EntityRec* hero = spawn("hero");
  ASSERT_NE(nullptr, hero);
  writeStream("walk.ani", "hero_");
  CsmRunningScene* r = run("walk.cs", {section("start", 0), animation(0, "walk.ani", {{"hero", "hero_"}}),
                                       section("stop", 50)});
  ASSERT_NE(nullptr, r);
  // The payload index counts events in script order, with the start section as 0, so the animation
  // is 1.
  auto* anim = payload<CsmAnimationData>(r->scene, 1);
  frames(1);
  ASSERT_NE(nullptr, anim->animator);
  csmactor::Actor* a = csmactor::actorOf(hero);
  EXPECT_EQ(1, a->hijacks);
  EXPECT_TRUE(hero->flags & ENTITY_HIJACKED);

  // The streamed animator controls the prefixed root bone: rotation and
  // position taken out absolutely.
  const Animator* streamed = anim->animator;
  const int32_t root = ANM_findBone(streamed, "hero_bone0");
  ASSERT_LE(0, root);
  const AnimBoneControl* control = nullptr;
  // Controls are not indexed by bone, so the list is searched for the one whose bone is the root.
  for (int32_t i = 0; i < streamed->controlCount; ++i)
    if (streamed->controls[i].bone == root) control = &streamed->controls[i];
  ASSERT_NE(nullptr, control);
  // The mask includes ANM_AF_DELTA although the expected value does not, so the comparison also
  // proves that bit clear: the root is taken out as absolute values, not as per-frame differences.
  EXPECT_EQ(ANM_AF_TAKE_ROTATION | ANM_AF_TAKE_POSITION,
            control->flags & (ANM_AF_TAKE_ROTATION | ANM_AF_TAKE_POSITION | ANM_AF_DELTA));

  // Each bone of the entity is the prefixed bone of the stream.
  const auto* map = static_cast<const int32_t*>(anim->bindings->boneMap);
  // The map is indexed by the entity's own bone number and yields the bone number in the stream.
  // The two skeletons may order their bones differently, so the check goes through names with the
  // prefix put back.
  ASSERT_NE(nullptr, map);
  for (int32_t k = 0; k < 3; ++k)
    EXPECT_EQ(ANM_findBone(streamed, ("hero_" + std::string(csmactor::kBones[k])).c_str()), map[k]) << k;
  // One frame has already run, so these five bring the placement count to 6, one for each frame
  // including the first.
  frames(5);
  EXPECT_EQ(6, a->updates) << "the game places the entity every frame";
  // The matrices are compared byte for byte: the entity's pose has to be a copy of the streamed
  // one, with no blending or recomputation that could round.
  for (int32_t k = 0; k < 3; ++k)
    EXPECT_EQ(0, std::memcmp(&streamed->matrices[map[k]], &a->animator->matrices[k], sizeof(MTX))) << k;
  // The root bone's motion reaches the entity's control, and the placement
  // carries the origin kept at the first frame.
  EXPECT_EQ(1.0f, a->animator->controls[0].position.x);
  EXPECT_EQ(2.0f, a->animator->controls[0].position.y);
  EXPECT_EQ(3.0f, a->animator->controls[0].position.z);
  EXPECT_EQ(1.0f, a->last.origin.x);
  EXPECT_EQ(3.0f, a->last.origin.z);
  EXPECT_EQ(1.0f, a->last.rotation.w);
}

// Object 0 starts at radius 0.5 and reads 50 while held, 0.5 * 100. Seven frames against a stop at
// 5 take the scene past its end, where the old value has to return.
TEST_F(CsmEntityTest, DynamicSpheresGrowAHundredfoldWhileTheSceneHoldsTheEntity) {
  EntityRec* hero = spawn("hero");
  writeStream("walk.ani");
  ASSERT_NE(nullptr, run("grow.cs", {section("start", 0), animation(0, "walk.ani", {{"hero"}}), section("stop", 5)}));
  frames(1);
  EXPECT_FLOAT_EQ(50.0f, csmEntRadius(hero, 0, 0));
  EXPECT_FLOAT_EQ(2.0f, csmEntRadius(hero, 0, 1)) << "static objects keep theirs";
  frames(6);
  EXPECT_EQ(nullptr, csm_runningScenes());
  EXPECT_FLOAT_EQ(0.5f, csmEntRadius(hero, 0, 0)) << "back after the end";
  EXPECT_FLOAT_EQ(2.0f, csmEntRadius(hero, 0, 1));
  float sphere[4];
  HX_instanceGetBoundSphere(&csmactor::actorOf(hero)->models[0].objects[0], sphere);
  // The whole sphere is compared, centre included, and exactly. A radius that is merely close, as
  // scaling back down might leave it, would fail here.
  EXPECT_EQ(0, std::memcmp(sphere, csmactor::kDynamicSphere, sizeof sphere));
}

namespace {

// One way of ending a scene: the tail of the entity's line in the animation event, and the state
// the entity must be in once the scene has let go of it.
struct CsmEndCase {
  const char* what;
  std::vector<std::string> line;  // after the label
  VEC3 at;                        // the entity's position after the end
  int endAnim;                    // the end animation is the root
  int cleared;                    // no animation tree left
};

// The three positions tell the outcomes apart: 4 5 6 is the matrix from before the scene, 9 8 7 is
// where the animation moved the entity, and 10 20 30 is the end position from the line. When a
// line has both an end position and "leave", the end position wins. "null" fills the end
// animation's place when there is none.
const CsmEndCase kCsmEndCases[] = {
    {"saved matrix back", {}, {4, 5, 6}, 0, 0},
    {"leave stays", {"", "", "null", "leave"}, {9, 8, 7}, 0, 0},
    {"end position", {"", "", "null", "10", "20", "30", "1"}, {10, 20, 30}, 0, 0},
    {"leave with end position", {"", "", "null", "10", "20", "30", "1", "leave"}, {10, 20, 30}, 0, 0},
    {"end animation", {"", "", "idle.ani"}, {4, 5, 6}, 1, 0},
    {"cleanskel", {"", "", "idle.ani", "cleanskel"}, {4, 5, 6}, 0, 1},
};

}  // namespace

class CsmSceneEnd : public CsmEntityTest, public ::testing::WithParamInterface<CsmEndCase> {};

// Runs once for each row of the table. The entity's label is put in front of the row's strings to
// form the full line, then the state is looked at during the scene and after it.
TEST_P(CsmSceneEnd, GivesTheEntityBack) {
  const CsmEndCase& c = GetParam();
  // The file has to exist before the script runs, since some rows name it as their end animation.
  write("idle.ani", animtest::chain(3));
  writeStream("walk.ani");
  EntityRec* hero = spawn("hero");
  csmactor::Actor* a = csmactor::actorOf(hero);
  // Set before the scene starts, because the matrix found when the entity is taken over is the one
  // given back. The moveTo values differ on every axis, so a restored position cannot be mistaken
  // for a moved one.
  MTX_translation(4, 5, 6, &a->matrix);
  a->moveTo[0] = 9;
  a->moveTo[1] = 8;
  a->moveTo[2] = 7;
  std::vector<std::string> line = {"hero"};
  line.insert(line.end(), c.line.begin(), c.line.end());
  ASSERT_NE(nullptr, run("end.cs", {section("start", 0), animation(0, "walk.ani", {line}), section("stop", 5)}));
  // Still inside the scene, which stops at 5. Without this check the rows expecting 4 5 6 would
  // also pass if the animation had never moved the entity.
  frames(3);
  EXPECT_EQ(9.0f, csmEntRow3(hero).x) << "the animation moved it";
  frames(4);
  ASSERT_EQ(nullptr, csm_runningScenes());
  EXPECT_EQ(c.at.x, csmEntRow3(hero).x);
  EXPECT_EQ(c.at.y, csmEntRow3(hero).y);
  EXPECT_EQ(c.at.z, csmEntRow3(hero).z);
  EXPECT_EQ(1, a->releases);
  EXPECT_FALSE(hero->flags & ENTITY_HIJACKED);
  EXPECT_TRUE(hero->flags & ENTITY_LIVE) << "an entity that was there is only released";
  if (c.cleared) {
    EXPECT_EQ(nullptr, a->animator->root);
  } else if (c.endAnim) {
    ASSERT_NE(nullptr, a->animator->root);
    // The end animation has to be the sole node at the top of the tree, with nothing of the
    // scene's left beside it.
    EXPECT_EQ(30.0f, a->animator->root->speed);
    EXPECT_EQ(nullptr, a->animator->root->next);
  } else {
    EXPECT_EQ(nullptr, a->animator->root);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, CsmSceneEnd, ::testing::ValuesIn(kCsmEndCases), csmCaseName<CsmEndCase>);

// Four bindings cover the cases: an entity that already exists, one the scene makes, one it makes
// but must keep, and one whose class does not exist. What decides their fate at the end is the
// created flag together with "keep".
TEST_F(CsmEntityTest, CreatedEntitiesDieWithTheirEntryUnlessKept) {
  writeStream("walk.ani");
  EntityRec* there = spawn("there");
  CsmRunningScene* r = run("made.cs", {section("start", 0),
                                       animation(0, "walk.ani",
                                                 {{"there"}, {"made", "", "CsmActor"},
                                                  {"kept", "", "CsmActor", "null", "keep"},
                                                  {"nothing", "", "NoSuchClass"}}),
                                       section("stop", 3)});
  ASSERT_NE(nullptr, r);
  frames(1);
  auto* anim = payload<CsmAnimationData>(r->scene, 1);
  // The bindings form a list in the order of the script's lines: there, made, kept, nothing. The
  // failed one keeps its place in the list with a null entity, so code walking the list has to
  // test for that.
  CsmEntityBinding* b = anim->bindings;
  EXPECT_EQ(0, b->created);
  EXPECT_EQ(1, b->next->created);
  EXPECT_EQ(1, b->next->next->created);
  EXPECT_EQ(nullptr, b->next->next->next->entity) << "an entity that cannot be made is left out";
  EntityRec* made = ENTITY_findGlobal("made");
  EntityRec* kept = ENTITY_findGlobal("kept");
  ASSERT_TRUE(made && kept);
  EXPECT_EQ(1, csmactor::actorOf(made)->hijacks);
  // Five frames in all against a stop at 3. The registered list is checked, not just the running
  // one, because the created entities die when the entry itself is freed.
  frames(4);
  ASSERT_EQ(nullptr, csm_registeredScenes());
  EXPECT_TRUE(there->flags & ENTITY_LIVE);
  EXPECT_FALSE(made->flags & ENTITY_LIVE) << "killed with its entry";
  EXPECT_TRUE(kept->flags & ENTITY_LIVE);
  EXPECT_EQ(1, csmactor::actorOf(kept)->releases);
}

// The record of a hijacked entity may be freed while the scene plays; the
// scene neither drives, releases, restores nor kills it afterwards.
TEST_F(CsmEntityTest, AHijackedEntityKilledMidSceneIsLeftAlone) {
  writeStream("walk.ani");
  // A second binding in the same event shows that losing one entity does not stop the scene from
  // driving and releasing the others.
  EntityRec* other = spawn("other");
  CsmRunningScene* r = run("kill.cs", {section("start", 0),
                                       animation(0, "walk.ani", {{"hero", "", "CsmActor"}, {"other"}}),
                                       section("stop", 6)});
  ASSERT_NE(nullptr, r);
  frames(2);
  EntityRec* hero = ENTITY_findGlobal("hero");
  ASSERT_NE(nullptr, hero) << "made by the scene";
  const int32_t otherUpdates = csmactor::actorOf(other)->updates;
  // From the kill on, the binding must resolve to no entity at once, even though the record has
  // not been given back yet.
  MSG_send(ET_KILL, static_cast<void*>(hero));
  EXPECT_EQ(nullptr, csm_bindingEntity(payload<CsmAnimationData>(r->scene, 1)->bindings));
  // Its class frees its animator; the record is still in use.
  upkeep();
  frames(1);
  // The record is given back, and a new entity may take it.
  collect();
  // The newcomer may land in the very record the scene's entity had. That entity was created by
  // the scene, so a binding trusting its old pointer would release and kill the newcomer at the
  // end.
  EntityRec* newcomer = spawn("newcomer");
  ASSERT_NE(nullptr, newcomer);
  // Ten frames in total, past the stop at 6, so the end-of-scene release, restore and kill steps
  // have all had their chance to touch the newcomer.
  frames(7);
  EXPECT_EQ(nullptr, csm_registeredScenes());
  EXPECT_LT(otherUpdates, csmactor::actorOf(other)->updates);
  EXPECT_EQ(1, csmactor::actorOf(other)->releases);
  EXPECT_EQ(0, csmactor::actorOf(newcomer)->hijacks);
  EXPECT_EQ(0, csmactor::actorOf(newcomer)->releases);
  EXPECT_EQ(0, csmactor::actorOf(newcomer)->updates);
  EXPECT_TRUE(newcomer->flags & ENTITY_LIVE) << "not killed in place of the created entity";
  EXPECT_FLOAT_EQ(0.5f, csmEntRadius(newcomer, 0, 0));
}

TEST_F(CsmEntityTest, AnEntityBoundSoundFollowsAPositionOfTheSceneNeverTheEntity) {
  // A long sound, so that it still plays while the scene runs.
  uisound::writeBank("Actor", {"Step"}, uisound::kRate * 20);
  SoundBank* bank = SOUND_loadResidentBank("Actor");
  ASSERT_NE(nullptr, bank);
  writeStream("walk.ani");
  EntityRec* hero = spawn("hero");
  csmactor::Actor* a = csmactor::actorOf(hero);
  a->moveTo[0] = 5;
  CsmwEvent def = section("audio-def", 0, {{"name", {"step"}}});
  // The definition ties the sound to the entity labelled "hero" in the animation "walk", the name
  // of walk.ani without its extension. The later audio-ref finds the definition by its own name,
  // "step".
  def.sound = {"Actor", "Step", "hero", "walk"};
  CsmRunningScene* r = run("sound.cs", {section("start", 0), animation(0, "walk.ani", {{"hero"}}), def,
                                        section("audio-ref", 1, {{"name", {"step"}}, {"play", {}}}),
                                        section("stop", 40)});
  ASSERT_NE(nullptr, r);
  frames(2);
  auto* d = payload<CsmAudioDefData>(r->scene, 2);
  ASSERT_NE(nullptr, d);
  ASSERT_LE(0, d->voice);
  EXPECT_EQ(1, SOUND_isPlaying(d->voice));
  const SoundVoice* voice = nullptr;
  // A voice is matched by key, and inUse is tested as well so that an idle slot with a leftover
  // key is not taken for it.
  for (int32_t i = 0; i < SOUND_VOICES_3D; ++i)
    if (sound_getVoice(i)->inUse && sound_getVoice(i)->key == d->voice) voice = sound_getVoice(i);
  ASSERT_NE(nullptr, voice);
  // This compares addresses, not coordinates. The voice reads its position through a pointer, so
  // the storage must belong to the scene and outlive the entity.
  EXPECT_EQ(d->position, voice->position) << "the scene's own position";
  EXPECT_EQ(1, voice->follow);
  EXPECT_EQ(5.0f, d->position[0]);
  a->moveTo[0] = 7;
  frames(1);
  EXPECT_EQ(7.0f, d->position[0]) << "moved with the entity";
  // The entity goes; the voice stays where it last was.
  MSG_send(ET_KILL, static_cast<void*>(hero));
  upkeep();
  collect();
  // A new entity may take over the freed record. If the scene still followed that record, the
  // position would jump to the newcomer's instead of staying at 7.
  spawn("newcomer");
  frames(3);
  EXPECT_EQ(7.0f, d->position[0]);
  EXPECT_EQ(nullptr, d->binding);
  // The key is copied because d is part of the scene's data and must not be read once the scene
  // has ended.
  const int32_t key = d->voice;
  frames(40);
  EXPECT_EQ(nullptr, csm_runningScenes());
  EXPECT_EQ(0, SOUND_isPlaying(key)) << "the scene's end stopped it";
  SOUND_releaseBank(bank);
}

TEST_F(CsmEntityTest, CameraEventsCutToTheScenesCameraAndDriveItsAnimation) {
  std::filesystem::create_directory("cams");
  write("cams/cam1.ani", animtest::chain(2));
  EntityRec* back = spawn("backCam", "AnimCamClass");
  ASSERT_NE(nullptr, back);
  // The script names the animation with a backslash while the file was written with a forward
  // slash, so loading it also covers the path conversion.
  CsmRunningScene* r = run("cam.cs", {section("start", 0), section("camera", 2, {{"animname", {"cams\\cam1.ani"}}}),
                                      section("cameraRestore", 10, {{"cameraname", {"backCam"}}}),
                                      section("stop", 12)});
  ASSERT_NE(nullptr, r);
  (void)payload<CsmCameraData>(r->scene, 1);
  // The camera event is due at 2, so after one frame its entity must not exist yet; the second
  // frame makes it, named "CutSceneCam_" plus the animation's file name without directory or
  // extension.
  frames(1);
  EXPECT_EQ(nullptr, ENTITY_findGlobal("CutSceneCam_cam1"));
  frames(1);
  EntityRec* cam = ENTITY_findGlobal("CutSceneCam_cam1");
  ASSERT_NE(nullptr, cam) << "made by the event";
  EXPECT_STREQ("AnimCamClass", cam->cls->name);
  EXPECT_EQ(csmactor::targetOf(cam), csmactor::g_camera->target);
  EXPECT_EQ(1, csmactor::actorOf(cam)->attaches);
  auto* data = payload<CsmCameraData>(r->scene, 1);
  ASSERT_NE(nullptr, data->anim) << "loaded with the script";
  EXPECT_EQ(data->anim, r->camAnim);
  EXPECT_EQ(2.0f, r->camStart);
  // Five frames have run and the camera started at 2, so its animation stands at 5 - 2 = 3.
  frames(3);
  EXPECT_EQ(3.0f, data->anim->node->time) << "the scene's time from the camera's start";
  // This reaches frame 10, where cameraRestore hands the view back to backCam while the scene is
  // still running.
  frames(5);
  EXPECT_EQ(csmactor::targetOf(back), csmactor::g_camera->target) << "restored";
  frames(3);
  EXPECT_EQ(nullptr, csm_registeredScenes());
  EXPECT_FALSE(cam->flags & ENTITY_LIVE) << "the camera entity went with the scene";
  EXPECT_TRUE(back->flags & ENTITY_LIVE);
}

// The swap is due at 3. Until then the binding points at model 0; afterwards its model, animator,
// bone map and saved matrix must all belong to model 1, or the scene would go on driving the old
// one.
TEST_F(CsmEntityTest, SwappingAModelRebindsTheAnimationsOfItsName) {
  writeStream("walk.ani");
  EntityRec* hero = spawn("hero");
  csmactor::Actor* a = csmactor::actorOf(hero);
  CsmRunningScene* r = run("swap.cs", {section("start", 0), animation(0, "walk.ani", {{"hero"}}),
                                       section("swapModel", 3, {{"animName", {"walk"}}, {"entityName", {"hero"}},
                                                                {"modelName", {"heroB"}}, {"modelAnimName", {"b"}}}),
                                       section("stop", 8)});
  ASSERT_NE(nullptr, r);
  frames(2);
  CsmEntityBinding* b = payload<CsmAnimationData>(r->scene, 1)->bindings;
  EXPECT_EQ(&a->models[0].model, b->model);
  EXPECT_FLOAT_EQ(50.0f, csmEntRadius(hero, 0, 0));
  // Moved just before the frame of the swap, so the saved matrix shows when it was taken: element
  // 12 is the x of row 3 and reads 3 only if the matrix was saved anew at the swap.
  MTX_translation(3, 3, 3, &a->matrix);
  frames(1);
  EXPECT_EQ(1, a->current);
  EXPECT_EQ(a->animator, b->animPlayer) << "the new animator";
  EXPECT_EQ(&a->models[1].model, b->model);
  ASSERT_NE(nullptr, b->boneMap);
  EXPECT_FLOAT_EQ(0.5f, csmEntRadius(hero, 0, 0)) << "the old model's spheres went back first";
  EXPECT_FLOAT_EQ(50.0f, csmEntRadius(hero, 1, 0));
  EXPECT_EQ(3.0f, b->savedMatrix[12]) << "the matrix is saved again";
  // The count must rise by exactly one per frame after the swap, so the entity is neither dropped
  // nor driven twice.
  const int32_t updates = a->updates;
  frames(1);
  EXPECT_EQ(updates + 1, a->updates);
  EXPECT_EQ(1.0f, a->animator->controls[0].position.x) << "the new animator is driven";
  frames(6);
  EXPECT_EQ(nullptr, csm_runningScenes());
  EXPECT_FLOAT_EQ(0.5f, csmEntRadius(hero, 1, 0));
}

TEST_F(CsmEntityTest, FourFramesAfterTheLastInstanceOfAFreedEntryThePurgesRunOnce) {
  writeStream("walk.ani");
  spawn("hero");
  // Without an animation nothing is armed.
  ASSERT_NE(nullptr, run("plain.cs", {section("start", 0), section("stop", 1)}));
  frames(10);
  EXPECT_EQ(0, csm_purgesRun());
  // The update counter restarts from zero so that the update numbers below can be read straight
  // from the frames run.
  g_csmMgrUpdate = 0;
  ASSERT_NE(nullptr, run("a.cs", {section("start", 0), animation(0, "walk.ani", {{"hero"}}), section("stop", 2)}));
  ASSERT_NE(nullptr, run("b.cs", {section("start", 0), animation(0, "walk.ani", {{"hero"}}), section("stop", 4)}));
  // The stop of a.cs fires in update 2 and its entry goes in update 3, which arms the purge for 3
  // + 4 = 7. Only b.cs is left running, with its stop at 4.
  frames(3);  // a's entry is freed in the third update
  ASSERT_EQ(nullptr, csm_runningScenes()->next);
  frames(2);  // b's in the fifth
  ASSERT_EQ(nullptr, csm_registeredScenes());
  EXPECT_EQ(0, csm_purgesRun());
  frames(1);
  EXPECT_EQ(0, csm_purgesRun()) << "update 6";
  frames(1);
  EXPECT_EQ(1, csm_purgesRun()) << "update 7: four after the third";
  // Had freeing b's entry in update 5 armed a purge of its own, it would have come due at 5 + 4 =
  // 9. These frames run well past that, and the count stays at 1.
  frames(10);
  EXPECT_EQ(1, csm_purgesRun());
}

namespace {

// Each note records the scene manager's update count at the moment the script reaches the command,
// which dates the end of the wait. The list is global because the command's callback has no
// argument for test data.
std::vector<std::string> g_csmSeNotes;
void csmSeNote(const SeArg*, int32_t) { g_csmSeNotes.push_back("after " + std::to_string(g_csmMgrUpdate)); }

}  // namespace

// The scripted events reach scenes through their hooks: cutScene.setEntity
// names a slot for the next script fetched, cutScene.playWait holds its
// process until the scene is done.
TEST_F(CsmEntityTest, PlayWaitHoldsItsProcessUntilTheSceneIsDone) {
  writeStream("walk.ani");
  EntityRec* hero = spawn("hero");
  std::filesystem::create_directory("se");
  ENV_set("SE", "se");
  {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the event is loaded from it.
    std::ofstream("se/wait.se", std::ios::binary) << "cutScene.setEntity 3 hero\n"
                                                      "cutScene.playWait slot.cs\n"
                                                      "csmSeNote\n";
  }
  CsmDesc desc;
  // The label is the slot number, not an entity name. It resolves to hero only because
  // cutScene.setEntity fills slot 3 before playWait fetches the script.
  CsmwEvent anim = animation(0, "walk.ani", {{"3"}});
  desc.events = {section("start", 0), anim, section("stop", 3)};
  ASSERT_EQ(1, CSMW_writeFile("slot.cs", desc));
  // Hooks left from elsewhere are cleared first. The entity and cut-scene hooks and the note
  // command are then in place before the event that uses them is loaded.
  SE_setHooks(nullptr);
  SE_init(8);
  ENTITY_installSeHooks();
  CSM_installSeHooks();
  SE_addCommand("csmSeNote", "", csmSeNote, 0);
  g_csmSeNotes.clear();
  ASSERT_GE(SE_loadEvent("$(SE)/wait.se"), 0);
  ASSERT_GE(SE_runEvent("$(SE)/wait.se", nullptr, 0), 0);
  // The script system runs before the scene in each pass. The scene is done in update 4 of pass 4,
  // so the process first sees it in pass 5, before that pass's frame, when the counter still reads
  // 4.
  for (int32_t i = 0; i < 8; ++i) {
    SE_update();
    frames(1);
  }
  EXPECT_EQ(1, csmactor::actorOf(hero)->hijacks) << "the slot named the scene's entity";
  EXPECT_EQ(1, csmactor::actorOf(hero)->releases);
  // The scene's stop fires in update 3 and it is done in update 4; the
  // process sees that in its next run.
  EXPECT_EQ((std::vector<std::string>{"after 4"}), g_csmSeNotes);
  // The process must also have finished, not just passed the wait: the note was its last command.
  EXPECT_EQ(0, SE_getProcessCount());
  // The hooks are cleared after the shutdown so that tests running later do not inherit them.
  SE_shutdown();
  SE_setHooks(nullptr);
}

}  // namespace EMBER_TEST_FILE
