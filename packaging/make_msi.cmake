# Builds the Windows Installer package of a bundle with wixl (cmake -P):
#
#   cmake -DBUNDLE_DIR=<bundle> -DVERSION=<major.minor.build> -DOUTPUT=<file.msi>
#         [-DWXS=<generated source>] [-DWIXL=<wixl>] [-DPRODUCT_FILE=<product file>]
#         -P packaging/make_msi.cmake
#
# The product's names, upgrade code and icon come from the product file (default: the tree's
# cmake/product.cmake).
#
# The build's package_msi target runs it with the project version; the package tests also run it
# with a higher version on a changed copy of the bundle, to have something to upgrade to.
#
# Every folder and file of the bundle becomes a component of its own, marked 64-bit (Win64) like
# every component of this x64 package. A per-user install goes under the user profile, so each
# component's key path is a value under HKMU\Software\<data folder>\Installer (HKCU per user, HKLM
# per machine), and each folder it creates is removed on uninstall (RemoveFolder, only ever
# when empty).
# Component GUIDs follow from the upgrade code and the path, the product code from the upgrade
# code and the version: the same version is the same product, whichever build made it.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/ProductIdentity.cmake")
if(NOT PRODUCT_FILE)
  set(PRODUCT_FILE "${ORVANE_DEFAULT_PRODUCT_FILE}")
endif()
orvane_read_product("${PRODUCT_FILE}")
# Never changes: it ties every version of the product together for upgrades.
set(ORVANE_UPGRADE_CODE "${ORVANE_PRODUCT_UPGRADE_CODE}")
set(ORVANE_REGISTRY_KEY "Software\\${ORVANE_PRODUCT_DATA_FOLDER}\\Installer")
# Identifiers of the package's tables, made from the display name.
string(MAKE_C_IDENTIFIER "${ORVANE_PRODUCT_DISPLAY_NAME}" ORVANE_PRODUCT_ID)
set(ORVANE_PROGRAM_FILE "${ORVANE_PRODUCT_PROGRAM_NAME}.exe")

foreach(required BUNDLE_DIR VERSION OUTPUT)
  if(NOT ${required})
    message(FATAL_ERROR "make_msi.cmake: -D${required}=... is required")
  endif()
endforeach()
if(NOT WIXL)
  find_program(WIXL wixl REQUIRED)
endif()
# msitools' table editor, beside wixl.
get_filename_component(wixl_dir "${WIXL}" DIRECTORY)
find_program(MSIBUILD msibuild HINTS "${wixl_dir}" REQUIRED)
find_program(MSIINFO msiinfo HINTS "${wixl_dir}" REQUIRED)
if(NOT WXS)
  set(WXS "${OUTPUT}.wxs")
endif()

# Windows Installer compares major.minor.build, each field within its range.
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" OR CMAKE_MATCH_1 GREATER 255
   OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535)
  message(FATAL_ERROR "make_msi.cmake: version \"${VERSION}\" is not major.minor.build "
                      "(at most 255.255.65535)")
endif()
if(NOT EXISTS "${BUNDLE_DIR}/${ORVANE_PROGRAM_FILE}")
  message(FATAL_ERROR "make_msi.cmake: ${BUNDLE_DIR}/${ORVANE_PROGRAM_FILE} does not exist")
endif()

# Windows and Windows Installer limit a full path to 259 characters. The install folder,
# %LOCALAPPDATA%\Programs\<display name>\, is 54 characters and the display name's for a user
# name of 20 (C:\Users\<20 characters>\AppData\Local\Programs\Orvane\ is 60): no path of the
# bundle may make it longer. Lengths are counted in bytes of UTF-8, never fewer than Windows'
# characters.
string(LENGTH "${ORVANE_PRODUCT_DISPLAY_NAME}" display_name_length)
math(EXPR install_folder_length "54 + ${display_name_length}")
set(full_path_limit 259)
file(GLOB_RECURSE bundle_paths LIST_DIRECTORIES true RELATIVE "${BUNDLE_DIR}" "${BUNDLE_DIR}/*")
set(longest_path "")
set(longest_length 0)
foreach(bundle_path IN LISTS bundle_paths)
  string(LENGTH "${bundle_path}" length)
  if(length GREATER longest_length)
    set(longest_path "${bundle_path}")
    set(longest_length ${length})
  endif()
