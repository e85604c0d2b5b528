#pragma once
// The main routine of the kalvexsvc program: settings, action facilities, the
// service object, the Remote Monitor module and the class object of KalvexSvs,
// then the service framework with the command line's switches.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rules/action_platform.h"
#include "service/web_server_control.h"

namespace kalvex {

using TWebModuleFactory = std::function<std::unique_ptr<IWebServerControl>()>;

// Runs the program with the arguments after the program name and returns its exit
// code. Call it from main before any other thread exists. A null factory runs the
// service without a Remote Monitor.
int KalvexServiceMain(const std::vector<std::string>& arguments,
                      const TWebModuleFactory& newWebModule);

// The Linux action facilities; $KALVEX_UTMP, when set, names the login records
// the session-bound actions read instead of the system's. An alarm that reached
// nobody goes to the event log.
TActionPlatform ServiceActionPlatform();

}  // namespace kalvex
