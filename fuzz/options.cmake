# json_config_fuzz: arbitrary text through the JSON configuration parser (ParseJsonConfig), which
# reads files that anyone with access to the working directory may write.
add_executable(json_config_fuzz ${CMAKE_CURRENT_LIST_DIR}/json_config_fuzz.cpp)
target_link_libraries(json_config_fuzz PRIVATE cairn_options)
target_link_options(json_config_fuzz PRIVATE -fsanitize=fuzzer)
