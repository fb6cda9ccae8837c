#pragma once
// A process-wide memory barrier: a full barrier executed by every running
// thread of the process, so that a rarely taken path can pair with plain
// (barrier-free) accesses on a hot path.
//
// POSIX (process_barrier_posix.cpp): Linux's expedited membarrier.
// Windows (process_barrier_win32.cpp): none. FlushProcessWriteBuffers would
// be the equivalent, but Wine implements it as a no-op, so callers that
// cannot rely on it are told that there is no barrier.

namespace zam {

// Registers the process for the barrier on first use; false when the
// system has none.
bool ProcessBarrierAvailable() noexcept;

// The barrier. Only called after ProcessBarrierAvailable() said true;
// otherwise a plain full fence.
void ProcessBarrier() noexcept;

}  // namespace zam
