#pragma once
// Scope guards that put state back when a scope ends, however it ends, in
// place of hand-written restore-and-rethrow blocks.
//
// Only for restores that cannot fail: a guard runs from a destructor.
// Finishing steps that may throw (user events, closing a source) stay
// explicit; TFirstFailure runs a series of them and keeps the first error.

#include <exception>
#include <type_traits>
#include <utility>

namespace zam {

// Gives a variable a value for the scope; its previous value comes back at
// the end of the scope.
template <typename T>
class TScopedValue {
  static_assert(std::is_nothrow_move_assignable_v<T> && std::is_nothrow_move_constructible_v<T>,
                "restoring the value must not fail");

 public:
  TScopedValue(T& target, T value) noexcept : FTarget(target), FSaved(std::move(target)) { FTarget = std::move(value); }
  ~TScopedValue() { FTarget = std::move(FSaved); }
  TScopedValue(const TScopedValue&) = delete;
  TScopedValue& operator=(const TScopedValue&) = delete;

 private:
  T& FTarget;
  T FSaved;
};

// Runs steps that must all run, each even when an earlier one failed, and
// rethrows the first failure once asked.
class TFirstFailure {
 public:
  template <typename Fn>
  void Run(Fn&& step) {
    try {
      std::forward<Fn>(step)();
    } catch (...) {
      Keep(std::current_exception());
    }
  }
  void Keep(std::exception_ptr failure) noexcept {
    if (!FFirst) FFirst = std::move(failure);
  }
  bool Failed() const noexcept { return static_cast<bool>(FFirst); }
  void Rethrow() const {
    if (FFirst) std::rethrow_exception(FFirst);
  }

 private:
  std::exception_ptr FFirst;
};

}  // namespace zam
