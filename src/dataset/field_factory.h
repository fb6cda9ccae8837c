#pragma once
// The field class of each field type.

#include <memory>

#include "dataset/field.h"

namespace zam {

// A new field of the type's class, not yet attached to a dataset; nullptr
// for types without a class (ftUnknown, ftCursor, ordinals beyond 37).
std::unique_ptr<TField> CreateFieldOfType(TFieldType type);

}  // namespace zam
