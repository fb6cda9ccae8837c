// Copying another dataset into the in-memory table: CopyFromDataSet and
// its parts CopyStructure, CopyRecords and CopyFieldProperties.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

#include "dataset/bcd_fields.h"
#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/datetime_fields.h"
#include "dataset/field_factory.h"
#include "dataset/numeric_fields.h"
#include "memtable/copy_options.h"
#include "memtable/mem_table.h"
#include "platform/ansi.h"
#include "platform/scope_restore.h"

namespace zam {
namespace {

// Well-formed UTF-8: no stray continuation bytes, overlong forms,
// surrogates or code points beyond U+10FFFF.
bool IsValidUtf8(std::string_view s) noexcept {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra;
    std::uint32_t cp;
    std::uint32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1Fu;
      min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0Fu;
      min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07u;
      min = 0x10000;
    } else {
      return false;
    }
    if (n - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// UTF-8 text as a wide string; the empty string when it is not UTF-8.
WideString Utf8ToWideOrEmpty(std::string_view s) { return IsValidUtf8(s) ? Utf8ToWide(s) : WideString(); }

bool IsNarrowText(TFieldType type) { return type == ftString || type == ftFixedChar; }

// Moves the (non-null) value of source field s into destination field d.
void TransferValue(TField& s, TField& d, bool wideValues) {
  const TFieldType st = s.DataType();
  const TFieldType dt = d.DataType();
  if (st == ftLargeint) {
    // Large integers travel as text: the variant form would be narrowed by
    // fields that know no 64-bit kind.
    d.SetAsString(s.AsString());
    return;
  }
  if (wideValues && (st == ftWideString || dt == ftWideString)) {
    if (st == dt) {
      d.SetAsVariant(s.AsVariant());
    } else if (IsNarrowText(st)) {
      d.SetAsVariant(TVariant::FromWide(Utf8ToWideOrEmpty(s.AsString())));
    } else if (IsNarrowText(dt)) {
      d.SetAsString(WideToUtf8(s.AsWideString()));
    } else {
      d.SetAsVariant(s.AsVariant());
    }
    return;
  }
  if (const auto* blob = dynamic_cast<const TBlobField*>(&s);
      blob && (blob->BlobType() == ftOraBlob || blob->BlobType() == ftOraClob)) {
    try {
      d.SetAsString(s.AsString());
    } catch (const Exception& e) {
      // A database engine that cannot deliver a huge value leaves the
      // destination empty; anything else is a real failure.
      if (std::string_view(e.ClassName()) != "EDBEngineError") throw;
      d.Clear();
    }
    return;
  }
  if (typeid(s) == typeid(d)) {
    d.SetAsVariant(s.AsVariant());
    return;
  }
  d.SetAsString(s.AsString());
}

// One entry per destination field: the position of the source field of the
// same name, kCopyMapNotCopied or kCopyMapLookup.
std::vector<int> BuildCopyFieldMap(TDataSet& source, TDataSet& destination) {
  // Auto-increment values are taken over only into an empty destination;
  // otherwise the destination numbers the new rows itself.
  const bool destinationHasRows = destination.Active() && (destination.RecordCount() > 0 || !destination.IsEmpty());
  std::vector<int> map(static_cast<std::size_t>(destination.FieldCount()), kCopyMapNotCopied);
  for (int i = 0; i < destination.FieldCount(); ++i) {
    const TField& d = destination.Fields(i);
    int entry = kCopyMapNotCopied;
    if (d.FieldKind() == fkLookup) {
      entry = kCopyMapLookup;
    } else if (d.FieldKind() != fkData && d.FieldKind() != fkCalculated && d.FieldKind() != fkInternalCalc) {
      entry = kCopyMapNotCopied;
    } else if (!MemTableAcceptsType(d.DataType())) {
      entry = kCopyMapNotCopied;
    } else if (d.DataType() == ftAutoInc && destinationHasRows) {
      entry = kCopyMapNotCopied;
    } else if (const TField* s = source.FindField(d.FieldName())) {
      entry = s->Index();
    }
    map[static_cast<std::size_t>(i)] = entry;
  }
  return map;
}

// A new field of the source field's class with its shape and name, for
// cloning lookup and calculated fields.
std::unique_ptr<TField> CloneFieldShape(const TField& source) {
  std::unique_ptr<TField> f = CreateFieldOfType(source.DataType());
  if (!f) return f;
  f->SetSize(source.Size());
  f->SetFieldKind(source.FieldKind());
  f->SetFieldName(source.FieldName());
  if (const auto* s = dynamic_cast<const TBCDField*>(&source)) {
    if (auto* d = dynamic_cast<TBCDField*>(f.get())) d->SetPrecision(s->Precision());
  }
  if (const auto* s = dynamic_cast<const TFMTBCDField*>(&source)) {
    if (auto* d = dynamic_cast<TFMTBCDField*>(f.get())) d->SetPrecision(s->Precision());
  }
  return f;
}

template <class T, class F>
void WithBoth(TField& source, TField& destination, F&& copy) {
  auto* s = dynamic_cast<T*>(&source);
  auto* d = dynamic_cast<T*>(&destination);
  if (s && d) copy(*s, *d);
}

}  // namespace

void TzamCustomMemTable::CopyFromDataSet(TDataSet& source, TzamCopyOptions options) {
  if (&source == this) return;
  if (options.Contains(coAppendRows) && (options.Contains(coStructure) || options.Contains(coFieldProperties))) {
    throw EMemTableError("Cannot both append and copy structure.");
  }
  if (OnLoad) OnLoad(*this, mtstDataSet, nullptr);
  if (options.Contains(coStructure)) {
    Close();
  } else if (!options.Contains(coAppendRows)) {
    ClearRows();
  }

  // Settings the copy changes; the finishing step below puts them back
  // whatever happens.
  const bool sourceWasActive = source.Active();
  const bool sourceControlsDisabled = source.ControlsDisabled();
  const bool savedFiltered = Filtered();
  const bool savedEnableIndexes = FEnableIndexes;
  const bool savedBypassReadOnly = FBypassReadOnly;

  if (!options.Contains(coKeepIndexesActive)) FEnableIndexes = false;
  FBypassReadOnly = true;
  if (!sourceControlsDisabled) source.DisableControls();
  DisableControls();

  TFirstFailure failure;
  TBookmark bookmark;
  failure.Run([&] {
    if (!source.Active()) source.Open();
    try {
      bookmark = source.GetBookmark();
    } catch (const Exception&) {
      bookmark.clear();
    }
    SetFiltered(false);
    source.CheckBrowseMode();
    try {
      source.UpdateCursorPos();
    } catch (const Exception&) {
      // only a courtesy to the source
    }
    if (options.Contains(coStructure)) CopyStructure(&source, options);
    if (!Active()) Open();
    if (!options.Contains(coAppendRows) && options.Contains(coFieldProperties)) CopyFieldProperties(source);
    CheckBrowseMode();
    if (!source.Bof()) source.First();
    FRowsLoaded =
        CopyRecords(&source, this, FLoadLimit, options.Contains(coSkipErrors), options.Contains(coWideStringValues));
    First();
  });

  // Index upkeep back on, and one rebuild of every sharing table's indexes.
  FEnableIndexes = savedEnableIndexes;
  failure.Run([&] {
    FStorage->InvalidateIndexes();
    FStorage->ForEachOpenClient(nullptr, [](TzamStorageClient& c) {
      if (TzamIndexes* indexes = c.ClientIndexes()) indexes->SyncIndexes();
    });
  });

  if (!failure.Failed()) {
    // The source returns to the row it stood on.
    try {
      if (!bookmark.empty()) source.GotoBookmark(bookmark);
    } catch (const Exception&) {
      // a row that is gone cannot be returned to
    }
  }
  source.FreeBookmark(bookmark);

  FBypassReadOnly = savedBypassReadOnly;
  failure.Run([&] {
    if (!sourceWasActive) source.Close();
  });
  if (!sourceControlsDisabled) source.EnableControls();
  SetFiltered(savedFiltered);
  EnableControls();
  failure.Run([this] { UpdateCursorPos(); });
  failure.Rethrow();
}

void TzamCustomMemTable::CopyStructure(TDataSet* source, TzamCopyOptions options) {
  if (FStorage->AnyClientOpen()) FStorage->CloseClientsExcept(nullptr);
  if (!source || source == this) return;
  if (!source->Active()) source->UpdateFieldDefs();
  const TFieldDefs& sourceDefs = source->FieldDefs();
  if (sourceDefs.Count() > ZAM_MAX_FIELDS) {
    throw EMemTableError("Too many fielddefs. Please raise ZAM_MAX_FIELDS value.");
  }

  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  for (int i = 0; i < sourceDefs.Count(); ++i) {
    TFieldDef& def = defs.AddFieldDef();
    try {
      def.Assign(sourceDefs[i]);
    } catch (...) {
      defs.Delete(defs.Count() - 1);
      throw;
    }
  }
  for (int i = defs.Count() - 1; i >= 0; --i) {
    TFieldDef& def = defs[i];
    if (!MemTableAcceptsType(def.DataType())) {
      defs.Delete(i);
    } else if (options.Contains(coFieldObjectsOnly) && !source->FindField(def.Name())) {
      defs.Delete(i);
    } else if (options.Contains(coWideStringDefs) && IsNarrowText(def.DataType())) {
      const int size = def.Size();
      def.SetDataType(ftWideString);
      def.SetSize(size);
    }
  }

  FAutoIncField = nullptr;
  DestroyFields();

  // Lookup and calculated fields of the source that are cloned.
  std::vector<const TField*> clones;
  for (int i = 0; i < source->FieldCount(); ++i) {
    const TField& f = source->Fields(i);
    const bool wanted = (f.FieldKind() == fkLookup && options.Contains(coLookupFields)) ||
                        (f.FieldKind() == fkCalculated && options.Contains(coCalculatedFields));
    if (wanted && MemTableAcceptsType(f.DataType())) clones.push_back(&f);
  }

  // Field objects are made now when the source's were not default fields
  // (and whenever clones join them: a table that holds field objects at
  // open would otherwise make no data fields from its definitions).
  const bool sourceDefaultFields = source->DefaultFields() || source->FieldCount() == 0;
  using Planned = std::variant<const TFieldDef*, const TField*>;
  std::vector<Planned> plan;
  if (!sourceDefaultFields || !clones.empty()) {
    for (int i = 0; i < defs.Count(); ++i) {
      if (!defs[i].Attributes().Contains(faHiddenCol)) plan.emplace_back(&defs[i]);
    }
  }
  for (const TField* f : clones) {
    if (options.Contains(coKeepFieldPositions)) {
      const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max(f->Index(), 0)), plan.size());
      plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(at), Planned(f));
    } else {
      plan.emplace_back(f);
    }
  }
  for (const Planned& p : plan) {
    if (const auto* def = std::get_if<const TFieldDef*>(&p)) {
      (*def)->CreateField(*this);
    } else if (std::unique_ptr<TField> clone = CloneFieldShape(*std::get<const TField*>(p))) {
      AddField(std::move(clone));
    }
  }

  if (options.Contains(coFieldProperties)) CopyFieldProperties(*source);
  ResetAutoIncrement();
}

