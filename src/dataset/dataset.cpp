/*
 * Drives the cursor state machine around the subclass's Internal methods. Each public operation
 * checks the state, raises its Before event, runs the internal step, then sets FState and the
 * Bof/Eof flags, clears field modified flags and raises its After events. Field writes arrive
 * through WriteFieldData, where FieldWritten sets FModified. CheckBrowseMode uses that flag to
 * post or cancel a pending row before any move. Failures in Open and Close unwind the field
 * binding and any default fields, so the dataset ends inactive.
 */
#include "dataset/dataset.h"

#include <algorithm>
#include <cstring>

#include "dataset/same_text.h"

namespace zam {

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() = default;

void TDataSet::SetActive(bool active) {
  if (active) {
    Open();
  } else {
    Close();
  }
}

void TDataSet::Open() {
  // dsOpening keeps Active() false during setup, so field reads give null and field writes are
  // ignored.
  if (FState != dsInactive) return;
  DoBeforeOpen();
  FState = dsOpening;
  FDefaultFields = FFields.empty();
  try {
    InternalInitFieldDefs();
    FFieldDefs.SetUpdated(true);
    if (FDefaultFields) CreateFields();
    // Fields are bound before InternalOpen runs. Binding throws when a data field has no
    // definition.
    BindFields(true);
    InternalOpen();
  } catch (...) {
    BindFields(false);
    if (FDefaultFields) DestroyFields();
    FDefaultFields = false;
    FState = dsInactive;
    throw;
  }
  // Bof is always true after opening; Eof is true only when there is no row. AfterScroll is raised
  // only when there is a row.
  FState = dsBrowse;
  FModified = false;
  const bool hasRow = InternalFirst();
  FBof = true;
  FEof = !hasRow;
  DoAfterOpen();
  if (hasRow) DoAfterScroll();
}

void TDataSet::Close() {
  if (!Active()) return;
  // A pending row is cancelled, never posted, so unposted changes are lost.
  if (FState == dsEdit || FState == dsInsert) Cancel();
  DoBeforeClose();
  try {
    InternalClose();
  } catch (...) {
    BindFields(false);
    if (FDefaultFields) DestroyFields();
    FDefaultFields = false;
    FState = dsInactive;
    FBof = FEof = true;
    throw;
  }
  BindFields(false);
  if (FDefaultFields) DestroyFields();
  FDefaultFields = false;
  FState = dsInactive;
  FBof = FEof = true;
  FModified = false;
  DoAfterClose();
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState previous = FState;
  FState = state;
  return previous;
}

void TDataSet::RestoreState(TDataSetState previous) noexcept { FState = previous; }

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

bool TDataSet::IsEmpty() {
  if (!Active()) return true;
  // A pending insert row counts as data even when the subclass has no current record.
  if (FState == dsInsert) return false;
  return !HasCurrentRecord();
}

void TDataSet::First() {
  CheckActive();
  // A modified pending row is posted here, so a scroll can throw a required-field error before any
  // scroll event.
  CheckBrowseMode();
  DoBeforeScroll();
  const bool hasRow = InternalFirst();
  FBof = true;
  FEof = !hasRow;
  ClearFieldModified();
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  DoBeforeScroll();
  const bool hasRow = InternalLast();
  FEof = true;
  FBof = !hasRow;
  ClearFieldModified();
  DoAfterScroll();
}

void TDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  // Already at the end, Next does nothing and raises no events. A failed move sets Eof and leaves
  // the cursor where it was.
  if (FEof) return;
  DoBeforeScroll();
  if (InternalNext()) {
    FBof = false;
  } else {
    FEof = true;
  }
  ClearFieldModified();
  DoAfterScroll();
}

void TDataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  if (FBof) return;
  DoBeforeScroll();
  if (InternalPrior()) {
    FEof = false;
  } else {
    FBof = true;
  }
  ClearFieldModified();
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  int moved = 0;
  // Returns before any scroll events. Example: MoveBy(5) with 3 rows ahead moves 3, the fourth
  // InternalNext fails and sets FEof, and the call returns 3.
  if (distance == 0) return 0;
  DoBeforeScroll();
  if (distance > 0) {
    FBof = false;
    while (moved < distance && !FEof) {
      if (InternalNext()) {
        ++moved;
      } else {
        FEof = true;
      }
    }
  } else {
    FEof = false;
    while (moved > distance && !FBof) {
      if (InternalPrior()) {
        --moved;
      } else {
        FBof = true;
      }
    }
  }
  ClearFieldModified();
  DoAfterScroll();
  return moved;
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  Raise(BeforeRefresh);
  InternalRefresh();
  const bool hasRow = HasCurrentRecord();
  // After a refresh, both flags follow only whether a current row remains.
  FBof = FEof = !hasRow;
  ClearFieldModified();
  Raise(AfterRefresh);
}

void TDataSet::UpdateFieldDefs() {
  if (FFieldDefs.Updated()) return;
  InternalInitFieldDefs();
  FFieldDefs.SetUpdated(true);
}

void TDataSet::FieldIndexError(int index) {
  throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& f : FFields) {
    // Linear search in which the first match wins, so a later field with the same name is
    // unreachable by name.
    if (AnsiSameText(f->FieldName(), name)) return f.get();
  }
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError("Field '" + std::string(name) + "' not found");
  return *f;
}

TField& TDataSet::AddField(std::unique_ptr<TField> field) {
  field->SetDataSet(this);
  FFields.push_back(std::move(field));
  return *FFields.back();
}

void TDataSet::RemoveField(TField& field) {
  const auto it = std::find_if(FFields.begin(), FFields.end(), [&](const auto& f) { return f.get() == &field; });
  // Erasing the owning pointer destroys the field. A field not in the list is ignored.
  if (it != FFields.end()) FFields.erase(it);
}

void TDataSet::DestroyFields() { FFields.clear(); }

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& def = FFieldDefs[i];
    // Hidden definitions get no field, so field positions can differ from definition positions.
    // BindFields matches them by name.
    if (def.Attributes().Contains(faHiddenCol)) continue;
    def.CreateField(*this);
  }
}

void TDataSet::BindFields(bool binding) {
  for (const auto& f : FFields) {
    if (!binding) {
      f->SetFieldNo(0);
      continue;
    }
    if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
      const int index = FFieldDefs.IndexOf(f->FieldName());
      if (index < 0) throw EDatabaseError("Field '" + f->FieldName() + "' not found");
      // FieldNo is the definition index plus one, so 0 means unbound.
      f->SetFieldNo(index + 1);
    } else {
      f->SetFieldNo(0);
    }
  }
}

