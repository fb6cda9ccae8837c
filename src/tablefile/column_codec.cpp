#include "tablefile/column_codec.h"

#include "platform/code_page_cache.h"
#include "platform/extended.h"
#include "tablefile/utf8_code_units.h"

namespace zam {

// The established form hands the UTF-8 bytes to PutString as if they were
// ANSI text; PutString converts them from the code page once more, and the
// reader converts back. That round trip only holds when the UTF-8 bytes
// happen to be valid code page 950 text: for most Chinese texts they are
// not ("級距表" comes back empty). Such texts are written as tagWString,
// which an older reader still accepts as a string (it loses the text, as
// it would have lost it anyway) and which this reader takes unconverted.
void WriteWideText(TWriter& writer, std::u16string_view wide) {
  const std::string utf8 = CodeUnitsToUtf8Bytes(wide);
  if (IsSevenBit(utf8) || CachedWideToAnsi(CachedAnsiToWide(utf8)) == utf8) {
    writer.PutString(utf8);
  } else {
    writer.PutWString(wide);
  }
}

WideString ReadWideText(TReader& reader) {
  std::string scratch;
  WideString wide;
  ReadWideText(reader, scratch, wide);
  return wide;
}

void ReadWideText(TReader& reader, std::string& scratch, WideString& out) {
  if (reader.PeekTag() == tagWString) {
    out = reader.GetWString();
    return;
  }
  reader.GetString(scratch);
  Utf8BytesToCodeUnits(scratch, out);
}

void WriteColumn(TWriter& writer, TField& field) {
  const bool isNull = field.IsNull();
  writer.PutBoolean(isNull);
  if (isNull) return;
  switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      writer.PutInteger(field.AsInteger());
      break;
    case ftBoolean:
      writer.PutBoolean(field.AsBoolean());
      break;
    case ftFloat:
    case ftLargeint:
      writer.PutFloat(ExtendedFromDouble(field.AsFloat()));
      break;
    case ftCurrency:
    case ftBCD:
      writer.PutFloat(CurrencyToExtended(field.AsCurrency()));
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      writer.PutFloat(ExtendedFromDouble(field.AsDateTime()));
      break;
    case ftWideString:
      WriteWideText(writer, field.AsWideString());
      break;
    default:
      writer.PutString(field.AsString());
      break;
  }
}

void ReadColumn(TReader& reader, TField& field, int layoutVersion, std::int32_t& autoIncLast) {
  if (layoutVersion >= kLayoutNullFlags && reader.GetBoolean()) {
    // Clearing a blob field only empties it; the column is null.
    if (field.IsBlob()) {
      field.SetData(nullptr);
    } else {
      field.Clear();
    }
    return;
  }
  switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
      field.SetAsInteger(reader.GetInteger());
      break;
    case ftAutoInc: {
      field.SetAsInteger(reader.GetInteger());
      const std::int32_t value = field.AsInteger();
      if (value > autoIncLast) autoIncLast = value;
      break;
    }
    case ftBoolean:
      field.SetAsBoolean(reader.GetBoolean());
      break;
    case ftFloat:
    case ftLargeint:
      field.SetAsFloat(ExtendedToDouble(reader.GetFloat()));
      break;
    case ftCurrency:
    case ftBCD:
      field.SetAsCurrency(ExtendedToCurrency(reader.GetFloat()));
      break;
    case ftDate:
    case ftTime:
    case ftDateTime: {
      const double value = ExtendedToDouble(reader.GetFloat());
      if (value == 0.0) {
        field.Clear();
      } else {
        field.SetAsDateTime(value);
      }
      break;
    }
    case ftWideString:
      field.SetAsWideString(ReadWideText(reader));
      break;
    default:
      field.SetAsString(reader.GetString());
      break;
  }
}

void SkipColumn(TReader& reader, std::uint8_t typeOrdinal, int layoutVersion) {
  if (layoutVersion >= kLayoutNullFlags && reader.GetBoolean()) return;
  switch (typeOrdinal) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      reader.GetInteger();
      break;
    case ftBoolean:
      reader.GetBoolean();
      break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint:
      reader.GetFloat();
      break;
    default:
      reader.GetString();
      break;
  }
}

}  // namespace zam
