// The images along the high-symmetry lines divide each line by IMGFILE's
// ndivdir: a line without divisions is refused, naming the key, before any
// file is written (a zero would give path coordinates that are no numbers).

#include "dmft/image_file.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dmft {
namespace {

TEST(ImageFile, LinesWithoutDivisionsAreRefused) {
    bandmode::BandTaskSettings task;
    task.kgrid = bandmode::KGRID_DIRS;
    task.dirs.push_back({{0.0, 0.0, 0.0}, {0.5, 0.0, 0.0}, 'G', 'X'});
    task.image.poldata = 0;
    task.image.mapdata = 1;
    const bands::WriterStructure structure;
    const std::vector<std::complex<double>> zfrq{{0.0, 0.01}};
    for (int ndivdir : {0, -2}) {
        SCOPED_TRACE(ndivdir);
        task.ndivdir = ndivdir;
        ImageInputs in;
        in.task = &task;
        in.structure = &structure;
        in.file = engine::testing::unique_temp_path("image-file");
        in.zfrq = zfrq;
        in.kpoints = {{0.0, 0.0, 0.0}};
        in.energy = [](int, int, int) { return std::complex<double>(0.0, -0.01); };
        const auto r = engine::testing::run_until_stop([&] { VUR_SETIMG(in); });
        ASSERT_TRUE(r.stopped);
        EXPECT_NE(r.printed.find("IMGFILE: ndivdir = " + std::to_string(ndivdir)), std::string::npos) << r.printed;
        EXPECT_FALSE(std::filesystem::exists(in.file));
    }
}

}  // namespace
}  // namespace dmft
