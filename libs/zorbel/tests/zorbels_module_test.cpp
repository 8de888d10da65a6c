// Loads the built Zorbels module the way the frame does: by file, the table
// through GetZorbelInfo/GetZorbelData, each entry by the name in its execute
// string.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zorbel/zorbels_abi.h"

namespace {

constexpr double pi = 3.141592653589793;

class ZorbelsModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves the module's undefined functions at once, so a missing dependency
        // fails here with the text of dlerror() and not in the middle of a later call.
        handle_ = dlopen(SORVANE_STAGE_DIR "/lib/sorvane/Zorbels.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }

    // On Linux a null handle makes dlsym search the whole program. The check keeps a failed load
    // from finding a function of that name elsewhere.
    static void* symbol(const std::string& name) { return handle_ ? dlsym(handle_, name.c_str()) : nullptr; }

    // The entry named inside the parentheses of an execute string.
    static zorbel::ZorbelEntryFn* entry_of(const std::string& exec) {
        // "Zorbels.dll(HeadSphBes)" has its parentheses at 11 and 22, so the name is the 10
        // characters from 12 on.
        const auto open = exec.find('('), close = exec.find(')');
        // With a ")" before the "(", the unsigned length below would wrap to a huge number and
        // substr would return the rest of the text.
        if (open == std::string::npos || close == std::string::npos || close < open) return nullptr;
        return reinterpret_cast<zorbel::ZorbelEntryFn*>(symbol(exec.substr(open + 1, close - open - 1)));
    }

    static inline void* handle_ = nullptr;
};

}  // namespace

TEST_F(ZorbelsModule, TableFillsElementsZeroToSixInRowOrder) {
    auto* info = reinterpret_cast<zorbel::GetZorbelInfoFn*>(symbol(zorbel::info_symbol));
    auto* data = reinterpret_cast<zorbel::GetZorbelDataFn*>(symbol(zorbel::data_symbol));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(data, nullptr);
    // The data function receives four bare pointers and no length, so the count must be known
    // first. ASSERT stops the test here, since a table of more than eight rows would write past
    // the vectors.
    ASSERT_EQ(info(), 7);

    // One element more than asked for: it must stay untouched.
    std::vector<std::string> titles(8, "~"), nargs(8, "~"), execs(8, "~"), comments(8, "~");
    data(titles.data(), nargs.data(), execs.data(), comments.data());
    EXPECT_EQ(info(), 7);
    EXPECT_EQ(titles, (std::vector<std::string>{"SphBes", "SphNeu", "SphHan", "SphYlm", "CubYlm", "SphWig", "CubWig", "~"}));
    EXPECT_EQ(nargs, (std::vector<std::string>{"2", "2", "2", "5", "5", "8", "8", "~"}));
    EXPECT_EQ(execs, (std::vector<std::string>{"Zorbels.dll(HeadSphBes)", "Zorbels.dll(HeadSphNeu)",
                                               "Zorbels.dll(HeadSphHan)", "Zorbels.dll(HeadSphYlm)",
                                               "Zorbels.dll(HeadCubYlm)", "Zorbels.dll(HeadSphWig)",
                                               "Zorbels.dll(HeadCubWig)", "~"}));
    // The texts are matched byte for byte, so a change of wording in the module needs the same
    // change here.
    EXPECT_EQ(comments, (std::vector<std::string>{
                            "Spherical Bessel function, j(l,x), x > 0",
                            "Spherical Neunman function, n(l,x), x > 0",
                            "Spherical Hankel function, n(l,x), x > 0",
                            "Spherical Harmonic, |Y(l,m,x,y,z)|, absolute value",
                            "Cubic Harmonic, Y(l,i,x,y,z)",
                            "Wigner matrix, U(l,m'm,x,y,z,angle,inv)",
                            "Wigner matrix, U(l,i'i,x,y,z,angle,inv)",
                            "~",
                        }));

    // Every execute string names an entry the module exports.
    for (int k = 0; k < 7; ++k) EXPECT_NE(entry_of(execs[k]), nullptr) << execs[k];
    // Nothing but the table functions and the entries is exported.
    EXPECT_EQ(symbol("_ZN7kernels11real_to_intEdRi"), nullptr);
}

