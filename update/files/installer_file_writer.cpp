/*
 * Writes installer bytes held in memory as a new file in an update folder. write_installer_file
 * makes the folder and builds the file name. write_installer_file_in opens the folder without
 * following a final link and writes the bytes through new_file. The path is returned only after
 * finish succeeds.
 */
#include "update/files/installer_file_writer.hpp"

#include "update/files/file_descriptor.hpp"
#include "update/files/new_file.hpp"
#include "update/files/update_folder.hpp"
#include "update/text/os_error.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>

namespace solvane::update {

std::string installer_file_name(std::string_view product_name,
                                std::string_view release_version_text, installer_file_kind kind) {
    // For example, product "App", version "1.4.0" and nsis give "App-1.4.0-installer.exe"; msi
    // gives the ".msi" ending instead.
    return fmt::format("{}-{}-installer{}", product_name, release_version_text,
                       kind == installer_file_kind::nsis ? ".exe" : ".msi");
}

shell::result<installer_file> write_installer_file_in(std::filesystem::path const& folder,
                                                      std::string const& file_name,
                                                      installer_file_kind kind,
                                                      std::span<std::uint8_t const> bytes) {
    // O_NOFOLLOW refuses the folder if its last component is a symbolic link, and the file is
    // created relative to this descriptor.
    file_descriptor directory(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.is_open())
        return os_error(errno);
    auto file = TRY(new_file::create(directory.get(), file_name));
    TRY(file.write(bytes));
    TRY(file.finish());
    // write and finish must both succeed before the installer_file is built, so a failed write
    // never yields a path. The path joins the folder and the name exactly as given.
    return installer_file{kind, folder / file_name};
}

shell::result<installer_file> write_installer_file(std::span<std::uint8_t const> bytes,
                                                   std::string_view product_name,
                                                   std::string_view release_version_text,
                                                   installer_file_kind kind) {
    // A folder is made for every call, and it stays in place if the write fails.
    auto folder = TRY(create_update_folder(product_name, release_version_text));
    return write_installer_file_in(
        folder, installer_file_name(product_name, release_version_text, kind), kind, bytes);
}

} // namespace solvane::update
