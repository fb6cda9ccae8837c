// Value forms of every field class, driven through a vector-backed dataset.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dataset/bcd_fields.h"
#include "dataset/binary_fields.h"
#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/datetime_fields.h"
#include "dataset/numeric_fields.h"
#include "dataset/object_fields.h"
#include "dataset/string_fields.h"
#include "dataset/tests/vector_dataset.h"
#include "dataset/variant_fields.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

using test_support::TVectorDataSet;

// A dataset with one field of the given type, open and appending a row.
struct OneField {
  // The field refers into this dataset, so the OneField object must outlive any use of field.
  TVectorDataSet ds;
  TField* field = nullptr;
  // The dataset is opened and a row appended so that every set in the tests runs in insert state.
  // Without that, writes would throw because the dataset is not in edit mode.
  explicit OneField(TFieldType type, int size = 0, const char* name = "F") {
    ds.FieldDefs().Add(name, type, size);
    ds.Open();
    ds.Append();
    field = &ds.Fields(0);
  }
  // The reference dynamic_cast throws std::bad_cast when the field is of another class, which
  // fails the test.
  template <typename T>
  T& As() {
    return dynamic_cast<T&>(*field);
  }
};

// Only E is caught. A different exception type escapes and fails the test rather than being
// compared as text.
template <typename E, typename F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "(no error)";
}

// Each case pairs a field type with a value form it does not support. The message uses the display
// label "Amount", not the field name "AMOUNT". The form text picks which getter or setter is
// called.
TEST(FieldValues, AccessErrorsNameTheForm) {
  struct Case {
    TFieldType type;
    int size;
    const char* form;
  } cases[] = {{ftInteger, 0, "Boolean"}, {ftInteger, 0, "DateTime"}, {ftFloat, 0, "Boolean"},
               {ftBoolean, 0, "Integer"}, {ftBoolean, 0, "Float"},    {ftBoolean, 0, "DateTime"},
               {ftDate, 0, "Integer"},    {ftDate, 0, "Boolean"},     {ftBytes, 4, "Integer"},
               {ftBlob, 0, "Float"},      {ftADT, 0, "String"},       {ftInterface, 0, "Variant"},
               {ftLargeint, 0, "Boolean"}};
  for (const auto& c : cases) {
    OneField one(c.type, c.size, "AMOUNT");
    one.field->SetDisplayLabel("Amount");
    const std::string expected = std::string("Cannot access field 'Amount' as type ") + c.form;
    std::string got;
    const std::string form = c.form;
    if (form == "Integer") got = ErrorOf<EDatabaseError>([&] { one.field->SetAsInteger(1); });
    if (form == "Boolean") got = ErrorOf<EDatabaseError>([&] { one.field->AsBoolean(); });
    if (form == "Float") got = ErrorOf<EDatabaseError>([&] { one.field->AsFloat(); });
    if (form == "DateTime") got = ErrorOf<EDatabaseError>([&] { one.field->SetAsDateTime(1); });
    if (form == "String") got = ErrorOf<EDatabaseError>([&] { one.field->SetAsString("x"); });
    if (form == "Variant") got = ErrorOf<EDatabaseError>([&] { one.field->SetAsVariant(TVariant::FromInteger(1)); });
    EXPECT_EQ(got, expected) << FieldTypeText[c.type];
  }
  // The currency form goes through the float form.
  OneField flag(ftBoolean);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { flag.field->AsCurrency(); }), "Cannot access field 'F' as type Float");
}

