/*
 * Implements date, time, date-time and SQL time stamp fields on top of the native bytes TField
 * reads and writes. Every TDateTimeField form goes through GetParts and SetParts, which turn the
 * type's native value into a day number and milliseconds and back, so the float, text and variant
 * forms share one conversion path. TSQLTimeStampField keeps the 16-byte stamp as its native value
 * and converts it only when a number or text is asked for.
 */
#include "dataset/datetime_fields.h"

#include <cmath>
#include <limits>

#include "dataset/float_currency.h"
#include "platform/exceptions.h"
#include "platform/rounding.h"

namespace zam {

// --- TDateTimeField ---

bool TDateTimeField::GetParts(std::int32_t& day, std::int32_t& ms) {
  // These defaults let a date report midnight and a time report kDateDelta, and they remain when a
  // date-time's native value cannot be split.
  day = kDateDelta;
  ms = 0;
  switch (DataType()) {
    case ftDate:
      return GetNative(day);
    case ftTime: {
      if (!GetNative(ms)) return false;
      // Wraps a stored time outside one day back into it: -1 becomes 86399999 and 86400000 becomes
      // 0.
      if (ms < 0 || ms >= kMSecsPerDay)
        ms = static_cast<std::int32_t>(((ms % kMSecsPerDay) + kMSecsPerDay) % kMSecsPerDay);
      return true;
    }
    default: {
      double native = 0;
      if (!GetNative(native)) return false;
      SplitNativeDateTime(native, day, ms);
      return true;
    }
  }
}

void TDateTimeField::SetParts(std::int32_t day, std::int32_t ms) {
  switch (DataType()) {
    case ftDate:
      SetNative(day);
      break;
    case ftTime:
      SetNative(ms);
      break;
    default:
      // Stores day x 86400000 + ms, e.g. kDateDelta at 01:00 is 59926525200000.
      SetNative(static_cast<double>(day) * static_cast<double>(kMSecsPerDay) + ms);
      break;
  }
}

double TDateTimeField::AsDateTime() {
  std::int32_t day = 0, ms = 0;
  if (!GetParts(day, ms)) return 0.0;
  switch (DataType()) {
    case ftDate:
      // A date gives whole days from 1899-12-30; a time gives only its fraction, 43200000 ms being
      // 0.5.
      return static_cast<double>(static_cast<std::int64_t>(day) - kDateDelta);
    case ftTime:
      return static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
    default:
      return JoinDateTime(day, ms);
  }
}

void TDateTimeField::SetAsDateTime(double value) {
  std::int32_t day = 0, ms = 0;
  if (!SplitDateTime(value, day, ms)) {
    // The bounds are the int32 day-number limits expressed as date-time numbers; RangeError
    // throws, so SetParts runs only after a successful split.
    RangeError(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()) - kDateDelta,
               static_cast<double>(std::numeric_limits<std::int32_t>::max()) - kDateDelta);
  }
  SetParts(day, ms);
}

double TDateTimeField::AsFloat() { return AsDateTime(); }
void TDateTimeField::SetAsFloat(double value) { SetAsDateTime(value); }

std::int64_t TDateTimeField::AsCurrency() { return FloatToCurrency(AsDateTime()); }

AnsiString TDateTimeField::AsString() {
  std::int32_t day = 0, ms = 0;
  if (!GetParts(day, ms)) return AnsiString();
  switch (DataType()) {
    case ftDate:
      return DateText(day);
    case ftTime:
      return TimeText(ms);
    default:
      return DateTimeText(day, ms);
  }
}

void TDateTimeField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  // With these presets each type takes only its own part in SetParts: a date ignores ms and a time
  // ignores the day.
  std::int32_t day = kDateDelta, ms = 0;
  switch (DataType()) {
    case ftDate:
      if (!ParseDateText(value, day)) throw EConvertError("'" + value + "' is not a valid date");
      break;
    case ftTime:
      if (!ParseTimeText(value, ms)) throw EConvertError("'" + value + "' is not a valid time");
      break;
    default:
      if (!ParseDateTimeText(value, day, ms)) throw EConvertError("'" + value + "' is not a valid date and time");
      break;
  }
  SetParts(day, ms);
}

TVariant TDateTimeField::GetAsVariant() {
  if (IsNull()) return TVariant::Null();
  return TVariant::FromDate(AsDateTime());
}

void TDateTimeField::SetVarValue(const TVariant& value) { SetAsDateTime(value.AsDate()); }

// --- TSQLTimeStampField ---

TSQLTimeStamp TSQLTimeStampField::AsSQLTimeStamp() {
  TSQLTimeStamp ts;
  if (!GetNative(ts)) return TSQLTimeStamp{};
  return ts;
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& value) { SetNative(value); }

double TSQLTimeStampField::AsFloat() {
  TSQLTimeStamp ts;
  if (!GetNative(ts)) return 0.0;
  // A stored stamp that fails IsValidSQLTimeStamp throws EConvertError here.
  return SQLTimeStampToDateTime(ts);
}

void TSQLTimeStampField::SetAsFloat(double value) {
  // The number 0, which is 1899-12-30 at midnight, is stored as null, not as a stamp.
  if (value == 0) {
    Clear();
    return;
  }
  SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(value));
}

AnsiString TSQLTimeStampField::AsString() {
  TSQLTimeStamp ts;
  if (!GetNative(ts)) return AnsiString();
  return SQLTimeStampToStr(ts);
}

void TSQLTimeStampField::SetAsString(const AnsiString& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  SetAsSQLTimeStamp(StrToSQLTimeStamp(value));
}

TVariant TSQLTimeStampField::GetAsVariant() {
  TSQLTimeStamp ts;
  if (!GetNative(ts)) return TVariant::Null();
  return TVariant::FromSQLTimeStamp(ts);
}

void TSQLTimeStampField::SetVarValue(const TVariant& value) {
  if (value.IsEmpty()) throw EDatabaseError("Unassigned variant value");
  SetAsSQLTimeStamp(value.AsSQLTimeStamp());
}

}  // namespace zam
