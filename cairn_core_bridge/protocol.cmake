# The host API wire protocol: value records with their custom types 129/130, the bridge's
# serializer and codec, the two interfaces and their request glue.

add_library(cairn_core_protocol STATIC
  ${CMAKE_CURRENT_LIST_DIR}/messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pigeon_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/checked_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelopes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_api.cpp)
target_include_directories(cairn_core_protocol PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(cairn_core_protocol PUBLIC flutter_wrapper_codec)

orvane_add_test(cairn_core_protocol_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/messages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pigeon_codec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host_api_test.cpp
  LIBS cairn_core_protocol flutter_wrapper_testing
  LABELS protocol)
