# Installer download, signature check and launch.
target_sources(solvane_update PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/archive_entry_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
    ${CMAKE_CURRENT_LIST_DIR}/content_length.cpp
    ${CMAKE_CURRENT_LIST_DIR}/download_installer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_descriptor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/growing_buffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_update.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_archive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_argument_escaping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_file_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_launch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_launcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_parameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_verification.cpp
    ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
    ${CMAKE_CURRENT_LIST_DIR}/new_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/os_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_lines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update_payload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp
)
# The download's buffer grows without a copy where the kernel can move a mapping.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_sources(solvane_update PRIVATE ${CMAKE_CURRENT_LIST_DIR}/growing_buffer_mapping.cpp)
else()
    target_sources(solvane_update PRIVATE ${CMAKE_CURRENT_LIST_DIR}/growing_buffer_heap.cpp)
endif()
# Which file the system's "open" is handed for an installer.
if(WIN32)
    target_sources(solvane_update PRIVATE ${CMAKE_CURRENT_LIST_DIR}/installer_open_windows.cpp)
else()
    target_sources(solvane_update PRIVATE ${CMAKE_CURRENT_LIST_DIR}/installer_open_posix.cpp)
endif()
