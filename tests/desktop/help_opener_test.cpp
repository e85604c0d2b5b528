// Opening the help without waiting: the opener's end tells whether the page was shown.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <fstream>
#include <optional>

#include "desktop/help_file.h"
#include "tests/temp_folder.h"

namespace kalvex {
namespace {

// Runs the event loop until `done` has reported; nullopt when it never did.
std::optional<bool> OpenAndWait(const std::string& file, const std::string& opener) {
  std::optional<bool> result;
  QEventLoop loop;
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a bound only; the report quits first
  OpenHelpWatched(
      file,
      [&](bool opened) {
        result = opened;
        loop.quit();
      },
      opener);
  if (!result) loop.exec();
  return result;
}

TEST(HelpOpener, ReportsWhetherTheOpenerShowedThePage) {
  test::TempFolder folder;
  const std::string page = folder.Path() + "help page.html";  // one argument, blank and all
  std::ofstream(page) << "<html></html>";
  struct Case {
    std::string opener, file;
    bool opened;
  };
  for (const Case& c : {Case{"true", page, true}, Case{"ls", page, true},
                        Case{"ls", folder.Path() + "missing.html", false},
                        Case{"false", page, false},
                        Case{folder.Path() + "no-such-opener", page, false}}) {
    EXPECT_EQ(OpenAndWait(c.file, c.opener), std::optional<bool>(c.opened))
        << c.opener << " " << c.file;
  }
}

}  // namespace
}  // namespace kalvex
