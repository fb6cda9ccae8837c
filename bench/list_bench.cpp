// The chunked list against std::vector and std::deque: appending, walking,
// random reads and inserting in the middle, run side by side.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "memtable/zam_list.h"

namespace {

using Item = void*;
using ChunkedList = zam::TzamList<Item>;
constexpr int kItems = 1'000'000;

Item MakeItem(int k) { return reinterpret_cast<Item>(static_cast<std::uintptr_t>(k) * 8 + 8); }

// Uniform access to the three containers.
void Append(ChunkedList& c, Item x) { c.Add(x); }
template <class C>
void Append(C& c, Item x) {
  c.push_back(x);
}

Item At(const ChunkedList& c, int k) { return c.Get(k); }
template <class C>
Item At(const C& c, int k) {
  return c[static_cast<std::size_t>(k)];
}

void InsertAt(ChunkedList& c, int k, Item x) { c.Insert(k, x); }
template <class C>
void InsertAt(C& c, int k, Item x) {
  c.insert(c.begin() + k, x);
}

int Size(const ChunkedList& c) { return c.Count(); }
template <class C>
int Size(const C& c) {
  return static_cast<int>(c.size());
}

template <class C>
C Filled(int n) {
  C c;
  for (int k = 0; k < n; ++k) Append(c, MakeItem(k));
  return c;
}

template <class C>
void BM_Append(benchmark::State& state) {
  for (auto _ : state) {
    C c;
    for (int k = 0; k < kItems; ++k) Append(c, MakeItem(k));
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// Walk by iterator (chunk by chunk for the chunked list).
template <class C>
void BM_WalkIterator(benchmark::State& state) {
  const C c = Filled<C>(kItems);
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (Item x : c) sum += reinterpret_cast<std::uintptr_t>(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// Walk by position 0, 1, 2, ...: the chunked list's remembered chunk.
template <class C>
void BM_WalkIndex(benchmark::State& state) {
  const C c = Filled<C>(kItems);
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (int k = 0; k < kItems; ++k) sum += reinterpret_cast<std::uintptr_t>(At(c, k));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

template <class C>
void BM_RandomGet(benchmark::State& state) {
  const C c = Filled<C>(kItems);
  std::mt19937 rng(1);
  std::vector<int> positions(4096);
  for (int& p : positions) p = static_cast<int>(rng() % kItems);
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(At(c, positions[k]));
    k = (k + 1) & (positions.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// One insert in the middle of a list of 1M items (growing by one per step).
template <class C>
void BM_InsertMiddle(benchmark::State& state) {
  C c = Filled<C>(kItems);
  for (auto _ : state) {
    InsertAt(c, Size(c) / 2, MakeItem(7));
  }
  state.SetItemsProcessed(state.iterations());
}

#define ZAM_LIST_BENCH(name)                                                  \
  BENCHMARK_TEMPLATE(name, ChunkedList)->Unit(benchmark::kMicrosecond);       \
  BENCHMARK_TEMPLATE(name, std::vector<Item>)->Unit(benchmark::kMicrosecond); \
  BENCHMARK_TEMPLATE(name, std::deque<Item>)->Unit(benchmark::kMicrosecond)

ZAM_LIST_BENCH(BM_Append);
ZAM_LIST_BENCH(BM_WalkIterator);
ZAM_LIST_BENCH(BM_WalkIndex);
ZAM_LIST_BENCH(BM_RandomGet);
ZAM_LIST_BENCH(BM_InsertMiddle);

}  // namespace

BENCHMARK_MAIN();
