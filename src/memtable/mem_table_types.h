#pragma once
// Enumerations and small types shared by the in-memory table, its record
// storage, its indexes and its stream formats. Ordinals are fixed.

#include <cstdint>

#include "dataset/small_set.h"

namespace zam {

enum TzamProgressCode : std::uint8_t {
  mtpcLoad = 0,
  mtpcSave = 1,
  mtpcEmpty = 2,
  mtpcPack = 3,
  mtpcCheckPoint = 4,
  mtpcSearch = 5,
  mtpcCopy = 6,
  mtpcUpdate = 7,
  mtpcSort = 8,
};

// A set of progress codes, code n being bit n.
using TzamProgressCodes = TSmallSet<TzamProgressCode, std::uint16_t>;

enum TzamMemTableStorageType : std::uint8_t {
  mtstDataSet = 0,
  mtstStream = 1,
  mtstBinaryStream = 2,
  mtstFile = 3,
  mtstBinaryFile = 4,
};

enum TzamPerformance : std::uint8_t { mtpfFast = 0, mtpfBalanced = 1, mtpfSmall = 2 };

enum TzamVersioningMode : std::uint8_t { mtvm1SinceCheckPoint = 0, mtvmAllSinceCheckPoint = 1 };

enum TzamRowStatus : std::uint8_t { rsUnchanged = 0, rsModified = 1, rsInserted = 2, rsDeleted = 3 };

// Compare options of an index (bit values are fixed).
enum TzamMemTableCompareOption : std::uint8_t {
  mtcoDescending = 1,
  mtcoCaseInsensitive = 2,
  mtcoPartialKey = 4,
  mtcoIgnoreNullKey = 8,
  mtcoIgnoreLocale = 16,
  mtcoUnique = 32,
  mtcoNonMaintained = 64,
};
using TzamMemTableCompareOptions = std::uint8_t;  // or'ed TzamMemTableCompareOption

// What the table's streams are doing.
enum TzamStreamState : std::uint8_t { mtssIdle = 0, mtssLoading = 1, mtssSaving = 2 };

}  // namespace zam
