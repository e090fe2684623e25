/*
 * Appends one line per plugin registration to a file named by the environment, combining the
 * plugin's name, the registrar's name and the calling thread's COM apartment. The variable is read
 * anew on each call, so reporting can be switched on or off while the process runs.
 */
#include "registration_report.h"

#include <objbase.h>
#include <standin_engine_testing.h>
#include <windows.h>

#include <cstdio>
#include <vector>

namespace orvane_standin {
namespace {

constexpr wchar_t kReportVariable[] = L"STANDIN_PLUGIN_REPORT";

}  // namespace

std::string CurrentApartmentName() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(::CoGetApartmentType(&type, &qualifier))) return "none";
  switch (type) {
    case APTTYPE_STA:
      return "sta";
    case APTTYPE_MAINSTA:
      return "main-sta";
    case APTTYPE_MTA:
      // Implicit means the thread never initialized COM itself but falls into the multithreaded
      // apartment that another thread created.
      return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? "implicit-mta" : "mta";
    case APTTYPE_NA:
      return "neutral";
    default:
      return "unknown";
  }
}

void ReportRegistration(FlutterDesktopPluginRegistrarRef registrar, const char* name) {
  const DWORD size = ::GetEnvironmentVariableW(kReportVariable, nullptr, 0);
  // The size includes the terminating NUL: 0 means unset and 1 means empty.
  if (size <= 1) return;
  std::vector<wchar_t> path(size);
  // Success returns the length without the NUL, so "a.txt" gives 6, then 5; a mismatch means the
  // value changed between the calls.
  if (::GetEnvironmentVariableW(kReportVariable, path.data(), size) + 1 != size) return;
  const char* registrar_name = StandinPluginRegistrarGetName(registrar);
  const std::string line = std::string("plugin ") + name + " registrar " +
                           (registrar_name != nullptr ? registrar_name : "-") + " apartment " +
                           CurrentApartmentName() + "\n";
  // Binary mode keeps the newline a single byte.
  FILE* file = _wfopen(path.data(), L"ab");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace orvane_standin
