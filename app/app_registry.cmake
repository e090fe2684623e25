# Apps and the process-wide app registry (cairn_app): App::Create completes the options, registers
# the app with its own logger and starts its heartbeat controller.
add_library(cairn_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_registry.cpp
)
target_include_directories(cairn_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cairn_app PUBLIC
  cairn_options cairn_library_registry cairn_heartbeat cairn_log cairn_platform)

if(ORVANE_BUILD_TESTS)
  # A freshly started process for each test: empty registries, temporary data folder and
  # working directory. Shared with the core plugin's tests.
  add_library(cairn_app_testing STATIC
    ${CMAKE_CURRENT_LIST_DIR}/testing/app_test_support.cpp
  )
  target_link_libraries(cairn_app_testing PUBLIC
    cairn_app cairn_heartbeat_testing cairn_log_testing GTest::gtest)
endif()

orvane_add_test(cairn_app_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_test.cpp
  LIBS cairn_app cairn_app_testing cairn_log_testing
  LABELS app)
