// Animation notes fired through their handlers while an animation plays, and
// anim variables sampled by evaluation and found by bone and id.
#include "world/anim/animnotes.h"

#include <string>
#include <vector>

#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::key;

// Plays small generated animation files on a real animator and checks what evaluation produces:
// notes handed to handlers, and sampled variables. play() writes a file, makes its node the root
// and points g_node at it; ANM_evaluate then calls the handlers, which append to g_fired for the
// test to compare. The variable tests reuse that fixture through withVars() and read values back
// after an evaluation. g_fired and g_node are shared by the tests, so SetUp resets them, and a
// test that plays several files must free the animator before the next play().
struct Fired {
  int32_t bone;
  std::string text;
  void* owner;
  float time;
};
std::vector<Fired> g_fired;
const AnimNode* g_node;
// The node's time is read at the moment of the call, which lets a test tell when a note fired.
// Without a node it is -1.
void onFoot(Animator*, int32_t bone, const char* text, void* owner) {
  g_fired.push_back({bone, text, owner, g_node ? g_node->time : -1});
}
void onSound(Animator*, int32_t bone, const char* text, void* owner) {
  // The added word shows which handler ran, since the text arrives without its prefix:
  // SoundNote:boom is recorded as "sound boom".
  g_fired.push_back({bone, std::string("sound ") + text, owner, -1});
}

// The notes sit on the file's bone 1, with pad as bone 0 and parent. play() lists foot first, so
// they must arrive as animator bone 0.
AnwAnim noted(float length, const std::vector<AnwNote>& notes) {
  AnwAnim a;
  a.length = length;
  a.xflg = true;
  a.xflgBits = 1;  // loops
  AnwBone pad;
  pad.name = "pad";
  AnwBone b;
  b.name = "foot";
  b.parent = 0;
  b.notes = notes;
  a.bones = {pad, b};
  return a;
}

class Notes : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    g_fired.clear();
    g_node = nullptr;
    // With a frame time of 1, an advance moves a node by its speed, so the expected times can be
    // added up by hand.
    ANM_setFrameTime(1);
  }
  void TearDown() override {
    // Null when a test freed its own animator, as the loops over cases do.
    if (animator_) ANM_freeAnimator(animator_);
    AnimTest::TearDown();
  }
  // Plays the file on an animator whose bones are in the other order than
  // the file's, so that animator bone and file bone differ.
  // Each call writes a file of its own: the cache keeps files by name.
  AnimNode* play(const AnwAnim& anim, float start, float speed = 1) {
    const std::string file = "notes" + std::to_string(files_++) + ".ANI";
    write(file.c_str(), anim);
    AnimNode* n = ANM_newNode(file.c_str(), 0, speed);
    const char* names[] = {"foot", "pad"};
    animator_ = ANM_allocAnimator(2, names, nullptr, 0);
    ANM_setOwner(animator_, &owner_);
    ANM_setRootNode(animator_, n);
    ANM_nodeSetTime(n, start);
    g_node = n;
    return n;
  }
  // Advances and evaluates `frames` times; the times at which notes fired.
  std::vector<float> run(int frames) {
    for (int i = 0; i < frames; ++i) {
      // Evaluation is what fires notes, so advancing first records a note at the time just
      // reached.
      ANM_advance(animator_);
      ANM_evaluate(animator_);
    }
    std::vector<float> times;
    // Covers everything since g_fired was last cleared, not just this call's frames.
    for (const Fired& f : g_fired) times.push_back(f.time);
    return times;
  }
  Animator* animator_ = nullptr;
  int owner_ = 0;
  int files_ = 0;
};

