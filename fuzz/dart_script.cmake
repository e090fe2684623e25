# dart_script_fuzz: arbitrary text as the engine stand-in's script (the file that stands in for
# the app's Dart code). The parser is portable; the rest of the engine is Windows-only.
# Executable: <build>/fuzz/dart_script_fuzz; seed corpus: fuzz/corpus/dart_script_fuzz/.
add_executable(dart_script_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/dart_script_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/embedding/engine/dart_script.cpp
  ${PROJECT_SOURCE_DIR}/embedding/engine/hex.cpp)
target_include_directories(dart_script_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/embedding/engine)
target_link_options(dart_script_fuzz PRIVATE -fsanitize=fuzzer)
