/*
 * Creates the in-process object of CLSID_KalvexSvs and hands it out as IKalvexSvc; E_NOINTERFACE
 * when it is not a TSmartSvc.
 */
#include "service/kalvex_svc_in_process.h"

#include "service/smart_svc.h"

namespace kalvex {

HRESULT CreateKalvexSvcInProcess(std::shared_ptr<IKalvexSvc>& svc) {
  svc.reset();
  std::shared_ptr<IComObject> object;
  HRESULT hr = CoCreateInProcess(CLSID_KalvexSvs, object);
  if (FAILED(hr)) return hr;
  svc = std::dynamic_pointer_cast<TSmartSvc>(object);
  return svc ? S_OK : E_NOINTERFACE;
}

}  // namespace kalvex
