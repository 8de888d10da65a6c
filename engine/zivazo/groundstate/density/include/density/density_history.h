#pragma once
// RHO_HISTORY: the densities that entered the recent iterations of a run,
// newest first.  Each record is a full copy of the density arrays, so only
// the last few are kept.

#include "density/representation.h"

#include <cstddef>
#include <deque>

namespace density {

class DensityHistory {
public:
    explicit DensityHistory(std::size_t depth = 2) : depth_(depth == 0 ? 1 : depth) {}

    // Keeps the density of the iteration that has just been read.
    void RHO_HISTORY(const DensityArrays& d);

    std::size_t size() const { return records_.size(); }
    // The record `age` iterations back: 0 the newest.
    const DensityArrays& at(std::size_t age) const { return records_.at(age); }

private:
    std::size_t depth_;
    std::deque<DensityArrays> records_;
};

}  // namespace density
