/*
 * Both calls map straight onto std::atomic's wait and notify_one on the same word.
 */
#include "platform/address_wait.h"

namespace zam {

void WaitWhileEqual(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept {
  word.wait(value, std::memory_order_relaxed);
}

void WakeOneWaiter(std::atomic<std::uint32_t>& word) noexcept { word.notify_one(); }

}  // namespace zam
