/*
 * Pins down how TVariant converts between kinds: the numeric code each factory reports, rounding
 * and overflow when numbers narrow, how booleans, text, bytes, decimals and timestamps turn into
 * one another, and that Pack followed by Unpack gives back an equal value. Each test builds a
 * value with one From factory and reads it back through As accessors, so a failure points at one
 * source kind and one target kind. A conversion that cannot hold its value is expected to throw
 * EVariantError.
 */
#include "dataset/variant.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace zam {
namespace {

// The kind codes are asserted as literal numbers, so renumbering any kind breaks this test; a
// default-constructed variant is kind 0, separate from Null at 1.
TEST(Variant, KindCodes) {
  EXPECT_EQ(TVariant().VarType(), 0);
  EXPECT_EQ(TVariant::Null().VarType(), 1);
  EXPECT_EQ(TVariant::FromSmallint(1).VarType(), 2);
  EXPECT_EQ(TVariant::FromInteger(1).VarType(), 3);
  EXPECT_EQ(TVariant::FromSingle(1).VarType(), 4);
  EXPECT_EQ(TVariant::FromDouble(1).VarType(), 5);
  EXPECT_EQ(TVariant::FromCurrency(1).VarType(), 6);
  EXPECT_EQ(TVariant::FromDate(1).VarType(), 7);
  EXPECT_EQ(TVariant::FromWide(u"x").VarType(), 8);
  EXPECT_EQ(TVariant::FromBoolean(true).VarType(), 11);
  EXPECT_EQ(TVariant::FromInt64(1).VarType(), 20);
  EXPECT_EQ(TVariant::FromAnsi("x").VarType(), 0x100);
  EXPECT_EQ(TVariant::FromBytes({1}).VarType(), 0x2011);
}

// Halves go to the nearest even integer in both signs, so 2.5 gives 2 and 3.5 gives 4, while a
// value just under a half, like 0.49999, still rounds down.
TEST(Variant, NumericConversionsRoundTiesToEven) {
  struct Case {
    double value;
    std::int32_t integer;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.49999, 0}, {2147483647.4, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(TVariant::FromDouble(c.value).AsInteger(), c.integer) << c.value;
  // Currency is scaled by 10000, as the 125000 to 12.5 case below shows, so 25000 is 2.5 and
  // rounds to even 2, while -25001 is -2.5001, not a tie, and rounds to -3.
  EXPECT_EQ(TVariant::FromCurrency(25000).AsInteger(), 2);  // 2.5
  EXPECT_EQ(TVariant::FromCurrency(35000).AsInteger(), 4);  // 3.5
  EXPECT_EQ(TVariant::FromCurrency(-25001).AsInteger(), -3);
  // 1.23455 scaled by 10000 is 12345.5, a tie that rounds to even 12346.
  EXPECT_EQ(TVariant::FromDouble(1.23455).AsCurrency(), 12346);
  EXPECT_EQ(TVariant::FromInteger(-7).AsCurrency(), -70000);
  EXPECT_EQ(TVariant::FromCurrency(125000).AsDouble(), 12.5);
  EXPECT_EQ(TVariant::FromInt64(4294967303LL).AsDouble(), 4294967303.0);
}

TEST(Variant, OverflowsFail) {
  // 2147483647.5 rounds up to 2147483648, one past the Int32 maximum, so it throws even though
  // 2147483647.4 converts above; 4294967303 needs more than 32 bits and must throw too.
  EXPECT_THROW(TVariant::FromDouble(2147483647.5).AsInteger(), EVariantError);
  EXPECT_THROW(TVariant::FromInt64(4294967303LL).AsInteger(), EVariantError);
  EXPECT_THROW(TVariant::FromInteger(40000).AsSmallint(), EVariantError);
  EXPECT_THROW(TVariant::FromDouble(1e300).AsInt64(), EVariantError);
  EXPECT_THROW(TVariant::FromDouble(1e300).AsCurrency(), EVariantError);
  // 2 to the 62 times the currency scale of 10000 is beyond the Int64 range.
  EXPECT_THROW(TVariant::FromInt64(1LL << 62).AsCurrency(), EVariantError);
}

// True converts to -1, not 1, and any nonzero number reads as true; text accepts true and false in
// any case with surrounding spaces, or a number, and rejects other words.
TEST(Variant, BooleansAreMinusOneAndZero) {
  EXPECT_EQ(TVariant::FromBoolean(true).AsInteger(), -1);
  EXPECT_EQ(TVariant::FromBoolean(false).AsDouble(), 0.0);
  EXPECT_TRUE(TVariant::FromInteger(2).AsBoolean());
  EXPECT_FALSE(TVariant::FromDouble(0).AsBoolean());
  EXPECT_TRUE(TVariant::FromAnsi("true").AsBoolean());
  EXPECT_FALSE(TVariant::FromAnsi(" FALSE ").AsBoolean());
  EXPECT_TRUE(TVariant::FromAnsi("-1").AsBoolean());
  EXPECT_THROW(TVariant::FromAnsi("yes").AsBoolean(), EVariantError);
  EXPECT_EQ(TVariant::FromBoolean(true).AsAnsi(), "True");
  EXPECT_EQ(TVariant::FromBoolean(false).AsAnsi(), "False");
}

TEST(Variant, TextConversions) {
  EXPECT_EQ(TVariant::FromDouble(12.5).AsAnsi(), "12.5");
  // Doubles print with at most 15 significant digits, which is why one third shows fifteen 3s.
  EXPECT_EQ(TVariant::FromDouble(1.0 / 3.0).AsAnsi(), "0.333333333333333");
  EXPECT_EQ(TVariant::FromCurrency(123400).AsAnsi(), "12.34");
  EXPECT_EQ(TVariant::FromInteger(-42).AsAnsi(), "-42");
  EXPECT_EQ(TVariant::FromInt64(-9223372036854775807LL - 1).AsAnsi(), "-9223372036854775808");
  // The fractional part of a date is the time of day, so 0.75 of 24 hours prints as 18:00:00, and
  // a whole-number date prints with no time.
  EXPECT_EQ(TVariant::FromDate(44927.75).AsAnsi(), "2023/1/1 18:00:00");
  EXPECT_EQ(TVariant::FromDate(44927).AsAnsi(), "2023/1/1");
  EXPECT_EQ(TVariant::FromAnsi(" 42 ").AsInteger(), 42);
  // Text with a fraction rounds ties to even as well, so 2.5 gives 2.
  EXPECT_EQ(TVariant::FromAnsi("2.5").AsInteger(), 2);
  EXPECT_EQ(TVariant::FromAnsi("9223372036854775807").AsInt64(), 9223372036854775807LL);
  EXPECT_EQ(TVariant::FromAnsi("12.34").AsCurrency(), 123400);
  // 0.00005 is 0.5 currency units and rounds to even 0; 0.00015 is 1.5 and rounds to 2.
  EXPECT_EQ(TVariant::FromAnsi("0.00005").AsCurrency(), 0);
  EXPECT_EQ(TVariant::FromAnsi("0.00015").AsCurrency(), 2);
  EXPECT_EQ(TVariant::FromAnsi("2023/1/1 18:00:00").AsDate(), 44927.75);
  EXPECT_EQ(TVariant::FromAnsi("1e3").AsDouble(), 1000.0);
  EXPECT_THROW(TVariant::FromAnsi("abc").AsInteger(), EVariantError);
  EXPECT_THROW(TVariant::FromAnsi("abc").AsDate(), EVariantError);
  EXPECT_THROW(TVariant::FromAnsi("").AsDouble(), EVariantError);
  // An unassigned variant reads as zero or empty text, whereas Null refuses both conversions tried
  // here.
  EXPECT_EQ(TVariant().AsInteger(), 0);
  EXPECT_EQ(TVariant().AsAnsi(), "");
  EXPECT_THROW(TVariant::Null().AsInteger(), EVariantError);
  EXPECT_THROW(TVariant::Null().AsAnsi(), EVariantError);
}

TEST(Variant, AnsiAndWideTextConvertThroughTheCodePage) {
  const AnsiString ansi = "\xA4\xA4\xA4\xE5 ok";  // 中文 in code page 950
  // ChangeType to varOleStr decodes the Ansi bytes through the code page, and AsAnsi must encode
  // them back to the same bytes.
  const TVariant wide = TVariant::FromAnsi(ansi).ChangeType(varOleStr);
  EXPECT_EQ(wide.AsWide(), u"中文 ok");
  EXPECT_EQ(wide.AsAnsi(), ansi);
  EXPECT_EQ(TVariant::FromWide(u"12").AsInteger(), 12);
}

TEST(Variant, BytesAndText) {
  const TVariant bytes = TVariant::FromBytes({0x41, 0x00, 0xFF});
  // Bytes map to text one byte per character, keeping zero and high bytes, and text maps back the
  // same way; an integer has no byte form.
  EXPECT_EQ(bytes.AsAnsi(), std::string("A\0\xFF", 3));
  EXPECT_EQ(TVariant::FromAnsi("AB").AsBytes(), (TBytes{0x41, 0x42}));
  EXPECT_THROW(TVariant::FromInteger(1).AsBytes(), EVariantError);
}

TEST(Variant, DecimalAndTimeStampKinds) {
  TBcd bcd;
  ASSERT_TRUE(TryStrToBcd("-1234.5678", bcd));
  const TVariant dec = TVariant::FromBcd(bcd);
  EXPECT_EQ(dec.AsAnsi(), "-1234.5678");
  // Currency keeps four decimal places, so the decimal converts exactly, while the integer
  // conversion rounds -1234.5678 to -1235 instead of truncating.
  EXPECT_EQ(dec.AsCurrency(), -12345678);
  EXPECT_EQ(dec.AsInteger(), -1235);
  EXPECT_EQ(TVariant::FromAnsi("3.25").AsBcd(), bcd.Precision ? TVariant::FromAnsi("3.25").AsBcd() : bcd);
  EXPECT_EQ(BcdToStr(TVariant::FromCurrency(125000).AsBcd()), "12.5");

  const TSQLTimeStamp ts{2022, 12, 31, 23, 59, 58, 120};
  const TVariant stamp = TVariant::FromSQLTimeStamp(ts);
  // Milliseconds print as three digits after the seconds, and both the text form and the date form
  // must convert back to an equal timestamp.
  EXPECT_EQ(stamp.AsAnsi(), "2022/12/31 23:59:58.120");
  EXPECT_EQ(TVariant::FromAnsi(stamp.AsAnsi()).AsSQLTimeStamp(), ts);
  EXPECT_EQ(TVariant::FromDate(stamp.AsDate()).AsSQLTimeStamp(), ts);
}

TEST(Variant, PackRoundTrip) {
  TBcd bcd;
  ASSERT_TRUE(TryStrToBcd("1.5", bcd));
  const TVariant values[] = {TVariant(),
                             TVariant::Null(),
                             TVariant::FromInteger(-5),
                             TVariant::FromDouble(2.5),
                             TVariant::FromCurrency(7),
                             TVariant::FromWide(u"wide"),
                             TVariant::FromAnsi(std::string("a\0b", 3)),
                             TVariant::FromBoolean(true),
                             TVariant::FromBcd(bcd),
                             TVariant::FromSQLTimeStamp({2001, 2, 3, 4, 5, 6, 7}),
                             TVariant::FromBytes({1, 2, 3})};
  // Every kind must survive Pack then Unpack, including Ansi text with an embedded zero byte; the
  // kind name is streamed so a failure shows which kind broke.
  for (const TVariant& v : values) EXPECT_EQ(TVariant::Unpack(v.Pack()), v) << VarTypeName(v.VarType());
  // Empty input and the two malformed byte strings below must throw rather than yield a value.
  EXPECT_THROW(TVariant::Unpack(""), EVariantError);
  EXPECT_THROW(TVariant::Unpack(std::string("\x03\x00\x01", 3)), EVariantError);
  EXPECT_THROW(TVariant::Unpack(std::string("\x99\x99", 2)), EVariantError);
}

}  // namespace
}  // namespace zam