endforeach()
math(EXPR longest_full_length "${install_folder_length} + ${longest_length}")
if(longest_full_length GREATER full_path_limit)
  string(REPLACE "/" "\\" longest_path "${longest_path}")
  math(EXPR allowed "${full_path_limit} - ${install_folder_length}")
  message(FATAL_ERROR "make_msi.cmake: the bundle path \"${longest_path}\" is ${longest_length} "
    "characters long. Installed under an install folder of ${install_folder_length} characters "
    "(C:\\Users\\<20 characters>\\AppData\\Local\\Programs\\${ORVANE_PRODUCT_DISPLAY_NAME}\\) it would make a "
    "full path of ${longest_full_length} characters, more than the ${full_path_limit} that "
    "Windows and Windows Installer allow. Keep every path of the bundle within ${allowed} "
    "characters.")
endif()

set(ORVANE_VERSION "${VERSION}")
# wixl looks source files up relative to its working folder (it runs in the bundle folder) and
# takes no absolute paths.
set(icon "${ORVANE_PRODUCT_ICON}")
file(REAL_PATH "${BUNDLE_DIR}" BUNDLE_DIR)
file(RELATIVE_PATH ORVANE_ICON "${BUNDLE_DIR}" "${icon}")

function(orvane_guid out name)
  string(UUID guid NAMESPACE "${ORVANE_UPGRADE_CODE}" NAME "${name}" TYPE SHA1 UPPER)
  set(${out} "${guid}" PARENT_SCOPE)
endfunction()

# An identifier for a table key: readable, unique through a hash of the whole path.
function(orvane_id out prefix relative)
  string(MAKE_C_IDENTIFIER "${relative}" readable)
  string(SUBSTRING "${readable}" 0 40 readable)
  string(MD5 hash "${relative}")
  string(SUBSTRING "${hash}" 0 8 hash)
  set(${out} "${prefix}_${readable}_${hash}" PARENT_SCOPE)
endfunction()

