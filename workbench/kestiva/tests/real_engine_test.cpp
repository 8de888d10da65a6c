// The DMFT window's session driving the real engine: the half-filled Bethe
// Hubbard model of the examples on both axes, and the data pass over the
// real-axis file the engine wrote beside a numpy reading of the same file
// (rewfile_sums.py).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/testing/unique_temp_path.h"
#include "kestiva/dmft_session.h"
#include "kestiva/model_files.h"
#include "kestiva_readers/spectral_readers.h"
#include "kestiva_views/spectral_records.h"
#include "lorvex/conversions.h"
#include "platform/prompt.h"

namespace kestiva {
namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;

// The numpy script's rows: per point the nine values of the data pass.
std::vector<std::vector<double>> numpy_sums(const fs::path& file) {
    const std::string command = std::string(PYTHON_PATH) + " " + REWFILE_SUMS_SCRIPT + " '" + file.string() + "'";
    std::vector<std::vector<double>> rows;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return rows;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::istringstream in(buffer);
        std::vector<double> row;
        for (double x; in >> x;) row.push_back(x);
        rows.push_back(row);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return rows;
}

class RealEngine : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp_);
        session_.set_title("Bethe 01");
        session_.set_dirs(tmp_, DEVUZU6_PATH, ATOMIC_DATA_DIR);
        QObject::connect(&session_, &TDmftsSession::lineArrived,
                         [this](const QString& l) { lines_.push_back(l.toStdString()); });
        QObject::connect(&session_, &TDmftsSession::resultReady,
                         [this](int kind, const QString&, bool) { ready_.push_back(kind); });
    }
    void TearDown() override { fs::remove_all(tmp_); }
    void run(Axis axis) {
        ASSERT_TRUE(session_.OnCompute(axis));
        QDeadlineTimer deadline(30000);
        while (session_.run().busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(session_.run().busy()) << "the engine is still running";
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    std::string log() const {
        std::string text;
        for (const std::string& l : lines_) text += l + "\n";
        return text;
    }
    fs::path tmp_ = engine::testing::unique_temp_path("kestiva-engine");
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
    TDmftsSession session_;
    std::vector<std::string> lines_;
    std::vector<int> ready_;
};

TEST_F(RealEngine, BetheHubbardOnBothAxes) {
    // The example's model file as the window loads it.
    ASSERT_EQ(ReadMdlFile(fs::path(EXAMPLES_DIR) / "devuzu6-hubbard" / "hubbard.mdl", session_.setup), 1);
    std::vector<std::string> told;
    session_.status = [&told](StatusStep step, const std::string& text) {
        if (step == StatusStep::progress) told.push_back(text);
    };
    prompt_.push_answer(PromptAnswer::no);
    run(Axis::imaginary);
    // The status followed the loop: cleared when the run started, then one
    // text per iteration, numbered, with the accuracy the engine printed.
    ASSERT_GE(told.size(), 3u) << log();
    EXPECT_EQ(told[0], "");
    EXPECT_EQ(told[1].rfind("DMFT iteration 1 of " + session_.setup.nitimw + ": accuracy 12.13463", 0), 0u) << told[1];
    EXPECT_EQ(told[2].rfind("DMFT iteration 2 of ", 0), 0u) << told[2];
    const std::string criterion = " (criterion " + session_.setup.epsmdl + ")";
    for (std::size_t k = 1; k + 1 < told.size(); ++k) EXPECT_TRUE(told[k].ends_with(criterion)) << told[k];
    // The end of the run takes the line away.
    EXPECT_EQ(told.back(), "");
    // The real-axis run starts from nothing and counts the Matsubara
    // iterations it goes through first against their own limit.
    told.clear();
    prompt_.push_answer(PromptAnswer::no);
    run(Axis::real);
    ASSERT_GE(told.size(), 3u) << log();
    EXPECT_EQ(told.front(), "");
    EXPECT_EQ(told[1].rfind("DMFT iteration 1 of " + session_.setup.nitimw + " on the imaginary axis: accuracy ", 0), 0u)
        << told[1];
    EXPECT_TRUE(told[1].ends_with(criterion)) << told[1];
    EXPECT_EQ(told.back(), "");
    session_.status = nullptr;
    ASSERT_EQ(ready_, (std::vector<int>{1, 2})) << log() << "\n" << ::testing::PrintToString(prompt_.texts());
    ASSERT_TRUE(session_.HasProperty(IMW_PROPERTY));
    ASSERT_TRUE(session_.HasProperty(REW_PROPERTY));

    const std::string rew = (tmp_ / "Bethe01.rew").string();
    int nlast = -1;
    double wfrom = 0, wto = 0;
    std::string why;
    readers::VIZ_REWINFO(nlast, wfrom, wto, rew, &why);
    ASSERT_EQ(why, "");
    EXPECT_EQ(nlast, 60);
    EXPECT_DOUBLE_EQ(wfrom, -3.0);
    EXPECT_DOUBLE_EQ(wto, 3.0);
    readers::SpectralSums sums;
    sums.allocate(nlast);
    int error = 1;
    readers::VIZ_REWDATA(nlast, wfrom, wto, readers::ALL, readers::ALL, sums, error, rew, &why);
    ASSERT_EQ(error, 0) << why;

    const auto reference = numpy_sums(rew);
    ASSERT_EQ(reference.size(), sums.capacity());
    const auto columns = sums.columns();
    ASSERT_EQ(columns.size(), 9u);
    double largest = 0;
    for (std::size_t p = 0; p < reference.size(); ++p) {
        ASSERT_EQ(reference[p].size(), 9u);
        for (std::size_t c = 0; c < 9; ++c) {
            EXPECT_NEAR((*columns[c])[p], reference[p][c], 1e-12 * (1.0 + std::abs(reference[p][c])))
                << "point " << p << ", column " << c;
            largest = std::max(largest, std::abs(reference[p][c]));
        }
    }
    EXPECT_GT(largest, 0.1) << "the engine wrote spectral functions, not zeros";

    // The Hubbard-I spectral function of the half-filled Bethe lattice
    // (U = 2, half band width 1) from the closed form
    // G = semicircle(z - Sigma_at(z)), Sigma_at = U/2 + U^2/(4z), at
    // w + 0.001i (engine/devuzu6/correlated/model_stream/tests/bethe_hubbard1.py).  The
    // summed Gff carries the level's degeneracy 2 once, the spin count 1 once.
    struct Point {
        std::size_t k;
        double a;
    };
    for (const Point p : {Point{33, 0.00045655}, Point{37, 0.43414063}, Point{40, 0.63534781},
                          Point{43, 0.53853351}, Point{50, 0.00027187}})
        EXPECT_NEAR(-sums.im_gff[p.k] / (2.0 * M_PI), p.a, 1e-5) << "w = " << sums.frequency[p.k];

    // The Matsubara result is read as well: one point per frequency of the
    // engine's mesh, beginning at zero.
    const std::string imw = (tmp_ / "Bethe01.imw").string();
    int imw_last = -1;
    readers::VIZ_IMWINFO(imw_last, wfrom, wto, imw, &why);
    EXPECT_GT(imw_last, 0) << why;
    EXPECT_EQ(wfrom, 0.0);

    // What the page plots are the hand-over table's cells: Gff summed over
    // the level's two states, Del and Sig the engine's own columns (one
    // orbital's), as numpy reads them from the file.  At the first
    // Matsubara point w0 = pi T the Hubbard-I self-energy of the half-filled
    // level is -U^2/(4 w0) = -31.8 for U = 2, T = 0.01.
    readers::SpectralSums imw_sums;
    imw_sums.allocate(imw_last);
    readers::VIZ_IMWDATA(imw_last, wfrom, wto, readers::ALL, readers::ALL, imw_sums, error, imw, &why);
    ASSERT_EQ(error, 0) << why;
    views::FunctionRanges ranges{};
    const auto table = views::build_spectral_table(imw_sums, imw_last, views::ResultKind::imw, "t", ranges);
    const auto cell = [&](int point, int column) {
        double value = 0;
        EXPECT_EQ(lorvex::CString_to_DblVal(table->Cells->GetVal(point, column), value), 1);
        return value;
    };
    const auto columns_read = numpy_sums(imw);
    ASSERT_EQ(columns_read.size(), static_cast<std::size_t>(imw_last) + 1);
    for (std::size_t p = 0; p < columns_read.size(); ++p)
        for (int c = 2; c <= 9; ++c) {
            const double expected = columns_read[p][static_cast<std::size_t>(c) - 1];
            EXPECT_NEAR(cell(static_cast<int>(p), c), expected, 1e-5 * (1e-3 + std::abs(expected)))
                << "point " << p << ", column " << c;
        }
    EXPECT_NEAR(cell(0, 1), M_PI * 0.01, 1e-6);
    EXPECT_NEAR(cell(0, 2), 2 * -0.03139, 1e-4) << "Im Gff, summed over 2 states";
    EXPECT_NEAR(cell(0, 6), -0.00785, 1e-4) << "Im Del per state";
    // The atom's -U^2/(4 w_0) (the self-energy was once moved by its
    // imaginary part at the last frequency, to -31.815).
    EXPECT_NEAR(cell(0, 8), -1.0 / (M_PI * 0.01), 1e-4) << "Im Sig per state";
}

// Every solver the window lets the user choose runs a loop in the engine
// and leaves its result; the one it refuses is the one the engine lacks.
TEST_F(RealEngine, TheSolversOfferedAreTheEnginesOwn) {
    // Answers No to the end question, OK to any message, and keeps the texts.
    struct Answerer : platform::Prompt {
        std::vector<std::string> texts;
        PromptAnswer Ask(std::string_view text, platform::PromptKind kind, platform::PromptSeverity) override {
            texts.emplace_back(text);
            return kind == platform::PromptKind::ok ? PromptAnswer::ok : PromptAnswer::no;
        }
    } answerer;
    platform::ScopedPrompt scoped(answerer);
    ASSERT_EQ(ReadMdlFile(fs::path(EXAMPLES_DIR) / "devuzu6-hubbard" / "hubbard.mdl", session_.setup), 1);
    const int hub1_symmetry = session_.setup.symmetry[SOLVER_HUB1];
    int offered = 0;
    for (int solver = 0; solver < 4; ++solver) {
        if (!solver_available(solver)) continue;
        ++offered;
        session_.RemoveAllProperties();
        lines_.clear();
        answerer.texts.clear();
        session_.setup.solver = solver;
        session_.setup.symmetry[static_cast<std::size_t>(solver)] = hub1_symmetry;
        run(Axis::imaginary);
        EXPECT_EQ(log().find("is not available in this build"), std::string::npos) << solver << "\n" << log();
        EXPECT_TRUE(session_.HasProperty(IMW_PROPERTY))
            << solver << "\n" << log() << ::testing::PrintToString(answerer.texts);
    }
    EXPECT_EQ(offered, 3);
}


// The spectral weight of the data pass with every level and spin summed is
// the model's number of states ndeg: -1/pi times the integral of Im Gff over
// the real axis.  The half-filled Bethe model of the examples, ndeg = 2,
// once as one spin channel (one level of degeneracy 2) and once as two
// (each spin a level of degeneracy 1, the engine's rule nspin x sum lrep =
// ndeg): both give 2, up to the tails beyond the window.
TEST_F(RealEngine, SummedSpectralWeightIsTheNumberOfStatesWithOneOrTwoSpins) {
    std::ifstream in(fs::path(EXAMPLES_DIR) / "devuzu6-hubbard" / "hubbard.mdl");
    const std::string example((std::istreambuf_iterator<char>(in)), {});
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    std::string one = replaced(replaced(replaced(example, " Nmse = 60", " Nmse = 400"), " Wmin = -3.0", " Wmin = -4.0"),
                               " Wmax = 3.0", " Wmax = 4.0");
    const std::string head = one.substr(0, one.find("<SECTION=CORR>"));
    const std::string corr = one.substr(one.find("<SECTION=CORR>"));
    const std::string two = replaced(replaced(head, " nspin = 1", " nspin = 2"), " symmet = SUN", " symmet = CRF") +
                            replaced(replaced(corr, "tlev = band", "tlev = band-up"), "lrep = 2", "lrep = 1") +
                            replaced(replaced(corr, "tlev = band", "tlev = band-dn"), "lrep = 2", "lrep = 1");
    for (const auto& [what, text] : {std::pair{"one spin", one}, std::pair{"two spins", two}}) {
        SCOPED_TRACE(what);
        const fs::path model = tmp_ / "model.mdl";
        std::ofstream(model) << text;
        session_.RemoveAllProperties();
        session_.setup = ModelSetup{};
        ASSERT_EQ(ReadMdlFile(model, session_.setup), 1);
        prompt_.push_answer(PromptAnswer::no);
        run(Axis::imaginary);
        prompt_.push_answer(PromptAnswer::no);
        run(Axis::real);
        ASSERT_TRUE(session_.HasProperty(REW_PROPERTY)) << log();
        const std::string rew = (tmp_ / "Bethe01.rew").string();
        int nlast = -1;
        double wfrom = 0, wto = 0;
        readers::VIZ_REWINFO(nlast, wfrom, wto, rew);
        ASSERT_EQ(nlast, 400);
        readers::SpectralSums sums;
        sums.allocate(nlast);
        int error = 1;
        readers::VIZ_REWDATA(nlast, wfrom, wto, readers::ALL, readers::ALL, sums, error, rew);
        ASSERT_EQ(error, 0);
        double weight = 0;
        for (int p = 0; p < nlast; ++p)
            weight -= 0.5 * (sums.frequency[p + 1] - sums.frequency[p]) * (sums.im_gff[p] + sums.im_gff[p + 1]);
        weight /= M_PI;
        EXPECT_NEAR(weight, 2.0, 0.06);
        EXPECT_DOUBLE_EQ(sums.states, 2.0);
    }
}

}  // namespace
}  // namespace kestiva
