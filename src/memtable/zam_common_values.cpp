// Field values of the storage's records: slot encoding and decoding.

#include <algorithm>
#include <cstring>

#include "memtable/zam_common.h"
#include "memtable/zam_move.h"
#include "platform/exceptions.h"

namespace zam {

// --- field values ---

bool TzamCommon::IsFieldNull(const TzamRecord* rec, int fieldNo) const {
  // For a variable-length field this reads only the entry's flag, so a buffer whose entry still
  // shows the stored value (flag set, handle 0) reads as not null.
  return rec->DataArea()[FFieldOffsets[fieldNo - 1]] == kSlotNull;
}

bool TzamCommon::GetFieldView(const TzamRecord* rec, int fieldNo, TzamValueView& view) const {
  const std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
  if (p[0] == kSlotNull) return false;
  if (!(FFieldFlags[fieldNo - 1] & ffVarLength)) {
    view.Data = p + 1;
    view.Size = FFieldDataSizes[fieldNo - 1];
    return true;
  }
  // A handle of 0 with a non-null flag means no block of its own. A stored record then yields an
  // empty view with Data nullptr. A buffer resolves the value through the record at its Slot,
  // which must carry the same UniqueId; otherwise that slot was emptied or reused and the buffer
  // no longer matches.
  const std::uint32_t h = LoadAt<std::uint32_t>(p + 1);
  if (h) {
    view = BlockView(h);
    return true;
  }
  if (rec->IsStored()) {
    view = TzamValueView{};
    return true;
  }
  // A buffer shares the value of the stored record it shows.
  const PzamRecord stored = rec->Slot >= 0 ? StoredRecord(rec->Slot) : nullptr;
  if (!stored || stored->UniqueId != rec->UniqueId) throw EMemTableInvalidRecord("Invalid record ");
  // The stored record has IsStored set, so this recursion goes at most one level deep.
  return GetFieldView(stored, fieldNo, view);
}

std::string_view TzamCommon::SlotText(const TzamValueView& v, int size) noexcept {
  if (!v.Data) return {};
  // The text ends at the first zero byte, capped by the view and by the field size. With size 20
  // and Size 21, the bytes "abc" followed by 0 give 3 bytes; with no zero in the first 20 bytes,
  // all 20 are returned.
  std::size_t n = std::min<std::size_t>(v.Size, size > 0 ? static_cast<std::size_t>(size) : 0);
  const void* zero = std::memchr(v.Data, 0, n);
  if (zero) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - v.Data);
  return {reinterpret_cast<const char*>(v.Data), n};
}

std::u16string_view TzamCommon::SlotWideText(const TzamValueView& v, int size, std::u16string& scratch) {
  if (!v.Data || v.Size < 4) return {};
  // The 32-bit byte count is capped by the bytes actually present and by 2 × size, then rounded
  // down to whole units. For example, count 10, Size 24 and size 3 give min(10, 20, 6) = 6 bytes,
  // so 3 units; the view points into scratch.
  std::size_t bytes = LoadAt<std::uint32_t>(v.Data);
  bytes = std::min<std::size_t>(bytes, v.Size - 4);
  bytes = std::min<std::size_t>(bytes, 2 * static_cast<std::size_t>(std::max(size, 0)));
  scratch.resize(bytes / 2);
  CopyBlock(v.Data + 4, scratch.data(), (bytes / 2) * 2);
  return scratch;
}

bool TzamCommon::ReadNativeSlow(const TzamRecord* rec, int fieldNo, std::string& native) const {
  TzamValueView v;
  if (!GetFieldView(rec, fieldNo, v)) return false;
  DecodeValue(FFieldTypes[fieldNo - 1], FFieldSizes[fieldNo - 1], v, native);
  return true;
}

bool TzamCommon::ReadNativeBytesSlow(const TzamRecord* rec, int fieldNo, void* dest, std::size_t size) const {
  TzamValueView v;
  if (!GetFieldView(rec, fieldNo, v)) return false;
  // A non-null value with an empty view still returns true. String-like and text types are decoded
  // first, so dest receives the logical value without a length prefix or padding.
  if (size == 0 || !v.Data) return true;
  const TFieldType type = FFieldTypes[fieldNo - 1];
  if (IsStringLike(type) || IsTextType(type)) {
    std::string native;
    DecodeValue(type, FFieldSizes[fieldNo - 1], v, native);
    CopyBlock(native.data(), dest, std::min(size, native.size()));
  } else {
    // Every other type's native value is its data bytes as they are.
    CopyBlock(v.Data, dest, std::min<std::size_t>(size, v.Size));
  }
  return true;
}

