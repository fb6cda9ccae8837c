/*
 * Converts single column values between the fields' native byte form and what database drivers
 * read and bind. NativeFromSql takes a QVariant from a query and turns it into native bytes.
 * Lenient converters accept numbers, texts, booleans and Qt date types alike, and the result is
 * then range-checked, cut or padded to the column's size. SqlValueFromNative goes the other way
 * into a TSqlValue that callers reuse, and SqlFromNative wraps that result as a QVariant. Decimal
 * texts have their '.' swapped with FormatSettings' separator before parsing and after formatting,
 * so the BCD helpers work in locale form.
 */
#include "db/column_values.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dataset/bcd.h"
#include "dataset/date_time.h"
#include "db/iso_date_time.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"
#include "platform/locale_formats.h"
#include "platform/rounding.h"

namespace zam {
namespace {

// Copies the value's object representation byte for byte, in host byte order.
template <typename T>
std::string Bytes(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Copies at most sizeof(T) bytes; when the native string is shorter, the remaining bytes stay
// zero, and extra bytes are ignored.
template <typename T>
T FromBytes(const std::string& native) {
  T value{};
  std::memcpy(&value, native.data(), native.size() < sizeof(T) ? native.size() : sizeof(T));
  return value;
}

// Byte arrays count as text, so TextOf reads them as UTF-8.
bool IsTextValue(const QVariant& v) {
  const int id = v.metaType().id();
  return id == QMetaType::QString || id == QMetaType::QByteArray;
}

QString TextOf(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

// Converts to a 64-bit integer or reports false. Signed types are taken as they are. Unsigned
// values above the int64 maximum are refused. Any other type goes through a double.
bool ToInt64(const QVariant& v, std::int64_t& out) {
  bool ok = false;
  switch (v.metaType().id()) {
    case QMetaType::Bool:
      out = v.toBool() ? 1 : 0;
      return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
      out = v.toLongLong(&ok);
      return ok;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: {
      const qulonglong u = v.toULongLong(&ok);
      if (!ok || u > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) return false;
      out = static_cast<std::int64_t>(u);
      return true;
    }
    default:
      break;
  }
  double d = 0;
  // Text is tried first as an exact integer, so a long digit string keeps every digit instead of
  // passing through a double; only if that fails is it parsed as a double.
  if (IsTextValue(v)) {
    const QString text = TextOf(v).trimmed();
    out = text.toLongLong(&ok);
    if (ok) return true;
    d = text.toDouble(&ok);
  } else {
    d = v.toDouble(&ok);
  }
  if (!ok || !std::isfinite(d)) return false;
  // RoundTiesEven signals an out-of-range double with EOverflow, which is reported here as a
  // failed conversion.
  try {
    out = RoundTiesEven(d);
  } catch (const EOverflow&) {
    return false;
  }
  return true;
}

// Booleans give 1 and 0; text is trimmed before parsing; anything else uses QVariant's own double
// conversion.
bool ToDouble(const QVariant& v, double& out) {
  bool ok = false;
  if (IsTextValue(v)) {
    out = TextOf(v).trimmed().toDouble(&ok);
  } else if (v.metaType().id() == QMetaType::Bool) {
    out = v.toBool() ? 1.0 : 0.0;
    ok = true;
  } else {
    out = v.toDouble(&ok);
  }
  return ok;
}

// Decimal text as the databases write it: '.' before the fraction, for
// PostgreSQL's money a '$' and ',' between groups.
bool SqlTextToBcd(QString text, TBcd& out) {
  text = text.trimmed();
  if (text.contains(QLatin1Char('$'))) text.remove(QLatin1Char('$')).remove(QLatin1Char(','));
  std::string s = text.toStdString();
  const char separator = FormatSettings().DecimalSeparator;
  if (separator != '.') {
    if (s.find(separator) != std::string::npos) return false;
    for (char& c : s) c = c == '.' ? separator : c;
  }
  return TryStrToBcd(s, out);
}

// The exact text of a decimal with '.' before the fraction.
std::string BcdSqlText(const TBcd& bcd) {
  std::string text = BcdToStr(bcd);
  const char separator = FormatSettings().DecimalSeparator;
  if (separator != '.') std::replace(text.begin(), text.end(), separator, '.');
  return text;
}

// Signed integers and booleans convert exactly at scale 0. Unsigned types, and text that
// TryStrToBcd refuses (such as one with an exponent), fall through to a double and TryDoubleToBcd.
bool ToBcd(const QVariant& v, TBcd& out) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Bool: {
      std::int64_t i = 0;
      if (!ToInt64(v, i)) return false;
      out = BcdFromScaledInt64(i, 0);
      return true;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
      if (SqlTextToBcd(TextOf(v), out)) return true;
      break;  // perhaps with an exponent
    default:
      break;
  }
  double d = 0;
  return ToDouble(v, d) && TryDoubleToBcd(d, out);
}

// "true"/"yes" and "false"/"no" match in any case. Anything else counts as a number, true when
// nonzero, so "2" gives true and "0.0" false; NaN and non-numeric text are refused.
bool ToBoolean(const QVariant& v, bool& out) {
  if (IsTextValue(v)) {
    const QString text = TextOf(v).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0) {
      out = true;
      return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0) {
      out = false;
      return true;
    }
  }
  double d = 0;
  if (!ToDouble(v, d) || std::isnan(d)) return false;
  out = d != 0;
  return true;
}

// Only years 1 to 9999 convert to a day number.
bool DateToDay(const QDate& date, std::int32_t& day) {
  if (!date.isValid() || date.year() < 1 || date.year() > 9999) return false;
  day = static_cast<std::int32_t>(EncodeDayNumber(TDateParts{date.year(), date.month(), date.day()}));
  return true;
}

// An invalid time counts as midnight, so a QDateTime whose time is invalid still keeps its date.
std::int32_t TimeToMs(const QTime& time) { return time.isValid() ? time.msecsSinceStartOfDay() : 0; }

// Day number and milliseconds of a stored date-time value.
bool ToDayAndMs(const QVariant& v, std::int32_t& day, std::int32_t& ms) {
  switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
      const QDateTime dateTime = v.toDateTime();
      ms = TimeToMs(dateTime.time());
      return DateToDay(dateTime.date(), day);
    }
    case QMetaType::QDate:
      ms = 0;
      return DateToDay(v.toDate(), day);
    case QMetaType::QTime:
      if (!v.toTime().isValid()) return false;
      day = kDateDelta;
      ms = TimeToMs(v.toTime());
      return true;
    default:
      break;
  }
  if (IsTextValue(v)) {
    const std::string text = TextOf(v).toStdString();
    if (ParseIsoDateTime(text, day, ms)) return true;
    // Also the locale's own form ("2022/1/5 13:04:05").
    return ParseDateTimeText(Utf8ToAnsi(text), day, ms);
  }
  double number = 0;
  return ToDouble(v, number) && SplitDateTime(number, day, ms);
}

