#include "density/density_file.h"
#include "density/data_groups.h"
#include "density/known_density.h"

#include "engine/k_point_threads.h"
#include "kernels/list_directed.h"
#include "known_texts.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <fstream>
#include <utility>
#include <span>
#include <string>
#include <vector>

namespace density {
namespace {

// One list-directed statement: values separated by blanks, a few per line.
// The whole file is built in one string: no stream, no temporary per value.
class Statement {
public:
    explicit Statement(std::string& out, int per_line = 4) : out_(out), per_line_(per_line) {}
    ~Statement() { out_ += '\n'; }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void real(double v) {
        separate();
        kernels::append_list_directed_real(out_, v);
    }
    void integer(long long v) {
        separate();
        out_ += kernels::list_directed_int(v);
    }
    void complex(cplx v) {
        separate();
        kernels::append_list_directed_complex(out_, v);
    }
    void word(const char* text) {
        separate();
        out_ += text;
    }
    template <class C>
    void reals(const C& v) {
        reals(std::span<const double>(v.data(), v.size()));
    }
    // A long list (the plane waves' vectors) is formatted side by side in
    // pieces of whole lines, joined in order: each piece is the text the
    // values give one by one, so the statement is the same.
    void reals(std::span<const double> v) {
        std::size_t i = 0;
        for (; i < v.size() && left_ != 0; ++i) real(v[i]);
        const std::size_t rest = v.size() - i;
        const auto per = static_cast<std::size_t>(per_line_);
        const std::size_t piece = kPieceLines * per;
        if (rest <= piece) {
            for (; i < v.size(); ++i) real(v[i]);
            return;
        }
        const int count = static_cast<int>((rest + piece - 1) / piece);
        std::vector<std::string> text(static_cast<std::size_t>(count));
        const bool opens = first_;  // the list's first value opens the statement
        engine::parallel_tasks(count, engine::threads_for_work(kRealWork * static_cast<double>(rest), count), [&](int p, int) {
            const std::size_t from = piece * static_cast<std::size_t>(p), to = std::min(rest, from + piece);
            std::string& t = text[static_cast<std::size_t>(p)];
            t.reserve(28 * (to - from) + to / per - from / per + 1);
            for (std::size_t k = from; k < to; ++k) {
                if (k % per == 0 && !(k == 0 && opens)) t += '\n';
                t += ' ';
                kernels::append_list_directed_real(t, v[i + k]);
            }
        });
        for (std::string& t : text) {
            out_ += t;
            std::string().swap(t);
        }
        first_ = false;
        left_ = static_cast<int>(rest % per == 0 ? 0 : per - rest % per);
    }
    template <class C>
    void integers(const C& v) {
        for (int x : v) integer(x);
    }

private:
    void separate() {
        if (left_ == 0) {
            if (!first_) out_ += '\n';
            first_ = false;
            left_ = per_line_;
        }
        --left_;
        out_ += ' ';
    }

    // Lines a piece of a long list, and the work of formatting one value,
    // in complex products.
    static constexpr std::size_t kPieceLines = 1024;
    static constexpr double kRealWork = 32.0;

