// Scratch record files: a small layout keeps its records in memory, a large
// or open-ended one goes through the file (with a copy of the last record
// read); both read back what was written, holes as zeros, and refuse the
// same reads and writes.
#include "potpar/record_file.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace potpar {
namespace {

std::vector<cplx> values(std::size_t n, double seed) {
    std::vector<cplx> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = cplx(seed + static_cast<double>(i), -seed * static_cast<double>(i));
    return v;
}

bool stops(const std::function<void()>& work) {
    try {
        work();
    } catch (const engine::RunStop&) {
        return true;
    }
    return false;
}

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("recf_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(RecordFileTest, MemoryAndFileRecordsReadAndRefuseAlike) {
    constexpr std::int64_t kValues = 8, kBytes = 16 * kValues;
    const struct {
        const char* name;
        std::int64_t records;
        bool in_memory;
    } layouts[] = {
        {"small", 4, true},
        {"open", -1, false},
        {"large", RecordFile::kMemoryBytes / kBytes + 1, false},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        RecordFile f(path(l.name), kBytes, l.records);
        EXPECT_EQ(f.in_memory(), l.in_memory);
        EXPECT_TRUE(std::filesystem::exists(f.path()));
        // Record 3 first: records 1 and 2 are holes that read as zeros.
        const auto third = values(kValues, 3.0);
        f.write(3, third);
        std::vector<cplx> got(kValues, cplx(7.0, 7.0));
        f.read(1, got);
        EXPECT_EQ(got, std::vector<cplx>(kValues));
        f.read(3, got);
        EXPECT_EQ(got, third);
        // A short write replaces the head of the record and keeps the rest.
        const auto head = values(3, -1.0);
        f.write(3, head);
        f.read(3, got);
        std::vector<cplx> expected = third;
        std::copy(head.begin(), head.end(), expected.begin());
        EXPECT_EQ(got, expected);
        // The same record read twice in a row, shorter first, then longer.
        std::vector<cplx> part(3);
        f.read(3, part);
        EXPECT_EQ(part, head);
        f.read(3, part);
        EXPECT_EQ(part, head);
        f.read(3, got);
        EXPECT_EQ(got, expected);
        f.forget_last_read();
        f.read(3, got);
        EXPECT_EQ(got, expected);
        // Read, add, write back: the band pass's sums over k-points.
        for (int k = 0; k < 3; ++k) {
            f.read(2, got);
            for (cplx& c : got) c += cplx(1.0, -0.5);
            f.write(2, got);
        }
        f.read(2, got);
        EXPECT_EQ(got, std::vector<cplx>(kValues, cplx(3.0, -1.5)));

        EXPECT_TRUE(stops([&] { f.read(4, got); }));                            // never written
        EXPECT_TRUE(stops([&] { f.write(0, third); }));                         // record numbers from 1
        EXPECT_TRUE(stops([&] { f.write(1, values(kValues + 1, 0.0)); }));      // longer than a record
        if (l.records > 0) {
            EXPECT_TRUE(stops([&] { f.write(l.records + 1, third); }));
        }
        // Record 4 written short: reading all of it runs past the data.
        f.write(4, head);
        EXPECT_TRUE(stops([&] { f.read(4, got); }));
        std::vector<cplx> three(3);
        f.read(4, three);
        EXPECT_EQ(three, head);

        f.remove();
        EXPECT_FALSE(std::filesystem::exists(f.path()));
        EXPECT_TRUE(stops([&] { f.read(1, got); }));
    }
}

// A file started over after a pass that filled every record with other
// values answers every read as a file created anew with the same layout:
// holes and the unwritten ends of records as zeros, refusals alike.
TEST_F(RecordFileTest, ARestartedFileReadsAsANewOne) {
    struct Op {
        bool write;
        std::int64_t record;
        std::size_t values;
    };
    const std::vector<Op> ops = {
        {true, 3, 0},  {false, 1, 0}, {true, 5, 3},  {false, 5, 0}, {true, 7, 0}, {false, 5, 0},
        {false, 5, 3}, {false, 6, 0}, {false, 8, 0}, {false, 3, 0}, {true, 3, 2}, {false, 3, 0},
    };
    // Layouts: on the file and bounded (the pages are kept), small enough for
    // memory, and open-ended (both start from an empty file).
    const struct {
        const char* name;
        std::int64_t values;
        std::int64_t records;
    } layouts[] = {{"file", 700, 20}, {"memory", 16, 10}, {"open", 700, -1}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        RecordFile reused(path("reused"), 16 * 1100, 25);
        for (std::int64_t r = 1; r <= 25; ++r) reused.write(r, values(1100, 100.0 + static_cast<double>(r)));
        reused.restart(16 * l.values, l.records);
        RecordFile fresh(path("fresh"), 16 * l.values, l.records);
        EXPECT_EQ(reused.in_memory(), fresh.in_memory());
        auto outcome = [&](RecordFile& f, const Op& op) {
            const std::size_t n = op.values == 0 ? static_cast<std::size_t>(l.values) : op.values;
            std::vector<cplx> v = values(n, static_cast<double>(op.record));
            const bool stopped = stops([&] {
                if (op.write)
                    f.write(op.record, v);
                else
                    f.read(op.record, v);
            });
            return stopped ? std::vector<cplx>{cplx(-1.0, -1.0)} : v;
        };
        for (std::size_t i = 0; i < ops.size(); ++i)
            EXPECT_EQ(outcome(reused, ops[i]), outcome(fresh, ops[i])) << "operation " << i;
        reused.remove();
        EXPECT_FALSE(std::filesystem::exists(path("reused")));
        // A removed file starts over as a new one.
        reused.restart(16 * l.values, l.records);
        EXPECT_TRUE(std::filesystem::exists(path("reused")));
        std::vector<cplx> one(static_cast<std::size_t>(l.values));
        EXPECT_TRUE(stops([&] { reused.read(1, one); }));
        const auto written = values(one.size(), 9.0);
        reused.write(2, written);
        reused.read(2, one);
        EXPECT_EQ(one, written);
    }
}

// A record written and read in pieces is the record of the joined values:
// pieces of any size, empty ones and more of them than one system call
// takes, on every kind of file, and zeros past what a restarted file holds
// falling inside a piece.
TEST_F(RecordFileTest, PiecesReadAndWriteAsTheJoinedRecord) {
    constexpr std::size_t kValues = 2400;
    // Cuts of the record into pieces: a few uneven ones with empty pieces
    // between, and single values (more pieces than a call takes).
    auto cut = [](std::vector<cplx>& v, bool singles) {
        std::vector<std::span<cplx>> pieces;
        std::size_t at = 0;
        for (std::size_t i = 0; at < v.size(); ++i) {
            const std::size_t n = singles ? 1 : std::min(v.size() - at, std::size_t{1} + 37 * i * i);
            if (!singles && i % 3 == 1) pieces.emplace_back(v.data() + at, 0);
            pieces.emplace_back(v.data() + at, n);
            at += n;
        }
        return pieces;
    };
    const struct {
        const char* name;
        std::int64_t records;
        bool restart;
    } layouts[] = {{"memory", 6, false}, {"file", 12, false}, {"open", -1, false}, {"restarted", 12, true}};
    for (const auto& l : layouts) {
        for (const bool singles : {false, true}) {
            SCOPED_TRACE(std::string(l.name) + (singles ? " singles" : " uneven"));
            const std::size_t n = l.records == 6 ? 64 : kValues;
            RecordFile f(path(l.name), 16 * static_cast<std::int64_t>(n), l.records);
            EXPECT_EQ(f.in_memory(), l.records == 6);
            if (l.restart) {
                for (std::int64_t r = 1; r <= l.records; ++r) f.write(r, values(n, 50.0));
                f.restart(16 * static_cast<std::int64_t>(n), l.records);
            }
            std::vector<cplx> written = values(n, 2.0);
            const auto pieces = cut(written, singles);
            f.write(2, std::vector<std::span<const cplx>>(pieces.begin(), pieces.end()));
            std::vector<cplx> joined(n);
            f.read(2, joined);
            EXPECT_EQ(joined, written);
            for (const bool keep : {true, false, true}) {
                std::vector<cplx> got(n, cplx(7.0, 7.0));
                f.read(2, cut(got, !singles), keep);
                EXPECT_EQ(got, written);
            }
            // A short joined write with a later record after it: the rest
            // of the record reads as zeros, as on a new file.
            const auto head = values(n / 3 + 1, -4.0);
            f.write(5, head);
            f.write(6, written);
            std::vector<cplx> got(n, cplx(7.0, 7.0)), expected(n);
            std::copy(head.begin(), head.end(), expected.begin());
            f.read(5, cut(got, singles), false);
            EXPECT_EQ(got, expected);
            // A write after a kept read replaces what the next read returns.
            std::vector<cplx> again(n);
            f.read(2, cut(again, singles), true);
            const auto other = values(n, 9.0);
            f.write(2, other);
            f.read(2, cut(again, singles), true);
            EXPECT_EQ(again, other);
            f.remove();
        }
    }
}

}  // namespace
}  // namespace potpar