// Cuts ANSI text at its first zero byte and to at most `size` bytes, never
// leaving the lead byte of a double-byte character on its own.
std::string CutAnsi(std::string text, int size) {
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  if (size < 0 || text.size() <= static_cast<std::size_t>(size)) return text;
  std::size_t end = 0;
  while (end < static_cast<std::size_t>(size)) {
    const std::size_t step = IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
    if (end + step > static_cast<std::size_t>(size)) break;
    end += step;
  }
  text.resize(end);
  return text;
}

// Size counts UTF-16 units. With size 3 and a surrogate pair at units 2–3, the cut falls after the
// high surrogate, so n drops to 2. The result is 2·n bytes in host order.
std::string CutWide(const QString& text, int size) {
  qsizetype n = text.indexOf(QChar(u'\0'));
  if (n < 0) n = text.size();
  if (size >= 0 && n > size) {
    n = size;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
  }
  return std::string(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(n) * 2);
}

// Out-of-range values leave native untouched: 70000 as int16 or −1 as uint16 return false.
template <typename T>
bool StoreRanged(std::int64_t value, std::optional<std::string>& native) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return false;
  native = Bytes(static_cast<T>(value));
  return true;
}

// Counts digits of the decimal's text from the first nonzero digit on, so "0.0012" counts 2 and
// trailing zeros after that do count.
int SignificantDigits(const TBcd& bcd) {
  int count = 0;
  bool started = false;
  for (char c : BcdToStr(bcd)) {
    if (c < '0' || c > '9') continue;
    if (c != '0') started = true;
    if (started) ++count;
  }
  return count;
}

}  // namespace

