# Runs PROGRAM with ARGS ("|"-separated) without a display; fails unless it exits with
# EXPECTED_EXIT and its output matches EXPECTED_OUTPUT.
string(REPLACE "|" ";" arguments "${ARGS}")
# The language of the messages is the test's, not the machine's.
set(ENV{LC_ALL} "${MESSAGES_LOCALE}")
set(ENV{DISPLAY} "")
set(ENV{WAYLAND_DISPLAY} "")
execute_process(COMMAND ${PROGRAM} ${arguments}
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
message("${out}${err}")
if(NOT status STREQUAL "${EXPECTED_EXIT}")
    message(FATAL_ERROR "exit status ${status}, expected ${EXPECTED_EXIT}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECTED_OUTPUT}")
    message(FATAL_ERROR "output does not match: ${EXPECTED_OUTPUT}")
endif()
