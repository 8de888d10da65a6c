#include "scfsetup/broyden.h"

#include "engine/run_stop.h"
#include "engine/system_reason.h"
#include "numlib/cfinv.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace scfsetup {
namespace {

// The history file: record n (from 1) holds one vector of N complex values
// at byte 16 N (n - 1).
class HistoryFile {
public:
    HistoryFile(const std::filesystem::path& path, std::size_t n, bool fresh) : path_(path), n_(n) {
        if (fresh) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            errno = 0;
            std::ofstream create(path, std::ios::binary);
            if (!create) fail("cannot be created" + engine::system_reason(errno));
        } else if (!std::filesystem::exists(path)) {
            fail("does not exist; a history must start with step 0.");
        }
        errno = 0;
        io_.open(path, std::ios::binary | std::ios::in | std::ios::out);
        if (!io_) fail("cannot be opened" + engine::system_reason(errno));
    }

    void write(int record, std::span<const cplx> v) {
        errno = 0;
        io_.seekp(offset(record));
        io_.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(bytes()));
        if (!io_) fail("could not be written (record " + std::to_string(record) + ")" + engine::system_reason(errno));
    }
    void read(int record, std::span<cplx> v) {
        io_.seekg(offset(record));
        io_.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(bytes()));
        if (!io_ || io_.gcount() != static_cast<std::streamsize>(bytes()))
            fail("is too short for record " + std::to_string(record) + " of vectors of length " + std::to_string(n_) + ".");
    }

private:
    std::streamoff offset(int record) const { return static_cast<std::streamoff>(bytes() * static_cast<std::size_t>(record - 1)); }
    std::size_t bytes() const { return n_ * sizeof(cplx); }
    [[noreturn]] void fail(const std::string& what) const {
        engine::stop_in("MIX_BROYKERN", {"Broyden history file " + path_.string(), what});
    }

    std::filesystem::path path_;
    std::size_t n_;
    std::fstream io_;
};

cplx product(std::span<const double> c, std::span<const cplx> a, std::span<const cplx> b) {
    cplx s{};
    for (std::size_t i = 0; i < a.size(); ++i) s += c[i] * c[i] * std::conj(a[i]) * b[i];
    return s;
}

// product(c, a1, b1) and product(c, a2, b2) in one pass over the vectors:
// two sums, each in its own order, that the processor runs side by side.
std::array<cplx, 2> products(std::span<const double> c, std::span<const cplx> a1, std::span<const cplx> b1,
                             std::span<const cplx> a2, std::span<const cplx> b2) {
    cplx s1{}, s2{};
    for (std::size_t i = 0; i < a1.size(); ++i) {
        const double w = c[i] * c[i];
        s1 += w * std::conj(a1[i]) * b1[i];
        s2 += w * std::conj(a2[i]) * b2[i];
    }
    return {s1, s2};
}

// ||y - x||^2 in the metric.
double residual_norm2(std::span<const double> c, std::span<const cplx> y, std::span<const cplx> x) {
    double s = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) s += c[i] * c[i] * std::norm(y[i] - x[i]);
    return s;
}

// A residual below this fraction of the vector's norm (about 256 units of
// the last place) is rounding noise.
constexpr double kRoundingFloor = 256.0 * std::numeric_limits<double>::epsilon();

}  // namespace

BroydenHistory::BroydenHistory(std::filesystem::path path, int nb)
    : file(std::move(path)),
      NB(nb),
      w(static_cast<std::size_t>(nb + 1), 0.0),
      h(static_cast<std::size_t>(nb + 1), 0.0),
      gamma(static_cast<std::size_t>(nb * nb)),
      CINI(static_cast<std::size_t>(nb)),
      COUT(static_cast<std::size_t>(nb * nb)) {}

