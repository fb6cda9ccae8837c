#pragma once
// The application-wide cursor as one value, as the shell's windows use it:
// a cursor identifier that is either the default (no override) or a shape
// forced on every window of the application. Backed by Qt's override cursor,
// of which at most one level is kept.

#include <cstdint>

namespace zam {

using TCursor = std::int16_t;

inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crHourGlass = -11;

// The cursor in force for the whole application.
TCursor ScreenCursor();

// Forces `cursor` on the whole application; crDefault lifts the override.
void SetScreenCursor(TCursor cursor);

}  // namespace zam