// Each case stores 7 first, so a rejected value can be seen leaving 7 in place. The allowed range
// comes from the type: Smallint is -32768 to 32767 and Word is 0 to 65535. AutoInc is not
// range-checked even for -5.
TEST(FieldValues, IntegerRanges) {
  struct Case {
    TFieldType type;
    std::int64_t value;
    bool ok;
    const char* message;
  } cases[] = {
      {ftInteger, -2147483648LL, true, ""},
      {ftInteger, 2147483647LL, true, ""},
      {ftSmallint, 32767, true, ""},
      {ftSmallint, 32768, false, "32768 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
      {ftSmallint, -32769, false, "-32769 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
      {ftWord, 65535, true, ""},
      {ftWord, -1, false, "-1 is not a valid value for field 'F'. The allowed range is 0 to 65535"},
      {ftAutoInc, -5, true, ""},
  };
  for (const auto& c : cases) {
    OneField one(c.type);
    one.field->SetAsInteger(7);
    const std::string got =
        ErrorOf<EDatabaseError>([&] { one.field->SetAsInteger(static_cast<std::int32_t>(c.value)); });
    if (c.ok) {
      EXPECT_EQ(got, "(no error)");
      EXPECT_EQ(one.field->AsInteger(), c.value);
    } else {
      EXPECT_EQ(got, c.message);
      EXPECT_EQ(one.field->AsInteger(), 7) << "a failed set keeps the previous value";
    }
  }
  OneField word(ftWord);
  word.field->SetAsInteger(65535);
  EXPECT_EQ(word.field->AsInteger(), 65535);
  // Even at 65535 a Word reads back as an integer variant.
  EXPECT_EQ(word.field->AsVariant().VarType(), varInteger);
}

TEST(FieldValues, IntegerMinMaxValue) {
  OneField one(ftInteger);
  auto& f = one.As<TIntegerField>();
  f.SetMinValue(1);
  f.SetMaxValue(100);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsInteger(0); }),
            "0 is not a valid value for field 'F'. The allowed range is 1 to 100");
  // 100.6 is rounded to 101 before the range check, and the message shows the rounded value.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsFloat(100.6); }),
            "101 is not a valid value for field 'F'. The allowed range is 1 to 100");
  f.SetAsInteger(100);
  EXPECT_EQ(f.AsInteger(), 100);
  // MinValue only: the range is MinValue..MaxValue (0).
  f.SetMaxValue(0);
  f.SetMinValue(-10);
  EXPECT_NO_THROW(f.SetAsInteger(-10));
  EXPECT_THROW(f.SetAsInteger(1), EDatabaseError);
}

// Floats are rounded ties to even, and negative ties behave symmetrically. 2147483647.4 rounds
// down into range, while .5 rounds to 2147483648 and is rejected, as is NaN.
TEST(FieldValues, IntegerFromFloatRoundsTiesToEven) {
  struct Case {
    double value;
    std::int32_t stored;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.4999, 1}, {2147483647.4, 2147483647}};
  OneField one(ftInteger);
  for (const auto& c : cases) {
    one.field->SetAsFloat(c.value);
    EXPECT_EQ(one.field->AsInteger(), c.stored) << c.value;
  }
  EXPECT_THROW(one.field->SetAsFloat(2147483647.5), EDatabaseError);
  EXPECT_THROW(one.field->SetAsFloat(NAN), EDatabaseError);
  // The currency value 25000 rounds ties to even to 2, which then reads back as currency 20000.
  one.field->SetAsCurrency(25000);  // 2.5
  EXPECT_EQ(one.field->AsInteger(), 2);
  EXPECT_EQ(one.field->AsCurrency(), 20000);
  EXPECT_EQ(one.field->AsFloat(), 2.0);
}

// A leading blank is accepted but a trailing one is not. "$", "0x" and "x" each mark hexadecimal.
// The range check runs after parsing, so 40000 gives the range message rather than the text
// message.
TEST(FieldValues, IntegerText) {
  OneField one(ftSmallint, 0, "QTY");
  one.field->SetAsString(" -12");
  EXPECT_EQ(one.field->AsString(), "-12");
  one.field->SetAsString("$7F");
  EXPECT_EQ(one.field->AsInteger(), 127);
  one.field->SetAsString("0x10");
  EXPECT_EQ(one.field->AsInteger(), 16);
  one.field->SetAsString("x1f");
  EXPECT_EQ(one.field->AsInteger(), 31);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { one.field->SetAsString("12 "); }),
            "'12 ' is not a valid integer value for field 'QTY'");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { one.field->SetAsString("1.5"); }),
            "'1.5' is not a valid integer value for field 'QTY'");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { one.field->SetAsString("40000"); }),
            "40000 is not a valid value for field 'QTY'. The allowed range is -32768 to 32767");
  // An empty text makes the field null, and null reads as an empty text, 0 and a null variant.
  one.field->SetAsString("");
  EXPECT_TRUE(one.field->IsNull());
  EXPECT_EQ(one.field->AsString(), "");
  EXPECT_EQ(one.field->AsInteger(), 0);
  EXPECT_TRUE(one.field->AsVariant().IsNull());
}