TEST_F(Notes, EachNoteFiresOnceWhenItBecomesTheLatestPassed) {
  ASSERT_EQ(ANM_addNoteHandler("FOOT:", onFoot), 1);
  AnimNode* n = play(noted(20, {{5, "FOOT:Left"}, {10, "FOOT:Right"}}), 0);
  ASSERT_TRUE(n->flags & ANM_NF_NOTES);
  ASSERT_TRUE(n->flags & ANM_NF_LOOP);
  // Forty steps of 1 over a looping length of 20 make two passes. The recorded time has wrapped,
  // so the second pass gives 5 and 10 again, not 25 and 30.
  EXPECT_EQ(run(40), (std::vector<float>{5, 10, 5, 10}));
  ASSERT_EQ(g_fired.size(), 4u);
  EXPECT_EQ(g_fired[0].text, "Left");
  EXPECT_EQ(g_fired[1].text, "Right");
  EXPECT_EQ(g_fired[0].bone, 0);  // the animator's bone, not the file's
  EXPECT_EQ(g_fired[0].owner, &owner_);
}

TEST_F(Notes, OfSeveralNotesPassedInOneStepOnlyTheLatestFires) {
  ASSERT_EQ(ANM_addNoteHandler("FOOT:", onFoot), 1);
  play(noted(20, {{5, "FOOT:Left"}, {10, "FOOT:Right"}}), 4, 6);
  ANM_evaluate(animator_);  // at 4: nothing due yet
  // One step of 6 goes from 4 to 10 and passes both notes. A note is due at exactly its own time,
  // so the one at 10 wins.
  EXPECT_EQ(run(1), (std::vector<float>{10}));
  EXPECT_EQ(g_fired[0].text, "Right");
  // At 16 the note at 10 is still the latest: nothing new.
  EXPECT_EQ(run(1).size(), 1u);
}

