// Cut-scene scripts parsed from writer-made files: section kinds, frames and
// the feedback-out event, entity lines and the name slots, sounds, camera
// animations, payload values, and the ends of a parse.
#include "ui/cutscene/csmscript.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ui/cutscene/csm_fixture.h"
#include "world/anim/animnode.h"
#include "world/camera/camanim.h"

namespace EMBER_TEST_FILE {

namespace {

// Holds the kind as a raw number and not as a CSM_EV_ constant, so the table pins the values
// themselves: renumbering the constants fails here even if the parser stays consistent with them.
struct CsmKindCase {
  const char* name;
  int32_t kind;
  int32_t passive;
};

// Only the two start-passive rows expect a passive scene; the "passive" section has a kind of its
// own and leaves scene->passive at 0. A row's name also becomes its test name, so names must stay
// distinct after '-' turns into '_'.
const CsmKindCase kCsmKinds[] = {
    {"start", 0, 0},          {"start-active", 0, 0},         {"start-passive", 1, 1},
    {"start-active-relative", 23, 0}, {"start-passive-relative", 24, 1}, {"active", 11, 0},
    {"passive", 12, 0},       {"animation", 2, 0},            {"audio-def", 5, 0},
    {"audio-ref", 6, 0},      {"particle", 7, 0},             {"stop", 8, 0},
    {"loop", 9, 0},           {"scene", 10, 0},               {"feedback", 32, 0},
    {"luafile", 3, 0},        {"luastring", 4, 0},            {"camera", 14, 0},
    {"cameraRestore", 15, 0}, {"gotoScreen", 13, 0},          {"padrumble", 16, 0},
    {"fadeScreen", 17, 0},    {"shakeScreen", 18, 0},         {"frameBar", 19, 0},
    {"hxfeedback", 30, 0},    {"zoomcamera", 31, 0},          {"animatic", 22, 0},
    {"swapModel", 20, 0},     {"message", 21, 0},             {"hideEntity", 28, 0},
    {"revealEntity", 29, 0},
};

// Mode 0 leaves the text alone, 1 makes it upper case and 2 alternates by position: "loop" becomes
// "lOoP".
std::string csmCased(std::string s, int mode) {
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast comes first because toupper and tolower are undefined for negative values other
    // than EOF, which a plain char can hold.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (mode == 1) s[i] = static_cast<char>(std::toupper(c));
    if (mode == 2) s[i] = static_cast<char>(i % 2 ? std::toupper(c) : std::tolower(c));
  }
  return s;
}


}  // namespace

class CsmSectionKind : public CsmTest, public ::testing::WithParamInterface<CsmKindCase> {};

// Runs each name through the three casings, once in a file and once straight through
// csm_kindOfSection, so parser and lookup cannot drift apart.
TEST_P(CsmSectionKind, NameGivesItsKindInAnyCase) {
  const CsmKindCase& c = GetParam();
  for (int mode = 0; mode < 3; ++mode) {
    const std::string name = csmCased(c.name, mode);
    // The trailing "loop" shows that the section under test was read to its end and the parse went
    // on. This holds for the "stop" row too, because that section carries nothing but its frame
    // number.
    CsmScene* scene = fetch({{section(name, 7), section("loop", 9)}});
    ASSERT_NE(nullptr, scene) << name;
    EXPECT_EQ((std::vector<int32_t>{c.kind, CSM_EV_LOOP}), kinds(scene)) << name;
    EXPECT_EQ(7u, scene->events->frame) << name;
    // The last frame comes from the second section, 9, while the first event keeps its own 7.
    EXPECT_EQ(9u, scene->lastFrame) << name;
    EXPECT_EQ(c.passive, scene->passive) << name;
    EXPECT_EQ(c.kind, csm_kindOfSection(name.c_str()));
  }
}

