#pragma once
// The socket end of a registered class object: listens on the class's socket and
// serves each connection on a thread of its own, as many as its limits admit.

#include <memory>
#include <string>
#include <thread>

#include "platform/com/com.h"

namespace kalvex::comwire {

class ComListener {
 public:
  ComListener(const CLSID& clsid, ComClassFactory factory, ComConnectionLimits limits = {});
  ~ComListener();  // Stop()
  ComListener(const ComListener&) = delete;
  ComListener& operator=(const ComListener&) = delete;

  // Takes over `socketPath` and starts accepting: a listening socket handed over
  // by systemd for that path is used as it is; otherwise a dead server's socket
  // file is replaced. Fails when another live server holds the path or it cannot be made.
  HRESULT Start(const std::string& socketPath);
  // Stops accepting, closes every connection and waits for their calls to end.
  void Stop();

  struct Shared;  // what the connection threads share; outlives the listener

 private:
  HRESULT Listen(const std::string& socketPath);
  void AcceptLoop();
  bool WaitForListener();
  void Admit(int fd);
  void Refuse(int fd);

  std::shared_ptr<Shared> shared_;
  std::string path_;
  int listen_fd_ = -1;
  bool inherited_ = false;  // systemd's socket: neither closed nor removed by Stop
  int lock_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread acceptor_;
};

}  // namespace kalvex::comwire
