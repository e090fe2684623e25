# The core plugin (cairn_core_plugin): answers the host API on top of the App core. In the
# Windows build, cairn_core_plugin_c_api adds the executable's exported registration function
# over the engine's registrar handle.

add_library(cairn_core_plugin STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cairn_core_plugin.cpp)
target_include_directories(cairn_core_plugin PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(cairn_core_plugin PUBLIC cairn_core_protocol cairn_app cairn_library_registry)

if(WIN32)
  add_library(cairn_core_plugin_c_api STATIC
    ${CMAKE_CURRENT_LIST_DIR}/cairn_core_plugin_c_api.cpp)
  target_link_libraries(cairn_core_plugin_c_api PUBLIC cairn_core_plugin flutter_wrapper_windows)

  # A window test: it loads flutter_windows.dll, so it is built beside it.
  orvane_add_test(cairn_core_plugin_c_api_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cairn_core_plugin_c_api_test.cpp
    LIBS cairn_core_plugin_c_api cairn_app_testing flutter_wrapper_testing flutter_engine_testing
    GUI LABELS plugin)
  if(TARGET cairn_core_plugin_c_api_test)
    set_target_properties(cairn_core_plugin_c_api_test PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${ORVANE_RUNTIME_DIR})
  endif()
endif()

orvane_add_test(cairn_core_plugin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cairn_core_plugin_test.cpp
  LIBS cairn_core_plugin cairn_app_testing flutter_wrapper_testing cairn_log_testing
  LABELS plugin)
