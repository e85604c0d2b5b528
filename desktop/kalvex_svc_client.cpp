#include "desktop/kalvex_svc_client.h"


namespace kalvex {
namespace {

TKalvexSvcFactory& Factory() {
  static TKalvexSvcFactory factory;
  return factory;
}

}  // namespace

void SetKalvexSvcFactory(TKalvexSvcFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IKalvexSvc> GetCOMService() {
  std::unique_ptr<IKalvexSvc> svc;
  try {
    const HRESULT hr = Factory() ? Factory()(svc) : CreateKalvexSvc(svc);
    if (FAILED(hr)) svc.reset();
  } catch (...) {
    svc.reset();  // a connection that cannot be made is no connection, whatever the cause
  }
  return svc;
}

}  // namespace kalvex
