/*
 * Drives the location services from outside, by message, and checks what they leave behind. The
 * tests start the engine, send commands, then compare the current location, location states,
 * script values read through eval, and the shared g_log, to which the callbacks and scripts write
 * in order. A bare MSG_send only queues its message; it takes effect at the next flush, such as
 * the one within activate, so the order of sending is part of what is tested. Fatal errors are
 * checked in child processes by matching the exit code and the message.
 */
#include <algorithm>
#include <cstring>

#include "world/loc/loc_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace loctest;

using LocDeathTest = LocTest;

// --- Location stack ------------------------------------------------------------------

TEST_F(LocTest, PushPushPopPopReturnsToTheFirstLocation) {
  start();
  activate("W1", "L1", "S1", "TPa");
  command(BE_LOC_PUSH, "W1", "L1", "S2", "TPb");
  EXPECT_EQ("W1/L1/S2", current());
  command(BE_LOC_PUSH, "W2", "L2", "T1", "TPc");
  EXPECT_EQ("W2/L2/T1", current());
  // S2 was already activated once by the first push. Clearing the log makes sure that the
  // S2.activate line found below comes from the pop.
  g_log.clear();
  command(BE_LOC_POP);
  EXPECT_EQ("W1/L1/S2", current());
  // The pop callback sees its entry's data area after the activation, and
  // the start teleport saved at the push is put back afterwards.
  EXPECT_EQ("pop W1/L1/S2 data=pushed W1/L1/S2", g_log.back());
  // The pop activates S2 with no teleport, so the script sees nil here, although startTP reads TPb
  // again by the time the command is over.
  EXPECT_TRUE(logged("S2.activate current tp=nil exit=nil"));
  EXPECT_STREQ("TPb", BE_getCurrentLoc()->startTP);
  command(BE_LOC_POP);
  EXPECT_EQ("W1/L1/S1", current());
  EXPECT_EQ("pop W1/L1/S1 data=pushed W1/L1/S1", g_log.back());
  EXPECT_STREQ("TPa", BE_getCurrentLoc()->startTP);
}

// EXPECT_EXIT runs its block in a child process, so each block needs its own start() and nothing
// it does reaches the other. Two entries fit, as the test above shows, so the third push is the
// one that exits. The patterns are regular expressions, hence the escaped parentheses.
TEST_F(LocDeathTest, StackOverflowAndUnderflowAreFatal) {
  EXPECT_EXIT(
      {
        start();
        activate("W1", "L1", "S1");
        command(BE_LOC_PUSH, "W1", "L1", "S2", "a");
        command(BE_LOC_PUSH, "W1", "L1", "S3", "b");
        command(BE_LOC_PUSH, "W1", "L1", "S1", "c");
      },
      ::testing::ExitedWithCode(1), "be_locPushDefault\\(\\): BE Location stack full!");
  EXPECT_EXIT(
      {
        start();
        command(BE_LOC_POP);
      },
      ::testing::ExitedWithCode(1), "be_locPopDefault\\(\\): BE Location stack is empty!");
}

// --- Streaming -----------------------------------------------------------------------

