# Fails when src/ holds a function the program never calls: every name in
# the list that the link of tobrix_unusedcheck wrote (cmake/unusedcode.cmake)
# must be in cmake/unused_pending.txt, the functions still waiting to move to
# tests. A name there that is no longer unused (moved, or called now) is
# told, to be taken out of that file; it fails nothing, so a change that
# starts to call one passes.
#
#   cmake -DLIST=<build>/unused.txt -DPROGRAM=<tobrix_unusedcheck> -DPENDING=<file> -P unusedcode_test.cmake
if(NOT EXISTS "${LIST}" OR NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "${LIST} is missing: build the target tobrix_unusedcheck first")
endif()
file(TIMESTAMP "${LIST}" listed "%s")
file(TIMESTAMP "${PROGRAM}" linked "%s")
if(listed LESS linked)
  message(FATAL_ERROR "${LIST} is older than ${PROGRAM}: link tobrix_unusedcheck again")
endif()
file(STRINGS "${LIST}" unused)
file(STRINGS "${PENDING}" pending REGEX "^[^#]")
set(new ${unused})
list(REMOVE_ITEM new ${pending})
set(gone ${pending})
list(REMOVE_ITEM gone ${unused})
set(said "")
if(new)
  list(LENGTH new count)
  list(JOIN new "\n  " names)
  string(APPEND said "${count} functions of src/ are never called by the program "
                     "(delete them, or move what only tests need to tests/support):\n  ${names}\n")
endif()
if(gone)
  list(JOIN gone "\n  " names)
  message(WARNING "No longer unused: take these out of ${PENDING}:\n  ${names}")
endif()
if(said)
  message(FATAL_ERROR "${said}")
endif()
