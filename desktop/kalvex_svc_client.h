#pragma once
// The desktop program's road to the service: each access makes its own
// connection (a new server object) and releases it when done.

#include <functional>
#include <memory>

#include "client/kalvex_svc_intf.h"
#include "client/ole_check.h"

namespace kalvex {

// Makes one connection; CreateKalvexSvc unless another was put in.
using TKalvexSvcFactory = std::function<HRESULT(std::unique_ptr<IKalvexSvc>&)>;

// Puts in the factory every later connection comes from (tests, benchmarks);
// an empty one restores CreateKalvexSvc. Not thread-safe.
void SetKalvexSvcFactory(TKalvexSvcFactory factory);

// A new connection to the service; nullptr when the class cannot be created or
// refuses the interface (not installed, not running, access refused). Never raises.
std::unique_ptr<IKalvexSvc> GetCOMService();

}  // namespace kalvex
