#pragma once
// The demo's source files compiled into the program: schema.sql and the
// CSV files of data/, so the generator runs without the source tree.

#include <string_view>

namespace zam::demo {

// The text of "schema.sql" or "data/<name>.csv" as given by `name`
// ("schema.sql", "labour-grades-111.csv", ...); raises EDemoError for a name
// that is not embedded.
std::string_view EmbeddedText(std::string_view name);

}  // namespace zam::demo