TEST_F(LocTest, StreamingWaitsForTheCallbackThenGoesDormant) {
  start();
  activate("W1", "L1", "S1");
  // The stream callback uses one answer per frame: 1 keeps the location waiting, 2 ends the
  // streaming, and 0, used in a later test, unloads it. Here three frames wait and the fourth
  // finishes.
  g_streamAnswers = {1, 1, 1, 2};
  command(BE_LOC_STREAM, "W1", "L1", "S2");
  EXPECT_EQ(BE_STATE_STREAMING, stateOf("W1", "L1", "S2"));
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_EQ(BE_STATE_STREAMING, stateOf("W1", "L1", "S2")) << i;
    // Activating it meanwhile is ignored.
    activate("W1", "L1", "S2");
    EXPECT_EQ("W1/L1/S1", current());
  }
  // The fourth answer, 2, ends the streaming, but the BE_locDormant it sends is still queued, so
  // StreamDone can be seen until the next flush.
  frame();
  EXPECT_EQ(BE_STATE_STREAM_DONE, stateOf("W1", "L1", "S2"));
  activate("W1", "L1", "S2");  // runs after the sent BE_locDormant: usable
  EXPECT_EQ(BE_STATE_ACTIVE, stateOf("W1", "L1", "S2"));
  // Without an activation the sent BE_locDormant leaves it Dormant.
  g_streamAnswers = {2};
  // With 2 as the first answer, a single frame is enough to reach StreamDone.
  command(BE_LOC_STREAM, "W1", "L1", "S3");
  frame();
  EXPECT_EQ(BE_STATE_STREAM_DONE, stateOf("W1", "L1", "S3"));
  // Delivers the queued BE_locDormant; this time no activation follows it in the same flush.
  BE_flushDeferred();
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W1", "L1", "S3"));
  EXPECT_EQ(BE_STATE_ACTIVE, stateOf("W1", "L1", "S2"));
  // Three answers of 1 and one of 2 make four calls. The activations ignored in between added
  // none, and neither did the frame that streamed S3.
  EXPECT_EQ(4, static_cast<int>(std::count(g_log.begin(), g_log.end(), "stream W1/L1/S2")));
  EXPECT_TRUE(logged("leafDormant W1/L1/S2"));
}

TEST_F(LocTest, StreamingDormantActiveOrNonLeafLocations) {
  start();
  activate("W1", "L1", "S1");
  // A null world and level stand for the current ones, so this goes to W1/L1/S2 and leaves S1
  // loaded but Dormant, which gives the two states needed below.
  activate(nullptr, nullptr, "S2");
  g_log.clear();
  command(BE_LOC_STREAM, "W1", "L1", "S1");  // Dormant
  command(BE_LOC_STREAM, "W1", "L1", "S2");  // Active
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W1", "L1", "S1"));
  EXPECT_EQ(BE_STATE_ACTIVE, stateOf("W1", "L1", "S2"));
  // A queued location would have its stream callback called in this frame and logged, so an empty
  // log shows that neither request was queued.
  frame();
  EXPECT_TRUE(g_log.empty());
  // A level is not queued: it becomes Dormant at once.
  command(BE_LOC_STREAM, "W2", "L2", "nil");
  // The segment "nil" in the command means no segment, so the state is asked of the level itself,
  // with a null segment.
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W2", "L2", nullptr));
  // A callback answering 0 unloads.
  g_streamAnswers = {0};
  // S3 is not loaded yet, so it is queued, and the 0 is used up by the next frame.
  command(BE_LOC_STREAM, "W1", "L1", "S3");
  frame();
  EXPECT_EQ(BE_STATE_NOT_LOADED, stateOf("W1", "L1", "S3"));
}

// The answers of 1 keep the earlier requests waiting, so no place in the queue comes free while
// the loop adds more.
TEST_F(LocDeathTest, ASixteenthWaitingLocationIsFatal) {
  EXPECT_EXIT(
      {
        start();
        activate("W1", "L1", "S1");
        // Sixteen more segments of L1, their tables made at once.
        run("for i = 0, 15 do local n = \"X\" .. i; beLevelInfo.SegmentList[n] = \"loc/s1.lua\"; "
            "Global[\"be\" .. n .. \"SegmentInfo\"] = makeSegment(n, \"t\") end");
        g_streamAnswers = std::vector<int>(100, 1);
        char name[8];
        for (int i = 0; i < 16; ++i) {
          // Builds X0 to X15, the same names the script loop registered; Lua's upper bound of 15
          // is inclusive. The longest takes four bytes with its terminator.
          std::snprintf(name, sizeof name, "X%d", i);
          command(BE_LOC_STREAM, "W1", "L1", name);
        }
      },
      ::testing::ExitedWithCode(1), "be_locStreamDefault\\(\\): Queue is full");
}

// --- Modifiers -----------------------------------------------------------------------