// AsInteger of 2^32 + 7 gives 7, the low 32 bits.
TEST(FieldValues, LargeInt) {
  OneField one(ftLargeint, 0, "BIG");
  auto& f = one.As<TLargeintField>();
  f.SetAsLargeInt((1LL << 32) + 7);
  EXPECT_EQ(f.AsInteger(), 7);
  EXPECT_EQ(f.AsString(), "4294967303");
  f.SetAsInteger(-1);
  EXPECT_EQ(f.AsLargeInt(), -1);
  // 2.5 rounds ties to even to 2.
  f.SetAsFloat(2.5);
  EXPECT_EQ(f.AsLargeInt(), 2);
  f.SetAsFloat(9007199254740993.0);  // not a double: 2^53 exactly
  EXPECT_EQ(f.AsLargeInt(), 9007199254740992LL);
  // The smallest int64 parses, but a value one above the largest fails as integer text, and 1e19
  // is out of range as a float.
  f.SetAsString("-9223372036854775808");
  EXPECT_EQ(f.AsLargeInt(), -9223372036854775807LL - 1);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsString("9223372036854775808"); }),
            "'9223372036854775808' is not a valid integer value for field 'BIG'");
  EXPECT_THROW(f.SetAsFloat(1e19), EDatabaseError);
  f.SetAsVariant(TVariant::FromAnsi("123"));
  // Text variants are parsed, and the value always reads back as an Int64 variant.
  EXPECT_EQ(f.AsVariant(), TVariant::FromInt64(123));
  f.SetMinValue(0);
  f.SetMaxValue(10);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsLargeInt(11); }),
            "11 is not a valid value for field 'BIG'. The allowed range is 0 to 10");
}

// 1/3 shows 15 significant digits. Currency is the value times 10000, so 12.5 gives 125000 and
// 12345 means 1.2345. AsInteger rounds ties to even: 12.5 gives 12 and 13.5 gives 14.
TEST(FieldValues, FloatAndCurrency) {
  OneField one(ftFloat, 0, "RATE");
  auto& f = one.As<TFloatField>();
  f.SetAsFloat(1.0 / 3.0);
  EXPECT_EQ(f.AsString(), "0.333333333333333");
  f.SetAsString("12.5");
  EXPECT_EQ(f.AsFloat(), 12.5);
  EXPECT_EQ(f.AsCurrency(), 125000);
  EXPECT_EQ(f.AsInteger(), 12);
  f.SetAsFloat(13.5);
  EXPECT_EQ(f.AsInteger(), 14);
  f.SetAsCurrency(12345);
  EXPECT_EQ(f.AsFloat(), 1.2345);
  // A comma is not a decimal separator here.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsString("1,5"); }),
            "'1,5' is not a valid floating point value for field 'RATE'");
  f.SetMinValue(-1.5);
  f.SetMaxValue(2.25);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsFloat(2.5); }),
            "2.5 is not a valid value for field 'RATE'. The allowed range is -1.5 to 2.25");
  // The rejected 2.5 left the earlier 1.2345 in place.
  EXPECT_EQ(f.AsFloat(), 1.2345);
  f.SetAsString("");
  EXPECT_TRUE(f.IsNull());

  OneField money(ftCurrency);
  money.field->SetAsVariant(TVariant::FromCurrency(123400));
  // A currency field reads back as a double variant, even when it was set from a currency variant.
  EXPECT_EQ(money.field->AsVariant(), TVariant::FromDouble(12.34));
  EXPECT_EQ(money.field->AsCurrency(), 123400);
  EXPECT_EQ(money.field->AsString(), "12.34");
}

// Currency has four decimal places, and the BCD size is the number of places kept, rounded ties to
// even. With size 2, 1.2345 becomes 1.23, 1.2350 becomes 1.24 and 1.2250 becomes 1.22. With size
// 0, 2.5 becomes 2 and 3.5 becomes 4. With size 1, 0.0005 becomes 0. The stored BCD scale always
// equals the size, even 6.
TEST(FieldValues, BcdStoresSizePlacesWithTiesToEven) {
  struct Case {
    int size;
    std::int64_t count;
    std::int64_t back;
    const char* text;
  } cases[] = {
      {2, 12345, 12300, "1.23"},    {2, 12350, 12400, "1.24"},   {2, 12250, 12200, "1.22"},
      {2, -12350, -12400, "-1.24"}, {4, 12345, 12345, "1.2345"}, {0, 25000, 20000, "2"},
      {0, 35000, 40000, "4"},       {6, 12345, 12345, "1.2345"}, {1, 5, 0, "0"},
  };
  for (const auto& c : cases) {
    OneField one(ftBCD, c.size);
    one.field->SetAsCurrency(c.count);
    EXPECT_EQ(one.field->AsCurrency(), c.back) << c.size << " " << c.count;
    EXPECT_EQ(one.field->AsString(), c.text) << c.size << " " << c.count;
    TBcd stored;
    ASSERT_TRUE(one.As<TBCDField>().GetBcd(stored));
    EXPECT_EQ(BcdScale(stored), c.size);
  }
  OneField one(ftBCD, 4, "AMT");
  // With size 4, 1.23456 rounds to 1.2346.
  one.field->SetAsFloat(1.23456);
  EXPECT_EQ(one.field->AsCurrency(), 12346);
  EXPECT_EQ(one.field->AsFloat(), 1.2346);
  one.field->SetAsInteger(-3);
  EXPECT_EQ(one.field->AsCurrency(), -30000);
  one.field->SetAsCurrency(25000);
  EXPECT_EQ(one.field->AsInteger(), 2);
  // 7.00005 rounds ties to even down to 7.0000, and the variant form is currency.
  one.field->SetAsString("7.00005");
  EXPECT_EQ(one.field->AsCurrency(), 70000);
  EXPECT_EQ(one.field->AsVariant(), TVariant::FromCurrency(70000));
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { one.field->SetAsString("7..1"); }),
            "'7..1' is not a valid floating point value for field 'AMT'");
  auto& bcd = one.As<TBCDField>();
  bcd.SetMinValue(0);
  bcd.SetMaxValue(1000000);  // 100
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { bcd.SetAsCurrency(1000001); }),
            "100.0001 is not a valid value for field 'AMT'. The allowed range is 0 to 100");
}

