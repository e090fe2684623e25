# log_bench: a dropped log call against an uncontended recursive lock, as a ratio.
add_executable(log_bench ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp)
target_link_libraries(log_bench PRIVATE cairn_log benchmark::benchmark)
# log_file_bench: a written log line with the log file on against the same line with it off.
add_executable(log_file_bench ${CMAKE_CURRENT_LIST_DIR}/log_file_bench.cpp)
target_link_libraries(log_file_bench PRIVATE cairn_log benchmark::benchmark)
