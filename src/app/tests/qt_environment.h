#pragma once
// One QApplication for the whole test program (offscreen platform), with
// the application title set as program start sets it.

#include <QApplication>

namespace zam::test {

QApplication& App();

}  // namespace zam::test
