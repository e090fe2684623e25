# Prints the product's identity as shell assignments, for the scripts that make and check the
# release (packaging/make_release.sh, the checks under runner/tests/):
#
#   eval "$(cmake [-DPRODUCT_FILE=<file>] -P cmake/product_shell.cmake)"
#
# sets ORVANE_PRODUCT_DISPLAY_NAME, ..._PROGRAM_NAME, ..._COMPANY, ..._URL, ..._UPGRADE_CODE,
# ..._DATA_FOLDER and ..._ICON (cmake/ProductIdentity.cmake). Without PRODUCT_FILE: the tree's
# cmake/product.cmake. Values hold no single quote (checked on reading), so quoting them in
# single quotes is safe.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/ProductIdentity.cmake")
if(NOT PRODUCT_FILE)
  set(PRODUCT_FILE "${ORVANE_DEFAULT_PRODUCT_FILE}")
endif()
orvane_read_product("${PRODUCT_FILE}")
set(lines "")
foreach(variable IN LISTS ORVANE_PRODUCT_VARIABLES)
  string(APPEND lines "${variable}='${${variable}}'\n")
endforeach()
# To standard output (message() writes to standard error).
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
