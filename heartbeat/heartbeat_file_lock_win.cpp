// HeartbeatFileLock over a named mutex named after the file's identity.

#include <windows.h>

#include <string>

#include "heartbeat/file_fault_injection.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "platform/long_path_win.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::u16string Hex(uint64_t value, int digits) {
  std::u16string hex(digits, u'0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) hex[i] = u"0123456789abcdef"[value & 0xF];
  return hex;
}

// The name of the lock of the file `path` names now: "Local\cairn-heartbeat-lock-<volume
// serial>-<file index>". Every name that opens the file (whatever its case, a short name, a
// link) gives the same one, as does every copy of the program; the session-local namespace
// covers the copies one user runs. Empty when the file cannot be opened or examined. The
// handle is closed at once: an open handle on the file would refuse another holder's replace.
std::u16string LockNameOfFile(const std::u16string& path) {
  // No data access: this open stands in no one's way but a replace of that very moment, and
  // the replace is retried.
  const HANDLE file = LongPathCreateFile(path, 0, kShareAll, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) return std::u16string();
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = ::GetFileInformationByHandle(file, &information) != FALSE;
  ::CloseHandle(file);
  if (!known) return std::u16string();
  const uint64_t index =
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return u"Local\\cairn-heartbeat-lock-" + Hex(information.dwVolumeSerialNumber, 8) + u"-" +
         Hex(index, 16);
}

}  // namespace

HeartbeatFileLock::HeartbeatFileLock(const std::u16string& path, uint32_t wait_ms)
    : native_(-1), status_(Status::kUnavailable) {
  if (InjectedFault(FileCall::kLock)) return;  // as if no lock could be set up
  if (path.empty()) return;
  const ULONGLONG deadline = ::GetTickCount64() + wait_ms;
  for (;;) {
    const std::u16string name = LockNameOfFile(path);
    if (name.empty()) return;
    const HANDLE mutex =
        ::CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(name.c_str()));
    if (mutex == nullptr) return;
    const ULONGLONG now = ::GetTickCount64();
    switch (::WaitForSingleObject(mutex, now < deadline ? static_cast<DWORD>(deadline - now) : 0)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // its holder died; the file it was writing is whole either way
        // Granted for the file the path named when the wait began; the holder before us may
        // have renamed a new file over the path meanwhile, and that one is what the next
        // holder reads and replaces: its lock is the one to take.
        if (LockNameOfFile(path) == name) {
          native_ = reinterpret_cast<intptr_t>(mutex);
          status_ = Status::kLocked;
          return;
        }
        ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
        continue;
      case WAIT_TIMEOUT:
        status_ = Status::kTimedOut;
        break;
      default:
        break;
    }
    ::CloseHandle(mutex);
    return;
  }
}

HeartbeatFileLock::~HeartbeatFileLock() {
  if (native_ == -1) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(native_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

}  // namespace heartbeat
}  // namespace cairn