void BcdSqlValue(const TBcd& bcd, TSqlValue& value) {
  // The usual case, amounts with up to 4 places: from the count of
  // ten-thousandths (the division is correctly rounded, so the double is
  // the one nearest to the decimal).
  std::int64_t count = 0;
  if (BcdScale(bcd) <= 4 && BcdToScaledInt64(bcd, 4, count) && count > -1000000000000000 && count < 1000000000000000) {
    // The bound ±10^15 keeps the count below 2^53, so the double is exact before dividing.
    // Example: 12.3456 gives count 123456 and Real 12.3456; 15.0000 gives 150000, divisible by
    // 10000, so Integer 15.
    if (count % 10000 == 0) {
      value.kind = TSqlValue::Integer;
      value.integer = count / 10000;
    } else {
      value.kind = TSqlValue::Real;
      value.real = static_cast<double>(count) / 10000.0;
    }
    return;
  }
  std::int64_t whole = 0;
  // Converting back and comparing proves that scale 0 dropped no fraction, so only whole decimals
  // become Integer.
  if (BcdToScaledInt64(bcd, 0, whole) && BcdCompare(BcdFromScaledInt64(whole, 0), bcd) == 0) {
    value.kind = TSqlValue::Integer;
    value.integer = whole;
  } else if (SignificantDigits(bcd) <= 15) {
    value.kind = TSqlValue::Real;
    value.real = BcdToDouble(bcd);
  } else {
    value.kind = TSqlValue::Text;
    value.bytes = BcdToStr(bcd);
  }
}

namespace {

// The native value is milliseconds in a double; the 9e17 limit keeps llround inside int64.
// Negative remainders borrow a day: −1 ms gives day −1 and ms kMSecsPerDay − 1.
bool SplitNative(double native, std::int64_t& day, std::int32_t& ms) {
  if (!std::isfinite(native) || std::fabs(native) > 9.0e17) return false;
  const auto m = static_cast<std::int64_t>(std::llround(native));
  day = m / kMSecsPerDay;
  std::int64_t rest = m % kMSecsPerDay;
  if (rest < 0) {
    rest += kMSecsPerDay;
    --day;
  }
  ms = static_cast<std::int32_t>(rest);
  return true;
}

}  // namespace

