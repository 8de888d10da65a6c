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

}  // namespace