INSTANTIATE_TEST_SUITE_P(AllSections, CsmSectionKind, ::testing::ValuesIn(kCsmKinds),
                         [](const ::testing::TestParamInfo<CsmKindCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in a parameter
                           // name, so "start-active" has to become "start_active".
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// An unknown name does not fail the fetch: the scene comes back with what was read before it. The
// "message" at 7 and the "stop" at 8 are valid but lie behind "explode", so they are lost and the
// last frame stays 5.
TEST_F(CsmTest, UnknownSectionEndsTheParseKeepingEarlierOnes) {
  CsmScene* scene = fetch({{section("start", 0), section("message", 5, {{"message", {"ET_HI"}}}),
                            section("explode", 6), section("message", 7), section("stop", 8)}});
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ((std::vector<int32_t>{CSM_EV_START, CSM_EV_MESSAGE}), kinds(scene));
  EXPECT_EQ(5u, scene->lastFrame);
  EXPECT_STREQ("ET_HI", payload<CsmMessageData>(scene, 1)->message);
}

TEST_F(CsmTest, DisabledOrUnreadableGivesNoScene) {
  const CsmDesc desc{{section("start", 0), section("stop", 10)}};
  // The file exists before scripts are disabled, so the null result below comes from the switch
  // and not from a missing file. The same file loads at the end of the test.
  ASSERT_EQ(1, CSMW_writeFile("ok.cs", desc));
  csm_setScriptsDisabled(1);
  EXPECT_EQ(nullptr, CSM_fetchScript("ok.cs"));
  // Must be switched back here; otherwise the missing, null and empty cases would give null for
  // the wrong reason.
  csm_setScriptsDisabled(0);
  EXPECT_EQ(nullptr, CSM_fetchScript("missing.cs"));
  EXPECT_EQ(nullptr, CSM_fetchScript(nullptr));
  // Writing a description without sections succeeds, but a parse that yields no event gives no
  // scene.
  ASSERT_EQ(1, CSMW_writeFile("empty.cs", CsmDesc{}));
  EXPECT_EQ(nullptr, CSM_fetchScript("empty.cs"));
  scene_ = CSM_fetchScript("ok.cs");
  ASSERT_NE(nullptr, scene_);
  EXPECT_EQ(2u, events(scene_).size());
}

// A "stop" section's first key other than framenumber ends the parse; its
// file becomes the end script.
TEST_F(CsmTest, StopEndsTheParseAfterItsFirstOtherKey) {
  // Everything after the "filename" key is dropped, so neither the message at 50 nor the stop at
  // 60 moves the last frame on from 40.
  CsmScene* scene = fetch({{section("start", 0), section("stop", 40, {{"filename", {"scripts\\after.lua"}}}),
                            section("message", 50), section("stop", 60)}});
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ((std::vector<int32_t>{CSM_EV_START, CSM_EV_STOP}), kinds(scene));
  // The file name is held twice: as the scene's end script and in the stop event's own payload.
  EXPECT_STREQ("scripts\\after.lua", scene->endScript);
  EXPECT_STREQ("scripts\\after.lua", payload<CsmFileData>(scene, 1)->filename);
  EXPECT_EQ(40u, scene->lastFrame);

  // A frame number alone goes on; any other key ends it even when unknown.
  scene = fetch({{section("stop", 40), section("message", 50), section("stop", 60, {{"colour", {"red"}}}),
                  section("loop", 70)}});
  ASSERT_NE(nullptr, scene);
  // The stop at 40 has no other key and lets the parse reach the message. "colour" in the stop at
  // 60 ends it, which cuts off the loop at 70, yet the stop event itself is kept.
  EXPECT_EQ((std::vector<int32_t>{CSM_EV_STOP, CSM_EV_MESSAGE, CSM_EV_STOP}), kinds(scene));
  // "colour" is not a file name, so the parse ends without an end script.
  EXPECT_STREQ("", scene->endScript);
  EXPECT_EQ(60u, scene->lastFrame);
}

namespace {

// The stub below is a plain function pointer without a context argument, so its answer and the
// name it was asked for go through these globals.
int32_t g_csmFeedbackLength = 0;
std::string g_csmFeedbackAsked;
int32_t csmFeedbackLength(const char* file) {
  g_csmFeedbackAsked = file;
  return g_csmFeedbackLength;
}

// Without installed functions the length counts as 0. The expected frame is 300 - length - 1, held
// at 0 when that would be negative.
struct CsmFeedbackOutCase {
  int32_t length;
  bool installed;
  uint32_t frame;
  size_t index;  // of the feedback event in the list
};

}  // namespace

class CsmFeedbackOut : public CsmTest, public ::testing::WithParamInterface<CsmFeedbackOutCase> {};

// Events at 0 (start), 100, 270 and 300 (stop): the feedback-out event fires
// the file's length before the last frame, ahead of the first later event.
TEST_P(CsmFeedbackOut, PlacedByTheFileLength) {
  const CsmFeedbackOutCase& c = GetParam();
  // Both globals are set before the fetch because the length is asked for during the parse, not
  // when the event fires.
  g_csmFeedbackLength = c.length;
  g_csmFeedbackAsked.clear();
  // Zero-filled, so the callbacks other than getLength stay null.
  CsmFeedbackFuncs funcs = {};
  funcs.getLength = csmFeedbackLength;
  // Has to come before the fetch for the same reason: the event is placed while parsing.
  CSM_setFeedbackFuncs(c.installed ? &funcs : nullptr);
  CsmScene* scene = fetch({{section("start", 0, {{"feedbackout", {"fx\\out.fdb"}}}), section("message", 100),
                            section("message", 270), section("stop", 300)}});
  ASSERT_NE(nullptr, scene);
  // The inserted event does not change the last frame, from which its own position is counted.
  EXPECT_EQ(300u, scene->lastFrame);
  std::vector<CsmEvent*> all = events(scene);
  // Four sections give five events, the extra one being the feedback-out event.
  ASSERT_EQ(5u, all.size());
  ASSERT_EQ(CSM_EV_FEEDBACK, all[c.index]->kind);
  EXPECT_EQ(c.frame, all[c.index]->frame);
  EXPECT_STREQ("fx\\out.fdb", static_cast<CsmFileData*>(all[c.index]->payload)->filename);
  // The start payload keeps the name as well, although a separate event now carries it.
  EXPECT_STREQ("fx\\out.fdb", payload<CsmStartData>(scene, 0)->feedbackOut);
  // Without installed functions nothing is asked and the recorded name stays empty.
  EXPECT_EQ(c.installed ? "fx\\out.fdb" : "", g_csmFeedbackAsked);
  // Neighbouring events may share a frame, as start and feedback do in the length 500 case, but
  // frames must not go down along the list.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1]->frame, all[i]->frame) << i;
  // Takes the stub out again, so that scenes parsed by later tests do not get its answers.
  CSM_setFeedbackFuncs(nullptr);
}

// Length 30 gives 300 - 30 - 1 = 269, between 100 and 270, so index 2. No functions give 299,
// behind the message at 270, so index 3. Length 200 gives 99, ahead of the message at 100, so
// index 1. Length 500 would go below zero and lands at 0, behind the start that is already there.
INSTANTIATE_TEST_SUITE_P(Lengths, CsmFeedbackOut,
                         ::testing::Values(CsmFeedbackOutCase{30, true, 269, 2},
                                           CsmFeedbackOutCase{0, false, 299, 3},
                                           CsmFeedbackOutCase{200, true, 99, 1},
                                           // longer than the scene: frame 0, never a wrapped frame
                                           CsmFeedbackOutCase{500, true, 0, 1}));

// The start lies at 12 and not at 0, so an event placed at the scene's beginning instead of the
// start's frame would show.
TEST_F(CsmTest, FeedbackInFollowsTheStartAtItsFrame) {
  CsmScene* scene =
      fetch({{section("start-passive", 12, {{"feedbackin", {"fx\\in.fdb"}}}), section("stop", 90)}});
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ((std::vector<int32_t>{CSM_EV_START_PASSIVE, CSM_EV_FEEDBACK, CSM_EV_STOP}), kinds(scene));
  std::vector<CsmEvent*> all = events(scene);
  EXPECT_EQ(12u, all[1]->frame);
  EXPECT_STREQ("fx\\in.fdb", static_cast<CsmFileData*>(all[1]->payload)->filename);
  EXPECT_EQ(1, scene->passive);
}

// Camera animations load while the script is parsed, one per section; one
// that does not load leaves its event without an animation.
TEST_F(CsmTest, CameraAnimationsLoadWhileParsing) {
  // The first two sections name the same file, to show whether they share one animation. The file
  // of the fourth does not load.
  CsmScene* scene = fetch({{section("camera", 0, {{"animname", {"cam1.ani"}}}),
                            section("camera", 10, {{"animname", {"cam1.ani"}}}),
                            section("camera", 20, {{"animname", {"cam2.ani"}}}),
                            section("camera", 30, {{"animname", {"nocam.ani"}}}), section("stop", 40)}});
  ASSERT_NE(nullptr, scene);
  std::vector<CsmCameraData*> cams;
  for (size_t i = 0; i < 4; ++i) cams.push_back(payload<CsmCameraData>(scene, i));
  // These three stop the test on failure because the lines below read through the pointers.
  ASSERT_NE(nullptr, cams[0]->anim);
  ASSERT_NE(nullptr, cams[1]->anim);
  ASSERT_NE(nullptr, cams[2]->anim);
  // The same file gives two separate animation objects, so one event's animation does not stand
  // for the other's.
  EXPECT_NE(cams[0]->anim, cams[1]->anim);
  // The bone counts, 2 against 3, tell which file each animation was read from.
  EXPECT_EQ(2, cams[0]->anim->node->header->boneCount);
  EXPECT_EQ(3, cams[2]->anim->node->header->boneCount);
  EXPECT_EQ(nullptr, cams[3]->anim);
  // A failed load keeps the name in the payload and does not end the parse: the stop behind it
  // still makes the fifth event.
  EXPECT_STREQ("nocam.ani", cams[3]->animName);
  EXPECT_EQ(5u, events(scene).size());
}

namespace {

// Slots are set in the order listed, so a later pair for the same slot replaces the earlier one.
// The names run parallel to firstValues, one per entity line.
struct CsmSlotCase {
  const char* what;
  std::vector<std::pair<int32_t, const char*>> slots;  // set before the fetch
  std::vector<const char*> firstValues;                // one entity line each
  std::vector<const char*> names;                      // the names they stand for
};

// A first value that is wholly a number picks a slot: "2" takes slot 2. Zero or a negative number
// picks the slot of the line's own position, counted from 1, so "0" on the second line takes slot
// 2. An empty slot, a number past 19 or text such as "1st" leaves the value as written.
const CsmSlotCase kCsmSlots[] = {
    {"number takes its slot", {{2, "hero"}}, {"2"}, {"hero"}},
    {"empty slot keeps the value", {}, {"2"}, {"2"}},
    {"zero takes the slot of its line", {{2, "guard"}}, {"player", "0"}, {"player", "guard"}},
    {"zero on an empty slot keeps the value", {{1, "first"}}, {"player", "0"}, {"player", "0"}},
    {"last slot", {{19, "last"}}, {"19"}, {"last"}},
    {"past the table", {{19, "last"}}, {"20"}, {"20"}},
    {"far past the table", {}, {"25"}, {"25"}},
    {"negative takes the line's slot", {{1, "one"}}, {"-4"}, {"one"}},
    {"name", {{1, "one"}}, {"1st"}, {"1st"}},
    {"huge number", {}, {"99999999999999999999"}, {"99999999999999999999"}},
    {"slots outside the table are ignored", {{20, "x"}, {-1, "y"}, {25, "z"}}, {"20", "0"}, {"20", "0"}},
    {"a later name replaces the copy", {{3, "old"}, {3, "new"}}, {"3"}, {"new"}},
};

}  // namespace

class CsmEntitySlots : public CsmTest, public ::testing::WithParamInterface<CsmSlotCase> {};

// Resolves entity lines against the slots during the fetch, then checks the bindings and that the
// slots were emptied.
TEST_P(CsmEntitySlots, FirstValueNamesTheEntity) {
  const CsmSlotCase& c = GetParam();
  // Names go in before the fetch because they are looked up while the lines are parsed; a name set
  // later would not reach the bindings.
  for (const auto& [slot, name] : c.slots) CSM_setEntityName(slot, name);
  CsmwEvent anim = section("animation", 0, {{"animName", {"walk"}}, {"filename", {"walk.ani"}}});
  for (const char* v : c.firstValues) anim.entities.push_back({v, "Bip01"});
  CsmScene* scene = fetch({{anim, section("stop", 10)}});
  ASSERT_NE(nullptr, scene);
  auto* data = payload<CsmAnimationData>(scene, 0);
  ASSERT_NE(nullptr, data);
  // Stops on a mismatch, since the walk below relies on having one binding per expected name.
  ASSERT_EQ(static_cast<int32_t>(c.names.size()), data->bindingCount);
  const CsmEntityBinding* b = data->bindings;
  // The bindings form a linked list in file order, so index and pointer advance together; the null
  // check inside ends the test if the list is shorter than its count.
  for (size_t i = 0; i < c.names.size(); ++i, b = b->next) {
    ASSERT_NE(nullptr, b);
    EXPECT_STREQ(c.names[i], b->entityName) << i;
    // The label keeps the value from the file even when the entity name was replaced from a slot.
    EXPECT_STREQ(c.firstValues[i], b->label) << i;
  }
  // A successful fetch uses up the names: every slot is empty afterwards, including those no line
  // referred to. Callers have to set them again for the next scene.
  for (int32_t s = 0; s < CSM_ENTITY_SLOTS; ++s) EXPECT_EQ(nullptr, csm_getEntityName(s)) << s;
}

INSTANTIATE_TEST_SUITE_P(Slots, CsmEntitySlots, ::testing::ValuesIn(kCsmSlots),
                         csmCaseName<CsmSlotCase>);

// Lines count over the whole scene: the first line of a second animation
// section is the scene's third.
TEST_F(CsmTest, EntityLinePositionsCountOverTheScene) {
  CSM_setEntityName(3, "third");
  CsmwEvent a = section("animation", 0);
  // Two lines here take positions 1 and 2, so the "0" in the next section stands at position 3 and
  // takes slot 3. Counting per section would look in slot 1, which is empty, and leave "0".
  a.entities = {{"a"}, {"b"}};
  CsmwEvent b = section("animation", 5);
  b.entities = {{"0"}};
  CsmScene* scene = fetch({{a, b}});
  ASSERT_NE(nullptr, scene);
  EXPECT_STREQ("third", payload<CsmAnimationData>(scene, 1)->bindings->entityName);
}

namespace {

// The values are one entity line in file order: entity, bone prefix, class, end animation, up to
// four end position numbers, then the flags. The remaining fields are what the binding must hold.
struct CsmBindingCase {
  const char* what;
  std::vector<std::string> values;
  const char* endAnim;
  int32_t hasEndPos;
  float endPos[4];
  int32_t relative, leave, cleanskel, keep;
};

// "null" as the end animation gives an empty name, and "null" in place of the numbers gives no end
// position. In "fewer numbers", "leave" closes the position after 5 and 6 and the rest stay 0. In
// "bad number", "x" reads as 0 but keeps its place, so 7 still lands at index 1. The thirteenth
// value is dropped, so "keep" there has no effect.
const CsmBindingCase kCsmBindings[] = {
    {"all twelve",
     {"player", "Bip01", "PlayerClass", "idle", "1", "2", "3", "4", "relative", "leave", "cleanskel", "keep"},
     "idle", 1, {1, 2, 3, 4}, 1, 1, 1, 1},
    {"null end", {"player", "Bip01", "PlayerClass", "null", "null", "keep"}, "", 0, {0, 0, 0, 0}, 0, 0, 0, 1},
    {"fewer numbers", {"player", "Bip01", "PlayerClass", "null", "5", "6", "leave"}, "", 1, {5, 6, 0, 0}, 0, 1, 0, 0},
    {"bad number", {"player", "Bip01", "C", "null", "x", "7", "8", "9"}, "", 1, {0, 7, 8, 9}, 0, 0, 0, 0},
    {"past twelve dropped",
     {"player", "Bip01", "C", "null", "1", "2", "3", "4", "relative", "leave", "cleanskel", "x", "keep"},
     "", 1, {1, 2, 3, 4}, 1, 1, 1, 0},
    {"name alone", {"player"}, "", 0, {0, 0, 0, 0}, 0, 0, 0, 0},
};

}  // namespace

class CsmBindingValues : public CsmTest, public ::testing::WithParamInterface<CsmBindingCase> {};

TEST_P(CsmBindingValues, FillTheBinding) {
  const CsmBindingCase& c = GetParam();
  // The key sits in the same section as the entity line, which shows that reading one does not
  // disturb the other.
  CsmwEvent anim = section("animation", 0, {{"maxChunkSize", {"4096"}}});
  anim.entities = {c.values};
  CsmScene* scene = fetch({{anim}});
  ASSERT_NE(nullptr, scene);
  auto* data = payload<CsmAnimationData>(scene, 0);
  EXPECT_EQ(4096, data->maxChunkSize);
  const CsmEntityBinding* b = data->bindings;
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ("player", b->entityName);
  // A line may end after any value; what is not given stays empty or 0.
  EXPECT_STREQ(c.values.size() > 1 ? "Bip01" : "", b->bonePrefix);
  EXPECT_STREQ(c.endAnim, b->endAnim);
  EXPECT_EQ(c.hasEndPos, b->hasEndPos);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.endPos[i], b->endPos[i]) << i;
  EXPECT_EQ(c.relative, b->relative);
  EXPECT_EQ(c.leave, b->leave);
  EXPECT_EQ(c.cleanskel, b->cleanskel);
  EXPECT_EQ(c.keep, b->keep);
  // Parsing only describes the binding: no entity is attached or created yet.
  EXPECT_EQ(0, b->created);
  EXPECT_EQ(nullptr, b->entity);
}

INSTANTIATE_TEST_SUITE_P(Values, CsmBindingValues, ::testing::ValuesIn(kCsmBindings),
                         csmCaseName<CsmBindingCase>);

TEST_F(CsmTest, TwoDSoundPreparesAVoiceOnTheLoadedBank) {
  CsmwEvent def = section("audio-def", 0, {{"name", {"click"}}});
  // A sound line of two values, bank and cue, defines a 2-D sound.
  def.sound = {"UI", "Select"};
  CsmScene* scene = fetch({{def, section("stop", 10)}});
  ASSERT_NE(nullptr, scene);
  auto* d = payload<CsmAudioDefData>(scene, 0);
  EXPECT_STREQ("click", d->name);
  EXPECT_EQ(ui_, d->bank);
  // The bank was loaded before the scene, so the scene must not count as its owner; with
  // ownership, freeing the scene would take the bank away from its other users.
  EXPECT_EQ(0, d->ownsBank);
  EXPECT_EQ(0, d->entityBound);
  EXPECT_EQ(SOUND_findCue(ui_, "Select"), d->cue);
  EXPECT_GE(d->voice, SOUND_FIRST_KEY);
  // The voice is taken during the parse, before anything plays, so a fetched scene holds it until
  // it is freed.
  EXPECT_EQ(1, uisound::voicesInUse(true));
  EXPECT_EQ(0, uisound::voicesInUse(false));
  // Freeing the scene frees its voice and leaves the bank it only found.
  CSM_freeScene(scene_);
  // Cleared because the scene is already freed; the fixture's member would otherwise keep a
  // dangling pointer.
  scene_ = nullptr;
  EXPECT_EQ(0, uisound::voicesInUse(true));
  EXPECT_EQ(ui_, SOUND_findBank("UI"));
}

TEST_F(CsmTest, BankNotLoadedIsLoadedStreamedAndBelongsToTheScene) {
  // The test means something only if the bank is not loaded yet, so this is checked first.
  ASSERT_EQ(nullptr, SOUND_findBank("Theme"));
  CsmwEvent def = section("audio-def", 0, {{"name", {"music"}}});
  def.sound = {"Theme", "Intro"};
  // A second definition on the same bank, to see which of the two owns it.
  CsmwEvent again = section("audio-def", 1, {{"name", {"music2"}}});
  again.sound = {"Theme", "Intro"};
  CsmScene* scene = fetch({{def, again}});
  ASSERT_NE(nullptr, scene);
  auto* d = payload<CsmAudioDefData>(scene, 0);
  ASSERT_NE(nullptr, d->bank);
  EXPECT_EQ(1, d->bank->streamed);
  // Ownership marks the definition whose parse loaded the bank.
  EXPECT_EQ(1, d->ownsBank);
  EXPECT_GE(d->voice, SOUND_FIRST_KEY);
  // The second definition finds the bank the first loaded: not its own.
  auto* d2 = payload<CsmAudioDefData>(scene, 1);
  EXPECT_EQ(d->bank, d2->bank);
  // One owner per bank means that freeing the scene releases it once, however many definitions use
  // it.
  EXPECT_EQ(0, d2->ownsBank);
  EXPECT_EQ(d->bank, SOUND_findBank("Theme"));
  CSM_freeScene(scene_);
  scene_ = nullptr;
  // Unlike the UI bank above, this one goes with the scene that loaded it.
  EXPECT_EQ(nullptr, SOUND_findBank("Theme"));
  EXPECT_EQ(0, uisound::voicesInUse(true));
}

namespace {

// Label and animName are the third and fourth values of the sound line, empty when not given.
struct CsmSoundCase {
  const char* what;
  std::vector<std::string> sound;
  int32_t entityBound, fromEntity;
  const char* label;
  const char* animName;
  bool bank;      // the UI bank found
  bool cue;       // a cue index known
  bool voice;     // a 2-D voice prepared
};

// A third value binds the sound to an entity, and then no 2-D voice is prepared even if bank and
// cue are found. "Entity" as the bank, in either letter case, means that the bank comes from the
// entity, so none is looked up. An unknown cue still keeps the bank that was found, but gets no
// voice.
const CsmSoundCase kCsmSounds[] = {
    {"two values", {"UI", "Select"}, 0, 0, "", "", true, true, true},
    {"entity bank", {"Entity", "Hit", "player", "walk"}, 1, 1, "player", "walk", false, false, false},
    {"entity lower case", {"entity", "Hit", "player"}, 1, 1, "player", "", false, false, false},
    {"loaded bank at an entity", {"UI", "Back", "guard", "run"}, 1, 0, "guard", "run", true, true, false},
    {"unloaded bank at an entity", {"Nowhere", "Back", "guard", "run"}, 1, 0, "guard", "run", false, false, false},
    {"unknown cue", {"UI", "Nothing"}, 0, 0, "", "", true, false, false},
    {"missing bank", {"Nowhere", "Select"}, 0, 0, "", "", false, false, false},
    {"bank alone", {"UI"}, 0, 0, "", "", true, false, false},
};

}  // namespace

class CsmSoundLine : public CsmTest, public ::testing::WithParamInterface<CsmSoundCase> {};

// Fetches a scene with one definition and checks which parts of the sound could be settled during
// the parse.
TEST_P(CsmSoundLine, DefinesTheSound) {
  const CsmSoundCase& c = GetParam();
  CsmwEvent def = section("audio-def", 0, {{"name", {"s"}}});
  def.sound = c.sound;
  CsmScene* scene = fetch({{def}});
  ASSERT_NE(nullptr, scene);
  auto* d = payload<CsmAudioDefData>(scene, 0);
  EXPECT_EQ(c.entityBound, d->entityBound);
  EXPECT_EQ(c.fromEntity, d->fromEntity);
  EXPECT_STREQ(c.label, d->label);
  EXPECT_STREQ(c.animName, d->animName);
  EXPECT_EQ(c.bank ? ui_ : nullptr, d->bank);
  EXPECT_EQ(0, d->ownsBank);
  // A negative cue or voice stands for none, so the flags compare with the sign and not with a
  // particular index or key.
  EXPECT_EQ(c.cue, d->cue >= 0);
  EXPECT_EQ(c.voice, d->voice >= 0);
  EXPECT_EQ(c.voice ? 1 : 0, uisound::voicesInUse(true));
  // The bank name stays as written even when no bank was found.
  EXPECT_STREQ(c.sound[0].c_str(), d->bankName);
}

INSTANTIATE_TEST_SUITE_P(Lines, CsmSoundLine, ::testing::ValuesIn(kCsmSounds),
                         csmCaseName<CsmSoundCase>);

// A reference takes the last definition of its name before it; none means
// no sound.
TEST_F(CsmTest, AudioReferenceFindsTheLastEarlierDefinition) {
  // Two definitions share the name "hit" and a third stands at the very end of the file. Earlier
  // and later mean the order in the file.
  CsmwEvent a = section("audio-def", 0, {{"name", {"hit"}}});
  a.sound = {"UI", "Select"};
  CsmwEvent b = section("audio-def", 1, {{"name", {"hit"}}});
  b.sound = {"UI", "Back"};
  CsmwEvent later = section("audio-def", 5, {{"name", {"late"}}});
  later.sound = {"UI", "Back"};
  CsmScene* scene = fetch({{a, b, section("audio-ref", 2, {{"name", {"hit"}}, {"play", {}}}),
                            section("audio-ref", 3, {{"name", {"nothing"}}, {"stop", {}}}),
                            section("audio-ref", 4, {{"name", {"late"}}, {"play", {"0"}}}), later}});
  ASSERT_NE(nullptr, scene);
  auto* hit = payload<CsmAudioRefData>(scene, 2);
  // Event 1 replaces event 0 as the meaning of "hit" for the references after it.
  EXPECT_EQ(payload<CsmAudioDefData>(scene, 1), hit->def);
  // "play" without a value counts as 1, while "play" with "0", further down, gives 0.
  EXPECT_EQ(1, hit->play);
  EXPECT_EQ(0, hit->stop);
  auto* none = payload<CsmAudioRefData>(scene, 3);
  EXPECT_EQ(nullptr, none->def);
  EXPECT_EQ(1, none->stop);
  auto* early = payload<CsmAudioRefData>(scene, 4);
  // "late" is defined, but only behind this reference. The name is resolved when the reference is
  // parsed and not looked up again at the end.
  EXPECT_EQ(nullptr, early->def);
  EXPECT_EQ(0, early->play);
}

// Multi-value keys set the values given, drop extras, and read what does not
// parse as 0.
TEST_F(CsmTest, MultiValueKeysSetOnlyTheValuesGiven) {
  // Between them the three sections cover too few values, too many, unreadable ones and none at
  // all.
  CsmScene* scene = fetch({{section("fadeScreen", 0,
                                    {{"fade_from", {"0.5", "0.25", "1"}},
                                     {"frames", {"30"}},
                                     {"relative", {"1"}},
                                     {"fade_to", {"1", "2", "3", "4", "5", "6"}}}),
                            section("shakeScreen", 1, {{"values", {"abc", "2"}}}),
                            section("frameBar", 2, {{"fade_from", {}}, {"fade_to", {"1", "nope", "3", "4"}}})}});
  ASSERT_NE(nullptr, scene);
  auto* fade = payload<CsmFadeData>(scene, 0);
  EXPECT_EQ(0.5f, fade->fadeFrom[0]);
  EXPECT_EQ(0.25f, fade->fadeFrom[1]);
  EXPECT_EQ(1.0f, fade->fadeFrom[2]);
  EXPECT_EQ(0.0f, fade->fadeFrom[3]);
  // Six values were given for four places: 1 to 4 are stored, and 5 and 6 must not run on into the
  // fields behind the array.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<float>(i + 1), fade->fadeTo[i]) << i;
  EXPECT_EQ(30.0f, fade->frames);
  EXPECT_EQ(1, fade->relative);
  auto* shake = payload<CsmShakeData>(scene, 1);
  // "abc" becomes 0 and still takes its place, so 2 lands at index 1 and not at index 0.
  EXPECT_EQ(0.0f, shake->values[0]);
  EXPECT_EQ(2.0f, shake->values[1]);
  EXPECT_EQ(0.0f, shake->values[2]);
  auto* bar = payload<CsmFadeData>(scene, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0.0f, bar->fadeFrom[i]) << i;
  EXPECT_EQ(1.0f, bar->fadeTo[0]);
  EXPECT_EQ(0.0f, bar->fadeTo[1]);
  // The unreadable second value does not shift those behind it: 4 is still the fourth component.
  EXPECT_EQ(4.0f, bar->fadeTo[3]);
}

// Every keyed kind's keys, in any letter case, reach its payload.
TEST_F(CsmTest, KeysFillTheirPayloads) {
  CsmScene* scene = fetch({{
      section("particle", 0, {{"SYSTEMNAME", {"sparks"}}, {"entityname", {"torch"}}, {"bonename", {"tip"}},
                              {"index", {"3"}}}),
      section("luastring", 1, {{"string", {"print(1, 2)"}}}),
      section("luafile", 2, {{"filename", {"a.lua"}}}),
      section("scene", 3, {{"filename", {"child.cs"}}}),
      section("cameraRestore", 4, {{"cameraname", {"GameCam"}}}),
      section("gotoScreen", 5, {{"screenname", {"Title"}}}),
      section("padrumble", 6, {{"padindex", {"1"}}, {"rumbler", {"2"}}, {"value", {"0.75"}}}),
      section("hxfeedback", 7, {{"amount", {"0.5"}}, {"duration", {"2"}}, {"pop", {}}}),
      section("zoomcamera", 8, {{"amount", {"1.5"}}, {"duration", {"3"}}, {"relative", {}}}),
      section("animatic", 9, {{"image", {"null"}}}),
      section("swapModel", 10, {{"animName", {"walk"}}, {"entityName", {"player"}}, {"modelName", {"m2"}},
                                {"modelAnimName", {"m2anim"}}, {"index", {"4"}}}),
      section("message", 11, {{"message", {"ET_OPEN"}}, {"entityName", {"door"}}}),
      section("hideEntity", 12, {{"entityName", {"box"}}}),
      section("revealEntity", 13, {{"entityName", {"crate"}}}),
      section("feedback", 14, {{"filename", {"hit.fdb"}}}),
  }});
  ASSERT_NE(nullptr, scene);
  // Stops here if a section is missing, because the payloads below are picked by index.
  ASSERT_EQ(15u, events(scene).size());
  auto* p = payload<CsmParticleData>(scene, 0);
  EXPECT_STREQ("sparks", p->systemName);
  EXPECT_STREQ("torch", p->entityName);
  EXPECT_STREQ("tip", p->boneName);
  EXPECT_EQ(3, p->index);
  // A string value keeps its comma and space and is not split like the multi-value keys.
  EXPECT_STREQ("print(1, 2)", payload<CsmLuaStringData>(scene, 1)->string);
  EXPECT_STREQ("a.lua", payload<CsmFileData>(scene, 2)->filename);
  EXPECT_STREQ("child.cs", payload<CsmFileData>(scene, 3)->filename);
  EXPECT_STREQ("GameCam", payload<CsmCameraRestoreData>(scene, 4)->cameraName);
  EXPECT_STREQ("Title", payload<CsmGotoScreenData>(scene, 5)->screenName);
  auto* r = payload<CsmPadRumbleData>(scene, 6);
  EXPECT_EQ(1, r->padIndex);
  EXPECT_EQ(2, r->rumbler);
  EXPECT_EQ(0.75f, r->value);
  // The hxfeedback and zoomcamera sections share one payload type. "pop" and "relative" have no
  // value in the file and count as set by being present.
  auto* hx = payload<CsmHxFeedbackData>(scene, 7);
  EXPECT_EQ(0.5f, hx->amount);
  EXPECT_EQ(2.0f, hx->duration);
  EXPECT_EQ(1, hx->pop);
  EXPECT_EQ(0, hx->relative);
  auto* zoom = payload<CsmHxFeedbackData>(scene, 8);
  EXPECT_EQ(1.5f, zoom->amount);
  EXPECT_EQ(1, zoom->relative);
  EXPECT_EQ(0, zoom->pop);
  // Stored as plain text here; the parser gives "null" no special meaning for an image, in
  // contrast to the end animation of an entity line.
  EXPECT_STREQ("null", payload<CsmAnimaticData>(scene, 9)->image);
  auto* swap = payload<CsmSwapModelData>(scene, 10);
  EXPECT_STREQ("walk", swap->animName);
  EXPECT_STREQ("player", swap->entityName);
  EXPECT_STREQ("m2", swap->modelName);
  EXPECT_STREQ("m2anim", swap->modelAnimName);
  EXPECT_EQ(4, swap->index);
  EXPECT_STREQ("ET_OPEN", payload<CsmMessageData>(scene, 11)->message);
  EXPECT_STREQ("door", payload<CsmMessageData>(scene, 11)->entityName);
  EXPECT_STREQ("box", payload<CsmEntityData>(scene, 12)->entityName);
  EXPECT_STREQ("crate", payload<CsmEntityData>(scene, 13)->entityName);
  EXPECT_STREQ("hit.fdb", payload<CsmFileData>(scene, 14)->filename);
  EXPECT_EQ(14u, scene->lastFrame);
}

TEST_F(CsmTest, EntityNameSlotsKeepACopy) {
  std::string name = "hero";
  CSM_setEntityName(4, name.c_str());
  // The caller's buffer changes after the call, so a slot that only kept the pointer would no
  // longer read "hero".
  name = "changed";
  EXPECT_STREQ("hero", csm_getEntityName(4));
  // A null name empties the slot.
  CSM_setEntityName(4, nullptr);
  EXPECT_EQ(nullptr, csm_getEntityName(4));
  // Slots run from 0 to 19; asking outside that range gives null instead of reading past the
  // table.
  EXPECT_EQ(nullptr, csm_getEntityName(20));
  EXPECT_EQ(nullptr, csm_getEntityName(-1));
  // A fetch that fails still leaves the slots as they were.
  CSM_setEntityName(1, "kept");
  EXPECT_EQ(nullptr, CSM_fetchScript("missing.cs"));
  EXPECT_STREQ("kept", csm_getEntityName(1));
}

}  // namespace EMBER_TEST_FILE
