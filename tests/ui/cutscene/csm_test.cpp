// The cut-scene manager: the timeline walked frame by frame on the game
// clock's step (or real time), passive scenes and skipping with the seen
// table, loops, relative timing, disabling, and scenes started from a scene's
// own callbacks. Feedback calls are recorded through a fake feedback table.
#include "ui/cutscene/csm.h"
#include "ui/cutscene/csm_manager_fixture.h"

namespace EMBER_TEST_FILE {

TEST_F(CsmManager, TheTimelineFiresEachEventInTheUpdateOfItsFrameAndTheStopEndsTheScene) {
  int32_t done = 0;
  CsmRunningScene* r = run("a.cs", {section("start", 0), shake(3, 1), shake(5, 2), section("stop", 8)}, 0, &done);
  ASSERT_NE(nullptr, r);
  // Starting a scene fires nothing yet. Its events wait for the first update.
  EXPECT_EQ(CSM_STATE_STARTED, r->state);
  EXPECT_EQ(1, CSM_isSceneRunning(r));
  // The step is one frame per update and update n reaches frame n, so the eighth update meets the
  // stop at frame 8.
  frames(8);
  EXPECT_EQ((std::vector<int32_t>{3, 5}), updatesOf("effect", CSM_EV_SHAKE_SCREEN));
  EXPECT_EQ(CSM_STATE_FINISHING, r->state);
  // The stop only marks the scene as finishing. The done function sets this flag one update later.
  EXPECT_EQ(0, done);
  frames(1);  // finishing: the done function, then the instance and its entry go
  EXPECT_EQ(1, done);
  EXPECT_EQ(nullptr, csm_runningScenes());
  EXPECT_EQ(nullptr, csm_registeredScenes());
}

TEST_F(CsmManager, RelativeScenesLoopsAndRealTime) {
  // A relative scene counts each event from the one before.
  CsmRunningScene* r = run("rel.cs", {section("start-active-relative", 0), shake(10, 1), shake(10, 2)});
  ASSERT_NE(nullptr, r);
  frames(25);
  // The start event fires in update 1 and the next offset counts from there: 1 + 10 = 11, then 11
  // + 10 = 21.
  EXPECT_EQ((std::vector<int32_t>{11, 21}), updatesOf("effect", CSM_EV_SHAKE_SCREEN));
  // Scenes, recorded calls and the update counter are all reset, because the expected numbers
  // count from the start of each part.
  CSM_stop();
  CSM_init();
  CSM_start();
  g_csmMgrCalls.clear();
  g_csmMgrUpdate = 0;

  // A loop restarts the timeline at frame 0.
  ASSERT_NE(nullptr, run("loop.cs", {section("start", 0), shake(2, 1), section("loop", 4)}));
  frames(12);
  // The loop fires in update 4 and update 5 is spent at frame 0, so frame 2 comes again in update
  // 7. The next loop falls in update 9, which gives 12.
  EXPECT_EQ((std::vector<int32_t>{2, 7, 12}), updatesOf("effect", CSM_EV_SHAKE_SCREEN));
  CSM_stop();
  CSM_init();
  CSM_start();
  g_csmMgrCalls.clear();
  g_csmMgrUpdate = 0;

  // With the game clock paused only the real-time scene advances.
  g_clockTiming.step30 = 0.0f;
  // Real-time scenes step by this value instead of the game clock's. The fixture puts both back in
  // TearDown.
  SYS_frameTiming.frameTime30 = 1.0f;
  ASSERT_NE(nullptr, run("game.cs", {section("start", 0), shake(2, 1)}));
  // The switch is read when a scene starts, so it is on for real.cs only. game.cs was started
  // before and keeps to the game clock.
  CSM_setRealTimeStart(1);
  CsmRunningScene* rt = run("real.cs", {section("start", 0), shake(2, 2)});
  CSM_setRealTimeStart(0);
  ASSERT_NE(nullptr, rt);
  EXPECT_EQ(1, rt->realTime);
  frames(3);
  ASSERT_EQ(1u, g_csmMgrCalls.size());
  // The shake value tells the scenes apart: 2 belongs to real.cs, while game.cs would have
  // recorded 1.
  EXPECT_EQ(2.0f, g_csmMgrCalls[0].value);
}

TEST_F(CsmManager, OnePassiveSceneAtATime) {
  CsmRunningScene* a = run("p1.cs", {section("start-passive", 0), section("stop", 5)});
  ASSERT_NE(nullptr, a);
  // A passive scene counts as active from its first update, not from its start.
  EXPECT_EQ(0, CSM_isPassiveAnimationActive());
  frames(1);
  EXPECT_EQ(1, CSM_isPassiveAnimationActive());
  // The second passive scene is refused with null while the first one plays.
  EXPECT_EQ(nullptr, run("p2.cs", {section("start-passive", 0)}));
  EXPECT_EQ(nullptr, csm_registeredScenes()->next) << "the refused scene's entry is freed";
  // Seven updates in all: the stop fires in the fifth and the scene is gone after the sixth.
  frames(6);
  EXPECT_EQ(0, CSM_isPassiveAnimationActive());
  EXPECT_EQ(0, CSM_isSceneRunning(a));
  EXPECT_NE(nullptr, run("p2.cs", {section("start-passive", 0)}));
}

TEST_F(CsmManager, ASkippableSceneCanBeSkippedFromItsSecondShowingAfterAFadeToBlack) {
  const std::vector<CsmwEvent> script = {section("start-passive", 0), shake(50, 1), section("stop", 100)};
  CsmRunningScene* first = run("intro.cs", script, 1);
  ASSERT_NE(nullptr, first);
  // Asking for a skippable scene is not enough: the first showing only enters its name in the seen
  // table.
  EXPECT_EQ(0, first->skippable);
  frames(2);
  EXPECT_EQ(0, CSM_skip(0));
  // The stop at frame 100 and the finishing update after it both fall within these 102 updates.
  frames(100);
  EXPECT_EQ(1, g_csmMgrDone);
  EXPECT_TRUE(updatesOf("fade", 1).empty());

  CsmRunningScene* again = run("intro.cs", script, 1);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(1, again->skippable);
  // The second showing finds its name in the table and adds no second entry.
  EXPECT_EQ(1, csm_seenCount());
  g_csmMgrCalls.clear();
  frames(2);
  EXPECT_EQ(1, CSM_skip(0));
  // Two updates pass but one fade is expected, so the fade is not asked for again while it runs.
  frames(2);
  ASSERT_EQ(1u, g_csmMgrCalls.size());
  EXPECT_EQ("fade", g_csmMgrCalls[0].what);
  // For a fade the recorded kind is the alpha of the target colour: 1 is opaque, 0 is clear.
  EXPECT_EQ(1, g_csmMgrCalls[0].kind) << "to opaque black";
  EXPECT_EQ(30.0f, g_csmMgrCalls[0].value);
  // The fake feedback keeps the done function instead of calling it, so the test decides when the
  // fade has ended.
  ASSERT_NE(nullptr, g_csmMgrFadeDone);
  EXPECT_EQ(1, CSM_isSceneRunning(again)) << "the scene plays on under the fade";
  g_csmMgrFadeDone();  // the fade's end pushes the scene to its end
  // The first of these updates fires what is left of the timeline, and the scene has ended after
  // the second.
  frames(2);
  EXPECT_EQ(2, g_csmMgrDone);
  EXPECT_EQ(0, CSM_isPassiveAnimationActive());
  ASSERT_EQ(3u, g_csmMgrCalls.size());
  EXPECT_EQ("effect", g_csmMgrCalls[1].what) << "events left fire at once";
  EXPECT_EQ("fade", g_csmMgrCalls[2].what);
  EXPECT_EQ(0, g_csmMgrCalls[2].kind) << "back to clear";
  EXPECT_EQ(15.0f, g_csmMgrCalls[2].value);
}

TEST_F(CsmManager, AForcedSkipEndsAPassiveSceneAtOnceWithoutTheFadeToBlack) {
  CsmRunningScene* r = run("forced.cs", {section("start-passive", 0), section("stop", 1000)});
  // A second scene that is not passive runs beside it, to show which of the two the skip picks.
  CsmRunningScene* active = run("active.cs", {section("start", 0), section("stop", 1000)});
  ASSERT_NE(nullptr, r);
  frames(1);
  EXPECT_EQ(1, CSM_skip(1));
  frames(3);
  EXPECT_EQ(0, CSM_isSceneRunning(r));
  EXPECT_EQ(1, CSM_isSceneRunning(active)) << "scenes that are not passive are not skipped";
  EXPECT_TRUE(updatesOf("fade", 1).empty());
  // No passive scene is left, so there is nothing to skip and the answer is 0.
  EXPECT_EQ(0, CSM_skip(1));
}

TEST_F(CsmManager, WhileSkippingOnlyEventsThatStartNothingLongFire) {
  // The luastring event below needs a script state to run in.
  startLua();
  const std::vector<CsmwEvent> nested = {section("start", 0), shake(1, 9)};
  CsmDesc nestedDesc;
  nestedDesc.events = nested;
  // The nested script must exist on disk, or its absence from the running scenes would prove
  // nothing.
  ASSERT_EQ(1, CSMW_writeFile("nested.cs", nestedDesc));
  // All these events lie at frame 100 or later, and the test runs four updates, so whatever fires
  // does so because of the skip.
  CsmRunningScene* r = run("skip.cs",
                           {section("start-passive", 0), shake(100, 1), section("fadeScreen", 110),
                            section("feedback", 120, {{"filename", {"fb"}}}),
                            section("luastring", 130, {{"string", {"csmFired = 1"}}}),
                            section("scene", 140, {{"filename", {"nested.cs"}}}), section("padrumble", 150),
                            section("stop", 200)});
  ASSERT_NE(nullptr, r);
  frames(1);
  ASSERT_EQ(1, CSM_skip(1));
  frames(3);
  EXPECT_EQ(0, CSM_isSceneRunning(r));
  // The skip was asked for after update 1. The events at frames 100 to 150 are worked off together
  // in update 3, though those that would start something long are passed over.
  EXPECT_EQ((std::vector<int32_t>{3}), updatesOf("effect", CSM_EV_SHAKE_SCREEN)) << "all at once";
  EXPECT_EQ((std::vector<int32_t>{3}), updatesOf("effect", CSM_EV_PAD_RUMBLE));
  EXPECT_TRUE(updatesOf("effect", CSM_EV_FADE_SCREEN).empty());
  EXPECT_TRUE(updatesOf("runFile", 0).empty());
  // Script strings still run during a skip, so game state that a scene sets is not lost when the
  // player skips it.
  EXPECT_EQ("1", scripttest::evalLocked(lua_, "csmFired"));
  EXPECT_EQ(nullptr, csm_runningScenes()) << "no nested scene";
}

TEST_F(CsmManager, NestedScenesStartedDuringAnUpdateRunFromTheNext) {
  CsmDesc nestedDesc;
  // The child's shake lies at frame 0, so it would fire in the parent's update if the child were
  // run in it.
  nestedDesc.events = {section("start", 0), shake(0, 9), section("stop", 2)};
  ASSERT_EQ(1, CSMW_writeFile("child.cs", nestedDesc));
  CsmRunningScene* r = run("parent.cs", {section("start-passive", 0), section("scene", 1, {{"filename", {"child.cs"}}}),
                                         section("stop", 10)}, 1);
  ASSERT_NE(nullptr, r);
  frames(1);
  ASSERT_NE(nullptr, r->next) << "the child is listed after the update";
  CsmRunningScene* child = r->next;
  EXPECT_EQ(CSM_STATE_STARTED, child->state);
  // The child has a plain start section, and the mark comes from the passive scene that started
  // it.
  EXPECT_EQ(1, child->childOfPassive);
  EXPECT_TRUE(updatesOf("effect", CSM_EV_SHAKE_SCREEN).empty());
  frames(1);
  // Update 2 is the child's first, and its event at frame 0 fires there.
  EXPECT_EQ((std::vector<int32_t>{2}), updatesOf("effect", CSM_EV_SHAKE_SCREEN));
  frames(12);
  EXPECT_EQ(nullptr, csm_runningScenes());
  EXPECT_EQ(nullptr, csm_registeredScenes()) << "both entries freed after their last instance";
}

TEST_F(CsmManager, TheCutsceneMessageSwitchesScenesAndFeedbackOffAndOn) {
  MSG_send("cutscene", "off");
  EXPECT_EQ(1, CSM_isDisabled());
  // The message is passed on to the feedback table at once, before the first update, hence update
  // 0.
  EXPECT_EQ((std::vector<int32_t>{0}), updatesOf("disabled", 1));
  int32_t done = 0;
  EXPECT_EQ(nullptr, run("off.cs", {section("start", 0), section("stop", 1)}, 0, &done));
  frames(3);
  // A refused scene never calls its done function, so a caller has to check for null rather than
  // wait for it.
  EXPECT_EQ(0, done);
  EXPECT_EQ(nullptr, CSM_registerScene(nullptr));
  MSG_send("cutscene", "on");
  EXPECT_EQ(0, CSM_isDisabled());
  // Three updates have passed since, so the call that switches feedback on again is recorded in
  // update 3.
  EXPECT_EQ((std::vector<int32_t>{3}), updatesOf("disabled", 0));
  EXPECT_NE(nullptr, run("off.cs", {section("start", 0), section("stop", 1)}, 0, &done));
  frames(3);
  EXPECT_EQ(1, done);
}

TEST_F(CsmManager, AFullSeenTableRecordsNothingMore) {
  const std::vector<CsmwEvent> script = {section("start", 0), section("stop", 0)};
  // The scenes are only started, never updated. That fills the table, because a name is recorded
  // at the start and not at the end of a showing.
  for (int32_t i = 0; i < CSM_SEEN_SLOTS; ++i) ASSERT_NE(nullptr, run(("s" + std::to_string(i)).c_str(), script, 1));
  EXPECT_EQ(CSM_SEEN_SLOTS, csm_seenCount());
  CsmRunningScene* extra = run("extra", script, 1);
  ASSERT_NE(nullptr, extra);
  EXPECT_EQ(CSM_SEEN_SLOTS, csm_seenCount());
  // A second showing would be skippable had the first been recorded, so this run shows that the
  // name was really left out.
  extra = run("extra", script, 1);
  EXPECT_EQ(0, extra->skippable) << "never recorded, never skippable";
  CsmRunningScene* seen = run("s0", script, 1);
  // A full table still answers for the names it already holds.
  EXPECT_EQ(1, seen->skippable);
}

TEST_F(CsmManager, StopSceneAsksAPlayingSceneToStop) {
  CsmRunningScene* r = run("stopme.cs", {section("start", 0), section("stop", 500)});
  CSM_stopScene(r);
  EXPECT_EQ(CSM_STATE_STARTED, r->state) << "only a playing scene";
  // One update takes the scene from started to playing, and only then is a stop accepted.
  frames(1);
  CSM_stopScene(r);
  // The call only leaves a request, and the next update acts on it. Code that stops a scene must
  // therefore expect it to exist for some updates more.
  EXPECT_EQ(CSM_STATE_STOP_REQUESTED, r->state);
  frames(1);
  EXPECT_EQ(CSM_STATE_STOPPING, r->state);
}

TEST_F(CsmManager, ASkippedLoopingSceneEndsInsteadOfStartingOver) {
  const std::vector<CsmwEvent> script = {section("start-passive", 0), shake(2, 1), section("loop", 5)};
  CsmRunningScene* first = run("looping.cs", script, 1);
  ASSERT_NE(nullptr, first);
  CSM_stopScene(first);  // before its first update: ignored
  frames(1);
  // The script loops and has no stop, so the test sets the state by hand to finish the first
  // showing.
  first->state = CSM_STATE_FINISHING;  // ends the first showing
  frames(1);
  // CSM_skip(0) works only on a scene that has been seen before, so it takes this second showing.
  CsmRunningScene* again = run("looping.cs", script, 1);
  ASSERT_NE(nullptr, again);
  frames(3);
  ASSERT_EQ(1, CSM_skip(0));
  frames(2);
  ASSERT_NE(nullptr, g_csmMgrFadeDone);
  g_csmMgrFadeDone();
  // The skip runs through the rest of the timeline and meets the loop at frame 5. If the loop
  // restarted the scene there, the skip would never reach an end.
  frames(3);
  EXPECT_EQ(0, CSM_isSceneRunning(again));
  EXPECT_EQ(0, CSM_isPassiveAnimationActive());
}

TEST_F(CsmManager, AnAnimationWhoseStreamGivesNoWindowIsLeftWithoutEffect) {
  std::vector<uint8_t> full = CSMW_streamedAnim(animtest::chain(3), AnwOptions(), 30.0f);
  ASSERT_GT(full.size(), 8u);
  // Bytes 4 to 7 hold the size of the first chunk, lowest byte first, and 8 bytes of header come
  // before its data. A size of 32 would give 8 + 32 = 40. The cast keeps the top byte from being
  // shifted into the sign bit of an int.
  const uint32_t first = 8 + (full[4] | full[5] << 8 | full[6] << 16 | static_cast<uint32_t>(full[7]) << 24);
  write("headonly.ani", std::vector<uint8_t>(full.begin(), full.begin() + first));
  // Two ways to get no window: a file that is not there, and one that holds its first chunk and
  // nothing after it.
  for (const char* file : {"missing.ani", "headonly.ani"}) {
    SCOPED_TRACE(file);
    CsmRunningScene* r = run("anim.cs", {section("start", 0),
                                         section("animation", 1, {{"animName", {"walk"}}, {"filename", {file}},
                                                                  {"maxChunkSize", {"20000"}}}),
                                         shake(3, 1), section("stop", 5)});
    ASSERT_NE(nullptr, r);
    // Index 1 is the animation, as the start section is event 0.
    auto* anim = payload<CsmAnimationData>(r->scene, 1);
    frames(1);
    // The event counts as prepared even though it got nothing, with -1 for no stream and no
    // animator.
    EXPECT_EQ(1, anim->prepared);
    EXPECT_EQ(-1, anim->stream);
    EXPECT_EQ(nullptr, anim->animator);
    frames(6);
    EXPECT_EQ(0, CSM_isSceneRunning(r)) << "the scene plays on to its end";
  }
  // One shake for each of the two files. The update counter runs on between them, so the calls are
  // counted rather than compared by update.
  EXPECT_EQ(2u, updatesOf("effect", CSM_EV_SHAKE_SCREEN).size());
}

TEST_F(CsmManager, AStreamedAnimationPlaysItsWindowsAndItsStreamGoesAtTheEnd) {
  // The animation has 120 frames and the scene stops at 100, so it is still playing when the scene
  // ends.
  write("walk.ani", CSMW_streamedAnim(animtest::chain(3, 120), AnwOptions(), 30.0f));
  CsmRunningScene* r = run("walk.cs", {section("start", 0),
                                       section("animation", 0, {{"animName", {"walk"}}, {"filename", {"walk.ani"}},
                                                                {"maxChunkSize", {"20000"}}}),
                                       section("stop", 100)});
  ASSERT_NE(nullptr, r);
  auto* anim = payload<CsmAnimationData>(r->scene, 1);
  frames(1);
  ASSERT_NE(nullptr, anim->animator);
  // 0 is a valid stream number, and only negative ones mean that there is none.
  EXPECT_LE(0, anim->stream);
  EXPECT_EQ(1, anim->started);
  // Copied now, because anim belongs to the scene and must not be read after the last update
  // below.
  const int32_t stream = anim->stream;
  frames(99);  // the stop fires in this update
  EXPECT_NE(nullptr, anim->animator) << "windows past the first were read through the reader";
  // After 100 updates the time must be past 90, so the animation kept moving through the later
  // windows.
  EXPECT_LT(90.0f, anim->animator->root->time);
  frames(1);
  EXPECT_EQ(nullptr, csm_registeredScenes());
  // Destroying a stream that is already gone returns 0.
  EXPECT_EQ(0, STREAM_destroy(stream)) << "the stream went with the scene";
}

TEST_F(CsmManager, ScriptedEventsHoldAScenesHandleUntilItIsDone) {
  // A copy of the whole table, not a pointer, because the next line replaces its contents. It is
  // put back at the end so that other tests find the hooks they had.
  const SeHooks saved = *SE_getHooks();
  CSM_installSeHooks();
  const SeHooks* se = SE_getHooks();
  CsmDesc desc;
  desc.events = {section("start", 0), section("stop", 3)};
  ASSERT_EQ(1, CSMW_writeFile("wait.cs", desc));
  void* handle = se->runScene("wait.cs", nullptr, nullptr, 0);
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(1, se->isSceneRunning(handle));
  frames(3);
  EXPECT_EQ(1, se->isSceneRunning(handle)) << "the stop fired; the scene ends in the next update";
  frames(1);
  EXPECT_EQ(0, se->isSceneRunning(handle));
  // The new scene may land at the address of the old one, so its handle has to differ for the old
  // handle to stay finished.
  void* next = se->runScene("wait.cs", nullptr, nullptr, 0);
  EXPECT_NE(handle, next) << "a new scene never answers for an old handle";
  EXPECT_EQ(0, se->isSceneRunning(handle));
  // A value that was never handed out gets the same answer as a finished scene.
  EXPECT_EQ(0, se->isSceneRunning(reinterpret_cast<void*>(uintptr_t{12345})));
  se->setSceneEntityName(4, "hero");
  EXPECT_STREQ("hero", csm_getEntityName(4));
  se->setScenesDisabled(1);
  EXPECT_EQ(nullptr, se->runScene("wait.cs", nullptr, nullptr, 0));
  // The switch holds for the whole manager, so it is turned back before the test ends.
  se->setScenesDisabled(0);
  SE_setHooks(&saved);
}

// Scripts hold running scenes by handle and entries and scenes as user data;
// a handle or an entry the manager does not know is ignored.
TEST_F(CsmManager, TheCsManagerLibrary) {
  startLua();
  // The library is registered when the manager starts over a script state.
  CSM_stop();
  CSM_init();
  CSM_start();
  CsmDesc desc;
  desc.events = {section("start-passive", 0), shake(1, 4), section("stop", 3)};
  ASSERT_EQ(1, CSMW_writeFile("lib.cs", desc));
  // Scripts get 0, not nil, when no scene could be started, so 0 is never the handle of a scene.
  EXPECT_EQ("0", scripttest::evalLocked(lua_, "CsManager.runScene('missing.cs', 0)"));
  ASSERT_EQ(0, SCRIPT_runString("h = CsManager.runScene('lib.cs', 1)", "=test"));
  const int32_t handle = static_cast<int32_t>(scripttest::numberLocked(lua_, "h"));
  CsmRunningScene* r = csm_sceneOfHandle(handle);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(0, r->skippable) << "first showing";
  EXPECT_EQ("0", scripttest::evalLocked(lua_, "CsManager.isPassiveAnimationActive()"));
  frames(1);
  EXPECT_EQ("1", scripttest::evalLocked(lua_, "CsManager.isPassiveAnimationActive()"));
  // The second call passes a number that belongs to no scene. Neither call may raise a script
  // error.
  ASSERT_EQ(0, SCRIPT_runString("CsManager.stopScene(h) CsManager.stopScene(987654)", "=test"));
  EXPECT_EQ(CSM_STATE_STOP_REQUESTED, r->state);
  // The scene passes through stop requested and stopping before it is finished, so it takes
  // several updates until its handle is unknown.
  frames(4);
  EXPECT_EQ(nullptr, csm_sceneOfHandle(handle));

  // Fetched, registered and started by hand: the entry stays registered.
  ASSERT_EQ(0, SCRIPT_runString("s = CsManager.fetchScript('lib.cs') e = CsManager.registerScene(s) "
                                "h2 = CsManager.startScene(e, 0) bad = CsManager.startScene(s, 0)",
                                "=test"));
  // s is a fetched scene and not a registered entry, although both are user data to the script.
  // startScene tells them apart and returns 0.
  EXPECT_EQ("0", scripttest::evalLocked(lua_, "bad")) << "not an entry";
  const int32_t second = static_cast<int32_t>(scripttest::numberLocked(lua_, "h2"));
  // Handles are not reused, so a script that kept the first one cannot stop the second scene by
  // mistake.
  EXPECT_NE(handle, second);
  ASSERT_NE(nullptr, csm_sceneOfHandle(second));
  frames(5);
  EXPECT_EQ(nullptr, csm_sceneOfHandle(second));
  ASSERT_NE(nullptr, csm_registeredScenes());
  // One entry is left, the one registered by hand. The entry that runScene made for itself went
  // with its scene.
  EXPECT_EQ(nullptr, csm_registeredScenes()->next);
  ASSERT_EQ(0, SCRIPT_runString("m = CsManager.fetchScript('missing.cs')", "=test"));
  // A failed fetch gives nil, unlike the 0 of a failed runScene.
  EXPECT_EQ("nil", scripttest::evalLocked(lua_, "type(m)"));
}

}  // namespace EMBER_TEST_FILE
