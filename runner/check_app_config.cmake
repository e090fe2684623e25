# Checks the app configuration files that ship beside the host (cmake -P):
#
#   cmake -DCHECKER=<app_config_check> [-DWINE_RUN=<cmake/wine/wine-run> -DWINE_PREFIX=<prefix>]
#         -DFILES=<file;...> [-DSTAMP=<file>] -P runner/check_app_config.cmake
#
# Each file is read by app_config_check, the host's own reading of a configuration file (run
# under Wine for the Windows build). A file the host could not read, or that lacks a required
# option, stops the build with the file's name and the problem. STAMP is written when all pass.
cmake_minimum_required(VERSION 3.25)

foreach(required CHECKER FILES)
  if(NOT ${required})
    message(FATAL_ERROR "check_app_config.cmake: -D${required}=... is required")
  endif()
endforeach()

set(problems "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    string(APPEND problems "  ${file}: the file does not exist\n")
    continue()
  endif()
  set(argument "${file}")
  set(command "${CHECKER}")
  if(WINE_RUN)
    # The Windows program takes the file by its path on Wine's drive Z:.
    string(REPLACE "/" "\\" argument "Z:${file}")
    set(command "${WINE_RUN}" "${WINE_PREFIX}" "${CHECKER}")
  endif()
  execute_process(COMMAND ${command} "${argument}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE "\r" "" output "${output}")
    string(STRIP "${output}" output)
    string(FIND "${output}" "${argument}: " at)
    if(at EQUAL 0)
      string(LENGTH "${argument}: " skip)
      string(SUBSTRING "${output}" ${skip} -1 output)
    elseif(output STREQUAL "")
      set(output "app_config_check failed (${result}): ${errors}")
    endif()
    string(APPEND problems "  ${file}: ${output}\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "The app configuration that ships with the host is not usable "
    "(ORVANE_APP_CONFIG_FILES):\n${problems}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
