// Reading the WGTFILE by record: every record comes back as written, from
// the reader and from its copies, and a record the file does not hold stops
// the run naming the file and the record.

#include "lrt_chi/wgtfile.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;

struct WrittenFile {
    fs::path path;
    WeightRecordLayout layout{2, 0};
    std::vector<double> records;  // record after record
    WrittenFile() : path(engine::testing::unique_temp_path("wgtread")) {
        WgtHeader h;
        h.record_units = static_cast<std::int32_t>(wgt_record_bytes(2, 0) / 4);
        h.npts = 3;
        h.bands = 4;
        const std::size_t n = static_cast<std::size_t>(layout.reals);
        for (std::size_t i = 0; i < 3 * n; ++i) records.push_back(0.25 * static_cast<double>(i) - 1.0 / 3.0);
        write_wgtfile(path, h, layout, records);
    }
    ~WrittenFile() { fs::remove(path); }
    std::vector<double> record(int number) const {
        const std::size_t n = static_cast<std::size_t>(layout.reals);
        const auto from = records.begin() + static_cast<std::ptrdiff_t>(n * static_cast<std::size_t>(number - 2));
        return {from, from + static_cast<std::ptrdiff_t>(n)};
    }
};

TEST(WgtFileReader, RecordsComeBackInAnyOrderFromTheReaderAndItsCopies) {
    const WrittenFile f;
    const WgtFileReader reader(f.path);
    const WgtFileReader copy = reader;
    std::vector<double> got(static_cast<std::size_t>(f.layout.reals));
    for (int number : {3, 2, 4, 2}) {
        reader.read(number, got);
        EXPECT_EQ(got, f.record(number)) << number;
        copy.read(number, got);
        EXPECT_EQ(got, f.record(number)) << "copy " << number;
    }
}

TEST(WgtFileReader, RecordsTheFileDoesNotHoldStopNamingThem) {
    const WrittenFile f;
    std::vector<double> got(static_cast<std::size_t>(f.layout.reals));
    struct Case {
        const char* what;
        int number;
        bool moved;    // the reader given away to another before the read
        bool shorten;  // the file cut short after the reader took its size
        const char* text;
    } cases[] = {
        {"the header record", 1, false, false, "Record 1 of the weight file"},
        {"beyond the end", 5, false, false, "Record 5 of the weight file"},
        {"moved from", 3, true, false, "Cannot read record 3 of"},
        {"cut short", 4, false, true, "Cannot read record 4 of"},
    };
    for (const Case& c : cases) {
        WgtFileReader reader(f.path);
        if (c.moved) {
            const WgtFileReader taker(std::move(reader));
            (void)taker;
        }
        if (c.shorten) fs::resize_file(f.path, fs::file_size(f.path) - 8);
        const auto r = engine::testing::run_until_stop([&] { reader.read(c.number, got); });
        EXPECT_TRUE(r.stopped) << c.what;
        EXPECT_NE(r.printed.find(c.text), std::string::npos) << c.what << ": " << r.printed;
        // A reader given away keeps no name.
        if (!c.moved) {
            EXPECT_NE(r.printed.find(f.path.string()), std::string::npos) << c.what;
        }
    }
}

}  // namespace
}  // namespace lrt_chi
