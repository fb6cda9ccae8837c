/*
 * Checks that exceptions are caught through their base classes while ClassName still gives the
 * thrown class's own name and what() gives the message; EAbort also default-constructs.
 */
#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

TEST(Exceptions, ClassNamesAndHierarchy) {
  try {
    throw EReadError("Stream read error");
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.ClassName(), "EReadError");
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  try {
    throw EMemTableInvalidRecord("x");
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.ClassName(), "EMemTableInvalidRecord");
  }
  EAbort abort;
  EXPECT_STREQ(abort.ClassName(), "EAbort");
}

}  // namespace
}  // namespace zam
