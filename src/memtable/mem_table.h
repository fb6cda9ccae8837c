#pragma once
// The in-memory table: TzamCustomMemTable and its published form
// TzamMemTable.
//
// Rows are records of the table's record storage (TzamCommon); the cursor
// moves over the references of the current index (TzamIndexes, always
// holding the row-order index). The table owns one record buffer: the
// fetched current row, or the row being inserted or edited. A fetched
// buffer shares the variable-length values of its stored record.
//
// Field reads and writes go to FRecordOverride while it is set (the stream
// formats point it at the record they read or write), otherwise to the
// record that the dataset state selects.
//
// Not in this build: filters and the filter parser, ranges, master-detail
// links, key searches, sorting by SortFields, the delta handler,
// transactions, copying rows into other datasets, data kept in forms, and
// attaching tables to each other's storage. IsRecordVisible and
// RecalcViewFilter behave as if none of them were active.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "dataset/dataset.h"
#include "dataset/index_defs.h"
#include "memtable/copy_options.h"
#include "memtable/mem_table_types.h"
#include "memtable/zam_common.h"
#include "memtable/zam_indexes.h"

namespace zam {

class TStream;
class TMemoryStream;
class TzamCustomStreamFormat;

using TzamOnProgress = std::function<void(TDataSet&, int percentage, TzamProgressCode code)>;
using TzamOnLoad = std::function<void(TDataSet&, TzamMemTableStorageType storageType, TStream* stream)>;
using TzamOnSave = std::function<void(TDataSet&, TzamMemTableStorageType storageType, TStream* stream)>;
using TzamOnLoadRecord = std::function<void(TDataSet&, bool& accept)>;
using TzamOnLoadField = std::function<void(TDataSet&, int fieldNo, TField& field)>;
using TzamOnSaveRecord = std::function<void(TDataSet&, bool& accept)>;
using TzamOnSaveField = std::function<void(TDataSet&, int fieldNo, TField& field)>;
using TzamOnSetupField = std::function<void(TDataSet&, TField& field, std::uint8_t& fieldFlags)>;

// Bookmark flag of a record buffer's bookmark entry.
inline constexpr std::uint8_t bfCurrent = 0;
inline constexpr std::uint8_t bfInserted = 1;
inline constexpr std::uint8_t bfEOF = 2;

// One value of ReadFields: the field to read, whether it has a value, and
// the bytes of its native value (field.h's form): a view of the record, or
// of `native` for a value read through the field.
struct TzamFieldRead {
  TField* field = nullptr;
  bool present = false;
  TzamValueView value;
  std::string native;
};

class TzamCustomMemTable : public TDataSet, public TzamStorageClient, public TzamIndexHost {
 public:
  TzamCustomMemTable();
  ~TzamCustomMemTable() override;

