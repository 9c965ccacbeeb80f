// Verifying a 100 MB installer: this program's check against the minisign tool's own, on the
// same file, signature and key. The counter "tool_over_ours" is how many times longer the tool
// takes; above 1 means this check is faster.
#include <update/install/minisign.hpp>

#include "update_test_tools.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

// Built once: 100,000,000 generated bytes, written to a file in the key pair's folder and signed
// there. The signature is also written in decoded form beside the file, for the command-line tool.
struct signed_installer {
    update_test_tools::minisign_key_pair keys;
    std::filesystem::path file;
    std::vector<std::uint8_t> bytes;
    std::string signature;

    signed_installer() {
        bytes.resize(100 * 1000 * 1000);
        // A xorshift64 generator (shifts 13, 7, 17) with a fixed nonzero seed, so every run
        // produces the same bytes. The low 8 bits of each state become one byte.
        std::uint64_t state = 0x9e3779b97f4a7c15u;
        for (auto& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<std::uint8_t>(state);
        }
        // The first two bytes are overwritten with "MZ", so the file begins like a Windows
        // executable.
        bytes[0] = 'M';
        bytes[1] = 'Z';
        file = keys.folder() / "installer.exe";
        update_test_tools::write_file(file, bytes);
        // verify_update_signature takes this text as it is, while the tool gets the base64-decoded
        // bytes written below.
        signature = keys.sign_file(file);
        // The tool reads the signature and key from files of their own.
        auto decoded = update_test_tools::decode_base64(signature);
        update_test_tools::write_file(keys.folder() / "installer.exe.minisig", decoded);
    }
};

// A function-local static, built on the first call only and reused by every iteration, so the 100
// MB setup and signing are never timed.
signed_installer& fixture() {
    static signed_installer installer;
    return installer;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our check is timed by hand and reported as the iteration time. The tool runs between PauseTiming
// and ResumeTiming, so only our check counts toward the framework's time, while both are summed
// for the counters.
void verify_100_mb_installer(benchmark::State& state) {
    auto& installer = fixture();
    auto public_key = installer.keys.public_key_setting();
    double ours = 0;
    double tool = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto verified = solvane::update::verify_update_signature(installer.bytes,
                                                                 installer.signature, public_key);
        double elapsed = seconds_since(start);
        // A failed check marks the run as errored, but the loop still goes on.
        if (verified.is_error())
            state.SkipWithError(verified.get_error().text().c_str());
        state.SetIterationTime(elapsed);
        ours += elapsed;

        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        // With -V the tool verifies the -m file against the -p public key, and by default reads
        // the signature from the file's name plus ".minisig", which is the file the fixture wrote.
        // -q keeps its output quiet.
        int status = update_test_tools::run_program({"minisign", "-V", "-q", "-p",
                                                     (installer.keys.folder() / "key.pub").string(),
                                                     "-m", installer.file.string()});
        tool += seconds_since(start);
        if (status != 0)
            state.SkipWithError("minisign -V failed");
        state.ResumeTiming();
    }
    state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["tool_ms"] = tool * 1000 / static_cast<double>(state.iterations());
    // For example, 2.0 s for the tool against 0.5 s for ours gives 4.
    state.counters["tool_over_ours"] = tool / ours;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(installer.bytes.size()));
}

BENCHMARK(verify_100_mb_installer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
