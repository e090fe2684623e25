#include "crash_log_file.h"

// The host writes no log file of its own yet: its log goes to standard output only, which the
// crash handler writes to as well.
std::string CrashLogFilePath() { return std::string(); }
