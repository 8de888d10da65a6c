/*
 * Pins down the byte format of Archive and its behaviour on damaged input. Values are stored into
 * memory or a file, compared with bytes written out by hand, then read back in the order they were
 * stored, since the format shown here carries no type tags. Other tests load handmade bytes
 * directly, to reach forms and faults that storing does not produce here. Failures must arrive as
 * ArchiveError, in several cases with a given piece of text in the message.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "temp_dir.h"

using platform::Archive;
using platform::ArchiveError;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The count must not exceed stored.size(), because the iterator arithmetic is unchecked.
Bytes prefix_of(const Bytes& stored, std::size_t count) { return Bytes(stored.begin(), stored.begin() + count); }

TEST(Archive, NumbersAreLittleEndianInTheirFixedWidths) {
    Archive out = Archive::storing();
    out << std::int32_t{-2} << std::uint32_t{0x01020304u} << 1.0;
    // Two's complement makes -2 the value 0xFFFFFFFE, so FE comes first. The double 1.0 is
    // 0x3FF0000000000000, so its F0 3F come last.
    const Bytes expected = {0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
    EXPECT_EQ(out.bytes(), expected);
}

TEST(Archive, MixedValuesRoundTripThroughMemoryAndFileAlike) {
    // The smallest subnormal has a single bit set, so any rounding or flushing to zero on the way
    // would lose it.
    const double tiny = std::numeric_limits<double>::denorm_min();
    auto write = [&](Archive& out) {
        out << std::int32_t{std::numeric_limits<std::int32_t>::min()} << std::uint32_t{0xFFFFFFFFu} << -0.0
            << tiny << std::string("gr\xC3\xBC\xC3\x9F") << "" << 3.25;
    };
    Archive memory = Archive::storing();
    write(memory);

    TempDir dir;
    const auto file = dir / "values.arc";
    {
        // The writer is flushed and destroyed before the file is opened for reading, so the
        // comparison sees the complete content.
        Archive on_file(file, Archive::Mode::store);
        write(on_file);
        on_file.flush();
    }
    std::ifstream raw(file, std::ios::binary);
    const Bytes file_bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file_bytes, memory.bytes());

    std::vector<Archive> readers;
    readers.push_back(Archive::loading(memory.bytes()));
    readers.emplace_back(file, Archive::Mode::load);
    for (Archive& in : readers) {
        SCOPED_TRACE(in.name());
        // The stored size is 4 + 4 + 8 + 8 for the numbers, 1 + 6 for the text with its prefix, 1
        // for the empty string and 8 for the last double, 40 bytes in all.
        EXPECT_EQ(in.remaining(), memory.bytes().size());
        EXPECT_EQ(in.read_int32(), std::numeric_limits<std::int32_t>::min());
        EXPECT_EQ(in.remaining(), memory.bytes().size() - 4);
        EXPECT_EQ(in.read_uint32(), 0xFFFFFFFFu);
        const double negative_zero = in.read_double();
        // Negative zero compares equal to 0.0, so the sign has to be checked separately.
        EXPECT_TRUE(negative_zero == 0.0 && std::signbit(negative_zero));
        EXPECT_EQ(in.read_double(), tiny);
        EXPECT_EQ(in.read_string(), "gr\xC3\xBC\xC3\x9F");
        EXPECT_EQ(in.read_string(), "");
        EXPECT_FALSE(in.at_end());
        EXPECT_EQ(in.read_double(), 3.25);
        EXPECT_TRUE(in.at_end());
        EXPECT_EQ(in.remaining(), 0u);
    }
}

// A mark is read when it comes next and left alone otherwise, in memory and
// on a file: a block that may be missing is recognised by it.
TEST(Archive, AMarkIsReadOnlyWhenItComesNext) {
    Archive memory = Archive::storing();
    memory << "Mark" << std::int32_t{7} << "Mar";
    TempDir dir;
    const auto file = dir / "marked.arc";
    {
        Archive on_file(file, Archive::Mode::store);
        on_file << "Mark" << std::int32_t{7} << "Mar";
        on_file.flush();
    }
    std::vector<Archive> readers;
    readers.push_back(Archive::loading(memory.bytes()));
    readers.emplace_back(file, Archive::Mode::load);
    for (Archive& in : readers) {
        SCOPED_TRACE(in.name());
        // A refused mark must leave the position alone: the stored "Mark" is still there for the
        // third call, after a longer mark and one in another case have failed.
        EXPECT_FALSE(in.read_mark("Marks"));
        EXPECT_FALSE(in.read_mark("mark"));
        EXPECT_TRUE(in.read_mark("Mark"));
        // The integer's first byte, 07, could pass for a string length, and exactly seven bytes
        // follow it. The call must still answer false and leave the integer unread.
        EXPECT_FALSE(in.read_mark("Mark")) << "an integer follows";
        EXPECT_EQ(in.read_int32(), 7);
        EXPECT_FALSE(in.read_mark("Mark")) << "shorter than the mark";
        EXPECT_EQ(in.read_string(), "Mar");
        EXPECT_FALSE(in.read_mark("Mark")) << "at the end";
        EXPECT_TRUE(in.at_end());
    }
}

// The prefix switches form at 255 and 65534 bytes (0xFF 0xFFFE tags the
// wide form, so it can never be a length).
TEST(Archive, StringPrefixFormsAtTheirBoundaries) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // The length itself is little-endian: 65533 is 0xFFFD and still fits the 16-bit form as FD FF,
    // while 65534 moves to 32 bits behind FF FF FF. 70000 is 0x00011170, hence 70 11 01 00.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // A different last letter exposes a read that loses or misplaces the end of the text.
        if (c.length > 0) text.back() = 'z';
        Archive out = Archive::storing();
        out << text;
        // This has to be fatal, because prefix_of below would run past the end of a shorter
        // result.
        ASSERT_EQ(out.bytes().size(), c.prefix.size() + c.length);
        EXPECT_EQ(prefix_of(out.bytes(), c.prefix.size()), c.prefix);

        Archive in = Archive::loading(out.bytes());
        EXPECT_EQ(in.read_string(), text);
        EXPECT_TRUE(in.at_end());
    }
}

TEST(Archive, ShortReadsThrow) {
    Archive out = Archive::storing();
    // The integer takes bytes 0 to 3, the double 4 to 11, the prefix FF 2C 01 12 to 14 and the
    // letters 15 to 314. A cut at 13 leaves a lone FF with no length after it, and a cut at 314
    // lacks just the last letter. At 4 and 12 the next value finds no bytes at all.
    out << std::int32_t{7} << 2.5 << std::string(300, 'a');
    const Bytes full = out.bytes();
    // Every cut inside a value: the value that straddles the cut fails.
    for (std::size_t cut : {0u, 3u, 4u, 11u, 12u, 13u, 14u, 15u, 314u}) {
        SCOPED_TRACE(cut);
        Archive in = Archive::loading(prefix_of(full, cut));
        EXPECT_THROW(
            {
                in.read_int32();
                in.read_double();
                in.read_string();
            },
            ArchiveError);
    }
    // The unary plus turns each lambda into a plain function pointer, giving the braced list the
    // single element type that the loop needs.
    for (auto read : {+[](Archive& a) { a.read_int32(); }, +[](Archive& a) { a.read_uint32(); },
                      +[](Archive& a) { a.read_double(); }, +[](Archive& a) { a.read_string(); }}) {
        Archive empty = Archive::loading({});
        EXPECT_THROW(read(empty), ArchiveError);
    }
}

TEST(Archive, LongerPrefixFormsAreReadAndTheReservedLengthIsRejected) {
    // Lengths 3 and 2 would fit in one byte, and storing would write them so; the reader must also
    // accept them in the 16-bit and 32-bit forms.
    Archive in = Archive::loading({0xFF, 0x03, 0x00, 'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'h', 'i'});
    EXPECT_EQ(in.read_string(), "abc");
    EXPECT_EQ(in.read_string(), "hi");

    // Nine more bytes follow the all-ones 32-bit length, so the refusal must come from the length
    // itself and not from running out of data. The check for "prefix" in the message tells the two
    // apart.
    Archive reserved = Archive::loading({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 'a'});
    try {
        reserved.read_string();
        FAIL() << "no error";
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("prefix"), std::string::npos) << e.what();
    }
}

// The wide form: 0xFF 0xFFFE, a prefix counting 16-bit units, UTF-16LE.
// Read into UTF-8, with each prefix form after the marker; the reading goes
// on at the next value.  Expected UTF-8 written by hand from the code points.
TEST(Archive, WideStringsAreReadIntoUtf8) {
    struct Case {
        const char* what;
        Bytes record;
        std::string text;
    };
    const Bytes marker = {0xFF, 0xFE, 0xFF};
    // The prefix counts units while the record holds bytes, so a prefix of 2 goes with four bytes
    // of text.
    auto wide = [&](Bytes prefix, Bytes units) {
        Bytes record = marker;
        record.insert(record.end(), prefix.begin(), prefix.end());
        record.insert(record.end(), units.begin(), units.end());
        return record;
    };
    // The pair is combined as 0x10000 + (0xD834 - 0xD800) * 0x400 + (0xDD1E - 0xDC00) = 0x1D11E,
    // which takes four bytes in UTF-8.
    const Case cases[] = {
        {"empty", wide({0x00}, {}), ""},
        {"ascii", wide({0x02}, {'a', 0, 'b', 0}), "ab"},
        // U+00C5 and U+03B1 (two bytes in UTF-8), U+20AC (three)
        {"two- and three-byte", wide({0x03}, {0xC5, 0x00, 0xB1, 0x03, 0xAC, 0x20}), "\xC3\x85\xCE\xB1\xE2\x82\xAC"},
        // U+1D11E as the pair D834 DD1E
        {"surrogate pair", wide({0x02}, {0x34, 0xD8, 0x1E, 0xDD}), "\xF0\x9D\x84\x9E"},
        {"uint16 length", wide({0xFF, 0x01, 0x00}, {'z', 0}), "z"},
        {"uint32 length", wide({0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}, {'y', 0}), "y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.record;
        // A one-letter narrow string follows the record, so consuming too few or too many bytes
        // shows up in the next read.
        bytes.push_back(0x01);
        bytes.push_back('n');
        Archive in = Archive::loading(bytes);
        EXPECT_EQ(in.read_string(), c.text);
        EXPECT_EQ(in.read_string(), "n");
        EXPECT_TRUE(in.at_end());
    }

    // 300 units: the long prefix, read from a file in the same way.
    Bytes record = wide({0xFF, 0x2C, 0x01}, {});
    // 300 is 0x012C, stored as 2C 01. With the marker, the prefix and two bytes per unit the
    // record has 3 + 3 + 600 = 606 bytes.
    for (int i = 0; i < 300; ++i) {
        record.push_back(static_cast<std::uint8_t>('a' + i % 26));
        record.push_back(0);
    }
    TempDir dir;
    const auto file = dir / "wide.arc";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the archive opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(record.data()),
                                                static_cast<std::streamsize>(record.size()));
    Archive in(file, Archive::Mode::load);
    const std::string text = in.read_string();
    ASSERT_EQ(text.size(), 300u);
    EXPECT_EQ(text.substr(0, 3), "abc");
    EXPECT_EQ(text.back(), static_cast<char>('a' + 299 % 26));
    EXPECT_TRUE(in.at_end());
}

TEST(Archive, BadWideStringsThrow) {
    struct Case {
        const char* what;
        Bytes record;
        const char* message;
    };
    // Positions in the messages count from one: after 'a', the surrogate D834 is character 2. In
    // "odd byte short" two units promise four bytes and three are present. A second marker is
    // refused where a length is due, so markers cannot nest.
    const Case cases[] = {
        {"high surrogate at the end", {0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 0x34, 0xD8}, "unpaired surrogate at character 2"},
        {"high surrogate before a letter", {0xFF, 0xFE, 0xFF, 0x02, 0x34, 0xD8, 'a', 0}, "unpaired surrogate at character 1"},
        {"lone low surrogate", {0xFF, 0xFE, 0xFF, 0x01, 0x1E, 0xDD}, "unpaired surrogate at character 1"},
        {"two high surrogates", {0xFF, 0xFE, 0xFF, 0x02, 0x34, 0xD8, 0x34, 0xD8}, "unpaired surrogate"},
        {"marker twice", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}, "prefix"},
        {"odd byte short", {0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b'}, "unexpected end"},
        {"no length", {0xFF, 0xFE, 0xFF}, "unexpected end"},
        {"reserved uint32", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "prefix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Archive in = Archive::loading(c.record);
        try {
            in.read_string();
            FAIL() << "no error";
        } catch (const ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Archive, CorruptLengthInAFileFailsAtTheEndOfTheFile) {
    TempDir dir;
    const auto file = dir / "corrupt.arc";
    {
        std::ofstream raw(file, std::ios::binary);
        // The length is 0xFFFFFFFE, one below the reserved value and thus a valid prefix, but two
        // bytes follow. The test accepts nothing but ArchiveError, so a std::bad_alloc from
        // allocating the claimed size up front would fail it.
        const char bytes[] = {'\xFF', '\xFF', '\xFF', '\xFE', '\xFF', '\xFF', '\xFF', 'a', 'b'};
        raw.write(bytes, sizeof bytes);
    }
    Archive in(file, Archive::Mode::load);
    EXPECT_THROW(in.read_string(), ArchiveError);
}

TEST(Archive, WrongDirectionCallsThrow) {
    Archive out = Archive::storing();
    EXPECT_THROW(out.read_int32(), ArchiveError);
    EXPECT_THROW(out.read_string(), ArchiveError);
    std::uint8_t byte = 0;
    EXPECT_THROW(out.read_bytes({&byte, 1}), ArchiveError);

    Archive in = Archive::loading({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_THROW(in << std::int32_t{1}, ArchiveError);
    EXPECT_THROW(in << 1.0, ArchiveError);
    EXPECT_THROW(in << "text", ArchiveError);
    // The failed calls consumed nothing.
    EXPECT_EQ(in.read_double(), Archive::loading({1, 2, 3, 4, 5, 6, 7, 8}).read_double());
}

TEST(Archive, MissingFileNamesItself) {
    TempDir dir;
    const auto file = dir / "absent.arc";
    try {
        // The constructor itself must report the missing file, since no read follows.
        Archive in(file, Archive::Mode::load);
        FAIL() << "no error";
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
}

}  // namespace
