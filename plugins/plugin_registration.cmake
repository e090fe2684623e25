# Reading and checking the plugin list (plugin_list.cmake, or the file ORVANE_PLUGIN_LIST_FILE
# names): its lines' form and the Cairn Core bridge's place. plugins/CMakeLists.txt calls
# orvane_parse_plugin_list, then makes each plugin's library target exist and generates from the
# list everything that depends on which plugins there are and in which order:
#
#   ORVANE_PLUGIN_TARGETS        every plugin's library target, in registration order (the host
#                                links them)
#   ORVANE_PLUGIN_LIBRARIES      the plugins that are DLLs: load-time imports, in the bundle
#   ORVANE_PLUGIN_INCLUDES       #include lines of the registrant, one per plugin
#   ORVANE_PLUGIN_REGISTRATIONS  the registrant's calls, one per plugin, in order
#                                (plugins/templates/plugin_registrant.cpp.in)
#   ORVANE_PLUGIN_IMPORTS_FILE   "<dll file name> <registration function>" per DLL plugin: what
#                                runner/tests/check_binary.sh expects orvanehub.exe to import
#   ORVANE_PLUGIN_ORDER_FILE     "<registrar name> <stand-in plugin name or ->" per plugin, in
#                                order: what the end-to-end tests expect to see registered
#   ORVANE_PLUGIN_LIBRARY_IMPORTS_SOURCE  a source file that takes the address of every DLL
#                                plugin's registration function (the start-up baseline imports
#                                the libraries with it)
#   ORVANE_STANDIN_PLUGIN_TABLE  a header listing the stand-in plugins (registrar, function,
#                                name), for their window test; empty when there is none

# The Cairn Core bridge's registration function, and the registrars the bridge must come after
# and before: the order the host keeps wherever other plugins are added or removed.
set(orvane_bridge_function CairnCorePluginCApiRegisterWithRegistrar)
set(orvane_bridge_after ConnectivityPlusWindowsPlugin FileSelectorWindows)
set(orvane_bridge_before GeolocatorWindows PrintingPlugin SharePlusWindowsPluginCApi UrlLauncherWindows)

# orvane_plugin_list_error(MESSAGE...): stops the configure, naming the list file.
function(orvane_plugin_list_error)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "plugin list ${ORVANE_PLUGIN_LIST_FILE}: ${text}")
endfunction()

# orvane_parse_plugin_list(LIST): checks every entry and the bridge's place, and sets, in the
# caller's scope, orvane_plugin_count and for each index I (from 0) orvane_plugin_<I>_target,
# _function, _registrar, _header and _source.
function(orvane_parse_plugin_list entries)
  set(index 0)
  set(seen_targets "")
  set(registrars "")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)$")
      orvane_plugin_list_error("the entry \"${entry}\" is not "
        "\"<library target>|<registration function>|<header>|<source>\"")
    endif()
    set(target "${CMAKE_MATCH_1}")
    set(function "${CMAKE_MATCH_2}")
    set(header "${CMAKE_MATCH_3}")
    set(source "${CMAKE_MATCH_4}")
    if(NOT target MATCHES "^[A-Za-z0-9_.+-]+$")
      orvane_plugin_list_error("the entry \"${entry}\" names no valid library target")
    endif()
    if(NOT function MATCHES "^([A-Za-z_][A-Za-z0-9_]*)RegisterWithRegistrar$")
      orvane_plugin_list_error("the registration function \"${function}\" of ${target} is not "
        "a C name ending in RegisterWithRegistrar after the registrar's name")
    endif()
    set(registrar "${CMAKE_MATCH_1}")
    if(header STREQUAL "")
      orvane_plugin_list_error("${target} names no header")
    endif()
    if(target IN_LIST seen_targets)
      orvane_plugin_list_error("${target} is listed twice")
    endif()
    if(registrar IN_LIST registrars)
      orvane_plugin_list_error("the registration function ${function} is listed twice")
    endif()
    list(APPEND seen_targets "${target}")
    list(APPEND registrars "${registrar}")
    foreach(field target function registrar header source)
      set(orvane_plugin_${index}_${field} "${${field}}" PARENT_SCOPE)
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(orvane_plugin_count ${index} PARENT_SCOPE)

  # The bridge: present, and between the plugins it must follow and those it must precede.
  string(REGEX REPLACE "RegisterWithRegistrar$" "" bridge "${orvane_bridge_function}")
  list(FIND registrars "${bridge}" bridge_index)
  if(bridge_index EQUAL -1)
    orvane_plugin_list_error("the Cairn Core bridge (${orvane_bridge_function}) is missing; "
      "the host must register it")
  endif()
  list(JOIN registrars ", " order)
  list(JOIN orvane_bridge_after ", " after_text)
  list(JOIN orvane_bridge_before ", " before_text)
  set(place "The bridge keeps its place: after ${after_text} and before ${before_text}.")
  foreach(earlier IN LISTS orvane_bridge_after)
    list(FIND registrars "${earlier}" earlier_index)
    if(earlier_index GREATER bridge_index)
      orvane_plugin_list_error("the Cairn Core bridge (${bridge}) must be registered after "
        "${earlier}, but the list moves it before (order: ${order}). ${place}")
    endif()
  endforeach()
  foreach(later IN LISTS orvane_bridge_before)
    list(FIND registrars "${later}" later_index)
    if(NOT later_index EQUAL -1 AND later_index LESS bridge_index)
      orvane_plugin_list_error("the Cairn Core bridge (${bridge}) must be registered before "
        "${later}, but the list moves it after (order: ${order}). ${place}")
    endif()
  endforeach()
endfunction()