// A 20-digit BCD is written in its native bytes through SetData. That value is beyond the currency
// range, so reading it as currency raises EOverflow with the field name.
TEST(FieldValues, BcdBeyondCurrencyRangeOverflows) {
  OneField one(ftBCD, 4, "AMT");
  TBcd huge;
  ASSERT_TRUE(TryStrToBcd("99999999999999999999", huge));
  const std::string native(reinterpret_cast<const char*>(&huge), sizeof huge);
  one.field->SetData(&native);
  EXPECT_EQ(ErrorOf<EOverflow>([&] { one.field->AsCurrency(); }), "Value of field 'AMT' is out of range");
}

// With size 6, a value of 36 significant digits and small or whole values all round-trip exactly
// through text.
TEST(FieldValues, FmtBcdTextRoundTrip) {
  OneField one(ftFMTBcd, 6, "DEC");
  auto& f = one.As<TFMTBCDField>();
  for (const char* text : {"123456789012345678901234567890.123456", "-0.000001", "42", "0"}) {
    f.SetAsString(text);
    const AnsiString written = f.AsString();
    EXPECT_EQ(written, text);
    f.SetAsString(written);
    EXPECT_EQ(f.AsString(), text);
  }
  // The seventh place is rounded ties to even: ...675 goes up to 8 and ...665 stays at 6.
  f.SetAsString("1.2345675");
  EXPECT_EQ(f.AsString(), "1.234568");
  f.SetAsString("1.2345665");
  EXPECT_EQ(f.AsString(), "1.234566");
  // 0.1 is stored as the decimal 0.1 rather than the binary expansion of the double.
  f.SetAsFloat(0.1);
  EXPECT_EQ(f.AsString(), "0.1");
  EXPECT_EQ(f.AsFloat(), 0.1);
  EXPECT_EQ(f.AsCurrency(), 1000);
  f.SetAsCurrency(-12345);
  EXPECT_EQ(f.AsString(), "-1.2345");
  // The variant form keeps the FMTBcd type.
  EXPECT_EQ(f.AsVariant().VarType(), varFMTBcd);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsString("abc"); }),
            "'abc' is not a valid floating point value for field 'DEC'");
}

// A date field keeps the whole day, truncated toward zero, so -1.25 gives -1. A time field keeps
// the positive time of day, so -1.25 gives 0.25. 0.999999999 of a day is 86399999.9136 ms, which
// rounds to a full day, leaving time 0. All three forms read back as the same date variant.
TEST(FieldValues, DateTimeNumbers) {
  struct Case {
    TFieldType type;
    double set;
    double get;
  } cases[] = {
      {ftDate, 44927.75, 44927},
      {ftTime, 44927.75, 0.75},
      {ftDateTime, 0.5000000001, 0.5},
      {ftDateTime, -1.25, -1.25},
      {ftDate, -1.25, -1},
      {ftTime, -1.25, 0.25},
      {ftDateTime, 44927.75, 44927.75},
      {ftDateTime, -693593, -693593},
      {ftTime, 0.999999999, 0.0},
  };
  for (const auto& c : cases) {
    OneField one(c.type);
    one.field->SetAsDateTime(c.set);
    EXPECT_EQ(one.field->AsDateTime(), c.get) << FieldTypeText[c.type] << " " << c.set;
    EXPECT_EQ(one.field->AsFloat(), c.get);
    EXPECT_EQ(one.field->AsVariant(), TVariant::FromDate(c.get));
  }
  OneField one(ftDateTime);
  // The currency 449277500 divided by 10000 is 44927.75.
  one.field->SetAsCurrency(449277500);
  EXPECT_EQ(one.field->AsDateTime(), 44927.75);
  EXPECT_EQ(one.field->AsCurrency(), 449277500);
  EXPECT_THROW(one.field->SetAsDateTime(INFINITY), EDatabaseError);
  // Infinity and 1e15 cannot be split into a day and milliseconds, so the field rejects them.
  EXPECT_THROW(one.field->SetAsDateTime(1e15), EDatabaseError);
}

