/*
 * Ends a response file with a short tagged record of how many iterations were completed, and lets
 * a restart refuse a file whose count is below one. The writer appends the record to a stream
 * already open; the reader walks the whole file record by record and knows the mark first by its
 * size, then by its tag.
 */
#include "lrt_chi/completion_mark.h"

#include "engine/run_stop.h"

namespace lrt_chi {

namespace {

// "LRTITERS" read as a little-endian 8-byte word.
constexpr std::uint64_t kTag = 0x5352455449545254ull;
constexpr std::uint64_t kMarkBytes = sizeof(std::uint64_t) + sizeof(std::int32_t);

}  // namespace

void write_completion_mark(RecordWriter& out, std::int32_t completed) {
    out.begin();
    out.put<std::uint64_t>(kTag);
    out.put<std::int32_t>(completed);
    out.end();
}

int read_completion_mark(const std::filesystem::path& path, const std::string& routine) {
    RecordReader in(path, routine);
    int mark = -1;
    for (std::uint64_t n = in.peek(); n != 0; n = in.peek()) {
        if (n != kMarkBytes) {
            in.skip("record");
            continue;
        }
        in.begin("completion mark");
        const auto tag = in.get<std::uint64_t>();
        const auto count = in.get<std::int32_t>();
        in.end();
        // The last record of mark size, 8 + 4 = 12 bytes, decides: one with another tag sets the
        // result back to -1, even after a valid mark.
        mark = tag == kTag ? count : -1;
    }
    return mark;
}

void require_completed_iteration(const std::filesystem::path& path, const std::string& kind, const std::string& routine) {
    const int mark = read_completion_mark(path, routine);
    // A mark of 0 is refused just as a missing one (-1) is; the message tells the two apart.
    if (mark >= 1) return;
    engine::stop_in(routine, {kind + " " + path.string() + " holds no completed response iteration" +
                                  (mark < 0 ? " (it carries no mark of one)" : "") + ":",
                              "the run that wrote it stopped before its first density update ended, and a start",
                              "from it would give wrong results.  Delete the response files of this q-point and",
                              "run fstart again."},
                    "<" + routine + ">:: " + kind + " HOLDS NO COMPLETED ITERATION");
}

}  // namespace lrt_chi
