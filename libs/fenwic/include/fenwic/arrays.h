#pragma once
// The seven array classes of one to seven dimensions with free bounds per
// dimension: CDblArr, CIntArr, CBoolArr, CClrArr, CCharArr, CCmpArr and
// CHtreeArr.  They share one template, MultiArray<T>.
//
// Storage is one contiguous block with the first index running fastest.
// Store/Load write and read the element values alone, index 1 outermost and
// the last index fastest, with no count or bounds ahead of them: a reader
// constructs the array with the writer's bounds before Load.
//
// Index test: every access checks the number of indices against the
// dimension count and each index against its bounds, and throws
// std::out_of_range when either is wrong.  DublicateContent checks the
// target's dimension count and bounds before it copies anything.
// Construction with an upper bound below lower - 1 (a negative extent), or
// with more elements than memory can address, throws
// std::bad_array_new_length (a std::bad_alloc); upper = lower - 1 gives an
// empty dimension.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "fenwic/cmp_val.h"
#include "fenwic/handles.h"

namespace platform {
class Archive;
}

namespace fenwic {

inline constexpr int kMaxArrayDimensions = 7;

// Element types that have an archive form: double (8 bytes), int and flags
// (4 bytes signed), colours (4 bytes unsigned), texts (string record).
template <class T>
concept ArchivableElement = std::is_same_v<T, double> || std::is_same_v<T, int> ||
                            std::is_same_v<T, COLORREF> || std::is_same_v<T, std::string>;

template <class T>
class MultiArray {
public:
    using value_type = T;

    explicit MultiArray(int count);  // one dimension, bounds 1..count
    MultiArray(int l1, int u1);
    MultiArray(int l1, int u1, int l2, int u2);
    MultiArray(int l1, int u1, int l2, int u2, int l3, int u3);
    MultiArray(int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4);
    MultiArray(int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4, int l5, int u5);
    MultiArray(int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4, int l5, int u5,
               int l6, int u6);
    MultiArray(int l1, int u1, int l2, int u2, int l3, int u3, int l4, int u4, int l5, int u5,
               int l6, int u6, int l7, int u7);

    // Not copyable: copy values with DublicateContent into an array of the
    // same bounds.  Moving hands the storage over.
    MultiArray(const MultiArray&) = delete;
    MultiArray& operator=(const MultiArray&) = delete;
    MultiArray(MultiArray&&) noexcept = default;
    MultiArray& operator=(MultiArray&&) noexcept = default;

    int GetDimensions() const noexcept { return dims_; }
    int GetLowerBound(int dimension) const;  // dimension 1..GetDimensions()
    int GetUpperBound(int dimension) const;
    std::size_t GetSize() const noexcept { return data_.size(); }

    T GetVal(int i1) const;
    T GetVal(int i1, int i2) const;
    T GetVal(int i1, int i2, int i3) const;
    T GetVal(int i1, int i2, int i3, int i4) const;
    T GetVal(int i1, int i2, int i3, int i4, int i5) const;
    T GetVal(int i1, int i2, int i3, int i4, int i5, int i6) const;
    T GetVal(int i1, int i2, int i3, int i4, int i5, int i6, int i7) const;

    void SetVal(int i1, T value);
    void SetVal(int i1, int i2, T value);
    void SetVal(int i1, int i2, int i3, T value);
    void SetVal(int i1, int i2, int i3, int i4, T value);
    void SetVal(int i1, int i2, int i3, int i4, int i5, T value);
    void SetVal(int i1, int i2, int i3, int i4, int i5, int i6, T value);
    void SetVal(int i1, int i2, int i3, int i4, int i5, int i6, int i7, T value);

    // Element i1 of a one-dimensional array, by value.
    T operator[](int i1) const { return GetVal(i1); }

    // Sets target's element at every index combination of this array to this
    // array's element.  The target must have the same dimension count and
    // cover these bounds (std::out_of_range otherwise, nothing copied);
    // std::invalid_argument on a null target.
    void DublicateContent(MultiArray* target) const;

    // Element values in archive order; see the top of this file.
    void Store(platform::Archive& archive) const
        requires ArchivableElement<T>;
    void Load(platform::Archive& archive)
        requires ArchivableElement<T>;

protected:
    ~MultiArray() = default;

private:
    void init(std::initializer_list<int> bounds);
    template <class... I>
    std::size_t offset_of(I... index) const;
    std::size_t offset_of_span(const int* index, int count) const;

    int dims_ = 0;
    std::array<int, kMaxArrayDimensions> lower_{};
    std::array<int, kMaxArrayDimensions> upper_{};
    std::array<std::size_t, kMaxArrayDimensions> stride_{};
    std::vector<T> data_;
};

class CDblArr final : public MultiArray<double> {
public:
    using MultiArray::MultiArray;
};

class CIntArr final : public MultiArray<int> {
public:
    using MultiArray::MultiArray;
};

// Flags: 0 is false, anything else true; archived as CIntArr.
class CBoolArr final : public MultiArray<int> {
public:
    using MultiArray::MultiArray;
};

class CClrArr final : public MultiArray<COLORREF> {
public:
    using MultiArray::MultiArray;
};

// Texts; new elements are empty.
class CCharArr final : public MultiArray<std::string> {
public:
    using MultiArray::MultiArray;
};

// Complex values; new elements are zero.  No archive form.
class CCmpArr final : public MultiArray<CCmpVal> {
public:
    using MultiArray::MultiArray;
};

// Tree-item handles; new elements are null.  No archive form.
class CHtreeArr final : public MultiArray<HTREEITEM> {
public:
    using MultiArray::MultiArray;
};

extern template class MultiArray<double>;
extern template class MultiArray<int>;
extern template class MultiArray<COLORREF>;
extern template class MultiArray<std::string>;
extern template class MultiArray<CCmpVal>;
extern template class MultiArray<HTREEITEM>;

}  // namespace fenwic
