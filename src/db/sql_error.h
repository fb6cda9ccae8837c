#pragma once
// Database errors of Qt SQL as EDatabaseError.

#include <QSqlError>

namespace zam {

// Raises EDatabaseError with the database's own text (the driver's when the
// database gives none).
[[noreturn]] void RaiseSqlError(const QSqlError& error);

}  // namespace zam
