// Screenshots of the update progress window and the notification window, the
// latter showing a page served from loopback. argv[1]: the output folder. Qt
// WebEngine needs QTWEBENGINE_DISABLE_SANDBOX=1 when run as root (set here too).

#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "desktop/product_constants.h"
#include "forms/html_notify_form.h"
#include "forms/update_form.h"
#include "modules/online_check.h"
#include "tests/modules/local_http_server.h"

namespace {

// This page is served as the notification. Its title is the window title the poll waits for before
// taking the shot.
const char kAdvert[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>TELMORA KALVEX - News</title>
<style>
 body { margin: 0; font-family: "DejaVu Sans", sans-serif; color: #2e3436; background: #f4f6f8; }
 header { background: #3b6e8f; color: white; padding: 28px 40px; }
 header h1 { margin: 0; font-size: 26px; font-weight: 600; }
 header p { margin: 6px 0 0; opacity: .85; }
 main { padding: 24px 40px; }
 .card { background: white; border-radius: 8px; padding: 18px 22px; margin-bottom: 16px;
         box-shadow: 0 1px 3px rgba(0,0,0,.12); }
 .card h2 { margin: 0 0 8px; font-size: 18px; color: #3b6e8f; }
 a { color: #3b6e8f; }
</style></head>
<body><header><h1>What is new in TELMORA KALVEX</h1>
<p>Drive health at a glance.</p></header>
<main>
<div class="card"><h2>Remote Monitor</h2><p>See the health of every drive from a browser
on your network, protected by a password.</p></div>
<div class="card"><h2>Alarms</h2><p>A message, an e-mail, a program or a shutdown when a
drive crosses the thresholds you set.</p></div>
<div class="card"><h2>Tips</h2><p>Read how to read S.M.A.R.T. values on
<a href="http://127.0.0.1:1/tips">our tips page</a>.</p></div>
</main></body></html>)";

// The shot is taken from the window's screen by native window id. A failed save is only reported
// on stderr and does not stop the program.
void Save(QWidget& window, const std::string& path) {
  QScreen* screen = window.screen();
  const QPixmap shot = screen->grabWindow(window.winId());
  if (!shot.save(QString::fromStdString(path)))
    std::fprintf(stderr, "cannot save %s\n", path.c_str());
}

void ShotUpdateWindow(const std::string& folder) {
  kalvex::TfrmUpdate form;
  std::string url;
  form.webUpdateBeforeFileDownload(0, "TELMORA_KALVEX", url);
  form.webUpdateFileProgress("TELMORA_KALVEX", 45, 100);
  QElapsedTimer painted;
  painted.start();
  while (painted.elapsed() < 500) QApplication::processEvents();
  Save(form, folder + "/update_window.png");
  form.hide();
}

void ShotNotifyWindow(const std::string& folder) {
  kalvex::test::LocalHttpServer server;
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  server.Set("/ad/ad.php", {200, kAdvert});
  // The online check runs against the loopback server before the notification navigates.
  kalvex::IsOnline(server.Url("/onlinecheck.html"), true);
  kalvex::TfrmHTMLNotify form;
  // Links open nowhere, so a click on the page cannot start an outside browser.
  form.OpenExternal = [](const QUrl&) {};
  QElapsedTimer since;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The window takes the page's title once the page has loaded.
    if (form.windowTitle() != "TELMORA KALVEX - News" || !form.isVisible()) return;
    if (!since.isValid()) since.start();
    // The wait is measured from the first poll that saw the loaded title with the window visible.
    if (since.elapsed() < 1500) return;  // let the page paint
    Save(form, folder + "/notify_window.png");
    // Clicking OK is what closes the notification window after the shot.
    form.findChild<QPushButton*>("btn_OK")->click();
  });
  poll.start(50);
  form.Navigate(server.Url("/ad/ad.php?versionflag=&lang=EN&productad=ORVANTA_KALVEX_PRO"),
                kalvex::GetProductRegPath());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  // The last argument 0 keeps a value already set in the environment.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // Scratch registry hives: the notification page's digest must not reach the user's.
  std::string scratch = (std::filesystem::temp_directory_path() / "kalvex-shots-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string's own buffer, so scratch then names the created
  // folder.
  if (mkdtemp(scratch.data()) == nullptr) return 1;
  setenv("KALVEX_USER_REGISTRY", (scratch + "/user").c_str(), 1);
  setenv("KALVEX_SYSTEM_REGISTRY", (scratch + "/system").c_str(), 1);
  QApplication app(argc, argv);
  const std::string folder = argv[1];
  ShotUpdateWindow(folder);
  ShotNotifyWindow(folder);
  // The scratch hives are removed even if a save failed, because save errors are only printed.
  std::filesystem::remove_all(scratch);
  return 0;
}