    std::string& out_;
    int per_line_;
    int left_ = 0;  // values still to come on the current line
    bool first_ = true;
};

// The records of complex values two a line, which hold nearly all of a
// file's text, are formatted side by side in pieces of whole lines and
// joined in file order: each piece is the text a Statement gives those
// values, so the file is the same.
class ComplexRecords {
public:
    // A record: an optional statement with one integer, then the values.
    void add(std::span<const cplx> values, const int* label = nullptr) {
        records_.push_back({values, label != nullptr, label ? *label : 0});
        const std::size_t r = records_.size() - 1;
        for (std::size_t first = 0; first < values.size() || first == 0; first += kPieceValues) {
            pieces_.push_back({r, first, std::min(values.size(), first + kPieceValues)});
            if (values.empty()) break;
        }
    }
    void append_to(std::string& out) const {
        std::vector<std::string> text(pieces_.size());
        const int count = static_cast<int>(pieces_.size());
        double values = 0.0;
        for (const Record& r : records_) values += static_cast<double>(r.values.size());
        engine::parallel_tasks(count, engine::threads_for_work(kValueWork * values, count), [&](int i, int) {
            const Piece& p = pieces_[static_cast<std::size_t>(i)];
            const Record& r = records_[p.record];
            std::string& t = text[static_cast<std::size_t>(i)];
            t.reserve(56 * (p.end - p.first) + 32);
            if (p.first == 0 && r.labelled) {
                t += ' ';
                t += kernels::list_directed_int(r.label);
                t += '\n';
            }
            for (std::size_t k = p.first; k < p.end; ++k) {
                if (k % 2 == 0 && k > 0) t += '\n';
                t += ' ';
                kernels::append_list_directed_complex(t, r.values[k]);
            }
            if (p.end == r.values.size()) t += '\n';
        });
        for (std::string& t : text) {
            out += t;
            std::string().swap(t);
        }
    }

private:
    // Values a piece (an even number: pieces start a line), and the work
    // of formatting one value, in complex products.
    static constexpr std::size_t kPieceValues = 4096;
    static constexpr double kValueWork = 64.0;
    struct Record {
        std::span<const cplx> values;
        bool labelled;
        int label;
    };
    struct Piece {
        std::size_t record, first, end;
    };
    std::vector<Record> records_;
    std::vector<Piece> pieces_;
};

std::string label_item(const char* key, const char* label) {
    return std::string(" ") + key + "= auto" + std::string(16, ' ') + label;
}

}  // namespace

std::size_t DensityFileContent::mt_record(int j, int o, int k, int h) const {
    std::size_t before = 0;
    for (int a = 0; a < j; ++a) before += static_cast<std::size_t>(nlmat[static_cast<std::size_t>(a)]);
    const auto per = static_cast<std::size_t>(nlmat[static_cast<std::size_t>(j)]);
    return static_cast<std::size_t>(norbs * nspin) * before +
           per * static_cast<std::size_t>(o * nspin + k) + static_cast<std::size_t>(h);
}

namespace {

template <typename T>
std::size_t nested_bytes(const std::vector<std::vector<T>>& v) {
    std::size_t b = 0;
    for (const auto& x : v) b += sizeof(T) * x.size();
    return b;
}

}  // namespace

std::size_t content_bytes(const DensityFileContent& c) {
    return nested_bytes(c.rho_mt) + nested_bytes(c.core) + nested_bytes(c.vsph) + nested_bytes(c.r) +
           nested_bytes(c.harmonics) + nested_bytes(c.c1) + nested_bytes(c.c2) +
           sizeof(double) * (c.gplw.size() + c.tau.size() + c.tau0.size());
}

std::string density_file_text(const DensityFileContent& c) { return data_file_text(c, DataFileKind::density); }

std::string data_file_text(const DensityFileContent& c, DataFileKind kind, DensityLayout layout) {
    const bool pot = kind == DataFileKind::potential;
    std::string out;
    // Room for the sphere and interstitial records, about 54 characters a
    // complex value: one allocation instead of a chain of doublings.
    std::size_t values = 0;
    for (const auto& v : c.rho_mt) values += v.size();
    for (const auto& v : c.c1) values += v.size();
    for (const auto& v : c.c2) values += v.size();
    out.reserve(4096 + 56 * values);
    if (pot) {
        out += " <FILE=POTFILE,INPUT=MODERN>\n";
    } else if (layout == DensityLayout::older) {
        out += " <FILE=SCFFILE,INPUT=MODERN>\n";
    } else {
        out += " <FILE=SCFFILE,INPUT=MODERN,VERSION=2>\n" + std::string(52, '*') + "\n";
        out += " <SECTION=CTRL>" + std::string(17, ' ') + "! CONTROL PARAMETERS:\n";
        out += label_item("SchemeMTS", "! Supercell Mapping Scheme for MTS      ") + "\n";
        out += label_item("SchemeINT", "! Supercell Mapping Scheme for INT      ") + "\n";
        out += label_item("SchemeMAG", "! Mapping for Magnetization/B-Fields    ") + "\n";
        out += label_item("SchemeROT", "! Mapping to Rotate Magnetic Moments    ") + "\n";
        out += " <SECTION=DATA>" + std::string(15, ' ') + "! DENSITY DATA:\n";
    }
    { Statement s(out); s.integers(std::array<int, 4>{c.natom, c.nsort, c.nspin, c.norbs}); }
    { Statement s(out, 10); s.integers(c.is); }
    {
        Statement s(out);
        s.reals(c.a);
        s.reals(c.b);
        s.real(c.par0);
        s.real(c.btoa);
        s.real(c.ctoa);
        s.reals(c.strain);
        s.reals(c.strain_inv);
        s.reals(c.tau0);
        s.reals(c.tau);
        s.reals(c.znuc);
        s.reals(c.smt);
        s.reals(c.axmag);
    }
    {
        Statement s(out, 10);
        s.integers(c.nrad);
        s.integers(c.nlmat);
        s.integers(c.lmaxv);
    }
    { Statement s(out); for (const auto& r : c.r) s.reals(r); }
    {
        ComplexRecords sphere;
        for (int j = 0; j < c.natom; ++j)
            for (int o = 0; o < c.norbs; ++o)
                for (int k = 0; k < c.nspin; ++k)
                    for (int h = 0; h < c.nlmat[static_cast<std::size_t>(j)]; ++h)
                        sphere.add(c.rho_mt[c.mt_record(j, o, k, h)],
                                   &c.harmonics[static_cast<std::size_t>(j)][static_cast<std::size_t>(h)]);
        sphere.append_to(out);
    }
    for (int sort = 0; sort < c.nsort; ++sort)
        for (int k = 0; k < c.nspin; ++k) {
            const auto idx = static_cast<std::size_t>(sort * c.nspin + k);
            { Statement s(out); s.reals(c.core[idx]); }
            // The potential file keeps the place of the second spherical array empty.
            if (pot) out += '\n';
            else { Statement s(out); s.reals(c.vsph[idx]); }
        }
    // The interstitial block repeats the lattice, in its own order.
    {
        Statement s(out);
        s.reals(c.a);
        s.reals(c.b);
        s.real(c.btoa);
        s.real(c.ctoa);
        s.real(c.par0);
        s.reals(c.strain);
        s.reals(c.strain_inv);
        s.integer(c.nplw);
        s.integers(c.nfft);
        s.reals(c.tau0);
        s.reals(c.tau);
    }
    if (c.nplw < 0) {
        out += '\n';
        for (int i = 0; i < c.norbs * c.nspin; ++i) out += "\n\n";
    } else {
        { Statement s(out); s.reals(c.gplw); }
        ComplexRecords waves;
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.norbs * c.nspin); ++i) {
            waves.add(c.c1[i]);
            waves.add(c.c2[i]);
        }
        waves.append_to(out);
    }
    {
        Statement s(out, 10);
        s.integer(c.nkap);
        s.integers(c.lmaxt);
        s.integers(c.lmaxb);
    }
    {
        Statement s(out);
        s.reals(c.enu);
        s.reals(c.dnu);
        s.integers(c.mnu);
        s.integers(c.mqn);
    }
    {
        Statement s(out);
        s.real(c.chem);
        s.word(c.rho_is_scf ? "T" : "F");
        if (c.converged >= 0 && layout == DensityLayout::version2) s.word(c.converged == 1 ? "T" : "F");
    }
    return out;
}

