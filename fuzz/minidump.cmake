# minidump_fuzz: arbitrary bytes as a crash dump read by crash-inspect (a user's report).
# Executable: <build>/fuzz/minidump_fuzz; seed corpus: fuzz/corpus/minidump_fuzz/ (made with
# crash_inspect/testing/synthetic_minidump.h: a crash, and a dump without exception).
add_executable(minidump_fuzz ${CMAKE_CURRENT_LIST_DIR}/minidump_fuzz.cpp)
target_link_libraries(minidump_fuzz PRIVATE crash_inspect_reader)
target_link_options(minidump_fuzz PRIVATE -fsanitize=fuzzer)
