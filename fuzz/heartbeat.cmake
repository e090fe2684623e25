# heartbeat_file_fuzz: arbitrary bytes as the content of a heartbeat file.
add_executable(heartbeat_file_fuzz ${CMAKE_CURRENT_LIST_DIR}/heartbeat_file_fuzz.cpp)
target_link_libraries(heartbeat_file_fuzz PRIVATE cairn_heartbeat_format)
target_link_options(heartbeat_file_fuzz PRIVATE -fsanitize=fuzzer)
