# The window-side client classes over the engine's C interface (Windows build only): project,
# engine, view controller, view, the BinaryMessenger over the C messenger, PluginRegistrarWindows
# and the process-wide registrar manager.

# The folder of flutter_windows.dll, the plugin DLLs and every program that loads them (the
# loader finds a DLL beside the program). Also set in ../engine/CMakeLists.txt, read after this.
set(ORVANE_RUNTIME_DIR ${CMAKE_BINARY_DIR}/bin CACHE INTERNAL "Folder of the DLLs and the programs that load them")

add_library(flutter_wrapper_windows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/binary_messenger_impl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flutter_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flutter_view_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_registrar_manager.cpp)
target_include_directories(flutter_wrapper_windows PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
# flutter_windows_api (the engine's header and import library) is declared in ../engine.
target_link_libraries(flutter_wrapper_windows PUBLIC flutter_wrapper_codec flutter_windows_api)

orvane_add_test(flutter_wrapper_windows_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/binary_messenger_impl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flutter_view_controller_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_registrar_manager_test.cpp
  LIBS flutter_wrapper_windows flutter_engine_testing
  GUI LABELS engine)
if(TARGET flutter_wrapper_windows_test)
  set_target_properties(flutter_wrapper_windows_test PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${ORVANE_RUNTIME_DIR})
endif()
