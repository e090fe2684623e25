# App options and the JSON configuration (cairn_options).

# cairn_services.fbs is the one source of the configuration schema: flatc generates the typed
# accessors and the verifier from it, and its text is embedded in the program for the parser.
set(CAIRN_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(CAIRN_SERVICES_FBS ${CMAKE_CURRENT_SOURCE_DIR}/cairn_services.fbs)
add_custom_command(
  OUTPUT ${CAIRN_GENERATED_DIR}/app/cairn_services_generated.h
  COMMAND ${FLATC_EXECUTABLE} --cpp -o ${CAIRN_GENERATED_DIR}/app ${CAIRN_SERVICES_FBS}
  DEPENDS ${CAIRN_SERVICES_FBS}
  COMMENT "Generating accessors for cairn_services.fbs"
  VERBATIM)
add_custom_command(
  OUTPUT ${CAIRN_GENERATED_DIR}/app/cairn_services_schema.cpp
  COMMAND ${CMAKE_COMMAND}
    -DINPUT=${CAIRN_SERVICES_FBS}
    -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/cairn_services_schema.cpp.in
    -DOUTPUT=${CAIRN_GENERATED_DIR}/app/cairn_services_schema.cpp
    -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_schema_text.cmake
  DEPENDS ${CAIRN_SERVICES_FBS} ${CMAKE_CURRENT_SOURCE_DIR}/cairn_services_schema.cpp.in
    ${CMAKE_CURRENT_SOURCE_DIR}/embed_schema_text.cmake
  COMMENT "Embedding the text of cairn_services.fbs"
  VERBATIM)

add_library(cairn_options STATIC
  app_options.cpp
  config_file_${ORVANE_PLATFORM_SUFFIX}.cpp
  default_options.cpp
  json_config.cpp
  ${CAIRN_GENERATED_DIR}/app/cairn_services_generated.h
  ${CAIRN_GENERATED_DIR}/app/cairn_services_schema.cpp
)
target_include_directories(cairn_options
  PUBLIC ${PROJECT_SOURCE_DIR}
  PRIVATE ${CAIRN_GENERATED_DIR})
target_link_libraries(cairn_options PUBLIC cairn_log cairn_platform ${ORVANE_FLATBUFFERS_LIB})

if(ORVANE_BUILD_TESTS)
  # The fixtures are compiled into the test program (testdata_for_testing.h).
  file(GLOB CAIRN_OPTIONS_TESTDATA CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/testdata/*.json)
  list(JOIN CAIRN_OPTIONS_TESTDATA "|" cairn_options_testdata_arg)
  add_custom_command(
    OUTPUT ${CAIRN_GENERATED_DIR}/app/testdata_for_testing.cpp
    COMMAND ${CMAKE_COMMAND}
      -DOUTPUT=${CAIRN_GENERATED_DIR}/app/testdata_for_testing.cpp
      -DFILES=${cairn_options_testdata_arg}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/testing/testdata/embed_testdata.cmake
    DEPENDS ${CAIRN_OPTIONS_TESTDATA} ${CMAKE_CURRENT_SOURCE_DIR}/testing/testdata/embed_testdata.cmake
    COMMENT "Embedding the options test fixtures"
    VERBATIM)
  # Test code of the options: the embedded fixtures and a file no open succeeds on.
  add_library(cairn_options_testing STATIC
    ${CAIRN_GENERATED_DIR}/app/testdata_for_testing.cpp
    testing/unopenable_file_for_testing_${ORVANE_PLATFORM_SUFFIX}.cpp)
  target_link_libraries(cairn_options_testing PUBLIC cairn_options GTest::gtest)
endif()

orvane_add_test(cairn_options_test
  SOURCES app_options_test.cpp json_config_test.cpp default_options_test.cpp log_secrets_test.cpp
    cairn_services_schema_test.cpp
  LIBS cairn_options_testing cairn_log_testing)
