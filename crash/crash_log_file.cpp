#include "crash_log_file.h"

#include "logging/log_file.h"

// The host's per-run log file; the crash handler appends its ERROR line there as well as to the
// host's standard output.
std::string CrashLogFilePath() { return cairn::ActiveLogFilePath(); }
