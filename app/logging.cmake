# Process-wide logging (log.h, logger.h) and the log capture that other folders' tests use.
add_library(cairn_log STATIC
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logger.cpp
)
target_link_libraries(cairn_log PUBLIC cairn_platform)

add_library(cairn_log_testing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/log_capture_for_testing.cpp
)
target_link_libraries(cairn_log_testing PUBLIC cairn_log)

orvane_add_test(cairn_log_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/log_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logger_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_capture_for_testing_test.cpp
  LIBS cairn_log_testing
  LABELS logging)