TEST_F(LocTest, ModifiersLoadAndSet) {
  start();
  // The modifier is called after its file without folder and extension, so loc/fog.mod becomes
  // fog. Loading only makes the object; it enters modifiers.next when BE_MOD_SET names it.
  command(BE_MOD_LOAD, "loc/fog.mod");
  EXPECT_EQ("fog", eval("beGameInfo.modifiers.fog.obj.name"));
  EXPECT_EQ("3", eval("beGameInfo.modifiers.fog.obj.data.density"));
  EXPECT_EQ("nil", eval("beGameInfo.modifiers.next.fog"));
  command(BE_MOD_SET, "fog");
  // Lua compares tables by identity, so this shows that next holds the very object made by the
  // load and not a copy.
  EXPECT_EQ("1", eval("beGameInfo.modifiers.next.fog == beGameInfo.modifiers.fog.obj"));
  // Unknown names change nothing; names that are no identifiers are refused.
  command(BE_MOD_SET, "mist");
  EXPECT_EQ("nil", eval("beGameInfo.modifiers.next.mist"));
  testing::internal::CaptureStderr();
  // The dotted name would be a real path under beGameInfo.modifiers, since fog.obj exists there,
  // yet it is refused because a name has to be a single identifier.
  command(BE_MOD_SET, "fog.obj");
  const std::string said = testing::internal::GetCapturedStderr();
  DEBUG_flush();
  EXPECT_NE(std::string::npos, g_drawn.find("BE: BE_modSet refused: modifier name 'fog.obj'"));
  EXPECT_NE(std::string::npos,
            said.find("segment modifier \"fog.obj\": BE_modSet refused: the name is no identifier; nothing is set\n"))
      << said;
}

TEST_F(LocTest, ModifierFileNamesThatAreNoIdentifiersAreRefused) {
  start();
  // The file exists and holds a valid script, so the refusal can only come from the space in its
  // name.
  writeFile(folder_ + "/loc/bad name.mod", "beGameInfo.modifiers.x = 1");
  testing::internal::CaptureStderr();
  command(BE_MOD_LOAD, "loc/bad name.mod");
  const std::string said = testing::internal::GetCapturedStderr();
  DEBUG_flush();
  EXPECT_NE(std::string::npos, g_drawn.find("refused: modifier name 'bad name'"));
  EXPECT_NE(std::string::npos, said.find("segment modifier \"loc/bad name.mod\": BE_modLoad refused: the name is no "
                                         "identifier; the modifier is not made\n"))
      << said;
}

// --- Hooks ---------------------------------------------------------------------------

void hookLog(LocationBlock* b, void*) { log("hook " + names(b)); }
// A second function with its own log prefix, so that tests can tell which hook ran and remove one
// while the other stays.
void otherHook(LocationBlock* b, void*) { log("other " + names(b)); }

TEST_F(LocTest, HookNamesMatchAnyWhereAbsent) {
  start();
  // Null world, level L1, any segment: every segment of L1.
  // Nothing acts inside the sender: the hook is registered when the flush
  // reaches it, after the activation sent before it.
  MSG_send(BE_LOC_ACTIVATE, "W1", "L1", "S1", static_cast<const char*>(nullptr));
  // Null and -1 both match any name, and the lower case l1 still matches level L1.
  MSG_send(BE_HOOK_ACTIVATE, hookLog, static_cast<const char*>(nullptr), "l1", -1);
  BE_flushDeferred();
  EXPECT_FALSE(logged("hook W1/L1/S1"));
  activate(nullptr, nullptr, "S2");
  // T1 lies in L2, so the level filter has to leave it out of the list compared below.
  activate("W2", "L2", "T1");
  activate("W1", "L1", "S3");
  const std::vector<std::string> hooks = [] {
    std::vector<std::string> out;
    for (const std::string& s : g_log)
      if (s.rfind("hook ", 0) == 0) out.push_back(s);
    return out;
  }();
  // Comparing the whole list checks the order and the absence of S1 and T1 at once.
  EXPECT_EQ((std::vector<std::string>{"hook W1/L1/S2", "hook W1/L1/S3"}), hooks);
}

