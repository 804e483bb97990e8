# -DSEGCORNER_DPKG_BUILDFLAGS=ON: the project's code built with the flags
# Debian builds its packages with, as dpkg-buildflags gives them: the
# hardening (stack protector, _FORTIFY_SOURCE, relocations read-only and
# bound at start-up). Optimisation and debug information stay the build
# type's. DEB_BUILD_MAINT_OPTIONS from the environment is honoured; without
# it, every hardening feature is asked for (bindnow is not on by default).
# Included before any target is made, so the flags reach all of them.
option(SEGCORNER_DPKG_BUILDFLAGS "Build with the flags of dpkg-buildflags, for Debian packages" OFF)
if(SEGCORNER_DPKG_BUILDFLAGS)
  find_program(SEGCORNER_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)
  if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
    set(maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  else()
    set(maint_options "hardening=+all")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${maint_options}"
              ${SEGCORNER_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O|g)")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
