// Reading and writing bitmap files.  Headers are read and written field by
// field in little-endian order, never as raw memory.
#include "lorvex/bitmap.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace lorvex {
namespace {

// The low byte 0x42 ('B') comes first in the file and 0x4D ('M') second, so ReadU16 and PutU16
// both handle the value in file order.
constexpr std::uint16_t kBitmapType = 0x4D42;  // "BM"
constexpr std::size_t kMaskBytes = 12;         // three 32-bit masks of compression 3

// No reader here checks a length: the caller must have two bytes behind the pointer, or four for
// the 32-bit readers.
std::uint16_t ReadU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t ReadU32(const std::uint8_t* bytes)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted
    // by 24, would run into the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The bit pattern is kept and read as two's complement: the bytes FD FF FF FF give 0xFFFFFFFD,
// which is -3.
std::int32_t ReadI32(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(ReadU32(bytes));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Lowest byte first: 54 is written as 36 00 00 00. The shift binds tighter than the mask.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift & 0xFF));
}

void PutI32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    PutU32(out, static_cast<std::uint32_t>(value));
}

// Needs 40 readable bytes, which BitmapLoad ensures by checking infoSize first. The values are
// taken unchecked; BitmapLoad judges biSize and the image size afterwards.
BITMAPINFOHEADER ParseInfoHeader(const std::uint8_t* bytes)
{
    BITMAPINFOHEADER header;
    header.biSize = ReadU32(bytes + 0);
    header.biWidth = ReadI32(bytes + 4);
    header.biHeight = ReadI32(bytes + 8);
    header.biPlanes = ReadU16(bytes + 12);
    header.biBitCount = ReadU16(bytes + 14);
    header.biCompression = ReadU32(bytes + 16);
    header.biSizeImage = ReadU32(bytes + 20);
    header.biXPelsPerMeter = ReadI32(bytes + 24);
    header.biYPelsPerMeter = ReadI32(bytes + 28);
    header.biClrUsed = ReadU32(bytes + 32);
    header.biClrImportant = ReadU32(bytes + 36);
    return header;
}

// Bytes that follow the 40-byte header in a written file: the masks of
// compression 3 and the colour table.
std::uint64_t ExtraInfoBytes(const BITMAPINFOHEADER& header)
{
    const std::uint32_t compression = header.biCompression;
    // For these compressions nothing is written between header and pixels, even when biClrUsed is
    // set.
    if (compression > 3)
        return 0;
    const bool table = compression == 1 || compression == 2 ||
                       (compression == 0 && (header.biBitCount <= 8 || header.biClrUsed != 0)) ||
                       (compression == 3 && header.biClrUsed != 0);
    std::uint64_t entries = 0;
    if (table) {
        // A stated colour count wins over the bit depth: 8 bits with biClrUsed 16 give 16 entries
        // (64 bytes), with 0 they give 256 (1024 bytes). The limit on biBitCount keeps the shift
        // below the 64-bit width, since the field can hold values up to 65535.
        if (header.biClrUsed != 0)
            entries = header.biClrUsed;
        else if (header.biBitCount < 40)
            entries = std::uint64_t{1} << header.biBitCount;
        else
            entries = std::numeric_limits<std::uint32_t>::max();  // more than any block holds
    }
    // The sum is 64 bits wide, so four times the largest 32-bit count cannot wrap. Compression 3
    // with 2 colours gives 12 + 8 = 20.
    return (compression == 3 ? kMaskBytes : 0) + 4 * entries;
}

}  // namespace

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4
// words, so 16 bytes. Negative input or a bit count too large for 64 bits gives -1.
std::int64_t BitmapRowSize(int bitsPerPixel, std::int64_t width)
{
    std::int64_t bits = 0;
    // The last test leaves room for the 31 added in the rounding below.
    if (bitsPerPixel < 0 || width < 0 || __builtin_mul_overflow(static_cast<std::int64_t>(bitsPerPixel), width, &bits) ||
        bits > std::numeric_limits<std::int64_t>::max() - 31)
        return -1;
    return (bits + 31) / 32 * 4;
}

// A nonzero biSizeImage is returned as it stands; only a zero field makes the size follow from
// height and row size.
std::int64_t BitmapImageSize(const BITMAPINFOHEADER& header)
{
    if (header.biSizeImage != 0)
        return header.biSizeImage;
    // Widened before taking the absolute value, because -2^31 has no positive counterpart in 32
    // bits.
    const std::int64_t height = std::llabs(static_cast<std::int64_t>(header.biHeight));
    const std::int64_t rowSize = BitmapRowSize(header.biBitCount, header.biWidth);
    std::int64_t size = 0;
    // A product that does not fit would wrap to a small size and let a file
    // with no pixel data pass as a huge picture.
    if (rowSize < 0 || __builtin_mul_overflow(height, rowSize, &size))
        return -1;
    return size;
}

