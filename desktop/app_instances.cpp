/*
 * Gives each running copy of one executable in one session a numbered slot, held by an flock on a
 * lock file, and a local socket per slot. A later start uses that socket to hand over its command
 * line. The constructor resolves the runtime folder, builds the per-program base name, takes the
 * lowest free slot and only then listens; a failure along the way turns the guard off rather than
 * stopping start-up. Messages travel as a little-endian frame built by EncodeMessage and parsed
 * piece by piece by DecodeMessage. The receiver answers one byte, so SendCmdLineParams can count
 * who took the message.
 */
#include "desktop/app_instances.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

// Slots past this are never tried, so a 65th instance gets no slot and FSlot stays -1.
constexpr int kMaxSlots = 64;
constexpr int kSendTimeoutMs = 5000;
// Length fields above these limits mark a frame malformed before any of its data is waited for, so
// a length field cannot make the receiver buffer unbounded data.
constexpr uint32_t kMaxClassBytes = 256;
constexpr uint32_t kMaxDataBytes = 1 << 20;

// A folder only this user can enter: a real folder (no link), owned by the effective
// user, with no access for group or others.
bool PrivateFolder(const std::string& path) {
  struct stat st;
  // lstat is used so that a link to a folder fails S_ISDIR. Masking with 0777 ignores the file
  // type and special bits, so only the permission bits must equal 0700.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 0777) == 0700;
}

std::string FallbackFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. For example, euid 1000 without TMPDIR gives
  // /tmp/kalvex-runtime-1000.
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kalvex-runtime-" + std::to_string(geteuid());
}

// The folder of the locks and sockets; empty when this user has no private one.
std::string RuntimeFolder(const std::string& given) {
  // A folder given by the caller is used without the private-folder check.
  if (!given.empty()) return given;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && PrivateFolder(runtime)) return runtime;
  const std::string fallback = FallbackFolder();
  // The result of mkdir is ignored: an existing folder is acceptable if PrivateFolder then accepts
  // it, and a folder owned by another user fails that check.
  mkdir(fallback.c_str(), 0700);
  if (PrivateFolder(fallback)) return fallback;
  std::fprintf(stderr,
               "Single-instance guard off: %s is not a folder of this user with mode 0700\n",
               fallback.c_str());
  return std::string();
}

// FNV-1a over the executable's path and the session: one name per program copy and session.
std::string InstanceName(const std::string& executablePath) {
  const char* session = std::getenv("XDG_SESSION_ID");
  // The '\0' separator keeps pairs apart that would otherwise join to the same text, such as
  // "ab"+"c" and "a"+"bc". A missing session counts as empty.
  const std::string key = executablePath + '\0' + (session ? session : "");
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  // Sixteen hex digits plus the terminator fill text[17] exactly.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("kalvex-instance-") + text;
}

std::string LockPath(const std::string& base, int slot) {
  return base + "." + std::to_string(slot) + ".lock";
}
std::string SocketPath(const std::string& base, int slot) {
  return base + "." + std::to_string(slot) + ".sock";
}

enum class SlotLock { Held, Taken, Failed };

// Takes the slot's lock when it is free; `fd` then holds it. The lock is never
// reached through a link.
SlotLock TryLock(const std::string& path, int& fd) {
  // O_CREAT lets the first start make the file. Only the lock matters, and the destructor just
  // closes the descriptor.
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return SlotLock::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return SlotLock::Held;
  // errno is saved across close, which may change it, so TakeSlot can still print the flock error.
  const int error = errno;
  close(fd);
  fd = -1;
  errno = error;
  // EWOULDBLOCK means a live process holds the slot; any other error turns the guard off in
  // TakeSlot.
  return error == EWOULDBLOCK ? SlotLock::Taken : SlotLock::Failed;
}

