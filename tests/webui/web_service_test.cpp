// The Remote Monitor over real HTTP on loopback: password check, drive selection,
// the status page's variables and lists, static files, failures and switching.

#include "webui/web_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "web_test_support.h"
#include "webui/status_page_script.h"

namespace kalvex {
namespace {

// Writes every variable and both lists as "key=value;" pairs.
constexpr const char* kProbeTemplate = R"(<?
var i: Integer;
Write('DeviceCount=' + IntToStr(DeviceCount) + ';SmartAttributeCount=' + IntToStr(SmartAttributeCount) + ';');
Write('deviceHealth=' + IntToStr(deviceHealth) + ';healthStatus=' + healthStatus + ';');
Write('devicePerformance=' + IntToStr(devicePerformance) + ';performanceStatus=' + performanceStatus + ';');
Write('deviceTemperature=' + IntToStr(deviceTemperature) + ';temperatureStatus=' + temperatureStatus + ';');
Write('deviceName=' + deviceName + ';deviceSerial=' + deviceSerial + ';deviceFirmware=' + deviceFirmware + ';');
Write('deviceCapacity=' + deviceCapacity + ';graphics=' + graphics + ';');
for i := 0 to DeviceCount - 1 do
  Write('dev' + IntToStr(i) + '=' + GetDevice(i).Values['id'] + ',' + GetDevice(i).Values['name'] + ',' + GetDevice(i).Values['active'] + ';');
for i := 0 to SmartAttributeCount - 1 do
  Write('att' + GetSmartAttributes(i).Values['id'] + '=' + GetSmartAttributes(i).Values['flags'] + ',' + GetSmartAttributes(i).Values['image'] + ';');
Write('letters=' + devicePartitionLetters);
?>)";

class RemoteMonitor : public webtest::WebServiceTest {
 protected:
  void StartWithProbe() {
    folder_.Put("data/EN/status.tpl", kProbeTemplate);
    Start();
  }
  // Fails the test on no response, on a status other than 200 or on a body containing "QERN", and
  // returns the page's key=value pairs, which are empty when there was no response.
  std::map<std::string, std::string> Probe(const std::string& path) {
    httplib::Result r = Get(path);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(200, r->status) << r->body;
    EXPECT_EQ(std::string::npos, r->body.find("QERN")) << r->body;
    return webtest::Pairs(r->body);
  }
};

// The module is built by hand here, without Start, so no password is stored until a case sets one.
// The cases with a null stored value must come first, because a password set by one case stays for
// the next. Each case asks for both the page and a static file, and every refusal is a 401 with
// the realm header and neither body.
TEST_F(RemoteMonitor, RefusedRequestsGetTheChallengeAndNothingElse) {
  folder_.Put("data/EN/status.tpl", "<?Write('PAGE');?>");
  folder_.Put("data/remote/logo.png", "PNG");
  RegisterClass();
  web_ = std::make_unique<TdmWebService>();
  web_->SetDefaultPort(0);
  web_->SetActive(true);
  struct Case {
    const char* stored;  // nullptr: the digest was never copied in
    const char* sent;    // nullptr: no credentials
    bool admitted;
  } cases[] = {
      {nullptr, kPassword, false},
      {nullptr, "", false},
      {"", "", false},  // an empty stored password admits nobody
      {"", kPassword, false},
      {"upper", nullptr, false},
      {"upper", "wrong", false},
      {"upper", "S3CRET", false},
      {"lower", kPassword, false},  // a lower-case digest matches nothing
      {"upper", kPassword, true},
      {"of empty", nullptr, false},  // the empty password's digest is no password
      {"of empty", "", false},
  };
  for (const Case& c : cases) {
    if (c.stored != nullptr) {
      std::string digest = PasswordDigest(kPassword);
      // A lower-cased digest no longer has the form PasswordDigest gives, so even the right
      // password is refused.
      if (std::string(c.stored) == "lower") {
        for (char& ch : digest) ch = static_cast<char>(tolower(ch));
      }
      if (std::string(c.stored) == "of empty") digest = PasswordDigest("");
      // An empty stored value sets an empty password; otherwise the digest is stored, which for
      // "of empty" is the digest of the empty string.
      web_->SetAuthPassword(std::string(c.stored).empty() ? "" : digest);
    }
    for (const char* path : {"/", "/logo.png"}) {
      // Port 0 was requested, so the real port is read from the running module.
      httplib::Client client("127.0.0.1", web_->ListeningPort());
      if (c.sent != nullptr) client.set_basic_auth("whoever", c.sent);
      httplib::Result r = client.Get(path);
      ASSERT_TRUE(r);
      SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " / " +
                   (c.sent ? c.sent : "(none)") + " " + path);
      if (c.admitted) {
        EXPECT_EQ(200, r->status);
        EXPECT_TRUE(r->body == "PAGE" || r->body == "PNG");
      } else {
        EXPECT_EQ(401, r->status);
        EXPECT_EQ("Basic realm=\"TELMORA KALVEX\"", r->get_header_value("WWW-Authenticate"));
        EXPECT_EQ(std::string::npos, r->body.find("PAGE"));
        EXPECT_EQ(std::string::npos, r->body.find("PNG"));
      }
    }
  }
}

