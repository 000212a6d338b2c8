# cmake -DREASON=... -P skip.cmake: a browser test that cannot run says
# why, and CTest counts it as skipped; where CI is set, it fails instead.
if(DEFINED ENV{CI})
    message(FATAL_ERROR "FAILED (CI is set, so nothing may be skipped): ${REASON}")
endif()
message("SKIPPED: ${REASON}")
