/*
 * Maps each field type to the field class that holds its values and returns a new, unattached
 * field owned by the caller. ftString and ftFixedChar share one class, as do several blob types
 * and the two memo types; these classes take the type as a constructor argument, while the others
 * take none. Every type that HasFieldClass accepts has a case here. Any other value, including
 * ftUnknown and ftCursor, falls to the default and yields null.
 */
#include "dataset/field_factory.h"

#include "dataset/bcd_fields.h"
#include "dataset/binary_fields.h"
#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/datetime_fields.h"
#include "dataset/numeric_fields.h"
#include "dataset/object_fields.h"
#include "dataset/string_fields.h"
#include "dataset/variant_fields.h"

namespace zam {

std::unique_ptr<TField> CreateFieldOfType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      // The type argument tells ftString from ftFixedChar; CreateField also forces fixed-char mode
      // from faFixed or ftFixedChar.
      return std::make_unique<TStringField>(type);
    case ftSmallint:
      return std::make_unique<TSmallintField>();
    case ftInteger:
      return std::make_unique<TIntegerField>();
    case ftWord:
      return std::make_unique<TWordField>();
    case ftBoolean:
      return std::make_unique<TBooleanField>();
    case ftFloat:
      return std::make_unique<TFloatField>();
    case ftCurrency:
      return std::make_unique<TCurrencyField>();
    case ftBCD:
      return std::make_unique<TBCDField>();
    case ftDate:
      return std::make_unique<TDateField>();
    case ftTime:
      return std::make_unique<TTimeField>();
    case ftDateTime:
      return std::make_unique<TDateTimeField>();
    case ftBytes:
      return std::make_unique<TBytesField>();
    case ftVarBytes:
      return std::make_unique<TVarBytesField>();
    case ftAutoInc:
      return std::make_unique<TAutoIncField>();
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      // The blob class gets ftBlob, ftFmtMemo, the two Ole types, ftTypedBinary and ftOraBlob.
      // ftMemo and ftGraphic lie in the same ordinal range but have their own classes.
      return std::make_unique<TBlobField>(type);
    case ftMemo:
    case ftOraClob:
      // ftOraClob goes to the memo class, not the blob class, although IsBlobType counts it as a
      // blob.
      return std::make_unique<TMemoField>(type);
    case ftGraphic:
      return std::make_unique<TGraphicField>();
    case ftWideString:
      return std::make_unique<TWideStringField>();
    case ftLargeint:
      return std::make_unique<TLargeintField>();
    case ftADT:
      return std::make_unique<TADTField>();
    case ftArray:
      return std::make_unique<TArrayField>();
    case ftReference:
      return std::make_unique<TReferenceField>();
    case ftDataSet:
      return std::make_unique<TDataSetField>();
    case ftVariant:
      return std::make_unique<TVariantField>();
    case ftInterface:
      return std::make_unique<TInterfaceField>();
    case ftIDispatch:
      return std::make_unique<TIDispatchField>();
    case ftGuid:
      return std::make_unique<TGuidField>();
    case ftTimeStamp:
      return std::make_unique<TSQLTimeStampField>();
    case ftFMTBcd:
      return std::make_unique<TFMTBCDField>();
    default:
      // ftUnknown, ftCursor and any out-of-range ordinal land here.
      return nullptr;
  }
}

}  // namespace zam