// a"b becomes "a""b".
QString QuoteIdentifier(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// native is reset first and set only on success, so a false return always leaves it empty; NULL
// returns true with nullopt.
bool NativeFromSql(const QVariant& value, TFieldType type, int size, std::optional<std::string>& native) {
  native.reset();
  if (value.isNull()) return true;
  std::int64_t i = 0;
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      // The size limit applies to the ANSI bytes after conversion, not to the characters.
      native = CutAnsi(Utf8ToAnsi(TextOf(value).toStdString()), size);
      return true;
    case ftWideString:
      native = CutWide(TextOf(value), size);
      return true;
    // Memo texts are converted but never cut.
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      native = Utf8ToAnsi(TextOf(value).toStdString());
      return true;
    case ftSmallint:
      return ToInt64(value, i) && StoreRanged<std::int16_t>(i, native);
    case ftWord:
      return ToInt64(value, i) && StoreRanged<std::uint16_t>(i, native);
    case ftInteger:
    case ftAutoInc:
      return ToInt64(value, i) && StoreRanged<std::int32_t>(i, native);
    case ftLargeint:
      if (!ToInt64(value, i)) return false;
      native = Bytes(i);
      return true;
    case ftBoolean: {
      bool b = false;
      if (!ToBoolean(value, b)) return false;
      // Booleans are stored as a 16-bit 1 or 0.
      native = Bytes(static_cast<std::uint16_t>(b ? 1 : 0));
      return true;
    }
    case ftFloat:
    case ftCurrency: {
      double d = 0;
      if (!ToDouble(value, d)) return false;
      native = Bytes(d);
      return true;
    }
    case ftBCD:
    case ftFMTBcd: {
      TBcd bcd, scaled;
      // The column's size is passed to BcdRescale as the number of places; a negative size counts
      // as 0.
      if (!ToBcd(value, bcd) || !BcdRescale(bcd, size < 0 ? 0 : size, scaled)) return false;
      native = Bytes(scaled);
      return true;
    }
    case ftDateTime:
    case ftDate:
    case ftTime:
    case ftTimeStamp: {
      std::int32_t day = 0, ms = 0;
      if (!ToDayAndMs(value, day, ms)) return false;
      // ftDate keeps only the day and ftTime only the milliseconds. ftDateTime keeps
      // day·kMSecsPerDay+ms as a double. ftTimeStamp is decoded into parts and limited to years 1
      // to 9999.
      if (type == ftDate) {
        native = Bytes(day);
      } else if (type == ftTime) {
        native = Bytes(ms);
      } else if (type == ftDateTime) {
        native = Bytes(static_cast<double>(day) * static_cast<double>(kMSecsPerDay) + ms);
      } else {
        const TDateParts d = DecodeDayNumber(day);
        const TTimeParts t = DecodeTimeMs(ms);
        if (d.Year < 1 || d.Year > 9999) return false;
        native = Bytes(MakeSQLTimeStamp(d, t));
      }
      return true;
    }
    case ftBytes:
    case ftVarBytes: {
      QByteArray bytes = value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : TextOf(value).toUtf8();
      // Bytes longer than the size are refused, not cut. ftBytes is padded with zeros to the full
      // size (size 4, "ab" gives "ab\0\0"); ftVarBytes keeps 2 bytes.
      if (size < 0 || bytes.size() > size) return false;
      std::string b(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      if (type == ftBytes) b.resize(static_cast<std::size_t>(size), '\0');
      native = std::move(b);
      return true;
    }
    default:
      // Blob types keep byte arrays as they are and other values as their UTF-8 text.
      if (IsBlobType(type)) {
        const QByteArray bytes =
            value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : TextOf(value).toUtf8();
        native = std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return true;
      }
      return false;
  }
}

// A first pass looks for any unit ≥ 0x80 and, if one is found, leaves the bytes as UTF-16
// (Text16). The second pass writes unit i to byte i, which is never past byte 2i, so no unit is
// overwritten before it is read. "AB" shrinks from 4 bytes to 2.
void WideSqlText(TSqlValue& value) {
  // ASCII text as UTF-8, the same characters, narrowed in place.
  std::string& bytes = value.bytes;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes.data() + 2 * i, 2);
    if (unit >= 0x80) {
      value.kind = TSqlValue::Text16;
      return;
    }
  }
  for (std::size_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes.data() + 2 * i, 2);
    bytes[i] = static_cast<char>(unit);
  }
  bytes.resize(units);
  value.kind = TSqlValue::Text;
}

