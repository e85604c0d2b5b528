#include <unistd.h>

#include <mutex>

#include "platform/base/errors.h"
#include "platform/com/com.h"
#include "platform/com/com_socket.h"

namespace kalvex {

namespace {

constexpr char kDisconnectedText[] = "The object invoked has disconnected from its clients.";

// The proxy of one server object; the connection is the object's lifetime.
class SocketComClient : public ComClient {
 public:
  SocketComClient(int fd, const comwire::FrameReader& reader) : fd_(fd), reader_(reader) {}
  ~SocketComClient() override { Close(); }

  ComReply Invoke(DISPID dispid, const std::vector<ComValue>& in) override {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return {RPC_E_DISCONNECTED, {}, kDisconnectedText};
    std::string frame;
    try {
      frame = comwire::EncodeCall(dispid, in);
    } catch (const Exception& e) {
      return {E_INVALIDARG, {}, e.Message()};
    }
    if (!comwire::SendAll(fd_, frame)) return Broken(RPC_E_DISCONNECTED, kDisconnectedText);
    return Receive();
  }

 private:
  ComReply Receive() {
    comwire::FrameHeader header;
    std::string payload, error;
    if (reader_.Next(header, payload, error) != comwire::FrameRead::kFrame) {
      return Broken(RPC_E_DISCONNECTED, kDisconnectedText);
    }
    if (header.kind != comwire::FrameKind::kReply) error = "Unexpected frame kind";
    std::optional<ComReply> reply;
    if (error.empty()) reply = comwire::DecodeReply(payload, error);
    if (!reply) return Broken(RPC_E_INVALID_DATA, "Invalid reply from the server: " + error);
    return std::move(*reply);
  }

  // A connection that failed once carries no further call.
  ComReply Broken(HRESULT hr, const std::string& text) {
    Close();
    return {hr, {}, text};
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  std::mutex mutex_;
  int fd_;
  comwire::FrameReader reader_;  // nothing comes unasked, so it may read ahead
};

// The server's answer to the creation request; CO_E_SERVER_EXEC_FAILURE when there is none.
HRESULT Handshake(int fd, const CLSID& clsid, comwire::FrameReader& reader) {
  comwire::FrameHeader header;
  std::string payload, error;
  // A server that refuses the connection has answered before closing: the answer is
  // read even when sending the request found the connection closed.
  comwire::SendAll(fd, comwire::EncodeCreate(clsid));
  if (reader.Next(header, payload, error) != comwire::FrameRead::kFrame ||
      header.kind != comwire::FrameKind::kReply) {
    return CO_E_SERVER_EXEC_FAILURE;
  }
  std::optional<ComReply> reply = comwire::DecodeReply(payload, error);
  return reply ? reply->hr : CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace

HRESULT CoCreateInstance(const CLSID& clsid, std::unique_ptr<ComClient>& client) {
  return CoCreateInstance(clsid, "", client);
}

HRESULT CoCreateInstance(const CLSID& clsid, const std::string& progId,
                         std::unique_ptr<ComClient>& client) {
  client.reset();
  std::string path;
  try {
    path = ClassSocketPath(clsid, progId);
  } catch (const std::exception&) {
    return REGDB_E_CLASSNOTREG;
  }
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  int fd = comwire::ConnectUnix(path);
  if (fd < 0) return CO_E_SERVER_EXEC_FAILURE;
  comwire::FrameReader reader(fd, true);
  HRESULT hr = Handshake(fd, clsid, reader);
  if (FAILED(hr)) {
    close(fd);
    return hr;
  }
  client = std::make_unique<SocketComClient>(fd, reader);
  return S_OK;
}

}  // namespace kalvex
