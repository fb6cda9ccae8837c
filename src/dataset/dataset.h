#pragma once
// TDataSet: the cursor interface shared by the in-memory table and the
// database query.
//
// Design: the base owns the state machine (inactive, browse, edit, insert
// and the temporary states), the begin/end-of-data flags, the events, the
// field definitions and the field objects; a subclass owns the rows.
//
// Subclass contract (protected virtuals):
//   Structure   InternalInitFieldDefs  bring FieldDefs up to date (a query
//                                      reads its columns; a table may
//                                      rebuild them from existing fields)
//   Open/close  InternalOpen           set up storage and cursor; fields
//                                      exist and are bound (FieldNo) by
//                                      then. If it throws it must leave
//                                      nothing open.
//               InternalClose          release storage and cursor
//   Cursor      InternalFirst/Last     stand on the first/last row; false
//                                      when there is none
//               InternalNext/Prior     move one row; false (and stay) at
//                                      the end/start
//               HasCurrentRecord       the cursor stands on a row
//   Editing     InternalInsert(append) prepare an empty row buffer (state
//                                      becomes insert afterwards)
//               InternalEdit           copy the current row into a buffer
//               InternalPost           store the buffer of State(); leave
//                                      the cursor on the stored row
//               InternalCancel         drop the buffer; back to the row
//               InternalDelete         remove the current row; stand on
//                                      the next row (or the previous one)
//   Values      GetFieldData           the native value (field.h) of a
//                                      field in the record that State()
//                                      selects; false when null
//               SetFieldData           store a native value (nullptr: null)
//               GetFieldBytes,         optional byte forms of the two
//               SetFieldBytes          (the hot path of the value forms)
//               GetFieldDataInto       optional: GetFieldData over a
//                                      string's earlier value in place
//               CheckFieldWritable     refuse writes (default: only in the
//                                      editing and temporary states)
//   Optional    bookmarks, RecordCount, RecNo/SetRecNo, CanModify,
//               InitNewRecord (defaults of a new row), InternalRefresh.
//
// Field reads and writes always pass through ReadFieldData/WriteFieldData
// here: reads of a closed dataset give null, writes to it do nothing;
// a write marks the field and the row modified and raises OnChange.
// Post checks required fields, then calls InternalPost. A subclass's
// destructor must call Close() (the base cannot reach InternalClose).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/field.h"
#include "dataset/field_defs.h"
#include "platform/exceptions.h"

