/*
 * Exercises the message registry end to end: declaring messages, adding and removing handlers,
 * sending, queueing, cancelling and shutting down. Small handler functions append what they see to
 * file-level recorders, and a test usually ends by comparing the joined call list with an expected
 * string. An immediate message runs its handlers inside the send, while a deferred one stays
 * queued as a copy until msg_deliverQueued, so tests of deferred messages check the list both
 * before and after that call. The recorders are shared by the tests and emptied in the fixture's
 * set-up. Table-driven parts pair a struct of inputs and expectations with one parameterised test
 * body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "shell/msg/msg.h"
#include "shell/msg_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// What the handlers saw, in call order.
std::vector<std::string> g_calls;
// Filled by record alone, so its entries line up with g_calls only while no other recording
// handler takes part in the test.
std::vector<MsgHandle> g_messages;
// One entry per call of recordArgsAnswerOne; an empty inner vector stands for a handler that was
// given a null argument pointer.
std::vector<std::vector<MsgWord>> g_args;

// The user word holds the address of a tag string stored as an integer, and zero gives "?". A
// handler whose user word holds something else, as the 7 in removeOtherData, must not be run
// through a recorder that calls this.
const char* tagOf(MsgHandlerHandle h) {
  return h->userData ? reinterpret_cast<const char*>(h->userData) : "?";
}

// Records its tag (the handler's user word) and the message handle.
int record(MsgHandle message, MsgHandlerHandle handler, MsgWord*) {
  g_calls.push_back(tagOf(handler));
  g_messages.push_back(message);
  return 0;
}

// Records the message name and its first argument as an integer.
int recordSend(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
  g_calls.push_back(std::string(message->name) + ":" + std::to_string(MSG_argInt(args, 0)));
  return 0;
}

// Records its tag and the argument words (none for a null pointer), answers 1.
int recordArgsAnswerOne(MsgHandle, MsgHandlerHandle handler, MsgWord* args) {
  g_calls.push_back(tagOf(handler));
  g_args.push_back(args ? std::vector<MsgWord>(args, args + 4) : std::vector<MsgWord>());
  return 1;
}

// Records first, while the handler is still registered, then removes the handler that is being
// called. The answer 0 shows that removal is allowed in the middle of a dispatch.
int removeSelf(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  record(message, handler, args);
  EXPECT_EQ(MSG_removeHandle(handler), 0);
  return 0;
}

// The separator is left out while the result is still empty, so {"A", "B"} gives "A B" and an
// empty list gives "". Tests rely on the latter to state that nothing ran.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Handler class by the tag's first letter: F first, L last, others normal.
uint32_t classOf(const char* tag) {
  if (tag[0] == 'F') return MSG_HANDLER_FIRST;
  return tag[0] == 'L' ? MSG_HANDLER_LAST : 0u;
}

// Adds the recorders and the tag convention to the message fixture; the parameterised fixtures
// below build on it.
class MsgTest : public MsgFixture {
 protected:
  void SetUp() override {
    MsgFixture::SetUp();
    // The recorders are globals and outlive a test, so leftovers from an earlier one would show up
    // in the next comparison.
    g_calls.clear();
    g_messages.clear();
    g_args.clear();
  }

  // Registers a handler and hangs the tag on its user word afterwards. Only the pointer is stored,
  // so the tag must outlive the handler; string literals do. The word is set after the
  // registration, so the message must not be sent from another thread in between.
  static MsgHandlerHandle add(const char* tag, const char* message, uint32_t flags,
                              MsgHandlerFn fn = record) {
    MsgHandlerHandle h = MSG_addHandler(fn, message, flags);
    EXPECT_NE(h, nullptr);
    // EXPECT_NE lets the test go on after a failure, so the null case needs its own guard here.
    if (h) h->userData = reinterpret_cast<uintptr_t>(tag);
    return h;
  }

  static std::string calls() { return joined(g_calls); }
};

// Codes fill the signature from the left and a zero ends it, so this one takes a single integer.
const MsgSignature kInt = MSG_SIGNATURE(MSG_PARAM_INT, 0, 0, 0);
// A block argument hands the memory over to the message, which frees it once the copy is finished
// with.
const MsgSignature kBlock = MSG_SIGNATURE(MSG_PARAM_BLOCK, 0, 0, 0);

// ---------------------------------------------------------------------------
// Delivery order of deferred copies.

struct DeferredCase {
  const char* title;
  // Names are exactly two characters with one space between them, because the test cuts the string
  // in steps of three.
  const char* sends;     // message names: N normal, F front, E end
  const char* expected;  // delivery order
};
// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter; without
// it a failing case would be printed as raw bytes. The other case structs do the same.
void PrintTo(const DeferredCase& c, std::ostream* os) { *os << c.title; }

// MsgTest already brings the GoogleTest base class, so the parameter is mixed in through
// WithParamInterface; TestWithParam would add a second Test base.
class DeferredOrderTest : public MsgTest, public ::testing::WithParamInterface<DeferredCase> {};

TEST_P(DeferredOrderTest, DeliversInQueueOrder) {
  static const char* const kNames[] = {"N1", "N2", "N3", "F1", "F2", "E1", "E2"};
  for (const char* name : kNames) {
    // The first letter picks the queue position, and neither F nor E means a normal message.
    uint32_t flags = name[0] == 'F' ? MSG_QUEUE_FRONT : name[0] == 'E' ? MSG_QUEUE_END : 0u;
    ASSERT_NE(MSG_declare(name, nullptr, kInt, flags), nullptr);
    // The name doubles as the tag, so the recorded call list reads as the list of delivered
    // messages.
    add(name, name, 0);
  }
  std::string sends = GetParam().sends;
  // For "N1 N2 N3" the start takes the values 0, 3 and 6, and each cut of two characters yields
  // one name.
  for (size_t at = 0; at < sends.size(); at += 3) {
    std::string name = sends.substr(at, 2);
    for (const char* n : kNames)
      if (name == n) {
        EXPECT_EQ(MSG_send(n, 1), 0);
      }
  }
  EXPECT_EQ(calls(), "");  // nothing before the delivery
  EXPECT_EQ(msg_deliverQueued(), 0);
  EXPECT_EQ(calls(), GetParam().expected);
  g_calls.clear();
  // A second delivery must find the queue empty, which shows that a delivered copy is not kept.
  EXPECT_EQ(msg_deliverQueued(), 0);
  EXPECT_EQ(calls(), "");
}

// Fronts go ahead of everything, normals go directly behind the fronts, and ends go to the back.
// In "N1 F1 N2" the queue grows from N1 to F1 N1, and then N2 slips in behind F1 and ahead of the
// older N1, giving F1 N2 N1.
INSTANTIATE_TEST_SUITE_P(
    Msg, DeferredOrderTest,
    ::testing::Values(DeferredCase{"NormalNewestFirst", "N1 N2 N3", "N3 N2 N1"},
                      DeferredCase{"FrontNormalEnd", "F1 N1 E1", "F1 N1 E1"},
                      DeferredCase{"FrontsNewestFirst", "F1 F2", "F2 F1"},
                      DeferredCase{"EndsOldestFirst", "E1 E2", "E1 E2"},
                      DeferredCase{"NormalBeforeEnd", "N1 E1 N2", "N2 N1 E1"},
                      DeferredCase{"NormalBehindFronts", "F1 N1 N2 E1", "F1 N2 N1 E1"},
                      DeferredCase{"FrontOvertakesNormal", "N1 F1 N2", "F1 N2 N1"},
                      DeferredCase{"EndFirstSent", "E1 F1 N1", "F1 N1 E1"}),
    [](const ::testing::TestParamInfo<DeferredCase>& info) { return std::string(info.param.title); });

TEST_F(MsgTest, SameMessageTwiceKeepsEachCopysArguments) {
  ASSERT_NE(MSG_declare("TWICE", nullptr, kInt, 0), nullptr);
  add("T", "TWICE", 0, recordSend);
  MSG_send("TWICE", 1);
  MSG_send("TWICE", 2);
  msg_deliverQueued();
  // The normal queue position puts the newer copy first, so 2 comes before 1; equal numbers would
  // mean that the copies shared their argument words.
  EXPECT_EQ(calls(), "TWICE:2 TWICE:1");
}

// ---------------------------------------------------------------------------
// Handler order within one message.

struct HandlerCase {
  const char* title;
  // The operations are carried out from left to right before the single send, so they describe how
  // the handler list is built.
  std::vector<const char*> ops;  // "+X" adds handler X, "-X" removes it; F first, L last class
  const char* expected;
};
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.title; }

class HandlerOrderTest : public MsgTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerOrderTest, RunsInClassOrder) {
  // Immediate, so the send below walks the handler list at once and no delivery is needed.
  ASSERT_NE(MSG_declare("ORDER", nullptr, 0, MSG_IMMEDIATE), nullptr);
  // Remembers the handle for each tag so that a "-X" can find it. A removed entry stays in this
  // list, so a case should take the same tag out only once: a second "-H1" would also try the old
  // handle.
  std::vector<std::pair<std::string, MsgHandlerHandle>> added;
  for (const char* op : GetParam().ops) {
    // Points past the sign into the same literal, so "+H1" gives "H1" without a copy, and the text
    // lives long enough to serve as the tag.
    const char* tag = op + 1;
    if (op[0] == '+') {
      added.emplace_back(tag, add(tag, "ORDER", classOf(tag)));
    } else {
      for (auto& [name, handle] : added)
        if (name == tag) {
          EXPECT_EQ(MSG_removeHandle(handle), 0);
        }
    }
  }
  EXPECT_EQ(MSG_send("ORDER"), 0);
  EXPECT_EQ(calls(), GetParam().expected);
}

// A new normal handler goes behind the leading handler if that one is a first or a normal one.
// With H1, H2, H3 the list becomes H1, then H1 H2, then H1 H3 H2. Removing H1 leaves H3 H2, and
// the H1 added again lands second: H3 H1 H2. A last-class handler at the head does not hold its
// place, so L1 followed by H1 runs as H1 L1.
INSTANTIATE_TEST_SUITE_P(
    Msg, HandlerOrderTest,
    ::testing::Values(HandlerCase{"FirstNormalStaysFirst", {"+H1", "+H2", "+H3"}, "H1 H3 H2"},
                      HandlerCase{"FirstClassAhead", {"+H1", "+H2", "+H3", "+F1"}, "F1 H1 H3 H2"},
                      HandlerCase{"LastClassAfterNormal", {"+L1", "+H1"}, "H1 L1"},
                      HandlerCase{"RemoveFirstNormalAndAddAgain",
                                  {"+H1", "+H2", "+H3", "-H1", "+H1"},
                                  "H3 H1 H2"},
                      HandlerCase{"NormalBehindLeadingFirst", {"+F1", "+H1", "+H2"}, "F1 H2 H1"},
                      HandlerCase{"FirstsNewestFirstLastsOldestFirst", {"+F1", "+F2", "+L1", "+L2"},
                                  "F2 F1 L1 L2"},
                      HandlerCase{"Mixed", {"+H1", "+L1", "+F1", "+H2"}, "F1 H2 H1 L1"},
                      HandlerCase{"RemovedNotCalled", {"+H1", "+H2", "-H2", "+H3"}, "H1 H3"}),
    [](const ::testing::TestParamInfo<HandlerCase>& info) { return std::string(info.param.title); });

TEST_F(MsgTest, ParentsReceiveChildrenWithTheChildsHandle) {
  MsgHandle parent = MSG_declare("P", nullptr, 0, MSG_IMMEDIATE);
  MsgHandle child = MSG_declare("C", "P", 0, MSG_IMMEDIATE);
  MsgHandle grandchild = MSG_declare("G", "C", 0, MSG_IMMEDIATE);
  // All three handles are dereferenced or compared below, so the test stops here if a declaration
  // failed.
  ASSERT_TRUE(parent && child && grandchild);
  EXPECT_STREQ(child->parentName, "P");
  EXPECT_NE(grandchild->parent, nullptr);
  EXPECT_EQ(parent->parent, nullptr);
  // The tag's first letter names the message and its second the class, hence the classOf(tag + 1).
  // Message "G" gets no handlers of its own, so whatever runs for it comes from its ancestors.
  for (const char* tag : {"pF", "pN", "pL", "cF", "cN", "cL"})
    add(tag, tag[0] == 'p' ? "P" : "C", classOf(tag + 1));

  MSG_send("G");
  // Classes are merged across the whole chain: the first-class handlers of child and then parent,
  // then the normal ones, then the last ones. Going through "C" completely and then "P" would give
  // cF cN cL pF pN pL instead.
  EXPECT_EQ(calls(), "cF pF cN pN cL pL");
  // Handlers get the handle of the message that was sent, not the one they were added to, so a
  // parent's handler can tell the children apart.
  for (MsgHandle m : g_messages) EXPECT_EQ(m, grandchild);

  g_calls.clear();
  g_messages.clear();
  // Sending goes up the chain only: the handlers of "C" must not run for its parent.
  MSG_send("P");
  EXPECT_EQ(calls(), "pF pN pL");
  for (MsgHandle m : g_messages) EXPECT_EQ(m, parent);
}

// ---------------------------------------------------------------------------
// Declaring.

TEST_F(MsgTest, SendingAnUnknownNameDeclaresItImmediate) {
  EXPECT_EQ(MSG_find("AUTO"), nullptr);
  // The send succeeds and still leaves an error code behind, so the last error alone does not tell
  // whether a send failed.
  EXPECT_EQ(MSG_send("AUTO", 5), 0);
  EXPECT_EQ(MSG_getLastError(), MSG_ERR_NO_MESSAGE);
  MsgHandle h = MSG_find("AUTO");
  ASSERT_NE(h, nullptr);
  // A message declared by a send has no parameters, whatever was passed, so the 5 is not turned
  // into a signature.
  EXPECT_EQ(MSG_getParamCount(h), 0);
  EXPECT_EQ(h->parent, nullptr);
  add("A", "AUTO", 0);
  EXPECT_EQ(MSG_send("AUTO"), 0);
  EXPECT_EQ(calls(), "A");  // immediate: ran inside the send
}

TEST_F(MsgTest, DeclaringAfterHandlersWereAddedKeepsThem) {
  add("H1", "LATE", 0, recordSend);  // declares "LATE" automatically
  MsgHandle before = MSG_find("LATE");
  ASSERT_NE(before, nullptr);
  MsgHandle declared = MSG_declare("LATE", nullptr, kInt, 0);
  // Declaring fills in the entry that was made automatically instead of replacing it. The handle
  // therefore stays good and the handler added before is still attached when 42 is delivered.
  EXPECT_EQ(declared, before);
  EXPECT_EQ(MSG_getParamCount(declared), 1);
  EXPECT_EQ(MSG_getParamType(declared, 0), MSG_PARAM_INT);
  EXPECT_EQ(MSG_send("LATE", 42), 0);
  EXPECT_EQ(calls(), "");  // now deferred
  msg_deliverQueued();
  EXPECT_EQ(calls(), "LATE:42");
}

TEST_F(MsgTest, DeclaringTakesTheCallersTextOver) {
  char autoName[] = "OWNED";
  MSG_send(autoName);
  static const char kName[] = "OWNED";
  // An automatically declared message keeps pointing at the sender's text. This explicit
  // declaration must switch the entry to kName, because the local buffer is overwritten below.
  MsgHandle h = MSG_declare(kName, nullptr, 0, MSG_IMMEDIATE);
  ASSERT_NE(h, nullptr);
  // Compares addresses, not text: the registry has to hold this very pointer.
  EXPECT_EQ(h->name, kName);
  // Five bytes replace the letters and leave the terminator, so an entry still using the old
  // buffer would now be called "xxxxx" and the lookup would fail.
  std::memset(autoName, 'x', 5);  // the first text may go now
  EXPECT_EQ(MSG_find("OWNED"), h);
}

TEST_F(MsgTest, ParamTypesAndCounts) {
  MsgHandle h = MSG_declare("SIG", nullptr, MSG_SIGNATURE(1, 2, 3, 4), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MSG_getParamCount(h), 4);
  // Position i was given code i + 1, so a getter that is off by one or reads the codes in reverse
  // is caught.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(MSG_getParamType(h, i), i + 1);
  // Past the last of the four positions, and for a null handle, the answer is 0, the same as for a
  // parameter that was not declared.
  EXPECT_EQ(MSG_getParamType(h, 4), 0);
  EXPECT_EQ(MSG_getParamType(nullptr, 0), 0);
  EXPECT_EQ(MSG_getParamCount(MSG_declare("NONE", nullptr, 0, 0)), 0);
}

TEST_F(MsgTest, UserIdAndScriptFormatStartCleared) {
  MsgHandle h = MSG_declare("IDS", nullptr, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->userId, 0);
  EXPECT_EQ(h->scriptFormat, nullptr);
  h->userId = 9;
  h->scriptFormat = "=ei";
  // The value was written through the handle and is read back through a lookup, so both must reach
  // the same entry.
  EXPECT_EQ(MSG_find("IDS")->userId, 9);
}

// Failures answer null or 1 and leave their code in the last error.
struct ErrorCase {
  const char* title;
  // Some actions also check side conditions and fold them into the answer, so a 0 can mean that
  // either the refusal or its side condition was missing.
  int (*action)();  // 1 when the operation failed
  int expectedError;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.title; }

int declareTwice() {
  MSG_declare("TWICE", nullptr, 0, 0);
  // The first declaration was explicit, so the second is refused; only an entry made automatically
  // can be declared afterwards.
  return MSG_declare("TWICE", nullptr, 0, 0) == nullptr;
}
int declareWithMissingParent() {
  // Null reports the missing parent, although the message itself now exists, so the caller has to
  // look it up to get its handle.
  int failed = MSG_declare("ORPHAN", "NO_SUCH_PARENT", 0, 0) == nullptr;
  MsgHandle h = MSG_find("ORPHAN");  // declared all the same, without a parent
  return failed && h && !h->parent && !h->parentName;
}
int removeFromUnknownMessage() { return MSG_removeHandler(record, "NOBODY"); }
int removeHandlerNeverAdded() {
  MSG_declare("EMPTY", nullptr, 0, 0);
  return MSG_removeHandler(record, "EMPTY");
}
int removeHandleTwice() {
  MsgHandlerHandle h = MSG_addHandler(record, "TWO", 0);
  // The && fixes the order: the first removal has to succeed before the second is tried. The
  // removed node is not freed until msg_freeRemoved, so the handle still points at a node when it
  // is used again.
  return MSG_removeHandle(h) == 0 && MSG_removeHandle(h) == 1;
}
int removeOtherData() {
  MsgHandlerHandle h = MSG_addHandler(record, "DATA", 0);
  h->userData = 7;
  // The function matches but the user word is 7, not 8; both must match for a handler to be
  // removed.
  return MSG_removeHandlerData(record, 8, "DATA");
}
int undeclareUnknown() { return MSG_undeclare("NEVER"); }
int badSignature() {
  // Codes 1, 0, 2, 0 leave the second position empty with a used one behind it, which makes the
  // signature unusable.
  MSG_declare("BAD", nullptr, MSG_SIGNATURE(1, 0, 2, 0), MSG_IMMEDIATE);  // a gap
  MSG_addHandler(record, "BAD", 0);
  // Declaring and adding a handler go through, and the refusal comes at the send: it answers 1 and
  // the handler is not run.
  return MSG_send("BAD", 1, 2, 3) == 1 && g_calls.empty();
}
int codeOutOfRange() {
  // One above the highest code in use, the 4 of a block.
  MSG_declare("BAD5", nullptr, MSG_SIGNATURE(5, 0, 0, 0), MSG_IMMEDIATE);
  MSG_addHandler(record, "BAD5", 0);
  return MSG_send("BAD5", 1) == 1 && g_calls.empty();
}
int parentCycle() {
  MSG_addHandler(record, "A", 0);                  // "A" declared automatically
  MSG_declare("B", "A", 0, MSG_IMMEDIATE);
  // "B" already hangs under "A", so putting "A" under "B" would close a loop that a walk up the
  // parents could not leave. Sending "B" afterwards shows that the refused call changed no link,
  // and this successful send must leave the error code in place for the caller's check.
  return MSG_declare("A", "B", 0, MSG_IMMEDIATE) == nullptr && MSG_send("B") == 0;
}

class MsgErrorTest : public MsgTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(MsgErrorTest, RecordsTheCode) {
  EXPECT_EQ(GetParam().action(), 1);
  EXPECT_EQ(MSG_getLastError(), GetParam().expectedError);
}

INSTANTIATE_TEST_SUITE_P(
    Msg, MsgErrorTest,
    ::testing::Values(ErrorCase{"DeclareTwice", declareTwice, MSG_ERR_DECLARED},
                      ErrorCase{"MissingParent", declareWithMissingParent, MSG_ERR_NO_PARENT},
                      ErrorCase{"RemoveFromUnknownMessage", removeFromUnknownMessage, MSG_ERR_NO_MESSAGE},
                      ErrorCase{"RemoveHandlerNeverAdded", removeHandlerNeverAdded, MSG_ERR_NO_HANDLER},
                      ErrorCase{"RemoveHandleTwice", removeHandleTwice, MSG_ERR_NO_HANDLER},
                      ErrorCase{"RemoveWithOtherUserData", removeOtherData, MSG_ERR_NO_HANDLER},
                      ErrorCase{"UndeclareUnknown", undeclareUnknown, MSG_ERR_NO_MESSAGE},
                      ErrorCase{"SignatureWithGap", badSignature, MSG_ERR_BAD_SIGNATURE},
                      ErrorCase{"CodeOutOfRange", codeOutOfRange, MSG_ERR_BAD_SIGNATURE},
                      ErrorCase{"ParentCycle", parentCycle, MSG_ERR_NO_PARENT}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.title); });

TEST_F(MsgTest, NullFunctionIsRefusedWithoutAnError) {
  // Plants a known error code first. The refused null function must leave it as it is, which tells
  // a silent refusal from one that records its own code.
  MSG_send("X");  // error 3
  MSG_declare("OK", nullptr, 0, 0);
  EXPECT_EQ(MSG_addHandler(nullptr, "OK", 0), nullptr);
  EXPECT_EQ(MSG_getLastError(), MSG_ERR_NO_MESSAGE);
}

TEST_F(MsgTest, RemoveByFunctionAndByUserData) {
  MSG_declare("RM", nullptr, 0, MSG_IMMEDIATE);
  add("A", "RM", 0);
  add("B", "RM", 0)->userData = reinterpret_cast<uintptr_t>("B");
  // Has another function than the two before it and lands second, so the list is A, C, B until it
  // is removed.
  MsgHandlerHandle c = add("C", "RM", 0, recordArgsAnswerOne);
  // Asks for record together with C's user word. No handler has both, so nothing is removed even
  // though each half matches some handler.
  EXPECT_EQ(MSG_removeHandlerData(record, reinterpret_cast<uintptr_t>(tagOf(c)), "RM"), 1);  // C has another fn
  EXPECT_EQ(MSG_removeHandler(recordArgsAnswerOne, "RM"), 0);
  EXPECT_EQ(MSG_send("RM"), 0);
  EXPECT_EQ(calls(), "A B");
  g_calls.clear();
  // The first match in list order goes: list is A, B.
  EXPECT_EQ(MSG_removeHandler(record, "RM"), 0);
  MSG_send("RM");
  EXPECT_EQ(calls(), "B");
}

TEST_F(MsgTest, UndeclareDropsHandlersAndChildLinks) {
  MSG_declare("PARENT", nullptr, 0, MSG_IMMEDIATE);
  MSG_declare("CHILD", "PARENT", 0, MSG_IMMEDIATE);
  add("p", "PARENT", 0);
  add("c", "CHILD", 0);
  EXPECT_EQ(MSG_undeclare("PARENT"), 0);
  EXPECT_EQ(MSG_find("PARENT"), nullptr);
  // The child loses its parent's name along with the link, so the send below must neither reach
  // "p" nor follow a message that is gone.
  EXPECT_EQ(MSG_find("CHILD")->parentName, nullptr);
  MSG_send("CHILD");
  EXPECT_EQ(calls(), "c");
  // Sending the old name declares a fresh message without handlers.
  g_calls.clear();
  // The answer is 0 because the unknown name is declared again on the spot; the old handler "p"
  // must not come back with it.
  EXPECT_EQ(MSG_send("PARENT"), 0);
  EXPECT_EQ(calls(), "");
  EXPECT_NE(MSG_find("PARENT"), nullptr);
  msg_freeRemoved();
}

TEST_F(MsgTest, UndeclaredMessageIsDroppedFromTheQueue) {
  MSG_declare("GONE", nullptr, kInt, 0);
  MSG_declare("STAYS", nullptr, kInt, 0);
  add("g", "GONE", 0);
  add("s", "STAYS", 0);
  MSG_send("GONE", 1);
  MSG_send("STAYS", 2);
  // The copy of "GONE" is already waiting at this point. Undeclaring has to take it out of the
  // coming delivery without disturbing the copy of "STAYS".
  EXPECT_EQ(MSG_undeclare("GONE"), 0);
  msg_deliverQueued();
  EXPECT_EQ(calls(), "s");
}

// ---------------------------------------------------------------------------
// Call forms and arguments.

struct FormCase {
  const char* title;
  uint32_t flags;
  int expectedResult;  // the handler answers 1
  bool getsArgs;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.title; }

class CallFormTest : public MsgTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(CallFormTest, ResultCountsOnlyForSpreadForm) {
  MSG_declare("FORM", nullptr, MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_POINTER, 0, 0), MSG_IMMEDIATE);
  add("h", "FORM", GetParam().flags, recordArgsAnswerOne);
  int x = 0;
  // The handler answers 1 in every case, so a 0 here means that its answer was ignored, not that
  // it did not run; the size check below proves that it did.
  EXPECT_EQ(MSG_send("FORM", 12, &x), GetParam().expectedResult);
  ASSERT_EQ(g_args.size(), 1u);
  if (GetParam().getsArgs) {
    ASSERT_EQ(g_args[0].size(), 4u);
    EXPECT_EQ(MSG_argInt(g_args[0].data(), 0), 12);
    EXPECT_EQ(MSG_argPtr(g_args[0].data(), 1), &x);
  } else {
    EXPECT_TRUE(g_args[0].empty());
  }
}

// With both form bits set, the handler gets a null argument pointer, so the no-arguments form is
// decided first. The last case sets two further bits, and the handler must still count as a spread
// one with its result used.
INSTANTIATE_TEST_SUITE_P(Msg, CallFormTest,
                         ::testing::Values(FormCase{"Spread", 0, 1, true},
                                           FormCase{"NoArguments", MSG_HANDLER_NO_ARGS, 0, false},
                                           FormCase{"Raw", MSG_HANDLER_RAW, 0, true},
                                           FormCase{"NoArgumentsWinsOverRaw",
                                                    MSG_HANDLER_NO_ARGS | MSG_HANDLER_RAW, 0, false},
                                           FormCase{"OtherBitsIgnored", 0x1 | 0x4, 1, true}),
                         [](const ::testing::TestParamInfo<FormCase>& info) {
                           return std::string(info.param.title);
                         });

TEST_F(MsgTest, ResultIsTheOrOfTheHandlers) {
  MSG_declare("OR", nullptr, 0, MSG_IMMEDIATE);
  EXPECT_EQ(MSG_send("OR"), 0);  // no handlers
  add("a", "OR", 0);
  EXPECT_EQ(MSG_send("OR"), 0);
  add("b", "OR", 0, recordArgsAnswerOne);
  // Handler "a" still answers 0, and its answer must not hide the 1 of "b".
  EXPECT_EQ(MSG_send("OR"), 1);
}

TEST_F(MsgTest, RawFormIsCalledDespiteABadSignature) {
  // Code 7 is out of range and would stop a handler in the spread form, as the bad-signature cases
  // show. A raw handler takes the argument words as they are, so it still runs.
  MSG_declare("BADRAW", nullptr, MSG_SIGNATURE(7, 0, 0, 0), MSG_IMMEDIATE);
  add("raw", "BADRAW", MSG_HANDLER_RAW, recordArgsAnswerOne);
  EXPECT_EQ(MSG_send("BADRAW"), 0);
  EXPECT_EQ(calls(), "raw");
}

// Arguments are converted to the words their codes ask for.
struct ArgCase {
  const char* title;
  MsgSignature signature;
  int (*send)();
  // All four words are compared, including those that the signature does not cover.
  MsgWord expected[4];
};
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.title; }

// Only its address matters; the value is not read.
int x_target;
int sendTyped() { return MSG_send("ARGS", 7, 2.5, &x_target, -3); }
int sendCrossed() { return MSG_send("ARGS", 2.75, 3, -1, 0.5f); }
int sendFewer() { return MSG_send("ARGS", 9); }
int sendWords() {
  // Ready-made words bypass the conversion that MSG_send applies. The plain 77 has to arrive
  // unchanged.
  const MsgWord words[4] = {MSG_intWord(-5), MSG_floatWord(1.5f), MSG_ptrWord(&x_target), 77};
  return MSG_sendArgs("ARGS", words);
}
// Passes the address of sendWords as data without calling it; the null pointer after it must
// become a zero word.
int sendFunction() { return MSG_send("ARGS", sendWords, nullptr); }

class ArgumentTest : public MsgTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentTest, WordsFollowTheSignature) {
  MSG_declare("ARGS", nullptr, GetParam().signature, MSG_IMMEDIATE);
  // The raw form hands over the four words as stored. It also explains the 0 expected from the
  // send, although the recorder answers 1.
  add("raw", "ARGS", MSG_HANDLER_RAW, recordArgsAnswerOne);
  EXPECT_EQ(GetParam().send(), 0);
  ASSERT_EQ(g_args.size(), 1u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_args[0][i], GetParam().expected[i]) << "word " << i;
}

const MsgSignature kIFPI = MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_FLOAT, MSG_PARAM_POINTER, MSG_PARAM_INT);
// Differs from kIFPI in the last position only, so that sendCrossed can pass a float there.
const MsgSignature kIFPF = MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_FLOAT, MSG_PARAM_POINTER, MSG_PARAM_FLOAT);

// Missing arguments become zero words, and surplus ones are dropped: with kInt, sendTyped passes
// 7, 2.5, a pointer and -3, but only the 7 arrives and the other three words are 0.
INSTANTIATE_TEST_SUITE_P(
    Msg, ArgumentTest,
    ::testing::Values(
        ArgCase{"AsGiven", kIFPI, sendTyped,
                {MSG_intWord(7), MSG_floatWord(2.5f), MSG_ptrWord(&x_target), MSG_intWord(-3)}},
        // A float to an integer truncates, an integer to a float converts, -1
        // to a pointer is the all-ones pointer.
        ArgCase{"Converted", kIFPF, sendCrossed,
                {MSG_intWord(2), MSG_floatWord(3.0f), ~static_cast<MsgWord>(0), MSG_floatWord(0.5f)}},
        ArgCase{"FewerThanTheSignature", kIFPI, sendFewer, {MSG_intWord(9), 0, 0, 0}},
        ArgCase{"BeyondTheSignature", kInt, sendTyped, {MSG_intWord(7), 0, 0, 0}},
        ArgCase{"WordsInPlace", kIFPI, sendWords,
                {MSG_intWord(-5), MSG_floatWord(1.5f), MSG_ptrWord(&x_target), 77}},
        ArgCase{"FunctionPointer", MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), sendFunction,
                {reinterpret_cast<MsgWord>(sendWords), 0, 0, 0}}),
    [](const ::testing::TestParamInfo<ArgCase>& info) { return std::string(info.param.title); });

TEST_F(MsgTest, WordHelpersRoundTrip) {
  // The smallest int is spelled as a subtraction because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  MsgWord w[4] = {MSG_intWord(-2147483647 - 1), MSG_floatWord(-0.25f), MSG_ptrWord(&x_target), MSG_intWord(5)};
  EXPECT_EQ(MSG_argInt(w, 0), -2147483647 - 1);
  EXPECT_EQ(MSG_argFloat(w, 1), -0.25f);
  EXPECT_EQ(MSG_argPtr(w, 2), &x_target);
  // With 64-bit words, a zero-extended value would read back as 2147483648 here, so this checks
  // the upper half, which MSG_argInt does not show.
  EXPECT_EQ(static_cast<intptr_t>(w[0]), -2147483647 - 1);  // sign-extended
}

// ---------------------------------------------------------------------------
// Allocated blocks (code 4) are freed after delivery.

enum BlockPath { IMMEDIATE, DELIVERED, CANCELLED, UNDECLARED, SHUT_DOWN };

struct BlockCase {
  const char* title;
  // Names the way by which the copy ends; the test switches on it after the send.
  BlockPath path;
  bool handlerRuns;
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.title; }

// Stays 0 if readBlock did not run, which is why the block carries a value other than 0.
int g_blockSeen;

// Reads the block during the call, the only time it is sure to exist, since it is freed
// afterwards. It does not check for null, so it must not be attached to a message sent with a null
// block.
int readBlock(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_blockSeen = *static_cast<int*>(MSG_argPtr(args, 0));
  return 0;
}

class BlockTest : public MsgTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTest, BlockIsFreedOnce) {
  const BlockCase& c = GetParam();
  MSG_declare("BLOCK", nullptr, kBlock, c.path == IMMEDIATE ? MSG_IMMEDIATE : 0u);
  MSG_addHandler(readBlock, "BLOCK", 0);
  g_blockSeen = 0;
  // Taken after declaring and adding the handler, so whatever those two use is already counted and
  // only the block below can move the number.
  uint32_t before = usedBlocks();
  int* block = static_cast<int*>(MEM_alloc(sizeof(int), 0));
  ASSERT_NE(block, nullptr);
  *block = 1234;
  EXPECT_EQ(MSG_send("BLOCK", block), 0);
  if (c.path != IMMEDIATE) {
    EXPECT_EQ(usedBlocks(), before + 1);  // waits with its copy
  }
  switch (c.path) {
    case IMMEDIATE:
      break;
    case DELIVERED:
      msg_deliverQueued();
      break;
    case CANCELLED:
      // Cancelling only marks the waiting copy; its block is still in use until the next delivery
      // passes over it.
      MSG_makeImmediate("BLOCK");
      EXPECT_EQ(usedBlocks(), before + 1);  // freed by the delivery that skips it
      msg_deliverQueued();
      break;
    case UNDECLARED:
      MSG_undeclare("BLOCK");
      msg_deliverQueued();
      break;
    case SHUT_DOWN:
      // No delivery follows, so the shutdown itself has to free the blocks of copies still
      // waiting.
      MSG_shutdown();
      break;
  }
  EXPECT_EQ(g_blockSeen, c.handlerRuns ? 1234 : 0);
  EXPECT_EQ(usedBlocks(), before);
}

INSTANTIATE_TEST_SUITE_P(Msg, BlockTest,
                         ::testing::Values(BlockCase{"Immediate", IMMEDIATE, true},
                                           BlockCase{"Delivered", DELIVERED, true},
                                           BlockCase{"CancelledByMakeImmediate", CANCELLED, false},
                                           BlockCase{"MessageUndeclared", UNDECLARED, false},
                                           BlockCase{"RegistryShutDown", SHUT_DOWN, false}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                           return std::string(info.param.title);
                         });

// Covers both ways to the clean-up, inside the send and in the delivery. No handlers are added, so
// the clean-up is all that deals with the null.
TEST_F(MsgTest, NullBlockIsNotFreed) {
  MSG_declare("NULLBLOCK", nullptr, kBlock, MSG_IMMEDIATE);
  EXPECT_EQ(MSG_send("NULLBLOCK", nullptr), 0);
  MSG_declare("NULLQUEUED", nullptr, kBlock, 0);
  EXPECT_EQ(MSG_send("NULLQUEUED", nullptr), 0);
  EXPECT_EQ(msg_deliverQueued(), 0);
}

// ---------------------------------------------------------------------------
// Cancelling waiting copies.

TEST_F(MsgTest, MakeImmediateDropsWaitingCopiesUntilTheNextDelivery) {
  MSG_declare("FMESS", nullptr, kInt, 0);
  MSG_declare("OTHER", nullptr, kInt, 0);
  add("f", "FMESS", 0, recordSend);
  add("o", "OTHER", 0, recordSend);
  MSG_send("FMESS", 1);
  MSG_send("OTHER", 2);
  MSG_makeImmediate("fmess");  // names compare ignoring case
  EXPECT_EQ(MSG_send("FMESS", 3), 0);
  EXPECT_EQ(calls(), "FMESS:3");  // delivered at once until the delivery
  g_calls.clear();
  msg_deliverQueued();
  EXPECT_EQ(calls(), "OTHER:2");  // the waiting copy was dropped
  g_calls.clear();
  MSG_send("FMESS", 4);
  EXPECT_EQ(calls(), "");  // deferred again, as declared
  msg_deliverQueued();
  EXPECT_EQ(calls(), "FMESS:4");
}

TEST_F(MsgTest, MakeImmediateWithNothingWaitingChangesNothing) {
  MSG_declare("QUIET", nullptr, kInt, 0);
  add("q", "QUIET", 0, recordSend);
  // With no copy to cancel, the message must not switch to immediate; otherwise the send below
  // would run the handler at once.
  MSG_makeImmediate("QUIET");
  MSG_send("QUIET", 1);
  EXPECT_EQ(calls(), "");
  msg_deliverQueued();
  EXPECT_EQ(calls(), "QUIET:1");
}

// A deferred handler cancels copies that the same delivery has not reached.
int cancelLater(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  recordSend(message, handler, args);
  // Runs while the delivery is under way, so the copy of "LATER" belongs to that same delivery and
  // has not been reached yet.
  MSG_makeImmediate("LATER");
  return 0;
}

TEST_F(MsgTest, MakeImmediateReachesCopiesOfTheRunningDelivery) {
  // The front position brings this message ahead of "LATER" even though it is sent second. Without
  // it the copy to be cancelled would already have run.
  MSG_declare("FIRSTUP", nullptr, kInt, MSG_QUEUE_FRONT);
  MSG_declare("LATER", nullptr, kInt, 0);
  MSG_addHandler(cancelLater, "FIRSTUP", 0);
  add("l", "LATER", 0, recordSend);
  MSG_send("LATER", 1);
  MSG_send("FIRSTUP", 2);
  msg_deliverQueued();
  EXPECT_EQ(calls(), "FIRSTUP:2");
}

// Records the message name; g_named is the memory the tests release.
int g_named = 0;
// Sorts a copy of the calls, for tests that care which messages ran but not in what order.
std::string joinedSorted() {
  std::vector<std::string> v = g_calls;
  std::sort(v.begin(), v.end());
  return joined(v);
}
// Uses the message's name instead of a tag, so handlers added directly with MSG_addHandler need no
// user word.
int recordNamed(MsgHandle message, MsgHandlerHandle, MsgWord*) {
  g_calls.push_back(message->name);
  return 0;
}

TEST_F(MsgTest, CancelNamingDropsOnlyCopiesThatPointAtTheMemory) {
  // Together the two signatures put a pointer in the first and in the second position, so the
  // search has to look at more than the first argument.
  const MsgSignature kPtrBlock = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_BLOCK, 0, 0);
  const MsgSignature kIntPtr = MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_POINTER, 0, 0);
  MSG_declare("HIT", nullptr, kPtrBlock, 0);
  MSG_declare("INFO", nullptr, kIntPtr, 0);
  for (const char* name : {"HIT", "INFO"}) MSG_addHandler(recordNamed, name, 0);
  int other = 0;
  uint32_t before = usedBlocks();
  void* block = MEM_alloc(16, 0);
  ASSERT_NE(block, nullptr);
  MSG_send("HIT", &g_named, block);  // names it first: cancelled, block freed
  MSG_send("INFO", 7, &g_named);     // names it second: cancelled
  MSG_send("HIT", &other, nullptr);  // another pointer: kept
  MSG_send("INFO", 1, &other);
  // The count is the number of copies cancelled by this call: the first "HIT" and the first
  // "INFO".
  EXPECT_EQ(MSG_cancelNaming(&g_named), 2);
  EXPECT_EQ(MSG_cancelNaming(&g_named), 0);  // already cancelled
  EXPECT_EQ(MSG_cancelNaming(nullptr), 0);
  msg_deliverQueued();
  EXPECT_EQ(joinedSorted(), "HIT INFO");
  // The block sent with the cancelled "HIT" must be freed by now, though no handler received it.
  EXPECT_EQ(usedBlocks(), before);
  // The messages stay deferred.
  g_calls.clear();
  // Unlike MSG_makeImmediate, this cancelling leaves the way of sending alone, so a new copy that
  // names the same memory waits and is delivered normally.
  MSG_send("INFO", 2, &g_named);
  EXPECT_EQ(calls(), "");
  msg_deliverQueued();
  EXPECT_EQ(calls(), "INFO");
}

TEST_F(MsgTest, CancelNamingLeavesABlockThatHoldsTheSameAddress) {
  // A block argument is the message's own memory, never what was released.
  const MsgSignature kBlockOnly = MSG_SIGNATURE(MSG_PARAM_BLOCK, 0, 0, 0);
  MSG_declare("OWN", nullptr, kBlockOnly, 0);
  MSG_addHandler(recordNamed, "OWN", 0);
  void* block = MEM_alloc(16, 0);
  ASSERT_NE(block, nullptr);
  MSG_send("OWN", block);
  // The waiting word equals this address, but its parameter is a block and not a pointer, so
  // nothing is cancelled and the handler still runs.
  EXPECT_EQ(MSG_cancelNaming(block), 0);
  msg_deliverQueued();
  EXPECT_EQ(calls(), "OWN");
}

// A delivered handler releases what a later copy of the same delivery names.
int releaseLater(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  recordNamed(message, handler, args);
  MSG_cancelNaming(&g_named);
  return 0;
}

TEST_F(MsgTest, CancelNamingReachesCopiesOfTheRunningDelivery) {
  const MsgSignature kPtr = MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0);
  // Delivered first because of its front position, so the copy of "READER" is still waiting when
  // the handler cancels it.
  MSG_declare("RELEASER", nullptr, kPtr, MSG_QUEUE_FRONT);
  MSG_declare("READER", nullptr, kPtr, 0);
  MSG_addHandler(releaseLater, "RELEASER", 0);
  MSG_addHandler(recordNamed, "READER", 0);
  MSG_send("READER", &g_named);
  MSG_send("RELEASER", nullptr);
  msg_deliverQueued();
  EXPECT_EQ(calls(), "RELEASER");
}

// ---------------------------------------------------------------------------
// Removing handlers while a message is dispatched.

TEST_F(MsgTest, HandlerRemovingItselfLetsTheOthersRun) {
  MSG_declare("SELF", nullptr, 0, MSG_IMMEDIATE);
  add("H1", "SELF", 0);
  add("H2", "SELF", 0);
  add("H3", "SELF", 0, removeSelf);  // runs second: H1, H3, H2
  MSG_send("SELF");
  // H3 is gone from the list once it has run, yet the dispatch must still find its way to H2
  // behind it.
  EXPECT_EQ(calls(), "H1 H3 H2");
  g_calls.clear();
  MSG_send("SELF");
  EXPECT_EQ(calls(), "H1 H2");
}

// Has to be set before the message is sent, because removeVictim removes whatever handle is stored
// here.
MsgHandlerHandle g_victim;
int removeVictim(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  record(message, handler, args);
  MSG_removeHandle(g_victim);
  return 0;
}

TEST_F(MsgTest, HandlerRemovedByAnEarlierOneDoesNotRun) {
  MSG_declare("VICTIM", nullptr, 0, MSG_IMMEDIATE);
  add("H1", "VICTIM", 0, removeVictim);
  // Although added second, it ends up as the last normal handler, so H1 removes it well before its
  // turn.
  g_victim = add("H2", "VICTIM", 0);
  add("H3", "VICTIM", 0);  // H1, H3, H2
  // Stands behind the victim, so its call proves that the dispatch carries on past a removed
  // handler instead of stopping there.
  add("L1", "VICTIM", MSG_HANDLER_LAST);
  MSG_send("VICTIM");
  EXPECT_EQ(calls(), "H1 H3 L1");
}

TEST_F(MsgTest, RemovedNodesAreFreedOnlyByTheFrameSync) {
  MSG_declare("NODES", nullptr, 0, 0);
  MsgHandlerHandle once = add("once", "NODES", 0, removeSelf);
  MSG_send("NODES");
  msg_deliverQueued();
  EXPECT_EQ(calls(), "once");
  // Until the removed list is freed, a new handler gets another node.
  MsgHandlerHandle held = add("a", "NODES", 0);
  // A dispatch may still be standing on a removed node, so its memory must not become another
  // handler before msg_freeRemoved has run.
  EXPECT_NE(held, once);
  EXPECT_EQ(MSG_removeHandle(held), 0);
  msg_freeRemoved();
  // Now a freed node is handed out again.
  MsgHandlerHandle reused = add("b", "NODES", 0);
  // Either freed node will do, as the order in which nodes are handed out again is left open.
  EXPECT_TRUE(reused == once || reused == held);
}

// ---------------------------------------------------------------------------
// Deliveries, nesting and shutting down from a handler.

int sendDuringDelivery(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  recordSend(message, handler, args);
  // Queues a copy while a delivery is running; the test checks that this copy is left for the
  // following one.
  MSG_send("NEXT", 2);
  return 0;
}

TEST_F(MsgTest, SendsOfDeferredHandlersWaitForTheNextDelivery) {
  MSG_declare("NOW", nullptr, kInt, 0);
  MSG_declare("NEXT", nullptr, kInt, 0);
  MSG_addHandler(sendDuringDelivery, "NOW", 0);
  add("n", "NEXT", 0, recordSend);
  MSG_send("NOW", 1);
  msg_deliverQueued();
  // "NEXT" has to wait. If new copies joined the running delivery, a handler that sends its own
  // message again would keep it going for ever.
  EXPECT_EQ(calls(), "NOW:1");
  msg_deliverQueued();
  EXPECT_EQ(calls(), "NOW:1 NEXT:2");
}

int deliverNested(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  recordSend(message, handler, args);
  MSG_send("INNER", 3);
  msg_deliverQueued();  // a loading loop running frame syncs inside a handler
  return 0;
}

TEST_F(MsgTest, DeliveryInsideADeliveredHandler) {
  for (const char* name : {"OUTER", "OUTER2", "INNER"}) MSG_declare(name, nullptr, kInt, 0);
  MSG_addHandler(deliverNested, "OUTER", 0);
  add("o2", "OUTER2", 0, recordSend);
  add("i", "INNER", 0, recordSend);
  MSG_send("OUTER2", 2);
  MSG_send("OUTER", 1);  // delivered first
  msg_deliverQueued();
  // "INNER" is delivered within the handler of "OUTER", before the outer delivery goes on to
  // "OUTER2". Each copy runs once, so the nested call neither loses nor repeats what the outer one
  // still holds.
  EXPECT_EQ(calls(), "OUTER:1 INNER:3 OUTER2:2");
  g_calls.clear();
  // Sends once more to show that the queue is still usable after the nesting.
  MSG_send("OUTER2", 4);
  msg_deliverQueued();
  EXPECT_EQ(calls(), "OUTER2:4");
}

int shutDownRegistry(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  // Records first, because the tag is read from the handler and the registry is taken down next.
  record(message, handler, args);
  MSG_shutdown();
  return 0;
}

TEST_F(MsgTest, HandlerMayShutTheRegistryDown) {
  MSG_declare("QUIT", nullptr, kBlock, MSG_IMMEDIATE);
  // The last class makes it run after "before", which is added later, so a handler is seen to run
  // ahead of the shutdown.
  add("quit", "QUIT", MSG_HANDLER_LAST, shutDownRegistry);
  add("before", "QUIT", 0);
  uint32_t before = usedBlocks();
  void* block = MEM_alloc(16, 0);
  // The send still has work to do after the registry is gone: it must free the block and answer 0
  // without touching what was taken down.
  EXPECT_EQ(MSG_send("QUIT", block), 0);
  EXPECT_EQ(calls(), "before quit");
  EXPECT_EQ(usedBlocks(), before);
  // Contrast with an unknown name, which is declared and answers 0: without a registry nothing can
  // be declared, so the answer is 1.
  EXPECT_EQ(MSG_send("QUIT"), 1);  // the registry is gone
  EXPECT_EQ(MSG_find("QUIT"), nullptr);
}

TEST_F(MsgTest, RegistryNotBuiltAnswersOne) {
  MSG_shutdown();
  EXPECT_EQ(MSG_send("ANY"), 1);
  EXPECT_EQ(MSG_declare("ANY", nullptr, 0, 0), nullptr);
  EXPECT_EQ(MSG_addHandler(record, "ANY", 0), nullptr);
  // Delivering without a registry is not a failure, so a frame may still call it after the
  // shutdown.
  EXPECT_EQ(msg_deliverQueued(), 0);
}

TEST_F(MsgTest, PoolsAndTableGrowPastTheirStaticBlocks) {
  // 300 messages, 300 handlers and 300 waiting copies: beyond the 64-slot
  // table and the first blocks of every pool.
  std::vector<std::string> names;
  // The registry keeps the c_str() pointers. Short strings hold their characters inside the string
  // object, so a vector that grew and moved its strings would leave those pointers dangling.
  names.reserve(300);
  for (int i = 0; i < 300; ++i) names.push_back("GROW_" + std::to_string(i));
  for (const std::string& n : names) {
    ASSERT_NE(MSG_declare(n.c_str(), nullptr, kInt, 0), nullptr) << n;
    MSG_addHandler(recordSend, n.c_str(), 0);
  }
  for (const std::string& n : names) EXPECT_EQ(MSG_send(n.c_str(), 1), 0);
  EXPECT_EQ(msg_deliverQueued(), 0);
  ASSERT_EQ(g_calls.size(), 300u);
  // Normal copies are delivered newest first, so the last one sent leads.
  EXPECT_EQ(g_calls.front(), "GROW_299:1");
  // Compares pointers, so each entry must have come through the growth of the table with its own
  // name.
  for (const std::string& n : names) EXPECT_EQ(MSG_find(n.c_str())->name, n.c_str());
  // Local strings are destroyed at the end of the test body, ahead of TearDown, so a later
  // shutdown would still see entries pointing at them.
  MSG_shutdown();  // before the names go
}

// ---------------------------------------------------------------------------
// Threads.

std::thread::id g_handlerThread;
// Writes plain globals without a lock, so a test must join the worker before it reads them.
int noteThread(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_handlerThread = std::this_thread::get_id();
  g_calls.push_back(std::to_string(MSG_argInt(args, 0)));
  return 0;
}

TEST_F(MsgTest, DeferredSendFromAWorkerIsDeliveredOnTheMainThread) {
  MSG_declare("WORK", nullptr, kInt, 0);
  MSG_addHandler(noteThread, "WORK", 0);
  std::thread worker([] { EXPECT_EQ(MSG_send("WORK", 5), 0); });
  worker.join();
  // The worker has finished, so an empty list means that its send only queued the copy.
  EXPECT_EQ(calls(), "");
  msg_deliverQueued();
  EXPECT_EQ(calls(), "5");
  EXPECT_EQ(g_handlerThread, std::this_thread::get_id());
}

TEST_F(MsgTest, ImmediateSendFromAWorkerRunsOnTheWorker) {
  MSG_declare("NOW_WORK", nullptr, kInt, MSG_IMMEDIATE);
  MSG_addHandler(noteThread, "NOW_WORK", 0);
  std::thread::id workerId;
  // Captures workerId by reference; it is written on the worker and read after the join.
  std::thread worker([&workerId] {
    workerId = std::this_thread::get_id();
    MSG_send("NOW_WORK", 6);
  });
  worker.join();
  EXPECT_EQ(calls(), "6");
  EXPECT_EQ(g_handlerThread, workerId);
}

// Here the user word is the address of an atomic counter and not a tag. It must be set before the
// message is sent, and the counter must outlive the deliveries.
int countCall(MsgHandle, MsgHandlerHandle handler, MsgWord*) {
  ++*reinterpret_cast<std::atomic<int>*>(handler->userData);
  return 0;
}

TEST_F(MsgTest, WorkerSendsNeverRaceDeclaringOnTheMainThread) {
  // The worker declares names automatically by sending them while the main
  // thread declares others and adds handlers: both grow the one table.
  const int kEach = 400;
  std::vector<std::string> mainNames, workerNames;
  // Reserved for the same reason as in the growth test: the registry points into these strings, so
  // they must not move.
  mainNames.reserve(kEach);
  workerNames.reserve(kEach);
  for (int i = 0; i < kEach; ++i) {
    mainNames.push_back("MAIN_" + std::to_string(i));
    workerNames.push_back("WORKER_" + std::to_string(i));
  }
  std::atomic<int> counted{0};
  MSG_declare("SHARED", nullptr, kInt, 0);
  // Done before the worker starts, so no copy of "SHARED" can reach the handler without its
  // counter.
  MSG_addHandler(countCall, "SHARED", 0)->userData = reinterpret_cast<uintptr_t>(&counted);
  std::thread worker([&] {
    for (const std::string& n : workerNames) {
      // The name is unknown at this point, so the send itself declares it and adds to the table
      // from this thread.
      MSG_send(n.c_str());
      MSG_send("SHARED", 1);
    }
  });
  for (const std::string& n : mainNames) {
    MSG_declare(n.c_str(), nullptr, 0, MSG_IMMEDIATE);
    MSG_addHandler(record, n.c_str(), 0);
  }
  worker.join();
  // Every name from both threads must be found, so an entry lost while the other thread was
  // growing the table shows up by name.
  for (const std::string& n : mainNames) EXPECT_NE(MSG_find(n.c_str()), nullptr) << n;
  for (const std::string& n : workerNames) EXPECT_NE(MSG_find(n.c_str()), nullptr) << n;
  msg_deliverQueued();
  // The copies were queued by the worker and run here, after the join: 400 sends of "SHARED" give
  // 400 counts, so a lower number would mean that a copy was lost.
  EXPECT_EQ(counted.load(), kEach);
  MSG_shutdown();  // before the names go
}

}  // namespace

}  // namespace EMBER_TEST_FILE
