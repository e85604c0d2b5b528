#pragma once
// The service's own object of IKalvexSvc, reached without the automation layer.

#include <memory>

#include "client/kalvex_svc_intf.h"

namespace kalvex {

// A new object from the class object registered in this process; in-process callers
// are trusted with every method.
HRESULT CreateKalvexSvcInProcess(std::shared_ptr<IKalvexSvc>& svc);

}  // namespace kalvex