// The selection lives in the module, not in a client. A GET with a numeric device picks the drive,
// and later plain GETs and an empty device keep it. A POST, or a device that is not a number,
// falls back to drive 0.
TEST_F(RemoteMonitor, DriveSelectionIsSharedByAllClientsAndResetByOtherMethods) {
  StartWithProbe();
  struct Step {
    const char* method;
    const char* path;
    const char* shownName;
  } steps[] = {
      {"GET", "/", "Samsung SSD 870 EVO 500GB"},
      {"GET", "/?device=1", "WDC WD10EZEX-08WN4A0"},
      {"GET", "/", "WDC WD10EZEX-08WN4A0"},  // kept for the next page
      {"GET", "/?device=", "WDC WD10EZEX-08WN4A0"},
      {"POST", "/?device=1", "Samsung SSD 870 EVO 500GB"},
      {"GET", "/?device=1", "WDC WD10EZEX-08WN4A0"},
      {"GET", "/?device=x", "Samsung SSD 870 EVO 500GB"},
  };
  for (const Step& s : steps) {
    auto client = Client();  // a new client each time: the selection is the module's
    httplib::Result r = std::string(s.method) == "GET"
                            ? client->Get(s.path)
                            : client->Post(s.path, "device=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(s.shownName, webtest::Pairs(r->body)["deviceName"]) << s.method << " " << s.path;
  }
}

// With drive 1 selected, every single value describes drive 1, while the device list still holds
// both drives and marks the chosen one with selected="selected".
TEST_F(RemoteMonitor, SelectedDriveFillsEveryValueWhileTheListHoldsAllDrives) {
  StartWithProbe();
  auto page = Probe("/?device=1");
  EXPECT_EQ("2", page["DeviceCount"]);
  EXPECT_EQ("0,Samsung SSD 870 EVO 500GB,", page["dev0"]);
  EXPECT_EQ("1,WDC WD10EZEX-08WN4A0,selected=\"selected\"", page["dev1"]);
  EXPECT_EQ("01.01A01", page["deviceFirmware"]);
  EXPECT_EQ("931.51", page["deviceCapacity"]);
  EXPECT_EQ(folder_.Path() + "data/remote/", page["graphics"]);
  EXPECT_NE("0", page["SmartAttributeCount"]);
  // The pairs are a map, so attributes sharing an id would collapse into one; a count matching
  // SmartAttributeCount also shows that each attribute id appears once.
  int attributes = 0;
  for (const auto& [key, value] : page) attributes += key.rfind("att", 0) == 0 ? 1 : 0;
  EXPECT_EQ(page["SmartAttributeCount"], std::to_string(attributes));
}

// The Text of a list entry is its key=value lines joined by CR LF. The attribute entry is rebuilt
// from the ten columns that a separate service object returns for the same drive. Column 7 becomes
// the letters and the picture name, and column 8 becomes the ceiling of the fraction times 100.
TEST_F(RemoteMonitor, EntriesHoldTheirLinesInOrderFromTheServiceColumns) {
  folder_.Put("data/EN/status.tpl",
              "<?Write(GetDevice(0).Text + '#' + GetDevice(1).Text + '#' + "
              "GetSmartAttributes(1).Text);?>");
  Start();
  httplib::Result r = Get("/?device=1");
  ASSERT_TRUE(r);
  // The attribute as the automation interface reports it, column by column.
  TSmartSvc svc;
  int32_t ret = 0;
  // Language and drive are set as the page had them, so the columns describe the same attribute.
  ASSERT_EQ(S_OK, svc.SetLanguage("EN"));
  ASSERT_EQ(S_OK, svc.SetCurrentDrive(1, ret));
  std::vector<std::string> column(10);
  for (int32_t c = 0; c < 10; ++c) ASSERT_EQ(S_OK, svc.GetAttributeInformation(1, c, column[c]));
  int flags = std::stoi(column[7]);
  int health = static_cast<int>(std::ceil(std::stod(column[8]) * 100));
  std::string expected =
      "id=0\r\nname=Samsung SSD 870 EVO 500GB\r\nactive=\r\n#"
      "id=1\r\nname=WDC WD10EZEX-08WN4A0\r\nactive=selected=\"selected\"\r\n#"
      "id=" +
      column[0] + "\r\nname=" + column[1] + "\r\nthreshold=" + column[2] +
      "\r\nvalue=" + column[3] + "\r\nworst=" + column[4] + "\r\nraw=" + column[5] +
      "\r\nmaxvalue=" + column[6] + "\r\nhealth=" + std::to_string(health) +
      "\r\ndesc=" + column[9] + "\r\nflags=" + AttributeFlagLetters(flags) +
      "\r\nimage=" + AttributePictureName(flags) + "\r\n";
  EXPECT_EQ(expected, r->body);
}

// Drive 7 does not exist. Health and performance read -100 and are reported critical, and
// temperature reads -1 and stays good. The texts are empty, the capacity is zero and no list entry
// is marked selected.
TEST_F(RemoteMonitor, DriveWithoutDataShowsNeutralValues) {
  StartWithProbe();
  auto page = Probe("/?device=7");
  EXPECT_EQ("2", page["DeviceCount"]);
  EXPECT_EQ("-100", page["deviceHealth"]);
  EXPECT_EQ("critical", page["healthStatus"]);
  EXPECT_EQ("-100", page["devicePerformance"]);
  EXPECT_EQ("critical", page["performanceStatus"]);
  EXPECT_EQ("-1", page["deviceTemperature"]);
  EXPECT_EQ("good", page["temperatureStatus"]);
  EXPECT_EQ("", page["deviceName"]);
  EXPECT_EQ("", page["deviceSerial"]);
  EXPECT_EQ("0.00", page["deviceCapacity"]);
  EXPECT_EQ("0", page["SmartAttributeCount"]);
  EXPECT_EQ("", page["letters"]);
  EXPECT_EQ("0,Samsung SSD 870 EVO 500GB,", page["dev0"]);
  EXPECT_EQ("1,WDC WD10EZEX-08WN4A0,", page["dev1"]);
}

// Drives are counted from index 0 upward, and counting stops at the first missing index. {4, 3, 1,
// 0} has 0 and 1 but no 2, so 2; {1, 3} lacks 0, so 0; {3, 0} gives 1.
TEST_F(RemoteMonitor, DriveCountStopsAtTheFirstGap) {
  StartWithProbe();
  struct Case {
    std::vector<int> drives;
    const char* count;
  } cases[] = {{{4, 3, 1, 0}, "2"}, {{0, 1, 3}, "2"}, {{1, 3}, "0"}, {{}, "0"}, {{3, 0}, "1"}};
  for (const Case& c : cases) {
    host_->SetDrives(test::BuildSharedDrives(c.drives));
    auto page = Probe("/?device=3");
    EXPECT_EQ(c.count, page["DeviceCount"]);
    // The first index past the count has no devN entry.
    EXPECT_EQ(0u, page.count("dev" + std::string(c.count)));
    // Drive 3 is shown when it exists, even though the selector does not offer it.
    bool hasThree = std::find(c.drives.begin(), c.drives.end(), 3) != c.drives.end();
    EXPECT_EQ(hasThree ? "ST2000DM008-2FR102" : "", page["deviceName"]);
  }
}

// Limits are placed around the drive's measured values and changed through the service
// configuration between requests, so each page reads the current ones. A health warning one below
// gives good, one equal gives warning, and a critical equal gives critical; the temperature rows
// do the same from above.
TEST_F(RemoteMonitor, StatusWordsFollowTheConfiguredThresholds) {
  StartWithProbe();
  auto before = Probe("/?device=0");
  int health = std::stoi(before["deviceHealth"]);
  int temperature = std::stoi(before["deviceTemperature"]);
  // A drive without a temperature reads -1, and the limits only mean something around a measured
  // value.
  ASSERT_GT(temperature, 0);
  struct Limits {
    int healthWarning, healthCritical, tempWarning, tempCritical;
    const char* healthStatus;
    const char* tempStatus;
  } limits[] = {
      {health - 1, health - 2, temperature + 1, temperature + 2, "good", "good"},
      {health, health - 1, temperature, temperature + 1, "warning", "warning"},
      {health + 1, health, temperature - 1, temperature, "critical", "critical"},
  };
  for (const Limits& l : limits) {
    ServiceConfig().SetWarning_Threshold_Health(l.healthWarning);
    ServiceConfig().SetCritical_Threshold_Health(l.healthCritical);
    ServiceConfig().SetWarning_Threshold_Temp(l.tempWarning);
    ServiceConfig().SetCritical_Threshold_Temp(l.tempCritical);
    auto page = Probe("/");
    EXPECT_EQ(l.healthStatus, page["healthStatus"]) << l.healthWarning;
    EXPECT_EQ(l.tempStatus, page["temperatureStatus"]) << l.tempWarning;
  }
}

// Only regular files inside data/remote are served. Traversal in any encoding, a symbolic link
// leading out, a directory, an encoded zero byte and a missing file all get 404.
TEST_F(RemoteMonitor, FilesComeFromTheRemoteFolderOnly) {
  folder_.Put("data/EN/status.tpl", "<?Write('PAGE');?>");
  // The length 6 is given because the content holds a zero byte, which would end a plain C string.
  folder_.Put("data/remote/logo.png", std::string("\x89PNG\0\x01", 6));
  folder_.Put("data/remote/sub/x.css", "body{}");
  folder_.Put("data/secret.txt", "SECRET");
  ASSERT_EQ(0, symlink((folder_.Path() + "data/secret.txt").c_str(),
                       (folder_.Path() + "data/remote/link.txt").c_str()));
  Start();
  struct Case {
    const char* path;
    int status;
    const char* type;
    std::string body;
  } cases[] = {
      {"/logo.png", 200, "image/png", std::string("\x89PNG\0\x01", 6)},
      {"/sub/x.css", 200, "text/css", "body{}"},
      {"/sub%5Cx.css", 200, "text/css", "body{}"},
      {"/sub\\x.css", 200, "text/css", "body{}"},
      {"/logo.png?device=1", 200, "image/png", std::string("\x89PNG\0\x01", 6)},
      {"/../secret.txt", 404, "", ""},
      {"/%2e%2e/secret.txt", 404, "", ""},
      {"/%2E%2E%2Fsecret.txt", 404, "", ""},
      {"/sub/..%5C..%5Csecret.txt", 404, "", ""},
      {"/link.txt", 404, "", ""},
      {"/missing.png", 404, "", ""},
      {"/sub", 404, "", ""},
      {"/logo.png%00.txt", 404, "", ""},
  };
  // Backslashes, raw or as %5C, act as path separators, and a query string does not change which
  // file is served.
  for (const Case& c : cases) {
    httplib::Result r = Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(c.status, r->status) << c.path;
    EXPECT_EQ(c.body, r->body) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(c.type, r->get_header_value("Content-Type")) << c.path;
    }
  }
  // HEAD reports the full length of 6 bytes, counting the zero byte.
  httplib::Result head = Client()->Head("/logo.png");
  ASSERT_TRUE(head);
  EXPECT_EQ(200, head->status);
  EXPECT_EQ("6", head->get_header_value("Content-Length"));
  // A name of 8000 characters still gets an answer, a plain 404.
  httplib::Result longPath = Get("/" + std::string(8000, 'a'));
  ASSERT_TRUE(longPath);
  EXPECT_EQ(404, longPath->status);
}

