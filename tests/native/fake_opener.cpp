/*
 * Creates a temporary folder holding an executable shell script named xdg-open, which writes its
 * argument count and then each argument into a record file. A test sets PATH to path_variable() so
 * that launching xdg-open runs this script, then calls wait_for_record() to poll for that file
 * every 10 ms until it appears or the limit passes.
 */
#include "fake_opener.hpp"

#include "update_test_tools.hpp"

#include <fstream>
#include <thread>

fake_opener::fake_opener()
    : m_folder(update_test_tools::make_temporary_folder("opener")), m_record(m_folder / "record") {
    auto script = m_folder / "xdg-open";
    {
        std::ofstream stream(script);
        // Written under another name and renamed, so a reader never sees half a record.
        stream << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << m_record.string()
               << ".part'\nmv '" << m_record.string() << ".part' '" << m_record.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::string fake_opener::path_variable() const {
    // The search path is only the folder, /usr/bin and /bin, so this script is found before any
    // installed xdg-open.
    return m_folder.string() + ":/usr/bin:/bin";
}

std::optional<std::string> fake_opener::wait_for_record(std::chrono::milliseconds limit) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(m_record))
            return update_test_tools::read_text_file(m_record);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}
