# A real engine library in place of the stand-in (docs/real-engine.md): the targets the rest of
# the build links, flutter_windows (the DLL, imported) and flutter_windows_api (its C API
# headers and import library), made from the folder ORVANE_ENGINE_DIR, whose data/ the bundle
# takes (runner/CMakeLists.txt).
#
# The Windows tests drive the host through the stand-in (its script, transcript and test
# export), so a real-engine build builds none.
if(ORVANE_BUILD_TESTS)
  message(FATAL_ERROR "ORVANE_ENGINE_DIR is set: the Windows tests need the engine stand-in "
    "(docs/real-engine.md, Tests). Configure this build with -DORVANE_BUILD_TESTS=OFF and run "
    "the tests in a stand-in build.")
endif()

cmake_path(ABSOLUTE_PATH ORVANE_ENGINE_DIR NORMALIZE OUTPUT_VARIABLE real_engine_dir)
set(real_engine_import_library "")
foreach(name flutter_windows.dll.lib flutter_windows.dll.a libflutter_windows.dll.a)
  if(EXISTS ${real_engine_dir}/${name})
    set(real_engine_import_library ${real_engine_dir}/${name})
    break()
  endif()
endforeach()
set(real_engine_missing "")
foreach(file flutter_windows.dll flutter_windows.h data/flutter_assets data/icudtl.dat data/app.so)
  if(NOT EXISTS ${real_engine_dir}/${file})
    list(APPEND real_engine_missing ${file})
  endif()
endforeach()
if(NOT real_engine_import_library)
  list(APPEND real_engine_missing "flutter_windows.dll.lib (or flutter_windows.dll.a)")
endif()
if(real_engine_missing)
  list(JOIN real_engine_missing ", " real_engine_missing)
  message(FATAL_ERROR "ORVANE_ENGINE_DIR ${real_engine_dir} lacks: ${real_engine_missing} "
    "(docs/real-engine.md says what the folder holds)")
endif()

add_library(flutter_windows SHARED IMPORTED GLOBAL)
set_target_properties(flutter_windows PROPERTIES
  IMPORTED_LOCATION ${real_engine_dir}/flutter_windows.dll
  IMPORTED_IMPLIB ${real_engine_import_library})
add_library(flutter_windows_api INTERFACE)
target_include_directories(flutter_windows_api INTERFACE ${real_engine_dir})
target_link_libraries(flutter_windows_api INTERFACE flutter_windows)
