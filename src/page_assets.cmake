# The page's embedded files and the application icon, generated into the build folder from the
# source tree at build time.

set(SOLVANE_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")

# solvane_generate_page_assets(HEADER file SOURCE file SCRIPTS file... ASSETS path file ...)
# ASSETS lists request paths and their files in the table's stored order.
function(solvane_generate_page_assets)
    cmake_parse_arguments(ARG "" "HEADER;SOURCE" "SCRIPTS;ASSETS" ${ARGN})
    set(arguments page --header "${ARG_HEADER}" --source "${ARG_SOURCE}")
    set(inputs)
    foreach(script IN LISTS ARG_SCRIPTS)
        list(APPEND arguments --script-hash "${script}")
        list(APPEND inputs "${script}")
    endforeach()
    list(LENGTH ARG_ASSETS count)
    math(EXPR odd "${count} % 2")
    if(odd)
        message(FATAL_ERROR "solvane_generate_page_assets: ASSETS needs pairs of path and file")
    endif()
    while(ARG_ASSETS)
        list(POP_FRONT ARG_ASSETS path file)
        list(APPEND arguments --asset "${path}" "${file}")
        list(APPEND inputs "${file}")
    endwhile()
    add_custom_command(
        OUTPUT "${ARG_HEADER}" "${ARG_SOURCE}"
        COMMAND generate_assets ${arguments}
        DEPENDS generate_assets ${inputs}
        COMMENT "Compressing the page's files"
        VERBATIM)
endfunction()

# solvane_generate_icon(HEADER file SOURCE file PNG file)
function(solvane_generate_icon)
    cmake_parse_arguments(ARG "" "HEADER;SOURCE;PNG" "" ${ARGN})
    add_custom_command(
        OUTPUT "${ARG_HEADER}" "${ARG_SOURCE}"
        COMMAND generate_assets icon --header "${ARG_HEADER}" --source "${ARG_SOURCE}" "${ARG_PNG}"
        DEPENDS generate_assets "${ARG_PNG}"
        COMMENT "Decoding the application icon"
        VERBATIM)
endfunction()

file(MAKE_DIRECTORY "${SOLVANE_GENERATED_DIR}")

solvane_generate_page_assets(
    HEADER "${SOLVANE_GENERATED_DIR}/page_asset_data.hpp"
    SOURCE "${SOLVANE_GENERATED_DIR}/page_asset_data.cpp"
    SCRIPTS "${PROJECT_SOURCE_DIR}/app/renderer.js"
    ASSETS
        /renderer.js "${PROJECT_SOURCE_DIR}/app/renderer.js"
        /assets/trayIconTemplate@3x.png "${PROJECT_SOURCE_DIR}/app/assets/trayIconTemplate@3x.png"
        /assets/trayIconTemplate.png "${PROJECT_SOURCE_DIR}/app/assets/trayIconTemplate.png"
        /assets/trayIconTemplate@2x.png "${PROJECT_SOURCE_DIR}/app/assets/trayIconTemplate@2x.png"
        /index.html "${PROJECT_SOURCE_DIR}/app/index.html"
        /styles.css "${PROJECT_SOURCE_DIR}/app/styles.css")

solvane_generate_icon(
    HEADER "${SOLVANE_GENERATED_DIR}/app_icon_data.hpp"
    SOURCE "${SOLVANE_GENERATED_DIR}/app_icon_data.cpp"
    PNG "${PROJECT_SOURCE_DIR}/icons/icon.png")

add_library(solvane_page_assets STATIC
    ${PROJECT_SOURCE_DIR}/src/page_assets.cpp
    ${SOLVANE_GENERATED_DIR}/page_asset_data.hpp
    ${SOLVANE_GENERATED_DIR}/page_asset_data.cpp)
target_include_directories(solvane_page_assets
    PUBLIC ${PROJECT_SOURCE_DIR}/src
    PRIVATE ${SOLVANE_GENERATED_DIR})
target_link_libraries(solvane_page_assets PUBLIC shell)

add_library(solvane_icon STATIC
    ${PROJECT_SOURCE_DIR}/config/app_icon.cpp
    ${SOLVANE_GENERATED_DIR}/app_icon_data.hpp
    ${SOLVANE_GENERATED_DIR}/app_icon_data.cpp)
target_include_directories(solvane_icon
    PUBLIC ${PROJECT_SOURCE_DIR}/config
    PRIVATE ${SOLVANE_GENERATED_DIR})
target_link_libraries(solvane_icon PUBLIC shell)