TEST_F(LocTest, DormantAndFreeHooks) {
  start();
  command(BE_HOOK_DORMANT, hookLog, "W1", "L1", "S1");
  command(BE_HOOK_FREE, otherHook, -1, -1, -1);
  activate("W1", "L1", "S1");
  // From here the log holds only what leaving S1 causes, so the indexes 0 and 1 below are the
  // first two steps of that change.
  g_log.clear();
  activate(nullptr, nullptr, "S2");
  // The dormant hook runs before the leaf's dormant callback.
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ("hook W1/L1/S1", g_log[0]);
  EXPECT_EQ("leafDormant W1/L1/S1", g_log[1]);
  // S1 is Dormant by now, and freeing it still runs the free hook, which was registered for any
  // location.
  command(BE_LOC_FREE, "W1", "L1", "S1");
  EXPECT_EQ("other W1/L1/S1", g_log.back());
}

TEST_F(LocTest, ScriptHooksExpandTheirVariables) {
  start();
  // The variables are replaced inside the script text before it runs, whatever the case of their
  // names. The string "-1" matches anything, just as the number does.
  command(BE_HOOK_ACTIVATE_LUA, "note(\"seg $(hookSeg) of $(HOOKLEVEL) in $(hookWorld)\")", "-1", "L1", "-1");
  activate("W1", "L1", "S2");
  EXPECT_EQ("seg S2 of L1 in W1", g_log.back());
}

TEST_F(LocTest, HookRemoval) {
  start();
  command(BE_HOOK_ACTIVATE, hookLog, -1, -1, -1);
  command(BE_HOOK_ACTIVATE, otherHook, -1, -1, -1);
  command(BE_HOOK_ACTIVATE_LUA, "note(\"lua A\")", -1, -1, -1);
  command(BE_HOOK_ACTIVATE_LUA, "note(\"lua B\")", -1, -1, -1);
  // A C++ hook is removed by its function and a script hook by its text, so otherHook and lua B
  // must outlive these two commands.
  command(BE_HOOK_REMOVE, hookLog);
  command(BE_HOOK_REMOVE_LUA, "NOTE(\"LUA A\")");  // any case
  g_log.clear();
  activate("W1", "L1", "S1");
  EXPECT_FALSE(logged("hook W1/L1/S1"));
  EXPECT_TRUE(logged("other W1/L1/S1"));
  EXPECT_FALSE(logged("lua A"));
  EXPECT_TRUE(logged("lua B"));
  // -1 removes hooks of both kinds.
  command(BE_HOOK_REMOVE, -1);
  g_log.clear();
  activate(nullptr, nullptr, "S2");
  EXPECT_FALSE(logged("other W1/L1/S2"));
  EXPECT_FALSE(logged("lua B"));
}

// The pattern repeats the program's message letter for letter, so a change to the wording on one
// side has to be made on the other.
TEST_F(LocDeathTest, AnUnknownHookVariableIsFatal) {
  EXPECT_EXIT(
      {
        start();
        command(BE_HOOK_ACTIVATE_LUA, "note(\"$(hookZone)\")", -1, -1, -1);
        activate("W1", "L1", "S1");
      },
      ::testing::ExitedWithCode(1), "be_checkHookVars: Unrecognised Hook Varibale 'hookZone'");
}

TEST_F(LocTest, AnUnterminatedHookVariableRunsNothing) {
  start();
  // hookRan would be set if any form of this script ran, expanded or not. The second hook shows
  // that the bad one is skipped and the remaining hooks still run.
  command(BE_HOOK_ACTIVATE_LUA, "hookRan = \"open $(hookSeg\"", -1, -1, -1);
  command(BE_HOOK_ACTIVATE_LUA, "otherRan = 1", -1, -1, -1);
  activate("W1", "L1", "S1");
  EXPECT_EQ("nil", eval("hookRan"));
  EXPECT_EQ("1", eval("otherRan"));
}

// --- The BE library ------------------------------------------------------------------

