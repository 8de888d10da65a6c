#include "engine/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The published check values of CRC-32C, and a sum continued over pieces
// of every length around the eight-byte step.
TEST(Checksum, Crc32cMatchesTheCheckValuesAndContinuesOverPieces) {
    EXPECT_EQ(engine::crc32c("", 0), 0u);
    EXPECT_EQ(engine::crc32c("123456789", 9), 0xE3069283u);
    const std::string zeros(32, '\0');
    EXPECT_EQ(engine::crc32c(zeros.data(), zeros.size()), 0x8A9136AAu);
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
    const std::uint32_t whole = engine::crc32c(text.data(), text.size());
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(engine::crc32c(text.data() + cut, text.size() - cut, engine::crc32c(text.data(), cut)), whole) << cut;
    text[37] ^= 1;
    EXPECT_NE(engine::crc32c(text.data(), text.size()), whole);
}

// The processor's instruction, where crc32c takes it, and the tables give
// the same sums: on the check value, on every length around the eight-byte
// step from every start, and continued from a sum.
TEST(Checksum, InstructionAndTablesGiveTheSameSums) {
    EXPECT_EQ(engine::detail::crc32c_tables("123456789", 9), 0xE3069283u);
    std::string bytes;
    std::uint32_t x = 12345u;
    for (int i = 0; i < 4096 + 13; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 24);
    }
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t n = 0; n <= 40; ++n)
            EXPECT_EQ(engine::crc32c(bytes.data() + start, n), engine::detail::crc32c_tables(bytes.data() + start, n))
                << start << " " << n;
    EXPECT_EQ(engine::crc32c(bytes.data(), bytes.size(), 0xDEADBEEFu),
              engine::detail::crc32c_tables(bytes.data(), bytes.size(), 0xDEADBEEFu));
}

}  // namespace
