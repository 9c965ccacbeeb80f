// What the table's streaming decode through fixed 4,096-byte buffers costs against decoding the
// same stream in one call into a buffer of the right size. The "ratio" counter is the table's time
// per lookup divided by the one-shot time.
#include "page_assets.hpp"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Each iteration times two things on the same entry: the table's lookup of the path, then one
// BrotliDecoderDecompress of the entry's compressed body into a buffer already sized to the
// decoded file. The middle timestamp ends the first interval and starts the second.
void lookup_against_one_shot(benchmark::State& state, shell::asset_entry entry) {
    auto table = solvane::build_asset_table();
    // One untimed lookup gives the decoded size. value() expects the path to be present, and it
    // is, because the entries come from the same table's own list.
    auto file_size = table.lookup_asset(entry.path).value().size();
    std::vector<std::uint8_t> output(file_size);
    clock_type::duration table_time{};
    clock_type::duration one_shot_time{};
    for (auto _ : state) {
        auto start = clock_type::now();
        auto file = table.lookup_asset(entry.path);
        benchmark::DoNotOptimize(file);
        auto middle = clock_type::now();
        // This is reset every iteration because BrotliDecoderDecompress takes it as the buffer's
        // capacity and overwrites it with the number of bytes written.
        auto decoded = output.size();
        auto outcome =
            BrotliDecoderDecompress(entry.body.size(), entry.body.data(), &decoded, output.data());
        benchmark::DoNotOptimize(outcome);
        benchmark::DoNotOptimize(output.data());
        auto end = clock_type::now();
        table_time += middle - start;
        one_shot_time += end - middle;
    }
    // Summed durations are divided by the iteration count. For example, 2,000,000 ns of lookups
    // over 1,000 iterations gives lookup_ns 2,000.
    auto iterations = static_cast<double>(state.iterations());
    auto nanoseconds = [&](clock_type::duration total) {
        return std::chrono::duration<double, std::nano>(total).count() / iterations;
    };
    state.counters["lookup_ns"] = nanoseconds(table_time);
    state.counters["one_shot_ns"] = nanoseconds(one_shot_time);
    state.counters["ratio"] = nanoseconds(table_time) / nanoseconds(one_shot_time);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file_size));
}

// Times the lookup alone, under the framework's own per-iteration timing, with no one-shot
// comparison.
void lookup_asset(benchmark::State& state, std::string_view path) {
    auto table = solvane::build_asset_table();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.lookup_asset(path));
}

void lookup_miss(benchmark::State& state) {
    auto table = solvane::build_asset_table();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.lookup_asset("/nothing.js"));
}

} // namespace

int main(int argc, char** argv) {
    // The table is static so that it outlives this loop. The registered benchmarks get the entry
    // or its path and run later, inside RunSpecifiedBenchmarks.
    static auto table = solvane::build_asset_table();
    for (auto const& entry : table.list_assets()) {
        auto name = std::string(entry.path);
        // The path is appended straight to the prefix, so a path "/index.html" gives
        // "lookup_against_one_shot/index.html".
        benchmark::RegisterBenchmark(("lookup_against_one_shot" + name).c_str(),
                                     lookup_against_one_shot, entry);
        benchmark::RegisterBenchmark(("lookup_asset" + name).c_str(), lookup_asset, entry.path);
    }
    benchmark::RegisterBenchmark("lookup_miss", lookup_miss);
    // Flags are parsed after registration, so filters such as --benchmark_filter apply to every
    // benchmark registered above.
    benchmark::Initialize(&argc, argv);
    // Any argument left that the library did not consume ends the program with status 1 before
    // anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
