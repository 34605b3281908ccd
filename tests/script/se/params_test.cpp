/*
 * Checks how values reach a scripted event, as parameters and as globals. For parameters, an event
 * is loaded for its declared types, then SE_buildParamBlock converts a list of SeArg values into a
 * block, copying texts, vectors and matrices into the block's own data area; whoever builds a
 * block frees it with SE_freeParamBlock. Globals are kept by name with the type they were first
 * given, and the compiler must know them before it loads an event that uses them.
 */
#include <cstring>
#include <string>
#include <vector>

#include "script/se/dictionary.h"
#include "script/se_runtime_fixture.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

class SeParamsTest : public SeRuntimeTest {
 protected:
  // A loaded event that declares the parameters of the text.
  const SeEvent* declare(const std::string& declarations) {
    // The file name is the same on each call, and loading an event already loaded answers the same
    // handle, so a test should declare once.
    writeEvent("declared.se", "[PARAMS] " + declarations + "\nwaitFrame\n");
    int32_t h = load("declared");
    EXPECT_GE(h, 0);
    return SE_getEvent(h);
  }
  static bool aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }
};

// One value for each conversion: integer to float, float to integer, entity name to entity, and
// pointers or matching types passed through.
TEST_F(SeParamsTest, ValuesAreConvertedToTheDeclaredTypes) {
  const SeEvent* e = declare("f:f g:f i:i j:i who:e ptr:p none:e");
  int marker = 0;
  std::vector<SeArg> list = {SE_argInt(3),     SE_argFloat(2.5), SE_argFloat(-2.7), SE_argInt(9),
                             SE_argText("door"), SE_argPointer('U', &marker), SE_argText("ghost")};
  SeParamBlock* b = SE_buildParamBlock(e, list.data(), static_cast<int32_t>(list.size()));
  ASSERT_EQ(b->count, 7);
  EXPECT_EQ(b->params[0].type, 'F');
  EXPECT_EQ(b->params[0].value.f, 3.0f) << "an integer for a float is converted";
  EXPECT_EQ(b->params[1].value.f, 2.5f);
  EXPECT_EQ(b->params[2].value.i, -2) << "a float for an integer is truncated";
  EXPECT_EQ(b->params[3].value.i, 9);
  EXPECT_EQ(b->params[4].value.p, entityOf(&g_world.entities[0])) << "an entity given by name";
  EXPECT_EQ(b->params[5].value.p, &marker);
  // No entity is called "ghost", so the parameter is null.
  EXPECT_EQ(b->params[6].value.p, nullptr);
  // Numbers, entities and plain pointers sit in the parameters themselves and take nothing from
  // the data area.
  EXPECT_EQ(b->used, 0);
  SE_freeParamBlock(b);
}

TEST_F(SeParamsTest, EntityParameterGivenAsANameReachesTheEntityThroughTheWorld) {
  g_world.step = 0.4f;
  start("params", {SE_argText("door"), SE_argInt(1), SE_argInt(1)});
  update(3);
  EXPECT_EQ(g_world.entities[0].states, 1u);
}

// Each value here has the wrong type for its parameter. The text "1.5" is not parsed as a float,
// and a vector and a matrix do not stand in for each other.
TEST_F(SeParamsTest, ValuesThatDoNotSuitTheirTypeAreReportedAndZero) {
  const SeEvent* e = declare("f:f s:s v:v m:m i:i");
  float v[3] = {1, 2, 3};
  std::vector<SeArg> list = {SE_argText("1.5"), SE_argInt(4), SE_argPointer('M', v), SE_argPointer('V', v),
                             SE_argPointer('E', v)};
  testing::internal::CaptureStderr();
  SeParamBlock* b = SE_buildParamBlock(e, list.data(), static_cast<int32_t>(list.size()));
  // Named on stderr too, with the event's file.
  const std::string said = testing::internal::GetCapturedStderr();
  // Reports count parameters from 1, so this is params[0].
  EXPECT_NE(said.find("SE ERROR: se/declared.se: parameter 1 is declared 'F' but was given 'S'; it is left empty\n"),
            std::string::npos)
      << said;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b->params[i].value.p, nullptr) << i;
  EXPECT_NE(drawn().find("SE ERROR: Parameter 1 of scripted event '"), std::string::npos) << g_drawn;
  EXPECT_NE(g_drawn.find("is declared 'F' but was given 'S'"), std::string::npos) << g_drawn;
  SE_freeParamBlock(b);
}

