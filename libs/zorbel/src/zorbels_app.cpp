// The function table of the module and the two table exports.
#include "zorbels_app.h"

#include "zorbels_exports.h"

namespace {

// Holds only pointers to literals, so the constexpr table is ready before any constructor runs;
// the_app reads it while the module is being loaded.
struct Row {
    const char* title;
    // Decimal text that must agree with the count the entry expects: "8" for SphWig matches the 8
    // that HeadSphWig checks.
    const char* nargs;
    // The name in parentheses must be spelled exactly like the exported function, because entries
    // are found by name.
    const char* exec;
    const char* comment;
};

// The texts are what the user sees and what stored projects refer to.
constexpr Row table_rows[CZorbelsApp::function_count] = {
    {"SphBes", "2", "Zorbels.dll(HeadSphBes)", "Spherical Bessel function, j(l,x), x > 0"},
    {"SphNeu", "2", "Zorbels.dll(HeadSphNeu)", "Spherical Neunman function, n(l,x), x > 0"},
    {"SphHan", "2", "Zorbels.dll(HeadSphHan)", "Spherical Hankel function, n(l,x), x > 0"},
    {"SphYlm", "5", "Zorbels.dll(HeadSphYlm)", "Spherical Harmonic, |Y(l,m,x,y,z)|, absolute value"},
    {"CubYlm", "5", "Zorbels.dll(HeadCubYlm)", "Cubic Harmonic, Y(l,i,x,y,z)"},
    {"SphWig", "8", "Zorbels.dll(HeadSphWig)", "Wigner matrix, U(l,m'm,x,y,z,angle,inv)"},
    {"CubWig", "8", "Zorbels.dll(HeadCubWig)", "Wigner matrix, U(l,i'i,x,y,z,angle,inv)"},
};

// Constructed when the module is loaded.
CZorbelsApp the_app;

}  // namespace

CZorbelsApp::CZorbelsApp() { InitInstance(); }

void CZorbelsApp::InitInstance() {
    for (int k = 0; k < function_count; ++k) {
        titles[k] = table_rows[k].title;
        nargs[k] = table_rows[k].nargs;
        execs[k] = table_rows[k].exec;
        comments[k] = table_rows[k].comment;
    }
}

CZorbelsApp& theZorbelsApp() { return the_app; }

int GetZorbelInfo() { return CZorbelsApp::function_count; }

// Copies the rows into the caller's arrays, each of which needs at least GetZorbelInfo() elements;
// no size is passed, so none can be checked here. Row 1, "SphBes", lands at index 0.
void GetZorbelData(std::string* titles, std::string* nargs, std::string* execs, std::string* comments) {
    const CZorbelsApp& app = theZorbelsApp();
    for (int k = 0; k < CZorbelsApp::function_count; ++k) {
        titles[k] = app.titles[k];
        nargs[k] = app.nargs[k];
        execs[k] = app.execs[k];
        comments[k] = app.comments[k];
    }
}
