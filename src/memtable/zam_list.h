#pragma once
// TzamList: a list of pointer-sized items kept in chunks, used for the record
// list and free slots of the record storage and for every index's references.
//
// Each chunk holds at most 2000 items; a chunk's capacity grows 100, 200, ...
// 1000, then 2000. Appending fills the last chunk and starts a new one when it
// holds 2000; inserting into a full chunk of 2000 splits it at the position;
// a chunk that becomes empty is freed. So an insert or a delete moves at most
// one chunk's items. A position is found by walking the chunks from whichever
// end is nearer; the chunk found last is remembered, so walking the positions
// in order costs O(1) per step.
//
// TzamListCore stores void*; TzamList<T> stores any trivially copyable T of at
// most pointer size (record pointers, slot numbers) in the same chunks.
// Positions are 32-bit; a position outside the list raises ERangeError.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

namespace zam {

class TzamListCore {
 public:
  static constexpr int kMaxChunkCount = 2000;                        // items per chunk at most
  static constexpr int kMaxCount = std::numeric_limits<int>::max();  // items per list at most

  TzamListCore() = default;
  TzamListCore(const TzamListCore& other);
  TzamListCore& operator=(const TzamListCore& other);
  TzamListCore(TzamListCore&& other) noexcept;
  TzamListCore& operator=(TzamListCore&& other) noexcept;
  ~TzamListCore();

  int Count() const noexcept { return count_; }
  bool Empty() const noexcept { return count_ == 0; }
  int ChunkCount() const noexcept { return chunkCount_; }
  // Items held by chunk c (0-based), for tests and diagnostics.
  int ChunkItemCount(int c) const noexcept;
  int ChunkCapacity(int c) const noexcept;

  void* Get(int index) const {
    if (cacheChunk_ >= 0 && index >= cacheStart_ && index - cacheStart_ < chunks_[cacheChunk_].count) {
      return chunks_[cacheChunk_].items[index - cacheStart_];
    }
    return GetLocated(index);
  }
  void Put(int index, void* item) {
    if (cacheChunk_ >= 0 && index >= cacheStart_ && index - cacheStart_ < chunks_[cacheChunk_].count) {
      chunks_[cacheChunk_].items[index - cacheStart_] = item;
    } else {
      PutLocated(index, item);
    }
  }
  // Returns the new item's position. In line while the last chunk has room.
  int Add(void* item) {
    if (chunkCount_ != 0 && count_ != kMaxCount) {
      Chunk& ch = chunks_[chunkCount_ - 1];
      if (ch.count < ch.capacity) {
        ch.items[ch.count++] = item;
        SetCount(count_ + 1);
        return count_ - 1;
      }
    }
    return AddSlow(item);
  }
  void Insert(int index, void* item);  // index == Count() appends
  void Delete(int index);
  void Clear() noexcept;
  int IndexOf(void* item) const noexcept;  // -1 when absent
  void* Last() const;                      // the item at Count() - 1

  // Walks every item in order; f(void*) for each.
  template <class F>
  void ForEach(F&& f) const {
    for (int c = 0; c < chunkCount_; ++c) {
      const Chunk& ch = chunks_[c];
      for (int k = 0; k < ch.count; ++k) f(ch.items[k]);
    }
  }

  struct Chunk {
    void** items;
    std::int32_t capacity;
    std::uint16_t count;  // never 0: an emptied chunk is freed
  };

  // Read-only forward iterator over the items, chunk by chunk. Any change
  // of the list invalidates it.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = void*;
    using difference_type = std::ptrdiff_t;
    using pointer = void* const*;
    using reference = void* const&;

    const_iterator() = default;
    reference operator*() const { return *p_; }
    const_iterator& operator++() {
      if (++p_ == e_) {
        if (++chunk_ != lastChunk_) {
          p_ = chunk_->items;
          e_ = p_ + chunk_->count;
        } else {
          p_ = e_ = nullptr;
        }
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return p_ == o.p_; }

   private:
    friend class TzamListCore;
    const_iterator(const Chunk* first, const Chunk* last) : chunk_(first), lastChunk_(last) {
      if (first != last) {
        p_ = first->items;
        e_ = p_ + first->count;
      }
    }
    void* const* p_ = nullptr;
    void* const* e_ = nullptr;
    const Chunk* chunk_ = nullptr;
    const Chunk* lastChunk_ = nullptr;
  };
  const_iterator begin() const { return const_iterator(chunks_, chunks_ + chunkCount_); }
  const_iterator end() const { return const_iterator(); }

 private:
  // Finds the chunk that holds position index (0 <= index < count_) and
  // the position of that chunk's first item.
  void Locate(int index, int& chunk, int& start) const noexcept;
  void CheckIndex(int index, int limit) const;
  void* GetLocated(int index) const;
  void PutLocated(int index, void* item);
  int AddSlow(void* item);
  void GrowChunk(Chunk& ch);
  void InsertChunkAt(int at, int capacity);
  void RemoveChunkAt(int at) noexcept;
  void SetCount(int n) noexcept {
    count_ = n;
    half_ = n / 2;
  }

  Chunk* chunks_ = nullptr;
  int chunkCount_ = 0;
  int chunkAlloc_ = 0;
  int count_ = 0;
  int half_ = 0;
  // The chunk found last and the position of its first item; -1 when none.
  // Always either -1 or a chunk of the list with its true start.
  mutable int cacheChunk_ = -1;
  mutable int cacheStart_ = 0;
};

// Typed view: T is stored bit for bit in a pointer-sized item.
template <class T = void*>
class TzamList {
  static_assert(std::is_trivially_copyable_v<T>, "TzamList items must be trivially copyable");
  static_assert(sizeof(T) <= sizeof(void*), "TzamList items must fit a pointer");

 public:
  int Count() const noexcept { return core_.Count(); }
  bool Empty() const noexcept { return core_.Empty(); }
  T Get(int index) const { return FromItem(core_.Get(index)); }
  T operator[](int index) const { return Get(index); }
  void Put(int index, T value) { core_.Put(index, ToItem(value)); }
  int Add(T value) { return core_.Add(ToItem(value)); }
  void Insert(int index, T value) { core_.Insert(index, ToItem(value)); }
  void Delete(int index) { core_.Delete(index); }
  void Clear() noexcept { core_.Clear(); }
  int IndexOf(T value) const noexcept { return core_.IndexOf(ToItem(value)); }
  T Last() const { return FromItem(core_.Last()); }

  template <class F>
  void ForEach(F&& f) const {
    core_.ForEach([&f](void* item) { f(FromItem(item)); });
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    const_iterator() = default;
    T operator*() const { return FromItem(*it_); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++it_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }

   private:
    friend class TzamList;
    explicit const_iterator(TzamListCore::const_iterator it) : it_(it) {}
    TzamListCore::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(core_.begin()); }
  const_iterator end() const { return const_iterator(core_.end()); }

  const TzamListCore& Core() const noexcept { return core_; }

 private:
  static void* ToItem(T value) noexcept {
    if constexpr (std::is_pointer_v<T>) {
      return const_cast<void*>(static_cast<const void*>(value));
    } else {
      std::uintptr_t bits = 0;
      std::memcpy(&bits, &value, sizeof(T));
      return reinterpret_cast<void*>(bits);
    }
  }
  static T FromItem(void* item) noexcept {
    if constexpr (std::is_pointer_v<T>) {
      return static_cast<T>(item);
    } else {
      std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(item);
      T value;
      std::memcpy(&value, &bits, sizeof(T));
      return value;
    }
  }

  TzamListCore core_;
};

}  // namespace zam
