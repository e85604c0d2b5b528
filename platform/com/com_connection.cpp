/*
 * Drives one served connection. The first frame must be a creation naming the served class, which
 * builds the object through the factory; every later frame must be a call dispatched to that
 * object. Exceptions from the factory, Invoke or reply encoding become E_UNEXPECTED replies, so
 * none escapes. An undecodable frame or a wrong frame kind ends the connection with a debug line.
 */
#include "platform/com/com_connection.h"

#include <exception>
#include <optional>

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"

namespace kalvex::comwire {

namespace {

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
    // When the reply's values cannot be encoded, only an E_UNEXPECTED reply with the error text is
    // sent.
    return EncodeReply({E_UNEXPECTED, {}, e.Message()});
  }
}

}  // namespace

void ServedConnection::Drop(const std::string& error) const {
  OutputDebugString("COM: connection of process " + std::to_string(caller_.pid) +
                    " dropped: " + error);
}

bool ServedConnection::Create(std::string_view payload, std::string& reply) {
  std::string error;
  std::optional<CLSID> requested = DecodeCreate(payload, error);
  if (!requested) {
    Drop(error);
    return false;
  }
  ComReply created = CreateObject(*requested, clsid_, factory_, object_);
  reply = EncodeReply(created);
  // A failed creation is still answered, and false then ends the connection; object_ stays null,
  // so nothing is served.
  return SUCCEEDED(created.hr);
}

bool ServedConnection::Serve(const FrameHeader& header, std::string_view payload,
                             std::string& reply) {
  reply.clear();
  // Before a successful creation only kCreate is accepted, and after it only kCall.
  const FrameKind expected = object_ ? FrameKind::kCall : FrameKind::kCreate;
  if (header.kind != expected) {
    Drop("Unexpected frame kind");
    return false;
  }
  if (!object_) return Create(payload, reply);
  std::string error;
  std::optional<CallRequest> call = DecodeCall(payload, error);
  if (!call) {
    Drop(error);
    return false;
  }
  reply = ReplyFrame(InvokeGuarded(*object_, *call, caller_));
  return true;
}

}  // namespace kalvex::comwire
