# cmake -DREASON=... -P skip.cmake: a browser test that cannot run says
# why, and CTest counts it as skipped; where CI is set to anything but "",
# "0" or "false" (tests/support.h's everything_must_run, which
# skip_rule_test checks this against), it fails instead.
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" MATCHES "^(|0|false)$")
    message(FATAL_ERROR "FAILED (CI is set, so nothing may be skipped): ${REASON}")
endif()
message("SKIPPED: ${REASON}")
