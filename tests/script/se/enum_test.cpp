/*
 * Checks the script enums: named tables of entries, each with an integer value. SE_createEnum
 * answers a handle that is the record's byte offset in the table, and entries are added through
 * that handle but looked up by the enum's and the entry's names, in either letter case. Growth of
 * the entries or of the table must leave values and handles valid.
 */
#include <string>

#include "script/se_fixture.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

class SeEnumTest : public SeTest {};

TEST_F(SeEnumTest, CreateFindsOrMakesWithClampedCapacity) {
  int32_t weapons = SE_createEnum("Weapons", 2);
  int32_t moods = SE_createEnum("moods", 1000);
  int32_t middle = SE_createEnum("middle", 20);
  // Requested capacities are held between 4 and 512: 2 becomes 4, 1000 becomes 512, and 20 stays.
  EXPECT_EQ(weapons, 0);
  EXPECT_EQ(moods, static_cast<int32_t>(sizeof(SeEnum)));
  EXPECT_EQ(SE_getEnum(weapons)->capacity, 4);
  EXPECT_EQ(SE_getEnum(moods)->capacity, 512);
  EXPECT_EQ(SE_getEnum(middle)->capacity, 20);
  EXPECT_STREQ(SE_dictText(SE_getEnum(weapons)->name), "weapons");
  // An existing enum is found whatever the letter case, and the capacity asked for this time is
  // ignored.
  EXPECT_EQ(SE_createEnum("WEAPONS", 100), weapons);
  EXPECT_EQ(SE_getEnum(weapons)->capacity, 4);
  EXPECT_EQ(SE_createEnum(nullptr, 4), -1);
  EXPECT_EQ(SE_getEnum(-1), nullptr);
  // Three enums exist, so this offset is just past the last record.
  EXPECT_EQ(SE_getEnum(3 * static_cast<int32_t>(sizeof(SeEnum))), nullptr);
}

TEST_F(SeEnumTest, EntriesKeepTheirFirstValueAndGrowByEight) {
  int32_t e = SE_createEnum("weapons", 4);
  // The fifth entry does not fit the capacity of 4, which grows by eight to 12.
  for (int i = 0; i < 5; ++i) SE_addEnumEntry(e, ("w" + std::to_string(i)).c_str(), i * 10);
  // None of these three adds an entry: w1 exists and keeps 10, and a null name or a bad handle is
  // ignored.
  SE_addEnumEntry(e, "W1", 99);
  SE_addEnumEntry(e, nullptr, 1);
  SE_addEnumEntry(-1, "x", 1);
  EXPECT_EQ(SE_getEnum(e)->count, 5);
  EXPECT_EQ(SE_getEnum(e)->capacity, 12);
  int32_t value = -1;
  EXPECT_EQ(SE_findEnumEntry("WEAPONS", "w1", &value), 1);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(SE_findEnumEntry("weapons", "w4", &value), 1);
  EXPECT_EQ(value, 40);
  EXPECT_EQ(SE_findEnumEntry("weapons", "w5", &value), 0);
  EXPECT_EQ(SE_findEnumEntry("armour", "w1", &value), 0);
}

TEST_F(SeEnumTest, TableGrowsKeepingHandles) {
  // Starts from the smallest sizes, so that twenty enums force the table to grow.
  SE_enumInit(1, 1);
  int32_t handles[20];
  for (int i = 0; i < 20; ++i) {
    handles[i] = SE_createEnum(("e" + std::to_string(i)).c_str(), 4);
    SE_addEnumEntry(handles[i], "v", i);
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(handles[i], i * static_cast<int32_t>(sizeof(SeEnum)));
    int32_t value = -1;
    EXPECT_EQ(SE_findEnumEntry(("E" + std::to_string(i)).c_str(), "V", &value), 1);
    EXPECT_EQ(value, i);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
