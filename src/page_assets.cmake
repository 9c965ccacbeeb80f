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

# The header's font ships with the page, so that the card never waits on a network. Its files
# come from the npm package pinned in third_party/fonts; its licence sits beside the lock file.
set(SOLVANE_PAGE_FONT_DIR
    "${PROJECT_SOURCE_DIR}/third_party/fonts/node_modules/@fontsource-variable/crimson-pro/files"
    CACHE PATH "Folder of the Crimson Pro woff2 files the page ships with")
set(SOLVANE_PAGE_FONTS crimson-pro-latin-wght-normal.woff2 crimson-pro-latin-wght-italic.woff2)
foreach(font IN LISTS SOLVANE_PAGE_FONTS)
    set(font_file "${SOLVANE_PAGE_FONT_DIR}/${font}")
    # A file removed after configuring brings the build back here instead of to a bare
    # missing-input error.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${font_file}")
    if(NOT EXISTS "${font_file}")
        message(FATAL_ERROR "The page's font file ${font_file} is missing. "
            "Install the page's fonts with scripts/setup.sh (npm ci in third_party/fonts).")
    endif()
endforeach()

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
        /styles.css "${PROJECT_SOURCE_DIR}/app/styles.css"
        /fonts/crimson-pro-latin-wght-normal.woff2 "${SOLVANE_PAGE_FONT_DIR}/crimson-pro-latin-wght-normal.woff2"
        /fonts/crimson-pro-latin-wght-italic.woff2 "${SOLVANE_PAGE_FONT_DIR}/crimson-pro-latin-wght-italic.woff2")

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
