# Makes ARCHIVE, a ZIP archive whose one member MEMBER is the program file PROGRAM.
# Runs in an empty staging folder; STRIP, when given, drops the debug information first.
file(COPY_FILE "${PROGRAM}" "${MEMBER}")
if(STRIP)
  execute_process(COMMAND "${STRIP}" --strip-debug "${MEMBER}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot strip ${MEMBER}: ${result}")
  endif()
endif()
file(ARCHIVE_CREATE OUTPUT "${ARCHIVE}" PATHS "${MEMBER}" FORMAT zip MTIME 0)
file(REMOVE "${MEMBER}")