function(orvane_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(ORVANE_COMPONENT_REFS "")
orvane_xml_escape(ORVANE_NAME_XML "${ORVANE_PRODUCT_DISPLAY_NAME}")
orvane_xml_escape(ORVANE_COMPANY_XML "${ORVANE_PRODUCT_COMPANY}")

# Sets ORVANE_SUBTREE to the components of the bundle folder `relative` ("" for the install folder
# itself) and the Directory elements of its subfolders, indented by `indent`, and appends their
# ComponentRef elements to ORVANE_COMPONENT_REFS.
function(orvane_add_folder relative indent)
  set(tree "")
  set(install_folder_value "")
  set(refs "${ORVANE_COMPONENT_REFS}")
  set(path "${BUNDLE_DIR}")
  if(relative)
    string(APPEND path "/${relative}")
  endif()
  if(relative)
    string(REPLACE "/" "\\" registry_name "${relative}\\")
    orvane_xml_escape(registry_name "${registry_name}")
    orvane_id(component Folder "${relative}")
  else()
    set(registry_name "InstallFolder")
    set(component "InstallFolder")
    # Where this install put the bundle, under the hive of its context: the package's next
    # maintenance finds its context from it (orvane.wxs.in).
    set(install_folder_value
      "${indent}  <RegistryValue Root=\"HKMU\" Key=\"${ORVANE_REGISTRY_KEY}\" Name=\"InstallPath\" Type=\"string\" Value=\"[INSTALLFOLDER]\"/>\n")
  endif()

  # The folder itself: removed on uninstall once empty.
  orvane_guid(guid "folder ${relative}")
  string(APPEND tree
    "${indent}<Component Id=\"${component}\" Guid=\"${guid}\" Win64=\"yes\">\n"
    "${indent}  <RemoveFolder Id=\"Remove${component}\" On=\"uninstall\"/>\n"
    "${install_folder_value}")
  string(APPEND tree
    "${indent}  <RegistryValue Root=\"HKMU\" Key=\"${ORVANE_REGISTRY_KEY}\" Name=\"${registry_name}\" Type=\"integer\" Value=\"1\" KeyPath=\"yes\"/>\n"
    "${indent}</Component>\n")
  string(APPEND refs "      <ComponentRef Id=\"${component}\"/>\n")

  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${path}" "${path}/*")
  list(SORT entries)
  foreach(entry IN LISTS entries)
    set(entry_relative "${entry}")
    if(relative)
      set(entry_relative "${relative}/${entry}")
    endif()
    orvane_xml_escape(name "${entry}")
    if(IS_DIRECTORY "${path}/${entry}")
      continue()
    endif()
    orvane_id(component File "${entry_relative}")
    orvane_guid(guid "file ${entry_relative}")
    string(REPLACE "/" "\\" registry_name "${entry_relative}")
    orvane_xml_escape(registry_name "${registry_name}")
    orvane_xml_escape(source "${entry_relative}")
    string(APPEND tree
      "${indent}<Component Id=\"${component}\" Guid=\"${guid}\" Win64=\"yes\">\n"
      "${indent}  <File Id=\"${component}\" Name=\"${name}\" Source=\"${source}\" KeyPath=\"no\"/>\n"
      "${indent}  <RegistryValue Root=\"HKMU\" Key=\"${ORVANE_REGISTRY_KEY}\" Name=\"${registry_name}\" Type=\"integer\" Value=\"1\" KeyPath=\"yes\"/>\n"
      "${indent}</Component>\n")
    string(APPEND refs "      <ComponentRef Id=\"${component}\"/>\n")
  endforeach()
  set(ORVANE_COMPONENT_REFS "${refs}")
  foreach(entry IN LISTS entries)
    if(NOT IS_DIRECTORY "${path}/${entry}")
      continue()
    endif()
    set(entry_relative "${entry}")
    if(relative)
      set(entry_relative "${relative}/${entry}")
    endif()
    orvane_xml_escape(name "${entry}")
    orvane_id(subdirectory Dir "${entry_relative}")
    string(APPEND tree "${indent}<Directory Id=\"${subdirectory}\" Name=\"${name}\">\n")
    orvane_add_folder("${entry_relative}" "${indent}  ")
    string(APPEND tree "${ORVANE_SUBTREE}${indent}</Directory>\n")
  endforeach()
  set(ORVANE_COMPONENT_REFS "${ORVANE_COMPONENT_REFS}" PARENT_SCOPE)
  set(ORVANE_SUBTREE "${tree}" PARENT_SCOPE)
endfunction()

orvane_add_folder("" "            ")
set(ORVANE_BUNDLE_TREE "${ORVANE_SUBTREE}")
string(REGEX REPLACE "\n$" "" ORVANE_BUNDLE_TREE "${ORVANE_BUNDLE_TREE}")
string(REGEX REPLACE "\n$" "" ORVANE_COMPONENT_REFS "${ORVANE_COMPONENT_REFS}")
orvane_guid(ORVANE_PRODUCT_CODE "product ${VERSION}")
orvane_guid(ORVANE_SHORTCUT_GUID "start menu shortcut")
orvane_guid(ORVANE_PROGRAMS_FOLDER_GUID "user programs folder")

configure_file("${CMAKE_CURRENT_LIST_DIR}/orvane.wxs.in" "${WXS}" @ONLY)

# wixl writes next to the final name first, so an interrupted build never leaves a partial
# package under the final name.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(REMOVE "${OUTPUT}.partial")
execute_process(
  COMMAND "${WIXL}" --arch x64 -o "${OUTPUT}.partial" "${WXS}"
  WORKING_DIRECTORY "${BUNDLE_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.partial")
  message(FATAL_ERROR "make_msi.cmake: wixl failed (${result}) on ${WXS}")
endif()
# What wixl cannot write, set in the tables: the root HKMU, which wixl writes as 4 and Windows
# Installer's Registry table has as -1; the per-user Programs folder's component installed per
# user only; the install-folder properties secure (orvane.wxs.in).
# wixl writes SecureCustomProperties for the upgrade's own properties: the two are added to them.
execute_process(COMMAND "${MSIINFO}" export "${OUTPUT}.partial" Property
  OUTPUT_VARIABLE property_table RESULT_VARIABLE result)
set(secure_properties "ORVANE_MACHINE_INSTALLFOLDER;ORVANE_USER_INSTALLFOLDER")
if(property_table MATCHES "\nSecureCustomProperties\t([^\r\n]*)")
  set(secure_properties "${CMAKE_MATCH_1};${secure_properties}")
  set(secure_query "UPDATE Property SET Value = '${secure_properties}' WHERE Property = 'SecureCustomProperties'")
else()
  set(secure_query "INSERT INTO Property (Property, Value) VALUES ('SecureCustomProperties', '${secure_properties}')")
endif()
foreach(query
    "UPDATE Registry SET Root = -1 WHERE Root = 4"
    "UPDATE Component SET Condition = 'NOT ALLUSERS' WHERE Component = 'UserProgramsFolder'"
    "${secure_query}")
  execute_process(COMMAND "${MSIBUILD}" "${OUTPUT}.partial" -q "${query}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.partial")
    message(FATAL_ERROR "make_msi.cmake: msibuild failed (${result}) on ${OUTPUT}.partial: ${query}")
  endif()
endforeach()
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