TEST_F(SeParamsTest, PointerGivenForAMatrixOrVectorIsRefused) {
  // What a pointer points to is unknown: its bytes are never copied as a
  // matrix or a vector. A pointer still suits a pointer parameter.
  const SeEvent* e = declare("m:m v:v p:p");
  // Aligned and as large as a matrix, so that only the argument's letter 'U' can be the reason for
  // refusing it.
  alignas(16) float bytes[16] = {1, 2, 3};
  std::vector<SeArg> list = {SE_argPointer('U', bytes), SE_argPointer('U', bytes), SE_argPointer('U', bytes)};
  SeParamBlock* b = SE_buildParamBlock(e, list.data(), 3);
  EXPECT_EQ(b->params[0].value.p, nullptr);
  EXPECT_EQ(b->params[1].value.p, nullptr);
  EXPECT_EQ(b->params[2].value.p, bytes);
  EXPECT_EQ(b->used, 0) << "nothing was copied";
  EXPECT_NE(drawn().find("Parameter 1 of scripted event '"), std::string::npos) << g_drawn;
  EXPECT_NE(g_drawn.find("is declared 'M' but was given 'U'"), std::string::npos) << g_drawn;
  EXPECT_NE(g_drawn.find("is declared 'V' but was given 'U'"), std::string::npos) << g_drawn;
  SE_freeParamBlock(b);
}

TEST_F(SeParamsTest, MissingValuesAreZeroAndExtraOnesIgnored) {
  const SeEvent* e = declare("a:i b:s");
  SeArg one = SE_argInt(1);
  SeParamBlock* b = SE_buildParamBlock(e, &one, 1);
  // The count comes from the declaration, not from the one value given, and the missing parameter
  // still gets its declared type.
  EXPECT_EQ(b->count, 2);
  EXPECT_EQ(b->params[0].value.i, 1);
  EXPECT_EQ(b->params[1].type, 'S');
  EXPECT_EQ(b->params[1].value.s, nullptr);
  SE_freeParamBlock(b);
}

TEST_F(SeParamsTest, TextsVectorsAndMatricesAreCopiedIntoTheBlock) {
  const SeEvent* e = declare("s:s v:v m:m t:s");
  char text[] = "abc";
  float v[3] = {1, 2, 3};
  MTX m;
  MTX_translation(4, 5, 6, &m);
  std::vector<SeArg> list = {SE_argText(text), SE_argPointer('V', v), SE_argPointer('M', &m), SE_argText(nullptr)};
  SeParamBlock* b = SE_buildParamBlock(e, list.data(), 4);
  // The sources are changed after the block is built, so the checks below pass only if the block
  // holds copies.
  std::strcpy(text, "xyz");
  v[0] = 0;
  m.m[3][0] = 0;
  EXPECT_STREQ(b->params[0].value.s, "abc");
  EXPECT_EQ(b->params[0].value.s, b->data);
  const float* bv = static_cast<const float*>(b->params[1].value.p);
  // "abc" and its terminator end at 4, and the vector starts at the next multiple of 16.
  EXPECT_EQ(bv, reinterpret_cast<float*>(b->data + 16));
  EXPECT_EQ(bv[0], 1.0f);
  EXPECT_TRUE(aligned16(b->params[2].value.p));
  EXPECT_EQ(static_cast<const MTX*>(b->params[2].value.p)->m[3][0], 4.0f);
  EXPECT_EQ(b->params[3].value.s, nullptr);
  // The vector's 12 bytes end at 28, the matrix is aligned to 32 and its 64 bytes end at 96. The
  // null text takes no room.
  EXPECT_EQ(b->used, 32 + 64);
  SE_freeParamBlock(b);
}

