/*
 * Tests character lines, text records and the symbol font mapping. The record tests share one
 * method: store, load, compare, then store again and compare bytes, after which they damage single
 * bytes and expect an ArchiveError. The damaging tests depend on the byte layout, so a change of
 * record format must be followed here.
 */
#include "trevik/pages/char_line.h"

#include <gtest/gtest.h>

#include "platform/archive.h"
#include "trevik/pages/symbol_font.h"
#include "trevik/pages/text_record.h"

namespace trevik {
namespace {

// Sets the same mask for every format, so that formats in these tests differ just in the arguments
// passed.
CharFormat Format(const std::string& face, int height, std::uint32_t effects = 0, int offset = 0, std::uint32_t colour = 0) {
    CharFormat f;
    f.cbSize = kFormatSize;
    f.dwMask = kMaskSize | kMaskColor | kMaskFace | kMaskOffset | kMaskCharSet;
    f.dwEffects = effects;
    f.yHeight = height;
    f.yOffset = offset;
    f.crTextColor = colour;
    f.set_face(face);
    return f;
}

std::vector<int> RunStarts(const CCharLine& line) {
    std::vector<int> starts;
    // Starts at 1 because position 0 is the sentinel, not a character.
    for (int p = 1; p < line.GetCount(); ++p) starts.push_back(line.GetRunStart(p));
    return starts;
}

TEST(CharLine, FreshLineHoldsOnlyTheSentinel) {
    CCharLine line;
    EXPECT_EQ(line.GetCount(), 1);
    EXPECT_EQ(line.GetChar(0), ' ');
    EXPECT_EQ(line.GetRunStart(0), 0);
    EXPECT_TRUE(IsSameFormat(line.GetCharFormat(0), CharFormat{}));
    // The count includes the sentinel, so in a fresh line position 1 is already out of range.
    EXPECT_THROW(line.GetChar(1), std::out_of_range);
}

TEST(CharLine, RunsStartWhereTheFormatChanges) {
    const CharFormat plain = Format("Arial", 240), bold = Format("Arial", 240, kEffectBold);
    const struct {
        std::vector<CharFormat> formats;
        std::vector<int> starts;
    } cases[] = {{{plain, plain}, {1, 1}}, {{plain, bold}, {1, 2}}, {{plain, bold, plain}, {1, 2, 3}}};
    for (const auto& c : cases) {
        CCharLine line;
        for (const CharFormat& f : c.formats) line.AppendChar('a', f);
        EXPECT_EQ(RunStarts(line), c.starts);
    }
    // Bytes behind the face's NUL neither reach the format nor split a run.
    CharFormat with_rest = plain;
    // "Arial" ends with its NUL at index 5, so index 20 is past the end of the name.
    with_rest.szFaceName[20] = 'x';
    EXPECT_TRUE(IsSameFormat(plain, with_rest));
    CCharLine line;
    line.AppendChar('a', plain);
    line.AppendChar('b', with_rest);
    EXPECT_EQ(RunStarts(line), (std::vector<int>{1, 1}));
    // The line must hold a cleaned format; otherwise the stray byte would end up in stored
    // records.
    EXPECT_EQ(line.GetCharFormat(2).szFaceName[20], '\0');
}

TEST(CharLine, RecordRoundTripIsByteIdentical) {
    CCharLine line;
    // The three characters differ in face, colour, height and offset, so a field lost in the
    // record shows up in the comparison.
    line.AppendChar('E', Format("Arial", 240, 0, 0, 0x0000FF));
    line.AppendChar('a', Format("Symbol", 240));
    line.AppendChar('2', Format("Arial", 192, 0, 96));
    platform::Archive out = platform::Archive::storing();
    line.Store(out);
    // A 4-byte count, then four positions: the sentinel and three characters.
    EXPECT_EQ(out.bytes().size(), 4u + 4 * kLineRecordBytesPerPosition);

    platform::Archive in = platform::Archive::loading(out.bytes());
    CCharLine back;
    back.Load(in, "line");
    // Nothing may be left over, or a record that follows in the same archive would be read from
    // the wrong place.
    EXPECT_TRUE(in.at_end());
    EXPECT_TRUE(back == line);
    EXPECT_EQ(back.ascent(), 0);
    platform::Archive again = platform::Archive::storing();
    back.Store(again);
    // Comparing bytes also catches a difference that the line's operator== might not look at.
    EXPECT_EQ(again.bytes(), out.bytes());
}

TEST(CharLine, DamagedRecordsAreRefused) {
    CCharLine line;
    line.AppendChar('a', Format("Arial", 240));
    platform::Archive out = platform::Archive::storing();
    line.Store(out);
    std::vector<std::uint8_t> bytes = out.bytes();

    std::vector<std::uint8_t> too_many = bytes;
    // Byte 0 is the low byte of the count, and the record holds data for just one character.
    too_many[0] = 9;  // claims nine characters
    platform::Archive in = platform::Archive::loading(too_many);
    CCharLine back;
    EXPECT_THROW(back.Load(in, "line"), platform::ArchiveError);

    std::vector<std::uint8_t> bad_run = bytes;
    // The last four bytes are the run start of the last position. A run can't start after the
    // position that belongs to it.
    bad_run.at(bad_run.size() - 4) = 7;  // position 1 starts its run at 7
    platform::Archive in2 = platform::Archive::loading(bad_run);
    EXPECT_THROW(back.Load(in2, "line"), platform::ArchiveError);
}

TEST(CharLine, ScaleSizes) {
    CCharLine line;
    line.AppendChar('2', Format("Arial", 192, 0, 96));
    // Height and offset shrink together, so a raised character keeps its place relative to its
    // size.
    line.ScaleSizes(0.5);
    EXPECT_EQ(line.GetCharFormat(1).yHeight, 96);
    EXPECT_EQ(line.GetCharFormat(1).yOffset, 48);
}

TEST(TextRecord, RoundTripWithEmptyMiddleLine) {
    TextRecord text;
    text.angle = 90;
    text.box = {10, 20, 300, 400};
    text.anchor = {10, 400};
    text.corners = {platform::CPoint{1, 2}, platform::CPoint{3, 4}, platform::CPoint{5, 6}, platform::CPoint{7, 8}};
    for (int k = 0; k < 3; ++k) {
        auto line = std::make_unique<CCharLine>();
        // The middle line keeps nothing but its sentinel. It must come back as a line of its own,
        // not vanish or end the text.
        if (k != 1) line->AppendChar('x', Format("Arial", 240));
        text.lines.push_back(std::move(line));
    }
    platform::Archive out = platform::Archive::storing();
    text.Store(out);
    platform::Archive in = platform::Archive::loading(out.bytes());
    TextRecord back;
    back.Load(in, "text");
    EXPECT_EQ(back.angle, 90);
    EXPECT_EQ(back.box, text.box);
    EXPECT_EQ(back.corners, text.corners);
    EXPECT_TRUE(SameLines(back.lines, text.lines));
    platform::Archive again = platform::Archive::storing();
    back.Store(again);
    EXPECT_EQ(again.bytes(), out.bytes());

    std::vector<std::uint8_t> damaged = out.bytes();
    // The field holds the last index, so 2 becomes 200 and the record claims far more lines than
    // its bytes can carry.
    damaged[0] = 200;  // 201 lines
    platform::Archive bad = platform::Archive::loading(damaged);
    EXPECT_THROW(back.Load(bad, "text"), platform::ArchiveError);
}

TEST(SymbolFont, AdobeSymbolToUnicode) {
    const struct {
        std::uint8_t byte;
        char32_t unicode;
    } cases[] = {{0x61, 0x03B1}, {0x6A, 0x03D5}, {0xD6, 0x221A}, {0xF2, 0x222B}, {0x41, 0x0391}, {0x57, 0x03A9},
                 {0x76, 0x03D6}, {0x40, 0x2245}, {0xE1, 0x2329}, {0xF1, 0x232A}, {0xC6, 0x2205}, {0xFE, 0x23AD},
                 {0x20, 0x0020}, {0x7F, 0xFFFD}, {0x90, 0xFFFD}, {0xF0, 0xFFFD}};
    for (const auto& c : cases) EXPECT_EQ(SymbolToUnicode(c.byte), c.unicode) << std::hex << int(c.byte);
    // Every defined byte comes back from its character (the serif and
    // sans-serif signs share theirs; the first byte wins).
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        const char32_t u = SymbolToUnicode(static_cast<std::uint8_t>(byte));
        // 0xFFFD marks a byte without a character, which has no way back.
        if (u == 0xFFFD) continue;
        const int back = UnicodeToSymbol(u);
        // These three bytes share their characters with the bytes 0x10 lower, so 0xE2 comes back
        // as 0xD2.
        if (byte >= 0xE2 && byte <= 0xE4) EXPECT_EQ(back, byte - 0x10);
        else EXPECT_EQ(back, byte) << std::hex << byte;
    }
    EXPECT_EQ(AnsiToUnicode(0x80), 0x20AC);
    EXPECT_EQ(AnsiToUnicode(0xE9), 0x00E9);
    EXPECT_EQ(UnicodeToAnsi(0x20AC), 0x80);
    // A character without an ANSI byte gives -1, which can't be mistaken for a byte value.
    EXPECT_EQ(UnicodeToAnsi(0x03B1), -1);
}

}  // namespace
}  // namespace trevik
