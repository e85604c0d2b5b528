// kalvexsvc: the drive-health service with its Remote Monitor.

#include <memory>
#include <string>
#include <vector>

#include "service/service_program.h"
#include "webui/web_service.h"

// Read by jemalloc when it starts (the sanitizer builds keep the C library's allocator and
// never read it). Status pages are rendered one at a time, each on whichever connection
// thread holds the page lock, and free what the previous page's thread allocated; one arena
// keeps that memory together, and the per-thread caches keep allocation itself lock-free.
extern "C" {
const char* malloc_conf = "narenas:1";
}

int main(int argc, char** argv) {
  return kalvex::KalvexServiceMain(std::vector<std::string>(argv + 1, argv + argc), [] {
    return std::unique_ptr<kalvex::IWebServerControl>(std::make_unique<kalvex::TdmWebService>());
  });
}
