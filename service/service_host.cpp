/*
 * Holds the process's one current service host behind a mutex; readers get a shared_ptr copy, so a
 * host cleared meanwhile stays alive until they drop it.
 */
#include "service/service_host.h"

namespace kalvex {
namespace {

std::mutex& HostMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<IServiceHost>& HostInstance() {
  static std::shared_ptr<IServiceHost> host;
  return host;
}

}  // namespace

std::shared_ptr<IServiceHost> CurrentServiceHost() {
  std::lock_guard<std::mutex> lock(HostMutex());
  return HostInstance();
}

void SetServiceHost(std::shared_ptr<IServiceHost> host) {
  std::lock_guard<std::mutex> lock(HostMutex());
  HostInstance() = std::move(host);
}

}  // namespace kalvex
