/*
 * Tests the statistics request and the addresses built around it. The install ID is created once
 * in the user hive and reused, and the machine hive's AID is appended, encoded, to the statistics,
 * notification-page and website addresses. The request is tried at most three times. Values are
 * percent-encoded by fixed rules, and the operating-system name is taken from os-release text.
 */
#include "modules/online_statistics.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include "desktop/maker_hosts.h"
#include "desktop/product_constants.h"
#include "desktop/product_website.h"
#include "modules/html_notify_rule.h"
#include "modules/os_name.h"
#include "platform/registry/registry.h"
#include "tests/modules/local_http_server.h"
#include "tests/modules/scripted_online_check.h"
#include "tests/service/service_test_support.h"

namespace kalvex {
namespace {

using test::LocalHttpServer;

// The maker's server on loopback, fresh hives, and a way to wait for the request thread.
class Statistics : public ::testing::Test {
 protected:
  // Overwrites the variable so the request reaches this fixture's server; TearDown removes it so
  // later tests see the default host.
  void SetUp() override { setenv("KALVEX_MAKER_HOST", server_.HostPort().c_str(), 1); }
  void TearDown() override { unsetenv("KALVEX_MAKER_HOST"); }

  // Starts the request as the program does and runs the user-interface thread's
  // events until the thread has ended and freed itself.
  void StartAndWait() {
    // The QPointer turns null only once the thread object is deleted. Deferred deletions are sent
    // explicitly because processEvents, called outside a running event loop, does not deliver
    // them.
    QPointer<TOnlineStatisticsThread> thread =
        StartOnlineStatistics(GetProductRegPath(), GetProductID());
    while (!thread.isNull()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::string StoredAppID() {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(GetProductRegPath())) return "";
    return reg.ReadString("AppID");
  }
  // Builds the expected target. substr(1, 36) cuts the braces off the ID, and they are sent
  // encoded as %7B and %7D. The OS name goes through the same encoder, and an AID, already
  // encoded, is appended as given.
  std::string Expected(const std::string& id, const std::string& aid = "") {
    return "/statistics/?ProductCode=ORVANTA_KALVEX_PRO&InstallID=%7B" + id.substr(1, 36) +
           "%7D&Version=1.0.0.0&OS=" + EncodeStatisticsValue(OperatingSystemName()) + aid;
  }

  test::ScopedRegistry registry_;
  LocalHttpServer server_;
};

TEST_F(Statistics, FirstStartCreatesTheInstallIdAndTheSecondSendsItAgain) {
  server_.Set("/statistics/", {200, "thanks"});
  StartAndWait();
  const std::string id = StoredAppID();
  // A created ID is 38 characters, 36 inside braces, and upper case. The second start must reuse
  // it, so both requests carry the same target.
  ASSERT_EQ(38u, id.size());
  EXPECT_EQ('{', id.front());
  EXPECT_EQ(id, QString::fromStdString(id).toUpper().toStdString());
  StartAndWait();
  EXPECT_EQ(id, StoredAppID());
  EXPECT_EQ((std::vector<std::string>{Expected(id), Expected(id)}), server_.Targets());
}

TEST_F(Statistics, StoredIdIsSentAsStoredAndTheAidIsEncoded) {
  // A stored lower-case ID is sent unchanged, not upper-cased, and the AID's blank and percent
  // sign become %20 and %25.
  const std::string id = "{0a1b2c3d-0000-4000-8000-00000000abcd}";
  {
    TRegistry user(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey(GetProductRegPath(), true));
    user.WriteString("AppID", id);
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(GetProductRegPath(), true));
    machine.WriteString("AID", "7 %x");  // a blank would leave no valid address
  }
  server_.Set("/statistics/", {200, ""});
  StartAndWait();
  EXPECT_EQ(std::vector<std::string>{Expected(id, "&AID=7%20%25x")}, server_.Targets());
}

// The AID with a blank, '&', '=' and '+' stays one valid parameter in each address
// it is appended to.
TEST_F(Statistics, AidWithBlankAndAmpersandIsOneParameterInEveryAddress) {
  {
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(GetProductRegPath(), true));
    machine.WriteString("AID", "a b&x=1+2");
  }
  // EncodeStatisticsValue leaves & = and + alone, but the AID encoding escapes them to %26, %3D
  // and %2B, so they can neither split nor add query items.
  const std::string aid = "&AID=a%20b%26x%3D1%2B2";
  server_.Set("/statistics/", {200, ""});
  server_.Set("/ad/ad.php", {200, "page"});
  server_.Set("/onlinecheck.html", {200, "ONLINE"});
  StartAndWait();
  // This check is what NotifyPageToShow is given. If that returns no page, value_or supplies an
  // empty address and the comparison fails.
  test::ScriptedOnlineCheck online;  // online as the update check leaves it
  ASSERT_TRUE(online.IsOnline(server_.Url("/onlinecheck.html"), false));
  const std::string notifyPage = server_.Url("/ad/ad.php?lang=EN");
  struct Case {
    const char* what;
    std::string address;
    std::string expected;
  };
  const Case cases[] = {
      {"statistics", "http://" + server_.HostPort() + server_.Targets().front(),
       "http://" + server_.HostPort() + Expected(StoredAppID(), aid)},
      {"notification page",
       NotifyPageToShow(notifyPage, GetProductRegPath(), online).value_or(TNotifyPage{}).address,
       notifyPage + aid},
      {"website", ProductWebsiteAddress(),
       "http://" + server_.HostPort() + "/?lang=EN&productid=ORVANTA_KALVEX_PRO" + aid}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, c.address) << c.what;
    // StrictMode parsing marks the URL invalid on characters not allowed raw. QUrlQuery must then
    // find exactly one AID, and it must decode back to the stored text.
    const QUrl url(QString::fromStdString(c.address), QUrl::StrictMode);
    EXPECT_TRUE(url.isValid()) << c.what;
    const QUrlQuery query(url);
    EXPECT_EQ(1, query.allQueryItemValues("AID").size()) << c.what;
    EXPECT_EQ("a b&x=1+2", query.queryItemValue("AID", QUrl::FullyDecoded).toStdString()) << c.what;
  }
}

