#include "memtable/zam_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zam {
namespace {

// Threads adding to unprotected counters under the lock, some of them
// re-entering it: no increment may be lost, whichever thread holds the
// bias and whenever it is revoked.
TEST(ZamLock, ExcludesOtherThreadsAndReenters) {
  TzamReentrantLock lock;
  std::int64_t plain = 0;
  std::int64_t nested = 0;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  // The bias goes to this thread, which keeps locking while others start.
  lock.lock();
  ++plain;
  lock.unlock();
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        lock.lock();
        ++plain;
        if ((i + t) % 3 == 0) {
          lock.lock();
          ++nested;
          EXPECT_TRUE(lock.try_lock());
          ++nested;
          lock.unlock();
          lock.unlock();
        }
        lock.unlock();
      }
    });
  }
  go = true;
  for (int i = 0; i < kRounds; ++i) {
    lock.lock();
    ++plain;
    lock.unlock();
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(plain, 1 + static_cast<std::int64_t>(kThreads + 1) * kRounds);
  std::int64_t expectedNested = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRounds; ++i) expectedNested += (i + t) % 3 == 0 ? 2 : 0;
  }
  EXPECT_EQ(nested, expectedNested);
}

bool FreeForOtherThread(TzamReentrantLock& lock) {
  bool free = false;
  std::thread([&] {
    free = lock.try_lock();
    if (free) lock.unlock();
  }).join();
  return free;
}

// try_lock from another thread fails exactly while the lock is held, also
// while the holder is the bias thread on its fast path.
TEST(ZamLock, TryLockSeesTheHolder) {
  TzamReentrantLock lock;
  for (int round = 0; round < 3; ++round) {
    lock.lock();
    lock.lock();
    EXPECT_FALSE(FreeForOtherThread(lock)) << round;
    lock.unlock();
    EXPECT_FALSE(FreeForOtherThread(lock)) << round;
    lock.unlock();
    EXPECT_TRUE(FreeForOtherThread(lock)) << round;
  }
}

// A second thread blocked in lock() gets in once the bias thread lets go.
TEST(ZamLock, WaiterGetsInAfterRelease) {
  TzamReentrantLock lock;
  lock.lock();
  std::atomic<int> stage{0};
  std::thread other([&] {
    stage = 1;
    lock.lock();
    stage = 2;
    lock.unlock();
  });
  while (stage.load() == 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(stage.load(), 1);
  lock.unlock();
  other.join();
  EXPECT_EQ(stage.load(), 2);
  lock.lock();  // the former bias thread now takes the shared path
  EXPECT_FALSE(FreeForOtherThread(lock));
  lock.unlock();
}

}  // namespace
}  // namespace zam
