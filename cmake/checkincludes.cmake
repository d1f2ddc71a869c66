# Refuses an #include that could reach past the layer rule.
#
#   cmake -DSRC=<folder of the libraries> [-DSTAMP=<file>] -P checkincludes.cmake
#
# A library sees only its own include folder and those of the libraries it
# names, so a header found by its bare name ("statement.h", <QString>) is
# always one it may use. A path is what escapes: "../schema/upgrade.h" is
# looked up next to the including file first and reaches any folder. So our
# sources name their own headers without a folder, and no include of any
# kind climbs out ("..") or starts at the root; an include computed by a
# macro could be either and is refused too. The shell's window class
# ("frmmain.h") is the shell's alone (and the program's, which creates it):
# the subsystems above it see the window through mainwindow.h, so that none
# comes to lean on its widgets.
if(NOT SRC)
  message(FATAL_ERROR "checkincludes: SRC is not given")
endif()
file(GLOB_RECURSE sources "${SRC}/*.h" "${SRC}/*.cpp")
set(refused "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    set(why "")
    if(line MATCHES "^[ \t]*#[ \t]*include(_next)?[ \t]*\"([^\"]*)\"")
      set(name "${CMAKE_MATCH_2}")
      if(name MATCHES "[/\\\\]")
        set(why "names a folder; our headers are named alone")
      elseif(name STREQUAL "frmmain.h")
        file(RELATIVE_PATH where "${SRC}" "${source}")
        if(NOT where MATCHES "^(shell/|app/main\\.cpp$)")
          set(why "the shell's window; outside the shell it is a TMainWindow (mainwindow.h)")
        endif()
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include(_next)?[ \t]*<([^>]*)>")
      if(CMAKE_MATCH_2 MATCHES "\\.\\.|^[/\\\\]|^[A-Za-z]:")
        set(why "climbs out of the include folders")
      endif()
    else()
      set(why "computed; write the name out")
    endif()
    if(why)
      file(RELATIVE_PATH shown "${SRC}" "${source}")
      string(STRIP "${line}" line)
      string(APPEND refused "  ${shown}: ${line}  (${why})\n")
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "Includes that could reach a higher layer (README, \"Layer rule\"):\n${refused}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
