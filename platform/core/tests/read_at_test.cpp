// Reading a byte range by position: the bytes asked for, wherever the range
// lies, and a refusal when the file ends first or the descriptor is bad.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/read_at.h"
#include "temp_dir.h"

TEST(ReadFullyAt, GivesTheRangeAndRefusesOneBeyondTheEnd) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
    std::ofstream(dir / "f.bin", std::ios::binary) << bytes;
    const int fd = ::open((dir / "f.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct Case {
        std::int64_t at, n;
        bool ok;
    };
    for (const Case c : {Case{0, 70000, true}, Case{12345, 40000, true}, Case{69999, 1, true}, Case{70000, 0, true},
                         Case{69000, 1001, false}, Case{80000, 1, false}}) {
        std::string out(static_cast<std::size_t>(c.n), '\0');
        EXPECT_EQ(platform::read_fully_at(fd, out.data(), c.n, c.at), c.ok) << c.at << " + " << c.n;
        if (c.ok) {
            EXPECT_EQ(out, bytes.substr(static_cast<std::size_t>(c.at), static_cast<std::size_t>(c.n))) << c.at;
        }
    }
    // The offset of the descriptor is left where it was.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);
    char one = 0;
    EXPECT_FALSE(platform::read_fully_at(-1, &one, 1, 0));
}