void write_density_file(const std::string& path, const DensityFileContent& c, DensityLayout layout) {
    write_density_file(std::span<const std::string>(&path, 1), c, layout);
}

void write_density_file(std::span<const std::string> paths, const DensityFileContent& c, DensityLayout layout) {
    if (paths.empty()) return;
    std::optional<DensityFileContent> back = read_back_form(c, DataFileKind::density);
    // The stored density read back and written out unchanged (the run's
    // first density file from the one it has just made) has its text kept.
    if (back) {
        const auto kept = known_text(DataFileKind::density, *back);
        // (in the layout asked for: the first line tells them apart)
        if (kept && (kept->substr(0, kept->find('\n')).find("VERSION=2") != std::string::npos) ==
                        (layout == DensityLayout::version2)) {
            for (const std::string& path : paths) platform::replace_file_atomically(path, *kept, platform::Flush::deferred);
            return;
        }
    }
    std::string text = data_file_text(c, DataFileKind::density, layout);
    for (const std::string& path : paths) platform::replace_file_atomically(path, text, platform::Flush::deferred);
    // The run's first read of its density file finds this text.
    keep_written_back(DataFileKind::density, std::move(text), std::move(back));
}

void mark_density_converged(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string text = whole_stream_text(in);
    in.close();
    if (text.substr(0, text.find('\n')).find("VERSION=2") == std::string::npos) return;
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    const std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    // The record: the Fermi energy, the self-consistency flag, and the
    // convergence flag when the writer knew it.
    std::vector<std::pair<std::size_t, std::size_t>> items;
    for (std::size_t i = from; i < end;) {
        const std::size_t b = text.find_first_not_of(" ,\t", i);
        if (b == std::string::npos || b >= end) break;
        std::size_t e = text.find_first_of(" ,\t", b);
        if (e == std::string::npos || e > end) e = end;
        items.emplace_back(b, e);
        i = e;
    }
    if (items.size() == 2)
        text.insert(end, " T");
    else if (items.size() == 3)
        text.replace(items[2].first, items[2].second - items[2].first, "T");
    else
        return;
    platform::replace_file_atomically(path, text, platform::Flush::deferred);
}

std::shared_ptr<const DensityFileContent> known_density_content(const std::string& text) {
    return known_content(DataFileKind::density, text);
}

}  // namespace density
