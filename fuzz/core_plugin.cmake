# core_plugin_fuzz: arbitrary messages to the six host API channels, answered by the real core
# plugin over the App core (apps, heartbeat files in a temporary data folder).
# Executable: <build>/fuzz/core_plugin_fuzz; seed corpus: fuzz/corpus/core_plugin_fuzz/.
#   <build>/fuzz/core_plugin_fuzz -max_total_time=60 fuzz/corpus/core_plugin_fuzz
add_executable(core_plugin_fuzz ${CMAKE_CURRENT_LIST_DIR}/core_plugin_fuzz.cpp)
target_link_libraries(core_plugin_fuzz PRIVATE cairn_core_plugin flutter_wrapper_testing)
target_link_options(core_plugin_fuzz PRIVATE -fsanitize=fuzzer)
