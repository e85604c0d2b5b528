// The browser view module in a program that, like TELMORA_KALVEX, prepares no GL
// context at start and does not link Qt WebEngine: the first view brings what it
// needs and still shows its page. Before it, the browser check tells whether Qt
// WebEngine starts here at all: Chromium ends the process where its sandbox cannot
// start, as it does for root unless the sandbox is off.
#include "forms/browser_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "desktop/termination_request.h"
#include "tests/fork_support.h"
#include "tests/temp_folder.h"
#include "webengine_sanitizer_options.h"

namespace kalvex {
namespace {

TEST(BrowserView, TheFirstViewBringsItsGLContextAndShowsThePage) {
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
  view->SetContent("<title>Drive news</title><p>news</p>", "text/html",
                   QUrl("http://127.0.0.1:1/ad/ad.php"));
  QElapsedTimer waited;  // bounded, so a fault fails instead of hanging
  waited.start();
  while (!finished && waited.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(ok);
  EXPECT_EQ("Drive news", view->Title().toStdString());
  EXPECT_EQ("http://127.0.0.1:1/ad/ad.php", view->Url().toString().toStdString());
  EXPECT_NE(nullptr, QOpenGLContext::globalShareContext());
}

// Root gets the sandbox turned off, as Qt documents; an ordinary user keeps it.
TEST(BrowserView, TheSandboxIsTurnedOffForRootOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  EXPECT_EQ(0, ExitStatus(Fork([] {
              if (!BecomeNobody()) return 2;
              PrepareBrowserProcess();
              return getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr ? 0 : 1;
            })));
  EXPECT_EQ(nullptr, getenv("QTWEBENGINE_DISABLE_SANDBOX"));
  PrepareBrowserProcess();
  EXPECT_STREQ("1", getenv("QTWEBENGINE_DISABLE_SANDBOX"));
}

// Run as root, the real check fails while the sandbox is on (Chromium ends it) and
// the calling program goes on; with the sandbox off as prepared, it succeeds.
TEST(BrowserView, TheCheckFailsWhereChromiumRefusesItsSandboxAndTheCallerGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "Chromium refuses its sandbox only to root";
  unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  QString error;
  EXPECT_FALSE(BrowserCanStart(error));
  EXPECT_TRUE(error.contains("cannot start")) << error.toStdString();
  PrepareBrowserProcess();
  error.clear();
  EXPECT_TRUE(BrowserCanStart(error)) << error.toStdString();
}

// The check's outcomes, with stand-ins for it: only a check that ends with 0 in
// time counts; a hanging one ends when the program is asked to end.
TEST(BrowserView, OnlyACheckThatEndsWellCounts) {
  struct Case {
    const char* name;
    const char* script;  // empty: no check program at all
    bool starts;
    const char* error;
  };
  const Case cases[] = {{"shows a page", "exit 0", true, ""},
                        {"fails", "echo no usable sandbox >&2; exit 1", false, "no usable sandbox"},
                        {"killed", "kill -ABRT $$", false, "ended by signal"},
                        {"hangs", "exec sleep 60", false, "The program is ending"},
                        {"missing", "", false, "kalvex_browser_check"}};
  for (const Case& c : cases) {
    test::TempFolder folder;
    if (*c.script != '\0') {
      folder.Put(kBrowserCheckProgram, std::string("#!/bin/sh\n") + c.script + "\n");
      std::filesystem::permissions(folder.File(kBrowserCheckProgram), std::filesystem::perms(0755));
    }
    if (std::string(c.name) == "hangs") QTimer::singleShot(300, [] { RequestTermination(); });
    QString error;
    EXPECT_EQ(c.starts, BrowserCanStart(error, folder.Path())) << c.name;
    EXPECT_TRUE(error.contains(c.error)) << c.name << ": " << error.toStdString();
    ResetTerminationForTesting();
  }
}

}  // namespace
}  // namespace kalvex
