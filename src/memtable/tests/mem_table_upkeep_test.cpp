// Appends with index upkeep off: the row-order index must end up exactly as
// a rebuild would leave it (every row in slot order), whether the rows were
// taken at the end on the way or the index was rebuilt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memtable/mem_table.h"

namespace zam {
namespace {

struct UpkeepOff : ::testing::Test {
  TzamMemTable table;

  void SetUp() override {
    table.FieldDefs().Add("ID", ftInteger, 0, false);
    table.Open();
    table.SetEnableIndexes(false);
  }
  void AppendRow(std::int32_t id) {
    table.Append();
    table.FieldByName("ID").SetAsInteger(id);
    table.Post();
  }
  void InsertRow(std::int32_t id) {
    table.Insert();
    table.FieldByName("ID").SetAsInteger(id);
    table.Post();
  }
  std::vector<std::int32_t> Ids() {
    std::vector<std::int32_t> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName("ID").AsInteger());
    return ids;
  }
};

TEST_F(UpkeepOff, AppendsKeepStorageOrderAndTheCursorOnThePostedRow) {
  for (int i = 1; i <= 5; ++i) {
    AppendRow(i);
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), i);
    EXPECT_EQ(table.RecNo(), i);
  }
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(UpkeepOff, ReusedSlotGoesWhereARebuildPutsIt) {
  for (int i = 1; i <= 4; ++i) AppendRow(i);
  table.First();
  table.Next();
  table.Delete();  // frees the slot of row 2
  AppendRow(9);    // takes that slot again: slot order puts it second
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 9, 3, 4}));
  AppendRow(10);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 9, 3, 4, 10}));
}

TEST_F(UpkeepOff, InsertedRowsFollowSlotOrderAfterTheRebuild) {
  AppendRow(1);
  AppendRow(2);
  table.First();
  InsertRow(3);
  AppendRow(4);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace zam
