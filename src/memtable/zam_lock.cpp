#include "memtable/zam_lock.h"

#include <chrono>
#include <thread>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zam {
namespace {

#if defined(__linux__)
long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }
#endif

// Registers the process for the expedited process-wide barrier once;
// false when the system has none.
bool HeavyBarrierAvailable() noexcept {
#if defined(__linux__)
  static const bool available = [] {
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0 || !(supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
  }();
  return available;
#else
  return false;
#endif
}

// A full memory barrier executed by every running thread of the process.
void HeavyBarrier() noexcept {
#if defined(__linux__)
  if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
#endif
  // Not reached: a bias is granted only when the barrier is available.
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace

std::uintptr_t TzamReentrantLock::ClaimBias(std::uintptr_t me) noexcept {
  std::uintptr_t expected = 0;
  const std::uintptr_t claim = HeavyBarrierAvailable() ? me : kNoBias;
  if (FBiasThread.compare_exchange_strong(expected, claim, std::memory_order_relaxed)) return claim;
  return expected;
}

void TzamReentrantLock::LockShared() noexcept {
  std::uint32_t seen = 0;
  if (!FState.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    if (seen != 2) seen = FState.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
      FState.wait(2, std::memory_order_relaxed);
      seen = FState.exchange(2, std::memory_order_acquire);
    }
  }
  RevokeBias(true);
}

bool TzamReentrantLock::TryLockShared() noexcept {
  std::uint32_t expected = 0;
  if (!FState.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return false;
  if (RevokeBias(false)) return true;
  if (FState.exchange(0, std::memory_order_release) == 2) FState.notify_one();
  return false;
}

bool TzamReentrantLock::RevokeBias(bool wait) noexcept {
  if (FRevoked) return true;
  std::uintptr_t bias = FBiasThread.load(std::memory_order_relaxed);
  if (bias == 0 && FBiasThread.compare_exchange_strong(bias, kNoBias, std::memory_order_relaxed)) bias = kNoBias;
  if (bias == kNoBias) {
    // Nobody takes the biased path.
    FRevoked = true;
    return true;
  }
  FRevoking.store(1, std::memory_order_relaxed);
  HeavyBarrier();
  // The bias thread now sees FRevoking, or we see its FBiasHeld.
  auto pause = std::chrono::microseconds(1);
  while (FBiasHeld.load(std::memory_order_acquire) != 0) {
    if (!wait) return false;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::microseconds(500)) pause *= 2;
  }
  FRevoked = true;
  return true;
}

}  // namespace zam
