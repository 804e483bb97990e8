# Finds the Python interpreter the module is built for, then pybind11
# (quietly: without it, SEGCORNER_PYTHON defaults to OFF).
#
# The module is built for the first python3 on PATH that imports numpy, as
# the tests need numpy (and pytest, scikit-image) too: on Debian that is
# /usr/bin/python3 with python3-numpy, not a pyenv or bare virtual-environment
# python3 that may come earlier on PATH. -DPython3_EXECUTABLE=... chooses one
# outright (setup.py passes the interpreter that runs pip).
if(NOT Python3_EXECUTABLE)
  string(REPLACE ":" ";" segcorner_path_dirs "$ENV{PATH}")
  foreach(dir IN LISTS segcorner_path_dirs)
    if(EXISTS "${dir}/python3")
      execute_process(COMMAND "${dir}/python3" -c "import numpy"
                      RESULT_VARIABLE segcorner_numpy_missing OUTPUT_QUIET ERROR_QUIET)
      if(segcorner_numpy_missing EQUAL 0)
        set(Python3_EXECUTABLE "${dir}/python3" CACHE FILEPATH "Python interpreter of the segcorner module")
        break()
      endif()
    endif()
  endforeach()
endif()

find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
if(Python3_FOUND)
  set(PYBIND11_FINDPYTHON ON)
  find_package(pybind11 CONFIG QUIET)
endif()
# What is missing, for configure's message.
if(NOT Python3_FOUND)
  set(SEGCORNER_PYTHON_MISSING "Python 3 with numpy and its headers (Debian: python3-dev python3-numpy)")
elseif(NOT pybind11_FOUND)
  set(SEGCORNER_PYTHON_MISSING "pybind11 (Debian: pybind11-dev)")
endif()
