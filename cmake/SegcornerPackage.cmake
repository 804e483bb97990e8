# Debian packages, made with `cpack -G DEB` in the build folder:
#   segcorner     the tool, its manual page and documents;
#   liblumo1      with BUILD_SHARED_LIBS ON, the shared library liblumo.so.1,
#                 which the other two depend on;
#   liblumo-dev   the library's headers, its archive (or the liblumo.so
#                 link), CMake package and lumo.pc.
# Each carries the copyright file and changelog Debian asks for in
# /usr/share/doc/PACKAGE, installed with the package's component, so that
# cmake --install gives the same files. A build for packages is configured
# with -DCMAKE_INSTALL_PREFIX=/usr -DSEGCORNER_DPKG_BUILDFLAGS=ON.
# The tool's dependencies come from dpkg-shlibdeps, which reads the
# libraries it links; the development package's from the table in
# LumoDependencies.cmake. CPack indents the lines of the descriptions after
# the first itself.
set(SEGCORNER_PACKAGE_CONTACT "The segcorner developers <segcorner@users.noreply.example.org>"
    CACHE STRING "Maintainer field of the Debian packages: a name and <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME segcorner)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SEGCORNER_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Depends of a package name the packages of its component's DEPENDS.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME segcorner)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "corner detection in images with the FAST segment test
segcorner reads an image, finds its corners with the segment test, and
writes their list or the image with every corner marked.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblumo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
list(JOIN LUMO_DEBIAN_DEV_PACKAGES ", " CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "image library of segcorner: development files
The lumo library loads and saves images and finds corners with the FAST
segment test. This package holds its headers, its library, its CMake package
(find_package(Lumo) gives Lumo::lumo) and lumo.pc for pkg-config.")

set(SEGCORNER_PACKAGE_COMPONENTS Runtime Development)
if(BUILD_SHARED_LIBS)
  set(lumo_package liblumo${LUMO_SOVERSION})
  list(APPEND SEGCORNER_PACKAGE_COMPONENTS Library)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${lumo_package})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
  # The shlibs file that tells dpkg-shlibdeps which package gives
  # liblumo.so.1 (only a package with a shared library gets one), and
  # ldconfig run by libc's trigger as Debian wants it. CPack would write
  # maintainer scripts that call ldconfig themselves unless the control
  # files name their own postinst and postrm: the names are given, with no
  # such files, so the package has none.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers
      ${PROJECT_BINARY_DIR}/debian/no-scripts/postinst ${PROJECT_BINARY_DIR}/debian/no-scripts/postrm)
  set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "image library of segcorner
The lumo library loads and saves images and finds corners with the FAST
segment test. This package holds the shared library.")
  # dpkg-shlibdeps finds liblumo.so.1 in the build tree for the tool's
  # other dependencies; the library's package, of this version, is named
  # for both others here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(CPACK_COMPONENT_RUNTIME_DEPENDS Library)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Library)
endif()
set(CPACK_COMPONENTS_ALL ${SEGCORNER_PACKAGE_COMPONENTS})

# The copyright file in Debian's machine-readable form, its licence text
# taken from LICENSE; the changelog of this release, dated as CITATION.cff
# dates it. Both compressed or not as Debian wants them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([0-9, -]+)," _ "${licence}")
set(SEGCORNER_COPYRIGHT_YEARS "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Redistribution" terms_start)
string(SUBSTRING "${licence}" ${terms_start} -1 terms)
string(STRIP "${terms}" terms)
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " SEGCORNER_LICENSE_TERMS " ${terms}")
file(STRINGS ${PROJECT_SOURCE_DIR}/CITATION.cff released REGEX "^date-released:")
string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" released "${released}")
execute_process(COMMAND date -u -R -d "${released}" OUTPUT_VARIABLE SEGCORNER_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(SEGCORNER_DEBIAN_SOURCE segcorner)
set(debian_files ${PROJECT_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian_copyright.in ${debian_files}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.in ${debian_files}/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -c ${debian_files}/changelog OUTPUT_FILE ${debian_files}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN LISTS SEGCORNER_PACKAGE_COMPONENTS)
  string(TOUPPER ${component} upper)
  set(package_docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${debian_files}/copyright ${debian_files}/changelog.gz DESTINATION ${package_docs}
          COMPONENT ${component})
endforeach()

include(CPack)
