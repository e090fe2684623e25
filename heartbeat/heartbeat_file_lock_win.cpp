// HeartbeatFileLock over a named mutex.

#include <windows.h>

#include <string>

#include "heartbeat/file_fault_injection.h"
#include "heartbeat/heartbeat_file_lock.h"
#include "heartbeat/name_hash.h"

namespace cairn {
namespace heartbeat {
namespace {

// The same file reached through the same path in another copy of the program gives the same
// name; case and separators do not tell files apart on Windows.
std::u16string MutexName(const std::u16string& path) {
  std::u16string normal = path;
  for (char16_t& c : normal) {
    if (c == u'/') c = u'\\';
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return u"Local\\cairn-heartbeat-lock-" + NameHash(normal);
}

}  // namespace

HeartbeatFileLock::HeartbeatFileLock(const std::u16string& path, uint32_t wait_ms)
    : native_(-1), status_(Status::kUnavailable) {
  if (InjectedFault(FileCall::kLock)) return;  // as if no lock could be set up
  if (path.empty()) return;
  const std::u16string name = MutexName(path);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(name.c_str()));
  if (mutex == nullptr) return;
  switch (::WaitForSingleObject(mutex, wait_ms)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder died; the file it was writing is whole either way
      native_ = reinterpret_cast<intptr_t>(mutex);
      status_ = Status::kLocked;
      return;
    case WAIT_TIMEOUT:
      status_ = Status::kTimedOut;
      break;
    default:
      break;
  }
  ::CloseHandle(mutex);
}

HeartbeatFileLock::~HeartbeatFileLock() {
  if (native_ == -1) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(native_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

}  // namespace heartbeat
}  // namespace cairn
