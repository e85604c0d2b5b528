// The shipped status pages and static files, served as the installed service serves them.

#include <gtest/gtest.h>

#include <filesystem>

#include "web_test_support.h"

namespace kalvex {
namespace {

class ShippedPages : public webtest::WebServiceTest {
 protected:
  // The shipped language, template and remote folders are copied into the fixture's folder before
  // Start, so pages are rendered from the real files.
  ShippedPages() {
    namespace fs = std::filesystem;
    fs::create_directories(folder_.Path() + "data");
    for (const char* folder : {"EN", "DE", "FR", "IT", "ES", "templates", "remote"}) {
      fs::copy(webtest::SourcePath(std::string("data/") + folder),
               folder_.Path() + "data/" + folder, fs::copy_options::recursive);
    }
    Start();
  }
  // Fetches a path, expects a 200 answer and returns its body, or an empty string when there is no
  // answer.
  std::string Page(const std::string& path) {
    httplib::Result r = Get(path);
    EXPECT_TRUE(r);
    if (!r) return "";
    EXPECT_EQ(200, r->status);
    EXPECT_EQ(std::string::npos, r->body.find("QERN")) << r->body;  // no diagnostics
    return r->body;
  }
};

TEST_F(ShippedPages, EveryLanguageRendersTheSelectedDrive) {
  struct Case {
    const char* language;
    const char* word;  // in ISO-8859-1, as sent
  } cases[] = {
      {"EN", "Performance"}, {"DE", "Kapazit\xE4t"},       {"FR", "Sant\xE9"},
      {"IT", "Capacit\xE0"}, {"ES", "N\xFAmero de serie"},
  };
  for (const Case& c : cases) {
    // The language is changed before each fetch, so every case renders the page again.
    ServiceConfig().SetLanguage(c.language);
    std::string page = Page("/?device=1");
    EXPECT_NE(std::string::npos, page.find(c.word)) << c.language;
    // The selected option follows the device query parameter, and the other drive is listed
    // without selected.
    EXPECT_NE(std::string::npos, page.find("<option value=\"1\" selected=\"selected\">"))
        << c.language;
    EXPECT_NE(std::string::npos, page.find("<option value=\"0\" >")) << c.language;
    EXPECT_NE(std::string::npos, page.find("<h2>WDC WD10EZEX-08WN4A0</h2>")) << c.language;
    EXPECT_NE(std::string::npos, page.find("931.51 GB")) << c.language;
    EXPECT_NE(std::string::npos, page.find("</html>")) << c.language;
  }
}

TEST_F(ShippedPages, AttributeRowsUseThePictureOfTheirFlags) {
  std::string page = Page("/?device=0");
  size_t rows = 0, pictures = 0;
  // Each search starts one character past the last match, so every "<tr>" is counted once.
  for (size_t at = page.find("<tr>"); at != std::string::npos; at = page.find("<tr>", at + 1))
    ++rows;
  for (const char* name : {"health", "performance", "healthperformance", "info"}) {
    std::string ref = std::string("<td class=\"pic\"><img src=\"/img/") + name + ".svg\"";
    for (size_t at = page.find(ref); at != std::string::npos; at = page.find(ref, at + 1))
      ++pictures;
  }
  EXPECT_GT(rows, 1u);
  // Only these four picture names count, so a row whose picture is missing or has another name
  // breaks the equality.
  EXPECT_EQ(rows - 1, pictures);  // every row but the heading has its picture
}

TEST_F(ShippedPages, NeutralAndEmptyMachinesRenderCleanly) {
  std::string neutral = Page("/?device=7");
  EXPECT_NE(std::string::npos, neutral.find("gauge unknown"));
  EXPECT_NE(std::string::npos, neutral.find("This drive reports no S.M.A.R.T. attributes."));
  // With no drives at all, the page shows the no-drive text and has no drive selector.
  host_->SetDrives(test::BuildSharedDrives({}));
  std::string empty = Page("/?device=0");
  EXPECT_NE(std::string::npos, empty.find("No drive with S.M.A.R.T. data has been found."));
  EXPECT_EQ(std::string::npos, empty.find("<select"));
}

TEST_F(ShippedPages, EveryReferencedFileIsServed) {
  std::string page = Page("/");
  std::vector<std::string> refs;
  for (const char* attr : {"src=\"", "href=\""}) {
    // Collects every src and href value up to its closing quote.
    for (size_t at = page.find(attr); at != std::string::npos; at = page.find(attr, at + 1)) {
      size_t start = at + std::string(attr).size();
      refs.push_back(page.substr(start, page.find('"', start) - start));
    }
  }
  ASSERT_FALSE(refs.empty());
  for (const std::string& ref : refs) {
    httplib::Result r = Get(ref);
    ASSERT_TRUE(r) << ref;
    // Every reference is fetched from the same server, so a page linking to a file that is not
    // shipped fails here.
    EXPECT_EQ(200, r->status) << ref;
  }
  httplib::Result css = Get("/style.css");
  ASSERT_TRUE(css);
  // The Content-Type must be exactly "text/css", with no parameters after it.
  EXPECT_EQ("text/css", css->get_header_value("Content-Type"));
}

}  // namespace
}  // namespace kalvex
