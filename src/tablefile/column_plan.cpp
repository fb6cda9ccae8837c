#include "tablefile/column_plan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>

#include "dataset/bcd.h"
#include "dataset/bcd_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/date_time.h"
#include "dataset/datetime_fields.h"
#include "dataset/float_currency.h"
#include "dataset/numeric_fields.h"
#include "dataset/string_fields.h"
#include "platform/extended.h"
#include "tablefile/column_codec.h"
#include "tablefile/extended_fast.h"

namespace zam {
namespace {

template <typename F>
bool IsExactly(const TField& field) {
  return typeid(field) == typeid(F);
}

template <typename F>
bool NoOwnRange(const TField& field) {
  const auto& f = static_cast<const F&>(field);
  return f.MinValue() == 0 && f.MaxValue() == 0;
}

TColumnForm DirectForm(const TField& field) {
  switch (field.DataType()) {
    case ftInteger:
      return IsExactly<TIntegerField>(field) && NoOwnRange<TIntegerField>(field) ? TColumnForm::Int32
                                                                                 : TColumnForm::Generic;
    case ftAutoInc:
      return IsExactly<TAutoIncField>(field) && NoOwnRange<TIntegerField>(field) ? TColumnForm::Int32
                                                                                 : TColumnForm::Generic;
    case ftSmallint:
      return IsExactly<TSmallintField>(field) && NoOwnRange<TIntegerField>(field) ? TColumnForm::Int16
                                                                                  : TColumnForm::Generic;
    case ftWord:
      return IsExactly<TWordField>(field) && NoOwnRange<TIntegerField>(field) ? TColumnForm::UInt16
                                                                              : TColumnForm::Generic;
    case ftBoolean:
      return IsExactly<TBooleanField>(field) ? TColumnForm::Boolean : TColumnForm::Generic;
    case ftFloat:
      return IsExactly<TFloatField>(field) && NoOwnRange<TFloatField>(field) ? TColumnForm::Float
                                                                             : TColumnForm::Generic;
    case ftCurrency:
      return IsExactly<TCurrencyField>(field) && NoOwnRange<TFloatField>(field) ? TColumnForm::Currency
                                                                                : TColumnForm::Generic;
    case ftBCD:
      // Four places: the stored decimal is the currency count's digits.
      return IsExactly<TBCDField>(field) && NoOwnRange<TBCDField>(field) && field.Size() == 4 ? TColumnForm::Bcd4
                                                                                              : TColumnForm::Generic;
    case ftDateTime:
      return IsExactly<TDateTimeField>(field) ? TColumnForm::DateTime : TColumnForm::Generic;
    case ftString:
    case ftFixedChar:
      return IsExactly<TStringField>(field) ? TColumnForm::Text : TColumnForm::Generic;
    case ftWideString:
      return IsExactly<TWideStringField>(field) ? TColumnForm::WideText : TColumnForm::Generic;
    default:
      return TColumnForm::Generic;
  }
}

// The bytes of a value of each direct form's slot.
std::uint32_t DirectDataBytes(TColumnForm form) {
  switch (form) {
    case TColumnForm::Int32:
      return 4;
    case TColumnForm::Int16:
    case TColumnForm::UInt16:
    case TColumnForm::Boolean:
      return 2;
    case TColumnForm::Float:
    case TColumnForm::Currency:
    case TColumnForm::DateTime:
      return 8;
    case TColumnForm::Bcd4:
      return sizeof(TBcd);
    default:
      return 0;
  }
}

// A fixed slot whose data bytes are the native value: what the storage's
// WriteNative stores for it, written in place.
template <typename T>
void Store(const TColumnPlan& plan, PzamRecord rec, T value) {
  StorePlainSlot(rec->DataArea() + plan.Offset, value);
}

// A text slot as the storage's WriteNative fills it.
void StoreText(const TColumnPlan& plan, PzamRecord rec, const char* text, std::size_t size) {
  std::uint8_t* p = rec->DataArea() + plan.Offset;
  EncodeSlotText(p + 1, text, size, plan.FieldSize, plan.DataBytes);
  p[0] = kSlotHasValue;
}

}  // namespace

TColumnPlan PlanColumn(TField& field, const TzamCommon& storage) {
  TColumnPlan plan;
  plan.Field = &field;
  plan.FieldNo = field.FieldNo();
  plan.AutoInc = field.DataType() == ftAutoInc;
  const int no = plan.FieldNo;
  if (field.FieldKind() != fkData || field.OnChange || no <= 0 || no > storage.LayoutFieldCount() ||
      storage.FieldType(no) != field.DataType() || storage.FieldSize(no) != field.Size())
    return plan;
  const TColumnForm form = DirectForm(field);
  // Wide texts go through the storage's write, which keeps a variable
  // slot's value block; every other direct form writes a fixed slot.
  if (storage.IsVarField(no) && form != TColumnForm::WideText) return plan;
  const std::uint32_t dataBytes = storage.FieldDataSize(no);
  if (form == TColumnForm::Text) {
    // A string slot holds the field's size plus its closing zero.
    if (field.Size() < 0 || dataBytes != static_cast<std::uint32_t>(field.Size()) + 1) return plan;
    plan.FieldSize = static_cast<std::size_t>(field.Size());
  } else if (form == TColumnForm::WideText) {
    // The byte count, then two bytes per code unit of the field's size.
    if (field.Size() < 0 || dataBytes != 2 * static_cast<std::uint32_t>(field.Size()) + 4) return plan;
    plan.FieldSize = static_cast<std::size_t>(field.Size());
  } else if (dataBytes != DirectDataBytes(form)) {
    return plan;
  }
  plan.Form = form;
  plan.Offset = storage.FieldOffset(no);
  plan.DataBytes = dataBytes;
  return plan;
}

void WritePlannedColumn(TWriter& writer, const TColumnPlan& plan, const TzamCommon& storage, const TzamRecord* rec) {
  // Date-times take their number through the field: the split into day and
  // milliseconds has its own rules for stored values out of range. So do
  // decimals, whose count may not fit.
  if (plan.Form == TColumnForm::Generic || plan.Form == TColumnForm::DateTime || plan.Form == TColumnForm::Bcd4 ||
      plan.Form == TColumnForm::WideText) {
    WriteColumn(writer, *plan.Field);
    return;
  }
  TzamValueView view;
  if (!storage.GetFieldView(rec, plan.FieldNo, view)) {
    writer.PutBoolean(true);
    return;
  }
  writer.PutBoolean(false);
  const std::uint8_t* p = view.Data;
  switch (plan.Form) {
    case TColumnForm::Int32:
      writer.PutInteger(LoadAt<std::int32_t>(p));
      break;
    case TColumnForm::Int16:
      writer.PutInteger(LoadAt<std::int16_t>(p));
      break;
    case TColumnForm::UInt16:
      writer.PutInteger(LoadAt<std::uint16_t>(p));
      break;
    case TColumnForm::Boolean:
      writer.PutBoolean(LoadAt<std::uint16_t>(p) != 0);
      break;
    case TColumnForm::Float:
      writer.PutFloat(ExtendedFromDouble(LoadAt<double>(p)));
      break;
    case TColumnForm::Currency:
      // As the field's currency form: the float times 10000, rounded.
      writer.PutFloat(CurrencyToExtended(FloatToCurrency(LoadAt<double>(p))));
      break;
    case TColumnForm::Text:
      writer.PutString(TzamCommon::SlotText(view, plan.Field->Size()));
      break;
    default:
      break;
  }
}

namespace {

// A column of a direct form: its null flag and value into `rec`.
[[gnu::always_inline]] inline void ReadDirectColumn(TReader& reader, TColumnPlan& plan, TzamCommon& storage,
                                                    PzamRecord rec, int layoutVersion, std::int32_t& autoIncLast) {
  if (!plan.Touched) {
    plan.Field->SetModified(true);
    storage.SetFieldModified(plan.FieldNo, true);
    plan.Touched = true;
  }
  const int no = plan.FieldNo;
  if (layoutVersion >= kLayoutNullFlags && reader.GetBoolean()) {
    storage.WriteNull(rec, no);
    return;
  }
  switch (plan.Form) {
    case TColumnForm::Int32: {
      const std::int32_t v = reader.GetInteger();
      Store(plan, rec, v);
      if (plan.AutoInc && v > autoIncLast) autoIncLast = v;
      break;
    }
    case TColumnForm::Int16: {
      const std::int32_t v = reader.GetInteger();
      if (v < -32768 || v > 32767) {
        plan.Field->SetAsInteger(v);  // the field's range error
      } else {
        Store(plan, rec, static_cast<std::int16_t>(v));
      }
      break;
    }
    case TColumnForm::UInt16: {
      const std::int32_t v = reader.GetInteger();
      if (v < 0 || v > 65535) {
        plan.Field->SetAsInteger(v);
      } else {
        Store(plan, rec, static_cast<std::uint16_t>(v));
      }
      break;
    }
    case TColumnForm::Boolean:
      Store(plan, rec, static_cast<std::uint16_t>(reader.GetBoolean() ? 1 : 0));
      break;
    case TColumnForm::Float:
      Store(plan, rec, FastExtendedToDouble(reader.GetFloat()));
      break;
    case TColumnForm::Currency:
      // As the field's currency form: the count divided by 10000.
      Store(plan, rec, static_cast<double>(FastExtendedToCurrency(reader.GetFloat())) / 10000.0);
      break;
    case TColumnForm::Bcd4: {
      // As the field's currency form: the count's digits with four places,
      // written straight into the slot.
      std::uint8_t* slot = rec->DataArea() + plan.Offset;
      WriteBcdFromScaledInt64(FastExtendedToCurrency(reader.GetFloat()), 4, slot + 1);
      slot[0] = kSlotHasValue;
      break;
    }
    case TColumnForm::DateTime: {
      const double value = FastExtendedToDouble(reader.GetFloat());
      std::int32_t day = 0, ms = 0;
      if (value == 0.0) {
        storage.WriteNull(rec, no);
      } else if (!SplitDateTime(value, day, ms)) {
        plan.Field->SetAsDateTime(value);  // the field's range error
      } else {
        Store(plan, rec, static_cast<double>(day) * static_cast<double>(kMSecsPerDay) + ms);
      }
      break;
    }
    case TColumnForm::WideText: {
      // As the field's wide text form: at most the field's size in code
      // units, written as the field's write stores them.
      thread_local std::string bytes;
      thread_local std::u16string wide;
      ReadWideText(reader, bytes, wide);
      const std::size_t units = std::min(wide.size(), plan.FieldSize);
      storage.WriteNative(rec, no, wide.data(), units * 2);
      break;
    }
    case TColumnForm::Text: {
      // A text held whole in the buffer goes from there to the slot (UTF-8
      // of up to 256 bytes converted on the stack first); the rest through
      // a string of its own.
      char converted[256];
      std::string_view text;
      if (!reader.GetBufferedText(converted, sizeof converted, text)) {
        thread_local std::string whole;
        reader.GetString(whole);
        text = whole;
      }
      StoreText(plan, rec, text.data(), text.size());
      break;
    }
    default:
      break;
  }
}

}  // namespace

void ReadPlannedColumn(TReader& reader, TColumnPlan& plan, TzamCommon& storage, PzamRecord rec, int layoutVersion,
                       std::int32_t& autoIncLast) {
  if (plan.Form == TColumnForm::Generic) {
    ReadColumn(reader, *plan.Field, layoutVersion, autoIncLast);
    return;
  }
  ReadDirectColumn(reader, plan, storage, rec, layoutVersion, autoIncLast);
}

bool AllDirect(const std::vector<TColumnPlan>& plans) {
  return std::all_of(plans.begin(), plans.end(),
                     [](const TColumnPlan& plan) { return plan.Field && plan.Form != TColumnForm::Generic; });
}

void ReadPlannedRow(TReader& reader, std::vector<TColumnPlan>& plans, TzamCommon& storage, PzamRecord rec,
                    int layoutVersion, std::int32_t& autoIncLast) {
  for (TColumnPlan& plan : plans) ReadDirectColumn(reader, plan, storage, rec, layoutVersion, autoIncLast);
}

}  // namespace zam
