#pragma once
// The server side of one connection's frames: the creation first, then calls, until
// the client goes away or sends something that is not a valid frame.

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/com.h"
#include "platform/com/com_wire.h"

namespace kalvex::comwire {

class ServedConnection {
 public:
  ServedConnection(const CLSID& clsid, const ComClassFactory& factory, const ComCaller& caller)
      : clsid_(clsid), factory_(factory), caller_(caller) {}

  // Turns one whole frame into the reply to send (empty: none). False when the
  // connection ends after that reply.
  bool Serve(const FrameHeader& header, std::string_view payload, std::string& reply);
  // Ends the connection for bad input or a broken socket, with a debug line.
  void Drop(const std::string& error) const;
  // Releases the server object the connection made.
  void Release() { object_.reset(); }

 private:
  bool Create(std::string_view payload, std::string& reply);

  const CLSID clsid_;
  const ComClassFactory& factory_;
  const ComCaller caller_;
  std::shared_ptr<IComObject> object_;  // set once the creation succeeded
};

}  // namespace kalvex::comwire
