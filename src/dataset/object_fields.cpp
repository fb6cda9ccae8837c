/*
 * Keeps a list of owned child fields and derives the width and the text from them. These fields
 * hold no value of their own, so the variant read is null and any variant write throws.
 */
#include "dataset/object_fields.h"

#include "platform/exceptions.h"

namespace zam {

int TObjectField::DefaultWidth() const {
  if (FFields.empty()) return 10;
  // Child widths 10 and 20 give (10 + 30) / 2 = 20; the sum is a long long so that many wide
  // children cannot overflow int.
  long long sum = 10;
  for (const auto& f : FFields) sum += f->DefaultWidth();
  return static_cast<int>(sum / 2);
}

TField& TObjectField::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *FFields[static_cast<std::size_t>(index)];
}

TField& TObjectField::AddChild(std::unique_ptr<TField> child, TDataSet& dataSet) {
  // The child is linked to the data set and to this parent before it is stored. The returned
  // reference points into the owned object, so vector growth does not move it.
  child->SetDataSet(&dataSet);
  child->SetParentField(this);
  FFields.push_back(std::move(child));
  return *FFields.back();
}

AnsiString TObjectField::AsString() {
  if (FFields.empty()) {
    std::string name = ClassName();
    // TADTField gives "(ADT)" and TArrayField gives "(Array)".
    if (name.size() > 1 && name[0] == 'T') name.erase(0, 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, "Field") == 0) name.resize(name.size() - 5);
    return "(" + name + ")";
  }
  std::string text = "(";
  for (std::size_t i = 0; i < FFields.size(); ++i) {
    if (i > 0) text += ", ";
    text += FFields[i]->AsString();
  }
  return text + ")";
}

TVariant TObjectField::GetAsVariant() { return TVariant::Null(); }

void TObjectField::SetVarValue(const TVariant& value) {
  throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(value.VarType()) +
                      ") into type (Array Variant)");
}

}  // namespace zam
