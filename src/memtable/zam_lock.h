#pragma once
// TzamReentrantLock: a lock that the thread holding it may take again.
//
// The storage takes it once per field value read or written, nearly
// always from the one thread that does all the work, so that case must
// cost next to nothing. The lock is therefore biased:
//
// - The first thread to take it becomes its bias thread. While no other
//   thread has asked for it, the bias thread takes and releases it with
//   plain stores (FBiasHeld), no atomic read-modify-write.
// - Every other thread takes the shared lock word (FState: 0 free, 1 held,
//   2 held with waiters; waiting through platform/address_wait.h, a futex
//   on Linux). The first time, it revokes the bias under that lock: it
//   sets FRevoking, issues a process-wide memory barrier (membarrier) so
//   that it and the bias thread see each other's stores (Dekker's
//   protocol with the expensive fence on the rare side only), then waits
//   until the bias thread no longer holds the lock. From then on every
//   thread, the bias thread included, uses the shared lock word.
// - Without a process-wide barrier (old kernels, Windows: see
//   platform/process_barrier.h), no bias is granted.
//
// Taking it again on the holding thread only counts.

#include <atomic>
#include <cstdint>

#include "platform/address_wait.h"

namespace zam {

class TzamReentrantLock {
 public:
  TzamReentrantLock() = default;
  TzamReentrantLock(const TzamReentrantLock&) = delete;
  TzamReentrantLock& operator=(const TzamReentrantLock&) = delete;

  void lock() noexcept {
    const std::uintptr_t me = ThreadTag();
    if (FOwner.load(std::memory_order_relaxed) == me) {
      ++FDepth;
      return;
    }
    const bool biased = TryBiased(me);
    if (!biased) LockShared();
    FHeldBiased = biased;
    FOwner.store(me, std::memory_order_relaxed);
    FDepth = 1;
  }

  // Takes the lock only when it is free or held by this thread.
  bool try_lock() noexcept {
    const std::uintptr_t me = ThreadTag();
    if (FOwner.load(std::memory_order_relaxed) == me) {
      ++FDepth;
      return true;
    }
    const bool biased = TryBiased(me);
    if (!biased && !TryLockShared()) return false;
    FHeldBiased = biased;
    FOwner.store(me, std::memory_order_relaxed);
    FDepth = 1;
    return true;
  }

  // Only by the holding thread.
  void unlock() noexcept {
    if (--FDepth != 0) return;
    FOwner.store(0, std::memory_order_relaxed);
    if (FHeldBiased) {
      FHeldBiased = false;
      FBiasHeld.store(0, std::memory_order_release);
      return;
    }
    if (FState.exchange(0, std::memory_order_release) == 2) WakeOneWaiter(FState);
  }

 private:
  // A value unique to each live thread and never 0: the address of a
  // thread-local byte. Only the thread itself stores its tag into FOwner
  // or FBiasThread, so a relaxed load that sees the caller's own tag is
  // never stale.
  static std::uintptr_t ThreadTag() noexcept {
    static thread_local char tag;
    return reinterpret_cast<std::uintptr_t>(&tag);
  }

  // The bias thread's path: true when taken without the shared word.
  bool TryBiased(std::uintptr_t me) noexcept {
    std::uintptr_t bias = FBiasThread.load(std::memory_order_relaxed);
    if (bias == 0) bias = ClaimBias(me);
    if (bias != me || FRevoking.load(std::memory_order_relaxed) != 0) return false;
    FBiasHeld.store(1, std::memory_order_relaxed);
    // Orders the store above before the load below for the compiler; the
    // revoking thread's process-wide barrier does so for the processor.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (FRevoking.load(std::memory_order_relaxed) == 0) return true;
    FBiasHeld.store(0, std::memory_order_release);
    return false;
  }

  // Makes the caller the bias thread when there is none yet (and the
  // process-wide barrier exists); returns the bias thread.
  std::uintptr_t ClaimBias(std::uintptr_t me) noexcept;
  void LockShared() noexcept;
  bool TryLockShared() noexcept;
  // Under the shared word: makes sure the bias thread is out and stays
  // out. False (nothing waited for) when `wait` is false and it holds
  // the lock.
  bool RevokeBias(bool wait) noexcept;

  // FBiasThread when no thread may have the bias.
  static constexpr std::uintptr_t kNoBias = 1;

  std::atomic<std::uint32_t> FState{0};
  std::atomic<std::uintptr_t> FOwner{0};
  std::uint32_t FDepth = 0;  // touched only by the holder
  bool FHeldBiased = false;  // the holder took it on the bias path
  std::atomic<std::uintptr_t> FBiasThread{0};
  std::atomic<std::uint32_t> FBiasHeld{0};
  std::atomic<std::uint32_t> FRevoking{0};
  bool FRevoked = false;  // under the shared word
};

}  // namespace zam