namespace zam {

enum TDataSetState : std::uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

// A position of the cursor as opaque bytes; empty when there is none.
using TBookmark = std::string;

enum TDataAction : std::uint8_t { daFail, daAbort, daRetry };

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, const EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name) { FName = name; }

  // --- state ---
  TDataSetState State() const { return FState; }
  bool Active() const { return FState != dsInactive && FState != dsOpening; }
  void SetActive(bool active);
  void Open();
  // Cancels a pending insert or edit, then closes; fields made at open
  // (default fields) are destroyed.
  void Close();
  // A value of the pending row has been set since it was begun.
  bool Modified() const { return FModified; }
  // Temporary states: set one and restore the previous afterwards.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState previous) noexcept;

  // --- cursor ---
  // True when there is no row, or Next was asked on the last row.
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty();
  void First();
  void Last();
  void Next();
  void Prior();
  // Moves up to `distance` rows; returns how many were moved (signed).
  int MoveBy(int distance);
  virtual int RecordCount() { return -1; }
  // 1-based; -1 when there is no current row.
  virtual int RecNo() { return -1; }
  virtual void SetRecNo(int) {}
  void Refresh();
  // Brings a subclass's cursor up to date with the base (no-op here).
  virtual void UpdateCursorPos() {}

  // --- fields ---
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }
  // Brings FieldDefs up to date without opening.
  void UpdateFieldDefs();
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // ERangeError outside 0..FieldCount-1.
  TField& Fields(int index) const {
    if (index < 0 || index >= FieldCount()) FieldIndexError(index);
    return *FFields[static_cast<std::size_t>(index)];
  }
  // First field whose FieldName equals `name` without regard to case.
  TField* FindField(std::string_view name) const;
  // EDatabaseError "Field '%s' not found" when there is none.
  TField& FieldByName(std::string_view name) const;
  // Takes ownership and appends the field.
  TField& AddField(std::unique_ptr<TField> field);
  void RemoveField(TField& field);  // destroys it
  void DestroyFields();
  // The fields were made from FieldDefs at open (none existed before).
  bool DefaultFields() const { return FDefaultFields; }
  // One field per definition, in order (hidden definitions get none).
  void CreateFields();

  // --- editing ---
  // Ends a pending insert or edit (posting it when a value was set,
  // cancelling it otherwise), then adds an empty row at the end.
  void Append();
  void Insert();
  void Edit();
  // "Dataset not in edit or insert mode" outside insert and edit; then
  // "Field '%s' must have a value" for the first required data field that
  // is null (the dataset stays in its state); then stores the row.
  void Post();
  void Cancel();
  void Delete();
  // Posts a modified pending row, cancels an unmodified one.
  void CheckBrowseMode();
  virtual bool CanModify() const { return true; }

  // --- bookmarks ---
  virtual TBookmark GetBookmark() { return TBookmark(); }
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark&) { return false; }
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }

  // --- controls ---
  void DisableControls() { ++FDisableCount; }
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // --- field value traffic (used by TField) ---
  bool ReadFieldData(const TField& field, std::string& native) { return Active() && GetFieldData(field, native); }
  // ReadFieldData into a string whose earlier contents may be overwritten
  // in place instead of cleared first (empty when there is no value).
  bool ReadFieldDataInto(const TField& field, std::string& native) {
    if (Active()) return GetFieldDataInto(field, native);
    native.clear();
    return false;
  }
  void WriteFieldData(TField& field, const std::string* native);
  // The same traffic without a string: at most `size` bytes of the native
  // value into dest (fewer when it is shorter; dest may be null when size
  // is 0), and `size` bytes of a native value (data null: null).
  bool ReadFieldBytes(const TField& field, void* dest, std::size_t size) {
    return Active() && GetFieldBytes(field, dest, size);
  }
  void WriteFieldBytes(TField& field, const void* data, std::size_t size) {
    if (!Active()) return;
    StoreFieldBytes(field, data, size);
    FieldWritten(field);
  }

  // --- events ---
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;
  TFilterRecordEvent OnFilterRecord;

 protected:
  // --- subclass contract (see the top of this file) ---
  virtual void InternalInitFieldDefs() {}
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool InternalFirst() = 0;
  virtual bool InternalLast() = 0;
  virtual bool InternalNext() = 0;
  virtual bool InternalPrior() = 0;
  virtual bool HasCurrentRecord() = 0;
  virtual void InternalInsert(bool append) = 0;
  virtual void InternalEdit() = 0;
  virtual void InternalPost() = 0;
  virtual void InternalCancel() = 0;
  virtual void InternalDelete() = 0;
  virtual bool GetFieldData(const TField& field, std::string& native) = 0;
  virtual void SetFieldData(TField& field, const std::string* native) = 0;
  // GetFieldData into a string that still holds an earlier value: by
  // default cleared, then GetFieldData. A subclass may overwrite it in
  // place; it must leave it empty when there is no value.
  virtual bool GetFieldDataInto(const TField& field, std::string& native) {
    native.clear();
    return GetFieldData(field, native);
  }
  // Byte forms of the two above (ReadFieldBytes, WriteFieldBytes); by
  // default through them. A subclass may read and write in place.
  virtual bool GetFieldBytes(const TField& field, void* dest, std::size_t size);
  virtual void SetFieldBytes(TField& field, const void* data, std::size_t size);
  // The checked byte write of WriteFieldBytes: CheckFieldWritable, then
  // SetFieldBytes. A subclass may do both in one step, with the same
  // checks in the same order.
  virtual void StoreFieldBytes(TField& field, const void* data, std::size_t size) {
    CheckFieldWritable(field);
    SetFieldBytes(field, data, size);
  }
  // Default: only in dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
  // dsNewValue and dsInternalCalc, else "Dataset not in edit or insert mode".
  virtual void CheckFieldWritable(TField& field);
  virtual void InternalGotoBookmark(const TBookmark& bookmark);
  virtual void InternalRefresh() {}
  // Defaults of a new row: each field with a DefaultExpression gets it as
  // its text, then OnNewRecord.
  virtual void InitNewRecord();

  // Sets FieldNo of every data field from the definition of its name
  // ("Field '%s' not found" when a data field has none); unbinds with false.
  virtual void BindFields(bool binding);
  // Computes calculated fields through OnCalcFields in the dsCalcFields state.
  void CalculateFields();

  // Event raisers; a subclass may put its own handling in front.
  virtual void DoBeforeOpen() { Raise(BeforeOpen); }
  virtual void DoAfterOpen() { Raise(AfterOpen); }
  virtual void DoBeforeClose() { Raise(BeforeClose); }
  virtual void DoAfterClose() { Raise(AfterClose); }
  virtual void DoBeforeInsert() { Raise(BeforeInsert); }
  virtual void DoAfterInsert() { Raise(AfterInsert); }
  virtual void DoBeforeEdit() { Raise(BeforeEdit); }
  virtual void DoAfterEdit() { Raise(AfterEdit); }
  virtual void DoBeforePost() { Raise(BeforePost); }
  virtual void DoAfterPost() { Raise(AfterPost); }
  virtual void DoBeforeCancel() { Raise(BeforeCancel); }
  virtual void DoAfterCancel() { Raise(AfterCancel); }
  virtual void DoBeforeDelete() { Raise(BeforeDelete); }
  virtual void DoAfterDelete() { Raise(AfterDelete); }
  virtual void DoBeforeScroll() { Raise(BeforeScroll); }
  virtual void DoAfterScroll() { Raise(AfterScroll); }

  // "Cannot perform this operation on a closed dataset".
  void CheckActive() const;
  void SetState(TDataSetState state) { FState = state; }
  void SetCursorFlags(bool bof, bool eof) {
    FBof = bof;
    FEof = eof;
  }
  void ClearFieldModified();

 private:
  [[noreturn]] static void FieldIndexError(int index);
  void Raise(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  void BeginInsertAppend(bool append);
  void CheckCanModify() const;
  // Runs `op`; an EDatabaseError goes to `handler`, which may retry it,
  // turn it into a silent abort or let it fail. A template rather than a
  // std::function: Post runs it once per row.
  template <typename Op>
  void CheckOperation(Op op, const TDataSetErrorEvent& handler);
  void CheckRequiredFields();
  // After a write: marks the field and the row modified, raises OnChange.
  void FieldWritten(TField& field) {
    field.SetModified(true);
    if (FState != dsCalcFields && FState != dsFilter && FState != dsNewValue) {
      FModified = true;
      if (field.OnChange) field.OnChange(field);
    }
  }

  AnsiString FName;
  TDataSetState FState = dsInactive;
  bool FBof = true;
  bool FEof = true;
  bool FModified = false;
  bool FDefaultFields = false;
  int FDisableCount = 0;
  TFieldDefs FFieldDefs;
  std::vector<std::unique_ptr<TField>> FFields;
};

// Puts a dataset into a temporary state for a scope.
class TTempState {
 public:
  TTempState(TDataSet& dataSet, TDataSetState state) : FDataSet(dataSet), FPrevious(dataSet.SetTempState(state)) {}
  ~TTempState() { FDataSet.RestoreState(FPrevious); }
  TTempState(const TTempState&) = delete;
  TTempState& operator=(const TTempState&) = delete;

 private:
  TDataSet& FDataSet;
  TDataSetState FPrevious;
};

}  // namespace zam
