# stack_walk_fuzz: arbitrary bytes as a module file of a symbols folder and a crash dump, walked
# by crash-inspect --symbols' stack walker. The input is a 4-byte little-endian length, that
# many bytes of the image, then the dump. Executable: <build>/fuzz/stack_walk_fuzz; seed
# corpus: fuzz/corpus/stack_walk_fuzz/ (the walker test's image and dump).
add_executable(stack_walk_fuzz ${CMAKE_CURRENT_LIST_DIR}/stack_walk_fuzz.cpp)
target_link_libraries(stack_walk_fuzz PRIVATE crash_inspect_reader)
target_link_options(stack_walk_fuzz PRIVATE -fsanitize=fuzzer)
