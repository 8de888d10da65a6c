// The stored-bytes digest is 64-bit FNV-1a: the published check values.
#include <gtest/gtest.h>

#include <string>

#include "platform/digest.h"

// Empty input gives the FNV-1a offset basis, as no byte is mixed in.
TEST(StoredBytesDigest, GivesThePublishedFnv1aValuesAndSeesOneChangedByte) {
    EXPECT_EQ(platform::StoredBytesDigest(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(platform::StoredBytesDigest("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(platform::StoredBytesDigest("foobar"), 0x85944171f73967e8ull);
    std::string bytes(100000, 'x');
    const std::uint64_t whole = platform::StoredBytesDigest(bytes);
    // The change lies deep inside the data, where a digest of just the ends would miss it.
    bytes[54321] = 'y';
    EXPECT_NE(platform::StoredBytesDigest(bytes), whole);
}
