# The outside libraries that lumo links, as the installed package must name
# them to its users. lumo links them PRIVATE: a shared liblumo.so carries
# them itself, while a static liblumo.a leaves them to the program, in its
# link interface as $<LINK_ONLY:...>. So LumoConfig.cmake finds each one
# before it defines Lumo::lumo, lumo.pc requires its pkg-config module, and
# the development .deb depends on the Debian package that holds its
# pkg-config file.
#
# One line per library:
#   lumo_dependency(NAME HOW PKG_CONFIG_MODULE DEBIAN_DEV_PACKAGE)
# where HOW says how the root CMakeLists.txt finds it:
#   FIND_PACKAGE       find_package(NAME), giving targets NAME::...
#   PKG_CHECK_MODULES  pkg_check_modules(NAME IMPORTED_TARGET module),
#                      giving the target PkgConfig::NAME
# The configure step stops with a message if lumo links a library that is
# not listed here.

set(LUMO_CONFIG_FIND_DEPENDENCIES "")
set(LUMO_PKG_CONFIG_MODULES "")
set(LUMO_DEBIAN_DEV_PACKAGES "")
set(LUMO_DEPENDENCY_TARGET_PREFIXES "")

function(lumo_dependency name how module debian_package)
  if(how STREQUAL "FIND_PACKAGE")
    string(APPEND LUMO_CONFIG_FIND_DEPENDENCIES "find_dependency(${name})\n")
    list(APPEND LUMO_DEPENDENCY_TARGET_PREFIXES "${name}::")
  elseif(how STREQUAL "PKG_CHECK_MODULES")
    string(APPEND LUMO_CONFIG_FIND_DEPENDENCIES
      "find_dependency(PkgConfig)\n"
      "if(NOT TARGET PkgConfig::${name})\n"
      "  pkg_check_modules(${name} REQUIRED QUIET IMPORTED_TARGET ${module})\n"
      "endif()\n")
    list(APPEND LUMO_DEPENDENCY_TARGET_PREFIXES "PkgConfig::${name}")
  else()
    message(FATAL_ERROR "lumo_dependency(${name}): HOW is FIND_PACKAGE or PKG_CHECK_MODULES, not '${how}'")
  endif()
  list(APPEND LUMO_PKG_CONFIG_MODULES ${module})
  list(APPEND LUMO_DEBIAN_DEV_PACKAGES ${debian_package})
  foreach(variable LUMO_CONFIG_FIND_DEPENDENCIES LUMO_PKG_CONFIG_MODULES LUMO_DEBIAN_DEV_PACKAGES
                   LUMO_DEPENDENCY_TARGET_PREFIXES)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

lumo_dependency(JPEG FIND_PACKAGE libjpeg   libjpeg62-turbo-dev)
lumo_dependency(TIFF FIND_PACKAGE libtiff-4 libtiff-dev)
lumo_dependency(ZLIB FIND_PACKAGE zlib      zlib1g-dev)
lumo_dependency(SPNG PKG_CHECK_MODULES spng libspng-dev)
lumo_dependency(WEBP PKG_CHECK_MODULES libwebp libwebp-dev)
lumo_dependency(GIF PKG_CHECK_MODULES libgif libgif-dev)
lumo_dependency(JXL PKG_CHECK_MODULES libjxl libjxl-dev)
lumo_dependency(OPENJP2 PKG_CHECK_MODULES libopenjp2 libopenjp2-7-dev)
lumo_dependency(HEIF PKG_CHECK_MODULES libheif libheif-dev)

# The band pipeline's threads come with the C library (glibc 2.34 and later
# need no flag to link them), so only the CMake package names them.
string(APPEND LUMO_CONFIG_FIND_DEPENDENCIES "find_dependency(Threads)\n")
list(APPEND LUMO_DEPENDENCY_TARGET_PREFIXES "Threads::")

# Every imported target lumo links must come from a line above, or the
# installed package would build for us and fail for its users.
get_target_property(lumo_linked lumo LINK_LIBRARIES)
foreach(linked IN LISTS lumo_linked)
  # Plain libraries, and the markers CMake puts around what other folders link.
  if(NOT linked MATCHES "::" OR linked MATCHES "^::@")
    continue()
  endif()
  set(listed FALSE)
  foreach(prefix IN LISTS LUMO_DEPENDENCY_TARGET_PREFIXES)
    string(FIND "${linked}" "${prefix}" position)
    if(position GREATER -1)
      set(listed TRUE)
    endif()
  endforeach()
  if(NOT listed)
    message(FATAL_ERROR "lumo links ${linked}, which cmake/LumoDependencies.cmake does not list: "
                        "add one lumo_dependency() line for it so that the installed package finds it too.")
  endif()
endforeach()