bool TzamCommon::ReadNativeViewSlow(const TzamRecord* rec, int fieldNo, TzamValueView& view) const {
  TzamValueView v;
  if (!GetFieldView(rec, fieldNo, v)) return false;
  view = DecodeView(FFieldTypes[fieldNo - 1], FFieldSizes[fieldNo - 1], v);
  return true;
}

void TzamCommon::DecodeValue(TFieldType type, int size, const TzamValueView& v, std::string& native) {
  const TzamValueView value = DecodeView(type, size, v);
  // An empty view gives an empty string. The caller tells empty from null only by the return value
  // of the read.
  if (!value.Data) {
    native.clear();
    return;
  }
  native.assign(reinterpret_cast<const char*>(value.Data), value.Size);
}

// The native part of each slot type: text up to its zero; wide text after a 4-byte count, capped
// at 2 × size and even; var bytes after a 2-byte length, capped at size; bytes at most size; any
// other type the whole view. For example, var bytes with Size 10, stored length 20 and size 16
// give min(20, 8, 16) = 8 bytes from offset 2.
TzamValueView TzamCommon::DecodeView(TFieldType type, int size, const TzamValueView& v) noexcept {
  if (!v.Data) return TzamValueView{};
  const auto part = [&v](std::size_t offset, std::size_t bytes) {
    return TzamValueView{v.Data + offset, static_cast<std::uint32_t>(bytes)};
  };
  const std::size_t fsize = static_cast<std::size_t>(std::max(size, 0));
  if (IsTextType(type)) {
    const std::string_view text = SlotText(v, size);
    return part(0, text.size());
  }
  if (type == ftWideString) {
    std::size_t bytes = v.Size >= 4 ? LoadAt<std::uint32_t>(v.Data) : 0;
    bytes = std::min<std::size_t>({bytes, v.Size >= 4 ? v.Size - 4u : 0u, 2 * fsize});
    return part(4, bytes & ~std::size_t{1});
  }
  if (type == ftVarBytes) {
    std::size_t len = v.Size >= 2 ? LoadAt<std::uint16_t>(v.Data) : 0;
    len = std::min<std::size_t>({len, v.Size >= 2 ? v.Size - 2u : 0u, fsize});
    return part(2, len);
  }
  if (type == ftBytes) return part(0, std::min<std::size_t>(v.Size, fsize));
  return v;
}

void TzamCommon::NativeToSlot(int fieldNo, const void* data, std::size_t size, std::uint8_t* out) const {
  EncodeValue(FFieldTypes[fieldNo - 1], FFieldSizes[fieldNo - 1], FFieldDataSizes[fieldNo - 1], data, size, out);
}

void TzamCommon::EncodeValue(TFieldType type, int fieldSize, std::uint32_t dataBytesIn, const void* data,
                             std::size_t size, std::uint8_t* out) {
  const std::size_t fsize = static_cast<std::size_t>(std::max(fieldSize, 0));
  const std::size_t dataBytes = dataBytesIn;
  const auto* src = static_cast<const std::uint8_t*>(data);
  if (IsTextType(type)) {
    EncodeSlotText(out, src, size, fsize, dataBytes);
    return;
  }
  // Every non-text slot starts zeroed, so unused bytes are 0, and a slot too small for its length
  // prefix stays all zero.
  ZeroBlock(out, dataBytes);
  if (type == ftWideString) {
    if (dataBytes < 4) return;
    // For example, 10 input bytes, size 3 and dataBytes 12 give min(5, 3, 4) = 3 units, and the
    // count stored is 6.
    const std::size_t units = std::min({size / 2, fsize, (dataBytes - 4) / 2});
    StoreAt<std::uint32_t>(out, static_cast<std::uint32_t>(units * 2));
    CopyBlock(src, out + 4, units * 2);
  } else if (type == ftVarBytes) {
    if (dataBytes < 2) return;
    // The length prefix is 16 bits, so the byte count is also capped at 0xFFFF.
    const std::size_t n = std::min({size, fsize, dataBytes - 2, std::size_t{0xFFFF}});
    StoreAt<std::uint16_t>(out, static_cast<std::uint16_t>(n));
    CopyBlock(src, out + 2, n);
  } else {
    CopyBlock(src, out, std::min(size, dataBytes));
  }
}

