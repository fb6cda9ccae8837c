/*
 * On Linux the barrier is the private expedited membarrier system call, which the process must
 * register for before using it. Elsewhere there is no such barrier, and a plain fence stands in.
 */
#include "platform/process_barrier.h"

#include <atomic>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zam {

#if defined(__linux__)
namespace {

long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

}  // namespace

bool ProcessBarrierAvailable() noexcept {
  // The static local runs the query and the registration only once. Both the command's support bit
  // and a successful registration are needed.
  static const bool available = [] {
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0 || !(supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
  }();
  return available;
}

void ProcessBarrier() noexcept {
  // If the call fails, a full fence is used instead.
  if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

#else  // other POSIX systems have no such barrier

bool ProcessBarrierAvailable() noexcept { return false; }
void ProcessBarrier() noexcept { std::atomic_thread_fence(std::memory_order_seq_cst); }

#endif

}  // namespace zam