int TzamCustomMemTable::CopyRecords(TDataSet* source, TDataSet* destination, int limit, bool skipErrors,
                                    bool wideValues) {
  int count = 0;
  if (!source || !destination || source == destination) return count;
  ReportProgress(0, mtpcCopy);
  const std::vector<int> map = BuildCopyFieldMap(*source, *destination);

  // The record count may be costly for a database query: asked only when
  // someone listens.
  const int total = OnProgress ? source->RecordCount() : -1;
  if (OnProgress && total < 1) ReportProgress(50, mtpcCopy);
  FLoadedCompletely = true;
  if (total < 1) ReportProgress(50, mtpcCopy);

  const bool fromTable = source == this;
  const bool toTable = destination == this;
  std::int64_t visited = 0;
  while (!source->Eof()) {
    if (total > 0 && ++visited % 100 == 0) {
      ReportProgress(static_cast<int>(std::min<std::int64_t>(100, visited * 100 / total)), mtpcCopy);
    }

    bool accept = true;
    if (fromTable && OnSaveRecord) OnSaveRecord(*this, accept);
    if (!accept) {
      source->Next();
      continue;
    }

    destination->Append();
    for (int i = 0; i < static_cast<int>(map.size()); ++i) {
      const int from = map[static_cast<std::size_t>(i)];
      if (from < 0) continue;
      TField& s = source->Fields(from);
      TField& d = destination->Fields(i);
      try {
        if (fromTable && OnSaveField) OnSaveField(*this, i, s);
        if (s.IsNull()) {
          d.Clear();
        } else {
          TransferValue(s, d, wideValues);
        }
        if (toTable && OnLoadField) OnLoadField(*this, i, d);
      } catch (const Exception&) {
        if (!skipErrors) throw;  // skipped: the field keeps what it held
      }
    }

    accept = true;
    if (toTable && OnLoadRecord) OnLoadRecord(*this, accept);
    if (accept) {
      try {
        destination->Post();
      } catch (const Exception&) {
        if (!skipErrors) throw;
        // The refused row is dropped; left pending, the next Append would
        // post it again and fail outside this guard.
        destination->Cancel();
      }
      ++count;
      if (limit > 0 && count >= limit) {
        // Stopped by the limit: complete only when the source has no row
        // left under its cursor; the source stays on the last row taken.
        FLoadedCompletely = source->Eof();
        break;
      }
    } else {
      destination->Cancel();
    }
    source->Next();
  }
  ReportProgress(100, mtpcCopy);
  return count;
}