// Each of the seven entries gets a successful call, a wrong argument count and arguments its
// routine refuses. Success returns the number of arguments and writes the result; failure returns
// 0 and writes the error text.
TEST_F(ZorbelsModule, EntriesEvaluateAndReportErrorsAsText) {
    struct Case {
        const char* exec;
        std::vector<double> args;
        int returned;
        double value;       // when returned != 0
        const char* error;  // when returned == 0
    };
    // The expected n(1,x) at x = 0.7, where 0.49 is x squared: about 2.4812. Both terms are
    // positive, the negative of the common textbook form.
    const double neumann_1 = std::cos(0.7) / 0.49 + std::sin(0.7) / 0.7;
    // Some rows pin less visible behaviour. An l of -0.4 must give sin(1)/1, the value for l = 0.
    // The points (0, 7, 0) and (2, 0, 0) show that the harmonics depend on direction and not on
    // length. Inversion turns the quarter-turn value 1 into -1 because l = 1 is odd.
    const Case cases[] = {
        {"Zorbels.dll(HeadSphBes)", {2, 0.5}, 2, 0.016371106607993413, ""},
        {"Zorbels.dll(HeadSphBes)", {2, 0.5, 1}, 0, 0, "Wrong # of arguments passed to Bessel"},
        {"Zorbels.dll(HeadSphBes)", {21, 0.5}, 0, 0, "Bessel routine returns error."},
        {"Zorbels.dll(HeadSphBes)", {-0.4, 1.0}, 2, std::sin(1.0), ""},
        {"Zorbels.dll(HeadSphBes)", {1, 12}, 2, std::sin(12.0) / 144 - std::cos(12.0) / 12, ""},
        {"Zorbels.dll(HeadSphNeu)", {1, 0.7}, 2, neumann_1, ""},
        {"Zorbels.dll(HeadSphNeu)", {0, 0}, 0, 0, "Bessel routine returns error."},
        {"Zorbels.dll(HeadSphNeu)", {0}, 0, 0, "Wrong # of arguments passed to Neunman"},
        {"Zorbels.dll(HeadSphHan)", {0, 0.7}, 2, std::exp(-0.7) / 0.7, ""},
        {"Zorbels.dll(HeadSphHan)", {1, -2}, 0, 0, "Hankel routine returns error."},
        {"Zorbels.dll(HeadSphHan)", {}, 0, 0, "Wrong # of arguments passed to Hankel"},
        {"Zorbels.dll(HeadSphYlm)", {1, -1, 0, 7, 0}, 5, std::sqrt(3 / (8 * pi)), ""},
        {"Zorbels.dll(HeadSphYlm)", {2, 3, 1, 0, 0}, 0, 0, "Spherical harmonics routine returns error."},
        {"Zorbels.dll(HeadSphYlm)", {2, 1, 1, 0}, 0, 0, "Wrong # of arguments passed to Spherical Harmonics"},
        {"Zorbels.dll(HeadCubYlm)", {1, 1, 2, 0, 0}, 5, 0.4886025119029199, ""},
        {"Zorbels.dll(HeadCubYlm)", {2, 6, 1, 0, 0}, 0, 0, "Cubic harmonics routine returns error."},
        {"Zorbels.dll(HeadCubYlm)", {2, 6, 1, 0, 0, 0}, 0, 0, "Wrong # of arguments passed to Cubic Harmonics"},
        {"Zorbels.dll(HeadSphWig)", {1, 0, 0, 0, 0, 1, 0.37, 0}, 8, 1.0, ""},
        {"Zorbels.dll(HeadSphWig)", {1, 0, 0, 0, 0}, 0, 0, "Wrong # of arguments passed to Wigner routine"},
        {"Zorbels.dll(HeadSphWig)", {0, 0, 0, 0, 0, 1, 0.37, 0}, 0, 0, "Wigner matrix routine returns error."},
        {"Zorbels.dll(HeadCubWig)", {1, 2, 1, 0, 0, 1, pi / 2, 0}, 8, 1.0, ""},
        {"Zorbels.dll(HeadCubWig)", {1, 2, 1, 0, 0, 1, pi / 2, 1}, 8, -1.0, ""},  // with inversion
        {"Zorbels.dll(HeadCubWig)", {4, 1, 1, 0, 0, 1, 0.5, 0}, 0, 0, "Wigner matrix routine returns error."},
        {"Zorbels.dll(HeadCubWig)", {1, 2, 1, 0, 0, 1, 0.5, 0, 0}, 0, 0,
         "Wrong # of arguments passed to Wigner routine"},
    };
    for (const auto& c : cases) {
        auto* entry = entry_of(c.exec);
        ASSERT_NE(entry, nullptr) << c.exec;
        // Both outputs start from values that no row expects, so a write to the wrong one is
        // noticed: a success must leave the text alone, a failure the number.
        double result = -99.0;
        std::string error = "untouched";
        // The Hankel row without arguments passes a count of 0 with a pointer that may be null, so
        // the entry has to test the count before it reads.
        const int returned = entry(c.args.data(), static_cast<int>(c.args.size()), &result, &error);
        EXPECT_EQ(returned, c.returned) << c.exec << " with " << c.args.size() << " arguments";
        if (c.returned != 0) {
            // The tolerance is absolute. Near the largest expected value, about 2.48, neighbouring
            // doubles lie 4.4e-16 apart, which leaves room for two such steps.
            EXPECT_NEAR(result, c.value, 1e-15) << c.exec;
            EXPECT_EQ(error, "untouched");
        } else {
            EXPECT_EQ(error, c.error) << c.exec;
            EXPECT_EQ(result, -99.0) << c.exec;
        }
    }
}
