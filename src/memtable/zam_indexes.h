#pragma once
// TzamIndexes: the indexes of one table. It always holds the row-order
// index "__MT__ROWORDER" (internal, never freed); sorted indexes are built
// from the table's index definitions. Names compare without regard to case.
//
// Maintenance on post and delete: new rows are entered (the row-order
// index appends them, or puts an inserted row before the row the cursor
// stood on), edited rows move in a sorted index only when their key
// changed, deleted rows are removed. An index that is not maintained
// (mtcoNonMaintained, disabled, or EnableIndexes off) is marked out of
// order instead and rebuilt before its next use.

#include <memory>
#include <string_view>
#include <vector>

#include "dataset/index_defs.h"
#include "memtable/zam_index.h"

namespace zam {

class TField;
class TzamCommon;

// What the indexes need from their table.
class TzamIndexHost {
 public:
  virtual ~TzamIndexHost() = default;
  virtual TzamCommon& HostStorage() = 0;
  virtual bool HostIsOpen() const = 0;
  virtual TField* HostFindField(std::string_view name) = 0;
  virtual const TIndexDefs& HostIndexDefs() const = 0;
  virtual bool HostEnableIndexes() const = 0;
  virtual void HostReportProgress(int percent, TzamProgressCode code) = 0;
  // The cursor position in the current index (-1 before the first row).
  virtual int HostCursor() const = 0;
  virtual void HostSetCursor(int position) = 0;
  virtual void HostSetRecalcOnIndex(bool on) = 0;
  virtual void HostRefresh() = 0;
};

inline constexpr std::string_view kRowOrderIndexName = "__MT__ROWORDER";

class TzamIndexes {
 public:
  explicit TzamIndexes(TzamIndexHost& host);
  TzamIndexes(const TzamIndexes&) = delete;
  TzamIndexes& operator=(const TzamIndexes&) = delete;

  TzamIndexHost& Host() const { return FHost; }
  TzamCommon& Storage() const { return FHost.HostStorage(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  TzamIndex& operator[](int i) const { return *FItems.at(static_cast<std::size_t>(i)); }
  int IndexOf(const TzamIndex* index) const;
  TzamIndex* Find(std::string_view name) const;
  TzamIndex& RowOrder() const { return *FRowOrder; }
  TzamIndex& Current() const { return *FCurrent; }
  void SetCurrent(TzamIndex* index) { FCurrent = index ? index : FRowOrder; }
  TzamIndex* SortIndex() const { return FSortIndex; }

  // A sorted index from a definition (not yet built).
  TzamIndex& AddSorted(const TIndexDef& def);

  void BuildIndexes();
  void DropIndexes();
  void SyncIndexes();
  void InvalidateAll();
  void RebuildAll();
  // Empties every index's references (the storage is being emptied).
  void ClearAllRefs();

  // --- maintenance (posting: this table made the change) ---
  // Returns the row's position in the current index, -1 when not entered.
  int RecordAdded(PzamRecord rec, bool posting, bool inserted, int insertPos);
  // Before an edited buffer's values move into its stored record: takes
  // the stored record out of the sorted indexes whose key changes.
  void RecordEditing(const TzamRecord* buffer, PzamRecord stored);
  // After the move: re-enters it; returns its position in the current index.
  int RecordEdited(PzamRecord stored, int hint);
  void RecordDeleting(PzamRecord stored, bool posting, int hint);
  // EMemTableDupKey when a unique index holds a record other than `except`
  // with the key of rec.
  void CheckUnique(const TzamRecord* rec, const TzamRecord* except);

 private:
  TzamIndexHost& FHost;
  std::vector<std::unique_ptr<TzamIndex>> FItems;
  TzamIndex* FRowOrder = nullptr;
  TzamIndex* FCurrent = nullptr;
  TzamIndex* FSortIndex = nullptr;
  std::vector<TzamIndex*> FPendingEdit;
};

}  // namespace zam
