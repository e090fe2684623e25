# Tests of the installer package under Wine (label "package"): install, run the installed host,
# upgrade, refused downgrade, upgrade over a running host asked to close, uninstall, damaged
# packages (tests/package_test.sh); and the package build's own checks. The host's window needs
# a display (xvfb-run -a ctest ...).
#
# They share a Wine prefix of their own, where installs and the list of installed programs
# cannot reach other tests; each case starts by removing whatever a case before it left
# installed, and the cases take turns (RESOURCE_LOCK). The fixture package_prefix builds the
# package of the next higher version that the upgrade cases install; the fixture package_wine
# creates the prefix and keeps its Wine server up while the cases run (cmake/wine/OrvaneWine.cmake).
set(package_test_prefix ${CMAKE_BINARY_DIR}/package-wineprefix)
orvane_wine_prefix(package_wine ${package_test_prefix})
set(package_test_dir ${CMAKE_BINARY_DIR}/package-tests)
set(package_test_env
  "CMAKE_COMMAND=${CMAKE_COMMAND}"
  # Read by the driver in every case, build_checks (no Wine) included.
  "ORVANE_WINE_RUN=${ORVANE_WINE_RUN}"
  "ORVANE_PACKAGE_PREFIX=${package_test_prefix}"
  "ORVANE_PACKAGE_TEST_DIR=${package_test_dir}"
  "ORVANE_MSI=${ORVANE_MSI}"
  "ORVANE_VERSION=${ORVANE_RELEASE_VERSION}"
  "ORVANE_BUNDLE_DIR=${ORVANE_BUNDLE_DIR}"
  "ORVANE_MAKE_MSI=${CMAKE_CURRENT_SOURCE_DIR}/make_msi.cmake"
  "ORVANE_WIXL=${ORVANE_WIXL}"
  "ORVANE_APP_ICON=${ORVANE_PRODUCT_ICON}"
  "ORVANE_SAMPLE_CONFIG=${PROJECT_SOURCE_DIR}/runner/sample/cairn-services.json"
  "ORVANE_POST_MESSAGE_EXE=$<TARGET_FILE:runner_test_post_message>"
  "ORVANE_HEARTBEAT_INSPECT_EXE=$<TARGET_FILE:heartbeat-inspect>"
  # No menu entries in the real desktop of the machine for the shortcuts installed in the prefix.
  # (One entry, all three disabled: a ";" would split the CMake list.)
  "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d")
set(package_test_driver ${CMAKE_CURRENT_SOURCE_DIR}/tests/package_test.sh)

add_test(NAME package_setup COMMAND bash ${package_test_driver} setup)
set_tests_properties(package_setup PROPERTIES
  FIXTURES_SETUP package_prefix
  ENVIRONMENT "${package_test_env}"
  LABELS "package;wine"
  TIMEOUT 300)
orvane_wine_test(package_setup FIXTURE package_wine)

# package_case(CASE [GUI]): one case of the driver as the test package_<CASE>; GUI when it runs
# the installed host, which opens its window.
function(package_case case)
  cmake_parse_arguments(ARG "GUI" "" "" ${ARGN})
  set(labels package wine)
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  add_test(NAME package_${case} COMMAND bash ${package_test_driver} ${case})
  set_tests_properties(package_${case} PROPERTIES
    FIXTURES_REQUIRED package_prefix
    RESOURCE_LOCK package_prefix
    ENVIRONMENT "${package_test_env}"
    LABELS "${labels}"
    TIMEOUT 300)
  orvane_wine_test(package_${case} FIXTURE package_wine)
endfunction()

package_case(install_run_uninstall GUI)
package_case(upgrade_then_refused_downgrade GUI)
package_case(upgrade_with_host_running GUI)
package_case(per_machine GUI)
package_case(damaged_packages)