TEST(FieldValues, DateTimeTexts) {
  OneField date(ftDate, 0, "D");
  date.field->SetAsDateTime(44927.75);
  EXPECT_EQ(date.field->AsString(), "2023/1/1");
  OneField time(ftTime, 0, "T");
  time.field->SetAsDateTime(44927.75);
  EXPECT_EQ(time.field->AsString(), "18:00:00");
  OneField stamp(ftDateTime, 0, "DT");
  stamp.field->SetAsDateTime(44927.75);
  EXPECT_EQ(stamp.field->AsString(), "2023/1/1 18:00:00");
  // A date-time with no time part prints the date alone.
  stamp.field->SetAsDateTime(44927);
  EXPECT_EQ(stamp.field->AsString(), "2023/1/1");
  stamp.field->SetAsString("2023/1/1 06:00:00");
  EXPECT_EQ(stamp.field->AsDateTime(), 44927.25);
  stamp.field->SetAsString("1899/12/29 06:00:00");
  EXPECT_EQ(stamp.field->AsDateTime(), -1.25);
  date.field->SetAsString("2022/12/31");
  EXPECT_EQ(date.field->AsDateTime(), 44926);
  time.field->SetAsString("12:00");
  EXPECT_EQ(time.field->AsDateTime(), 0.5);

  // Text parse failures raise EConvertError with a message for each type, not a field error, and
  // the old value -1.25 stays.
  EXPECT_EQ(ErrorOf<EConvertError>([&] { date.field->SetAsString("2022/2/30"); }), "'2022/2/30' is not a valid date");
  EXPECT_EQ(ErrorOf<EConvertError>([&] { time.field->SetAsString("25:00"); }), "'25:00' is not a valid time");
  EXPECT_EQ(ErrorOf<EConvertError>([&] { stamp.field->SetAsString("x"); }), "'x' is not a valid date and time");
  EXPECT_EQ(stamp.field->AsDateTime(), -1.25);
  // An empty text makes the field null, and null reads as 0.0.
  stamp.field->SetAsString("");
  EXPECT_TRUE(stamp.field->IsNull());
  EXPECT_EQ(stamp.field->AsDateTime(), 0.0);
  // A text variant is parsed like text.
  stamp.field->SetAsVariant(TVariant::FromAnsi("2023/1/1 18:00:00"));
  EXPECT_EQ(stamp.field->AsDateTime(), 44927.75);
}

TEST(FieldValues, SQLTimeStampRoundTrips) {
  OneField one(ftTimeStamp, 0, "TS");
  auto& f = one.As<TSQLTimeStampField>();
  // 0.123/86400 of a day is 123 ms, which the text shows after the seconds.
  f.SetAsFloat(44927.75 + 0.123 / 86400.0);
  const AnsiString text = f.AsString();
  EXPECT_EQ(text, "2023/1/1 18:00:00.123");
  const TSQLTimeStamp stamp = f.AsSQLTimeStamp();
  f.SetAsString(text);
  EXPECT_EQ(f.AsSQLTimeStamp(), stamp);
  // Setting 0 makes a timestamp field null rather than storing a zero date.
  f.SetAsFloat(0);
  EXPECT_TRUE(f.IsNull());
  EXPECT_EQ(f.AsFloat(), 0.0);
  f.SetAsVariant(TVariant::FromSQLTimeStamp(stamp));
  EXPECT_EQ(f.AsVariant(), TVariant::FromSQLTimeStamp(stamp));
  // An unassigned variant is rejected and the stored stamp is kept.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsVariant(TVariant()); }), "Unassigned variant value");
  EXPECT_EQ(f.AsSQLTimeStamp(), stamp);
}

