// The response scratch files' record layer: what is written is read back
// value for value, and a path that holds no readable file stops the run
// naming it.

#include "lrt_chi/record_stream.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace lrt_chi {
namespace {

TEST(RecordStream, RecordsComeBackAsWrittenAndTheFileEndsAfterThem) {
    const auto path = engine::testing::unique_temp_path("records");
    const std::vector<cplx> waves = {cplx(1.5, -2.0), cplx(0.0, 3e-300), cplx(-7.25, 1e10)};
    const std::vector<int> counts = {3, -1, 42};
    RecordWriter w;
    w.record(std::span<const cplx>(waves));
    w.begin();
    w.put(2.5);
    w.put(std::span<const int>(counts));
    w.end();
    w.record(std::span<const double>());
    w.save(path);

    RecordReader r(path, "TEST");
    EXPECT_EQ(r.peek(), sizeof(cplx) * waves.size());
    std::vector<cplx> waves_back(waves.size());
    r.record(std::span<cplx>(waves_back), "waves");
    EXPECT_EQ(waves_back, waves);
    r.begin("mixed");
    EXPECT_EQ(r.get<double>(), 2.5);
    std::vector<int> counts_back(counts.size());
    r.get(std::span<int>(counts_back));
    r.end();
    EXPECT_EQ(counts_back, counts);
    EXPECT_EQ(r.peek(), 0u);  // the empty record
    r.skip("empty");
    EXPECT_EQ(r.peek(), 0u);  // and the end of the file
    std::filesystem::remove(path);

    // An empty file is read as a file without records.
    RecordWriter().save(path);
    EXPECT_EQ(RecordReader(path, "TEST").peek(), 0u);
    std::filesystem::remove(path);
}

TEST(RecordStream, APathWithoutAReadableFileStopsNamingIt) {
    const auto missing = engine::testing::unique_temp_path("no_records");
    const auto folder = engine::testing::unique_temp_path("records_folder");
    std::filesystem::create_directory(folder);
    for (const auto& path : {missing, folder}) {
        const auto r = engine::testing::run_until_stop([&] { RecordReader(path, "TEST"); });
        EXPECT_TRUE(r.stopped) << path;
        EXPECT_NE((r.message + r.printed).find("Cannot read the file " + path.string() + "."), std::string::npos)
            << r.message << r.printed;
    }
    std::filesystem::remove(folder);
}

}  // namespace
}  // namespace lrt_chi
