#pragma once
// A table of complex values taken without the fill a std::vector makes, for
// tables whose every element is written before it is read: their owner fills
// them where the pages are best first touched (each column on the thread
// that makes it, for a table of megabytes made new at every call).

#include <complex>
#include <cstddef>
#include <memory>

namespace potpar {

class ColumnTable {
public:
    explicit ColumnTable(std::size_t n) : values_(std::make_unique_for_overwrite<double[]>(2 * n)) {}
    // An array of two doubles is the layout of a std::complex.
    std::complex<double>* data() { return reinterpret_cast<std::complex<double>*>(values_.get()); }
    const std::complex<double>* data() const { return reinterpret_cast<const std::complex<double>*>(values_.get()); }

private:
    std::unique_ptr<double[]> values_;
};

}  // namespace potpar
