// HIQFILE written by the engine's writer and read back by the workbench's
// reader, for each shape of the q lines and both spin counts: the reader
// must find the layout on its own and hold every value where the writer put
// it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "chiq/hiq_sums.h"
#include "chiq/hiq_writer.h"
#include "readers/hiq_reader.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// The matrices have nspin * nbw rows. ndivq gives the divisions along each direction, 0 for a
// direction left out, and q_coordinates is the count of nonzero ones, the number of coordinates
// the reader must find on a q line.
struct Shape {
    int nspin, nbw;
    std::array<int, 3> ndivq;
    int q_coordinates;
};

// Values of one sign and size per array, distinct in every index, so a value
// held in another place shows.
double pattern(int n, int m, int iq, int j, int k) { return 0.1 + 0.01 * n + 0.001 * m + 0.5 * iq + 2.0 * j + 7.0 * k; }

TEST(HiqRoundTrip, EveryLayoutReadsBackAsWritten) {
    // {2, 3, 0} gives 3 * 4 * 1 = 12 points with two coordinates each. The last two shapes have no
    // divisions: their mesh is a single point without coordinates, once with one spin and once
    // with two.
    const Shape shapes[] = {
        {1, 1, {4, 0, 0}, 1}, {2, 2, {2, 3, 0}, 2}, {2, 3, {2, 1, 1}, 3}, {1, 5, {1, 2, 1}, 3}, {1, 2, {0, 0, 0}, 0}, {2, 1, {0, 0, 0}, 0},
    };
    TempDir dir;
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(std::to_string(sh.nspin) + " spins, " + std::to_string(sh.nbw) + " bands");
        chiq::HiqArrays hiq{chiq::HiqSizes{sh.nspin, sh.nbw, 2, 1, 0}};
        // n and m combine spin and band, spin fastest: with two spins and three bands they run to
        // 6, and n = 5 is spin 1 of band 3.
        const int nb = sh.nspin * sh.nbw;
        for (int iq = 1; iq <= 2; ++iq)
            for (int j = 0; j <= 1; ++j)
                for (int n = 1; n <= nb; ++n)
                    for (int m = 1; m <= nb; ++m) {
                        // The sign and the last argument of pattern mark the array: for n = 2, m =
                        // 3, iq = 1, j = 0 rehi holds -0.623 and imhi 7.623. With n and m
                        // exchanged imhi would hold 7.632, well outside the tolerance used below.
                        hiq.rehi(n, m, iq, j) = -pattern(n, m, iq, j, 0);
                        hiq.imhi(n, m, iq, j) = pattern(n, m, iq, j, 1);
                        hiq.hilm(n, m, iq, j, 0) = pattern(n, m, iq, j, 2);
                        hiq.hilm(n, m, iq, j, chiq::harmonic_index(0, 0, 0)) = pattern(n, m, iq, j, 3);
                        for (int a = 1; a <= 3; ++a)
                            for (int b = 1; b <= 3; ++b)
                                for (int c = 1; c <= 3; ++c)
                                    hiq.imtr(n, m, iq, j, a, b, c) = pattern(n, m, iq, j, a + 3 * b + 9 * c);
                    }
        std::vector<std::complex<double>> tmat(2 * 48, 0.0);
        tmat[0] = tmat[1] = 1.0;  // the identity
        chiq::HiqFileInputs in;
        in.path = dir.file("case.hiq");
        in.wmesh = {0.0, 0.05};
        in.ndiv = in.ndiw = {4, 4, 4};
        in.ndivq = sh.ndivq;
        in.recip = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        const int points = (sh.ndivq[0] + 1) * (sh.ndivq[1] + 1) * (sh.ndivq[2] + 1);
        // Mesh points take the two q-points of the arrays in turn, 1, 2, 1, 2, so a record shifted
        // by one point shows.
        for (int p = 0; p < points; ++p) in.qmap.push_back(1 + p % 2);
        in.qop.assign(std::size_t(points), 1);
        in.qweight = {0.5, 0.5};
        in.harm_trans = tmat;
        in.slot = [](int g) { return g; };
        // The unequal norms go with the factors 1 and 0.5 expected below for the two harmonic
        // sections, so a norm left out or taken from the other section shows.
        in.harmnorm = {1.0, 2.0};
        chiq::HIQ_WRITEHIQ(hiq, in);

        HiqFile f;
        std::string why;
        ASSERT_EQ(load_hiq_file(in.path, f, &why), 0) << why;
        EXPECT_EQ(f.nspin, sh.nspin);
        EXPECT_EQ(f.bands, sh.nbw);
        EXPECT_EQ(f.q_coordinates, sh.q_coordinates);
        ASSERT_EQ(f.qpoints.size(), std::size_t(points));
        ASSERT_EQ(f.frequencies, (std::vector<double>{0.0, 0.05}));
        // ASSERT rather than EXPECT, because the loops below index sections up to 4; a shorter
        // list has to end the test first.
        ASSERT_EQ(f.sections.size(), 5u);
        // Five digits of the text: half a unit of the fifth is 5e-5 relative.
        auto near = [](double got, double want) { EXPECT_NEAR(got, want, 5e-5 * std::abs(want)); };
        int p = 0;
        for (int i3 = 0; i3 <= sh.ndivq[2]; ++i3)
            for (int i2 = 0; i2 <= sh.ndivq[1]; ++i2)
                for (int i1 = 0; i1 <= sh.ndivq[0]; ++i1, ++p) {
                    // The q line: the fractions of the directions with
                    // divisions (the Cartesian vector of the unit basis when
                    // all three have them).
                    const int i[3] = {i1, i2, i3};
                    std::vector<double> q;
                    // For {2, 3, 0} the point i1 = 1, i2 = 2 gives q = (0.5, 0.6667). For {0, 0,
                    // 0} q stays empty, so nothing is divided by zero and no coordinate is
                    // compared.
                    for (int k = 0; k < 3; ++k)
                        if (sh.ndivq[std::size_t(k)] != 0) q.push_back(double(i[k]) / sh.ndivq[std::size_t(k)]);
                    for (std::size_t k = 0; k < q.size(); ++k) EXPECT_NEAR(f.qpoints[std::size_t(p)][k], q[k], 1e-5);
                    const int iq = in.qmap[std::size_t(p)];
                    for (int j = 0; j <= 1; ++j)
                        for (int s1 = 1; s1 <= sh.nspin; ++s1)
                            for (int s2 = 1; s2 <= sh.nspin; ++s2) {
                                // The closing sum of a record covers the bands of one spin pair,
                                // so sum restarts for each s1, s2.
                                double sum = 0.0;
                                for (int b1 = 1; b1 <= sh.nbw; ++b1)
                                    for (int b2 = 1; b2 <= sh.nbw; ++b2) {
                                        // The arrays take one combined index and count j from 0;
                                        // the reader takes spin and band apart and counts
                                        // frequencies and points from 1, hence j + 1 and p + 1.
                                        const int n = s1 + sh.nspin * (b1 - 1), m = s2 + sh.nspin * (b2 - 1);
                                        near(f.value(f.sections[0], j + 1, p + 1, s1, s2, b1, b2), hiq.rehi(n, m, iq, j));
                                        near(f.value(f.sections[1], j + 1, p + 1, s1, s2, b1, b2), hiq.imhi(n, m, iq, j));
                                        near(f.value(f.sections[2], j + 1, p + 1, s1, s2, b1, b2), hiq.hilm(n, m, iq, j, 0));
                                        near(f.value(f.sections[3], j + 1, p + 1, s1, s2, b1, b2),
                                             0.5 * hiq.hilm(n, m, iq, j, chiq::harmonic_index(0, 0, 0)));
                                        sum += hiq.rehi(n, m, iq, j);
                                        for (int b = 1; b <= 3; ++b)
                                            for (int c = 1; c <= 3; ++c)
                                                near(f.tensor(f.sections[4], j + 1, p + 1, s1, s2, b, c, b1, b2),
                                                     hiq.imtr(n, m, iq, j, 1, b, c) + hiq.imtr(n, m, iq, j, 2, b, c) -
                                                         2.0 * hiq.imtr(n, m, iq, j, 3, b, c));
                                    }
                                near(f.record_sum(f.sections[0], j + 1, p + 1, s1, s2), sum);
                            }
                }
    }
}

}  // namespace
}  // namespace nalbora::readers
