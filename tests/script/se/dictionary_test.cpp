/*
 * Checks the script dictionary, which stores each text once and hands out its byte offset. Texts
 * go in through SE_dictAdd or SE_dictAddText, are looked up again with SE_dictFind and are read
 * back with SE_dictText. The tests pin how offsets are counted, how the modes fold case, and that
 * text pointers outlive growth.
 */
#include <string>
#include <vector>

#include "script/se_fixture.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

class SeDictionaryTest : public SeTest {};

TEST_F(SeDictionaryTest, ModesFoldCaseAndTextsAreStoredOnce) {
  int32_t given = SE_dictAdd("Door01", SE_DICT_AS_GIVEN);
  int32_t lower = SE_dictAdd("Door01", SE_DICT_LOWER);
  int32_t upper = SE_dictAdd("Door01", SE_DICT_UPPER);
  EXPECT_EQ(given, 0);
  EXPECT_STREQ(SE_dictText(given), "Door01");
  EXPECT_STREQ(SE_dictText(lower), "door01");
  EXPECT_STREQ(SE_dictText(upper), "DOOR01");
  // An offset counts bytes with the terminator: "Door01" takes 0 to 6, "door01" starts at 7 and
  // "DOOR01" at 14, which makes 21 used.
  EXPECT_EQ(lower, 7);
  EXPECT_EQ(SE_dictAdd("door01", SE_DICT_AS_GIVEN), lower);
  // The text is folded before it is looked up, so this finds the entry at 7 and adds nothing.
  EXPECT_EQ(SE_dictAdd("DOOR01", SE_DICT_LOWER), lower);
  EXPECT_EQ(SE_dictFind("dOOR01", SE_DICT_UPPER), upper);
  EXPECT_EQ(SE_dictFind("Window", SE_DICT_AS_GIVEN), -1);
  EXPECT_EQ(SE_dictUsed(), 21u);
}

TEST_F(SeDictionaryTest, MissingTextsAndOffsets) {
  EXPECT_EQ(SE_dictAddText(nullptr), -1);
  int32_t t = SE_dictAddText("Kept As Is");
  EXPECT_STREQ(SE_dictText(t), "Kept As Is");
  EXPECT_EQ(SE_dictText(-1), nullptr);
  // The used count is the first offset past the stored texts, so it names none.
  EXPECT_EQ(SE_dictText(static_cast<int32_t>(SE_dictUsed())), nullptr);
  EXPECT_STREQ(SE_dictText(SE_dictAdd("", SE_DICT_AS_GIVEN)), "");
}

TEST_F(SeDictionaryTest, FoldedTextsAreCutAt255Characters) {
  std::string name(300, 'A');
  int32_t offset = SE_dictAdd(name.c_str(), SE_DICT_LOWER);
  EXPECT_EQ(std::string(SE_dictText(offset)), std::string(255, 'a'));
  // Only the folding modes cut; as given, all 300 characters are kept, as an entry of its own.
  int32_t given = SE_dictAdd(name.c_str(), SE_DICT_AS_GIVEN);
  EXPECT_EQ(std::string(SE_dictText(given)), name);
}

TEST_F(SeDictionaryTest, UnknownModeIsFatal) {
  EXPECT_EXIT(SE_dictAdd("x", 3), testing::ExitedWithCode(1), rx("Unknown add token mode\n"));
}

TEST_F(SeDictionaryTest, TextsHandedOutStayInPlaceAsTheDictionaryGrows) {
  SE_dictInit(256, 256, 4);
  std::vector<const char*> pointers;
  std::vector<int32_t> offsets;
  for (int i = 0; i < 2000; ++i) {
    std::string t = "name" + std::to_string(i);
    offsets.push_back(SE_dictAdd(t.c_str(), SE_DICT_AS_GIVEN));
    pointers.push_back(SE_dictText(offsets.back()));
  }
  // A text longer than one chunk gets a chunk of its own.
  std::string big(1000, 'b');
  int32_t bigOffset = SE_dictAdd(big.c_str(), SE_DICT_AS_GIVEN);
  int32_t after = SE_dictAdd("after", SE_DICT_AS_GIVEN);
  EXPECT_EQ(std::string(SE_dictText(bigOffset)), big);
  EXPECT_STREQ(SE_dictText(after), "after");
  EXPECT_GT(after, bigOffset);
  for (int i = 0; i < 2000; ++i) {
    std::string t = "name" + std::to_string(i);
    // Compares addresses, not contents: a text moved by later growth would fail here even if its
    // characters were intact.
    ASSERT_EQ(SE_dictText(offsets[i]), pointers[i]);
    ASSERT_STREQ(pointers[i], t.c_str());
    ASSERT_EQ(SE_dictFind(t.c_str(), SE_DICT_AS_GIVEN), offsets[i]);
    if (i) {
      ASSERT_GT(offsets[i], offsets[i - 1]);
    }
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
