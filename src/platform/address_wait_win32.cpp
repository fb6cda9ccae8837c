/*
 * Waits and wakes through WaitOnAddress and WakeByAddressSingle, handing the system the atomic's
 * own address.
 */
#include "platform/address_wait.h"
#include "platform/win32.h"

namespace zam {

// The system compares sizeof value bytes at that address, so the atomic must be a bare 32-bit
// word.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void WaitWhileEqual(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept {
  ::WaitOnAddress(reinterpret_cast<volatile void*>(&word), &value, sizeof value, INFINITE);
}

void WakeOneWaiter(std::atomic<std::uint32_t>& word) noexcept { ::WakeByAddressSingle(static_cast<void*>(&word)); }

}  // namespace zam