void MIX_BROYCOEF(int m, double alpha, BroydenHistory& hist) {
    // Every quantity of steps 1..m is a linear combination of x_1 and
    // y_1..y_m with coefficients fixed by alpha, h, w and gamma: replay the
    // recursion on coefficient vectors instead of data vectors.
    const auto sz = static_cast<std::size_t>(m + 1);
    auto replay_c = [&](std::vector<cplx>& X, cplx p0) {
        std::vector<cplx> P(sz), U(sz);
        P[0] = p0;
        P[1] = P[0] + alpha * (X[0] - P[0]);
        for (int n = 1; n <= m - 1; ++n) {
            const auto un = static_cast<std::size_t>(n);
            const double hn = hist.h[un];
            const cplx d = (X[un] - P[un]) - (X[un - 1] - P[un - 1]);
            U[un - 1] = alpha * d / hn + (P[un] - P[un - 1]) / hn;
            cplx next = P[un] + alpha * (X[un] - P[un]);
            for (int j = 1; j <= n; ++j)
                next -= hist.w[static_cast<std::size_t>(j)] * hist.gam(n + 1, j) * U[static_cast<std::size_t>(j - 1)];
            P[un + 1] = next;
        }
        return P[static_cast<std::size_t>(m)];
    };
    for (int k = 1; k <= m; ++k) {
        std::vector<cplx> X(sz);
        X[static_cast<std::size_t>(k - 1)] = 1.0;
        hist.cout(m, k) = replay_c(X, 0.0);
    }
    std::vector<cplx> X(sz);
    hist.cini(m) = replay_c(X, 1.0);
}