void TDataSet::CalculateFields() {
  if (!OnCalcFields) return;
  // TTempState restores the previous state even when the handler throws.
  TTempState calcState(*this, dsCalcFields);
  OnCalcFields(*this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

template <typename Op>
void TDataSet::CheckOperation(Op op, const TDataSetErrorEvent& handler) {
  // Loops while the handler chooses daRetry. A handler that leaves the action unchanged fails with
  // the original error; daAbort becomes a silent EAbort.
  for (;;) {
    try {
      op();
      return;
    } catch (const EDatabaseError& e) {
      if (!handler) throw;
      TDataAction action = daFail;
      handler(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) {
    if (FModified) {
      Post();
    } else {
      Cancel();
    }
  }
}

void TDataSet::ClearFieldModified() {
  for (const auto& f : FFields) f->SetModified(false);
}

void TDataSet::InitNewRecord() {
  for (const auto& f : FFields) {
    // These writes run in dsInsert and set FModified, but BeginInsertAppend resets it afterwards.
    // A row holding only defaults is therefore cancelled, not posted, by CheckBrowseMode.
    if (!f->DefaultExpression().empty()) f->SetAsString(f->DefaultExpression());
  }
  Raise(OnNewRecord);
}

void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  // BeforeScroll is raised too, since the cursor leaves the current row.
  DoBeforeScroll();
  InternalInsert(append);
  FState = dsInsert;
  ClearFieldModified();
  try {
    InitNewRecord();
  } catch (...) {
    InternalCancel();
    FState = dsBrowse;
    ClearFieldModified();
    FBof = FEof = !HasCurrentRecord();
    throw;
  }
  FModified = false;
  FBof = FEof = false;
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Append() { BeginInsertAppend(true); }

void TDataSet::Insert() { BeginInsertAppend(false); }

void TDataSet::Edit() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) return;
  // Editing without a current row becomes an insert.
  if (!HasCurrentRecord()) {
    Insert();
    return;
  }
  CheckCanModify();
  DoBeforeEdit();
  // If InternalEdit finally fails, the state stays browse.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  FState = dsEdit;
  FModified = false;
  ClearFieldModified();
  DoAfterEdit();
}

void TDataSet::CheckRequiredFields() {
  for (const auto& f : FFields) {
    // Only writable data fields are checked. The check runs inside CheckOperation, so an
    // OnPostError handler can fill the value and retry.
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
      throw EDatabaseError("Field '" + f->DisplayName() + "' must have a value");
    }
  }
}

void TDataSet::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
  DoBeforePost();
  CheckOperation(
      [this] {
        CheckRequiredFields();
        InternalPost();
      },
      OnPostError);
  // Reached only after InternalPost succeeds. A failure leaves the dataset in edit or insert with
  // the buffer kept.
  FState = dsBrowse;
  FModified = false;
  FBof = FEof = false;
  ClearFieldModified();
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DoBeforeCancel();
  InternalCancel();
  FState = dsBrowse;
  FModified = false;
  ClearFieldModified();
  FBof = FEof = !HasCurrentRecord();
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting a pending insert only discards it and raises no delete events.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (!HasCurrentRecord()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  FState = dsBrowse;
  FModified = false;
  ClearFieldModified();
  FBof = FEof = !HasCurrentRecord();
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  // The default InternalGotoBookmark throws "Bookmark not found", so these flags are set only when
  // a subclass locates the bookmark.
  FBof = FEof = false;
  ClearFieldModified();
  DoAfterScroll();
}

void TDataSet::InternalGotoBookmark(const TBookmark&) { throw EDatabaseError("Bookmark not found"); }

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Compares bytewise and normalises the result to -1, 0 or 1.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TDataSet::EnableControls() {
  // Extra calls never push the count below zero.
  if (FDisableCount > 0) --FDisableCount;
}

bool TDataSet::GetFieldBytes(const TField& field, void* dest, std::size_t size) {
  std::string native;
  if (!GetFieldData(field, native)) return false;
  // Copies min(size, length): with size 8 and a 4-byte value, the last 4 bytes of dest keep their
  // old contents. Size 0 copies nothing, so dest may be null.
  if (size > 0) std::memcpy(dest, native.data(), std::min(size, native.size()));
  return true;
}

void TDataSet::SetFieldBytes(TField& field, const void* data, std::size_t size) {
  // Null data stores null and ignores size.
  if (!data) {
    SetFieldData(field, nullptr);
    return;
  }
  const std::string native(static_cast<const char*>(data), size);
  SetFieldData(field, &native);
}

void TDataSet::CheckFieldWritable(TField&) {
  switch (FState) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return;
    default:
      throw EDatabaseError("Dataset not in edit or insert mode");
  }
}

void TDataSet::WriteFieldData(TField& field, const std::string* native) {
  // Writes to a closed dataset are dropped before any check. A refused write neither stores the
  // value nor marks anything modified.
  if (!Active()) return;
  CheckFieldWritable(field);
  SetFieldData(field, native);
  FieldWritten(field);
}

}  // namespace zam