// Characters outside the set go out as decimal numeric references instead of failing the page.
TEST_F(RemoteMonitor, PageIsSentAsIso88591) {
  // "ü" fits ISO-8859-1 and goes out as one byte; "€" does not and becomes a reference.
  folder_.Put("data/EN/status.tpl",
              "\xEF\xBB\xBF<?Write('Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC');?>");
  Start();
  httplib::Result r = Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ("text/html; charset=ISO-8859-1", r->get_header_value("Content-Type"));
  EXPECT_EQ(
      "Gr\xFC\xDF"
      "e &#8364;",
      r->body);
}

// Each case replaces status.tpl, or removes it when tpl is empty. A missing template or include is
// a 500 naming the file. A compile error, or a script that writes nothing, is answered 200 with a
// message. A run-time error still sends the output written before it, or the error text when there
// was none.
TEST_F(RemoteMonitor, TemplateOutcomes) {
  Start();
  struct Case {
    const char* name;
    std::string tpl;  // empty: no status.tpl at all
    int status;
    std::string bodyPart;
  } cases[] = {
      {"missing template", "", 500, "status.tpl"},
      {"missing include", "<?{$I nowhere.inc}?>", 500, "nowhere.inc"},
      {"compile error", "<?Write(undefinedThing);?>", 200, "Compiling failed"},
      {"writes nothing", "<?var i: Integer; i := 1;?>", 200, "Succesfully executed"},
      {"run-time error after output", "<?Write('BEFORE');Write(GetDevice(9).Text);?>", 200,
       "BEFORE"},
      {"run-time error without output", "<?Write(GetSmartAttributes(-1).Text);?>", 200,
       "List index out of bounds (-1)"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder_.Path() + "data/EN/status.tpl");
    if (!c.tpl.empty()) folder_.Put("data/EN/status.tpl", c.tpl);
    httplib::Result r = Get("/");
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(c.status, r->status) << c.name << ": " << r->body;
    EXPECT_NE(std::string::npos, r->body.find(c.bodyPart)) << c.name << ": " << r->body;
  }
}

