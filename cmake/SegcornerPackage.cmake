# Debian packages, made with `cpack -G DEB` in the build folder:
#   segcorner     the tool, its manual page and documents (and a shared
#                 liblumo.so when BUILD_SHARED_LIBS is ON);
#   liblumo-dev   the library's headers, archive, CMake package and lumo.pc.
# The tool's dependencies come from dpkg-shlibdeps, which reads the
# libraries it links; the development package's from the table in
# LumoDependencies.cmake. CPack indents the lines of the descriptions after
# the first itself.
set(SEGCORNER_PACKAGE_CONTACT "segcorner developers" CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME segcorner)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SEGCORNER_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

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
if(BUILD_SHARED_LIBS)
  # The shared library itself is in the tool's package.
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
endif()

include(CPack)