// A slot is taken while a running instance holds its lock.
bool SlotTaken(const std::string& base, int slot) {
  // There is no O_CREAT here, because a missing lock file means no instance holds the slot.
  const int fd = open(LockPath(base, slot).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // The probe tries the lock itself; when the attempt succeeds the slot is free, and close
  // releases that brief lock again.
  const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return taken;
}

void AppendU32(QByteArray& out, uint32_t v) {
  // Least significant byte first, matching ReadLE.
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void AppendU64(QByteArray& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint64_t ReadLE(const QByteArray& in, qsizetype at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return v;
}

// Frame layout: dwData (4 bytes), wParam (8), class length (4) at offset 12, class bytes from
// offset 16, data length (4), then the data. For example, class "AB" with 3 data bytes gives
// 16+2+4+3 = 25 bytes.
QByteArray EncodeMessage(const TCopyData& message) {
  QByteArray out;
  AppendU32(out, message.dwData);
  AppendU64(out, message.wParam);
  AppendU32(out, static_cast<uint32_t>(message.windowClass.size()));
  out.append(message.windowClass.data(), static_cast<qsizetype>(message.windowClass.size()));
  AppendU32(out, static_cast<uint32_t>(message.data.size()));
  out.append(reinterpret_cast<const char*>(message.data.data()),
             static_cast<qsizetype>(message.data.size()));
  return out;
}

enum class Decoded { Incomplete, Complete, Malformed };

Decoded DecodeMessage(const QByteArray& in, TCopyData& message) {
  // Sixteen bytes are needed before the class length at offset 12 can be read.
  if (in.size() < 16) return Decoded::Incomplete;
  const uint32_t classBytes = static_cast<uint32_t>(ReadLE(in, 12, 4));
  if (classBytes > kMaxClassBytes) return Decoded::Malformed;
  // Because classBytes is at most 256, dataAt stays small; with dataBytes at most 1 MiB, the sum
  // below cannot overflow.
  const qsizetype dataAt = 16 + classBytes;
  if (in.size() < dataAt + 4) return Decoded::Incomplete;
  const uint32_t dataBytes = static_cast<uint32_t>(ReadLE(in, dataAt, 4));
  if (dataBytes > kMaxDataBytes) return Decoded::Malformed;
  if (in.size() < dataAt + 4 + dataBytes) return Decoded::Incomplete;
  // Fields are read only once the whole frame is buffered; bytes after the frame are ignored.
  message.dwData = static_cast<uint32_t>(ReadLE(in, 0, 4));
  message.wParam = ReadLE(in, 4, 8);
  message.windowClass.assign(in.constData() + 16, classBytes);
  const auto* data = reinterpret_cast<const uint8_t*>(in.constData() + dataAt + 4);
  message.data.assign(data, data + dataBytes);
  return Decoded::Complete;
}

}  // namespace

std::vector<uint8_t> CmdLineParamsData(const std::vector<std::string>& params) {
  std::string text;
  // Every parameter gets CR LF, including the last one; no parameters give an empty vector.
  for (const std::string& param : params) text += param + "\r\n";
  std::vector<uint8_t> bytes;
  for (char16_t unit : Utf8ToUtf16(text)) {
    // Low byte first, so the bytes are little-endian; a character outside the BMP becomes two
    // units, that is four bytes.
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

TAppInstances::TAppInstances(const std::string& executablePath, const std::string& runtimeFolder) {
  const std::string folder = RuntimeFolder(runtimeFolder);
  // Without a folder no slot is taken and no server is made, so FSlot stays -1 and FServer stays
  // null.
  FUnguarded = folder.empty();
  if (FUnguarded) return;
  FBase = folder + "/" + InstanceName(executablePath);
  // Listening waits for a held slot because the socket path carries the slot number.
  if (TakeSlot()) Listen();
}

bool TAppInstances::TakeSlot() {
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    // TryLock overwrites FLockFd on each try; FLockFd holds a descriptor only after Held and is -1
    // after Taken.
    switch (TryLock(LockPath(FBase, slot), FLockFd)) {
      case SlotLock::Held:
        FSlot = slot;
        return true;
      case SlotLock::Taken:
        break;
      case SlotLock::Failed:
        std::fprintf(stderr, "Single-instance guard off: %s: %s\n", LockPath(FBase, slot).c_str(),
                     std::strerror(errno));
        // A lock error on any slot turns the guard off instead of counting this start as a later
        // instance.
        FUnguarded = true;
        return false;
    }
  }
  // When all slots are taken, FSlot stays -1 and FUnguarded stays false, so CheckInstance answers
  // false.
  return false;
}

void TAppInstances::Listen() {
  const QString socketPath = QString::fromStdString(SocketPath(FBase, FSlot));
  // This slot's lock is held here, so no live instance can be using a socket file at this path.
  QLocalServer::removeServer(socketPath);  // left behind by an instance that was killed
  FServer = new QLocalServer(this);
  // Only the same user may connect to the socket.
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(FServer, &QLocalServer::newConnection, this, &TAppInstances::TakeMessages);
  FServer->listen(socketPath);
}

TAppInstances::~TAppInstances() {
  if (FServer) FServer->close();
  if (FLockFd >= 0) close(FLockFd);  // closing releases the slot
}

bool TAppInstances::CheckInstance(int maxInstances) const {
  // Slots are taken lowest-free first. For example, with slots 0 and 1 held, this instance gets 2
  // and passes only when maxInstances is 3 or more.
  return FUnguarded || (FSlot >= 0 && FSlot < maxInstances);
}

void TAppInstances::TakeMessages() {
  // Each connection gets its own buffer, shared with its lambda, so bytes from several readyRead
  // signals add up into one frame.
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      TCopyData message;
      switch (DecodeMessage(*buffer, message)) {
        case Decoded::Incomplete:
          // Returning waits for more bytes; the buffer keeps what has arrived so far.
          return;
        case Decoded::Malformed:
          // Aborting drops the connection; the disconnected connection above then deletes the
          // socket.
          socket->abort();
          return;
        case Decoded::Complete:
          if (OnCopyData) OnCopyData(message);
          socket->write("\1", 1);  // taken: the sender's call returns
          socket->flush();
          socket->disconnectFromServer();
          return;
      }
    });
  }
}

int TAppInstances::SendCmdLineParams(const std::string& windowClass, uint64_t originatorWindow,
                                     const std::vector<std::string>& params) const {
  const QByteArray message =
      EncodeMessage({1, originatorWindow, windowClass, CmdLineParamsData(params)});
  int taken = 0;
  // An unguarded instance sends nothing and answers 0.
  for (int slot = 0; slot < kMaxSlots && !FUnguarded; ++slot) {
    // Skips this instance's own slot and slots whose lock is free, since a socket file there may
    // be left over.
    if (slot == FSlot || !SlotTaken(FBase, slot)) continue;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SocketPath(FBase, slot)));
    // A failed step skips only that instance; each step waits at most kSendTimeoutMs.
    if (!socket.waitForConnected(kSendTimeoutMs)) continue;
    socket.write(message);
    if (!socket.waitForBytesWritten(kSendTimeoutMs)) continue;
    // An instance counts only when it answers the single byte 1.
    if (socket.waitForReadyRead(kSendTimeoutMs) && socket.read(1) == "\1") ++taken;
  }
  return taken;
}

}  // namespace kalvex