TEST_F(Notes, TextsAreMatchedIgnoringCaseAndTrimmedOfControlCharacters) {
  ASSERT_EQ(ANM_addNoteHandler("FOOT:", onFoot), 1);
  ASSERT_EQ(ANM_addNoteHandler("SOUNDNOTE:", onSound), 1);
  const std::string longText(300, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> delivered;
  } cases[] = {
      {"lower-case prefix", "foot:Left", {"Left"}},
      {"tab before, CR LF after", "foot:\tLeft\r\n", {"Left"}},
      {"one character", "FOOT:L", {"L"}},
      {"one character and a line feed", "FOOT:L\n", {"L"}},
      {"the bare prefix calls nothing", "FOOT:", {}},
      {"the prefix and control characters only", "FOOT:\r\n", {}},
      {"the second handler", "SoundNote:boom", {"sound boom"}},
      {"no prefix matches", "HAND:Left", {}},
      {"a long text is cut to 255 characters", "FOOT:" + longText, {std::string(255, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_fired.clear();
    // Starting on the note's own time makes it due at the first evaluation, without an advance.
    play(noted(20, {{5, c.text}}), 5);
    ANM_evaluate(animator_);
    std::vector<std::string> texts;
    for (const Fired& f : g_fired) texts.push_back(f.text);
    EXPECT_EQ(texts, c.delivered);
    // Recorded whether or not a handler ran: it does not fire again.
    const size_t count = g_fired.size();
    ANM_evaluate(animator_);
    EXPECT_EQ(g_fired.size(), count);
    // The next play() overwrites animator_, and TearDown frees whatever it still points to, so the
    // animator is freed here and the pointer cleared.
    ANM_freeAnimator(animator_);
    animator_ = nullptr;
  }
}

TEST_F(Notes, ResettingTheNotesFiresTheDueNoteAgain) {
  ASSERT_EQ(ANM_addNoteHandler("FOOT:", onFoot), 1);
  play(noted(20, {{5, "FOOT:Left"}}), 7);
  ANM_evaluate(animator_);
  ANM_evaluate(animator_);
  // The time stays at 7, so the second evaluation finds the same latest note, the one at 5, and
  // stays silent.
  EXPECT_EQ(g_fired.size(), 1u);
  ANM_resetNotes(animator_);
  ANM_evaluate(animator_);
  EXPECT_EQ(g_fired.size(), 2u);
}

TEST_F(Notes, OnlyTheRootsNotesAreDispatched) {
  ASSERT_EQ(ANM_addNoteHandler("FOOT:", onFoot), 1);
  AnimNode* root = play(noted(20, {}), 7);
  write("other.ANI", noted(20, {{5, "FOOT:Left"}}));
  AnimNode* chained = ANM_newNode("other.ANI", 0, 1);
  ANM_chainAppend(animator_, root, chained);
  ANM_nodeSetTime(chained, 7);
  ANM_evaluate(animator_);
  // At time 7 the chained node's note at 5 is due, yet nothing fires, because the root's own file
  // has no notes.
  EXPECT_TRUE(g_fired.empty());
}

TEST_F(Notes, TheHandlerTable) {
  // Sixteen handlers fit; the seventeenth is refused.
  std::vector<std::string> prefixes;
  for (int i = 0; i < 17; ++i) prefixes.push_back("P" + std::to_string(i) + ":");
  for (int i = 0; i < 16; ++i) ASSERT_EQ(ANM_addNoteHandler(prefixes[i].c_str(), onFoot), 1) << i;
  EXPECT_EQ(ANM_addNoteHandler(prefixes[16].c_str(), onFoot), 0);
  // Removal ignores case; the last entry takes the freed place.
  EXPECT_EQ(ANM_removeNoteHandler("p3:"), 1);
  EXPECT_EQ(ANM_removeNoteHandler("P3:"), 0);
  // P15: moved from index 15 to index 3, so an index into the table does not stay valid across a
  // removal.
  EXPECT_STREQ(ANM_module.noteHandlers[3].prefix, "P15:");
  EXPECT_EQ(ANM_module.noteHandlerCount, 15);
  EXPECT_EQ(ANM_addNoteHandler(prefixes[16].c_str(), onFoot), 1);
}

TEST_F(Notes, ADuplicatePrefixIsFatal) {
  ASSERT_EQ(ANM_addNoteHandler("FOOT:", onFoot), 1);
  // EXPECT_EXIT runs the call in a child process, so the fatal exit does not end the test program.
  // The clash is found although the case differs, and the message shows the new spelling.
  EXPECT_EXIT(ANM_addNoteHandler("Foot:", onSound), testing::ExitedWithCode(1),
              "Trying to add duplicate note handler 'Foot:'");
}

// --- Variables ------------------------------------------------------------------------

AnwVar var(int32_t bone, int32_t id, std::vector<std::array<float, 4>> keys, uint8_t kind = 0) {
  AnwVar v;
  v.bone = bone;
  v.id = id;
  v.kind = kind;
  // A key is its time followed by up to three components: {10, 4} means value 4 at time 10, with
  // the rest zero.
  v.keys = std::move(keys);
  return v;
}

class Vars : public Notes {
 protected:
  // Four extra bones bring the file to six, so variables may sit on bones 0 to 5. The loop flag
  // set by noted() is replaced here, and playback does not loop unless asked.
  AnimNode* withVars(const std::vector<AnwVar>& vars, bool loop = false) {
    AnwAnim a = noted(20, {});
    a.xflgBits = loop ? 1 : 0;
    AnwBone b;
    b.name = "extra";
    a.bones.push_back(b);
    a.bones.push_back(b);
    a.bones.push_back(b);
    a.bones.push_back(b);
    for (size_t i = 2; i < a.bones.size(); ++i) a.bones[i].name = "extra" + std::to_string(i);
    a.vars = vars;
    AnimNode* n = play(a, 0);
    EXPECT_TRUE(n->flags & ANM_NF_VARS);
    return n;
  }
  float valueAt(AnimNode* n, int32_t index, float t) {
    ANM_nodeSetTime(n, t);
    ANM_evaluate(animator_);
    // The -1 fill makes a component that was never written stand out from a sampled 0.
    float out[3] = {-1, -1, -1};
    EXPECT_EQ(ANM_nodeGetVar(n, index, out), 1);
    return out[0];
  }
};

TEST_F(Vars, FindingAVariableByBoneAndId) {
  AnimNode* n = withVars({var(1, 4, {{0, 1}}), var(3, 1, {{0, 1}}), var(3, 2, {{0, 2}}), var(3, 8, {{0, 3}}),
                          var(5, 2, {{0, 4}})});
  struct Case {
    int32_t bone, id, index;
  } cases[] = {{3, 2, 2}, {3, 1, 1}, {3, 8, 3}, {3, 9, -1}, {1, 4, 0}, {5, 2, 4}, {5, 1, -1}, {2, 2, -1}, {0, 4, -1}};
  // Both bone and id must match: bone 5 has id 2 but not id 1, so {5, 1} gives -1.
  for (const Case& c : cases) EXPECT_EQ(ANM_nodeFindVar(n, c.bone, c.id), c.index) << c.bone << " " << c.id;
  EXPECT_NEAR(valueAt(n, 2, 3), 2, 1e-6f);
  float out[3];
  // Five variables make 0 to 4 the valid indices; the call answers 0 on either side of them.
  EXPECT_EQ(ANM_nodeGetVar(n, 5, out), 0);
  EXPECT_EQ(ANM_nodeGetVar(n, -1, out), 0);
}

TEST_F(Vars, SamplingRulesById) {
  struct Case {
    const char* what;
    AnwVar v;
    bool loop;
    float t;
    float value;
  } cases[] = {
      {"id 7 before its key: 1", var(1, 7, {{10, 4}}), false, 9, 1},
      {"id 7 at its key", var(1, 7, {{10, 4}}), false, 10, 4},
      {"id 7 after its key", var(1, 7, {{10, 4}}), false, 15, 4},
      {"id 7 steps, no interpolation", var(1, 7, {{0, 2}, {10, 4}}), false, 9, 2},
      {"id 13, one key, before it", var(1, 13, {{10, 4}}), false, 0, 4},
      {"id 13, one key, after it", var(1, 13, {{10, 4}}), false, 19, 4},
      {"id 12 before the first of two keys: 0", var(1, 12, {{5, 3}, {10, 4}}), false, 2, 0},
      {"id 14 steps", var(1, 14, {{5, 3}, {10, 4}}), false, 9, 3},
      {"other ids interpolate", var(1, 2, {{0, 0}, {10, 10}}), false, 4, 4},
      {"other ids hold after the last key", var(1, 2, {{0, 0}, {10, 10}}), false, 15, 10},
      {"other ids loop across the seam", var(1, 2, {{0, 0}, {10, 10}}), true, 15, 5},
      {"a variable without keys is 0", var(1, 2, {}), false, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnimNode* n = withVars({c.v}, c.loop);
    // For the looping case, time 15 lies halfway between the key at 10 and the first key met again
    // at 20, so 10 falls towards 0 and gives 5. Without the loop the same time holds 10.
    EXPECT_NEAR(valueAt(n, 0, c.t), c.value, 1e-5f);
    ANM_freeAnimator(animator_);
    animator_ = nullptr;
  }
}

TEST_F(Vars, VectorsInterpolatePerComponent) {
  AnimNode* n = withVars({var(1, 13, {{0, 0, 10, 20}, {10, 10, 20, 40}}, 1), var(1, 20, {}, 1)});
  ANM_nodeSetTime(n, 5);
  ANM_evaluate(animator_);
  float out[3];
  ASSERT_EQ(ANM_nodeGetVar(n, 0, out), 1);
  // Time 5 is halfway between the keys, so the components are the means of 0 and 10, 10 and 20,
  // and 20 and 40.
  EXPECT_NEAR(out[0], 5, 1e-5f);
  EXPECT_NEAR(out[1], 15, 1e-5f);
  EXPECT_NEAR(out[2], 30, 1e-5f);
  ASSERT_EQ(ANM_nodeGetVar(n, 1, out), 1);
  // out still held 5, 15 and 30 from the first variable, so zeros here prove that a variable
  // without keys writes its result.
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
