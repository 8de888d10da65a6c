// The cache-file reader serves its reads from a buffer of its own: any seek,
// forwards or back, inside or outside the buffered bytes, and reads that
// straddle the buffer's edge return the file's bytes; the end of the file
// still ends every read.
#include "lattice/cache_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace lattice;
namespace fs = std::filesystem;

constexpr char kMagic[8] = {'T', 'E', 'S', 'T', 'C', 'A', 'C', 'H'};

// Byte j of the body is j mod 251: the value at any offset is known.
std::int32_t expected_i32(std::int64_t offset) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>((offset + i) % 251);
    std::int32_t v = 0;
    std::memcpy(&v, b, 4);
    return v;
}

TEST(CacheReader, SeeksAndReadsAcrossTheBufferReturnTheFileBytes) {
    const fs::path path = fs::temp_directory_path() / ("cache_reader_" + std::to_string(::getpid()) + ".bin");
    Fingerprint fp;
    fp.add(42);
    fp.add(cplx(1.5, -2.0));
    constexpr std::int64_t kBody = 300000;  // several buffers
    std::string body(static_cast<std::size_t>(kBody), '\0');
    for (std::int64_t j = 0; j < kBody; ++j) body[static_cast<std::size_t>(j)] = static_cast<char>(j % 251);
    {
        std::ofstream out(path, std::ios::binary);
        out << cache_head(kMagic, fp) << body;
    }
    CacheReader in(path, kMagic);
    EXPECT_EQ(in.fingerprint(), fp.bytes());
    const std::int64_t base = in.position();
    EXPECT_EQ(in.size(), base + kBody);

    // In file order, then backwards, then anywhere (unaligned, up to the
    // last byte), and across the end of a freshly filled buffer of any of
    // the usual sizes.
    for (std::int64_t j = 0; j + 4 <= kBody; j += 4) ASSERT_EQ(in.i32(), expected_i32(j)) << j;
    for (std::int64_t j = kBody - 4; j >= 0; j -= 4099) {
        in.seek(base + j);
        ASSERT_EQ(in.i32(), expected_i32(j)) << j;
    }
    std::mt19937 gen(3);
    std::uniform_int_distribution<std::int64_t> anywhere(0, kBody - 4);
    for (int i = 0; i < 20000; ++i) {
        std::int64_t j = anywhere(gen);
        in.seek(base + j);
        ASSERT_EQ(in.i32(), expected_i32(j)) << j;
        ASSERT_EQ(in.position(), base + j + 4);
    }
    for (std::int64_t x : {0, 1, 4093, 70001, 150003}) {
        in.seek(base + (x + kBody / 2) % (kBody - 4));  // far away: the next seek refills
        ASSERT_EQ(in.i32(), expected_i32((x + kBody / 2) % (kBody - 4)));
        in.seek(base + x);
        ASSERT_EQ(in.i32(), expected_i32(x));
        for (std::int64_t size : {4096, 8192, 16384, 32768, 65536})
            for (std::int64_t d = -3; d <= 0; ++d) {
                in.seek(base + x + size + d);
                ASSERT_EQ(in.i32(), expected_i32(x + size + d)) << x << " " << size << " " << d;
            }
    }
    in.seek(base + kBody - 4);
    EXPECT_EQ(in.i32(), expected_i32(kBody - 4));
    EXPECT_THROW(in.i32(), CacheFileError);  // at the end
    in.seek(base + kBody - 2);
    EXPECT_THROW(in.i32(), CacheFileError);  // would run past it
    EXPECT_THROW(in.seek(in.size() + 1), CacheFileError);
    fs::remove(path);
}

TEST(CacheReader, MissingOrForeignFilesAreRefused) {
    const fs::path dir = fs::temp_directory_path() / ("cache_reader_dir_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    EXPECT_THROW(CacheReader(dir / "none.bin", kMagic), CacheFileError);
    EXPECT_THROW(CacheReader(dir, kMagic), CacheFileError);  // a folder is no cache file
    {
        std::ofstream out(dir / "other.bin", std::ios::binary);
        out << "NOTMAGIC" << std::string(16, '\0');
    }
    EXPECT_THROW(CacheReader(dir / "other.bin", kMagic), CacheFileError);
    fs::remove_all(dir);
}

}  // namespace
