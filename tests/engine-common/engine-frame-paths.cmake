# Engine tests run on both frame paths: the test as registered records through libobs's rendered
# canvas (ZENTRAVO_FRAME_PATH=gpu), and <area>-software runs the same executable on the software
# frame path, with the same needs, time-out, labels and serial running. Call after the test's own
# properties are set.
function(zentravo_engine_test_on_both_paths area)
    cmake_parse_arguments(ARG "" "" "NEEDS" ${ARGN})
    set(needs_args)
    foreach(need ${ARG_NEEDS})
        list(APPEND needs_args --${need})
    endforeach()
    set(software ${area}-software)
    add_test(NAME ${software}
        COMMAND ${ZENTRAVO_TEST_HARNESS} --sandbox ${CMAKE_CURRENT_BINARY_DIR}/sandbox/${software} ${needs_args}
            -- $<TARGET_FILE:test-${area}>)
    foreach(property TIMEOUT LABELS RUN_SERIAL)
        get_test_property(${area} ${property} value)
        if(value)
            set_tests_properties(${software} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
    set_tests_properties(${area} PROPERTIES ENVIRONMENT ZENTRAVO_FRAME_PATH=gpu)
    set_tests_properties(${software} PROPERTIES ENVIRONMENT ZENTRAVO_FRAME_PATH=software)
endfunction()