// A plain fixed slot is copied directly and any other fixed slot is encoded in place. A
// variable-length field gets a new block, and the old handle is replaced only once that block is
// built, so a throwing NewBlock leaves the old value.
void TzamCommon::WriteNative(PzamRecord rec, int fieldNo, const void* data, std::size_t size) {
  if (!data) {
    WriteNull(rec, fieldNo);
    return;
  }
  std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
  if (FFieldPlain[fieldNo - 1]) {
    // The data bytes are the native value, zero-filled when it is shorter.
    const std::size_t n = FFieldDataSizes[fieldNo - 1];
    if (size >= n) {
      switch (n) {
        case 8:
          std::memcpy(p + 1, data, 8);
          break;
        case 4:
          std::memcpy(p + 1, data, 4);
          break;
        case 2:
          std::memcpy(p + 1, data, 2);
          break;
        default:
          CopyBlock(data, p + 1, n);
          break;
      }
    } else {
      // A shorter input is zero-padded: 2 bytes into a 4-byte slot leave its last two bytes 0.
      ZeroBlock(p + 1, n);
      CopyBlock(data, p + 1, size);
    }
    p[0] = kSlotHasValue;
    return;
  }
  const std::uint8_t flags = FFieldFlags[fieldNo - 1];
  if (!(flags & ffVarLength)) {
    NativeToSlot(fieldNo, data, size, p + 1);
    p[0] = kSlotHasValue;
    return;
  }
  const TFieldType type = FFieldTypes[fieldNo - 1];
  std::uint32_t h;
  if (IsBlobType(type)) {
    // Larger blobs are refused before the 32-bit casts below could truncate their size.
    if (size > 0x7FFFFFF0u) throw EMemTableError("Record size too large.");
    h = NewBlock(data, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size));
  } else {
    std::uint32_t blockSize = FFieldDataSizes[fieldNo - 1];
    // The block is a zeroed area of the field's data size. The value is encoded into it at
    // FBlocks[h - 1] + 4, just after the byte count.
    h = NewBlock(nullptr, 0, blockSize);
    std::uint8_t* block = FBlocks[h - 1] + 4;
    NativeToSlot(fieldNo, data, size, block);
    if (flags & ffCompressed) {
      // Without a compression handler the value is trimmed to its content.
      if (IsTextType(type)) {
        // The count shrinks to the text up to its zero plus that zero, while the allocation keeps
        // its full size. For example, "ab" gives a count of 3, so BlockView and copies see only 3
        // bytes.
        blockSize = static_cast<std::uint32_t>(std::strlen(reinterpret_cast<char*>(block)) + 1);
      } else if (type == ftWideString) {
        blockSize = 4 + LoadAt<std::uint32_t>(block);
      }
      StoreAt<std::uint32_t>(FBlocks[h - 1], blockSize);
    }
  }
  // Handle 0, which is null or a value shared with the stored record, frees nothing here.
  FreeBlock(LoadAt<std::uint32_t>(p + 1));
  StoreAt<std::uint32_t>(p + 1, h);
  p[0] = kSlotHasValue;
}

// In a buffer, a null flag with handle 0 reads as null rather than shared, because GetFieldView
// checks the flag first. For a fixed field, the flag and the data bytes are zeroed together.
void TzamCommon::WriteNull(PzamRecord rec, int fieldNo) {
  std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
  if (FFieldFlags[fieldNo - 1] & ffVarLength) {
    FreeBlock(LoadAt<std::uint32_t>(p + 1));
    StoreAt<std::uint32_t>(p + 1, 0);
    p[0] = kSlotNull;
  } else {
    ZeroBlock(p, 1 + static_cast<std::size_t>(FFieldDataSizes[fieldNo - 1]));
  }
}

}  // namespace zam
