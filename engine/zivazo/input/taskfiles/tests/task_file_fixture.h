#pragma once
// A task file written into a temporary path for one test, with the first
// lines the band workbench writes.

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "taskfiles/task_shared.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace taskfiles::testing {

class TaskFileTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path); }
    const std::string& write(const std::string& body, const std::string& kind = "GRFFILE") {
        std::ofstream(path) << "<FILE=" << kind << ",INPUT=MODERN,TRACE=TRUE>\n" << std::string(59, '*') << "\n" << body;
        return path;
    }
    std::string path = engine::testing::unique_temp_path("taskfile").string();
    TaskReadContext ctx = [] {
        TaskReadContext c;
        c.ndiv = {12, 12, 12};
        c.ndiw = {12, 12, 12};
        c.window = 0.5;
        return c;
    }();
    // The shared values as the storage step starts them.
    TaskShared shared = [this] {
        TaskShared s;
        s.ndiv = ctx.ndiv;
        s.ndiw = ctx.ndiw;
        s.ndivdir = 10;
        return s;
    }();
};

inline void expect_vec(const Vec3& v, const Vec3& e, const std::string& what, double tol = 1e-12) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], e[i], tol) << what << " component " << i;
}

// The stop message and the lines printed before it, for searching.
template <class Work>
std::string stop_text(Work&& work) {
    const auto r = engine::testing::run_until_stop(work);
    if (!r.stopped) return "(no stop)";
    return r.message + "\n" + r.printed;
}

}  // namespace taskfiles::testing
