// kalvex_browser_check: tries whether Qt WebEngine starts in the environment it
// is given, for the notification window, before that loads it into the program:
// Chromium ends the whole process when its sandbox cannot start. Exit code 0 when
// a page was shown, 1 when it failed; Chromium ends it otherwise by itself.

#include <cstdlib>

#include <QGuiApplication>
#include <QWebEnginePage>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  QWebEnginePage page;
  // Ends at once: taking Chromium down in order would only cost time.
  QObject::connect(&page, &QWebEnginePage::loadFinished, [](bool ok) { std::_Exit(ok ? 0 : 1); });
  QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, [] { std::_Exit(1); });
  page.setHtml("<title>check</title>");
  return app.exec();
}
