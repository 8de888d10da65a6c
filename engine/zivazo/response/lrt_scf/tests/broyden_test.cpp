// BROYDEN on the engine's Broyden kernel, one history per pair: the simple
// first step, the iterates of a numpy transcription of the method on a
// linear map (broyden_reference.py), the coefficients that replay them, and
// the stops of a pair without its history.

#include "lrt_scf/response_broyden.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace lrt_scf {
namespace {

// From broyden_reference.py: A by columns, b, the metric weights, the fixed
// point and the inputs of steps 2, 5, 10, 16.
const cplx kA[64] = {{-0.79446540492501361, 0.45795390886538956}, {-0.096063459511550098, -0.36009441105996437}, {0.35734882469505497, -0.1734174610916159}, {0.0033893348767953186, 0.075009321738595855}, {-0.13168336189150173, 0.0070160469322006992}, {0.0069958805488796807, -0.20787036090900385}, {-0.23871571263807506, 0.50925999848684522}, {0.11515799562260368, 0.0044590088924715623}, {-0.093170904889074244, 0.37761090171708372}, {0.10591980868625922, -0.11856070096387591}, {0.38007256634500808, -0.24614941593291689}, {0.30849881599141088, -0.297913051884236}, {-0.39635574390885009, -0.1649532536283963}, {0.15430372112817514, 0.053547356679052485}, {0.2157666293483794, 0.036204108775473316}, {-0.3054396071270209, 0.3056397700478764}, {-0.083944597390542414, 0.0024573859341790239}, {-0.26967358189593532, 0.29024322914610423}, {-0.31795928533397838, -0.11635600803086196}, {-0.081726155192579239, 0.093982603190834471}, {-0.38318434804522727, -0.25756667372500847}, {0.062392474350771859, -0.3223492408587682}, {0.18773684571086, 0.20803492023675085}, {0.15127004685271933, 0.11280525175997419}, {0.13973272502413975, -0.16266835148327136}, {-0.075161254622909096, 0.17716748541467661}, {0.094502031137447734, -0.1182806999943451}, {0.0036331133830320855, 0.084134379723359826}, {0.012740693603237154, 0.033450579076599485}, {0.049353134839408092, -0.033983623420325536}, {0.0086198390505332675, -0.18435413804215228}, {-0.30203963843413351, -0.14478164154625783}, {-0.078739450385972687, -0.072789274335408466}, {0.12772956695568013, -0.22456816597708379}, {-0.043966881695648115, -0.003600927356414394}, {0.12693397648749835, -0.49933272368147114}, {0.071760793859346861, -0.24215146649975602}, {0.29349959042381846, 0.22328907800919973}, {0.055002206584407708, -0.039679307877930475}, {-0.14914816514763801, 0.32171759939820094}, {0.46038397720832414, -0.092516158874357768}, {-0.22106044354092094, -0.25133706023354146}, {-0.063493487077273938, -0.28838418202997362}, {0.17996818679498863, 0.23888471381201351}, {-0.060581350342216865, -0.27473963345594732}, {0.22584530390383481, 0.12687376192484001}, {0.32550714249776652, -0.28682845853823297}, {-0.027577034788647245, -0.028104563317239716}, {0.060890682377176861, -0.19250355095636063}, {-0.42028331697326882, 0.013250122392631295}, {0.36507648950087435, -0.018694340005822031}, {0.049235044183658087, -0.19635658899867872}, {0.1362419157953573, 0.18496089677806116}, {-0.1595340887432119, 0.10578528430793491}, {0.36385207454911533, -0.2828394517365882}, {-0.32874471837720376, -0.03644922027773026}, {0.098738081641583056, 0.01123495597943174}, {-0.035895491105590004, -0.07560937243921996}, {-0.019020491694037252, 0.18067528972013988}, {-0.14719212948440205, -0.072025258174950771}, {-0.046625672923991696, -0.16040167459480642}, {-0.05358974970719977, -0.30125529924352124}, {-0.22382474935901606, 0.26292657346499987}, {-0.34341073035415937, 0.10824265269732383}};
// b is also input 1 of an unscaled run: `iterate` starts from x = 0, whose output is b, and step 0
// passes that on unchanged.
const cplx kB[8] = {{0.44072150542007937, -0.072554074877401925}, {-0.38328783466647948, -0.94886191964938404}, {-0.19905223040624542, -0.89514629299624549}, {1.3989312390298223, 0.0024290797559264766}, {0.17805318164167791, -2.1829309019370116}, {-1.0864362161142131, -1.3792638990886541}, {-1.1534148247933531, -0.55632486713276286}, {0.045604829020964043, -1.1759351524860648}};
// The weights differ from one another, so a norm that leaves them out leads to other iterates.
// They enter squared, as in `norm2` of the first test.
const double kC[8] = {1.342069159873247, 1.0180417313747312, 0.59362311024319536, 1.4615013040549347, 1.3580891806663953, 1.3843934931100701, 0.81997014777954236, 1.1173044050006982};
// Solution of x = b + A x. The map is linear in b, so multiplying b by a factor multiplies this
// solution by the same factor.
const cplx kFixedPoint[8] = {{0.095711750931377598, -0.21356853191286909}, {0.36026060956856554, -0.39266928141068841}, {-1.8646131571380242, -0.293821307469874}, {0.55748994230270232, 0.32599074234066272}, {-1.5800199277374305, -1.90003955911344}, {-0.53571943678557632, -3.3893022647342548}, {-4.3247147841447324, -0.4404552777155496}, {1.4552696925397992, -0.78938954677447926}};
const cplx kInput2[8] = {{-0.22770549963851705, -0.32496988747838174}, {-0.5693159357058305, -0.20792130264912234}, {-0.90611309731209844, -0.77596000179380786}, {-0.080663827296435731, -0.47599737060129654}, {-1.0945538341671932, -1.3492095549110106}, {-0.98314504639255829, -2.7116829985571322}, {-2.2127871283033276, -0.86597724666594034}, {1.2899023819025037, -0.28566147030929856}};
// Some components are still far from the fixed point, such as −1.08 against −1.58 in the real part
// of the fifth, so agreement here tests the update itself and not just convergence.
const cplx kInput5[8] = {{-0.080204145441194655, -0.34712334429083547}, {0.36557812543135404, -0.24793891789321609}, {-1.6772477212422197, -0.21989929744572698}, {0.65071701910213853, 0.096354318418390122}, {-1.0819180385937368, -1.9067353714963047}, {-0.67303321234978575, -2.9496904086163482}, {-3.9177702300624593, -0.51994699598239935}, {1.1714859484160518, -0.75555337454151528}};
// Single components are still off the fixed point by about 1e-5, far more than the 1e-11 allowed
// in the comparison, so this step also tells the right path from a merely convergent one.
const cplx kInput10[8] = {{0.095718335911825853, -0.21356061982301719}, {0.36027354140961698, -0.39268704408208249}, {-1.8645994629523575, -0.29383833068140236}, {0.5574916527739544, 0.3259837780059584}, {-1.580004050743431, -1.9000365468390137}, {-0.53571170298146598, -3.3892796319277343}, {-4.3247068739148027, -0.44046824785070759}, {1.4552683263664004, -0.78938364748745771}};
const cplx kInput16[8] = {{0.095711750931378112, -0.21356853191286912}, {0.36026060956856504, -0.3926692814106893}, {-1.8646131571380247, -0.29382130746987351}, {0.55748994230270221, 0.32599074234066333}, {-1.5800199277374314, -1.9000395591134402}, {-0.53571943678557621, -3.3893022647342557}, {-4.3247147841447333, -0.44045527771554793}, {1.4552696925398008, -0.78938954677448003}};

constexpr int N = 8;

// Returns bscale · b + A x. kA is stored by columns, so element (i, j) is at i + 8 j: row 1,
// column 2 is kA[17]. Swapping the indices would apply the transpose, which has another fixed
// point.
std::vector<cplx> linear_map(const std::vector<cplx>& x, double bscale = 1.0) {
    std::vector<cplx> y(N);
    for (int i = 0; i < N; ++i) {
        y[i] = bscale * kB[i];
        for (int j = 0; j < N; ++j) y[i] += kA[i + N * j] * x[j];
    }
    return y;
}

// Plain Euclidean norm, without the weights kC and not relative to the size of the vectors. `b`
// must point to at least N values.
double distance(const std::vector<cplx>& a, const cplx* b) {
    double s = 0.0;
    for (int i = 0; i < N; ++i) s += std::norm(a[i] - b[i]);
    return std::sqrt(s);
}

struct Iterates {
    std::vector<std::vector<cplx>> inputs;   // inputs[n]: input of step n (1-based)
    std::vector<std::vector<cplx>> outputs;  // outputs[n]: output of step n
};

// The loop of a response mixer: output of the current input, then a step.
Iterates iterate(ResponseBroyden& mix, int my, int iptb, const std::filesystem::path& file, int steps, double bscale = 1.0) {
    Iterates r;
    // Step `steps` still produces an input for the step after it, so the last index is steps + 1:
    // 16 steps fill inputs[1] to inputs[17]. Entry 0 of both lists stays empty.
    r.inputs.resize(static_cast<std::size_t>(steps + 2));
    r.outputs.resize(r.inputs.size());
    // Starting from zero makes the output of round 0 equal to bscale · b.
    std::vector<cplx> x(N, cplx{});
    const std::span<const double> c(kC, N);
    for (int it = 0; it <= steps; ++it) {
        const std::vector<cplx> y = linear_map(x, bscale);
        if (it >= 1) r.outputs[static_cast<std::size_t>(it)] = y;
        // `x` goes in as the input that produced `y` and comes out as the next input, so `y` has
        // to be computed and stored before this call. Round 0 only sets the starting input.
        mix.step(y, x, c, it, 1.0, my, iptb, file);
        r.inputs[static_cast<std::size_t>(it + 1)] = x;
    }
    return r;
}

// Hands out temporary history files and deletes them after each test. GoogleTest runs TearDown
// after a failed assertion as well, so a failing test does not leave its files behind.
class ResponseBroydenTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Removing a path that does not exist returns false without an exception, so a test may
        // delete its own file beforehand.
        for (const auto& f : files_) std::filesystem::remove(f);
    }
    std::filesystem::path file(const std::string& stem) {
        // The path is recorded before anything is written to it, so the clean-up covers a test
        // that ends early.
        files_.push_back(engine::testing::unique_temp_path(stem));
        return files_.back();
    }
    std::vector<std::filesystem::path> files_;
};

