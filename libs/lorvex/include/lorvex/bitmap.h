#pragma once
// Device-independent bitmap files and 24-bit pixel data in memory.
//
// File layout, all values little-endian: the 14-byte file header ("BM", file
// size, two reserved words, data offset), the info block (the 40-byte info
// header, then whatever lies before the pixel data: bit-field masks, colour
// table), and the pixel data from the data offset on.  Rows run from the
// bottom of the picture up, each padded to a multiple of 4 bytes; a 24-bit
// pixel is blue, green, red.
//
// Ownership: the pixel buffer is a std::vector and the info block a
// std::unique_ptr, so whoever holds them releases them; a function that
// replaces a pixel buffer replaces the vector's content.  An empty pixel
// vector plays the part of a null buffer.
//
// Results: 1 for success, 0 for failure; no messages are shown.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lorvex {

// The 40-byte info header, field by field in file order.
struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // positive: rows stored bottom-up
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;  // 0 plain, 1 and 2 run-length, 3 bit fields
    std::uint32_t biSizeImage = 0;    // 0: |height| x row size
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

inline constexpr std::size_t kBitmapFileHeaderSize = 14;
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;

// The info block: the header and the bytes that follow it in the file up to
// the pixel data (bit-field masks, colour table entries of 4 bytes blue,
// green, red, 0), kept as they were read.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    std::vector<std::uint8_t> bmiExtra;
};

// Bytes of one row: (bits per pixel x width + 31) / 32 x 4; -1 for a
// negative width or bit count, or a size beyond 64 bits.
std::int64_t BitmapRowSize(int bitsPerPixel, std::int64_t width);

// The header's image size when it is not 0, else |height| x row size; -1
// when that is no size (negative width, or a product beyond 64 bits).
std::int64_t BitmapImageSize(const BITMAPINFOHEADER& header);

// Reads a bitmap file.  On success pixels and info hold the image and the
// result is 1; on failure pixels is empty, info null and the result 0.  Every
// size and offset of the headers is checked against the file's length before
// anything is allocated or read, so a damaged file is refused and never
// causes a large allocation or a read past its end.  Headers shorter than 40
// bytes (the old 12-byte form) are refused.
int BitmapLoad(const std::string& fileName, std::vector<std::uint8_t>& pixels,
               std::unique_ptr<BITMAPINFO>& info);

// Writes a bitmap file: the file header, an info block of 40 bytes (52 with
// the three masks for compression 3) plus the colour table that the header
// calls for, then image-size bytes of pixels.  Refused (0): an empty name, a
// null info block, empty pixels, fewer pixel bytes than the image size, or
// fewer extra info bytes than the masks and table need.  The header's size
// field is written as 40, the size of the header that is written.  A write
// failure gives 0; the file stays on disk.
int BitmapStore(const std::string& fileName, std::span<const std::uint8_t> pixels,
                const BITMAPINFO* info);

// Cuts a 24-bit image (taken as 24 bits whatever the header says) to the new
// size, keeping the first rows of the buffer (the bottom-left part of a
// bottom-up picture); pixels beyond the old picture are black.
// The header's width, height and image size are updated.  0 when info is
// null, pixels is empty, a size is negative, or the buffer is shorter than
// the old 24-bit image.
int BitmapResizeImage(int newHeight, int newWidth, std::vector<std::uint8_t>& pixels,
                      BITMAPINFO* info);

// Replaces a 24-bit image's pixels by unpadded 4-byte pixels red, green,
// blue, alpha = (red + green + blue) / 3.  The info block is not changed.
// 0 when info is null, pixels is empty, or the buffer is shorter than the
// 24-bit image.
int BitmapFromBGRtoRGBA(std::vector<std::uint8_t>& pixels, const BITMAPINFO* info);

}  // namespace lorvex
