/*
 * Checks the array classes from outside: bounds and sizes, index checking, the initial values of
 * elements, the exact bytes of the archive form, and copying between arrays. Each test builds its
 * own arrays and archives, so none depends on another having run. The archive tests store first
 * and then load into separately built arrays of the same shape, because the stream holds values
 * only.
 */
#include "fenwic/arrays.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/archive.h"

using namespace fenwic;
using platform::Archive;
using platform::ArchiveError;

namespace {

// Builds the expected bytes by hand, lowest byte first, so that the check does not lean on Archive
// itself: 293 becomes 0x25, 0x01, 0, 0. The shifts work on an unsigned copy, which keeps the bit
// pattern of negative values.
std::vector<std::uint8_t> int32_le(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

TEST(Arrays, CountAndBoundConstructorsAddressTheirRanges) {
    CDblArr counted(5);
    EXPECT_EQ(counted.GetLowerBound(1), 1);
    EXPECT_EQ(counted.GetUpperBound(1), 5);
    EXPECT_EQ(counted.GetSize(), 5u);

    CDblArr symmetric(-3, 3);
    EXPECT_EQ(symmetric.GetSize(), 7u);
    // Multiples of 1.5 this small are exact in binary, so the values can be compared without a
    // tolerance.
    for (int i = -3; i <= 3; ++i) symmetric.SetVal(i, i * 1.5);
    for (int i = -3; i <= 3; ++i) EXPECT_EQ(symmetric[i], i * 1.5);
    EXPECT_THROW(symmetric.GetVal(-4), std::out_of_range);
    EXPECT_THROW(symmetric.GetVal(4), std::out_of_range);
}

// Every element of a seven-dimensional array with mixed bounds gets its own
// value; reading them all back catches stride and offset mistakes.
TEST(Arrays, SevenDimensionsKeepEveryElementApart) {
    // The arguments are seven lower and upper pairs. The fifth dimension, 5..5, has one element,
    // so the loops below pass a fixed 5 for it; the total is 96.
    CIntArr a(-1, 0, 2, 3, 0, 2, -2, -1, 5, 5, 0, 1, 1, 2);
    EXPECT_EQ(a.GetDimensions(), 7);
    ASSERT_EQ(a.GetSize(), 2u * 2 * 3 * 2 * 1 * 2 * 2);
    // Shifts negative indices up to start at 0 and gives each index its own decimal place, so no
    // two elements share a value: (-1, 2, 0, -2, 5, 0, 1) gives 200501.
    auto code = [](int i1, int i2, int i3, int i4, int i5, int i6, int i7) {
        return (((((i1 + 1) * 10 + i2) * 10 + i3) * 10 + (i4 + 2)) * 10 + i5) * 100 + i6 * 10 + i7;
    };
    for (int i1 = -1; i1 <= 0; ++i1)
        for (int i2 = 2; i2 <= 3; ++i2)
            for (int i3 = 0; i3 <= 2; ++i3)
                for (int i4 = -2; i4 <= -1; ++i4)
                    for (int i6 = 0; i6 <= 1; ++i6)
                        for (int i7 = 1; i7 <= 2; ++i7) a.SetVal(i1, i2, i3, i4, 5, i6, i7, code(i1, i2, i3, i4, 5, i6, i7));
    // Reading starts only after all the writes; a check straight after each write would miss an
    // element overwritten by a later one.
    for (int i1 = -1; i1 <= 0; ++i1)
        for (int i2 = 2; i2 <= 3; ++i2)
            for (int i3 = 0; i3 <= 2; ++i3)
                for (int i4 = -2; i4 <= -1; ++i4)
                    for (int i6 = 0; i6 <= 1; ++i6)
                        for (int i7 = 1; i7 <= 2; ++i7)
                            ASSERT_EQ(a.GetVal(i1, i2, i3, i4, 5, i6, i7), code(i1, i2, i3, i4, 5, i6, i7));
}

TEST(Arrays, WrongIndicesAndIndexCountsThrowOutOfRange) {
    CDblArr a(0, 1, 5, 6, -1, 1);
    // Each of these calls breaks the bounds in one dimension only, so a check missing for that
    // dimension cannot hide behind another.
    EXPECT_THROW(a.GetVal(2, 5, 0), std::out_of_range);
    EXPECT_THROW(a.GetVal(0, 4, 0), std::out_of_range);
    EXPECT_THROW(a.GetVal(0, 5, 2), std::out_of_range);
    EXPECT_THROW(a.SetVal(0, 7, 0, 1.0), std::out_of_range);
    EXPECT_THROW(a.GetVal(0, 5), std::out_of_range);        // too few indices
    EXPECT_THROW(a.GetVal(0, 5, 0, 1), std::out_of_range);  // too many
    EXPECT_THROW(a[0], std::out_of_range);                  // operator[] of a 3-D array
    EXPECT_NO_THROW(a.SetVal(1, 6, 1, 2.0));
}

TEST(Arrays, NewElementsOfTextComplexAndHandleArraysAreEmpty) {
    CCharArr texts(1, 2, 1, 3);
    CCmpArr values(0, 1, 0, 1);
    CHtreeArr items(4);
    EXPECT_EQ(texts.GetVal(1, 2), "");
    const CCmpVal zero = values.GetVal(1, 1);
    EXPECT_EQ(zero.re, 0.0);
    EXPECT_EQ(zero.im2, 0.0);
    EXPECT_EQ(items[4], nullptr);

    values.SetVal(0, 1, CCmpVal(1.5, -2.0));
    // Reads the second pair to show that the whole complex value was stored, not just re and im.
    EXPECT_EQ(values.GetVal(0, 1).re2, 1.5);
    // The address of a local stands in for a tree item, since the array only carries the pointer
    // and never follows it.
    int marker = 0;
    items.SetVal(2, &marker);
    EXPECT_EQ(items[2], &marker);
}

// The 2 x 2 x 3 example: 48 bytes, last index fastest.
TEST(Arrays, StoreWritesValuesOnlyWithTheLastIndexFastest) {
    CIntArr a(0, 1, 5, 6, -1, 1);
    std::vector<std::uint8_t> expected;
    int value = 100;
    // The nesting, with the last index innermost, is itself the expected archive order.
    for (int i1 = 0; i1 <= 1; ++i1)
        for (int i2 = 5; i2 <= 6; ++i2)
            for (int i3 = -1; i3 <= 1; ++i3) {
                a.SetVal(i1, i2, i3, value);
                const auto bytes = int32_le(value);
                expected.insert(expected.end(), bytes.begin(), bytes.end());
                // Gives 100, 293, 872 and so on up to 17094689 for the twelfth element, which
                // needs all four bytes, so a wrong byte order or width shows.
                value = value * 3 - 7;
            }
    Archive out = Archive::storing();
    a.Store(out);
    EXPECT_EQ(out.bytes().size(), 48u);
    EXPECT_EQ(out.bytes(), expected);

    CIntArr b(0, 1, 5, 6, -1, 1);
    Archive in = Archive::loading(out.bytes());
    b.Load(in);
    // Nothing may be left over: loading must take exactly the bytes that storing wrote.
    EXPECT_TRUE(in.at_end());
    for (int i1 = 0; i1 <= 1; ++i1)
        for (int i2 = 5; i2 <= 6; ++i2)
            for (int i3 = -1; i3 <= 1; ++i3) EXPECT_EQ(b.GetVal(i1, i2, i3), a.GetVal(i1, i2, i3));
}

TEST(Arrays, EveryArchivableClassRoundTrips) {
    CDblArr doubles(1, 2, 1, 2);
    doubles.SetVal(1, 1, -0.125);
    doubles.SetVal(2, 2, 1e300);
    CBoolArr flags(3);
    flags.SetVal(1, 0);
    flags.SetVal(2, 1);
    // A flag keeps its full integer value and is not reduced to 0 or 1.
    flags.SetVal(3, -5);
    CClrArr colours(1, 2);
    colours.SetVal(1, 0xFFFFFFFFu);
    colours.SetVal(2, 0x00FF8000u);
    CCharArr texts(0, 2);
    texts.SetVal(0, "Fe");
    texts.SetVal(1, "");  // an empty text is an empty string record
    // At 300 characters the length no longer fits in one byte, so this text exercises the longer
    // length prefix.
    texts.SetVal(2, std::string(300, 'd'));

    Archive out = Archive::storing();
    doubles.Store(out);
    flags.Store(out);
    colours.Store(out);
    texts.Store(out);
    // The two doubles left unset are stored as well, hence 4 * 8. The texts take a one-byte length
    // for 2 and 0 characters and a three-byte prefix for 300; the sum is 359.
    EXPECT_EQ(out.bytes().size(), 4 * 8 + 3 * 4 + 2 * 4 + (1 + 2) + 1 + (3 + 300));

    CDblArr doubles2(1, 2, 1, 2);
    CBoolArr flags2(3);
    CClrArr colours2(1, 2);
    CCharArr texts2(0, 2);
    // Loading an empty text must overwrite old content, not skip the element.
    texts2.SetVal(1, "to be replaced");
    Archive in = Archive::loading(out.bytes());
    doubles2.Load(in);
    flags2.Load(in);
    colours2.Load(in);
    texts2.Load(in);
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(doubles2.GetVal(1, 1), -0.125);
    EXPECT_EQ(doubles2.GetVal(2, 2), 1e300);
    EXPECT_EQ(flags2[3], -5);
    EXPECT_EQ(colours2[1], 0xFFFFFFFFu);
    EXPECT_EQ(colours2[2], 0x00FF8000u);
    EXPECT_EQ(texts2[0], "Fe");
    EXPECT_EQ(texts2[1], "");
    EXPECT_EQ(texts2[2], std::string(300, 'd'));
}

TEST(Arrays, LoadFailuresKeepWhatWasReadAndWrongDirectionsThrow) {
    CIntArr a(4);
    // Nine bytes hold two whole integers and one byte of a third, so the load fails on element 3
    // after filling 1 and 2.
    Archive short_stream = Archive::loading({1, 0, 0, 0, 2, 0, 0, 0, 3});
    EXPECT_THROW(a.Load(short_stream), ArchiveError);
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[2], 2);

    Archive storing = Archive::storing();
    EXPECT_THROW(a.Load(storing), ArchiveError);
    Archive loading = Archive::loading({});
    EXPECT_THROW(a.Store(loading), ArchiveError);
}

TEST(Arrays, EmptyDimensionsHoldNothingAndNegativeExtentsFail) {
    CDblArr empty(3, 2);
    CCharArr empty_texts(1, 2, 5, 4);
    EXPECT_EQ(empty.GetSize(), 0u);
    // Even the lower bound is no valid index here, since 3 lies above the upper bound 2.
    EXPECT_THROW(empty.GetVal(3), std::out_of_range);
    Archive out = Archive::storing();
    empty.Store(out);
    empty_texts.Store(out);
    EXPECT_TRUE(out.bytes().empty());

    // The extent is 1 - 3 + 1 = -1. The exception thrown, std::bad_array_new_length, derives from
    // std::bad_alloc.
    EXPECT_THROW(CDblArr(3, 1), std::bad_alloc);
    EXPECT_THROW(CIntArr(1, 2, 0, -5), std::bad_alloc);
    // Each dimension spans the full int range, 2^32 indices, so the product passes the size limit
    // and must be refused before allocating. The lowest int is written as a subtraction because
    // 2147483648 does not fit in an int literal.
    EXPECT_THROW(CDblArr(-2147483647 - 1, 2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1, 2147483647),
                 std::bad_alloc);
}

TEST(Arrays, DublicateContentCopiesOnlyTheSourceBounds) {
    CDblArr source(1, 3);
    for (int i = 1; i <= 3; ++i) source.SetVal(i, 10.0 * i);
    CDblArr target(0, 4);
    for (int i = 0; i <= 4; ++i) target.SetVal(i, -1.0);
    source.DublicateContent(&target);
    // Indices 0 and 4 lie outside the source bounds and keep their -1.
    const double expected[] = {-1.0, 10.0, 20.0, 30.0, -1.0};
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(target[i], expected[i]) << i;

    CCharArr names(1, 2, -1, 0);
    names.SetVal(2, -1, "up");
    CCharArr names_copy(1, 2, -1, 0);
    names.DublicateContent(&names_copy);
    EXPECT_EQ(names_copy.GetVal(2, -1), "up");
}

TEST(Arrays, DublicateContentRefusesTargetsThatDoNotFitAndCopiesNothing) {
    CIntArr source(1, 3, 1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) source.SetVal(i, j, 7);
    // The first dimension fits and only the second is too short; the 0 that survives shows that no
    // element was copied before the refusal.
    CIntArr smaller(1, 3, 1, 1);
    smaller.SetVal(1, 1, 0);
    EXPECT_THROW(source.DublicateContent(&smaller), std::out_of_range);
    EXPECT_EQ(smaller.GetVal(1, 1), 0);

    // The extents match the source, but index 1 has no place in 2..4: bounds decide, not sizes.
    CIntArr shifted(2, 4, 1, 2);
    EXPECT_THROW(source.DublicateContent(&shifted), std::out_of_range);
    // Room for six elements is not enough when the number of dimensions differs.
    CIntArr flat(6);
    EXPECT_THROW(source.DublicateContent(&flat), std::out_of_range);
    EXPECT_THROW(source.DublicateContent(nullptr), std::invalid_argument);
}

}  // namespace
