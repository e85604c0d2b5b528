#pragma once
// What the system needs of COM, on Linux: class registration in the registry
// store, a class object registered by the running server (every creation makes a
// new server object), client creation by class id with calls carried to the server
// process over a Unix-domain stream socket found from the registration, and
// in-process creation from a class object registered in this process.
// Calls are late-bound: a DISPID and typed arguments in, an HRESULT, typed
// results and an error text out.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/guid.h"

namespace kalvex {

using HRESULT = int32_t;
using DISPID = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
inline constexpr HRESULT RPC_E_INVALID_DATA = static_cast<HRESULT>(0x8001010F);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The automation types that cross the interface. VT_BOOL travels as true/false and
// is -1/0 (VARIANT_BOOL) only in its wire form; BSTR is Unicode text (UTF-16 on
// the wire, UTF-8 std::string here).
enum class VarType : uint8_t {
  VT_EMPTY = 0,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI4 = 19,
  VT_I8 = 20
};

class ComValue {
 public:
  ComValue() = default;
  static ComValue I4(int32_t v);
  static ComValue UI4(uint32_t v);
  static ComValue I8(int64_t v);
  static ComValue R8(double v);
  static ComValue Bool(bool v);
  static ComValue BStr(std::string utf8);

  VarType type() const { return type_; }
  // Typed reads; a value of another type raises Exception("Type mismatch").
  int32_t AsI4() const;
  uint32_t AsUI4() const;
  int64_t AsI8() const;
  double AsR8() const;
  bool AsBool() const;
  const std::string& AsBStr() const;

  friend bool operator==(const ComValue&, const ComValue&) = default;

 private:
  VarType type_ = VarType::VT_EMPTY;
  std::variant<std::monostate, int32_t, uint32_t, int64_t, double, bool, std::string> value_;
};

// Who is calling: the peer credentials of the client's socket, or this process.
struct ComCaller {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  bool inProcess = false;
};

// This process as the caller of in-process objects (inProcess true).
ComCaller CurrentProcessCaller();

// The result of one call: the HRESULT, the [out] and [out, retval] values in
// parameter order, and on failure the error information's description.
struct ComReply {
  HRESULT hr = S_OK;
  std::vector<ComValue> out;
  std::string errorText;
};

// A server object. The layer may call Invoke on several threads at once, also for
// one object; the object serializes its own calls where it needs to. An unknown
// DISPID answers DISP_E_MEMBERNOTFOUND, wrong argument count or types
// DISP_E_BADPARAMCOUNT / DISP_E_TYPEMISMATCH. Exceptions must not leave Invoke.
class IComObject {
 public:
  virtual ~IComObject() = default;
  virtual ComReply Invoke(DISPID dispid, const std::vector<ComValue>& in,
                          const ComCaller& caller) = 0;
};

// Makes one new server object per creation ("multiple use").
using ComClassFactory = std::function<std::shared_ptr<IComObject>()>;

// --- Registration in HKEY_CLASSES_ROOT (the "REGSERVER"/"UNREGSERVER" switches) ---
// Writes CLSID\{clsid} (default value: description), its LocalServer32 (the server
// program's path) and ProgID subkeys, the ProgID key with its description and Clsid
// subkey, and the socket path the running server listens on.
void RegisterLocalServer(const CLSID& clsid, const std::string& progId,
                         const std::string& description, const std::string& serverPath);
void UnregisterLocalServer(const CLSID& clsid, const std::string& progId);
// The socket path registered for the class; empty when the class is not registered.
std::string RegisteredSocketPath(const CLSID& clsid);
// The socket a client connects to: the registered one, or the default place of the
// ProgID's server when the system hive may not be read (it holds secrets, so ordinary
// users cannot read it); empty when neither applies.
std::string ClassSocketPath(const CLSID& clsid, const std::string& progId);

// --- The running server ---
// How many connections a registered class object serves at once. A connection
// beyond them is refused at once (its creation answers RPC_S_SERVER_TOO_BUSY); none
// waits in a queue. The total is lowered where the process's descriptors would not
// hold it.
struct ComConnectionLimits {
  size_t perUser = 1024;  // connections of one user (uid) who is not privileged
  size_t total = 4096;    // connections of all callers who are not privileged
  size_t reserved = 256;  // further connections that only privileged callers get
  // True for a caller whose connections count against total + reserved only; asked
  // once per connection. None: nobody is privileged.
  std::function<bool(const ComCaller&)> privileged;
  // Bytes of frames not yet whole that connections may hold, of one user and in all;
  // a connection whose next bytes would not fit is not read until there is room.
  // Privileged callers' bytes count against their own user's share only.
  size_t bufferedPerUser = 16u << 20;
  size_t bufferedTotal = 48u << 20;
  // A frame must be whole this long after its first byte arrived, or its connection ends.
  std::chrono::milliseconds frameDeadline{10000};
};
inline constexpr HRESULT RPC_S_SERVER_TOO_BUSY = static_cast<HRESULT>(0x800706BB);
// The limits of class objects registered from now on.
void CoSetConnectionLimits(ComConnectionLimits limits);

// Registers the class object: in-process creations use the factory from now on, and
// the server listens on the registered socket, serving each connection's calls on
// worker threads. One connection is one client object, released when the client
// releases it or its process ends. Bad input ends that connection only.
HRESULT CoRegisterClassObject(const CLSID& clsid, ComClassFactory factory, uint32_t* cookie);
// Stops listening, closes every connection of the class and waits for calls in flight.
HRESULT CoRevokeClassObject(uint32_t cookie);

// --- Clients ---
// A client object: the proxy end of one connection to one server object.
class ComClient {
 public:
  virtual ~ComClient() = default;  // releases the server object
  // Carries one call; a broken connection answers RPC_E_DISCONNECTED.
  virtual ComReply Invoke(DISPID dispid, const std::vector<ComValue>& in) = 0;
};

// CLSCTX_LOCAL_SERVER: connects to the registered server and makes a new object
// there. REGDB_E_CLASSNOTREG when the class is not registered;
// CO_E_SERVER_EXEC_FAILURE when no server answers on its socket.
HRESULT CoCreateInstance(const CLSID& clsid, std::unique_ptr<ComClient>& client);
// The same for a client that knows the class's ProgID: it reaches the server at its
// default socket place when the registration cannot be read (ClassSocketPath).
HRESULT CoCreateInstance(const CLSID& clsid, const std::string& progId,
                         std::unique_ptr<ComClient>& client);
// CLSCTX_INPROC_SERVER: a new object from the class object registered in this
// process; REGDB_E_CLASSNOTREG when none is.
HRESULT CoCreateInProcess(const CLSID& clsid, std::shared_ptr<IComObject>& object);

}  // namespace kalvex
