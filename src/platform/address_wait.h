#pragma once
// Waiting on a 32-bit word until another thread changes it and wakes the
// waiter: the building block of the storage lock's slow path.
//
// POSIX (address_wait_posix.cpp): the standard atomic wait (a futex on
// Linux). Windows (address_wait_win32.cpp): WaitOnAddress. MinGW's C++
// library implements the standard atomic wait with a condition variable
// that can lose a wake-up, which leaves a waiter asleep for good.

#include <atomic>
#include <cstdint>

namespace zam {

// Blocks while `word` holds `value`; may return early (callers re-check).
void WaitWhileEqual(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept;

// Wakes one thread waiting on `word`.
void WakeOneWaiter(std::atomic<std::uint32_t>& word) noexcept;

}  // namespace zam