bool SqlValueFromNative(TFieldType type, const std::string* native, TSqlValue& value, bool typedValues) {
  if (!native) {
    value.kind = TSqlValue::Null;
    return true;
  }
  const std::string& n = *native;
  const auto integer = [&value](std::int64_t i) {
    value.kind = TSqlValue::Integer;
    value.integer = i;
    return true;
  };
  // Marks the kind and empties bytes for the caller to fill, returning the buffer by reference.
  const auto text = [&value](TSqlValue::Kind kind) -> std::string& {
    value.kind = kind;
    value.bytes.clear();
    return value.bytes;
  };
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      text(TSqlValue::Text) = AnsiToUtf8(n);
      return true;
    case ftWideString:
      // An odd trailing byte is dropped so that only whole UTF-16 units are kept.
      value.bytes.assign(n, 0, n.size() / 2 * 2);
      WideSqlText(value);
      return true;
    case ftSmallint:
      return integer(FromBytes<std::int16_t>(n));
    case ftWord:
      return integer(FromBytes<std::uint16_t>(n));
    case ftInteger:
    case ftAutoInc:
      return integer(FromBytes<std::int32_t>(n));
    case ftLargeint:
      return integer(FromBytes<std::int64_t>(n));
    case ftBoolean:
      // Any nonzero stored word binds as 1.
      integer(FromBytes<std::uint16_t>(n) != 0 ? 1 : 0);
      if (typedValues) value.kind = TSqlValue::Boolean;
      return true;
    case ftFloat:
    case ftCurrency: {
      const double d = FromBytes<double>(n);
      if (std::isnan(d)) return false;  // SQLite would keep it as NULL
      value.kind = TSqlValue::Real;
      value.real = d;
      return true;
    }
    case ftBCD:
    case ftFMTBcd: {
      const TBcd bcd = FromBytes<TBcd>(n);
      // The decoded BCD is checked before it is formatted or converted.
      if (!IsValidBcd(bcd)) return false;
      if (typedValues) {
        text(TSqlValue::Text) = BcdSqlText(bcd);
      } else {
        BcdSqlValue(bcd, value);
      }
      return true;
    }
    case ftDateTime: {
      std::int64_t day = 0;
      std::int32_t ms = 0;
      // Because of &&, text() clears the buffer only after SplitNative has succeeded;
      // FormatIsoDateTime then writes into it.
      return SplitNative(FromBytes<double>(n), day, ms) && FormatIsoDateTime(day, ms, text(TSqlValue::Text));
    }
    case ftDate:
      return FormatIsoDate(FromBytes<std::int32_t>(n), text(TSqlValue::Text));
    case ftTime: {
      const auto ms = FromBytes<std::int32_t>(n);
      // Milliseconds must lie within one day, 0 up to kMSecsPerDay − 1.
      if (ms < 0 || ms >= kMSecsPerDay) return false;
      text(TSqlValue::Text) = FormatIsoTime(ms);
      return true;
    }
    case ftTimeStamp: {
      const auto ts = FromBytes<TSQLTimeStamp>(n);
      // Going through day and milliseconds gives the same text form as ftDateTime.
      if (!IsValidSQLTimeStamp(ts) || ts.Year < 1) return false;
      const std::int64_t day = EncodeDayNumber(TDateParts{ts.Year, ts.Month, ts.Day});
      const std::int32_t ms = EncodeTimeMs(TTimeParts{ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions)});
      return FormatIsoDateTime(day, ms, text(TSqlValue::Text));
    }
    case ftBytes:
    case ftVarBytes:
      text(TSqlValue::Blob).assign(n);
      return true;
    default:
      if (IsBlobType(type)) {
        text(TSqlValue::Blob).assign(n);
        return true;
      }
      return false;
  }
}

// Returns false only when SqlValueFromNative does, leaving value unchanged then. Text is read as
// UTF-8 and Text16 as host-order UTF-16 units.
bool SqlFromNative(TFieldType type, const std::string* native, QVariant& value, bool typedValues) {
  TSqlValue sql;
  if (!SqlValueFromNative(type, native, sql, typedValues)) return false;
  switch (sql.kind) {
    case TSqlValue::Null:
      value = QVariant();
      break;
    case TSqlValue::Integer:
      value = QVariant(static_cast<qlonglong>(sql.integer));
      break;
    case TSqlValue::Boolean:
      value = QVariant(sql.integer != 0);
      break;
    case TSqlValue::Real:
      value = QVariant(sql.real);
      break;
    case TSqlValue::Text:
      value = QVariant(QString::fromStdString(sql.bytes));
      break;
    case TSqlValue::Text16:
      value = QVariant(
          QString(reinterpret_cast<const QChar*>(sql.bytes.data()), static_cast<qsizetype>(sql.bytes.size() / 2)));
      break;
    case TSqlValue::Blob:
      value = QVariant(QByteArray(sql.bytes.data(), static_cast<qsizetype>(sql.bytes.size())));
      break;
  }
  return true;
}

}  // namespace zam
