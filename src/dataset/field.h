#pragma once
// TField: one column of a dataset, reached in the dataset's current row.
//
// A field holds no value of its own. Reads ask the dataset for the column's
// native value (GetData); writes hand a native value back (SetData, null
// when no value). Native values travel as byte strings (`std::string`
// used as a byte container) whose form depends on the type:
//
//   ftSmallint int16, ftWord uint16, ftBoolean uint16 (0 false, else true),
//   ftInteger/ftAutoInc int32, ftDate int32 day number, ftTime int32
//   milliseconds, ftFloat/ftCurrency double, ftDateTime double (day number
//   x 86400000 + milliseconds), ftLargeint int64, ftBCD/ftFMTBcd TBcd (34
//   bytes), ftTimeStamp TSQLTimeStamp (16 bytes): the host's byte order,
//   exactly that many bytes;
//   ftString/ftFixedChar/ftGuid: the text bytes, at most Size, no zero byte
//   (the dataset adds the terminating zero if it keeps one);
//   ftWideString: the UTF-16 code units (host order), at most Size units;
//   ftBytes: exactly Size bytes; ftVarBytes: at most Size bytes (the length
//   is the string's);
//   blob types: the bytes, any length; ftVariant: TVariant::Pack bytes.
//
// The value forms (AsInteger, AsFloat, AsString, AsVariant, ...) convert
// between the native value and each form. A form that a class does not
// offer fails with "Cannot access field '%s' as type %s".

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "dataset/field_types.h"
#include "dataset/variant.h"
#include "platform/ansi.h"

namespace zam {

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField&)>;

class TField {
 public:
  explicit TField(TFieldType dataType);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  virtual const char* ClassName() const { return "TField"; }

  // --- identity and shape ---
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }  // by the owning dataset
  TField* ParentField() const { return FParentField; }
  void SetParentField(TField* parent) { FParentField = parent; }

  const AnsiString& FieldName() const { return FFieldName; }
  void SetFieldName(const AnsiString& name) { FFieldName = name; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  // EDatabaseError "Invalid field size" when the type does not allow it.
  void SetSize(int size);
  // Number of the field definition (1-based) the field is bound to; 0 when
  // unbound or not a data field.
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int fieldNo) { FFieldNo = fieldNo; }
  int Index() const;  // position among the dataset's fields, -1 if none
  // Byte offset kept for the dataset's own use (calculated area).
  int Offset() const { return FOffset; }
  void SetOffset(int offset) { FOffset = offset; }
  // Bytes of the type's record slot (FieldDataSize of type and size).
  std::int64_t DataSize() const { return FieldDataSize(FDataType, FSize); }
  virtual bool IsBlob() const { return false; }

  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind) { FFieldKind = kind; }
  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool Lookup() const { return FFieldKind == fkLookup; }

  // --- display and editing properties ---
  const AnsiString& DisplayLabel() const { return FDisplayLabel; }
  // A label equal to FieldName is stored as empty.
  void SetDisplayLabel(const AnsiString& label);
  // DisplayLabel, or FieldName when the label is empty.
  const AnsiString& DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  // The set width when 1 or more, else the class's default width.
  int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultWidth(); }
  void SetDisplayWidth(int width) { FDisplayWidth = width; }
  int AssignedDisplayWidth() const { return FDisplayWidth; }
  virtual int DefaultWidth() const { return 10; }
  const AnsiString& EditMask() const { return FEditMask; }
  void SetEditMask(const AnsiString& mask) { FEditMask = mask; }
  bool Required() const { return FRequired; }
  void SetRequired(bool on) { FRequired = on; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { FReadOnly = on; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool on) { FVisible = on; }
  const AnsiString& DefaultExpression() const { return FDefaultExpression; }
  void SetDefaultExpression(const AnsiString& e) { FDefaultExpression = e; }

  // --- values ---
  virtual bool IsNull();
  // Makes the field null (fkData and fkInternalCalc fields only).
  virtual void Clear();

  virtual std::int32_t AsInteger();
  virtual void SetAsInteger(std::int32_t value);
  virtual bool AsBoolean();
  virtual void SetAsBoolean(bool value);
  virtual double AsFloat();
  virtual void SetAsFloat(double value);
  // Currency: a signed count of ten-thousandths. By default through the
  // float form: the float times 10000 rounded (ties to even), and the count
  // divided by 10000.
  virtual std::int64_t AsCurrency();
  virtual void SetAsCurrency(std::int64_t count);
  virtual double AsDateTime();
  virtual void SetAsDateTime(double value);
  virtual AnsiString AsString();
  virtual void SetAsString(const AnsiString& value);
  // By default the text form converted through the ANSI code page.
  virtual WideString AsWideString();
  virtual void SetAsWideString(const WideString& value);

  // Null when the field is null (blob fields excepted).
  TVariant AsVariant();
  // Null clears the field; a value whose kind cannot be converted fails
  // with "Invalid value for field '%s'".
  void SetAsVariant(const TVariant& value);

  // Written since the dataset last posted, cancelled or moved.
  bool Modified() const { return FModified; }
  void SetModified(bool on) { FModified = on; }

  TFieldNotifyEvent OnChange;

  // --- native value, through the dataset ---
  // False when the value is null (or the field has no dataset).
  bool GetData(std::string& native);
  // GetData into a string that holds an earlier value, which the dataset
  // may overwrite in place (no allocation when the sizes match); empty
  // when the value is null.
  bool GetDataInto(std::string& native);
  // nullptr stores null.
  void SetData(const std::string* native);
  // At most `size` bytes of the native value into dest, the rest of dest
  // untouched (dest may be null when size is 0); false when null.
  bool GetDataBytes(void* dest, std::size_t size);
  // Stores `size` native bytes (data null: null).
  void SetDataBytes(const void* data, std::size_t size);

  // The text form (AsString) into `out`, reusing its storage: a text
  // field's value is copied without allocating once `out` has room.
  virtual void AsStringTo(AnsiString& out);

 protected:
  virtual TVariant GetAsVariant();
  virtual void SetVarValue(const TVariant& value);

  // A native value shorter than T fills T's first bytes, the rest zero;
  // `value` is left alone when null.
  template <typename T>
  bool GetNative(T& value) {
    T read{};
    if (!GetDataBytes(&read, sizeof(T))) return false;
    value = read;
    return true;
  }
  template <typename T>
  void SetNative(const T& value) {
    SetDataBytes(&value, sizeof(T));
  }

  // "Cannot access field '%s' as type %s".
  [[noreturn]] void AccessError(const char* typeName) const;
  // "%g is not a valid value for field '%s'. The allowed range is %g to %g".
  [[noreturn]] void RangeError(double value, double min, double max) const;
  // EDatabaseError with "%s" replaced by the display name.
  [[noreturn]] void FieldError(const char* format) const;
  // "'<text>' is not a valid <what> value for field '<display name>'".
  [[noreturn]] void InvalidTextError(const AnsiString& text, const char* what) const;

 private:
  TDataSet* FDataSet = nullptr;
  TField* FParentField = nullptr;
  TFieldType FDataType;
  AnsiString FFieldName;
  int FSize = 0;
  int FFieldNo = 0;
  int FOffset = 0;
  TFieldKind FFieldKind = fkData;
  AnsiString FDisplayLabel;
  int FDisplayWidth = 0;
  AnsiString FEditMask;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  AnsiString FDefaultExpression;
  bool FModified = false;
};

}  // namespace zam