TEST_F(SeParamsTest, SixteenLongTextsAreCutAtTheDataAreaWithAReport) {
  std::string decl;
  for (int i = 0; i < 16; ++i) decl += "p" + std::to_string(i) + ":s ";
  const SeEvent* e = declare(decl);
  std::vector<std::string> texts;
  std::vector<SeArg> list;
  for (int i = 0; i < 16; ++i) texts.push_back(std::string(20, static_cast<char>('a' + i)));
  // The pointers are taken once texts has stopped growing, since a reallocation moves the strings
  // and may move characters stored inside them.
  for (const std::string& t : texts) list.push_back(SE_argText(t.c_str()));
  SeParamBlock* b = SE_buildParamBlock(e, list.data(), 16);
  // Twelve texts of 21 bytes take 252; the thirteenth keeps three characters.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(std::string(b->params[i].value.s), texts[i]) << i;
  // Of the 256 bytes 4 are left, enough for three characters and the terminator.
  EXPECT_EQ(std::string(b->params[12].value.s), "mmm");
  // The area is now full, with no room even for a terminator, so these texts are null rather than
  // empty.
  for (int i = 13; i < 16; ++i) EXPECT_EQ(b->params[i].value.s, nullptr) << i;
  EXPECT_EQ(b->used, SE_PARAM_DATA_BYTES);
  std::string report = drawn();
  EXPECT_NE(report.find("SE ERROR: Parameter 13 of scripted event"), std::string::npos) << report;
  EXPECT_NE(report.find("the text is cut"), std::string::npos) << report;
  EXPECT_NE(report.find("Parameter 16"), std::string::npos) << report;
  SE_freeParamBlock(b);
}

TEST_F(SeParamsTest, MatricesAndVectorsThatDoNotFitStayNull) {
  const SeEvent* e = declare("s:s a:m b:m c:m d:m v:v");
  MTX m;
  MTX_identity(&m);
  float v[3] = {1, 2, 3};
  std::vector<SeArg> list = {SE_argText("x"), SE_argPointer('M', &m), SE_argPointer('M', &m),
                             SE_argPointer('M', &m), SE_argPointer('M', &m), SE_argPointer('V', v)};
  // The text ends at 2, and the matrices take 16 to 80, 80 to 144 and 144 to 208. A fourth would
  // need 208 to 272, past the 256 bytes of the area.
  SeParamBlock* b = SE_buildParamBlock(e, list.data(), 6);
  EXPECT_EQ(b->params[1].value.p, b->data + 16) << "aligned after the text";
  EXPECT_EQ(b->params[3].value.p, b->data + 144);
  EXPECT_EQ(b->params[4].value.p, nullptr) << "the fourth matrix would end at 272";
  EXPECT_NE(b->params[5].value.p, nullptr) << "the vector still fits";
  // A matrix left out uses no room, so the vector takes 208 to 220.
  EXPECT_EQ(b->used, 220);
  EXPECT_NE(drawn().find("the matrix is left out"), std::string::npos) << g_drawn;
  SE_freeParamBlock(b);
}

TEST_F(SeParamsTest, UnknownDeclaredLetterIsFatal) {
  // The record is filled in by hand to put a letter that is no known type straight before
  // SE_buildParamBlock. Its name and types are dictionary offsets, as in a loaded event.
  SeEvent e;
  std::memset(&e, 0, sizeof e);
  e.name = SE_dictAdd("made.se", SE_DICT_AS_GIVEN);
  e.decl.paramCount = 1;
  e.decl.paramTypes = SE_dictAdd("X", SE_DICT_UPPER);
  // The letter is checked even though no value is given for it.
  EXPECT_EXIT(SE_buildParamBlock(&e, nullptr, 0), testing::ExitedWithCode(1), "Unknown argument type 'X'");
}

