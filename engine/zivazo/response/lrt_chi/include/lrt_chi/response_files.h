#pragma once
// The call convention of the response scratch-file handlers (DROFILES,
// DSVFILES, DPSFILES, DPVFILES): one template, each handler a layout.
//
// Action: 'R' read the named groups, 'W' replace the named groups and keep
// the others (the file is read for them first), 'I' set the handler's
// arrays of the file to zero and write it, 'D' delete the file, ' ' no file
// work.  Part: 'A' every group, or one group letter.  Storage: 'A' takes the
// arrays before the action, 'D' gives them back after it (not after 'D').
// Every write goes through a temporary file renamed over the old one; the
// response loop rewrites the same files several times per iteration, so
// their disk flush waits for the run's orderly stop (a file deleted before
// it is never flushed).
// A read, clear or write of a handler whose arrays were never taken stops.
//
// A layout provides:
//   std::string routine() const;                     // "DROFILES"
//   std::filesystem::path name(int unit) const;      // the file of a unit
//   std::string groups(int unit) const;              // its groups, "DTG" or "D"
//   void allocate(); void release();
//   void zero(int unit, char part);                  // the arrays 'I' clears
//   void read(RecordReader&, int unit, const std::string& wanted);  // header checks, named groups
//   void write(RecordWriter&, int unit);             // the whole file from the arrays
//   bool write_reads_first() const;                  // false: a write puts out the arrays whole

#include "lrt_chi/record_stream.h"

#include "engine/run_stop.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace lrt_chi {

template <class Layout>
class ResponseFileHandler {
public:
    explicit ResponseFileHandler(Layout layout) : layout_(std::move(layout)) {}
    Layout& layout() { return layout_; }
    const Layout& layout() const { return layout_; }

    void call(int unit, char action, char part = 'A', char storage = ' ') {
        if (storage == 'A') layout_.allocate();
        // A layout that can tell has its arrays before any action reads,
        // clears or writes them: without them the action would run off
        // empty arrays.
        if constexpr (requires(const Layout& l) { l.allocated(); })
            if (action != 'D' && action != ' ' && !layout_.allocated())
                engine::TERMINATE("<" + layout_.routine() + ">: the arrays of " + layout_.name(unit).string() +
                                  " were not taken (storage 'A') before the call.");
        switch (action) {
            case 'D': {
                std::error_code ec;
                std::filesystem::remove(layout_.name(unit), ec);
                return;  // storage is not looked at after a delete
            }
            case 'R': read(unit, named(unit, part)); break;
            case 'W': {
                if (layout_.write_reads_first()) read(unit, others(unit, part));
                write(unit);
                break;
            }
            case 'I':
                layout_.zero(unit, part);
                write(unit);
                break;
            default: break;
        }
        if (storage == 'D') layout_.release();
    }

private:
    std::string named(int unit, char part) const {
        const std::string all = layout_.groups(unit);
        if (part == 'A') return all;
        return all.find(part) == std::string::npos ? std::string() : std::string(1, part);
    }
    std::string others(int unit, char part) const {
        std::string out;
        for (char g : layout_.groups(unit))
            if (part != 'A' && g != part) out += g;
        return out;
    }
    void read(int unit, const std::string& wanted) {
        const std::filesystem::path name = layout_.name(unit);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(name, ec))
            engine::TERMINATE("<" + layout_.routine() + ">: FILE " + name.string() + " MUST EXIST!");
        RecordReader in(name, layout_.routine());
        layout_.read(in, unit, wanted);
    }
    void write(int unit) {
        RecordWriter out;
        layout_.write(out, unit);
        out.save_flushed_later(layout_.name(unit));
    }

    Layout layout_;
};

}  // namespace lrt_chi