  // --- published properties ---
  AnsiString Version() const { return "5.52"; }
  void SetVersion(const AnsiString&) {}
  bool DesignActivation() const { return FDesignActivation; }
  void SetDesignActivation(bool on) { FDesignActivation = on; }
  bool AttachedAutoRefresh() const { return FAttachedAutoRefresh; }
  void SetAttachedAutoRefresh(bool on) { FAttachedAutoRefresh = on; }
  int AttachMaxCount() const { return FStorage->AttachMaxCount(); }
  void SetAttachMaxCount(int count) { FStorage->SetAttachMaxCount(count); }
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  const TIndexDefs& IndexDefs() const { return FIndexDefs; }
  bool EnableIndexes() const { return FEnableIndexes; }
  void SetEnableIndexes(bool on) { FEnableIndexes = on; }
  bool PersistentBackup() const { return FPersistentBackup; }
  void SetPersistentBackup(bool on) { FPersistentBackup = on; }
  TzamProgressCodes ProgressFlags() const { return FProgressFlags; }
  void SetProgressFlags(TzamProgressCodes flags) { FProgressFlags = flags; }
  int LoadLimit() const { return FLoadLimit; }
  void SetLoadLimit(int v) { FLoadLimit = v; }
  bool LoadedCompletely() const { return FLoadedCompletely; }
  void SetLoadedCompletely(bool on) { FLoadedCompletely = on; }
  int SaveLimit() const { return FSaveLimit; }
  void SetSaveLimit(int v) { FSaveLimit = v; }
  bool SavedCompletely() const { return FSavedCompletely; }
  void SetSavedCompletely(bool on) { FSavedCompletely = on; }
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool on);
  int LanguageID() const { return FStorage->LanguageID(); }
  void SetLanguageID(int v) { FStorage->SetLanguageID(v); }
  int SubLanguageID() const { return FStorage->SubLanguageID(); }
  void SetSubLanguageID(int v) { FStorage->SetSubLanguageID(v); }
  int SortID() const { return FStorage->SortID(); }
  void SetSortID(int v) { FStorage->SetSortID(v); }
  int LocaleID() const { return FStorage->LocaleID(); }
  void SetLocaleID(int v) { FStorage->SetLocaleID(v); }
  TzamCustomStreamFormat* DefaultFormat() const { return FDefaultFormat; }
  void SetDefaultFormat(TzamCustomStreamFormat* format) { SetFormatRef(FDefaultFormat, format); }
  TzamCustomStreamFormat* CommaTextFormat() const { return FCommaTextFormat; }
  void SetCommaTextFormat(TzamCustomStreamFormat* format) { SetFormatRef(FCommaTextFormat, format); }
  TzamCustomStreamFormat* PersistentFormat() const { return FPersistentFormat; }
  void SetPersistentFormat(TzamCustomStreamFormat* format) { SetFormatRef(FPersistentFormat, format); }
  TzamCustomStreamFormat* FormFormat() const { return FFormFormat; }
  void SetFormFormat(TzamCustomStreamFormat* format) { SetFormatRef(FFormFormat, format); }
  TzamCustomStreamFormat* AllDataFormat() const { return FAllDataFormat; }
  void SetAllDataFormat(TzamCustomStreamFormat* format) { SetFormatRef(FAllDataFormat, format); }
  TzamPerformance Performance() const { return FStorage->Performance(); }
  void SetPerformance(TzamPerformance p) { FStorage->SetPerformance(p); }
  bool EnableVersioning() const { return FStorage->EnableVersioning(); }
  void SetEnableVersioning(bool on) { FStorage->SetEnableVersioning(on); }
  TzamVersioningMode VersioningMode() const { return FStorage->VersioningMode(); }
  void SetVersioningMode(TzamVersioningMode m) { FStorage->SetVersioningMode(m); }
  bool Standalone() const { return FStorage->Standalone(); }
  // "Table must be closed for this operation." while open.
  void SetStandalone(bool on);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { FReadOnly = on; }
  bool AutoReposition() const { return FAutoReposition; }
  void SetAutoReposition(bool on) { FAutoReposition = on; }
  bool RecalcOnFetch() const { return FRecalcOnFetch; }
  void SetRecalcOnFetch(bool on) { FRecalcOnFetch = on; }
  bool RecalcOnIndex() const { return FRecalcOnIndex; }
  void SetRecalcOnIndex(bool on) { FRecalcOnIndex = on; }
  std::int32_t AutoIncMinValue() const { return FStorage->AutoIncMinValue(); }
  void SetAutoIncMinValue(std::int32_t v) { FStorage->SetAutoIncMinValue(v); }
  bool Persistent() const { return FPersistent; }
  void SetPersistent(bool on) { FPersistent = on; }
  const AnsiString& PersistentFile() const { return FPersistentFile; }
  void SetPersistentFile(const AnsiString& f) { FPersistentFile = f; }
  const AnsiString& PersistentBackupExt() const { return FPersistentBackupExt; }
  void SetPersistentBackupExt(const AnsiString& e) { FPersistentBackupExt = e; }
  const AnsiString& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const AnsiString& names) { FIndexFieldNames = names; }
  const AnsiString& IndexName() const { return FIndexName; }
  // On an open table, makes the named index current (the row-order index
  // for an empty name) and moves to the first row.
  void SetIndexName(const AnsiString& name);
  bool RangeIgnoreNullKeyValues() const { return FRangeIgnoreNullKeyValues; }
  void SetRangeIgnoreNullKeyValues(bool on) { FRangeIgnoreNullKeyValues = on; }
  TzamMemTableCompareOptions SortOptions() const { return FSortOptions; }
  void SetSortOptions(TzamMemTableCompareOptions o) { FSortOptions = o; }
  const AnsiString& SortFields() const { return FSortFields; }
  void SetSortFields(const AnsiString& f) { FSortFields = f; }

  // --- events ---
  TzamOnProgress OnProgress;
  TzamOnLoad OnLoad;
  TzamOnSave OnSave;
  TzamOnLoadRecord OnLoadRecord;
  TzamOnLoadField OnLoadField;
  TzamOnSaveRecord OnSaveRecord;
  TzamOnSaveField OnSaveField;
  TzamOnSetupField OnSetupField;
  TzamOnSetupFieldProperties OnSetupFieldProperties;

  // --- dataset overrides ---
  int RecordCount() override;
  int RecNo() override;
  void SetRecNo(int recNo) override;
  TBookmark GetBookmark() override;
  bool BookmarkValid(const TBookmark& bookmark) override;

  // --- table operations ---
  void LoadTableFile(const AnsiString& fileName);
  void SaveTableFile(const AnsiString& fileName);
  void LoadFromFile(const AnsiString& fileName, TzamCustomStreamFormat* format);
  void SaveToFile(const AnsiString& fileName, TzamCustomStreamFormat* format);
  void LoadFromMemoryStream(TMemoryStream& stream, TzamCustomStreamFormat* format);
  void ClearRows();
  void ResetAutoIncrement();
  // Closes every table sharing the storage, then destroys the field objects.
  void DiscardFields();
  void BuildIndexes() { FIndexes->BuildIndexes(); }
  void DropIndexes() { FIndexes->DropIndexes(); }
  // Clears a record's calculated fields, then computes them for it.
  void RefreshCalcFields(PzamRecord rec);
  // Replaces the field definitions (and field objects) by the source's.
  void CopyStructure(TDataSet* source, TzamCopyOptions options);
  // Display and validation properties of same-named source fields.
  void CopyFieldProperties(TDataSet& source);
  // Throws the closed-dataset error (prefixed with the table's name) when
  // the table is not open.
  void CheckOpen() const;

  // Slot-ordered virtual operations the table adds.
  virtual void CursorBeforeFirst();
  virtual void CursorAfterLast();
  virtual bool StepNext();
  virtual bool StepPrior();
  virtual void RecalcViewFilter();
  virtual bool RaiseFilterRecord(PzamRecord rec);
  virtual void MasterChanged() {}
  virtual void MasterDisabled() {}
  virtual void SaveToStreamFormat(TStream& stream, TzamCustomStreamFormat* format);
  virtual void LoadFromStreamFormat(TStream& stream, TzamCustomStreamFormat* format);
  virtual void ReportProgress(int percent, TzamProgressCode code);
  // Appends the source's rows to the destination field by field name;
  // returns the number of rows posted.
  virtual int CopyRecords(TDataSet* source, TDataSet* destination, int limit, bool skipErrors, bool wideValues);
  virtual void Lock();
  virtual void Unlock();
  // Fills the table from another dataset (its structure too with
  // coStructure); the table ends open on its first row.
  virtual void CopyFromDataSet(TDataSet& source, TzamCopyOptions options);

  // --- members the stream formats use ---
  TzamCommon& Storage() { return *FStorage; }
  TzamIndexes& Indexes() { return *FIndexes; }
  TzamIndex& CurrentIndex() { return FIndexes->Current(); }
  PzamRecord RecordOverride() const { return FRecordOverride; }
  void SetRecordOverride(PzamRecord rec) { FRecordOverride = rec; }
  bool BypassReadOnly() const { return FBypassReadOnly; }
  void SetBypassReadOnly(bool on) { FBypassReadOnly = on; }
  bool BypassAutoInc() const { return FBypassAutoInc; }
  void SetBypassAutoInc(bool on) { FBypassAutoInc = on; }
  std::int32_t RowsLoaded() const { return FRowsLoaded; }
  void SetRowsLoaded(std::int32_t n) { FRowsLoaded = n; }
  std::int32_t RowsSaved() const { return FRowsSaved; }
  void SetRowsSaved(std::int32_t n) { FRowsSaved = n; }
  TzamStreamState StreamState() const { return FStreamState; }
  void SetStreamState(TzamStreamState s) { FStreamState = s; }
  bool RangeActive() const { return false; }
  bool MasterLinkActive() const { return false; }
  bool ViewFiltered() const { return FViewFiltered; }
  bool IsRecordVisible(PzamRecord rec, bool force);
  TField* AutoIncField() const { return FAutoIncField; }
  int TableNo() const { return FTableNo; }
  // Drops the contents of the record buffer (the cursor stays).
  void ClearBuffers();
  int Cursor() const { return FCursor; }
  // The native value of a field in the record reads use now, without a
  // copy (false when null). Valid until the record changes.
  bool GetFieldView(const TField& field, TzamValueView& view);
  // The values of several fields in the record reads use now, each the
  // native value its GetData gives (present false and an empty value when
  // null), the table's data fields read under one storage lock: a whole
  // row's values in one call. The views stay valid until the record or
  // the table's values change.
  void ReadFields(std::span<TzamFieldRead> reads);
  // A format destroyed: forget every reference to it.
  void FormatDestroyed(TzamCustomStreamFormat* format) noexcept;

  // --- TzamStorageClient ---
  const TFieldDefs& ClientFieldDefs() const override { return FieldDefs(); }
  int ClientCalcAreaSize() const override { return FCalcAreaSize; }
  void ClientSetupField(int fieldNo, const TFieldDef& def, std::uint8_t& flags) override;
  bool ClientIsOpen() const override { return FIsOpen; }
  void ClientClose() override { Close(); }
  TzamIndexes* ClientIndexes() override { return FIndexes.get(); }
  void ClientRefresh() override;

  // --- TzamIndexHost ---
  TzamCommon& HostStorage() override { return *FStorage; }
  bool HostIsOpen() const override { return FIsOpen; }
  TField* HostFindField(std::string_view name) override { return FindField(name); }
  const TIndexDefs& HostIndexDefs() const override { return FIndexDefs; }
  bool HostEnableIndexes() const override { return FEnableIndexes; }
  void HostReportProgress(int percent, TzamProgressCode code) override { ReportProgress(percent, code); }
  int HostCursor() const override { return FCursor; }
  void HostSetCursor(int position) override { FCursor = position; }
  void HostSetRecalcOnIndex(bool on) override { FRecalcOnIndex = on; }
  void HostRefresh() override { ClientRefresh(); }

 protected:
  void InternalInitFieldDefs() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalLast() override;
  bool InternalNext() override;
  bool InternalPrior() override;
  bool HasCurrentRecord() override;
  void InternalInsert(bool append) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  // The value traffic is final: StoreFieldBytes relies on this class's own
  // CheckFieldWritable and SetFieldBytes.
  bool GetFieldData(const TField& field, std::string& native) final;
  bool GetFieldDataInto(const TField& field, std::string& native) final;
  void SetFieldData(TField& field, const std::string* native) final;
  bool GetFieldBytes(const TField& field, void* dest, std::size_t size) final;
  void SetFieldBytes(TField& field, const void* data, std::size_t size) final;
  void StoreFieldBytes(TField& field, const void* data, std::size_t size) final;
  void CheckFieldWritable(TField& field) final;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalRefresh() override;
  void InitNewRecord() override;
  void DoBeforeInsert() override;
  void DoAfterOpen() override;
  void DoBeforeClose() override;
  // Binds data fields to their field numbers in the record layout, where
  // the child definitions of ADT and array definitions take numbers too.
  void BindFields(bool binding) override;

 private:
  void SetFormatRef(TzamCustomStreamFormat*& ref, TzamCustomStreamFormat* format);
  void ReleaseBuffer() noexcept;
  // Fetches the row at position pos of the current index into the buffer.
  void Fetch(int pos);
  PzamRecord ReadRecord();
  // ReadRecord with browsing, by far its most frequent case, in line.
  PzamRecord CurrentReadRecord() {
    return !FRecordOverride && State() == dsBrowse ? (FHasCurrent ? FBuffer : nullptr) : ReadRecord();
  }
  PzamRecord WriteRecord();
  // CheckFieldWritable's checks; the record a write goes to (WriteRecord).
  PzamRecord WritableRecord(TField& field);
  // A value (data null: null) into rec, which a write may change.
  void StoreValue(PzamRecord rec, TField& field, const void* data, std::size_t size);
  // The stored record the buffer shows (EMemTableInvalidRecord if gone).
  PzamRecord BufferStoredRecord();
  // The buffer's entry in the bookmark area; MarkBufferCurrent makes it
  // show the stored record with this unique number.
  std::uint8_t* BufferBookmarkEntry() const noexcept { return FStorage->BookmarkEntry(FBuffer, FTableNo); }
  std::uint8_t& BufferBookmarkFlag() const noexcept { return BufferBookmarkEntry()[kBookmarkFlagOffset]; }
  void MarkBufferCurrent(std::uint32_t uniqueId) noexcept {
    StoreAt<std::uint32_t>(BufferBookmarkEntry(), uniqueId);
    BufferBookmarkFlag() = bfCurrent;
  }
  void RebuildFieldDefsFromFields();
  void AssignCalcOffsets();
  void UpdateAutoIncLast(PzamRecord rec);
  void PostNew();
  void PostEdited();
  // Where a post leaves the cursor: the position the indexes reported for
  // the posted row with AutoReposition, keptPos without it.
  int PostTarget(int keptPos) const;
  // Fetches the row at pos of the current index; outside it, refreshes.
  void FetchOrRefresh(int pos);
  void PersistentLoad();
  void PersistentSave();
  bool CalcField(const TField& field) const {
    return field.FieldKind() == fkCalculated || field.FieldKind() == fkLookup;
  }

  std::unique_ptr<TzamCommon> FStorage;
  std::unique_ptr<TzamIndexes> FIndexes;
  TIndexDefs FIndexDefs;
  int FTableNo = 0;

  TzamCustomStreamFormat* FDefaultFormat = nullptr;
  TzamCustomStreamFormat* FCommaTextFormat = nullptr;
  TzamCustomStreamFormat* FPersistentFormat = nullptr;
  TzamCustomStreamFormat* FFormFormat = nullptr;
  TzamCustomStreamFormat* FAllDataFormat = nullptr;

  PzamRecord FRecordOverride = nullptr;
  bool FBypassReadOnly = false;
  bool FBypassAutoInc = false;
  std::int32_t FRowsLoaded = -1;
  std::int32_t FRowsSaved = -1;
  bool FViewFiltered = false;
  int FCursor = -1;
  int FRepositionTarget = -1;
  int FInsertPos = -1;
  bool FIsOpen = false;
  PzamRecord FBuffer = nullptr;  // the record buffer
  bool FHasCurrent = false;      // the buffer shows a row
  PzamRecord FFilterRecord = nullptr;
  int FCalcAreaSize = 0;
  TField* FAutoIncField = nullptr;
  TzamStreamState FStreamState = mtssIdle;
  int FLockDepth = 0;
  bool FSaved = false;

  bool FDesignActivation = true;
  bool FAttachedAutoRefresh = true;
  bool FEnableIndexes = true;
  bool FPersistentBackup = false;
  TzamProgressCodes FProgressFlags{mtpcLoad, mtpcSave, mtpcCopy};
  int FLoadLimit = -1;
  bool FLoadedCompletely = false;
  int FSaveLimit = -1;
  bool FSavedCompletely = false;
  bool FFiltered = false;
  bool FReadOnly = false;
  bool FAutoReposition = false;
  bool FRecalcOnFetch = true;
  bool FRecalcOnIndex = false;
  bool FPersistent = false;
  AnsiString FPersistentFile;
  AnsiString FPersistentBackupExt;
  AnsiString FIndexFieldNames;
  AnsiString FIndexName;
  bool FRangeIgnoreNullKeyValues = true;
  TzamMemTableCompareOptions FSortOptions = 0;
  AnsiString FSortFields;
};

// The published table; adds no behaviour.
class TzamMemTable : public TzamCustomMemTable {
 public:
  TzamMemTable() = default;
};

}  // namespace zam
