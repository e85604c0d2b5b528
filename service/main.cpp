// kalvexsvc: the drive-health service with its Remote Monitor.

#include <memory>
#include <string>
#include <vector>

#include "service/service_program.h"
#include "webui/web_service.h"

int main(int argc, char** argv) {
  return kalvex::KalvexServiceMain(std::vector<std::string>(argv + 1, argv + argc), [] {
    return std::unique_ptr<kalvex::IWebServerControl>(std::make_unique<kalvex::TdmWebService>());
  });
}