TEST_F(ResponseBroydenTest, FirstStepIsSimpleMixing) {
    ResponseBroyden mix(10);
    const auto f = file("broy1");
    std::vector<cplx> x1 = {1.0, {0.5, -0.2}, 3.0}, x(3), y = {{2.0, 1.0}, 0.0, {-1.0, 0.5}};
    const double c[3] = {1.0, 0.5, 2.0}, alpha = 0.3;
    // Step 0 takes its first argument as the starting input and copies it to `x` without mixing;
    // alpha plays no part yet, which is why the comparison is exact.
    mix.step(x1, x, c, 0, alpha, 2, 1, f);
    EXPECT_EQ(x, x1);
    // With no earlier differences to use, the step is x1 + alpha (y − x1). For the first element,
    // 1 + 0.3 (1 + i) = 1.3 + 0.3i; for the second, where y = 0, 0.7 · (0.5 − 0.2i) = 0.35 −
    // 0.14i.
    mix.step(y, x, c, 1, alpha, 2, 1, f);
    double norm2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(std::abs(x[i] - (x1[i] + alpha * (y[i] - x1[i]))), 1e-15);
        // The three terms are 1 · 2 = 2, 0.25 · 0.29 = 0.0725 and 4 · 16.25 = 65. Their sum
        // 67.0725 gives w[0] = 1/√67.0725 ≈ 0.1221, the inverse of the weighted residual norm.
        norm2 += c[i] * c[i] * std::norm(y[i] - x1[i]);
    }
    EXPECT_NEAR(mix.history(2, 1).w[0], 1.0 / std::sqrt(norm2), 1e-14);
    EXPECT_EQ(mix.history(2, 1).w[1], 1.0);
    // The arguments are the pair (2, 1), the step and the output's number. Step 1 keeps 0.7 of the
    // starting input and takes 0.3 of output 1.
    EXPECT_LT(std::abs(mix.output_coefficient(2, 1, 1, 1) - alpha), 1e-15);
    EXPECT_LT(std::abs(mix.start_coefficient(2, 1, 1) - (1.0 - alpha)), 1e-15);
}