// Each case first sets the opposite value, so the check proves the text changed it. Prefixes of
// "True" and "False" match without case, but a longer text such as "Truer" is rejected.
TEST(FieldValues, BooleanTexts) {
  OneField one(ftBoolean, 0, "OK");
  auto& f = one.As<TBooleanField>();
  struct Case {
    const char* text;
    int result;  // 1 true, 0 false, -1 null
  } cases[] = {{"t", 1}, {"TR", 1}, {"true", 1}, {"f", 0}, {"FALSE", 0}, {"", -1}};
  for (const auto& c : cases) {
    f.SetAsBoolean(c.result != 1);
    f.SetAsString(c.text);
    if (c.result < 0) {
      EXPECT_TRUE(f.IsNull()) << c.text;
      EXPECT_EQ(f.AsString(), "");
    } else {
      EXPECT_EQ(f.AsBoolean(), c.result == 1) << c.text;
      EXPECT_EQ(f.AsString(), c.result == 1 ? "True" : "False");
    }
  }
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsString("X"); }), "'X' is not a valid boolean value for field 'OK'");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f.SetAsString("Truer"); }),
            "'Truer' is not a valid boolean value for field 'OK'");

  // With an empty false text, "" means false instead of null. With an empty true text it means
  // true. "n" matches "Nein" as a prefix, and the field then prints "Nein".
  f.SetDisplayValues("Yes;");
  f.SetAsString("");
  EXPECT_FALSE(f.IsNull());
  EXPECT_FALSE(f.AsBoolean());
  f.SetDisplayValues(";No");
  f.SetAsString("");
  EXPECT_TRUE(f.AsBoolean());
  f.SetDisplayValues("Ja;Nein");
  f.SetAsString("n");
  EXPECT_EQ(f.AsString(), "Nein");

  // Native words other than 1 read as true.
  const std::uint16_t word = 0x100;
  const std::string native(reinterpret_cast<const char*>(&word), 2);
  f.SetData(&native);
  EXPECT_TRUE(f.AsBoolean());
  EXPECT_EQ(f.AsVariant(), TVariant::FromBoolean(true));
  // An integer variant 0 reads as false.
  f.SetAsVariant(TVariant::FromInteger(0));
  EXPECT_FALSE(f.AsBoolean());
}

// A string of size 5 keeps five characters, and an empty text is a value, not null. Text is cut at
// an embedded NUL.
TEST(FieldValues, TextFields) {
  OneField one(ftString, 5, "NAME");
  TField& f = *one.field;
  f.SetAsString("ABCDEFG");
  EXPECT_EQ(f.AsString(), "ABCDE");
  f.SetAsString("");
  EXPECT_FALSE(f.IsNull());
  EXPECT_EQ(f.AsString(), "");
  f.SetAsString(std::string("AB\0CD", 5));
  EXPECT_EQ(f.AsString(), "AB");
  struct BoolCase {
    const char* text;
    bool value;
  } bools[] = {{"yes", true}, {"Y", true}, {"T", true}, {"no", false}, {"1", false}, {"", false}};
  // AsBoolean gives true only for these cases: "yes", "Y" and "T". "no", "1" and an empty text are
  // false.
  for (const auto& c : bools) {
    f.SetAsString(c.text);
    EXPECT_EQ(f.AsBoolean(), c.value) << c.text;
  }
  // Writing true stores the text "T".
  f.SetAsBoolean(true);
  EXPECT_EQ(f.AsString(), "T");
  f.SetAsInteger(-42);
  EXPECT_EQ(f.AsString(), "-42");
  f.SetAsString("$ff");
  EXPECT_EQ(f.AsInteger(), 255);
  f.SetAsString("zz");
  // Conversion errors on a string field are EConvertError messages without the field name.
  EXPECT_EQ(ErrorOf<EConvertError>([&] { f.AsInteger(); }), "'zz' is not a valid integer value");
  EXPECT_EQ(ErrorOf<EConvertError>([&] { f.AsFloat(); }), "'zz' is not a valid floating point value");
  f.SetAsFloat(2.5);
  EXPECT_EQ(f.AsString(), "2.5");
  EXPECT_EQ(f.AsCurrency(), 25000);
  // A double variant is stored as text, so it reads back as a text variant.
  f.SetAsVariant(TVariant::FromDouble(0.1));
  EXPECT_EQ(f.AsVariant(), TVariant::FromAnsi("0.1"));
  f.SetAsVariant(TVariant::Null());
  EXPECT_TRUE(f.IsNull());
  EXPECT_TRUE(f.AsVariant().IsNull());
  // Null reads back as 0 through the integer form.
  EXPECT_EQ(f.AsInteger(), 0);

  OneField wide(ftString, 20);
  // A string wide enough for the full text stores the date-time as text and parses it back to the
  // same number.
  wide.field->SetAsDateTime(44927.75);
  EXPECT_EQ(wide.field->AsString(), "2023/1/1 18:00:00");
  EXPECT_EQ(wide.field->AsDateTime(), 44927.75);
}