int BitmapLoad(const std::string& fileName, std::vector<std::uint8_t>& pixels,
               std::unique_ptr<BITMAPINFO>& info)
{
    // Cleared before the first check, so a return of 0 leaves both outputs empty.
    pixels.clear();
    info.reset();
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return 0;
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    file.seekg(0, std::ios::beg);
    if (fileSize < 0 || !file)
        return 0;

    std::array<std::uint8_t, kBitmapFileHeaderSize> fileHeader{};
    if (!file.read(reinterpret_cast<char*>(fileHeader.data()), fileHeader.size()))
        return 0;
    if (ReadU16(fileHeader.data()) != kBitmapType)
        return 0;
    // Held in 64 signed bits so that the subtraction below can go negative: an offset of 3 gives 3
    // - 14 = -11 and is refused.
    const std::int64_t dataOffset = ReadU32(fileHeader.data() + 10);

    // Everything between the two headers and the pixel data is the info
    // block; it must hold a whole 40-byte header and lie inside the file.
    const std::int64_t infoSize = dataOffset - static_cast<std::int64_t>(kBitmapFileHeaderSize);
    // Tested before the allocation, so a false offset cannot ask for more memory than the file's
    // own size.
    if (infoSize < static_cast<std::int64_t>(kBitmapInfoHeaderSize) || dataOffset > fileSize)
        return 0;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(infoSize));
    if (!file.read(reinterpret_cast<char*>(block.data()), infoSize))
        return 0;
    const BITMAPINFOHEADER header = ParseInfoHeader(block.data());
    if (header.biSize < kBitmapInfoHeaderSize || header.biSize > infoSize)
        return 0;

    const std::int64_t imageSize = BitmapImageSize(header);
    // dataOffset is at most fileSize here, so the difference is never negative. Bytes after the
    // image are ignored.
    if (imageSize < 0 || imageSize > fileSize - dataOffset)
        return 0;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(imageSize));
    if (imageSize > 0 && !file.read(reinterpret_cast<char*>(image.data()), imageSize))
        return 0;

    auto loaded = std::make_unique<BITMAPINFO>();
    loaded->bmiHeader = header;
    // Keeps whatever follows the first 40 bytes: the rest of a longer header, masks and colour
    // table alike.
    loaded->bmiExtra.assign(block.begin() + kBitmapInfoHeaderSize, block.end());
    pixels = std::move(image);
    info = std::move(loaded);
    return 1;
}

int BitmapStore(const std::string& fileName, std::span<const std::uint8_t> pixels,
                const BITMAPINFO* info)
{
    if (fileName.empty() || info == nullptr || pixels.data() == nullptr || pixels.empty())
        return 0;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const std::uint64_t extraSize = ExtraInfoBytes(header);
    const std::int64_t imageSize = BitmapImageSize(header);
    // Refuse rather than read past the caller's buffers.
    if (extraSize > info->bmiExtra.size() || imageSize < 0 ||
        static_cast<std::uint64_t>(imageSize) > pixels.size())
        return 0;
    const std::uint64_t dataOffset = kBitmapFileHeaderSize + kBitmapInfoHeaderSize + extraSize;
    const std::uint64_t fileSize = dataOffset + static_cast<std::uint64_t>(imageSize);
    // File size and data offset are stored in 32-bit fields, so a larger file could not be
    // described.
    if (fileSize > std::numeric_limits<std::uint32_t>::max())
        return 0;

    std::vector<std::uint8_t> head;
    head.reserve(static_cast<std::size_t>(dataOffset));
    PutU16(head, kBitmapType);
    PutU32(head, static_cast<std::uint32_t>(fileSize));
    PutU16(head, 0);
    PutU16(head, 0);
    PutU32(head, static_cast<std::uint32_t>(dataOffset));
    // The size field tells readers where the header ends; a header read from a
    // longer variant is written in the 40-byte form.
    PutU32(head, static_cast<std::uint32_t>(kBitmapInfoHeaderSize));
    PutI32(head, header.biWidth);
    PutI32(head, header.biHeight);
    PutU16(head, header.biPlanes);
    PutU16(head, header.biBitCount);
    PutU32(head, header.biCompression);
    PutU32(head, header.biSizeImage);
    PutI32(head, header.biXPelsPerMeter);
    PutI32(head, header.biYPelsPerMeter);
    PutU32(head, header.biClrUsed);
    PutU32(head, header.biClrImportant);
    // Only the bytes the header calls for are copied; bmiExtra may hold more.
    head.insert(head.end(), info->bmiExtra.begin(),
                info->bmiExtra.begin() + static_cast<std::ptrdiff_t>(extraSize));

    // Opened after the argument and size checks, so a call refused by them leaves an existing file
    // untouched.
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file)
        return 0;
    file.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    file.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(imageSize));
    // Closing flushes the buffer, so a late write error shows in the stream state only after this
    // call.
    file.close();
    return file ? 1 : 0;
}

}  // namespace lorvex