TEST_F(LocTest, TheLibraryReadsTheCurrentLocation) {
  start();
  // Before the first activation the name is an empty string, not an error.
  EXPECT_EQ("", eval("BE.getSegmentName()"));
  activate("W1", "L1", "S1");
  EXPECT_EQ("Game", eval("BE.getGameName()"));
  EXPECT_EQ("W1", eval("BE.getWorldName()"));
  EXPECT_EQ("L1", eval("BE.getLevelName()"));
  EXPECT_EQ("S1", eval("BE.getSegmentName()"));
  EXPECT_EQ("loc", eval("BE.getCurrLocStepPath(3)"));
  EXPECT_EQ("S1_SYNC", eval("BE.getCurrSyncMsg()"));
  EXPECT_EQ(0, run("BE.locPrintCurrLocEnv()"));
  // Errors.
  EXPECT_NE(0, run("BE.getCurrLocStepPath()"));
  EXPECT_NE(std::string::npos, lastReport().find("Incorrect paramater count for function be.getCurrLocStepPath"));
  // Steps count from 0, so 3, read above, is the last valid index and 4 the first one refused.
  EXPECT_NE(0, run("BE.getCurrLocStepPath(4)"));
  EXPECT_NE(std::string::npos,
            lastReport().find("be.getCurrLocStepPath() index is out of range. Make sure it's 0 based"));
  // Step 0 drops a leading "./".
  std::strcpy(g_be.root->stepFolders[0], "./game");
  std::strcpy(BE_getCurrentLoc()->stepFolders[0], "./game");
  EXPECT_EQ("game", eval("BE.getCurrLocStepPath(0)"));
}

// --- Entity copies -------------------------------------------------------------------

TEST_F(LocTest, CopiedEntitiesFollowIntoTheNextLocation) {
  start();
  activate("W1", "L1", "S1");
  EntityRec* e = spawn("hero", "beS1SegmentInfo.objects");
  ASSERT_NE(nullptr, e);
  // Both messages wait in the queue until the activate below flushes them, ahead of the change of
  // location itself.
  MSG_send(BE_COPY_ENT, static_cast<void*>(e));
  MSG_send(BE_COPY_ENT_BY_NAME, "hero");  // the same one again
  activate(nullptr, nullptr, "S2");
  LocationBlock* s1 = find("W1", "L1", "S1");
  LocationBlock* s2 = find("W1", "L1", "S2");
  EXPECT_EQ(s2, e->location);
  EXPECT_EQ(nullptr, s1->chains[0]);
  EXPECT_EQ(e, BE_getEntityList(0)->first);
  // Listed twice, by pointer and by name, the entity must still be linked once: it is the first in
  // the live list and has no successor.
  EXPECT_EQ(nullptr, e->next);
  // The script object moves along with the record, out of the old segment's table and into the new
  // one's.
  EXPECT_EQ("nil", eval("beS1SegmentInfo.objects.hero"));
  EXPECT_EQ("hero", eval("beS2SegmentInfo.objects.hero.name"));
  EXPECT_EQ(0u, e->flags & ENTITY_DORMANT);
  // The list was emptied: the next change moves nothing.
  activate(nullptr, nullptr, "S3");
  EXPECT_EQ(s2, e->location);
}

// A switch into a segment whose activate fails: the entities it brought in
// (the players) went dormant with the segment they left, and are woken
// before the segment is answered as not loaded, so that the way back takes
// them back moving.
TEST_F(LocTest, EntitiesCopiedIntoASegmentThatFailsToStartAreWoken) {
  BeConfig c = recordingConfig();
  c.notLoaded = [](const char* w, const char* l, const char* s) {
    log(std::string("notLoaded ") + w + "/" + l + "/" + s);
  };
  start(c);
  activate("W1", "L1", "S1");
  EntityRec* e = spawn("hero", "beS1SegmentInfo.objects");
  ASSERT_NE(nullptr, e);
  // Replaces the script before S3 is first loaded. The new text loads without error and defines
  // the segment, so the failure comes only when its activate is called.
  std::ofstream(folder_ + "/loc/s3.lua", std::ios::trunc)
      << "beS3SegmentInfo = makeSegment(\"S3\", \"Fight\")\nbeS3SegmentInfo.activate = function() error(\"broken\") "
         "end\n";
  MSG_send(BE_COPY_ENT, static_cast<void*>(e));
  g_log.clear();
  // Capturing keeps the expected error report out of the test's output; its text is not checked.
  testing::internal::CaptureStderr();
  activate(nullptr, nullptr, "S3");
  testing::internal::GetCapturedStderr();
  // The order check below relies on this: a missing entry gets the index one past the end, so
  // without the assertion a lost notLoaded line would pass as coming last.
  ASSERT_TRUE(logged("notLoaded W1/L1/S3"));
  EXPECT_EQ(0u, e->flags & ENTITY_DORMANT);
  EXPECT_EQ(0, e->dormantCount);
  // Woken before the answer, which sends it back.
  const auto at = [](const std::string& what) { return std::find(g_log.begin(), g_log.end(), what) - g_log.begin(); };
  EXPECT_LT(at("ET_ACTIVATE hero"), at("notLoaded W1/L1/S3"));
}

