// The control part of a task file (frame, k-point and weight-file
// sections) as the fat-band reader takes it.
#include "fuzz_support.h"
#include "taskfiles/task_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.fat", data, size);
    fuzzing::run_reader([&] {
        taskfiles::TaskReadContext ctx;
        ctx.ndiv = {8, 8, 8};
        ctx.ndiw = {8, 8, 8};
        taskfiles::TaskShared shared;
        taskfiles::GET_GETFAT(path, ctx, shared);
    });
    return 0;
}
