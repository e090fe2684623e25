# Reading the product's identity (cmake/product.cmake, or the file ORVANE_PRODUCT_FILE names).
#
# orvane_read_product(FILE): includes FILE and checks each value, stopping with a message that
# names the file and the value; sets the ORVANE_PRODUCT_* variables in the caller's scope, with
# ORVANE_PRODUCT_ICON made absolute (relative to FILE's folder) and normalised. Usable from a
# project and from a script (cmake -P): make_msi.cmake and cmake/product_shell.cmake call it.
set(ORVANE_PRODUCT_VARIABLES
  ORVANE_PRODUCT_DISPLAY_NAME ORVANE_PRODUCT_PROGRAM_NAME ORVANE_PRODUCT_COMPANY
  ORVANE_PRODUCT_URL ORVANE_PRODUCT_UPGRADE_CODE ORVANE_PRODUCT_DATA_FOLDER ORVANE_PRODUCT_ICON)
set(ORVANE_DEFAULT_PRODUCT_FILE "${CMAKE_CURRENT_LIST_DIR}/product.cmake")

function(orvane_read_product file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "product file ${file} does not exist")
  endif()
  foreach(variable IN LISTS ORVANE_PRODUCT_VARIABLES)
    unset(${variable})
  endforeach()
  include("${file}")
  foreach(variable IN LISTS ORVANE_PRODUCT_VARIABLES)
    if("${${variable}}" STREQUAL "")
      message(FATAL_ERROR "product file ${file}: ${variable} is not set")
    endif()
    if("${${variable}}" MATCHES "[\"\\\\'\n]")
      message(FATAL_ERROR "product file ${file}: ${variable} \"${${variable}}\" holds a quote, "
                          "a backslash or a line break")
    endif()
  endforeach()
  # Names that become file or folder names, on Windows.
  foreach(variable ORVANE_PRODUCT_DISPLAY_NAME ORVANE_PRODUCT_PROGRAM_NAME
                   ORVANE_PRODUCT_DATA_FOLDER)
    if("${${variable}}" MATCHES "[/:*?<>|]|^[ .]|[ .]$")
      message(FATAL_ERROR "product file ${file}: ${variable} \"${${variable}}\" cannot be a "
                          "Windows file name (no / : * ? < > |, no space or dot at either end)")
    endif()
  endforeach()
  if(NOT ORVANE_PRODUCT_PROGRAM_NAME MATCHES "^[A-Za-z0-9_.-]+$")
    message(FATAL_ERROR "product file ${file}: ORVANE_PRODUCT_PROGRAM_NAME "
                        "\"${ORVANE_PRODUCT_PROGRAM_NAME}\" may hold only letters, digits, "
                        "_ . and -")
  endif()
  # CMake's regular expressions have no {n}: the GUID's form is checked with its digits as X.
  string(REGEX REPLACE "[0-9A-F]" "X" guid_form "${ORVANE_PRODUCT_UPGRADE_CODE}")
  if(NOT guid_form STREQUAL "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX")
    message(FATAL_ERROR "product file ${file}: ORVANE_PRODUCT_UPGRADE_CODE "
                        "\"${ORVANE_PRODUCT_UPGRADE_CODE}\" is not a GUID in upper case "
                        "(XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)")
  endif()
  if(NOT ORVANE_PRODUCT_URL MATCHES "^https?://")
    message(FATAL_ERROR "product file ${file}: ORVANE_PRODUCT_URL \"${ORVANE_PRODUCT_URL}\" "
                        "is not an http(s) address")
  endif()
  get_filename_component(file_dir "${file}" DIRECTORY)
  cmake_path(ABSOLUTE_PATH ORVANE_PRODUCT_ICON BASE_DIRECTORY "${file_dir}" NORMALIZE)
  if(NOT EXISTS "${ORVANE_PRODUCT_ICON}")
    message(FATAL_ERROR "product file ${file}: the icon ${ORVANE_PRODUCT_ICON} does not exist")
  endif()
  foreach(variable IN LISTS ORVANE_PRODUCT_VARIABLES)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()
