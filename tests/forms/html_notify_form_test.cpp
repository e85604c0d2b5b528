// The notification window. The tests run as they are started: run as root, they
// show that the window starts Qt WebEngine as root can (Chromium would end the
// whole program with its sandbox on).
#include "forms/html_notify_form.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include <QElapsedTimer>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include "desktop/product_constants.h"
#include "forms/browser_view.h"
#include "modules/html_notify_rule.h"
#include "platform/registry/registry.h"
#include "platform/system/program_folder.h"
#include "tests/modules/local_http_server.h"
#include "tests/modules/streaming_http_server.h"
#include "tests/service/service_test_support.h"
#include "tests/temp_folder.h"
#include "webengine_sanitizer_options.h"

namespace kalvex {
namespace {

class NotifyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Set("/onlinecheck.html", {200, "ONLINE"});
    ASSERT_TRUE(IsOnline(server_.Url("/onlinecheck.html"), true));  // as the update check leaves it
  }
  void StoreHash(const std::string& digest) {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(GetProductRegPath(), true));
    reg.WriteString("IHash", digest);
  }
  std::string StoredHash() {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(GetProductRegPath()) || !reg.ValueExists("IHash")) return "(none)";
    return reg.ReadString("IHash");
  }
  // Navigates `form` to `url`; true when its window came up (it is closed at once).
  static bool NavigateShows(TfrmHTMLNotify& form, const std::string& url) {
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!form.isVisible()) return;
      shown = true;
      form.findChild<QPushButton*>("btn_OK")->click();
    });
    poll.start(20);
    form.Navigate(url, GetProductRegPath());
    return shown;
  }

  test::ScopedRegistry registry_;
  test::LocalHttpServer server_;
};

TEST_F(NotifyWindow, LayoutOfTheDialog) {
  TfrmHTMLNotify form;
  EXPECT_EQ("Info", form.windowTitle());
  EXPECT_EQ(QSize(799, 635), form.size());
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  struct Part {
    const char* name;
    QRect geometry;
  };
  const Part parts[] = {{"pnl1", {0, 0, 800, 600}},
                        {"wb", {1, 1, 798, 598}},
                        {"Panel1", {0, 597, 799, 38}},
                        {"bvl1", {0, 0, 799, 9}},
                        {"btn_OK", {362, 7, 75, 24}}};
  for (const Part& p : parts) {
    auto* widget = form.findChild<QWidget*>(p.name);
    ASSERT_NE(nullptr, widget) << p.name;
    EXPECT_EQ(p.geometry, widget->geometry()) << p.name;
  }
  auto* ok = form.findChild<QPushButton*>("btn_OK");
  EXPECT_EQ("&OK", ok->text());
  EXPECT_TRUE(ok->isDefault());
}

TEST_F(NotifyWindow, AnUnchangedPageReturnsAtOnceWithoutLoading) {
  server_.Set("/ad/ad.php", {200, "same page"});
  StoreHash(NotifyPageDigest("same page"));
  TfrmHTMLNotify form;
  form.Navigate(server_.Url("/ad/ad.php"), GetProductRegPath());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(nullptr, form.findChild<QWebEngineView*>());  // not even the browser was loaded
}

// Five links, one under the other, 40 pixels each: the user clicks every one.
TEST_F(NotifyWindow, NewPageShowsWithItsTitleAndClickedWebLinksGoToTheUsersBrowser) {
  const char* links[] = {"http://127.0.0.1:1/more", "smb://host/share", "ssh://host/",
                         "kalvex-custom:open", "https://127.0.0.1:1/secure"};
  std::string page =
      "<html><head><title>Drive news</title><style>body{margin:0}"
      "a{display:block;height:40px}</style></head><body>";
  for (const char* link : links) page += std::string("<a href='") + link + "'>link</a>";
  server_.Set("/ad/ad.php", {200, page + "<img src='pic.png'></body></html>"});
  server_.Set("/ad/pic.png", {200, "not really a picture"});
  TfrmHTMLNotify form;
  std::vector<std::string> opened;
  form.OpenExternal = [&](const QUrl& url) { opened.push_back(url.toString().toStdString()); };
  QWebEngineView* view = nullptr;  // made once the page is to be shown
  QString title;
  QElapsedTimer waited, clicked;
  waited.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!form.isVisible()) return;
    view = form.findChild<QWebEngineView*>();
    if (form.windowTitle() == "Drive news" && view->focusProxy() != nullptr) title = "Drive news";
    const bool lastOpened = !opened.empty() && opened.back() == links[4];
    if ((!title.isEmpty() && lastOpened) || waited.elapsed() > 60000) {
      form.findChild<QPushButton*>("btn_OK")->click();
    } else if (!title.isEmpty() && (!clicked.isValid() || clicked.elapsed() > 500)) {
      // The title comes before the links are laid out: click all five again until
      // the last has gone out.
      clicked.start();
      for (int i = 0; i < 5; ++i)
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(10, 20 + 40 * i));
    }
  });
  poll.start(20);
  form.Navigate(server_.Url("/ad/ad.php"), GetProductRegPath());
  EXPECT_EQ("Drive news", title.toStdString());
  std::vector<std::string> distinct;
  for (const std::string& url : opened)
    if (std::find(distinct.begin(), distinct.end(), url) == distinct.end()) distinct.push_back(url);
  EXPECT_EQ((std::vector<std::string>{links[0], links[4]}), distinct);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(server_.Url("/ad/ad.php"), view->url().toString().toStdString());
  EXPECT_EQ(QDialog::Accepted, form.result());
  // The window showed the bytes fetched for the digest, its picture found beside it.
  EXPECT_EQ(1, server_.Hits("/ad/ad.php"));
  EXPECT_EQ(1, server_.Hits("/ad/pic.png"));
}

