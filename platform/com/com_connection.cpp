#include "platform/com/com_connection.h"

#include <exception>
#include <optional>

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/com/com_socket.h"

namespace kalvex::comwire {

namespace {

void Drop(const ComCaller& caller, const std::string& error) {
  OutputDebugString("COM: connection of process " + std::to_string(caller.pid) +
                    " dropped: " + error);
}

// One frame of the expected kind, or nothing when the connection is over.
std::optional<std::string> NextPayload(int fd, FrameKind expected, const ComCaller& caller) {
  FrameHeader header;
  std::string payload, error;
  FrameRead read = ReadFrame(fd, header, payload, error);
  if (read == FrameRead::kClosed) return std::nullopt;
  if (read == FrameRead::kFrame && header.kind != expected) error = "Unexpected frame kind";
  if (!error.empty()) {
    Drop(caller, error);
    return std::nullopt;
  }
  return payload;
}

ComReply CreateObject(const CLSID& requested, const CLSID& served, const ComClassFactory& factory,
                      std::shared_ptr<IComObject>& object) {
  if (!(requested == served)) return {REGDB_E_CLASSNOTREG, {}, "Class not registered"};
  try {
    object = factory();
  } catch (const std::exception& e) {
    return {E_UNEXPECTED, {}, e.what()};
  }
  if (!object) return {E_NOINTERFACE, {}, "No such interface supported"};
  return {};
}

ComReply InvokeGuarded(IComObject& object, const CallRequest& call, const ComCaller& caller) {
  try {
    return object.Invoke(call.dispid, call.in, caller);
  } catch (const std::exception& e) {
    return {E_UNEXPECTED, {}, e.what()};
  }
}

std::string ReplyFrame(const ComReply& reply) {
  try {
    return EncodeReply(reply);
  } catch (const Exception& e) {
    return EncodeReply({E_UNEXPECTED, {}, e.Message()});
  }
}

}  // namespace

void ServeConnection(int fd, const CLSID& clsid, const ComClassFactory& factory,
                     const ComCaller& caller) {
  std::string error;
  std::optional<std::string> payload = NextPayload(fd, FrameKind::kCreate, caller);
  if (!payload) return;
  std::optional<CLSID> requested = DecodeCreate(*payload, error);
  if (!requested) return Drop(caller, error);
  std::shared_ptr<IComObject> object;
  ComReply created = CreateObject(*requested, clsid, factory, object);
  if (!SendAll(fd, EncodeReply(created)) || FAILED(created.hr)) return;
  while ((payload = NextPayload(fd, FrameKind::kCall, caller))) {
    std::optional<CallRequest> call = DecodeCall(*payload, error);
    if (!call) return Drop(caller, error);
    if (!SendAll(fd, ReplyFrame(InvokeGuarded(*object, *call, caller)))) return;
  }
}

}  // namespace kalvex::comwire
