#ifndef HEARTBEAT_TESTING_FILE_FAULTS_H_
#define HEARTBEAT_TESTING_FILE_FAULTS_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "heartbeat/file_fault_injection.h"

// Test side of the heartbeat file layer's fault seam (heartbeat/file_fault_injection.h): makes
// system calls of the store fail, with an error the platform gives for that kind of call, so
// that tests can show what each I/O failure does to the stored record, and records which calls
// an operation made. Test code only: linked into test programs, never into the product.
//
// Arm, disarm and plant refusals while no other thread uses the file layer.

namespace cairn {
namespace heartbeat {

enum class FaultMode {
  kOneShot,     // the armed call fails, the calls after it succeed
  kPersistent,  // the armed call and every call after it fail, as on a disk that went away
};

// Arms the fault: the `call_number`-th (1-based) call counted from now fails, and in kPersistent
// mode so does every later one, each with the `error_choice`-th error of its kind (modulo their
// number). `call_number` 0 fails nothing and only records the calls.
void ArmFileFaultForTesting(uint64_t call_number, size_t error_choice,
                            FaultMode mode = FaultMode::kOneShot);

// A failure planted on every rename from now on, until planted again, unless the armed fault
// fails a rename otherwise. The one way tests make the store's replace fail or be refused; it
// changes nothing else in the store, the waits between its retries included.
enum class PlantedRenameFailure {
  kNone,     // renames succeed
  kRefused,  // refused as if another program held the file open: the store retries the
             // replace, then rewrites the file in place
  kFailed,   // failed for another reason (an I/O error): nothing is written
};
void PlantRenameFailureForTesting(PlantedRenameFailure failure);

// What happened since arming; disarms (a planted rename failure stays).
struct InjectedFaultReport {
  uint64_t calls = 0;            // calls counted
  std::vector<FileCall> met;     // the kinds of the calls, in order
  std::set<FileCall> failed;     // the kinds of the calls the armed fault failed
  bool injected = false;         // true when the armed fault failed a call
  FileCall call = FileCall::kCreate;  // when injected: the first failed call's kind,
  const char* error_name = "";        // the error it was given,
  size_t error_count = 0;             // and how many errors that kind has
};
InjectedFaultReport DisarmFileFaultForTesting();

const char* FileCallName(FileCall call);

}  // namespace heartbeat
}  // namespace cairn

#endif  // HEARTBEAT_TESTING_FILE_FAULTS_H_
