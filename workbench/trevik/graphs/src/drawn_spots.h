#pragma once
// The spots of a raster picture where a curve's symbol has been drawn.
//
// A long series puts many of its points on one spot of the picture (10^6
// points of a curve across a window of a thousand pixels): drawing the same
// symbol again where it already lies adds nothing one can see, and doing it
// for every point is most of the redraw.  Spots are a quarter of a pixel on
// a side, so a symbol is skipped only when one is drawn within a quarter
// pixel of it.  Printers and vector files get every symbol.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <vector>

namespace trevik {

class DrawnSpots {
public:
    explicit DrawnSpots(const QPainter& p) : map_(p.transform()) {
        const QPaintEngine* engine = p.paintEngine();
        const QPaintDevice* device = p.device();
        if (engine == nullptr || device == nullptr || engine->type() != QPaintEngine::Raster) return;
        width_ = static_cast<std::int64_t>(device->width()) * kPerPixel;
        height_ = static_cast<std::int64_t>(device->height()) * kPerPixel;
        if (width_ <= 0 || height_ <= 0) return;
        seen_.assign(static_cast<std::size_t>((width_ * height_ + 63) / 64), 0);
    }

    // True the first time a symbol lands on the spot of page point (x, y),
    // and always where spots are not kept.
    bool first_at(int x, int y) {
        if (seen_.empty()) return true;
        const QPointF d = map_.map(QPointF(x, y));
        const double sx = std::floor(d.x() * kPerPixel), sy = std::floor(d.y() * kPerPixel);
        if (!(sx >= 0 && sy >= 0 && sx < static_cast<double>(width_) && sy < static_cast<double>(height_))) return true;
        const auto bit = static_cast<std::uint64_t>(static_cast<std::int64_t>(sy) * width_ + static_cast<std::int64_t>(sx));
        std::uint64_t& word = seen_[bit / 64];
        const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
        if ((word & mask) != 0) return false;
        word |= mask;
        return true;
    }

private:
    static constexpr int kPerPixel = 4;
    QTransform map_;
    std::int64_t width_ = 0, height_ = 0;
    std::vector<std::uint64_t> seen_;
};

}  // namespace trevik
