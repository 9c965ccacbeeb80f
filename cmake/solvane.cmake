# One CTest entry per native test file, with the isolated environment every test gets.
set(SOLVANE_TEST_ENVIRONMENT
    "GSETTINGS_BACKEND=memory"
    "GTK_IM_MODULE=none"
    "NO_AT_BRIDGE=1"
    "LC_ALL=C.UTF-8")

# solvane_native_test(NAME source... LIBRARIES lib... [LABELS label...])
function(solvane_native_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_support GTest::gtest GTest::gmock GTest::gtest_main)
    set(home "${CMAKE_CURRENT_BINARY_DIR}/home/${name}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_LABELS)
        set(ARG_LABELS native)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "${SOLVANE_TEST_ENVIRONMENT};HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/runtime;TMPDIR=${home}/tmp;SOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    file(MAKE_DIRECTORY "${home}/data" "${home}/config" "${home}/cache" "${home}/runtime" "${home}/tmp")
endfunction()
