/*
 * These tests cover the update progress window. They check how it first looks when hidden, how its
 * bar follows downloaded bytes, and that the first file download shows it at the bottom right and
 * allows the restart. A last test runs the full update stages against a local HTTP server with an
 * installed program. It builds the window through a factory whose wrapped progress handler records
 * whether the window is visible while files load, and it replaces the restart with a counter.
 */
#include "forms/update_form.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "tests/modules/scripted_online_check.h"
#include "tests/modules/update_fixture.h"

namespace kalvex {
namespace {

TEST(UpdateForm, HiddenSmallTransparentAndWithoutCloseButton) {
  TfrmUpdate form;
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ("Update available", form.windowTitle());
  EXPECT_EQ(QSize(372, 65), form.size());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  // Opacity 200 out of 255 is about 0.78.
  EXPECT_NEAR(200.0 / 255.0, form.windowOpacity(), 0.01);
  auto* label = form.findChild<QLabel*>("Label1");
  auto* bar = form.findChild<QProgressBar*>("pb_Status");
  ASSERT_NE(nullptr, label);
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ("Downloading Update...", label->text());
  EXPECT_EQ(QRect(16, 30, 344, 17), bar->geometry());
  EXPECT_EQ(QPoint(16, 8), label->pos());
  EXPECT_EQ(100, bar->maximum());
}

TEST(UpdateForm, ProgressFollowsThePercentAndIgnoresAnUnknownSize) {
  TfrmUpdate form;
  auto* bar = form.findChild<QProgressBar*>("pb_Status");
  struct Step {
    uint64_t pos, size;
    int value;
  };
  // 5 of 10 gives 50. A size of 0 is unknown, so the bar keeps 50. 2 of 3 gives 66.7, which rounds
  // to 67. 10 of 10 gives 100.
  for (const Step s : {Step{5, 10, 50}, Step{7, 0, 50}, Step{2, 3, 67}, Step{10, 10, 100}}) {
    form.webUpdateFileProgress("TELMORA_KALVEX", s.pos, s.size);
    EXPECT_EQ(s.value, bar->value()) << s.pos << "/" << s.size;
  }
}

TEST(UpdateForm, FirstDownloadShowsItAtTheBottomRight) {
  TfrmUpdate form;
  std::string url = "http://x/y";
  form.webUpdateBeforeFileDownload(0, "the program", url);
  EXPECT_TRUE(form.isVisible());
  // The download hook must leave the URL unchanged.
  EXPECT_EQ("http://x/y", url);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  // Placement is computed from the primary screen's full geometry and the frame size.
  EXPECT_EQ(UpdateWindowPlacement(screen, form.frameGeometry().size()), form.pos());
  bool allow = false;
  // After a download, the window allows the restart and remembers that one is needed.
  form.webUpdateAppRestart(allow);
  EXPECT_TRUE(allow);
  EXPECT_TRUE(form.NeedRestart());
}

class UpdateWindowAtWork : public test::InstalledProgram {};

TEST_F(UpdateWindowAtWork, UpdateWithRestartShowsTheWindowOnlyWhileDownloading) {
  server_.Set("/onlinecheck.html", {200, "ONLINE"});
  Offer("101", true, {{"TELMORA_KALVEX", "program 101", "program 101"}});
  test::ScriptedOnlineCheck online;
  std::vector<bool> visibleWhileLoading;
  int restarts = 0;
  TUpdateCheckParts parts;
  parts.Online = &online;
  parts.CreateWindow = [&] {
    auto form = std::make_unique<TfrmUpdate>();
    EXPECT_FALSE(form->isVisible());
    form->webUpdate.Restart = [&] { ++restarts; };  // not the test program's own execv
    auto shown = form->webUpdate.OnFileProgress;
    // The wrapper notes visibility before forwarding to the form's own progress handler, so the
    // window stays live while the factory's form is used.
    form->webUpdate.OnFileProgress = [&, raw = form.get(), shown](const std::string& name,
                                                                  uint64_t pos, uint64_t size) {
      visibleWhileLoading.push_back(raw->isVisible());
      shown(name, pos, size);
    };
    return form;
  };
  std::vector<std::string> adverts;
  parts.ShowHTMLNotify = [&](const std::string& url, const std::string&) {
    adverts.push_back(url);
  };
  bool needRestart = false;
  EXPECT_EQ(2, RunUpdateStages(parts, server_.Url(InfoPath()), server_.Url("/onlinecheck.html"),
                               GetProductRegPath(), "EN", false, needRestart, "AD"));
  EXPECT_TRUE(needRestart);
  EXPECT_EQ(1, restarts);
  EXPECT_TRUE(adverts.empty());
  ASSERT_FALSE(visibleWhileLoading.empty());
  // The window is already visible at the first progress report of the download.
  EXPECT_TRUE(visibleWhileLoading.front());
  // The installed file now holds the offered content for version 101.
  EXPECT_EQ("program 101", Snapshot().at("TELMORA_KALVEX"));
}

}  // namespace
}  // namespace kalvex
