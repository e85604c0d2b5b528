// Screenshots of the main window on the sample machine: the Overview page with its
// panels expanded and the Details page, for the healthy drive 0 and the failing drive 4,
// in English and (files ending in _de) German.

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QWindow>
#include <cstdio>

#include "forms/status_expander_panel.h"
#include "mainform_fixture.h"
#include "screenshot_language.h"

namespace kalvex {
namespace {

// Lets the window handle its events for `ms` milliseconds.
void Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(QWidget& window, const QString& file) {
  Wait(150);
  return window.grab().save(file);
}

bool ShootWindow(const QString& folder, const QString& suffix) {
  Tfmsmartmon::TServices services;
  services.Message = [](const QString& text, const QString& caption, QMessageBox::Icon) {
    fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
  };
  Tfmsmartmon window(services);
  window.show();
  for (int i = 0; i < 100 && !window.windowHandle()->isExposed(); ++i) Wait(20);
  auto* list = test::Find<QTreeView>(window, "lv_drives");
  auto* pages = test::Find<QTabWidget>(window, "pager_smart");
  const std::pair<int, const char*> drives[] = {{0, "healthy"}, {3, "failing"}};
  bool saved = true;
  for (const auto& [row, name] : drives) {
    test::SelectRow(list, row);
    pages->setCurrentIndex(0);
    for (auto* panel : window.findChildren<TStatusExpanderPanel*>()) panel->SetExpanded(true);
    saved &= Save(window, folder + "/mainform_overview_" + name + suffix + ".png");
    pages->setCurrentIndex(1);
    saved &= Save(window, folder + "/mainform_details_" + name + suffix + ".png");
  }
  return saved;
}

int TakeScreenshots(const QString& folder) {
  test::MainWindowEnvironment environment;
  if (!environment.service.Start()) {
    fprintf(stderr, "kalvexsvc did not start; see %s\n", environment.service.LogFile().c_str());
    return 1;
  }
  bool saved = true;
  for (const char* lang : {"EN", "DE"}) {
    test::UseLanguage(lang);
    saved &= ShootWindow(folder, QString(lang) == "EN" ? "" : "_de");
  }
  return saved ? 0 : 1;
}

}  // namespace
}  // namespace kalvex

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  return kalvex::TakeScreenshots(QString::fromLocal8Bit(argv[1]));
}
