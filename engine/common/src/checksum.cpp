#include "engine/checksum.h"

#include <array>
#include <cstring>

namespace engine {

namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli

// Eight tables: eight bytes are folded in per step (slicing by eight).
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (std::size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
    return t;
}

constexpr Tables kTables = make_tables();

#if defined(__GNUC__) && defined(__x86_64__)
#define SORVANE_CRC32C_INSTRUCTION 1
// The processor's CRC-32C instruction (SSE 4.2), eight bytes a step: the
// same sum as the tables, some five times faster; the band pass checks
// every record of the structure constants it reads back at each point.
__attribute__((target("sse4.2"))) std::uint32_t crc32c_instruction(const unsigned char* p, std::size_t bytes,
                                                                  std::uint32_t crc) {
    std::uint64_t c = ~crc;
    for (; bytes >= 8; bytes -= 8, p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        c = __builtin_ia32_crc32di(c, word);
    }
    auto c32 = static_cast<std::uint32_t>(c);
    for (; bytes > 0; --bytes, ++p) c32 = __builtin_ia32_crc32qi(c32, *p);
    return ~c32;
}
#endif

}  // namespace

std::uint32_t crc32c(const void* data, std::size_t bytes, std::uint32_t crc) {
#if defined(SORVANE_CRC32C_INSTRUCTION)
    static const bool instruction = __builtin_cpu_supports("sse4.2");
    if (instruction) return crc32c_instruction(static_cast<const unsigned char*>(data), bytes, crc);
#endif
    return detail::crc32c_tables(data, bytes, crc);
}

std::uint32_t detail::crc32c_tables(const void* data, std::size_t bytes, std::uint32_t crc) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t c = ~crc;
    for (; bytes >= 8; bytes -= 8, p += 8) {
        std::uint32_t lo = 0, hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;  // little-endian words
        c = kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^ kTables[5][(lo >> 16) & 0xFFu] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFFu] ^ kTables[2][(hi >> 8) & 0xFFu] ^
            kTables[1][(hi >> 16) & 0xFFu] ^ kTables[0][hi >> 24];
    }
    for (; bytes > 0; --bytes, ++p) c = (c >> 8) ^ kTables[0][(c ^ *p) & 0xFFu];
    return ~c;
}

}  // namespace engine
