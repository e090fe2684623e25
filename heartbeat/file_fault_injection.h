#ifndef HEARTBEAT_FILE_FAULT_INJECTION_H_
#define HEARTBEAT_FILE_FAULT_INJECTION_H_

#include <cstddef>
#include <cstdint>

// Test mode of the heartbeat file layer: makes the N-th system call of the store fail, with an
// error the platform gives for that kind of call, so that tests can show what every single I/O
// failure does to the stored record. The file layer (file_io_*.cpp, heartbeat_file_lock_*.cpp)
// asks InjectedFault before each system call it makes; outside tests nothing is armed and the
// question costs one atomic load.

namespace cairn {
namespace heartbeat {

// The kinds of system call the store makes.
enum class FileCall {
  kCreate,  // an open that may create the file
  kOpen,    // an open for reading
  kWrite,   // writing, or cutting the file to its length
  kFlush,   // flushing a file to the disk
  kClose,
  kRename,
  kRemove,
  kList,  // listing a folder
  kStat,  // a file's type and modification time
  kSize,  // an open file's size
  kRead,
  kLock,  // setting up the cross-process lock
};

// True when this call is to fail: the platform's error for it (errno, or the thread's last
// error on Windows) has been set, and the caller goes on as if the system had answered so.
bool InjectedFault(FileCall call);

// Test side. Arms the fault: the `call_number`-th (1-based) call counted from now fails with
// the `error_choice`-th error of that call's kind (modulo their number). One fault at a time;
// arm and disarm while no other thread uses the file layer.
void ArmFileFaultForTesting(uint64_t call_number, size_t error_choice);

// What happened since arming; disarms.
struct InjectedFaultReport {
  uint64_t calls = 0;  // calls counted
  bool injected = false;
  FileCall call = FileCall::kCreate;  // when injected: its kind,
  const char* error_name = "";        // the error it was given,
  size_t error_count = 0;             // and how many errors that kind has
};
InjectedFaultReport DisarmFileFaultForTesting();

const char* FileCallName(FileCall call);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_FILE_FAULT_INJECTION_H_
