# The portable message layer: values, the standard codec, message channels, and the in-memory
# messenger that tests use in place of the engine.

add_library(flutter_wrapper_codec STATIC
  ${CMAKE_CURRENT_LIST_DIR}/encodable_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standard_codec_serializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standard_message_codec.cpp)
target_include_directories(flutter_wrapper_codec PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(flutter_wrapper_codec PUBLIC Threads::Threads)

# Test support: the messenger that plays the engine's part.
add_library(flutter_wrapper_testing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/in_memory_messenger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hex_bytes.cpp)
target_link_libraries(flutter_wrapper_testing PUBLIC flutter_wrapper_codec)

orvane_add_test(flutter_wrapper_codec_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/encodable_value_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standard_message_codec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/basic_message_channel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/in_memory_messenger_test.cpp
  LIBS flutter_wrapper_testing
  LABELS codec)

# A program of its own: it replaces the global operator new to see what decoding allocates.
orvane_add_test(flutter_wrapper_decode_allocation_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/decode_allocation_test.cpp
  LIBS flutter_wrapper_testing
  LABELS codec)
