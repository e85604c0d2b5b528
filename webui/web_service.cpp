#include "webui/web_service.h"

#include <httplib.h>

#include <cctype>

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/text/str_to_int.h"
#include "service/kalvex_svc_intf.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "webui/basic_auth.h"
#include "webui/http_server.h"
#include "webui/latin1_text.h"
#include "webui/static_files.h"
#include "webui/status_page_script.h"
#include "webui/template_text.h"
#include "webui/zt_script_parser.h"

namespace kalvex {

namespace {

constexpr const char* kPasswordPlaceholder = "dkmwqzpx";  // never equals a 32-digit digest
constexpr const char* kUnauthorizedBody = "<html><body><h1>401 Unauthorized</h1></body></html>";

// A language code names a folder: anything but letters, digits, "-" and "_" falls back to EN.
std::string LanguageFolderName(const std::string& language) {
  if (language.empty() || language.size() > 16) return "EN";
  for (char c : language) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return "EN";
  }
  return language;
}

std::string ServiceLanguage() {
  return ServiceConfigExists() ? ServiceConfig().GetLanguage() : std::string("EN");
}

std::string TemplateFolder(const std::string& language) {
  return ServiceFolder() + "data/" + LanguageFolderName(language) + "/";
}

void SendText(httplib::Response& response, int status, const std::string& text, const char* type) {
  response.status = status;
  bool html = std::string_view(type) == "text/html";
  std::string content_type = std::string(type) + "; charset=ISO-8859-1";
  if (IsAsciiText(text))  // the same bytes in ISO 8859-1
    response.set_content(text, content_type);
  else
    response.set_content(Utf8ToLatin1(text, html), content_type);
}

}  // namespace

TdmWebService::TdmWebService()
    : WebServer(
          std::make_unique<THttpServer>([this](const httplib::Request& rq, httplib::Response& rs) {
            WebServerCommandGet(rq, rs);
          })),
      FScriptParser(std::make_unique<TZtScriptParser>()),
      FAuthRealm("TELMORA KALVEX"),
      FAuthPassword(kPasswordPlaceholder),
      FTemplatePath(TemplateFolder(ServiceLanguage())),
      FRemotePath(ServiceFolder() + "data/remote/") {
  FPageScript = std::make_unique<TStatusPageScript>(FRemotePath);
  FScriptParser->IncludePaths().push_back(FTemplatePath);
  FScriptParser->OnImportFunctionVariables = [this](TPSScript& s) {
    FPageScript->RegisterScriptInterface(s);
  };
  FScriptParser->OnBindVariables = [this](TPSScript& s) { FPageScript->BindScriptVariables(s); };
  FScriptParser->OnCompImport = [](TZtScriptParser&, TPSScript&) {};
  FScriptParser->OnExecImport = [](TZtScriptParser&, TPSScript&) {};
}

TdmWebService::~TdmWebService() {
  WebServer.reset();  // waits for requests in flight before the engine goes
}

bool TdmWebService::Active() const { return WebServer->Active(); }
void TdmWebService::SetActive(bool active) { WebServer->SetActive(active); }
int TdmWebService::DefaultPort() const { return WebServer->DefaultPort(); }
void TdmWebService::SetDefaultPort(int port) { WebServer->SetDefaultPort(port); }
bool TdmWebService::KeepAlive() const { return WebServer->KeepAlive(); }
void TdmWebService::SetKeepAlive(bool keepAlive) { WebServer->SetKeepAlive(keepAlive); }
int TdmWebService::ListeningPort() const { return WebServer->ListeningPort(); }

void TdmWebService::SetAuthPassword(const std::string& password) {
  std::lock_guard<std::mutex> lock(FAuthLock);
  FAuthPassword = password;
}

std::string TdmWebService::AuthPassword() const {
  std::lock_guard<std::mutex> lock(FAuthLock);
  return FAuthPassword;
}

bool TdmWebService::Admitted(const httplib::Request& request) const {
  const std::string expected = AuthPassword();
  if (IsNoPasswordDigest(expected)) return false;  // an empty password never opens the monitor
  std::string password = BasicAuthPassword(request.get_header_value("Authorization"));
  return PasswordDigest(password) == expected;
}

void TdmWebService::WebServerCommandGet(const httplib::Request& request,
                                        httplib::Response& response) {
  try {
    std::shared_ptr<IKalvexSvc> svc;
    OleCheck(CreateKalvexSvcInProcess(svc));
    OleCheck(svc->SetLanguage(ServiceConfig().GetLanguage()));
    if (!Admitted(request)) {
      response.set_header("WWW-Authenticate", BasicChallenge(FAuthRealm));
      SendText(response, 401, kUnauthorizedBody, "text/html");
    } else if (request.path == "/") {
      RenderStatusPage(request, response, *svc);
    } else {
      ServeFile(request, response);
    }
  } catch (const std::exception& e) {
    OutputDebugString(std::string("EX WebServerCommandGet: ") + e.what());
    SendText(response, 500, e.what(), "text/plain");
  }
}

void TdmWebService::SelectDevice(const httplib::Request& request, IKalvexSvc& svc) {
  if (request.method == "GET") {
    std::string device = request.get_param_value("device");
    if (!device.empty()) FPageScript->FDeviceActive = StrToIntDef(device, 0);
  } else {
    FPageScript->FDeviceActive = 0;
  }
  int32_t ignored = 0;
  OleCheck(svc.SetCurrentDrive(FPageScript->FDeviceActive, ignored));  // no drive is no error
}

void TdmWebService::RenderStatusPage(const httplib::Request& request, httplib::Response& response,
                                     IKalvexSvc& svc) {
  const std::string language = ServiceConfig().GetLanguage();  // read before the page's lock
  std::string page;
  {
    std::lock_guard<std::mutex> lock(FPageLock);
    SelectDevice(request, svc);
    FPageScript->SetService(&svc);
    struct Unset {
      TStatusPageScript& script;
      ~Unset() { script.SetService(nullptr); }
    } unset{*FPageScript};
    FTemplatePath = TemplateFolder(language);
    FScriptParser->AssignTemplate(FTemplatePath + "status.tpl");
    FScriptParser->Render();
    page = FScriptParser->GetOutput();
    if (page.empty()) page = FScriptParser->CompileResult();
  }
  SendText(response, 200, page, "text/html");
}

void TdmWebService::ServeFile(const httplib::Request& request, httplib::Response& response) const {
  std::optional<std::string> bytes = ReadRemoteFile(FRemotePath, request.path);
  if (!bytes) {
    response.status = 404;
    return;
  }
  response.status = 200;
  response.set_content(std::move(*bytes), ContentTypeForFile(request.path));
}

}  // namespace kalvex
