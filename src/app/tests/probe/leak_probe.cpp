// leak-probe: loses one 4 KiB block inside a slot run by Qt's event loop,
// then ends. Built with LeakSanitizer, the loss must be reported although
// every frame below the slot belongs to Qt.

#include <QCoreApplication>
#include <QTimer>
#include <cstring>

namespace {

// Not inlined and opaque to the optimizer, so the block is really
// allocated and its only pointer is gone once this returns.
__attribute__((noinline)) void LoseABlockInASlot() {
  char* block = new char[4096];
  std::memset(block, 0x5a, 4096);
  asm volatile("" : : "r"(block) : "memory");
  block = nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QTimer::singleShot(0, &application, [] {
    LoseABlockInASlot();
    QCoreApplication::quit();
  });
  return QCoreApplication::exec();
}