void TzamCustomMemTable::CopyFieldProperties(TDataSet& source) {
  for (int i = 0; i < FieldCount(); ++i) {
    TField& d = Fields(i);
    TField* found = source.FindField(d.FieldName());
    if (!found || found == &d) continue;
    TField& s = *found;
    d.SetEditMask(s.EditMask());
    d.SetDisplayWidth(s.AssignedDisplayWidth());
    d.SetDisplayLabel(s.DisplayLabel());
    d.SetRequired(s.Required());
    d.SetReadOnly(s.ReadOnly());
    d.SetVisible(s.Visible());
    d.SetDefaultExpression(s.DefaultExpression());
    WithBoth<TNumericField>(s, d, [](TNumericField& from, TNumericField& to) {
      to.SetDisplayFormat(from.DisplayFormat());
      to.SetEditFormat(from.EditFormat());
    });
    WithBoth<TIntegerField>(s, d, [](TIntegerField& from, TIntegerField& to) {
      to.SetMinValue(from.MinValue());
      to.SetMaxValue(from.MaxValue());
    });
    WithBoth<TDateTimeField>(
        s, d, [](TDateTimeField& from, TDateTimeField& to) { to.SetDisplayFormat(from.DisplayFormat()); });
    WithBoth<TBooleanField>(s, d,
                            [](TBooleanField& from, TBooleanField& to) { to.SetDisplayValues(from.DisplayValues()); });
    WithBoth<TFloatField>(s, d, [](TFloatField& from, TFloatField& to) {
      to.SetMaxValue(from.MaxValue());
      to.SetMinValue(from.MinValue());
      to.SetPrecision(from.Precision());
      to.SetCurrency(from.Currency());
    });
    WithBoth<TBCDField>(s, d, [](TBCDField& from, TBCDField& to) {
      to.SetMaxValue(from.MaxValue());
      to.SetMinValue(from.MinValue());
      to.SetCurrency(from.Currency());
    });
    if (OnSetupFieldProperties) OnSetupFieldProperties(*this, d);
  }
}

}  // namespace zam