// Start(false) skips registering the service's class object, so the page cannot create it and the
// request ends in a 500 carrying the error text.
TEST_F(RemoteMonitor, ServiceObjectThatCannotBeCreatedEndsInAnInternalError) {
  folder_.Put("data/EN/status.tpl", "<?Write('PAGE');?>");
  Start(false);
  httplib::Result r = Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(500, r->status);
  EXPECT_EQ("Class not registered", r->body);
}

// The template is chosen by the service language on each request, while includes resolve in the
// folder of the language the module was created with.
TEST_F(RemoteMonitor, PageFollowsTheServiceLanguage) {
  folder_.Put("data/EN/status.tpl", "<?Write('english');?>");
  folder_.Put("data/DE/status.tpl", "<?{$I shared.inc}Write('deutsch');?>");
  folder_.Put("data/EN/shared.inc", "Write('from EN folder ');");
  Start();  // created while the language is EN: EN is the include folder
  ServiceConfig().SetLanguage("DE");
  httplib::Result r = Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ("from EN folder deutsch", r->body);
  ServiceConfig().SetLanguage("../EN");  // not a folder name: the English page
  r = Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ("english", r->body);
}

// Switching off closes the listening socket and sets ListeningPort to zero. With keep-alive off,
// every answer carries Connection: close, even when the client asks to keep the connection.
TEST_F(RemoteMonitor, SwitchingOffPortAndKeepAlive) {
  folder_.Put("data/EN/status.tpl", "<?Write('PAGE');?>");
  Start();
  EXPECT_TRUE(web_->Active());
  int port = web_->ListeningPort();
  ASSERT_GT(port, 0);
  auto keepingClient = Client();
  keepingClient->set_keep_alive(true);
  httplib::Result r = keepingClient->Get("/");
  ASSERT_TRUE(r);
  EXPECT_NE("close", r->get_header_value("Connection"));
  web_->SetActive(false);
  EXPECT_FALSE(web_->Active());
  EXPECT_EQ(0, web_->ListeningPort());
  httplib::Client gone("127.0.0.1", port);
  EXPECT_FALSE(gone.Get("/"));
  web_->SetKeepAlive(false);
  web_->SetActive(true);
  keepingClient = Client();
  keepingClient->set_keep_alive(true);
  r = keepingClient->Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ("PAGE", r->body);
  EXPECT_EQ("close", r->get_header_value("Connection"));
  // A port in use cannot be bound: the server stays off.
  TdmWebService other;
  other.SetDefaultPort(web_->ListeningPort());
  EXPECT_THROW(other.SetActive(true), std::exception);
  EXPECT_FALSE(other.Active());
  // 70000 is above the highest TCP port, so binding fails and SetActive throws.
  other.SetDefaultPort(70000);
  EXPECT_THROW(other.SetActive(true), std::exception);
}

