# codec_bench: the standard codec (with the bridge's custom types) against msgpack (header-only,
# used without its optional dependencies) on equivalent data, in the same run.
add_executable(codec_bench ${CMAKE_CURRENT_LIST_DIR}/codec_bench.cpp)
target_link_libraries(codec_bench PRIVATE cairn_core_protocol benchmark::benchmark)
target_compile_definitions(codec_bench PRIVATE MSGPACK_NO_BOOST)
