/*
 * Implements arrays of one to seven dimensions, each dimension with its own inclusive lower and
 * upper bound, over one flat block of elements. The constructors hand their bounds to init, which
 * fixes strides and size; from then on each element access goes through offset_of_span, which
 * checks the indices and turns them into a position in the block. Memory runs with the first index
 * fastest, while storing, loading and copying walk the elements with the last index fastest, so a
 * walk must go by index and not straight through the block.
 */
#include <new>
#include <stdexcept>
#include <string>

#include "fenwic/arrays.h"
#include "platform/archive.h"

namespace fenwic {
namespace {

// The same GetVal and SetVal overloads exist for arrays of every dimension count, so a wrong
// number of indices compiles and is caught only at run time.
[[noreturn]] void throw_index_count(int given, int dims) {
    throw std::out_of_range("array of " + std::to_string(dims) + " dimension(s) indexed with " +
                            std::to_string(given) + " index(es)");
}

[[noreturn]] void throw_no_dimension(int dimension, int dims) {
    throw std::out_of_range("array of " + std::to_string(dims) + " dimension(s) has no dimension " +
                            std::to_string(dimension));
}

// Dimensions are reported counting from 1, as GetLowerBound takes them, so callers pass their
// zero-based d plus one.
[[noreturn]] void throw_index(int dimension, int index, int lower, int upper) {
    throw std::out_of_range("array index " + std::to_string(index) + " of dimension " +
                            std::to_string(dimension) + " outside the bounds " +
                            std::to_string(lower) + ".." + std::to_string(upper));
}

// The overload chosen by element type fixes the stored width. The braces refuse a narrowing
// conversion at compile time, so an int wider than 32 bits would not be cut silently.
void store_element(platform::Archive& archive, double value) { archive << value; }
void store_element(platform::Archive& archive, int value) { archive << std::int32_t{value}; }
void store_element(platform::Archive& archive, COLORREF value) { archive << std::uint32_t{value}; }
void store_element(platform::Archive& archive, const std::string& value) { archive << value; }

// Each overload must read the same type that its store_element partner writes, or everything after
// it in the archive shifts. The element is assigned after the read returns, so a read that throws
// leaves it as it was.
void load_element(platform::Archive& archive, double& value) { value = archive.read_double(); }
void load_element(platform::Archive& archive, int& value) { value = archive.read_int32(); }
void load_element(platform::Archive& archive, COLORREF& value) { value = archive.read_uint32(); }
void load_element(platform::Archive& archive, std::string& value) { value = archive.read_string(); }

// Visits every index combination with index 1 outermost and the last index
// fastest (the archive order), handing the element offset to `visit`.
template <class Offset, class Visit>
void for_each_in_archive_order(int dims, const std::array<int, kMaxArrayDimensions>& lower,
                               const std::array<int, kMaxArrayDimensions>& upper, Offset offset,
                               Visit visit) {
    // The loop below visits before it tests for the end, so without this check an empty dimension
    // would still be visited once.
    for (int d = 0; d < dims; ++d)
        if (upper[d] < lower[d]) return;  // an empty dimension: no elements
    std::array<int, kMaxArrayDimensions> index = lower;
    for (;;) {
        visit(offset(index.data()));
        int d = dims - 1;
        // Works like an odometer: with bounds 0..1, 5..6, -1..1 the index (0, 5, 1) resets its
        // last place to -1 and steps the middle one, giving (0, 6, -1). Comparing before
        // incrementing keeps an upper bound at the int maximum from overflowing.
        while (d >= 0 && index[d] == upper[d]) {
            index[d] = lower[d];
            --d;
        }
        // Every place has wrapped round, so the last combination was already visited.
        if (d < 0) return;
        ++index[d];
    }
}

}  // namespace

template <class T>
MultiArray<T>::MultiArray(int count) {
    // A count of 0 gives the bounds 1..0, an empty array; a negative count makes init throw.
    init({1, count});
}
template <class T>
MultiArray<T>::MultiArray(int l1, int u1) {
    // Two arguments are one pair of bounds, not two extents: (3, 3) holds a single element at
    // index 3.
    init({l1, u1});
}
template <class T>
MultiArray<T>::MultiArray(int l1, int u1, int l2, int u2) {
    init({l1, u1, l2, u2});
}
template <class T>
MultiArray<T>::MultiArray(int l1, int u1, int l2, int u2, int l3, int u3) {
    init({l1, u1, l2, u2, l3, u3});
}
template <class T>
MultiArray<T>::MultiArray(int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4) {
    init({l1, u1, l2, u2, l3, u3, l4, u4});
}
template <class T>
MultiArray<T>::MultiArray(int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4, int l5,
                          int u5) {
    init({l1, u1, l2, u2, l3, u3, l4, u4, l5, u5});
}
template <class T>
MultiArray<T>::MultiArray(int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4, int l5,
                          int u5, int l6, int u6) {
    init({l1, u1, l2, u2, l3, u3, l4, u4, l5, u5, l6, u6});
}
template <class T>
MultiArray<T>::MultiArray(int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4, int l5,
                          int u5, int l6, int u6, int l7, int u7) {
    init({l1, u1, l2, u2, l3, u3, l4, u4, l5, u5, l6, u6, l7, u7});
}

template <class T>
void MultiArray<T>::init(std::initializer_list<int> bounds) {
    dims_ = static_cast<int>(bounds.size() / 2);
    std::size_t total = 1;
    int d = 0;
    for (auto it = bounds.begin(); it != bounds.end(); it += 2, ++d) {
        lower_[d] = it[0];
        upper_[d] = it[1];
        // Widened, so bounds near the int limits cannot overflow the extent.
        const long long extent = static_cast<long long>(upper_[d]) - lower_[d] + 1;
        // An extent of 0, such as 3..2, is a legal empty dimension; 3..1 gives -1 and is refused.
        if (extent < 0) throw std::bad_array_new_length();
        // The stride is the product of the extents before this one. Bounds 0..1, 5..6, -1..1 give
        // strides 1, 2 and 4, so (1, 6, 0) lies at 1 + 2 + 4 = 7.
        stride_[d] = total;
        const auto unsigned_extent = static_cast<std::size_t>(extent);
        // Dividing the limit instead of multiplying the total keeps the test itself from wrapping
        // round; the zero test guards the division.
        if (unsigned_extent != 0 && total > data_.max_size() / unsigned_extent)
            throw std::bad_array_new_length();
        total *= unsigned_extent;
    }
    // Elements added by resize are value-initialised: numbers are 0, texts empty and handles null.
    data_.resize(total);
}

template <class T>
int MultiArray<T>::GetLowerBound(int dimension) const {
    if (dimension < 1 || dimension > dims_) throw_no_dimension(dimension, dims_);
    return lower_[dimension - 1];
}

template <class T>
int MultiArray<T>::GetUpperBound(int dimension) const {
    if (dimension < 1 || dimension > dims_) throw_no_dimension(dimension, dims_);
    return upper_[dimension - 1];
}

template <class T>
std::size_t MultiArray<T>::offset_of_span(const int* index, int count) const {
    // Must come before the loop, which reads count entries of index as well as of the bounds.
    if (count != dims_) throw_index_count(count, dims_);
    std::size_t offset = 0;
    for (int d = 0; d < count; ++d) {
        if (index[d] < lower_[d] || index[d] > upper_[d])
            throw_index(d + 1, index[d], lower_[d], upper_[d]);
        // Subtracted in long long because the distance between an index and a negative lower bound
        // can exceed int. The bounds check above guarantees that it is not negative before the
        // cast.
        offset += static_cast<std::size_t>(static_cast<long long>(index[d]) - lower_[d]) * stride_[d];
    }
    return offset;
}

template <class T>
template <class... I>
std::size_t MultiArray<T>::offset_of(I... index) const {
    // Packing the indices into a plain array lets one checked routine serve all the overloads.
    const int indices[] = {index...};
    return offset_of_span(indices, static_cast<int>(sizeof...(I)));
}

template <class T>
T MultiArray<T>::GetVal(int i1) const {
    // The element is returned by value, so changing the result does not change the array.
    return data_[offset_of(i1)];
}
template <class T>
T MultiArray<T>::GetVal(int i1, int i2) const {
    return data_[offset_of(i1, i2)];
}
template <class T>
T MultiArray<T>::GetVal(int i1, int i2, int i3) const {
    return data_[offset_of(i1, i2, i3)];
}
template <class T>
T MultiArray<T>::GetVal(int i1, int i2, int i3, int i4) const {
    return data_[offset_of(i1, i2, i3, i4)];
}
template <class T>
T MultiArray<T>::GetVal(int i1, int i2, int i3, int i4, int i5) const {
    return data_[offset_of(i1, i2, i3, i4, i5)];
}
template <class T>
T MultiArray<T>::GetVal(int i1, int i2, int i3, int i4, int i5, int i6) const {
    return data_[offset_of(i1, i2, i3, i4, i5, i6)];
}
template <class T>
T MultiArray<T>::GetVal(int i1, int i2, int i3, int i4, int i5, int i6, int i7) const {
    return data_[offset_of(i1, i2, i3, i4, i5, i6, i7)];
}

template <class T>
void MultiArray<T>::SetVal(int i1, T value) {
    // The index check throws before the element is assigned, so a bad index leaves the array
    // unchanged.
    data_[offset_of(i1)] = std::move(value);
}
template <class T>
void MultiArray<T>::SetVal(int i1, int i2, T value) {
    data_[offset_of(i1, i2)] = std::move(value);
}
template <class T>
void MultiArray<T>::SetVal(int i1, int i2, int i3, T value) {
    data_[offset_of(i1, i2, i3)] = std::move(value);
}
template <class T>
void MultiArray<T>::SetVal(int i1, int i2, int i3, int i4, T value) {
    data_[offset_of(i1, i2, i3, i4)] = std::move(value);
}
template <class T>
void MultiArray<T>::SetVal(int i1, int i2, int i3, int i4, int i5, T value) {
    data_[offset_of(i1, i2, i3, i4, i5)] = std::move(value);
}
template <class T>
void MultiArray<T>::SetVal(int i1, int i2, int i3, int i4, int i5, int i6, T value) {
    data_[offset_of(i1, i2, i3, i4, i5, i6)] = std::move(value);
}
template <class T>
void MultiArray<T>::SetVal(int i1, int i2, int i3, int i4, int i5, int i6, int i7, T value) {
    data_[offset_of(i1, i2, i3, i4, i5, i6, i7)] = std::move(value);
}

// Copies by index, not by position, into a target whose bounds must enclose those of this array.
// All checks precede the first write, so a refused target keeps its content; its elements outside
// the source bounds are left alone.
template <class T>
void MultiArray<T>::DublicateContent(MultiArray* target) const {
    if (target == nullptr) throw std::invalid_argument("DublicateContent: no target array");
    if (target->dims_ != dims_) throw_index_count(dims_, target->dims_);
    // An empty source has nothing to place, so its bounds are not compared; the dimension counts
    // must still agree.
    if (data_.empty()) return;
    for (int d = 0; d < dims_; ++d) {
        if (lower_[d] < target->lower_[d])
            throw_index(d + 1, lower_[d], target->lower_[d], target->upper_[d]);
        if (upper_[d] > target->upper_[d])
            throw_index(d + 1, upper_[d], target->lower_[d], target->upper_[d]);
    }
    if (target == this) return;
    // The walk hands on the index itself instead of an offset, because source and target may have
    // different strides. Index 2 is at offset 1 in an array 1..3 but at offset 2 in an array 0..4.
    for_each_in_archive_order(
        dims_, lower_, upper_, [](const int* index) { return index; },
        [this, target](const int* index) {
            target->data_[target->offset_of_span(index, dims_)] = data_[offset_of_span(index, dims_)];
        });
}

// Writes the element values alone, without bounds or counts, so the reader must already know the
// shape.
template <class T>
void MultiArray<T>::Store(platform::Archive& archive) const
    requires ArchivableElement<T>
{
    // The constraint alone keeps the body from other element types in g++;
    // clang's explicit instantiation below compiles it for every type.
    if constexpr (ArchivableElement<T>)
        for_each_in_archive_order(
            dims_, lower_, upper_, [this](const int* index) { return offset_of_span(index, dims_); },
            [&](std::size_t offset) { store_element(archive, data_[offset]); });
}

// Fills the existing elements in place and never resizes; the array must have been built with the
// extents used for storing. If a read throws, the elements loaded before it keep their new values.
template <class T>
void MultiArray<T>::Load(platform::Archive& archive)
    requires ArchivableElement<T>
{
    if constexpr (ArchivableElement<T>)
        for_each_in_archive_order(
            dims_, lower_, upper_, [this](const int* index) { return offset_of_span(index, dims_); },
            [&](std::size_t offset) { load_element(archive, data_[offset]); });
}

// The member bodies are defined in this source file, so other sources can link only against the
// element types listed here. A new type needs a line here and, if ArchivableElement accepts it,
// its own store_element and load_element overloads.
template class MultiArray<double>;
template class MultiArray<int>;
template class MultiArray<COLORREF>;
template class MultiArray<std::string>;
template class MultiArray<CCmpVal>;
template class MultiArray<HTREEITEM>;

}  // namespace fenwic
