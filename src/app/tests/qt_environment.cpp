/*
 * Keeps one QApplication for the test program behind App(): the first call creates it on the
 * offscreen platform and sets the application title, and the global test environment destroys it
 * after all tests have run.
 */
#include "qt_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/application.h"

namespace zam::test {
namespace {

class QtEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { App(); }
  void TearDown() override { app_.reset(); }

  QApplication& Get() {
    if (!app_) {
      // The 0 keeps any QT_QPA_PLATFORM already set, so a run can choose another platform.
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      app_ = std::make_unique<QApplication>(argc_, argv_);
      SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
    }
    return *app_;
  }

 private:
  int argc_ = 1;
  char name_[16] = "zam_app_tests";
  // QApplication keeps references to argc and argv, so they live in this object for as long as the
  // application does.
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

QtEnvironment* environment = static_cast<QtEnvironment*>(::testing::AddGlobalTestEnvironment(new QtEnvironment));

}  // namespace

QApplication& App() { return environment->Get(); }

}  // namespace zam::test
