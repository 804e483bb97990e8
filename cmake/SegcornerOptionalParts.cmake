# Parts of the build that only developers need (the tests, the benchmarks),
# built where the packages they need are found, so that building the tool
# needs only the codecs.
#
#   segcorner_optional_part(OPTION WHAT PACKAGE...)
#
# OPTION (a cache variable) builds WHAT. Left alone, it follows on each
# configure whether find_package() finds every PACKAGE, and configure says
# which are missing. Set by hand (-DOPTION=ON), a missing PACKAGE is an error.
# Each PACKAGE is a find_package() name, optionally followed by its Debian
# package: GTest=libgtest-dev.

function(segcorner_optional_part option what)
  set(missing "")
  foreach(entry IN LISTS ARGN)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 package)
    list(LENGTH entry length)
    if(length GREATER 1)
      list(GET entry 1 debian_package)
    else()
      set(debian_package "")
    endif()
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      if(debian_package)
        list(APPEND missing "${package} (Debian: ${debian_package})")
      else()
        list(APPEND missing "${package}")
      endif()
    endif()
  endforeach()
  list(JOIN missing ", " missing)

  # The value detection chose last time: a different value was set by hand.
  set(detected_variable SEGCORNER_DETECTED_${option})
  if(DEFINED CACHE{${option}})
    if(${option})
      set(current ON)
    else()
      set(current OFF)
    endif()
    if(NOT DEFINED CACHE{${detected_variable}} OR NOT current STREQUAL "${${detected_variable}}")
      unset(${detected_variable} CACHE)
      set_property(CACHE ${option} PROPERTY TYPE BOOL)
      set_property(CACHE ${option} PROPERTY HELPSTRING "Build ${what}")
      if(current AND missing)
        message(FATAL_ERROR "${option}=ON: ${what} needs ${missing}, not found. "
                            "Install it, or configure with -D${option}=OFF.")
      elseif(NOT current)
        message(STATUS "Not building ${what}: ${option} is OFF")
      endif()
      return()
    endif()
  endif()

  if(missing)
    set(found OFF)
    message(STATUS "Not building ${what}: not found: ${missing}")
  else()
    set(found ON)
    message(STATUS "Building ${what}")
  endif()
  set(${option} ${found} CACHE BOOL "Build ${what}" FORCE)
  set(${detected_variable} ${found} CACHE INTERNAL "What ${option} was detected as")
endfunction()
