// Peak memory of downloading a 200 MB installer from a loopback server, against the file's size.
// "peak_over_size" near 1 means the download holds one copy of the file and no second one. The
// goal is at most 1.05, with the length announced and without it (where the buffer has to grow);
// a run above it ends with an error.
#include <update/install/download_installer.hpp>

#include "raw_http_server.hpp"
#include "update_test_tools.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

constexpr std::size_t installer_size = 200u * 1000 * 1000;
constexpr double largest_peak_over_size = 1.05;

// Makes the kernel count the peak of resident memory from now on.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void serve_installer(int socket, bool announce_length) {
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (announce_length)
        head += "Content-Length: " + std::to_string(installer_size) + "\r\n";
    raw_http_server::send_all(socket, head + "\r\n");
    std::string piece(1 << 20, 'x');
    piece[0] = 'M';
    for (std::size_t sent = 0; sent < installer_size; sent += piece.size()) {
        auto length = std::min(piece.size(), installer_size - sent);
        if (!raw_http_server::send_all(socket, std::string_view(piece).substr(0, length)))
            return;
        piece[0] = 'x';
    }
}

void download_200_mb_installer(benchmark::State& state) {
    bool announce_length = state.range(0) != 0;
    raw_http_server server([announce_length](int socket, std::string const&) {
        serve_installer(socket, announce_length);
    });
    solvane::update::available_update update;
    update.download_url = server.url("/installer.exe");
    update.no_proxy = true;
    double worst = 0;
    for (auto _ : state) {
        reset_peak();
        long before = update_test_tools::status_kilobytes("VmRSS");
        auto bytes = solvane::update::download_installer(update, nullptr, nullptr);
        long peak = update_test_tools::status_kilobytes("VmHWM");
        if (bytes.is_error() || bytes.value().size() != installer_size) {
            state.SkipWithError("the download failed");
            break;
        }
        worst = std::max(worst, static_cast<double>(peak - before) * 1024 / installer_size);
    }
    state.counters["peak_over_size"] = worst;
    if (worst > largest_peak_over_size)
        state.SkipWithError("the download held more than one copy of the file");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * installer_size));
}

BENCHMARK(download_200_mb_installer)
    ->ArgName("content_length")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
