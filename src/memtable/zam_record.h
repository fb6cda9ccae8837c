#pragma once
// A record of the in-memory table: a fixed header followed directly by the
// data area, in one allocation. Stored records belong to the record
// storage (TzamCommon); record buffers of a table have the same form with
// the stored flag clear.
//
// Data area: the fixed slots (a null-flag byte, then the value bytes), the
// calculated area, the bookmark area (8 bytes per sharing table: the
// unique number of the shown stored record, then a bookmark flag) and the
// variable-length area (per field a null-flag byte, then a 32-bit handle of
// the value block, 0 when none).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "memtable/zam_move.h"

namespace zam {

inline constexpr std::uint8_t rfStored = 0x01;  // RecFlags bit 0
inline constexpr std::uint32_t kNoUniqueId = 0xFFFFFFFFu;

struct TzamRecord {
  std::int32_t IndexPos;    // position in the current index at fetch; -1 otherwise
  std::int32_t Slot;        // slot in the record list; -1 for none
  std::uint32_t UniqueId;   // kNoUniqueId when none
  std::uint8_t RecFlags;    // rfStored
  std::uint8_t RowStatus;   // TzamRowStatus
  std::uint16_t PoolClass;  // the record pool's size class; 0: a heap block of its own
  std::int32_t TxLevel;     // -1 in a cleared buffer
  std::uint32_t UserTag;
  TzamRecord* OlderVersion;  // previous version of the row (a stored record)

  std::uint8_t* DataArea() noexcept { return reinterpret_cast<std::uint8_t*>(this + 1); }
  const std::uint8_t* DataArea() const noexcept { return reinterpret_cast<const std::uint8_t*>(this + 1); }
  bool IsStored() const noexcept { return (RecFlags & rfStored) != 0; }
};

using PzamRecord = TzamRecord*;

inline constexpr int kRecordHeaderSize = static_cast<int>(sizeof(TzamRecord));
static_assert(sizeof(TzamRecord) == 32, "record header layout");
static_assert(offsetof(TzamRecord, TxLevel) == 16, "PoolClass fills the padding after RowStatus");

// Unaligned little helpers over the data area.
template <typename T>
inline T LoadAt(const std::uint8_t* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
inline void StoreAt(std::uint8_t* p, T v) noexcept {
  std::memcpy(p, &v, sizeof(T));
}

// The null-flag byte that opens every slot.
inline constexpr std::uint8_t kSlotNull = 0;
inline constexpr std::uint8_t kSlotHasValue = 2;

// The bookmark area: one entry per sharing table (by table number), the
// unique number of the shown stored record, then the bookmark flag.
inline constexpr int kBookmarkEntrySize = 8;
inline constexpr int kBookmarkFlagOffset = 4;
inline constexpr int BookmarkEntryOffset(int tableNo) noexcept { return kBookmarkEntrySize * tableNo; }

// Slot encoders shared by the storage and the table file reader's direct
// writes into stored records.

// A fixed slot whose data bytes are the native value.
template <typename T>
inline void StorePlainSlot(std::uint8_t* slot, T value) noexcept {
  std::memcpy(slot + 1, &value, sizeof value);
  slot[0] = kSlotHasValue;
}

// The data bytes of a text slot: at most maxChars bytes of the text, up to
// its first zero byte and leaving room for a terminating zero; the rest of
// the dataBytes bytes zero. Moved by words while no word holds a zero
// byte, the last part as a word that overlaps the ones before it (slots
// are small: calls of memchr and memcpy would cost more than the bytes);
// the rest cleared by ZeroBlock. Nothing is written past the slot.
inline bool HasZeroByte64(std::uint64_t word) noexcept {
  return ((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0;
}
inline bool HasZeroByte32(std::uint32_t word) noexcept { return ((word - 0x01010101u) & ~word & 0x80808080u) != 0; }

inline void EncodeSlotText(std::uint8_t* out, const void* text, std::size_t size, std::size_t maxChars,
                           std::size_t dataBytes) noexcept {
  const auto* in = static_cast<const std::uint8_t*>(text);
  const std::size_t n = std::min({size, maxChars, dataBytes ? dataBytes - 1 : 0});
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    if (HasZeroByte64(word)) break;
    std::memcpy(out + i, &word, 8);
  }
  if (i < n) {
    // The last bytes in one move when they hold no zero: the word ending
    // at the text's end (its first bytes were moved already), or two
    // overlapping half words for a text of 4 to 7 bytes.
    if (n >= 8 && i + 8 > n) {
      std::uint64_t word;
      std::memcpy(&word, in + n - 8, 8);
      if (!HasZeroByte64(word)) {
        std::memcpy(out + n - 8, &word, 8);
        i = n;
      }
    } else if (n >= 4 && n < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, in, 4);
      std::memcpy(&tail, in + n - 4, 4);
      if (!HasZeroByte32(head) && !HasZeroByte32(tail)) {
        std::memcpy(out, &head, 4);
        std::memcpy(out + n - 4, &tail, 4);
        i = n;
      }
    }
    for (; i < n && in[i] != 0; ++i) out[i] = in[i];
  }
  ZeroBlock(out + i, dataBytes - i);
}

}  // namespace zam
