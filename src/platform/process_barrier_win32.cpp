/*
 * Reports no process barrier; ProcessBarrier is only a sequentially consistent fence.
 */
#include "platform/process_barrier.h"

#include <atomic>

namespace zam {

bool ProcessBarrierAvailable() noexcept { return false; }

void ProcessBarrier() noexcept { std::atomic_thread_fence(std::memory_order_seq_cst); }

}  // namespace zam
