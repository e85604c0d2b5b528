#pragma once
// The socket end of a registered class object: one thread accepts connections on the
// class's socket; serving threads wait on every connection at once (epoll), put their
// frames together, and the one that finds a frame whole runs its call and sends the
// reply itself. So a connection only waiting for bytes holds no thread, and as many
// connections are served as the limits admit.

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

  struct Shared;  // what the accepting loop and the serving threads share
  struct Connection;

 private:
  HRESULT Listen(const std::string& socketPath);
  HRESULT Watch();
  void ServeLoop();
  void AcceptSome();
  void Admit(int fd);
  void Refuse(int fd);
  void Sweep();

  bool listenPaused_ = false;
  std::unique_ptr<Shared> shared_;
  std::string path_;
  int listen_fd_ = -1;
  bool inherited_ = false;  // systemd's socket: neither closed nor removed by Stop
  int lock_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread loop_;
};

}  // namespace kalvex::comwire
