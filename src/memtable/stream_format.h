#pragma once
// TzamCustomStreamFormat: the base of the in-memory table's stream formats.
//
// It holds the configuration common to all formats (small sets of flags;
// in a two-element set the first element governs saving, the second
// loading), the six events, the per-operation stream references and field
// maps, and the table side of every phase. A concrete format (the binary
// table file format) overrides the file side: WriteDefinitions, WriteRows,
// ReadDefinitions, ReadRows, and the beginning and end of PrepareWrite,
// FinishWrite, PrepareRead and FinishRead, calling the base's.
//
// Phases of a save: PrepareWrite (which runs SelectSaveFields), WriteBody
// (OnBeforeSave, WriteDefinitions, WriteRows, OnAfterSave), FinishWrite.
// Phases of a load: PrepareRead, ReadBody (OnBeforeLoad, ReadDefinitions,
// SelectLoadFields, the field count check, ReadRows, OnAfterLoad),
// FinishRead. The table's stream operations run them and guarantee that
// FinishWrite follows a completed PrepareWrite and that FinishRead follows
// PrepareRead whatever happens.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dataset/field_types.h"
#include "memtable/mem_table_types.h"
#include "platform/ansi.h"

namespace zam {

class TDataSet;
class TStream;
class TMemoryStream;
class TzamCustomMemTable;

enum TzamStreamFlagUsingIndex : std::uint8_t { sfSaveUsingIndex };
enum TzamStreamFlagData : std::uint8_t { sfSaveData, sfLoadData };
enum TzamStreamFlagCalculated : std::uint8_t { sfSaveCalculated, sfLoadCalculated };
enum TzamStreamFlagLookup : std::uint8_t { sfSaveLookup, sfLoadLookup };
enum TzamStreamFlagNonVisible : std::uint8_t { sfSaveNonVisible, sfLoadNonVisible };
enum TzamStreamFlagBlobs : std::uint8_t { sfSaveBlobs, sfLoadBlobs };
enum TzamStreamFlagDef : std::uint8_t { sfSaveDef, sfLoadDef };
enum TzamStreamFlagIndexDef : std::uint8_t { sfSaveIndexDef, sfLoadIndexDef };
enum TzamStreamFlagFiltered : std::uint8_t { sfSaveFiltered };
enum TzamStreamFlagIgnoreRange : std::uint8_t { sfSaveIgnoreRange };
enum TzamStreamFlagIgnoreMasterDetail : std::uint8_t { sfSaveIgnoreMasterDetail };
enum TzamStreamFlagDeltas : std::uint8_t { sfSaveDeltas, sfLoadDeltas };
enum TzamStreamFlagDontFilterDeltas : std::uint8_t { sfSaveDontFilterDeltas };
enum TzamStreamFlagAppend : std::uint8_t { sfSaveAppend, sfSaveInsert };
enum TzamStreamFlagFieldKind : std::uint8_t { sfSaveFieldKind, sfLoadFieldKind };
enum TzamStreamFlagFromStart : std::uint8_t { sfLoadFromStart };
enum TzamStreamFlagDataTypeHeader : std::uint8_t { sfSaveDataTypeHeader, sfLoadDataTypeHeader };

using TzamStreamFlagUsingIndexs = TSmallSet<TzamStreamFlagUsingIndex>;
using TzamStreamFlagsData = TSmallSet<TzamStreamFlagData>;
using TzamStreamFlagsCalculated = TSmallSet<TzamStreamFlagCalculated>;
using TzamStreamFlagsLookup = TSmallSet<TzamStreamFlagLookup>;
using TzamStreamFlagsNonVisible = TSmallSet<TzamStreamFlagNonVisible>;
using TzamStreamFlagsBlobs = TSmallSet<TzamStreamFlagBlobs>;
using TzamStreamFlagsDef = TSmallSet<TzamStreamFlagDef>;
using TzamStreamFlagsIndexDef = TSmallSet<TzamStreamFlagIndexDef>;
using TzamStreamFlagsFiltered = TSmallSet<TzamStreamFlagFiltered>;
using TzamStreamFlagsIgnoreRange = TSmallSet<TzamStreamFlagIgnoreRange>;
using TzamStreamFlagsIgnoreMasterDetail = TSmallSet<TzamStreamFlagIgnoreMasterDetail>;
using TzamStreamFlagsDeltas = TSmallSet<TzamStreamFlagDeltas>;
using TzamStreamFlagsDontFilterDeltas = TSmallSet<TzamStreamFlagDontFilterDeltas>;
using TzamStreamFlagsAppend = TSmallSet<TzamStreamFlagAppend>;
using TzamStreamFlagsFieldKind = TSmallSet<TzamStreamFlagFieldKind>;
using TzamStreamFlagsFromStart = TSmallSet<TzamStreamFlagFromStart>;
using TzamStreamFlagDataTypeHeaders = TSmallSet<TzamStreamFlagDataTypeHeader>;

class TzamCustomStreamFormat;
using TzamFormatNotifyEvent = std::function<void(TzamCustomStreamFormat& sender)>;
// (Dataset, UnCompressedStream, CompressedStream)
using TzamOnCompress = std::function<void(TDataSet&, TStream&, TStream&)>;
// (Dataset, CompressedStream, DeCompressedStream)
using TzamOnDeCompress = std::function<void(TDataSet&, TStream&, TStream&)>;

class TzamCustomStreamFormat {
 public:
  // 1: sets the default configuration.
  TzamCustomStreamFormat();
  virtual ~TzamCustomStreamFormat();
  TzamCustomStreamFormat(const TzamCustomStreamFormat&) = delete;
  TzamCustomStreamFormat& operator=(const TzamCustomStreamFormat&) = delete;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name) { FName = name; }

