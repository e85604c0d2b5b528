// A program that registers as an instance of the program at --path in the runtime
// folder --runtime. The first instance writes "first" to --out, then every message
// it receives as "<data kind> <window class> <hex bytes>" lines, until --stop exists;
// a later one hands its remaining arguments over and writes "second <taken>".

#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/app_instances.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string path, runtime, out, stop;
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--path" && i + 1 < argc)
      path = argv[++i];
    else if (arg == "--runtime" && i + 1 < argc)
      runtime = argv[++i];
    else if (arg == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (arg == "--stop" && i + 1 < argc)
      stop = argv[++i];
    else
      params.push_back(arg);
  }
  kalvex::TAppInstances instances(path, runtime);
  std::ofstream log(out, std::ios::app);
  if (!instances.CheckInstance(1)) {
    log << "second " << instances.SendCmdLineParams("Tfmsmartmon", getpid(), params) << "\n";
    return 0;
  }
  log << "first" << std::endl;
  instances.OnCopyData = [&log](const kalvex::TCopyData& message) {
    log << message.dwData << ' ' << message.windowClass << ' ';
    for (uint8_t byte : message.data) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", byte);
      log << hex;
    }
    log << std::endl;
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (access(stop.c_str(), F_OK) == 0) app.quit();
  });
  poll.start(10);
  return app.exec();
}
