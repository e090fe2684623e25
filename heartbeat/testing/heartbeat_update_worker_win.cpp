// UpdateWorker over CreateProcessW: heartbeat_update_worker.exe, beside the test program, with
// its standard input and output on two pipes.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "heartbeat/testing/heartbeat_update_worker.h"

namespace cairn {
namespace heartbeat {
namespace testing {
namespace {

// Converts char by char, which gives the right text for ASCII only.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring WorkerProgram() {
  wchar_t own[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, own, sizeof(own) / sizeof(own[0]));
  std::wstring path(own, length);
  // The + 1 keeps the separator: C:\out\tests.exe gives C:\out\heartbeat_update_worker.exe.
  // Without a separator, npos + 1 wraps to 0 and the bare file name remains.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"heartbeat_update_worker.exe";
}

// A pipe whose `child_end` (0: read, 1: write) is inherited and whose other end is not.
bool CreateChildPipe(HANDLE ends[2], int child_end) {
  // TRUE makes both ends inheritable, so the parent's end has to lose the flag before a process
  // starts. A worker holding a copy of its own command pipe's write end would never see the end of
  // its input.
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
  if (!::CreatePipe(&ends[0], &ends[1], &attributes, 0)) return false;
  ::SetHandleInformation(ends[1 - child_end], HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

UpdateWorker::UpdateWorker(const std::string& data_folder, const std::string& agent) {
  HANDLE to_child[2];
  HANDLE from_child[2];
  if (!CreateChildPipe(to_child, 0)) return;
  if (!CreateChildPipe(from_child, 1)) {
    ::CloseHandle(to_child[0]);
    ::CloseHandle(to_child[1]);
    return;
  }
  const std::wstring program = WorkerProgram();
  // The quotes keep a path with spaces in one argument. Nothing is escaped, so neither argument
  // may contain a quote or end in a backslash.
  std::wstring command_line =
      L"\"" + program + L"\" \"" + Widen(data_folder) + L"\" \"" + Widen(agent) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = to_child[0];
  startup.hStdOutput = from_child[1];
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line buffer, hence the mutable string. Handle
  // inheritance must be on for the redirected standard handles to reach the worker.
  const BOOL created = ::CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
  ::CloseHandle(to_child[0]);
  ::CloseHandle(from_child[1]);
  if (!created) {
    ::CloseHandle(to_child[1]);
    ::CloseHandle(from_child[0]);
    return;
  }
  ::CloseHandle(process.hThread);
  process_ = reinterpret_cast<intptr_t>(process.hProcess);
  // The stream takes over the handle, so fclose closes the pipe end as well.
  commands_ = ::_fdopen(::_open_osfhandle(reinterpret_cast<intptr_t>(to_child[1]), 0), "wb");
  replies_ =
      ::_fdopen(::_open_osfhandle(reinterpret_cast<intptr_t>(from_child[0]), _O_RDONLY), "rb");
}

bool UpdateWorker::Kill() {
  if (commands_ == nullptr || process_ == -1) return false;
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  // Reset so that the destructor neither waits on this handle nor closes it a second time.
  process_ = -1;
  // TerminateProcess only starts the ending; the wait returns once the process is gone.
  const bool ended =
      ::TerminateProcess(process, 9) && ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  // Nobody reads the commands any more: the destructor sends none.
  std::fclose(commands_);
  commands_ = nullptr;
  return ended;
}

// The order matters: the worker blocks reading commands, so it must get "quit" or the end of its
// input before the unlimited wait. replies_ stays open until then, so a last reply still has a
// reader's end to go to.
UpdateWorker::~UpdateWorker() {
  if (commands_ != nullptr) {
    Send("quit");
    std::fclose(commands_);
  }
  if (process_ != -1) {
    const HANDLE process = reinterpret_cast<HANDLE>(process_);
    ::WaitForSingleObject(process, INFINITE);
    ::CloseHandle(process);
  }
  if (replies_ != nullptr) std::fclose(replies_);
}

}  // namespace testing
}  // namespace heartbeat
}  // namespace cairn
