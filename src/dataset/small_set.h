#pragma once

#include <cstdint>
#include <initializer_list>

namespace zam {

// A small set of enumerators whose ordinals are bit numbers: element n is
// bit n of Bits(), kept in the unsigned integer type TBits.
template <typename E, typename TBits = std::uint8_t>
class TSmallSet {
 public:
  constexpr TSmallSet() = default;
  constexpr TSmallSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  static constexpr TSmallSet FromBits(TBits bits) {
    TSmallSet s;
    s.FBits = bits;
    return s;
  }
  constexpr TBits Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits >> static_cast<int>(e)) & 1u; }
  constexpr void Include(E e) { FBits = static_cast<TBits>(FBits | (1u << static_cast<int>(e))); }
  constexpr void Exclude(E e) { FBits = static_cast<TBits>(FBits & ~(1u << static_cast<int>(e))); }
  constexpr void Set(E e, bool on) { on ? Include(e) : Exclude(e); }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(TSmallSet, TSmallSet) = default;

 private:
  TBits FBits = 0;
};

}  // namespace zam