// A page whose fetch hit its cap or failed is not shown at all; the window never
// loads the address itself, and the page stays new.
TEST_F(NotifyWindow, AnEndlessPageIsNeverShownNorLoadedByTheWindow) {
  for (const auto mode :
       {test::StreamingHttpServer::Mode::kEndless, test::StreamingHttpServer::Mode::kChunked}) {
    test::StreamingHttpServer endless(mode);
    TfrmHTMLNotify form;
    EXPECT_FALSE(NavigateShows(form, endless.Url("/ad/ad.php")));
    EXPECT_EQ(1, endless.Requests());
    EXPECT_EQ(nullptr, form.findChild<QWebEngineView*>());
    EXPECT_EQ("(none)", StoredHash());
  }
}

// Where the browser cannot start (Chromium would end the program), the start goes
// on without the page, which stays new and is shown where the browser starts.
TEST_F(NotifyWindow, WhereTheBrowserCannotStartNothingIsShownAndThePageStaysNew) {
  server_.Set("/ad/ad.php", {200, "<html><title>Drive news</title></html>"});
  test::TempFolder elsewhere;
  const std::string here = ProgramFolder();
  std::filesystem::copy_file(here + kBrowserViewModule, elsewhere.File(kBrowserViewModule));
  elsewhere.Put(kBrowserCheckProgram, "#!/bin/sh\necho No usable sandbox! >&2\nexit 1\n");
  std::filesystem::permissions(elsewhere.File(kBrowserCheckProgram), std::filesystem::perms(0755));
  {
    TfrmHTMLNotify form;
    form.BrowserFolder = elsewhere.Path();
    EXPECT_FALSE(NavigateShows(form, server_.Url("/ad/ad.php")));
    EXPECT_EQ(nullptr, form.findChild<QWebEngineView*>());
    EXPECT_EQ("(none)", StoredHash());
  }
  TfrmHTMLNotify form;
  EXPECT_TRUE(NavigateShows(form, server_.Url("/ad/ad.php")));
  EXPECT_EQ(NotifyPageDigest("<html><title>Drive news</title></html>"), StoredHash());
}

// The page's own script tries a window, a click on its link, and another scheme,
// without the user: nothing reaches the user's browser or the desktop.
TEST_F(NotifyWindow, ThePageScriptOpensNothingByItself) {
  server_.Set("/ad/ad.php",
              {200,
               "<html><head><title>Drive news</title></head><body>"
               "<a id='l' href='http://127.0.0.1:1/more'>more</a>"
               "<a id='b' target='_blank' href='http://127.0.0.1:1/blank'>blank</a>"
               "<script>window.open('http://127.0.0.1:1/popup');"
               "document.getElementById('l').click();document.getElementById('b').click();"
               "setTimeout(function(){location.href='smb://host/share';"
               "document.title='tried';},0);</script></body></html>"});
  TfrmHTMLNotify form;
  std::vector<std::string> opened;
  form.OpenExternal = [&](const QUrl& url) { opened.push_back(url.toString().toStdString()); };
  QElapsedTimer waited;
  waited.start();
  QElapsedTimer settled;  // since the script's last attempt
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!form.isVisible()) return;
    // The page's own title: the window takes it only when a load ends, which may come
    // before the browser has heard of the script's last title.
    auto* view = form.findChild<QWebEngineView*>();
    if (!settled.isValid() && view != nullptr && view->title() == "tried") settled.start();
    if ((settled.isValid() && settled.elapsed() > 1000) || waited.elapsed() > 60000)
      form.findChild<QPushButton*>("btn_OK")->click();
  });
  poll.start(20);
  form.Navigate(server_.Url("/ad/ad.php"), GetProductRegPath());
  EXPECT_TRUE(settled.isValid());
  EXPECT_EQ(std::vector<std::string>{}, opened);
}

// The view comes from the module beside the program, as a child of the given parent;
// a folder without the module gives no view and says why.
TEST_F(NotifyWindow, TheBrowserViewLoadsFromTheGivenFolderOnly) {
  QWidget parent;
  QString error;
  IBrowserView* view = CreateBrowserView(&parent, {}, error);
  ASSERT_NE(nullptr, view) << error.toStdString();
  EXPECT_EQ(&parent, view->Widget()->parentWidget());
  EXPECT_NE(nullptr, qobject_cast<QWebEngineView*>(view->Widget()));

  EXPECT_EQ(nullptr, CreateBrowserView(&parent, {}, error, "/nonexistent/"));
  EXPECT_TRUE(error.contains(kBrowserViewModule)) << error.toStdString();
}

}  // namespace
}  // namespace kalvex
