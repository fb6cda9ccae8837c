#pragma once
// Date and time fields.
//
// TDateTimeField (ftDateTime, native double: day number x 86400000 + the
// milliseconds of the day), TDateField (ftDate, native int32 day number)
// and TTimeField (ftTime, native int32 milliseconds since midnight). Their
// float and date-time forms are the date-time number: a date gives whole
// days, a time only the fraction of its day, a date-time both. Setting a
// number takes it to whole milliseconds (ties to even); a date keeps only
// the day, a time only the milliseconds.
//
// TSQLTimeStampField (ftTimeStamp, native TSQLTimeStamp).

#include "dataset/date_time.h"
#include "dataset/field.h"

namespace zam {

class TDateTimeField : public TField {
 public:
  TDateTimeField() : TField(ftDateTime) {}
  const char* ClassName() const override { return "TDateTimeField"; }
  int DefaultWidth() const override { return 18; }

  const AnsiString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const AnsiString& f) { FDisplayFormat = f; }

  double AsFloat() override;
  void SetAsFloat(double value) override;
  double AsDateTime() override;
  // EDatabaseError (range message) for a number that is not finite or
  // whose day number does not fit 32 bits.
  void SetAsDateTime(double value) override;
  std::int64_t AsCurrency() override;
  // Short date; long time; a date-time as both, the time left out when its
  // hours, minutes and seconds are 0. The empty text when null.
  AnsiString AsString() override;
  // The empty text clears; otherwise EConvertError "'%s' is not a valid
  // date" / "... time" / "... date and time" for an unparsable text.
  void SetAsString(const AnsiString& value) override;

 protected:
  explicit TDateTimeField(TFieldType type) : TField(type) {}
  TVariant GetAsVariant() override;
  void SetVarValue(const TVariant& value) override;

 private:
  // Day number and milliseconds of the value; false when null.
  bool GetParts(std::int32_t& day, std::int32_t& ms);
  void SetParts(std::int32_t day, std::int32_t ms);

  AnsiString FDisplayFormat;
};

class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(ftDate) {}
  const char* ClassName() const override { return "TDateField"; }
  int DefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(ftTime) {}
  const char* ClassName() const override { return "TTimeField"; }
  int DefaultWidth() const override { return 10; }
};

class TSQLTimeStampField : public TField {
 public:
  TSQLTimeStampField() : TField(ftTimeStamp) {}
  const char* ClassName() const override { return "TSQLTimeStampField"; }
  int DefaultWidth() const override { return 34; }

  TSQLTimeStamp AsSQLTimeStamp();  // all zero when null
  void SetAsSQLTimeStamp(const TSQLTimeStamp& value);

  // The date-time number; 0 when null.
  double AsFloat() override;
  // 0 clears the field; any other number is stored as its time stamp.
  void SetAsFloat(double value) override;
  double AsDateTime() override { return AsFloat(); }
  void SetAsDateTime(double value) override { SetAsFloat(value); }
  AnsiString AsString() override;
  void SetAsString(const AnsiString& value) override;

 protected:
  TVariant GetAsVariant() override;
  // Empty fails with "Unassigned variant value".
  void SetVarValue(const TVariant& value) override;
};

}  // namespace zam
