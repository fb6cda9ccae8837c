#pragma once
// The message of the exception of class E that f raises, or a marker text
// naming what happened instead, so one EXPECT_EQ shows both class and text.

#include <exception>
#include <functional>
#include <string>

namespace zam::test_support {

template <class E>
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("<other exception> ") + e.what();
  }
  return "<no exception>";
}

}  // namespace zam::test_support
