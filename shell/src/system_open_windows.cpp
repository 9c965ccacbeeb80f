/*
 * Opens a file or URL with the Windows shell's "open" verb, after converting the UTF-8 file and
 * parameters to UTF-16. A failure becomes the system's text for the error code followed by the
 * code itself.
 */
#include <shell/system_open.hpp>

#include <string>

// The shell interface needs the types that windows.h declares first.
#include <windows.h>

#include <shellapi.h>

namespace shell {

namespace {

// Invalid UTF-8 turns into replacement characters; the rest of the text is kept.
std::wstring to_utf16(std::string const& text) {
    // MultiByteToWideChar fails on a zero length, so empty text returns early.
    if (text.empty())
        return std::wstring();
    // The first call only measures the length in wide characters, and the second fills the buffer.
    // The size is passed explicitly, so no terminating null is counted or stored.
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the function allocate the text itself, hence the
    // pointer-to-pointer cast and the LocalFree below.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0) {
        int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
        message.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), message.data(), size,
                            nullptr, nullptr);
        // System messages end in a line break, which is trimmed so that " (os error N)" can follow
        // on the same line.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
    }
    LocalFree(buffer);
    return message;
}

} // namespace

result<void> system_open(std::string const& file, std::string const& parameters) {
    std::wstring wide_file = to_utf16(file);
    // The parameters go to whatever program the shell starts for the file.
    std::wstring wide_parameters = to_utf16(parameters);
    HINSTANCE instance = ShellExecuteW(nullptr, L"open", wide_file.c_str(), wide_parameters.c_str(),
                                       nullptr, SW_SHOW);
    // Values up to 32 are error codes.
    if (reinterpret_cast<INT_PTR>(instance) > 32)
        return ok();
    DWORD code = GetLastError();
    // If the system has no text for the code, the message is just " (os error N)".
    return error(system_message(code) + " (os error " + std::to_string(code) + ")");
}

} // namespace shell