  // 2: informative version text; writing it has no effect.
  virtual AnsiString Version() const { return "1.00"; }
  void SetVersion(const AnsiString&) {}

  // --- save phases ---
  virtual void SelectSaveFields(TzamCustomMemTable& table);  // 3
  virtual void PrepareWrite(TzamCustomMemTable& table);      // 4
  virtual void WriteDefinitions(TzamCustomMemTable& table);  // 5
  virtual void WriteRows(TzamCustomMemTable& table);         // 6
  virtual void WriteBody(TzamCustomMemTable& table);         // 7
  virtual void FinishWrite(TzamCustomMemTable& table);       // 8
  // --- load phases ---
  virtual void CollectFieldNames(TzamCustomMemTable& table, std::vector<AnsiString>& names);  // 9
  virtual void SelectLoadFields(TzamCustomMemTable& table);                                   // 10
  // 11: decides entry `index` of the load map for the listed name.
  virtual void MatchFieldName(TzamCustomMemTable& table, int index, const AnsiString& name);
  virtual void PrepareRead(TzamCustomMemTable& table);      // 12
  virtual void ReadDefinitions(TzamCustomMemTable& table);  // 13
  virtual void ReadRows(TzamCustomMemTable& table);         // 14
  virtual void ReadBody(TzamCustomMemTable& table);         // 15
  virtual void FinishRead(TzamCustomMemTable& table);       // 16

  // Copies the fifteen sets from sfData to sfFromStart.
  void Assign(const TzamCustomStreamFormat& source);

  // --- configuration ---
  TzamStreamFlagsData sfData{sfSaveData, sfLoadData};
  TzamStreamFlagsCalculated sfCalculated;
  TzamStreamFlagsLookup sfLookup;
  TzamStreamFlagsNonVisible sfNonVisible{sfSaveNonVisible, sfLoadNonVisible};
  TzamStreamFlagsBlobs sfBlobs{sfSaveBlobs, sfLoadBlobs};
  TzamStreamFlagsDef sfDef{sfSaveDef, sfLoadDef};
  TzamStreamFlagsIndexDef sfIndexDef{sfSaveIndexDef, sfLoadIndexDef};
  TzamStreamFlagsFiltered sfFiltered{sfSaveFiltered};
  TzamStreamFlagsIgnoreRange sfIgnoreRange{sfSaveIgnoreRange};
  TzamStreamFlagsIgnoreMasterDetail sfIgnoreMasterDetail{sfSaveIgnoreMasterDetail};
  TzamStreamFlagsDeltas sfDeltas;
  TzamStreamFlagsDontFilterDeltas sfDontFilterDeltas;
  TzamStreamFlagsAppend sfAppend;
  TzamStreamFlagsFieldKind sfFieldKind{sfSaveFieldKind};
  TzamStreamFlagsFromStart sfFromStart{sfLoadFromStart};

  // --- events ---
  TzamFormatNotifyEvent OnBeforeSave, OnAfterSave, OnBeforeLoad, OnAfterLoad;
  TzamOnCompress OnCompress;
  TzamOnDeCompress OnDeCompress;

  // --- per-operation state ---
  // The stream the table hands in (FTargetStream).
  TStream* SourceStream() const { return FTargetStream; }
  void SetSourceStream(TStream* stream) { FTargetStream = stream; }
  // The stream the phases work on (FDataStream): the source stream, or a
  // memory stream while OnCompress or OnDeCompress is assigned.
  TStream* WorkStream() const { return FDataStream; }
  void SetWorkStream(TStream* stream);
  const std::vector<std::int32_t>& SaveMap() const { return FSaveMap; }
  const std::vector<std::int32_t>& LoadMap() const { return FLoadMap; }

  // Tables whose format references name this format; a destroyed format
  // is removed from them.
  void AddReference(TzamCustomMemTable* table);
  void RemoveReference(TzamCustomMemTable* table) noexcept;

 protected:
  std::vector<std::int32_t> FSaveMap;
  std::vector<std::int32_t> FLoadMap;
  TStream* FTargetStream = nullptr;
  TStream* FDataStream = nullptr;
  std::unique_ptr<TMemoryStream> FOwnedDataStream;  // made for OnCompress/OnDeCompress

 private:
  // Undoes the table side of PrepareWrite (also when it failed midway).
  void RestoreAfterWrite(TzamCustomMemTable& table);

  AnsiString FName;
  std::vector<TzamCustomMemTable*> FReferences;
  // Table state kept across one save or load.
  bool FKeptFiltered = false;
  bool FKeptPersistent = false;
  bool FKeptEnableIndexes = true;
  AnsiString FKeptBookmark;
  bool FLockHeld = false;
  bool FControlsDisabled = false;
};

}  // namespace zam