TEST_F(LocTest, ASeventeenthCopyIsNotMoved) {
  start();
  activate("W1", "L1", "S1");
  std::vector<EntityRec*> all;
  std::vector<const char*> names;
  // The queued messages carry only addresses, so these texts and both pointer lists must stay
  // alive until activate flushes them.
  static char texts[17][8];
  for (int i = 0; i < 17; ++i) {
    std::snprintf(texts[i], sizeof texts[i], "e%d", i);
    all.push_back(spawn(texts[i], "beS1SegmentInfo.objects"));
    ASSERT_NE(nullptr, all.back());
    names.push_back(texts[i]);
  }
  // Both list messages take no count; a null pointer marks the end.
  names.push_back(nullptr);
  std::vector<EntityRec*> firstTwo = {all[0], all[1], nullptr};
  // Nineteen requests name seventeen entities, since e0 and e1 come twice. Repeats take no room,
  // so e0 to e15 fill the sixteen places and e16 stays behind. If repeats counted, the last one
  // moved would be e13.
  MSG_send(BE_COPY_ENT_LIST, static_cast<void*>(firstTwo.data()));
  MSG_send(BE_COPY_ENT_LIST_BY_NAME, static_cast<void*>(names.data()));
  activate(nullptr, nullptr, "S2");
  LocationBlock* s2 = find("W1", "L1", "S2");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s2, all[i]->location) << i;
  EXPECT_NE(s2, all[16]->location);
  EXPECT_EQ("e16", eval("beS1SegmentInfo.objects.e16.name"));
}

TEST_F(LocTest, ACopyCallbackWaitsForAChangeThatMovesAnEntity) {
  start();
  // The callback is passed as a plain function pointer, so the lambda cannot capture; static
  // variables are how it reports back. They are reset below because they outlive a single run of
  // the test.
  static int calls = 0;
  static std::vector<std::string> seen;
  calls = 0;
  seen.clear();
  auto cb = [](LocationBlock* to, void*, EntityRec** copied, uintptr_t data) {
    ++calls;
    for (EntityRec** e = copied; *e; ++e) seen.push_back(std::string((*e)->name) + "@" + names(to));
    EXPECT_EQ(7u, data);
  };
  MSG_send(BE_COPY_ENT_CALLBACK, static_cast<BeCopyCallback>(cb), static_cast<uintptr_t>(7));
  // This change moves no entity, so the callback is not called and stays registered for the next
  // one.
  activate("W1", "L1", "S1");
  EXPECT_EQ(0, calls);
  EntityRec* e = spawn("pet", "beS1SegmentInfo.objects");
  MSG_send(BE_COPY_ENT, static_cast<void*>(e));
  activate(nullptr, nullptr, "S2");
  EXPECT_EQ(1, calls);
  EXPECT_EQ((std::vector<std::string>{"pet@W1/L1/S2"}), seen);
}

