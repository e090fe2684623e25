#ifndef RUNNER_CRASH_HANDOFF_H_
#define RUNNER_CRASH_HANDOFF_H_

#include <cstdint>

#include "platform/product_identity.h"

// What the host and its crash handler process (crash_handler_main.cpp) share: one block of
// memory, a section the host creates when it starts the handler.
//
// The handler is started as
//
//   orvanehub-crash-handler.exe HOST_PROCESS_ID SECTION_HANDLE
//
// where SECTION_HANDLE is the value of the section's handle in the host (decimal). The handler
// opens the host, duplicates the section and the handles the block names into itself, and
// signals `ready_event`. At a crash the host writes the `crash_*` fields and signals
// `crash_event`; nothing else changes the block once the handler is ready. Handle values are
// the host's own: the handler duplicates them with DuplicateHandle.

// The block's layout version: sizeof the block, checked by the handler.
struct CrashHandoff {
  uint32_t size = sizeof(CrashHandoff);
  // Set by the crashing thread before it signals crash_event.
  uint32_t crash_thread_id = 0;
  uint64_t crash_exception_pointers = 0;  // EXCEPTION_POINTERS* in the host
  uint32_t crash_code = 0;
  uint32_t reserved = 0;
  uint64_t crash_address = 0;
  // Handles of the host, set before the handler starts.
  uint64_t crash_event = 0;      // the host signals a crash
  uint64_t ready_event = 0;      // the handler signals that it is ready
  uint64_t standard_output = 0;  // 0 when the host has none
  // The host's log file (UTF-16, terminated), or empty: the handler appends the crash line.
  wchar_t log_file[2048] = {};
};

// The handler's file name, beside orvanehub.exe in the bundle.
constexpr wchar_t kCrashHandlerFileName[] = L"" PRODUCT_PROGRAM_NAME "-crash-handler.exe";

#endif  // RUNNER_CRASH_HANDOFF_H_
