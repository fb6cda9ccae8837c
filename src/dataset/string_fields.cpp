/*
 * Implements the text fields. An 8-bit field stores its text up to the first zero byte and at most
 * Size bytes, a wide field stores UTF-16 units as raw bytes, and every non-text form is converted
 * to or from that text. The wide field's AnsiString accessors go through WideToAnsi and
 * AnsiToWide, so its limits count UTF-16 units.
 */
#include "dataset/string_fields.h"

#include <algorithm>
#include <cstring>

#include "dataset/date_time.h"
#include "dataset/float_currency.h"
#include "dataset/text_convert.h"
#include "platform/rounding.h"

namespace zam {
namespace {

// A Size of zero or below limits every value to empty.
std::size_t Limit(int size) { return size > 0 ? static_cast<std::size_t>(size) : 0; }

}  // namespace

// --- TStringField ---

AnsiString TStringField::AsString() {
  std::string native;
  // Qualified so that a subclass's AsStringTo, which for TWideStringField calls AsString, is not
  // dispatched to here.
  TStringField::AsStringTo(native);
  return native;
}

void TStringField::AsStringTo(AnsiString& out) {
  if (!GetDataInto(out)) {
    out.clear();
    return;
  }
  const std::size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  if (out.size() > Limit(Size())) out.resize(Limit(Size()));
}

void TStringField::SetAsString(const AnsiString& value) {
  // The text up to its first zero byte, at most Size bytes, stored without
  // an intermediate copy.
  std::size_t length = std::min(value.size(), Limit(Size()));
  // memchr scans only the bytes that will be stored: with Size 10, "ab\0cd" stores "ab".
  if (const void* zero = length ? std::memchr(value.data(), 0, length) : nullptr) {
    length = static_cast<std::size_t>(static_cast<const char*>(zero) - value.data());
  }
  SetDataBytes(value.data(), length);
}

std::int32_t TStringField::AsInteger() {
  if (IsNull()) return 0;
  return StrToInt(AsString());
}

void TStringField::SetAsInteger(std::int32_t value) { SetAsString(std::to_string(value)); }

bool TStringField::AsBoolean() {
  const AnsiString text = AsString();
  if (text.empty()) return false;
  const char c = text[0];
  // Only the first character counts: "yes" and "True" are true, while "1" and "no" are false.
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }

double TStringField::AsFloat() {
  if (IsNull()) return 0.0;
  return StrToFloat(AsString());
}

void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

std::int64_t TStringField::AsCurrency() { return FloatToCurrency(AsFloat()); }

// Currency counts ten-thousandths, so 125000 is stored as the text of 12.5.
void TStringField::SetAsCurrency(std::int64_t count) { SetAsFloat(static_cast<double>(count) / 10000.0); }

double TStringField::AsDateTime() {
  if (IsNull()) return 0.0;
  return StrToDateTime(AsString());
}

void TStringField::SetAsDateTime(double value) { SetAsString(DateTimeToStr(value)); }

TVariant TStringField::GetAsVariant() {
  if (IsNull()) return TVariant::Null();
  return TVariant::FromAnsi(AsString());
}

void TStringField::SetVarValue(const TVariant& value) { SetAsString(value.AsAnsi()); }

// --- TWideStringField ---

WideString TWideStringField::AsWideString() {
  std::string native;
  if (!GetData(native)) return WideString();
  // Each pair of stored bytes is one UTF-16 unit, and an odd last byte is dropped.
  WideString w(native.size() / 2, u'\0');
  std::memcpy(w.data(), native.data(), w.size() * 2);
  if (w.size() > Limit(Size())) w.resize(Limit(Size()));
  return w;
}

void TWideStringField::SetAsWideString(const WideString& value) {
  // Cut to Size units and stored as units * 2 bytes.
  const std::size_t units = value.size() < Limit(Size()) ? value.size() : Limit(Size());
  const std::string native(reinterpret_cast<const char*>(value.data()), units * 2);
  SetData(&native);
}

AnsiString TWideStringField::AsString() { return WideToAnsi(AsWideString()); }

void TWideStringField::AsStringTo(AnsiString& out) { out = AsString(); }

void TWideStringField::SetAsString(const AnsiString& value) { SetAsWideString(AnsiToWide(value)); }

TVariant TWideStringField::GetAsVariant() {
  if (IsNull()) return TVariant::Null();
  return TVariant::FromWide(AsWideString());
}

void TWideStringField::SetVarValue(const TVariant& value) { SetAsWideString(value.AsWide()); }

}  // namespace zam