# The signed release (tests/signing_test.sh, labels "package" and "signing"): a throw-away
# certificate authority and certificates made by the fixture, the signed packages built with
# them by make_release.sh, their signatures and checksums, the refused certificates; and the
# install case of the package tests run on the signed package and its files.
set(signing_test_dir ${CMAKE_BINARY_DIR}/signing-tests)
set(signing_test_env
  "CMAKE_COMMAND=${CMAKE_COMMAND}"
  "WIXL=${ORVANE_WIXL}"
  "ORVANE_MAKE_RELEASE=${CMAKE_CURRENT_SOURCE_DIR}/make_release.sh"
  "ORVANE_SIGNING_TEST_DIR=${signing_test_dir}"
  "ORVANE_BUNDLE_DIR=${ORVANE_BUNDLE_DIR}"
  "ORVANE_SYMBOLS_DIR=${ORVANE_SYMBOLS_DIR}"
  "ORVANE_VERSION=${ORVANE_RELEASE_VERSION}")
set(signing_test_driver ${CMAKE_CURRENT_SOURCE_DIR}/tests/signing_test.sh)

add_test(NAME signing_setup COMMAND bash ${signing_test_driver} setup)
set_tests_properties(signing_setup PROPERTIES
  FIXTURES_SETUP signed_release
  ENVIRONMENT "${signing_test_env}"
  LABELS "package;signing"
  TIMEOUT 300)
foreach(case signatures refused_certificates token)
  add_test(NAME signing_${case} COMMAND bash ${signing_test_driver} ${case})
  set_tests_properties(signing_${case} PROPERTIES
    FIXTURES_REQUIRED signed_release
    ENVIRONMENT "${signing_test_env}"
    LABELS "package;signing"
    # token: exit 77 where softhsm2 is missing.
    SKIP_RETURN_CODE 77
    TIMEOUT 300)
endforeach()

add_test(NAME signing_install_run_uninstall COMMAND bash ${package_test_driver} install_run_uninstall)
set_tests_properties(signing_install_run_uninstall PROPERTIES
  FIXTURES_REQUIRED "package_prefix;signed_release"
  RESOURCE_LOCK package_prefix
  ENVIRONMENT "${package_test_env}"
  ENVIRONMENT_MODIFICATION
    "ORVANE_MSI=set:${signing_test_dir}/signed/${ORVANE_PACKAGE_NAME}.msi;ORVANE_BUNDLE_DIR=set:${signing_test_dir}/zip-files/${ORVANE_PACKAGE_NAME}"
  LABELS "package;signing;wine;gui"
  TIMEOUT 300)
orvane_wine_test(signing_install_run_uninstall FIXTURE package_wine)

# What the package build itself checks; needs no Wine prefix.
add_test(NAME package_build_checks COMMAND bash ${package_test_driver} build_checks)
set_tests_properties(package_build_checks PROPERTIES
  ENVIRONMENT "${package_test_env}"
  LABELS "package"
  TIMEOUT 300)

# The product's identity (tests/product_identity_test.sh, labels "package" and "build"): a
# scratch release build (tests and test hooks off) with another product file, its bundle,
# checks, packages and log folder. The scratch build sits beside this build tree, at the same
# depth below the top, so the compiler cache serves its compiles from this build's; its host
# runs in the end-to-end tests' Wine prefix (runner/tests/e2e_tests.cmake).
get_filename_component(product_scratch_parent ${CMAKE_BINARY_DIR} DIRECTORY)
get_filename_component(product_scratch_name ${CMAKE_BINARY_DIR} NAME)
set(product_configure_args -G "${CMAKE_GENERATOR}"
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
list(JOIN product_configure_args "|" product_configure_args)
add_test(NAME package_product_identity
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/product_identity_test.sh)
set_tests_properties(package_product_identity PROPERTIES
  ENVIRONMENT "ORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORVANE_SCRATCH_DIR=${product_scratch_parent}/${product_scratch_name}-product-identity;ORVANE_CONFIGURE_ARGS=${product_configure_args};ORVANE_OBJDUMP=${CMAKE_OBJDUMP};ORVANE_WINDRES=${CMAKE_RC_COMPILER};ORVANE_NM=${CMAKE_NM};ORVANE_VERSION=${PROJECT_VERSION};ORVANE_E2E_PREFIX=${CMAKE_BINARY_DIR}/runner-wineprefix"
  LABELS "package;build;wine;gui"
  TIMEOUT 1800)
orvane_wine_test(package_product_identity FIXTURE runner_e2e_prefix)