BroydenStatus MIX_BROYKERN(std::span<const cplx> y, std::span<cplx> x, std::span<const double> c, int m, double alpha,
                           BroydenHistory& hist) {
    const std::size_t n = y.size();
    if (m < 0 || m > hist.NB - 1)
        engine::stop_in("MIX_BROYKERN", {"Broyden step " + std::to_string(m) + " is outside 0 .. " +
                                         std::to_string(hist.NB - 1) + " of history " + hist.file.string()});
    HistoryFile file(hist.file, n, m == 0);
    if (m == 0) {
        std::copy(y.begin(), y.end(), x.begin());
        file.write(1, x);
        return BroydenStatus::ok;
    }
    std::vector<cplx> f(n), work(n);
    file.read(1, x);
    if (m == 1) {
        const double s = residual_norm2(c, y, x);
        hist.w[0] = 1.0 / std::sqrt(std::max(s, 1e-14));
        hist.w[1] = 1.0;
        for (std::size_t i = 0; i < n; ++i) work[i] = -x[i];
        file.write(3, work);
        for (std::size_t i = 0; i < n; ++i) {
            f[i] = y[i] - x[i];
            x[i] += alpha * f[i];
        }
        file.write(1, x);
        file.write(2, f);
        MIX_BROYCOEF(1, alpha, hist);
        return BroydenStatus::ok;
    }

    const auto um = static_cast<std::size_t>(m);
    const double s = residual_norm2(c, y, x);
    // A residual, or a change of residual, at the rounding level of the
    // vector itself carries no information about the Jacobian: the weight
    // 1/|F| would grow without bound, and the normalised difference would be
    // pure rounding noise (imaginary parts of real data among it) that the
    // step then multiplies by that weight.  Both count as vanishing.
    const double noise = kRoundingFloor * std::sqrt(std::real(product(c, y, y)));
    if (s == 0.0 || std::sqrt(s) <= noise) {
        hist.w[um] = 0.0;
        return BroydenStatus::vanishing_residual;
    }
    hist.w[um] = (1.0 / std::sqrt(s)) / hist.w[0];

    file.read(2, f);  // F_{m-1}
    std::vector<cplx> df(n);
    for (std::size_t i = 0; i < n; ++i) df[i] = y[i] - x[i] - f[i];
    const double hm = std::sqrt(std::real(product(c, df, df)));
    hist.h[um - 1] = hm;
    if (hm == 0.0 || hm <= noise) return BroydenStatus::vanishing_residual;
    for (auto& v : df) v /= hm;
    file.write(2 * m, df);

    file.read(2 * m - 1, work);  // -x_{m-1}
    for (std::size_t i = 0; i < n; ++i) work[i] = (work[i] + x[i]) / hm + alpha * df[i];
    file.write(2 * m - 1, work);  // u_{m-1}
    for (std::size_t i = 0; i < n; ++i) work[i] = -x[i];
    file.write(2 * m + 1, work);

    const int nb = hist.NB;
    std::vector<cplx> fm(n);
    for (std::size_t i = 0; i < n; ++i) fm[i] = y[i] - x[i];
    std::vector<cplx> proj(static_cast<std::size_t>(m)), beta(static_cast<std::size_t>(nb * nb));
    auto B = [&](int k, int j) -> cplx& { return beta[static_cast<std::size_t>((k - 1) + nb * (j - 1))]; };
    // Each pair of history vectors is read once for both of its elements
    // of the overlap (each still its own product, as the matrix is not
    // Hermitian to the bit), and each vector once for its projection.
    std::vector<cplx> dfk(n), dfj(n);
    auto wt = [&](int k) { return hist.w[static_cast<std::size_t>(k)]; };
    for (int k = 1; k <= m - 1; ++k) {
        file.read(2 * k + 2, dfk);
        const std::array<cplx, 2> own = products(c, dfk, fm, dfk, dfk);
        proj[static_cast<std::size_t>(k)] = wt(k) * own[0];
        B(k, k) = wt(k) * wt(k) * own[1];
        for (int j = 1; j < k; ++j) {
            file.read(2 * j + 2, dfj);
            const std::array<cplx, 2> pair = products(c, dfj, dfk, dfk, dfj);
            B(k, j) = wt(k) * wt(j) * pair[0];
            B(j, k) = wt(j) * wt(k) * pair[1];
        }
    }
    for (int k = 1; k <= m - 1; ++k) B(k, k) += 0.0001;
    std::vector<int> ipiv(static_cast<std::size_t>(nb));
    int info = 0;
    numlib::LIB_CFINV(m - 1, beta, nb, ipiv, info);
    if (info != 0) return BroydenStatus::singular_overlap;
    for (int nn = 1; nn <= m - 1; ++nn) {
        cplx g{};
        for (int k = 1; k <= m - 1; ++k) g += B(k, nn) * proj[static_cast<std::size_t>(k)];
        hist.gam(m, nn) = g;
    }
    for (std::size_t i = 0; i < n; ++i) {
        f[i] = fm[i];
        x[i] += alpha * f[i];
    }
    file.write(2, f);
    for (int nn = 1; nn <= m - 1; ++nn) {
        file.read(2 * nn + 1, work);
        const cplx factor = hist.w[static_cast<std::size_t>(nn)] * hist.gam(m, nn);
        for (std::size_t i = 0; i < n; ++i) x[i] -= factor * work[i];
    }
    file.write(1, x);
    MIX_BROYCOEF(m, alpha, hist);
    return BroydenStatus::ok;
}

bool advance_cycle(BroydenCycle& c, int iteration, int mode, int& lbroy, int ibroy, int nbroy,
                   const std::filesystem::path& history, std::string_view restart_line) {
    if (!c.started) {
        c.started = true;
        c.history = BroydenHistory(history, nbroy);
        c.lbroy0 = lbroy;
        c.MTER = 0;
        c.restart = true;
    }
    c.iteration = iteration;
    c.mode = mode;
    if (iteration <= ibroy) {
        lbroy = c.lbroy = -1;
        return false;
    }
    lbroy = c.lbroy = c.lbroy0;
    if (lbroy < 0) return false;
    if (c.MTER == nbroy - 1) {
        c.restart = true;
        engine::write_line(restart_line);
    }
    if (c.restart)
        c.MTER = 0;
    else if (mode == 1) {
        if (c.MTER != 0) return false;
    } else {
        ++c.MTER;
    }
    return true;
}

}  // namespace scfsetup