TEST_F(ResponseBroydenTest, LinearMapFollowsTheTranscriptionToItsFixedPoint) {
    ResponseBroyden mix(20);
    const Iterates r = iterate(mix, 2, 1, file("broy2"), 16);
    const cplx* want[] = {kInput2, kInput5, kInput10};
    const int at[] = {2, 5, 10};
    for (int k = 0; k < 3; ++k) EXPECT_LT(distance(r.inputs[at[k]], want[k]), 1e-11) << "step " << at[k];
    // The range goes on to 17, the input made by the last step. By then the residuals are close to
    // rounding, and the further steps must not drift away from the solution.
    for (int n = 12; n <= 17; ++n) EXPECT_LT(distance(r.inputs[n], kFixedPoint), 1e-10) << "step " << n;
    EXPECT_LT(distance(r.inputs[16], kInput16), 1e-10);
}

// The coefficients of every step compose its new input from the first input
// and the outputs of the history, and add up to 1.
TEST_F(ResponseBroydenTest, CoefficientsReplayEveryStep) {
    ResponseBroyden mix(20);
    const auto f = file("broy3");
    std::vector<cplx> x(N, cplx{});
    const std::span<const double> c(kC, N);
    std::vector<std::vector<cplx>> outputs(12);
    std::vector<cplx> first;
    for (int it = 0; it <= 10; ++it) {
        const std::vector<cplx> y = linear_map(x);
        outputs[static_cast<std::size_t>(it)] = y;
        // alpha is 0.6 because 1 would make the start coefficient of step 1 equal to 1 − 1 = 0.
        // With 0.6 it is 0.4, so the share of the first input is really tested.
        mix.step(y, x, c, it, 0.6, -1, 2, f);
        // After round 0 `x` is the first input that the start coefficient refers to. No step has
        // been mixed yet, so there are no coefficients to check.
        if (it == 0) {
            first = x;
            continue;
        }
        cplx total = mix.start_coefficient(-1, 2, it);
        std::vector<cplx> composed(N);
        // `total` holds only the start coefficient at this point. This line must come before the
        // loop below, which adds the output coefficients to it.
        for (int i = 0; i < N; ++i) composed[i] = total * first[i];
        for (int j = 1; j <= it; ++j) {
            const cplx p = mix.output_coefficient(-1, 2, it, j);
            total += p;
            for (int i = 0; i < N; ++i) composed[i] += p * outputs[static_cast<std::size_t>(j)][i];
        }
        // A sum of 1 keeps the solution fixed: if the first input and all outputs were the same
        // vector, the step would return that vector.
        EXPECT_LT(std::abs(total - 1.0), 1e-10) << "step " << it;
        EXPECT_LT(distance(composed, x.data()), 1e-9) << "step " << it;
    }
}

