// The browser view module in a program that, like TELMORA_KALVEX, prepares no GL
// context at start and does not link Qt WebEngine: the first view brings what it
// needs and still shows its page. Qt WebEngine refuses its sandbox when run as
// root, so the test switches it off.
#include "forms/browser_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QWidget>

#include "webengine_sanitizer_options.h"

namespace kalvex {
namespace {

TEST(BrowserView, TheFirstViewBringsItsGLContextAndShowsThePage) {
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
  EXPECT_EQ(nullptr, QOpenGLContext::globalShareContext());  // nothing loaded at start
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  bool finished = false, ok = false;
  TBrowserViewHooks hooks;
  hooks.LoadFinished = [&](bool loaded) {
    finished = true;
    ok = loaded;
  };
  QString error;
  IBrowserView* view = CreateBrowserView(&parent, hooks, error);
  ASSERT_NE(nullptr, view) << error.toStdString();
  view->Widget()->resize(400, 300);
  view->Widget()->show();
  view->Load(QUrl("data:text/html,<title>Drive news</title><p>news</p>"));
  QElapsedTimer waited;  // bounded, so a fault fails instead of hanging
  waited.start();
  while (!finished && waited.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(ok);
  EXPECT_EQ("Drive news", view->Title().toStdString());
  EXPECT_NE(nullptr, QOpenGLContext::globalShareContext());
}

}  // namespace
}  // namespace kalvex
