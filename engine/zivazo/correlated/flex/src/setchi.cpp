/*
 * Prepares a run of the FLEX step: reports its frequency grids, names its files, clears earlier
 * scratch files and, for the file task, drives the reading and rewriting of the per-q records.
 * SETCHI is the entry and calls the other functions here in turn. The actual file work is left to
 * the callbacks in FileSetupSteps, so file_setup_run decides only which of them run and in what
 * order.
 */
#include "flex/setchi.h"

#include "engine/output_file.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"


namespace flex {

// Each mesh count is used as the index of the last point, so every mesh must hold count + 1
// values; a sum mesh of one point prints the same value twice.
std::vector<std::string> grid_lines(const IhiSettings& s) {
    const auto line = [](const char* label, const char* count, int n, const char* first, double w0, const char* last,
                         double w1) {
        return std::string(" ") + label + count + kernels::format_I(n, 7) + " " + first + kernels::format_E(w0, 14, 7) +
               " " + last + kernels::format_E(w1, 14, 7);
    };
    const auto top = [](const std::vector<double>& v, int n) { return v[static_cast<std::size_t>(n)]; };
    return {line(" Susceptibility grid : ", "NomgChi=", s.NOMGCHI, " ; WminChi=", s.chi.omega[0], " ; WmaxChi=",
                 top(s.chi.omega, s.NOMGCHI)),
            line(" Self-Energy    grid : ", "NomgFlx=", s.NOMGFLX, " ; WminFlx=", s.flx.omega[0], " ; WmaxFlx=",
                 top(s.flx.omega, s.NOMGFLX)),
            line(" Integration    grid : ", "NomgWgt=", s.NOMGSUM, " ; WminWgt=", s.OMGSUM[0], " ; WmaxWgt=",
                 top(s.OMGSUM, s.NOMGSUM))};
}

// All n + 1 points get the same weight, the range divided by n + 1, so that the weights add up to
// the range. Five points from -2 to 2 get 4 / 5 = 0.8 each, not the spacing of 1.
RealAxisMesh dmft_mesh(const IhiSettings& s) {
    RealAxisMesh m;
    const int n = s.NOMGFLX;
    m.points.assign(s.flx.omega.begin(), s.flx.omega.begin() + n + 1);
    const double h = (m.points.back() - m.points.front()) / (n + 1);
    m.weights.assign(m.points.size(), h);
    return m;
}

void file_setup_run(const FlexTask& t, const IhiSettings& ihi, const FileSetupSteps& st) {
    if (t.TASK_CODE != TASK_FILES) return;
    const bool rotation = ihi.OUTHARM != ihi.INPHARM || ihi.OUTSYS != ihi.INPSYS;
    const std::pair<int, RecordKind> kinds[] = {
        {t.ICHI, RecordKind::chi0}, {t.ISPF, RecordKind::spfl}, {t.IINT, RecordKind::wint}, {t.IHII, RecordKind::chii}};
    // Within one q all chi records are read before any is written. Flag 2 means read, and such
    // records are written back only under a rotation; flag 1 means write.
    for (int q = t.IQMIN; q <= t.IQMAX; ++q) {
        for (const auto& [flag, kind] : kinds)
            if (flag == 2) st.read_chi(kind, q);
        if (rotation) {
            for (const auto& [flag, kind] : kinds)
                if (flag == 2) st.write_chi(kind, q);
            if (t.IJEY == 2) {
                st.read_jey("jnot", q);
                st.read_jey("jmat", q);
            }
            if (t.IJHI == 2) st.read_jey("jchi", q);
        }
        if (t.IHII == 1) st.write_chi(RecordKind::chii, q);
        if (t.IINT == 1) st.write_chi(RecordKind::wint, q);
        if (t.IJHI == 1) st.write_jey("jchi", q);
    }
    if (t.ILAM == 1) st.spflams();
    // Deletion has its own loop after spflams, so the records of every q still exist when that
    // step runs.
    for (int q = t.IQMIN; q <= t.IQMAX; ++q) st.delete_records(q);
    st.write_ihi();
}

SetchiResult SETCHI(const FlexTask& task, const IhiSettings& ihi, int NQPNT, int NKIRR, const std::string& scratch_dir,
                    const std::string& project, const FileSetupSteps& steps) {
    SetchiResult r;
    r.mesh = dmft_mesh(ihi);
    for (const std::string& l : grid_lines(ihi)) engine::write_line(l);
    // The range is checked before the name tables are built from the same q numbers.
    check_q_range(task, NQPNT, NKIRR);
    r.names = q_file_names(task, ihi, NQPNT, NKIRR);
    r.scratch = scratch_name_table(scratch_dir, project, task, NQPNT, NKIRR);
    for (const std::string& name : r.scratch.names) engine::delete_earlier_file(name, "SETCHI", 1);
    // The tables callback may be left unset. It receives r once the names are filled in, ahead of
    // the first read or write.
    if (task.TASK_CODE == TASK_FILES && steps.tables) steps.tables(r);
    file_setup_run(task, ihi, steps);
    return r;
}

}  // namespace flex
