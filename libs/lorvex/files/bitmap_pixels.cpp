// Changing the pixel data of 24-bit images in memory.  Rows are taken in
// buffer order (the bottom row first for the usual bottom-up images).
#include "lorvex/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace lorvex {
namespace {

constexpr int kBitsPerPixel = 24;
constexpr std::int64_t kBytesPerPixel = 3;

// Rows of a 24-bit image as the header gives them, or -1 when the header's
// width is negative or the buffer is too short to hold the image.  A picture
// without columns has no rows to visit, whatever its height says.
std::int64_t CheckedRows(const BITMAPINFOHEADER& header, std::size_t bufferSize)
{
    const std::int64_t rowSize = BitmapRowSize(kBitsPerPixel, header.biWidth);
    if (rowSize < 0)
        return -1;
    if (rowSize == 0)
        return 0;
    const std::int64_t rows = std::llabs(static_cast<std::int64_t>(header.biHeight));
    std::int64_t needed = 0;
    if (__builtin_mul_overflow(rows, rowSize, &needed))
        return -1;
    return static_cast<std::uint64_t>(needed) <= bufferSize ? rows : -1;
}

}  // namespace

int BitmapResizeImage(int newHeight, int newWidth, std::vector<std::uint8_t>& pixels,
                      BITMAPINFO* info)
{
    if (info == nullptr || pixels.empty() || newHeight < 0 || newWidth < 0)
        return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;
    const std::int64_t oldRows = CheckedRows(header, pixels.size());
    if (oldRows < 0)
        return 0;
    const std::int64_t oldRowSize = BitmapRowSize(kBitsPerPixel, header.biWidth);
    const std::int64_t newRowSize = BitmapRowSize(kBitsPerPixel, newWidth);
    const std::int64_t newImageSize = static_cast<std::int64_t>(newHeight) * newRowSize;
    if (newImageSize > std::numeric_limits<std::uint32_t>::max())
        return 0;

    std::vector<std::uint8_t> resized(static_cast<std::size_t>(newImageSize), 0);
    const std::int64_t rows = std::min<std::int64_t>(oldRows, newHeight);
    const std::int64_t rowBytes =
        kBytesPerPixel * std::min<std::int64_t>(header.biWidth, newWidth);
    for (std::int64_t r = 0; r < rows; ++r)
        std::memcpy(resized.data() + r * newRowSize, pixels.data() + r * oldRowSize,
                    static_cast<std::size_t>(rowBytes));

    // A top-down image (negative height) stays top-down.
    header.biHeight = header.biHeight < 0 ? -newHeight : newHeight;
    header.biWidth = newWidth;
    header.biSizeImage = static_cast<std::uint32_t>(newImageSize);
    pixels = std::move(resized);
    return 1;
}

int BitmapFromBGRtoRGBA(std::vector<std::uint8_t>& pixels, const BITMAPINFO* info)
{
    if (info == nullptr || pixels.empty())
        return 0;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const std::int64_t rows = CheckedRows(header, pixels.size());
    if (rows < 0)
        return 0;
    const std::int64_t width = header.biWidth;
    const std::int64_t rowSize = BitmapRowSize(kBitsPerPixel, width);

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(rows * width * 4));
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < width; ++c) {
            const std::uint8_t* source = pixels.data() + r * rowSize + kBytesPerPixel * c;
            std::uint8_t* target = rgba.data() + (r * width + c) * 4;
            const int blue = source[0];
            const int green = source[1];
            const int red = source[2];
            target[0] = static_cast<std::uint8_t>(red);
            target[1] = static_cast<std::uint8_t>(green);
            target[2] = static_cast<std::uint8_t>(blue);
            target[3] = static_cast<std::uint8_t>((red + green + blue) / 3);
        }
    }
    pixels = std::move(rgba);
    return 1;
}

}  // namespace lorvex
