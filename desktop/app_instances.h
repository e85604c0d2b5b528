#pragma once
// The list of running instances of one executable in one login session, and the
// hand-over of a later start's command line to the windows of the running ones.
// Each instance holds the lowest free slot lock in the runtime folder under a name
// made from the executable's path and the session ($XDG_SESSION_ID), and listens on
// a local socket of that slot. The runtime folder is $XDG_RUNTIME_DIR, else
// $TMPDIR/kalvex-runtime-<uid> (/tmp without TMPDIR), each only when it is a folder
// of this user with mode 0700 and no link. Without such a folder, or when a lock
// cannot be made, the guard is off: every start counts as the first.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace kalvex {

// What a WM_COPYDATA message carries: its data kind, the sender's window and bytes.
struct TCopyData {
  uint32_t dwData = 0;
  uint64_t wParam = 0;
  std::string windowClass;  // the class the sender addressed
  std::vector<uint8_t> data;
};

class TAppInstances : public QObject {
  Q_OBJECT

 public:
  // Registers this process in the list; `runtimeFolder` empty: the private folder
  // above; a given one is taken as the caller's own.
  explicit TAppInstances(const std::string& executablePath,
                         const std::string& runtimeFolder = std::string());
  // Leaves the list.
  ~TAppInstances() override;

  // True when fewer than `maxInstances` instances were registered before this one.
  bool CheckInstance(int maxInstances) const;
  // Sends the command-line parameters (each followed by CR LF, as UTF-16 text
  // without a terminating zero) with data kind 1 to the windows of `windowClass`
  // of every other registered instance, waiting for each to take it (at most a
  // few seconds per instance). Answers how many instances took it.
  int SendCmdLineParams(const std::string& windowClass, uint64_t originatorWindow,
                        const std::vector<std::string>& params) const;
  // This instance's place in the list (0 for the first); -1 when it did not register.
  int InstanceIndex() const { return FSlot; }

  // Runs on the user-interface thread for every message another start sends here.
  std::function<void(const TCopyData&)> OnCopyData;

 private:
  bool TakeSlot();
  void Listen();
  void TakeMessages();

  std::string FBase;  // runtime folder + name, without the slot suffix
  int FSlot = -1;
  int FLockFd = -1;
  bool FUnguarded = false;  // no lock could be made: never a second instance
  QLocalServer* FServer = nullptr;
};

// The command-line parameters as the hand-over carries them: each followed by
// CR LF, as UTF-16 (little-endian) bytes, no terminating zero.
std::vector<uint8_t> CmdLineParamsData(const std::vector<std::string>& params);

}  // namespace kalvex
