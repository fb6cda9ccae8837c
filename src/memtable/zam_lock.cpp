/*
 * Slow paths of the biased lock. The shared word works as a three-state mutex: 0 free, 1 held, 2
 * held with waiters. The first thread to hold that word revokes the bias once, while it holds the
 * word.
 */
#include "memtable/zam_lock.h"

#include <chrono>
#include <thread>

#include "platform/process_barrier.h"

namespace zam {

std::uintptr_t TzamReentrantLock::ClaimBias(std::uintptr_t me) noexcept {
  std::uintptr_t expected = 0;
  // Without a process-wide barrier, the first caller stores kNoBias, so no thread ever gets the
  // bias. A caller that loses the race gets the winner's value back.
  const std::uintptr_t claim = ProcessBarrierAvailable() ? me : kNoBias;
  if (FBiasThread.compare_exchange_strong(expected, claim, std::memory_order_relaxed)) return claim;
  return expected;
}

void TzamReentrantLock::LockShared() noexcept {
  std::uint32_t seen = 0;
  if (!FState.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    // Sets the word to 2 before waiting, so that the holder's unlock sees 2 and wakes a waiter.
    if (seen != 2) seen = FState.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
      WaitWhileEqual(FState, 2);
      seen = FState.exchange(2, std::memory_order_acquire);
    }
  }
  RevokeBias(true);
}

bool TzamReentrantLock::TryLockShared() noexcept {
  std::uint32_t expected = 0;
  if (!FState.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return false;
  if (RevokeBias(false)) return true;
  // The bias thread still holds the lock, so the shared word is given back, and a queued waiter is
  // woken if there is one.
  if (FState.exchange(0, std::memory_order_release) == 2) WakeOneWaiter(FState);
  return false;
}

bool TzamReentrantLock::RevokeBias(bool wait) noexcept {
  if (FRevoked) return true;
  std::uintptr_t bias = FBiasThread.load(std::memory_order_relaxed);
  // When no bias thread exists yet, kNoBias is stored so that no thread can claim the bias later.
  // A failed exchange leaves the claimant's tag in bias.
  if (bias == 0 && FBiasThread.compare_exchange_strong(bias, kNoBias, std::memory_order_relaxed)) bias = kNoBias;
  if (bias == kNoBias) {
    // Nobody takes the biased path.
    FRevoked = true;
    return true;
  }
  FRevoking.store(1, std::memory_order_relaxed);
  ProcessBarrier();
  // The bias thread now sees FRevoking, or we see its FBiasHeld.
  auto pause = std::chrono::microseconds(1);
  while (FBiasHeld.load(std::memory_order_acquire) != 0) {
    if (!wait) return false;
    std::this_thread::sleep_for(pause);
    // The sleep doubles from 1 µs: 1, 2, 4, … 256, 512, and then stays at 512 µs.
    if (pause < std::chrono::microseconds(500)) pause *= 2;
  }
  FRevoked = true;
  return true;
}

}  // namespace zam
