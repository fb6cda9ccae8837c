#pragma once
// Application-wide state of the shell: the title shown as the caption of
// every message box, and the main window (the first window created).

#include <QString>

class QWidget;

namespace zam {

// The title that program start gives the application.
inline constexpr const char* kApplicationTitle = "勞保/健保/勞退 級距更新程式";

// The application title; empty until SetApplicationTitle is called.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The main window: the first window registered becomes it; it is cleared
// when that window is destroyed.
QWidget* MainForm();
void RegisterMainForm(QWidget* window);

}  // namespace zam
