#pragma once
// The server side of one connection: the creation handshake, then calls until the
// client goes away or sends something that is not a valid frame.

#include "platform/com/com.h"

namespace kalvex::comwire {

// Serves the connected socket `fd` (which stays open) and returns when the
// connection is over; the server object it made is released by then.
void ServeConnection(int fd, const CLSID& clsid, const ComClassFactory& factory,
                     const ComCaller& caller);

}  // namespace kalvex::comwire
