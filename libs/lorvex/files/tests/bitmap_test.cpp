// Bitmap files: byte layout, round trips, damaged files, and the in-memory
// changes of 24-bit pixels.  Files are built byte by byte here, so the reader
// is checked against the format and not against our own writer.
#include "lorvex/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sandbox.h"

namespace {

using lorvex::BITMAPINFO;
using lorvex::BITMAPINFOHEADER;
using Bytes = std::vector<std::uint8_t>;

// Takes 32 bits and drops everything above the low 16.
void Put16(Bytes& out, std::uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back(v >> 8 & 0xFF);
}

void Put32(Bytes& out, std::uint32_t v)
{
    for (int s = 0; s < 32; s += 8)
        out.push_back(v >> s & 0xFF);
}

std::uint32_t Get32(const Bytes& in, std::size_t at)
{
    // The last byte is cast before its shift because a promoted int would reach the sign bit. The
    // caller must have four bytes at the given position.
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// Pixel bytes of a w x h 24-bit image: every pixel distinct, padding bytes 0.
Bytes Pattern(int width, int height)
{
    // Computed here rather than with BitmapRowSize, so an error there cannot hide itself. Width 5
    // gives (15 + 3) / 4 * 4 = 16 bytes, one of them padding.
    const int rowSize = (3 * width + 3) / 4 * 4;
    Bytes pixels(static_cast<std::size_t>(rowSize * height), 0);
    // Row 1, column 2, first channel gives 10 + 6 + 0 + 1 = 17. The added 1 keeps pixel bytes
    // different from the zero padding.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int b = 0; b < 3; ++b)
                pixels[r * rowSize + 3 * c + b] = static_cast<std::uint8_t>(10 * r + 3 * c + b + 1);
    return pixels;
}

// The defaults describe a sound 3 x 2 picture: 12-byte rows, 24 pixel bytes, 78 bytes as a file.
// infoSize and extraBytes are set separately, so a test that wants a consistent longer header must
// change both.
struct FileLayout {
    std::uint32_t infoSize = 40;   // header size field
    std::uint32_t extraBytes = 0;  // bytes between the 40-byte header and the pixels
    std::int32_t width = 3;
    std::int32_t height = 2;
    std::uint16_t bits = 24;
    // Zero makes the loader work out the size from width, height and bits.
    std::uint32_t imageSizeField = 0;
};

// A complete bitmap file with the given header values and pixel bytes.
Bytes BuildFile(const FileLayout& layout, const Bytes& pixels)
{
    // The offset follows extraBytes and not infoSize, so the two can be made to disagree.
    const std::uint32_t offset = 14 + 40 + layout.extraBytes;
    Bytes file;
    Put16(file, 0x4D42);
    // The total size is filled in correctly, but BitmapLoad does not read this field; it measures
    // the file itself.
    Put32(file, offset + static_cast<std::uint32_t>(pixels.size()));
    Put16(file, 0);
    Put16(file, 0);
    Put32(file, offset);
    Put32(file, layout.infoSize);
    // The cast keeps the bit pattern, so negative widths and heights reach the file in two's
    // complement.
    Put32(file, static_cast<std::uint32_t>(layout.width));
    Put32(file, static_cast<std::uint32_t>(layout.height));
    Put16(file, 1);
    Put16(file, layout.bits);
    Put32(file, 0);
    Put32(file, layout.imageSizeField);
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, 0);
    Put32(file, 0);
    // Values from 0xA0 to 0xAF lie above the pixel values Pattern makes for these small pictures,
    // so a wrong data offset shows up in the comparison.
    for (std::uint32_t i = 0; i < layout.extraBytes; ++i)
        file.push_back(static_cast<std::uint8_t>(0xA0 + i % 16));
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Sets the dimensions only. The tests count on the header's own defaults for the rest: 24 bits per
// pixel and a biSizeImage of 0.
BITMAPINFO Info24(int width, int height)
{
    BITMAPINFO info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    return info;
}

class BitmapFileTest : public lorvex_test::Sandbox {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed back.
        std::ofstream(At(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return At(name);
    }

    Bytes Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        // Copies raw bytes to the end of the file; a file that did not open gives an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST(BitmapSizes, RowsArePaddedToFourBytes)
{
    struct Case {
        int bits;
        int width;
        std::int64_t rowSize;
    };
    // The cases sit on both sides of a 32-bit boundary: 4 pixels of 24 bits are exactly 96 bits
    // and need no padding, while 33 pixels of 1 bit spill into a second word and take 8 bytes.
    const std::vector<Case> cases{{24, 1, 4}, {24, 3, 12}, {24, 4, 12}, {24, 5, 16}, {32, 3, 12},
                                  {8, 5, 8},  {1, 33, 8},  {4, 9, 8},   {24, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lorvex::BitmapRowSize(c.bits, c.width), c.rowSize) << c.bits << " bits, width " << c.width;

    BITMAPINFOHEADER header;
    header.biWidth = 3;
    header.biHeight = 2;
    // Three pixels of 24 bits are 72 bits, padded to 12 bytes, times 2 rows.
    EXPECT_EQ(lorvex::BitmapImageSize(header), 24);
    header.biHeight = -2;  // top-down
    EXPECT_EQ(lorvex::BitmapImageSize(header), 24);
    // The stored size now wins over the 24 bytes that the dimensions would give.
    header.biSizeImage = 100;
    EXPECT_EQ(lorvex::BitmapImageSize(header), 100);

    // Sizes that do not fit 64 bits are no sizes.
    header.biSizeImage = 0;
    // A row is 2^37 bits or 2^34 bytes, which fits; only the product with 2^30 rows, 2^64 bytes,
    // does not.
    header.biBitCount = 128;
    header.biWidth = 1 << 30;
    header.biHeight = 1 << 30;
    EXPECT_EQ(lorvex::BitmapImageSize(header), -1);
    header.biHeight = 1 << 29;  // 2^63 bytes: one past the largest size
    EXPECT_EQ(lorvex::BitmapImageSize(header), -1);
    // One row fewer gives 2^63 - 2^34 bytes, the largest multiple of this row size that fits.
    header.biHeight = (1 << 29) - 1;
    EXPECT_EQ(lorvex::BitmapImageSize(header), ((std::int64_t{1} << 29) - 1) << 34);
    EXPECT_EQ(lorvex::BitmapRowSize(24, -1), -1);
}

TEST_F(BitmapFileTest, LoadsAHandBuiltFile)
{
    const Bytes pixels = Pattern(3, 2);
    // The empty braces take the defaults of FileLayout, which match the 3 x 2 pattern.
    const std::string path = Write("hand.bmp", BuildFile({}, pixels));
    Bytes loaded;
    std::unique_ptr<BITMAPINFO> info;
    ASSERT_EQ(lorvex::BitmapLoad(path, loaded, info), 1);
    ASSERT_NE(info, nullptr);
    // Padding bytes are part of the loaded buffer, so the comparison covers whole rows of 12
    // bytes.
    EXPECT_EQ(loaded, pixels);
    EXPECT_EQ(info->bmiHeader.biSize, 40u);
    EXPECT_EQ(info->bmiHeader.biWidth, 3);
    EXPECT_EQ(info->bmiHeader.biHeight, 2);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    // Checks a field in the middle of the header, so a reader that slipped by a few bytes would be
    // noticed.
    EXPECT_EQ(info->bmiHeader.biXPelsPerMeter, 2835);
    EXPECT_TRUE(info->bmiExtra.empty());
}

TEST_F(BitmapFileTest, StoreThenLoadKeepsPixelsOfEveryRowPadding)
{
    // Widths 1 to 6 need 1, 2, 3, 0, 1 and 2 padding bytes, so each possible amount occurs.
    for (int width = 1; width <= 6; ++width) {
        for (int height : {1, 2, 3}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", height " + std::to_string(height));
            const Bytes pixels = Pattern(width, height);
            const BITMAPINFO info = Info24(width, height);
            // The same name is used in each round, so the store must cut the old content: width 6
            // with height 1 has 20 pixel bytes and follows a picture with 48.
            const std::string path = At("round.bmp");
            ASSERT_EQ(lorvex::BitmapStore(path, pixels, &info), 1);

            const Bytes file = Read(path);
            // Headers of 14 and 40 bytes, then the pixels. An assertion, because the lines below
            // index into the file.
            ASSERT_EQ(file.size(), 54 + pixels.size());
            EXPECT_EQ(file[0], 'B');
            EXPECT_EQ(file[1], 'M');
            EXPECT_EQ(Get32(file, 2), file.size());
            // Reads the two 16-bit zero fields of the file header as one value.
            EXPECT_EQ(Get32(file, 6), 0u);
            EXPECT_EQ(Get32(file, 10), 54u);

            Bytes loaded;
            std::unique_ptr<BITMAPINFO> back;
            ASSERT_EQ(lorvex::BitmapLoad(path, loaded, back), 1);
            EXPECT_EQ(loaded, pixels);
            EXPECT_EQ(back->bmiHeader.biWidth, width);
            EXPECT_EQ(back->bmiHeader.biHeight, height);
        }
    }
}

TEST_F(BitmapFileTest, StoreWritesColourTableAndMasksTheHeaderCallsFor)
{
    struct Case {
        std::string what;
        std::uint16_t bits;
        std::uint32_t compression;
        std::uint32_t coloursUsed;
        std::uint32_t dataOffset;
    };
    // The offsets are worked out by hand as 14 + 40 plus masks plus 4 bytes per colour:
    // compression 3 with 2 colours gives 54 + 12 + 8 = 74. Compression 4 stays at 54 although 5
    // colours are stated.
    const std::vector<Case> cases{
        {"8 bits, full table", 8, 0, 0, 14 + 40 + 256 * 4},
        {"8 bits, 16 colours used", 8, 0, 16, 14 + 40 + 16 * 4},
        {"1 bit", 1, 0, 0, 14 + 40 + 2 * 4},
        {"24 bits", 24, 0, 0, 54},
        {"24 bits with a table", 24, 0, 3, 54 + 12},
        {"8-bit run-length", 8, 1, 0, 14 + 40 + 256 * 4},
        {"bit fields", 32, 3, 0, 14 + 52},
        {"bit fields with a table", 16, 3, 2, 14 + 52 + 8},
        {"other compression", 24, 4, 5, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BITMAPINFO info = Info24(2, 2);
        info.bmiHeader.biBitCount = c.bits;
        info.bmiHeader.biCompression = c.compression;
        info.bmiHeader.biClrUsed = c.coloursUsed;
        // A fixed image size makes the 16-byte buffer fit each case, whatever its bit depth; 2 x 2
        // pixels of 8 bits would otherwise come to 8 bytes.
        info.bmiHeader.biSizeImage = 16;
        // More than the largest table here, 1024 bytes, so the test also shows that only the
        // needed part is written.
        info.bmiExtra.resize(2000);
        // Stepping by 7 gives 256 different values before it repeats, so shifted or reordered
        // bytes fail the check below.
        for (std::size_t i = 0; i < info.bmiExtra.size(); ++i)
            info.bmiExtra[i] = static_cast<std::uint8_t>(i * 7);
        const Bytes pixels(16, 0x5A);
        const std::string path = At("table.bmp");
        ASSERT_EQ(lorvex::BitmapStore(path, pixels, &info), 1);

        const Bytes file = Read(path);
        ASSERT_EQ(file.size(), c.dataOffset + 16u);
        EXPECT_EQ(Get32(file, 10), c.dataOffset);
        EXPECT_EQ(Get32(file, 2), c.dataOffset + 16u);
        EXPECT_EQ(Get32(file, 14), 40u) << "header size field";
        // The extra info bytes follow the header in order.
        for (std::uint32_t i = 54; i < c.dataOffset; ++i)
            ASSERT_EQ(file[i], static_cast<std::uint8_t>((i - 54) * 7)) << "byte " << i;
        EXPECT_EQ(file[c.dataOffset], 0x5A);

        // Too few extra bytes for that table: refused rather than read past.
        if (c.dataOffset > 54) {
            // The table needs dataOffset - 54 bytes and gets one less: 7 instead of 8 for the
            // 1-bit case.
            info.bmiExtra.resize(c.dataOffset - 55);
            EXPECT_EQ(lorvex::BitmapStore(path, pixels, &info), 0);
        }
    }
}

TEST_F(BitmapFileTest, LongerHeaderVariantLoadsAndIsStoredInTheFortyByteForm)
{
    const Bytes pixels = Pattern(5, 3);
    FileLayout layout;
    // The size field and the bytes really present agree: 40 + 84 = 124, so the loader's check of
    // biSize against the info block passes at its upper limit.
    layout.infoSize = 124;
    layout.extraBytes = 124 - 40;
    layout.width = 5;
    layout.height = 3;
    const std::string path = Write("long.bmp", BuildFile(layout, pixels));

    Bytes loaded;
    std::unique_ptr<BITMAPINFO> info;
    ASSERT_EQ(lorvex::BitmapLoad(path, loaded, info), 1);
    EXPECT_EQ(loaded, pixels);
    // The part of the longer header beyond byte 40 is handed out as extra bytes.
    EXPECT_EQ(info->bmiExtra.size(), 84u);

    ASSERT_EQ(lorvex::BitmapStore(At("short.bmp"), loaded, info.get()), 1);
    const Bytes file = Read(At("short.bmp"));
    // An uncompressed 24-bit picture without stated colours calls for no extra bytes, so the 84
    // are left out and the pixels start right after the 40-byte header.
    EXPECT_EQ(Get32(file, 10), 54u);
    EXPECT_EQ(Get32(file, 14), 40u);
    Bytes again;
    std::unique_ptr<BITMAPINFO> againInfo;
    // Loading once more shows that the shortened file is consistent in itself.
    ASSERT_EQ(lorvex::BitmapLoad(At("short.bmp"), again, againInfo), 1);
    EXPECT_EQ(again, pixels);
}

TEST_F(BitmapFileTest, DamagedFilesAreRefusedWithNothingHandedOut)
{
    const Bytes good = BuildFile({}, Pattern(3, 2));
    // Overwrites four bytes of a copy in little-endian order. The positions used below count from
    // the start of the file: 10 is the data offset, 14 the header size, 18 the width, 22 the
    // height and 34 the image size.
    auto with32 = [&](std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = value >> (8 * i) & 0xFF;
        return bytes;
    };
    struct Case {
        std::string what;
        Bytes bytes;
    };
    // Apart from the cut and mislabelled files, each case bends one value past a check in
    // BitmapLoad. A data offset of 20 leaves 6 bytes for the info block, a header size of 41
    // exceeds its 40 bytes, and 0xFFFFFFFD reads as width -3. The most negative height asks for
    // 2^31 rows of 12 bytes from a file that holds 24.
    const std::vector<Case> cases{
        {"empty file", {}},
        {"cut in the file header", Bytes(good.begin(), good.begin() + 10)},
        {"cut in the info header", Bytes(good.begin(), good.begin() + 30)},
        {"one pixel byte short", Bytes(good.begin(), good.end() - 1)},
        {"not BM", [&] { Bytes b = good; b[0] = 'M'; b[1] = 'B'; return b; }()},
        {"data offset beyond the file", with32(10, 5000)},
        {"data offset inside the info header", with32(10, 20)},
        {"data offset below the file header", with32(10, 3)},
        {"old 12-byte header", with32(14, 12)},
        {"header size beyond the info block", with32(14, 41)},
        {"huge image size", with32(34, 0xFFFFFFF0u)},
        {"huge height", with32(22, 0x7FFFFFFF)},
        {"most negative height", with32(22, 0x80000000u)},
        {"huge width", with32(18, 0x7FFFFFFF)},
        {"negative width", with32(18, 0xFFFFFFFDu)},
        // 2^30 x 2^30 pixels of 128 bits: the size is 2^64 bytes, which wraps
        // to 0 in 64-bit arithmetic and would load as an empty picture.
        {"size beyond 64 bits", BuildFile({.width = 1 << 30, .height = 1 << 30, .bits = 128}, {})},
        {"size beyond 64 bits, top-down", BuildFile({.width = 1 << 30, .height = -(1 << 30), .bits = 128}, {})},
        {"widest 65535-bit rows", BuildFile({.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .bits = 0xFFFF}, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("bad.bmp", c.bytes);
        // Both outputs start filled, so the checks below prove that a refusal empties them and
        // does not merely leave them alone.
        Bytes pixels{1, 2, 3};
        auto info = std::make_unique<BITMAPINFO>();
        EXPECT_EQ(lorvex::BitmapLoad(path, pixels, info), 0);
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(info, nullptr);
    }

    Bytes pixels;
    std::unique_ptr<BITMAPINFO> info;
    EXPECT_EQ(lorvex::BitmapLoad(At("missing.bmp"), pixels, info), 0);
    EXPECT_EQ(lorvex::BitmapLoad(root_.string(), pixels, info), 0) << "a directory";
}

TEST_F(BitmapFileTest, StoreRefusesMissingOrShortArguments)
{
    const Bytes pixels = Pattern(3, 2);
    const BITMAPINFO info = Info24(3, 2);
    EXPECT_EQ(lorvex::BitmapStore("", pixels, &info), 0);
    EXPECT_EQ(lorvex::BitmapStore(At("a.bmp"), pixels, nullptr), 0);
    EXPECT_EQ(lorvex::BitmapStore(At("b.bmp"), {}, &info), 0);
    // A 3 x 2 picture needs 24 bytes; 23 is the nearest size that must fail.
    EXPECT_EQ(lorvex::BitmapStore(At("c.bmp"), std::span(pixels).first(23), &info), 0);
    // The arguments are fine here; the folder does not exist, so opening the file fails.
    EXPECT_EQ(lorvex::BitmapStore(At("no/such/folder.bmp"), pixels, &info), 0);
    // The size check comes before the file is opened, so the refused call leaves no empty file
    // behind.
    EXPECT_FALSE(Exists(At("c.bmp")));
}

TEST(BitmapResizeImage, KeepsTheBottomLeftPart)
{
    // Three rows of 15 pixel bytes and 1 padding byte, 48 in all.
    const Bytes pixels = Pattern(5, 3);
    const int oldRow = 16;
    struct Case {
        int height;
        int width;
    };
    // Height comes first, as in BitmapResizeImage. The cases cut rows, columns or both, then grow
    // both ways to 4 x 7, and end with no rows at all, which is accepted and gives an empty
    // buffer.
    for (const Case c : {Case{1, 5}, Case{3, 2}, Case{2, 3}, Case{1, 1}, Case{4, 7}, Case{0, 3}}) {
        SCOPED_TRACE("to " + std::to_string(c.height) + " x " + std::to_string(c.width));
        // The function replaces the buffer and changes the header, so each case starts from fresh
        // copies.
        Bytes buffer = pixels;
        BITMAPINFO info = Info24(5, 3);
        ASSERT_EQ(lorvex::BitmapResizeImage(c.height, c.width, buffer, &info), 1);
        // The row stride changes with the width: from 16 bytes to 8 for width 2 and to 24 for
        // width 7.
        const int newRow = (3 * c.width + 3) / 4 * 4;
        ASSERT_EQ(buffer.size(), static_cast<std::size_t>(newRow * c.height));
        EXPECT_EQ(info.bmiHeader.biWidth, c.width);
        EXPECT_EQ(info.bmiHeader.biHeight, c.height);
        EXPECT_EQ(info.bmiHeader.biSizeImage, buffer.size());
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col)
                for (int b = 0; b < 3; ++b) {
                    // Pixels inside the old 3 x 5 area keep their bytes at the new stride; those
                    // added by growing are 0.
                    const std::uint8_t expected =
                        r < 3 && col < 5 ? pixels[r * oldRow + 3 * col + b] : 0;
                    ASSERT_EQ(buffer[r * newRow + 3 * col + b], expected) << r << "," << col;
                }
    }
}

TEST(BitmapResizeImage, RefusesWhatItCannotCut)
{
    Bytes pixels = Pattern(3, 2);
    BITMAPINFO info = Info24(3, 2);
    EXPECT_EQ(lorvex::BitmapResizeImage(1, 1, pixels, nullptr), 0);
    Bytes empty;
    EXPECT_EQ(lorvex::BitmapResizeImage(1, 1, empty, &info), 0);
    EXPECT_EQ(lorvex::BitmapResizeImage(-1, 1, pixels, &info), 0);
    EXPECT_EQ(lorvex::BitmapResizeImage(1, -1, pixels, &info), 0);
    // Three rows of 12 bytes need 36, but the buffer has 24.
    BITMAPINFO larger = Info24(3, 3);  // claims more rows than the buffer holds
    EXPECT_EQ(lorvex::BitmapResizeImage(1, 1, pixels, &larger), 0);
    // After all the refused calls, buffer and header still hold their first values.
    EXPECT_EQ(pixels, Pattern(3, 2));
    EXPECT_EQ(larger.bmiHeader.biHeight, 3);
}

TEST(BitmapFromBGRtoRGBA, ReordersChannelsAndDropsRowPadding)
{
    // Width 3 has 3 padding bytes per row; they must not leak into the result.
    Bytes pixels(24, 0xEE);
    // Indexed by row, column and channel, with blue first as in the file.
    const std::uint8_t bgr[2][3][3] = {{{30, 60, 90}, {0, 0, 0}, {255, 255, 255}},
                                       {{1, 2, 4}, {200, 100, 50}, {9, 9, 9}}};
    // Rows are 12 bytes apart but only 9 are filled, so the last three of each keep 0xEE.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            for (int b = 0; b < 3; ++b)
                pixels[r * 12 + 3 * c + b] = bgr[r][c][b];
    const BITMAPINFO info = Info24(3, 2);
    ASSERT_EQ(lorvex::BitmapFromBGRtoRGBA(pixels, &info), 1);
    // Red and blue change places, and the fourth byte is the mean of the three in whole numbers:
    // (30 + 60 + 90) / 3 = 60, (1 + 2 + 4) / 3 = 2 and (200 + 100 + 50) / 3 = 116.
    const Bytes expected{90, 60, 30, 60,  0, 0, 0, 0,      255, 255, 255, 255,
                         4,  2,  1,  2,   50, 100, 200, 116, 9, 9,   9,   9};
    EXPECT_EQ(pixels, expected);
    EXPECT_EQ(info.bmiHeader.biBitCount, 24) << "the info block is left alone";

    // Ten bytes cannot hold the 24 that the header describes.
    Bytes shortBuffer(10, 0);
    EXPECT_EQ(lorvex::BitmapFromBGRtoRGBA(shortBuffer, &info), 0);
    // A picture without columns has nothing to visit, however tall.
    Bytes some(4, 0);
    // Width 0 makes the row size 0, and CheckedRows then reports no rows, so the call succeeds at
    // once instead of looping over 2^31 - 1 empty rows.
    const BITMAPINFO noColumns = Info24(0, 0x7FFFFFFF);
    EXPECT_EQ(lorvex::BitmapFromBGRtoRGBA(some, &noColumns), 1);
    EXPECT_TRUE(some.empty());
    Bytes tall(4, 0);
    BITMAPINFO tallInfo = Info24(0, 0x7FFFFFFF);
    // The new image size is the height times 0, so the limit on the size is not reached and no row
    // is copied.
    EXPECT_EQ(lorvex::BitmapResizeImage(0x7FFFFFFF, 0, tall, &tallInfo), 1);
    EXPECT_TRUE(tall.empty());
    // The buffer still holds 24 converted bytes, so the missing info block alone causes this
    // refusal.
    EXPECT_EQ(lorvex::BitmapFromBGRtoRGBA(pixels, nullptr), 0);
    Bytes empty;
    EXPECT_EQ(lorvex::BitmapFromBGRtoRGBA(empty, &info), 0);
}

}  // namespace
