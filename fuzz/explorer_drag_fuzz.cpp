// The explorer's drag data as CExplorerTree::DraggedItem reads them back
// from a drop: the process id and the address of the dragged item, in text.
// Data of another process, a malformed field, or an address the tree does
// not hold (an item deleted meanwhile) must give no item; an item is handed
// on only when the tree still holds it.  The first input byte chooses what
// precedes the rest of the input: nothing, this process's id and a blank,
// or the id and the address of a held item (the second byte picks it) or of
// a deleted one, so that the fuzzer reaches the lookup past the id check
// (a deleted item's memory may since hold another item of the tree, which
// is then rightly handed on).
// The tree lives in a window, so a QApplication (offscreen) is made once.
// The seeds (written into SORVANE_FUZZ_SEEDS when that is set) are the
// data of a held item and of a deleted one.
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/tree_handles.h"

#include <QApplication>
#include <QMimeData>
#include <QTreeWidgetItem>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Explorer {
    glemmar::CExplorerFrame frame;
    glemmar::CExplorerTree tree{&frame};
    std::vector<glemmar::HTREEITEM> held;
    quintptr deleted = 0;

    Explorer() {
        for (const char* root : {"Trevik", "Nalbora", "Variables"}) {
            const glemmar::HTREEITEM item = tree.InsertItem(QString::fromLatin1(root), -1, -1);
            held.push_back(item);
            for (const char* child : {"Data Table 01", "Plot Page 01"})
                held.push_back(tree.InsertItem(QString::fromLatin1(child), -1, -1, item));
        }
        const glemmar::HTREEITEM gone = tree.InsertItem(QStringLiteral("Bands 01"), -1, -1);
        deleted = reinterpret_cast<quintptr>(glemmar::ToItem(gone));
        tree.DeleteItem(gone);
    }

    bool holds(glemmar::HTREEITEM item) const {
        for (glemmar::HTREEITEM h : held)
            if (h == item) return true;
        return false;
    }
};

Explorer& explorer() {
    static Explorer e;
    return e;
}

QByteArray pid_field() { return QByteArray::number(QCoreApplication::applicationPid()) + ' '; }

QByteArray address_field(quintptr address) { return QByteArray::number(address, 16); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication application(*argc, *argv);
    Explorer& e = explorer();
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        const std::filesystem::path folder(seeds);
        std::ofstream(folder / "held_item", std::ios::binary) << '\x02' << '\x01';
        std::ofstream(folder / "deleted_item", std::ios::binary) << '\x03';
        std::ofstream(folder / "other_process", std::ios::binary) << '\x00' << "1 " << std::hex
                                                                << reinterpret_cast<quintptr>(glemmar::ToItem(e.held[0]));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Explorer& e = explorer();
    const std::uint8_t mode = size > 0 ? data[0] % 4 : 0;
    std::size_t at = size > 0 ? 1 : 0;
    QByteArray payload;
    glemmar::HTREEITEM chosen = nullptr;
    if (mode == 1) payload = pid_field();
    if (mode == 2) {
        const std::size_t pick = at < size ? data[at++] % e.held.size() : 0;
        chosen = e.held[pick];
        payload = pid_field() + address_field(reinterpret_cast<quintptr>(glemmar::ToItem(chosen)));
    }
    if (mode == 3) payload = pid_field() + address_field(e.deleted);
    const bool bare = at == size;
    payload.append(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(size - at));

    QMimeData mime;
    mime.setData(QString::fromLatin1(glemmar::kExplorerItemFormat), payload);
    const glemmar::HTREEITEM found = e.tree.DraggedItem(&mime);
    // Whatever the data, the reader hands on nothing or an item the tree holds.
    if (found != nullptr && !e.holds(found)) std::abort();
    // The data a drag of a held item writes bring that item back.
    if (mode == 2 && bare && found != chosen) std::abort();
    // Without the format, nothing.
    QMimeData other;
    other.setData(QStringLiteral("text/plain"), payload);
    if (e.tree.DraggedItem(&other) != nullptr || e.tree.DraggedItem(nullptr) != nullptr) std::abort();
    return 0;
}
