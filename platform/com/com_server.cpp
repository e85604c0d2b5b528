/*
 * Keeps a process-wide table of class registrations keyed by cookie, all of it behind one mutex.
 * Registering a class reads its socket path: with a path, a ComListener is started that serves
 * out-of-process creations through the factory; without one, the class serves in-process creations
 * only. Revoking erases the entry under the lock and stops its listener after the lock is
 * released. In-process creation copies the matching factory under the lock and calls it outside
 * the lock.
 */
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/base/debug_output.h"
#include "platform/com/com.h"
#include "platform/com/com_listener.h"

namespace kalvex {

namespace {

// Returned when the class id already has an entry in the table.
constexpr HRESULT kObjectIsRegistered = static_cast<HRESULT>(0x800401FB);  // CO_E_OBJISREG

// One registration. The factory is kept here even when a listener also serves the class, because
// in-process creations look it up here.
struct RegisteredClass {
  CLSID clsid;
  ComClassFactory factory;
  std::unique_ptr<comwire::ComListener> listener;  // none when nobody registered the class
};

// Every field is guarded by `mutex`. Cookies are handed out from 1 upwards, one per successful
// registration.
struct ClassTable {
  std::mutex mutex;
  std::map<uint32_t, RegisteredClass> classes;
  uint32_t nextCookie = 1;
  ComConnectionLimits limits;

  // This is a linear scan, since the map is keyed by cookie rather than class id. The caller must
  // hold `mutex`.
  bool Holds(const CLSID& clsid) const {
    for (const auto& [cookie, entry] : classes) {
      if (entry.clsid == clsid) return true;
    }
    return false;
  }
};

// Never destroyed: class objects may be revoked during static destruction.
ClassTable& Table() {
  static ClassTable* table = new ClassTable;
  return *table;
}

// An empty result covers both no registration and an unreadable one. The exception is logged, so
// the caller treats both as in-process only.
std::string SocketPathOf(const CLSID& clsid) {
  try {
    return RegisteredSocketPath(clsid);
  } catch (const std::exception& e) {
    OutputDebugString("COM: registration of " + GUIDToString(clsid) + " unreadable: " + e.what());
    return "";
  }
}

}  // namespace

// An empty factory or a null cookie gives E_INVALIDARG. A class id already present is refused. A
// listener that fails to start returns its HRESULT, with nothing recorded and `*cookie` untouched.
HRESULT CoRegisterClassObject(const CLSID& clsid, ComClassFactory factory, uint32_t* cookie) {
  if (!factory || cookie == nullptr) return E_INVALIDARG;
  ClassTable& table = Table();
  std::lock_guard lock(table.mutex);
  if (table.Holds(clsid)) return kObjectIsRegistered;
  // The factory is copied into the entry before being moved into the listener, so the entry keeps
  // a usable copy.
  RegisteredClass entry{clsid, factory, nullptr};
  std::string path = SocketPathOf(clsid);
  if (path.empty()) {
    OutputDebugString("COM: class " + GUIDToString(clsid) +
                      " is not registered; serving in-process creations only");
  } else {
    entry.listener =
        std::make_unique<comwire::ComListener>(clsid, std::move(factory), table.limits);
    HRESULT hr = entry.listener->Start(path);
    if (FAILED(hr)) return hr;
  }
  *cookie = table.nextCookie++;
  table.classes.emplace(*cookie, std::move(entry));
  return S_OK;
}

// `table.limits` is what CoRegisterClassObject passes to each listener it creates.
void CoSetConnectionLimits(ComConnectionLimits limits) {
  ClassTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.limits = std::move(limits);
}

HRESULT CoRevokeClassObject(uint32_t cookie) {
  ClassTable& table = Table();
  std::unique_ptr<comwire::ComListener> listener;
  {
    std::lock_guard lock(table.mutex);
    auto found = table.classes.find(cookie);
    if (found == table.classes.end()) return E_INVALIDARG;
    // The listener is moved out before the erase so it outlives the entry.
    listener = std::move(found->second.listener);
    table.classes.erase(found);
  }
  // Outside the table's lock: calls in flight may still create in-process objects.
  if (listener) listener->Stop();
  return S_OK;
}

// `object` is cleared first, so every failure path leaves it null. The factory is called outside
// the non-recursive mutex, so it may itself call into the table.
HRESULT CoCreateInProcess(const CLSID& clsid, std::shared_ptr<IComObject>& object) {
  object.reset();
  ComClassFactory factory;
  {
    ClassTable& table = Table();
    std::lock_guard lock(table.mutex);
    for (const auto& [cookie, entry] : table.classes) {
      if (entry.clsid == clsid) factory = entry.factory;
    }
  }
  // Failures map to three codes: no entry gives REGDB_E_CLASSNOTREG, a thrown std::exception gives
  // E_UNEXPECTED, and a null result gives E_NOINTERFACE.
  if (!factory) return REGDB_E_CLASSNOTREG;
  try {
    object = factory();
  } catch (const std::exception& e) {
    OutputDebugString(std::string("COM: in-process creation failed: ") + e.what());
    return E_UNEXPECTED;
  }
  return object ? S_OK : E_NOINTERFACE;
}

// Describes this process by its own pid, uid and gid.
ComCaller CurrentProcessCaller() { return ComCaller{getpid(), getuid(), getgid(), true}; }

}  // namespace kalvex