// Pairs keep their own histories: interleaved steps of two pairs give what
// each gives alone.
TEST_F(ResponseBroydenTest, PairsKeepTheirOwnHistories) {
    ResponseBroyden solo_a(20), solo_b(20), both(20);
    const Iterates a = iterate(solo_a, 0, 1, file("broy4a"), 8);
    // Pair (1, 3) runs with −2 b, so its iterates differ from those of pair (0, 1), and a history
    // shared by mistake would change the results.
    const Iterates b = iterate(solo_b, 1, 3, file("broy4b"), 8, -2.0);
    const auto fa = file("broy4c"), fb = file("broy4d");
    std::vector<cplx> xa(N, cplx{}), xb(N, cplx{});
    const std::span<const double> c(kC, N);
    for (int it = 0; it <= 8; ++it) {
        const std::vector<cplx> ya = linear_map(xa), yb = linear_map(xb, -2.0);
        // alpha, the weights and the pair numbers must match those of the solo runs, and each pair
        // has its own file.
        both.step(ya, xa, c, it, 1.0, 0, 1, fa);
        both.step(yb, xb, c, it, 1.0, 1, 3, fb);
        // Exact equality is intended: the same operations on the same numbers give the same bits,
        // so the slightest influence of the other pair shows.
        EXPECT_EQ(xa, a.inputs[static_cast<std::size_t>(it + 1)]) << it;
        EXPECT_EQ(xb, b.inputs[static_cast<std::size_t>(it + 1)]) << it;
    }
}

TEST_F(ResponseBroydenTest, StepWithoutItsHistoryStopsNamingPairAndFile) {
    ResponseBroyden mix(10);
    const auto f = file("broy5");
    std::vector<cplx> x(N), y = linear_map(std::vector<cplx>(N));
    const std::span<const double> c(kC, N);
    // Step 0 succeeds and sets up the pair (1, 2). Deleting the file afterwards takes away what
    // step 1 needs, and the stop must name both the pair and the path.
    mix.step(y, x, c, 0, 1.0, 1, 2, f);
    std::filesystem::remove(f);
    const auto missing = engine::testing::run_until_stop([&] { mix.step(y, x, c, 1, 1.0, 1, 2, f); });
    EXPECT_TRUE(missing.stopped);
    EXPECT_NE(missing.printed.find("pair (1, 2)"), std::string::npos) << missing.printed;
    EXPECT_NE(missing.printed.find(f.string()), std::string::npos) << missing.printed;

    // Pair (0, 5) has had no step 0, so asking for step 2 must stop as well. Here just the pair is
    // looked for in the printed text.
    const auto unknown = engine::testing::run_until_stop([&] { mix.step(y, x, c, 2, 1.0, 0, 5, f); });
    EXPECT_TRUE(unknown.stopped);
    EXPECT_NE(unknown.printed.find("(0, 5)"), std::string::npos) << unknown.printed;
}

}  // namespace
}  // namespace lrt_scf
