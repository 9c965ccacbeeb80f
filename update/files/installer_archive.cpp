/*
 * Unpacks a zip archive held in memory into an update folder, then picks the installer to run.
 * open_archive wraps the bytes as a libzip source. extract_archive_into opens the folder once and
 * passes its descriptor to extract_entry for each entry in index order. extract_entry classifies
 * the entry, parses its name with read_archive_entry_path, walks down with mkdirat and openat
 * relative to that descriptor, and creates the file with new_file. find_top_level_installer then
 * scans only the folder's top level; the first failing entry stops extraction and leaves earlier
 * entries on disk.
 */
#include "update/files/installer_archive.hpp"

#include "update/files/archive_entry_path.hpp"
#include "update/files/file_descriptor.hpp"
#include "update/files/new_file.hpp"
#include "update/files/update_folder.hpp"
#include "update/text/os_error.hpp"

#include <fmt/format.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace solvane::update {

namespace {

// zip_discard closes the archive without writing changes back, which fits an archive opened
// read-only.
struct archive_closer {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct entry_closer {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct listing_closer {
    void operator()(DIR* listing) const { closedir(listing); }
};
using archive_pointer = std::unique_ptr<zip_t, archive_closer>;

shell::error zip_error_text(zip_error_t* error) {
    return shell::error(zip_error_strerror(error));
}

shell::result<archive_pointer> open_archive(std::span<std::uint8_t const> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // A flag of 0 means libzip does not free the bytes, so the caller's span must outlive the
    // archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        auto failure = zip_error_text(&error);
        zip_error_fini(&error);
        return failure;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // On failure the source is still the caller's to free. On success the archive owns it, and
        // zip_discard releases it.
        zip_source_free(source);
        auto failure = zip_error_text(&error);
        zip_error_fini(&error);
        return failure;
    }
    zip_error_fini(&error);
    return archive_pointer(archive);
}

enum class entry_type { file, folder, other };

// Entries made on systems with Unix file modes say what they are; any other entry is a file or,
// when its name says so, a folder.
entry_type type_of_entry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Attributes that cannot be read make the entry count as other, so it is refused.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return entry_type::other;
    if (system != ZIP_OPSYS_UNIX)
        return entry_type::file;
    // Unix entries keep st_mode in the upper 16 bits, and a type of 0 counts as a file. For
    // example, 0x81A40000 >> 16 is 0100644, a regular file, while a symbolic link's 0120000 type
    // falls to other.
    auto type = (attributes >> 16) & S_IFMT;
    if (type == 0 || type == S_IFREG)
        return entry_type::file;
    if (type == S_IFDIR)
        return entry_type::folder;
    return entry_type::other;
}

shell::result<file_descriptor> open_folder_at(int parent, std::string const& name) {
    // An existing name is accepted here and openat decides. O_DIRECTORY with O_NOFOLLOW fails on a
    // plain file or a symbolic link rather than opening or following it. Mode 0700 gives access to
    // the owner alone.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        return os_error(errno);
    int descriptor =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return os_error(errno);
    return file_descriptor(descriptor);
}

shell::result<void> extract_entry(zip_t* archive, zip_uint64_t index, int root) {
    // Names not marked as UTF-8 are read in the archive format's old code page.
    char const* stored_name = zip_get_name(archive, index, 0);
    if (stored_name == nullptr)
        return zip_error_text(zip_get_error(archive));
    std::string name(stored_name);
    auto type = type_of_entry(archive, index);
    if (type == entry_type::other)
        return shell::error(fmt::format(
            "archive entry `{}` is a link or a special file, which is not extracted", name));
    auto path = TRY(read_archive_entry_path(name));
    // A Unix folder entry is a folder even when its name lacks a trailing slash.
    if (type == entry_type::folder)
        path.is_folder = true;
    // Nothing to create, as for "./".
    if (path.parts.empty())
        return shell::ok();

    // For a file, every part but the last is a folder. For example, "bin/tools/setup.exe" opens
    // bin and then tools, and creates setup.exe inside tools.
    std::size_t folder_count = path.is_folder ? path.parts.size() : path.parts.size() - 1;
    file_descriptor current;
    int parent = root;
    for (std::size_t part = 0; part < folder_count; ++part) {
        // Assigning to current closes the previous folder once its child is open. parent always
        // refers to current, or to root before the first step.
        current = TRY(open_folder_at(parent, path.parts[part]));
        parent = current.get();
    }
    if (path.is_folder)
        return shell::ok();

    std::unique_ptr<zip_file_t, entry_closer> entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return zip_error_text(zip_get_error(archive));
    // The file is made under parent, the deepest folder opened above.
    auto file = TRY(new_file::create(parent, path.parts.back()));
    std::array<std::uint8_t, 64 * 1024> buffer;
    while (true) {
        // zip_fread gives -1 on error and 0 at the end. A short count is not the end, so reading
        // goes on until 0.
        auto count = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (count < 0)
            return zip_error_text(zip_file_get_error(entry.get()));
        if (count == 0)
            break;
        TRY(file.write(std::span(buffer.data(), static_cast<std::size_t>(count))));
    }
    // The entry counts as extracted only when finish succeeds; its error is returned otherwise.
    return file.finish();
}

// The part after the last dot, unless that dot begins the name: ".exe" alone has no extension.
std::string_view extension_of(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

} // namespace

shell::result<void> extract_archive_into(std::span<std::uint8_t const> bytes,
                                         std::filesystem::path const& folder) {
    auto archive = TRY(open_archive(bytes));
    // O_NOFOLLOW refuses a folder path whose last component is a symbolic link. Every later step
    // is relative to this descriptor, so the path is resolved once.
    file_descriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.is_open())
        return os_error(errno);
    // Entries go in index order, and the first error returns at once through TRY.
    auto count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index)
        TRY(extract_entry(archive.get(), static_cast<zip_uint64_t>(index), root.get()));
    return shell::ok();
}

shell::result<installer_file> find_top_level_installer(std::filesystem::path const& folder) {
    std::unique_ptr<DIR, listing_closer> listing(::opendir(folder.c_str()));
    if (!listing)
        return os_error(errno);
    while (true) {
        // readdir returns null both at the end and on error. errno, cleared before each call,
        // tells the two apart.
        errno = 0;
        dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0)
                return os_error(errno);
            break;
        }
        std::string_view name = entry->d_name;
        auto extension = extension_of(name);
        // Only lower-case extensions match, so "SETUP.EXE" is skipped. "setup.tar.exe" matches as
        // exe, since only the part after the last dot counts.
        if (extension != "exe" && extension != "msi")
            continue;
        struct stat status;
        // AT_SYMLINK_NOFOLLOW examines the entry itself, so a link to an installer fails the
        // S_ISREG test below and is skipped.
        if (::fstatat(dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return os_error(errno);
        if (!S_ISREG(status.st_mode))
            continue;
        // The first match in listing order wins, whatever its name. An "exe" extension gives nsis
        // and "msi" gives msi.
        return installer_file{extension == "exe" ? installer_file_kind::nsis
                                                 : installer_file_kind::msi,
                              folder / std::string(name)};
    }
    return shell::error("binary for the current target not found in the archive");
}

// The folder made by create_update_folder is not removed when extraction or the search fails.
shell::result<installer_file> extract_installer_archive(std::span<std::uint8_t const> archive,
                                                        std::string_view product_name,
                                                        std::string_view release_version_text) {
    auto folder = TRY(create_update_folder(product_name, release_version_text));
    TRY(extract_archive_into(archive, folder));
    return find_top_level_installer(folder);
}

} // namespace solvane::update
