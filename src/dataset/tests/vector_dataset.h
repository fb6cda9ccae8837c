/*
 * Keeps each row in memory as a vector of optional native strings, with an empty optional standing
 * for a null field, and implements the cursor hooks TDataSet calls. FPos is the zero-based current
 * row or -1. Edit and insert work on a separate buffer that field reads see while editing, and
 * only InternalPost copies it into the rows. The public opened flag and internalPosts counter let
 * tests check which hooks ran.
 */
#pragma once
// A small dataset for tests: rows kept in a vector, one optional native
// value per field definition. Enough to drive fields and the state machine
// of TDataSet on their own.

#include <optional>
#include <string>
#include <vector>

#include "dataset/dataset.h"

namespace zam::test_support {

class TVectorDataSet : public TDataSet {
 public:
  using Row = std::vector<std::optional<std::string>>;

  // Closing here runs InternalClose while the derived object still exists; a base destructor would
  // not reach these overrides.
  ~TVectorDataSet() override { Close(); }

  std::vector<Row>& Rows() { return FRows; }
  int RecordCount() override { return static_cast<int>(FRows.size()); }
  int RecNo() override { return FPos >= 0 && FPos < RecordCount() ? FPos + 1 : -1; }

  // A bookmark is the row index as text, so rows inserted or deleted before it shift which row it
  // names.
  TBookmark GetBookmark() override { return HasCurrentRecord() ? std::to_string(FPos) : TBookmark(); }
  bool BookmarkValid(const TBookmark& b) override {
    return !b.empty() && std::stoi(b) >= 0 && std::stoi(b) < RecordCount();
  }

  bool opened = false;
  int internalPosts = 0;

 protected:
  void InternalOpen() override { opened = true; }
  void InternalClose() override {
    opened = false;
    FPos = -1;
  }
  bool InternalFirst() override {
    FPos = FRows.empty() ? -1 : 0;
    return FPos == 0;
  }
  bool InternalLast() override {
    FPos = static_cast<int>(FRows.size()) - 1;
    return FPos >= 0;
  }
  bool InternalNext() override {
    if (FPos + 1 >= RecordCount()) return false;
    ++FPos;
    return true;
  }
  bool InternalPrior() override {
    if (FPos <= 0) return false;
    --FPos;
    return true;
  }
  bool HasCurrentRecord() override { return FPos >= 0 && FPos < RecordCount(); }
  void InternalInsert(bool append) override {
    FBuffer.assign(static_cast<std::size_t>(FieldDefs().Count()), std::nullopt);
    // With no current row an insert appends, which is what lets an insert into an empty set work.
    FAppend = append || FPos < 0;
    FSavedPos = FPos;
  }
  void InternalEdit() override {
    FBuffer = FRows[static_cast<std::size_t>(FPos)];
    FSavedPos = FPos;
  }
  void InternalPost() override {
    ++internalPosts;
    if (State() == dsEdit) {
      FRows[static_cast<std::size_t>(FPos)] = FBuffer;
    } else if (FAppend) {
      FRows.push_back(FBuffer);
      FPos = RecordCount() - 1;
    } else {
      // Inserting at FPos puts the new row before the current one and leaves FPos on the new row:
      // rows a, b with FPos 1 become a, new, b.
      FRows.insert(FRows.begin() + FPos, FBuffer);
    }
  }
  void InternalCancel() override { FPos = FSavedPos; }
  void InternalDelete() override {
    FRows.erase(FRows.begin() + FPos);
    // Deleting the last row moves to the new last row, or to -1 when no rows remain.
    if (FPos >= RecordCount()) FPos = RecordCount() - 1;
  }
  void InternalGotoBookmark(const TBookmark& b) override {
    if (!BookmarkValid(b)) throw EDatabaseError("Bookmark not found");
    FPos = std::stoi(b);
  }
  bool GetFieldData(const TField& field, std::string& native) override {
    const Row* row = nullptr;
    if (State() == dsEdit || State() == dsInsert) {
      row = &FBuffer;
    } else if (HasCurrentRecord()) {
      row = &FRows[static_cast<std::size_t>(FPos)];
    }
    const int slot = field.FieldNo() - 1;
    if (!row || slot < 0 || slot >= static_cast<int>(row->size())) return false;
    const auto& value = (*row)[static_cast<std::size_t>(slot)];
    if (!value) return false;
    native = *value;
    return true;
  }
  void SetFieldData(TField& field, const std::string* native) override {
    const int slot = field.FieldNo() - 1;
    if (slot < 0 || slot >= static_cast<int>(FBuffer.size())) return;
    FBuffer[static_cast<std::size_t>(slot)] = native ? std::optional<std::string>(*native) : std::nullopt;
  }

 private:
  std::vector<Row> FRows;
  Row FBuffer;
  int FPos = -1;
  int FSavedPos = -1;
  bool FAppend = false;
};

}  // namespace zam::test_support