TEST(FieldValues, WideTextFields) {
  // A wide string of size 3 keeps three characters. AsString converts through the code page, and a
  // character with no mapping comes out as "?".
  OneField one(ftWideString, 3, "W");
  TField& f = *one.field;
  f.SetAsVariant(TVariant::FromWide(u"中文測試字"));
  EXPECT_EQ(f.AsWideString(), u"中文測");
  EXPECT_EQ(f.AsVariant(), TVariant::FromWide(u"中文測"));
  EXPECT_EQ(f.AsString(), "\xA4\xA4\xA4\xE5\xB4\xFA");  // code page 950
  f.SetAsString("abcdef");
  EXPECT_EQ(f.AsWideString(), u"abc");
  f.SetAsWideString(u"\U0001F600");  // no mapping in the code page
  EXPECT_EQ(f.AsString(), "?");
  f.SetAsInteger(12);
  EXPECT_EQ(f.AsInteger(), 12);
  f.SetAsVariant(TVariant::Null());
  EXPECT_TRUE(f.AsVariant().IsNull());
}

// Fixed bytes of size 4 pad shorter input with zero bytes and cut longer input. A shorter byte
// variant is also padded, but a longer byte variant or a text variant is rejected.
TEST(FieldValues, BinaryFields) {
  OneField fixed(ftBytes, 4, "B");
  fixed.field->SetAsString("AB");
  EXPECT_EQ(fixed.field->AsString(), std::string("AB\0\0", 4));
  fixed.field->SetAsString("ABCDEF");
  EXPECT_EQ(fixed.field->AsString(), "ABCD");
  EXPECT_EQ(fixed.field->AsVariant(), TVariant::FromBytes({'A', 'B', 'C', 'D'}));
  fixed.field->SetAsVariant(TVariant::FromBytes({1, 2}));
  EXPECT_EQ(fixed.field->AsString(), std::string("\x01\x02\0\0", 4));
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] {
              fixed.field->SetAsVariant(TVariant::FromBytes({1, 2, 3, 4, 5}));
            }),
            "Invalid variant type or size for field 'B'");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { fixed.field->SetAsVariant(TVariant::FromAnsi("AB")); }),
            "Invalid variant type or size for field 'B'");
  // An empty text makes fixed bytes null.
  fixed.field->SetAsString("");
  EXPECT_TRUE(fixed.field->IsNull());

  // VarBytes keep their actual length, and an empty byte array is a value, not null.
  OneField var(ftVarBytes, 4);
  var.field->SetAsString("AB");
  EXPECT_EQ(var.field->AsString(), "AB");
  var.field->SetAsVariant(TVariant::FromBytes({}));
  EXPECT_EQ(var.field->AsString(), "");
  EXPECT_FALSE(var.field->IsNull());
}

// A memo that was never written is null yet reads as an empty text variant. Copying that into the
// blob leaves the blob null until the row is posted. A null variant clears the memo.
TEST(FieldValues, BlobFields) {
  TVectorDataSet ds;
  ds.FieldDefs().Add("SRC", ftMemo);
  ds.FieldDefs().Add("DST", ftBlob);
  ds.FieldDefs().Add("K", ftInteger);
  ds.Open();
  ds.Append();
  TField& src = ds.Fields(0);
  TField& dst = ds.Fields(1);
  ds.Fields(2).SetAsInteger(1);
  EXPECT_TRUE(src.IsNull());
  EXPECT_EQ(src.AsVariant(), TVariant::FromAnsi(""));  // never Null
  dst.SetAsVariant(src.AsVariant());
  EXPECT_EQ(dst.AsString(), "");
  EXPECT_TRUE(dst.IsNull());  // written, not posted, empty
  const std::string bytes("\x00\xFF\x10 text", 8);
  src.SetAsString(bytes);
  EXPECT_EQ(src.AsString(), bytes);
  EXPECT_FALSE(src.IsNull());
  src.SetAsVariant(TVariant::Null());
  EXPECT_EQ(src.AsString(), "");
  EXPECT_TRUE(src.IsNull());
  src.SetAsString(bytes);
  ds.Post();
  EXPECT_EQ(src.AsString(), bytes);
  // After Post the blob holds an empty value and is no longer null.
  EXPECT_FALSE(dst.IsNull());  // posted: the dataset holds an (empty) value
  // A memo has no integer form, so the write throws a field error.
  EXPECT_THROW(src.SetAsInteger(1), EDatabaseError);
}

