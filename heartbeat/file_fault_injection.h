#ifndef HEARTBEAT_FILE_FAULT_INJECTION_H_
#define HEARTBEAT_FILE_FAULT_INJECTION_H_

// The seam through which tests make the heartbeat file layer's system calls fail. The file
// layer (file_io_*.cpp, heartbeat_file_lock_*.cpp) asks InjectedFault before each system call
// it makes. In the product no decider is installed and the question costs one atomic load; the
// test side (heartbeat/testing/file_faults.h, a separate library) installs one to arm faults,
// and holds the arming, the reports and the platform's error tables, none of which ships.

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

// Decides InjectedFault's answer (and sets the platform's error when it answers true). Called
// on whichever thread makes the call.
using FileFaultDecider = bool (*)(FileCall call);

// Installs `decider` (nullptr: no call fails). Thread-safe.
void SetFileFaultDecider(FileFaultDecider decider);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_FILE_FAULT_INJECTION_H_
