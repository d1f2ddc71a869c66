# Fails when a file of SOURCES includes a header named in FORBIDDEN (both read
# from the file LISTS), and touches STAMP otherwise. The build runs it where
# two layers share a folder and include folders cannot keep them apart.
#
#   cmake -DLISTS=lists.cmake -DSTAMP=checked -P checkincludes.cmake
cmake_minimum_required(VERSION 3.25)
include(${LISTS})
set(failed FALSE)
foreach(f IN LISTS SOURCES)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    get_filename_component(header "${header}" NAME)
    if(header IN_LIST FORBIDDEN)
      message(SEND_ERROR "${f} includes \"${header}\", a header of a higher layer")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "a lower layer includes a higher one")
endif()
file(TOUCH "${STAMP}")
