# heartbeat_bench: a heartbeat job against a bare durable file replace of the same bytes.
add_executable(heartbeat_bench ${CMAKE_CURRENT_LIST_DIR}/heartbeat_bench.cpp)
target_link_libraries(heartbeat_bench PRIVATE cairn_heartbeat benchmark::benchmark)