TEST_F(SeParamsTest, ProcessOwnsItsBlock) {
  char text[] = "hello";
  writeEvent("keep.se", "[PARAMS] t:s\nwaitFrame\nnote %t\n");
  start("keep", {SE_argText(text)});
  // Changed after the start but before the note runs, which waits a frame: the process must read
  // its own copy.
  text[0] = 'j';
  update(2);
  EXPECT_EQ(notes(), Notes{"hello"});
}

using SeGlobalsTest = SeRuntimeTest;

TEST_F(SeGlobalsTest, GlobalsKeepTheirFirstTypeAndValue) {
  SeArg five = SE_argInt(5);
  SeArg half = SE_argFloat(2.5);
  int32_t h = SE_addGlobal("Count", 'i', &five);
  // Adding a known name again, in any letter case, answers the first handle and changes neither
  // type nor value.
  EXPECT_EQ(SE_addGlobal("COUNT", 'F', &half), h);
  EXPECT_EQ(SE_findGlobal("count"), h);
  SeArg out;
  SE_getGlobal("count", &out);
  EXPECT_EQ(out.letter, 'I');
  EXPECT_EQ(out.v.i, 5);
  SE_setGlobal("count", &half);
  SE_getGlobal("count", &out);
  // The global stays an integer, so 2.5 is converted and truncated to 2.
  EXPECT_EQ(out.v.i, 2) << "set by its own type";
}

TEST_F(SeGlobalsTest, ValuesBySetAndGet) {
  char text[] = "words";
  SeArg textArg = SE_argText(text);
  SeArg one = SE_argInt(1);
  SE_addGlobal("title", 'S', nullptr);
  // The starting value is converted too: the integer 1 becomes 1.0.
  SE_addGlobal("ratio", 'f', &one);
  SeArg out;
  SE_getGlobal("title", &out);
  EXPECT_EQ(out.letter, 'S');
  EXPECT_EQ(out.v.s, nullptr) << "a text global without text";
  SE_setGlobal("title", &textArg);
  text[0] = 'x';
  SE_getGlobal("title", &out);
  EXPECT_STREQ(out.v.s, "words") << "kept in the dictionary";
  SE_getGlobal("ratio", &out);
  EXPECT_EQ(out.letter, 'F');
  EXPECT_EQ(out.v.f, 1.0f);
  // Setting an unknown name does not create it, and getting it fills the argument with letter 0
  // and a null value.
  SE_setGlobal("nobody", &one);
  SE_getGlobal("nobody", &out);
  EXPECT_EQ(out.letter, 0);
  EXPECT_EQ(out.v.p, nullptr);
  EXPECT_EQ(SE_findGlobal("nobody"), -1);
}

TEST_F(SeGlobalsTest, ClearingForgetsEveryGlobal) {
  SeArg one = SE_argInt(1);
  for (int i = 0; i < 40; ++i) SE_addGlobal(("g" + std::to_string(i)).c_str(), 'I', &one);
  // A handle is a byte offset, so the fortieth global lies 39 records in.
  EXPECT_EQ(SE_findGlobal("g39"), 39 * static_cast<int32_t>(sizeof(SeGlobal)));
  SE_clearGlobals();
  EXPECT_EQ(SE_findGlobal("g0"), -1);
  // After clearing, the table fills from its beginning again.
  EXPECT_EQ(SE_addGlobal("again", 'I', &one), 0);
}

TEST_F(SeGlobalsTest, CompilerFindsGlobalsAddedBeforeTheLoad) {
  writeEvent("uses.se", "note global.later\n");
  load("uses");
  EXPECT_EQ(event("uses")->codeSize, 0) << "unknown at compile time: the line is dropped";
  // The name is looked up when the event is compiled, so the event must go and be loaded again by
  // the start below to see the new global.
  unload("uses");
  SeArg seven = SE_argInt(7);
  SE_addGlobal("later", 'I', &seven);
  start("uses");
  update();
  EXPECT_EQ(notes(), Notes{"7"});
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
