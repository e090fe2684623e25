# log_bench: a dropped log call against an uncontended recursive lock, as a ratio.
add_executable(log_bench ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp)
target_link_libraries(log_bench PRIVATE cairn_log benchmark::benchmark)
