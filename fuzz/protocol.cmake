# protocol_fuzz: arbitrary messages to the six host API channels and to the codecs.
# Executable: <build>/fuzz/protocol_fuzz; seed corpus: fuzz/corpus/protocol_fuzz/.
#   <build>/fuzz/protocol_fuzz -max_total_time=60 fuzz/corpus/protocol_fuzz
add_executable(protocol_fuzz ${CMAKE_CURRENT_LIST_DIR}/protocol_fuzz.cpp)
target_link_libraries(protocol_fuzz PRIVATE cairn_core_protocol flutter_wrapper_testing)
target_link_options(protocol_fuzz PRIVATE -fsanitize=fuzzer)