TEST_F(Statistics, ThreeTriesAtMostAndOneOnTheFirstSuccess) {
  struct Case {
    test::HttpReply reply;
    int requests;
  };
  const Case cases[] = {
      {{200, "anything"}, 1}, {{302, "", 0, false, "/done"}, 3}, {{500, ""}, 3}, {{404, ""}, 3}};
  for (const Case& c : cases) {
    LocalHttpServer server;
    // Each case has its own server, so the variable is repointed before every start.
    setenv("KALVEX_MAKER_HOST", server.HostPort().c_str(), 1);
    server.Set("/statistics/", c.reply);
    StartAndWait();
    EXPECT_EQ(c.requests, server.Hits("/statistics/")) << c.reply.status;
  }
  setenv("KALVEX_MAKER_HOST", "127.0.0.1:1", 1);  // nobody listens: the thread still ends
  StartAndWait();
}

TEST(StatisticsAddress, ValuesAndTheAidAreEncoded) {
  struct Case {
    const char* value;
    const char* encoded;
  };
  // Letters, digits, '-', '/' and parentheses stay, as do & = ? + : ; , ' ! ~. Blanks, braces,
  // tab, DEL, bytes above 0x7F and the fourth case's characters become upper-case %XX, and an
  // empty value stays empty.
  const Case cases[] = {
      {"ORVANTA_KALVEX_PRO", "ORVANTA_KALVEX_PRO"},
      {"{AB-12}", "%7BAB-12%7D"},
      {"Debian GNU/Linux 13 (trixie)", "Debian%20GNU/Linux%2013%20(trixie)"},
      {"*<>#%\"|\\^[]`", "%2A%3C%3E%23%25%22%7C%5C%5E%5B%5D%60"},
      {"a\tb\x7F", "a%09b%7F"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"&=?+/:;,'!~", "&=?+/:;,'!~"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.encoded, EncodeStatisticsValue(c.value)) << c.value;
  // The %s slots are filled in order with encoded values, while the last argument is appended
  // unchanged because it is encoded already.
  EXPECT_EQ(
      "http://h/statistics/?ProductCode=P&InstallID=%7BI%7D&Version=1.2.3.4&OS=X%20Y&AID=a%20b",
      BuildStatisticsAddress("http://h/statistics/?ProductCode=%s&InstallID=%s&Version=%s&OS=%s",
                             "P", "{I}", "1.2.3.4", "X Y", "&AID=a%20b"));  // encoded already
}

TEST(StatisticsAddress, TemplateIsOnTheUpdateServersHostOverHttp) {
  // With no override in the environment, the template names the default update host over plain
  // http.
  unsetenv("KALVEX_MAKER_HOST");
  EXPECT_EQ("http://update.orvanta.com/statistics/?ProductCode=%s&InstallID=%s&Version=%s&OS=%s",
            StatisticsAddressTemplate());
}

TEST(OperatingSystemName, PrettyNameFromOsRelease) {
  struct Case {
    const char* text;
    const char* name;
  };
  // Double or single quotes are removed, and a backslash-escaped quote inside double quotes stays
  // a quote. A trailing \r is dropped, and text without PRETTY_NAME gives an empty name.
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\n",
       "Debian GNU/Linux 13 (trixie)"},
      {"PRETTY_NAME='Fedora Linux 40'\r\n", "Fedora Linux 40"},
      {"PRETTY_NAME=Arch\n", "Arch"},
      {"PRETTY_NAME=\"say \\\"hi\\\"\"\n", "say \"hi\""},
      {"NAME=x\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, PrettyNameOf(c.text)) << c.text;
  EXPECT_FALSE(OperatingSystemName().empty());
}

}  // namespace
}  // namespace kalvex