// Kills the entity and gives its record back: the list upkeep frees it, the
// script collection takes its object, the next upkeep releases the record.
void release(EntityRec* e) {
  MSG_send(ET_KILL, static_cast<void*>(e));
  ENTITY_updateList(BE_getEntityList(0));
  SCRIPT_collectGarbage();
  ENTITY_updateList(BE_getEntityList(0));
  // A failed ASSERT here only returns from this helper, which is why callers look at
  // HasFatalFailure() before going on.
  ASSERT_FALSE(entity_isRecord(e));
}

std::vector<std::string> g_teleported;
void recordTeleport(EntityRec* e, LocationBlock* to) { g_teleported.push_back(std::string(e->name) + "@" + names(to)); }

TEST_F(LocTest, ACopiedEntityReleasedBeforeTheChangeIsNotMoved) {
  start();
  g_teleported.clear();
  // Records each move of an entity of this class, so the test can also show that none was
  // attempted.
  ENTITY_findClass("EntityClass")->teleport = recordTeleport;
  activate("W1", "L1", "S1");
  LocationBlock* s1 = find("W1", "L1", "S1");
  EntityRec* gone = spawn("gone", "beS1SegmentInfo.objects");
  ASSERT_NE(nullptr, gone);
  MSG_send(BE_COPY_ENT, static_cast<void*>(gone));
  release(gone);
  if (HasFatalFailure()) return;
  // A new entity of the same location takes the record; nobody listed it.
  EntityRec* taker = spawn("taker", "beS1SegmentInfo.objects");
  // The test means something only if the new entity sits at the listed address. A copy list that
  // went by address alone would then move taker in place of gone.
  ASSERT_EQ(gone, taker);
  activate(nullptr, nullptr, "S2");
  EXPECT_EQ(s1, taker->location);
  EXPECT_TRUE(g_teleported.empty()) << g_teleported.front();
  EXPECT_EQ("taker", eval("beS1SegmentInfo.objects.taker.name"));
  EXPECT_EQ("nil", eval("beS2SegmentInfo.objects.taker"));
}

TEST_F(LocTest, ACopiedEntityReleasedWithItsRecordFreeLeavesTheChangeAlone) {
  start();
  activate("W1", "L1", "S1");
  EntityRec* gone = spawn("gone", "beS1SegmentInfo.objects");
  EntityRec* kept = spawn("kept", "beS1SegmentInfo.objects");
  ASSERT_NE(nullptr, gone);
  ASSERT_NE(nullptr, kept);
  MSG_send(BE_COPY_ENT, static_cast<void*>(gone));
  // The released entity was listed first, so the change has to pass over its entry and still reach
  // this one.
  MSG_send(BE_COPY_ENT, static_cast<void*>(kept));
  release(gone);
  if (HasFatalFailure()) return;
  activate(nullptr, nullptr, "S2");
  EXPECT_EQ(find("W1", "L1", "S2"), kept->location);  // the one still there moves
  EXPECT_EQ("W1/L1/S2", current());
}

TEST_F(LocTest, TeleportMovesBetweenSavedChains) {
  start();
  activate("W1", "L1", "S1");
  EntityRec* e = spawn("box", "beS1SegmentInfo.objects");
  activate(nullptr, nullptr, "S2");
  LocationBlock* s1 = find("W1", "L1", "S1");
  LocationBlock* s3 = nullptr;
  // Loads S3 without making it current. S1 and S3 are then both inactive and keep their entities
  // in their own chains, so the teleport works without touching the live list.
  command(BE_LOC_DORMANT, "W1", "L1", "S3");
  s3 = find("W1", "L1", "S3");
  ASSERT_NE(nullptr, s3);
  EXPECT_EQ(e, s1->chains[0]);
  EXPECT_EQ(1, BE_teleportEntity(e, s3));
  EXPECT_EQ(nullptr, s1->chains[0]);
  EXPECT_EQ(e, s3->chains[0]);
  EXPECT_EQ(s3, e->location);
  // Not in its source chain any more.
  e->location = s1;
  // The location was set back to S1 by hand while the entity still hangs in S3's chain. The search
  // through S1's empty chain finds nothing, and the call answers 0.
  EXPECT_EQ(0, BE_teleportEntity(e, s3));
  EXPECT_EQ(nullptr, BE_getEntityList(1));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
