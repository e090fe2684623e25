# Writes a C++ source holding the text of a schema file as a raw string literal, so the program
# parses the very file that flatc generated the accessors from.
#
#   cmake -DINPUT=<file.fbs> -DTEMPLATE=<file.cpp.in> -DOUTPUT=<file.cpp> -P embed_schema_text.cmake
#
# The template names the text @SCHEMA_TEXT@ inside R"fbs( ... )fbs".
foreach(var INPUT TEMPLATE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_schema_text.cmake: ${var} is not set")
  endif()
endforeach()
file(READ "${INPUT}" SCHEMA_TEXT)
string(FIND "${SCHEMA_TEXT}" ")fbs\"" delimiter_at)
if(NOT delimiter_at EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter )fbs\"")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