// The stored variant keeps the kind it was given, so a wide text stays wide and an integer set
// stays an integer.
TEST(FieldValues, VariantFieldKeepsAnyKind) {
  OneField one(ftVariant);
  one.field->SetAsVariant(TVariant::FromWide(u"x"));
  EXPECT_EQ(one.field->AsVariant(), TVariant::FromWide(u"x"));
  one.field->SetAsInteger(5);
  EXPECT_EQ(one.field->AsVariant(), TVariant::FromInteger(5));
  EXPECT_EQ(one.field->AsString(), "5");
}

// Text that is not a number, an int64 beyond the 32-bit range and a byte array all fail with one
// message that uses the display label. The value 3 is kept after each failure.
TEST(FieldValues, VariantThatCannotConvertFailsAtTheField) {
  OneField one(ftInteger, 0, "N");
  one.field->SetDisplayLabel("Number");
  one.field->SetAsInteger(3);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { one.field->SetAsVariant(TVariant::FromAnsi("abc")); }),
            "Invalid value for field 'Number'");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { one.field->SetAsVariant(TVariant::FromInt64(1LL << 40)); }),
            "Invalid value for field 'Number'");
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { one.field->SetAsVariant(TVariant::FromBytes({1})); }),
            "Invalid value for field 'Number'");
  EXPECT_EQ(one.field->AsInteger(), 3);
  one.field->SetAsVariant(TVariant::FromAnsi("41"));
  EXPECT_EQ(one.field->AsInteger(), 41);
  // True converts to -1.
  one.field->SetAsVariant(TVariant::FromBoolean(true));
  EXPECT_EQ(one.field->AsInteger(), -1);
}

// Clear does nothing while the field kind is fkCalculated, so 5 survives. Once the kind is fkData
// again, Clear makes the field null.
TEST(FieldValues, ClearOnlyAffectsDataFields) {
  OneField one(ftInteger);
  one.field->SetAsInteger(5);
  one.field->SetFieldKind(fkCalculated);
  one.field->Clear();
  one.field->SetFieldKind(fkData);
  EXPECT_EQ(one.field->AsInteger(), 5);
  one.field->Clear();
  EXPECT_TRUE(one.field->IsNull());
}

TEST(FieldValues, CopyRowsThroughTheVariantForm) {
  // Every type the in-memory table keeps moves field to field as a variant.
  TVectorDataSet src, dst;
  const TFieldType types[] = {ftString, ftSmallint,  ftInteger,    ftWord,     ftBoolean, ftFloat,     ftCurrency,
                              ftBCD,    ftDate,      ftTime,       ftDateTime, ftBytes,   ftVarBytes,  ftAutoInc,
                              ftMemo,   ftFixedChar, ftWideString, ftLargeint, ftGuid,    ftTimeStamp, ftFMTBcd};
  for (TFieldDefs* defs : {&src.FieldDefs(), &dst.FieldDefs()}) {
    int n = 0;
    for (TFieldType t : types) {
      // GUID fields need exactly size 38, so the default of 0 would be rejected. FMTBcd is given
      // 4.
      const int size = t == ftGuid ? 38 : (t == ftFMTBcd ? 4 : DefaultFieldSize(t));
      defs->Add("F" + std::to_string(n++), t, size);
    }
  }
  src.Open();
  dst.Open();
  src.Append();
  for (int i = 0; i < src.FieldCount(); ++i) {
    // Each type is given a value it can take: true for booleans, "AB" for byte types, a full
    // timestamp text, a date-time number for date types, and "12" for everything else.
    TField& f = src.Fields(i);
    if (f.DataType() == ftBoolean) {
      f.SetAsBoolean(true);
    } else if (f.DataType() == ftBytes || f.DataType() == ftVarBytes) {
      f.SetAsString("AB");
    } else if (f.DataType() == ftTimeStamp) {
      f.SetAsString("2022/1/5 13:04:05.007");
    } else if (f.DataType() == ftDate || f.DataType() == ftTime || f.DataType() == ftDateTime) {
      f.SetAsDateTime(44927.75);
    } else {
      f.SetAsString("12");
    }
  }
  src.Post();
  dst.Append();
  for (int i = 0; i < src.FieldCount(); ++i) dst.Fields(i).SetAsVariant(src.Fields(i).AsVariant());
  dst.Post();
  // Comparing through AsString checks every type in one form.
  for (int i = 0; i < src.FieldCount(); ++i) {
    EXPECT_EQ(dst.Fields(i).AsString(), src.Fields(i).AsString()) << FieldTypeText[types[i]];
  }
}

}  // namespace
}  // namespace zam
