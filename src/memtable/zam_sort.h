#pragma once
// The sort with which an index orders its references when it is rebuilt:
// a median-of-three quick sort that leaves ranges of five or fewer items
// alone, followed by one insertion sort over the whole range. Keeping to
// these exact steps keeps the order in which items that compare equal end
// up the same from one build to the next.
//
// compare(a, b) returns < 0, 0 or > 0. The loops never leave the range even
// when compare is inconsistent (a record comparing unequal to itself), and
// the quick sort recurses into the smaller part only, so a pathological
// input cannot exhaust the stack; beyond a depth of several times log2 n a
// part is finished by heap sort instead, so it cannot take quadratic time.

#include <bit>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "memtable/zam_list.h"

namespace zam {

namespace sort_detail {

template <class It, class Compare>
void SiftDown(It a, std::ptrdiff_t base, std::ptrdiff_t root, std::ptrdiff_t n, Compare& compare) {
  for (;;) {
    std::ptrdiff_t child = 2 * root + 1;
    if (child >= n) return;
    if (child + 1 < n && compare(a[base + child], a[base + child + 1]) < 0) ++child;
    if (!(compare(a[base + root], a[base + child]) < 0)) return;
    std::iter_swap(a + (base + root), a + (base + child));
    root = child;
  }
}

// Heap sort of positions l to r (inclusive).
template <class It, class Compare>
void HeapSort(It a, std::ptrdiff_t l, std::ptrdiff_t r, Compare& compare) {
  const std::ptrdiff_t n = r - l + 1;
  for (std::ptrdiff_t k = n / 2 - 1; k >= 0; --k) SiftDown(a, l, k, n, compare);
  for (std::ptrdiff_t end = n - 1; end > 0; --end) {
    std::iter_swap(a + l, a + (l + end));
    SiftDown(a, l, 0, end, compare);
  }
}

// Quick sort pass over positions l to r (inclusive).
template <class It, class Compare>
void QuickPass(It a, std::ptrdiff_t l, std::ptrdiff_t r, Compare& compare, int depthLeft) {
  using std::iter_swap;
  while (r - l > 4) {
    if (depthLeft-- <= 0) {
      HeapSort(a, l, r, compare);
      return;
    }
    const std::ptrdiff_t m = l + (r - l) / 2;  // (l + r) / 2 for l, r >= 0
    if (compare(a[l], a[m]) > 0) iter_swap(a + l, a + m);
    if (compare(a[l], a[r]) > 0) iter_swap(a + l, a + r);
    if (compare(a[m], a[r]) > 0) iter_swap(a + m, a + r);
    iter_swap(a + m, a + (r - 1));
    const auto pivot = a[r - 1];
    std::ptrdiff_t i = l;
    std::ptrdiff_t j = r - 1;
    for (;;) {
      // a[r - 1] (the pivot) and a[l] (not greater than it) stop the scans;
      // the bounds only matter for an inconsistent compare.
      do ++i;
      while (i < r - 1 && compare(a[i], pivot) < 0);
      do --j;
      while (j > l && compare(a[j], pivot) > 0);
      if (i > j) break;
      iter_swap(a + i, a + j);
    }
    iter_swap(a + i, a + (r - 1));
    // Sort l..j and i+1..r: the smaller part by recursion, the larger here.
    if (j - l < r - (i + 1)) {
      QuickPass(a, l, j, compare, depthLeft);
      l = i + 1;
    } else {
      QuickPass(a, i + 1, r, compare, depthLeft);
      r = j;
    }
  }
}

// Insertion sort over positions l to r: each item moves down past every
// item that compares greater than it.
template <class It, class Compare>
void InsertionSort(It a, std::ptrdiff_t l, std::ptrdiff_t r, Compare& compare) {
  for (std::ptrdiff_t k = l + 1; k <= r; ++k) {
    auto item = std::move(a[k]);
    std::ptrdiff_t p = k;
    while (p > l && compare(a[p - 1], item) > 0) {
      a[p] = std::move(a[p - 1]);
      --p;
    }
    a[p] = std::move(item);
  }
}

}  // namespace sort_detail

// Sorts [first, last) of a random-access range.
template <class RandomIt, class Compare>
void QuickInsertionSort(RandomIt first, RandomIt last, Compare compare) {
  const std::ptrdiff_t n = last - first;
  if (n < 2) return;
  const int depthLimit = 4 * static_cast<int>(std::bit_width(static_cast<std::size_t>(n))) + 16;
  sort_detail::QuickPass(first, 0, n - 1, compare, depthLimit);
  sort_detail::InsertionSort(first, 0, n - 1, compare);
}

// Sorts positions l to r (inclusive) of a chunked list. The items are sorted
// in a contiguous copy and written back, so when compare throws the list is
// left as it was. A range outside the list raises ERangeError.
template <class T, class Compare>
void SortList(TzamList<T>& list, int l, int r, Compare compare) {
  if (r < l) return;
  list.Get(l);  // range checks
  list.Get(r);
  std::vector<T> items;
  items.reserve(static_cast<std::size_t>(r - l + 1));
  for (int k = l; k <= r; ++k) items.push_back(list.Get(k));
  QuickInsertionSort(items.begin(), items.end(), compare);
  for (int k = l; k <= r; ++k) list.Put(k, items[static_cast<std::size_t>(k - l)]);
}

template <class T, class Compare>
void SortList(TzamList<T>& list, Compare compare) {
  SortList(list, 0, list.Count() - 1, std::move(compare));
}

}  // namespace zam