// Four client threads each send up to 200 requests while the main thread alternates the stored
// digest and restarts the server every fifth round. Every answer must be either a 401 or a whole
// probe page, whose last output is letters=. So no request sees a half-applied setting or a
// cut-off page.
TEST_F(RemoteMonitor, SettingsChangeWhileRequestsAreInFlight) {
  StartWithProbe();
  std::string good = PasswordDigest(kPassword);
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0}, unexpected{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 200 && !stop; ++i) {
        int port = web_->ListeningPort();
        // Zero means the server is off at this moment, and the request is skipped rather than
        // retried.
        if (port == 0) continue;
        httplib::Client client("127.0.0.1", port);
        client.set_basic_auth("u", kPassword);
        httplib::Result r = client.Get(t % 2 ? "/?device=1" : "/");
        if (!r) continue;  // the server was switched off under the request
        ++answered;
        bool whole =
            r->status == 401 || (r->status == 200 && r->body.find("letters=") != std::string::npos);
        if (!whole) ++unexpected;
      }
    });
  }
  for (int round = 0; round < 20; ++round) {
    // Odd rounds store the digest of kPassword, and even rounds store a different fixed digest.
    web_->SetAuthPassword(round % 2 ? good : "0123456789ABCDEF0123456789ABCDEF");
    if (round % 5 == 4) {
      web_->SetActive(false);
      web_->SetActive(true);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  for (std::thread& t : clients) t.join();
  // At least one answer is required, so the run shows something even though the server is often
  // off.
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(0, unexpected.load());
}

}  // namespace
}  // namespace kalvex
