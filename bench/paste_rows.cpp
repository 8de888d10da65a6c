// Large tables as a user makes them: 10^4 and 10^5 rows of tab-separated
// text pasted from the system clipboard into the Variables table and into
// the band workbench's atoms table, and a project block of that many
// variables loaded into a fresh Variables table, and that table closed.
// Seconds per step, each until the window has painted the result, by the
// wall clock and by the processor.  Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/bench/paste_rows
#include "frame/variables_window.h"
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"
#include "platform/archive.h"
#include "setup/setup_model.h"
#include "setup/widgets/table_views.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Processor seconds of this thread: on a busy machine the wall clock also
// counts the time other programs had the processor.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Seconds of a step with the repaint that follows it, by the wall clock and
// by the processor.
struct Spent {
    double wall = 0.0;
    double processor = 0.0;
};

Spent seconds(const std::function<void()>& step) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const double start_processor = thread_seconds();
    step();
    QApplication::processEvents();
    return {std::chrono::duration<double>(clock::now() - start).count(), thread_seconds() - start_processor};
}

void report(const char* what, int rows, const Spent& spent) {
    std::printf("%-34s %8d %10.3f %10.3f\n", what, rows, spent.wall, spent.processor);
}

std::string variable_rows(int rows) {
    std::string text;
    for (int r = 0; r < rows; ++r)
        text += "v" + std::to_string(r) + "\t" + std::to_string(r) + ".5\t0\t" + std::to_string(2 * r + 1) + "\trow " +
                std::to_string(r) + "\n";
    return text;
}

std::string atom_rows(int rows) {
    static const char* const elements[] = {"Fe", "Co", "Ni", "Cu"};
    std::string text;
    for (int r = 0; r < rows; ++r)
        text += std::string(elements[r % 4]) + "\t" + std::to_string(26 + r % 4) + "\t" + std::to_string(r) +
                ",0,0\t" + std::to_string(r % 4 + 1) + "\t2.1\topt\n";
    return text;
}

// Pastes the clipboard at the first cell the way Ctrl+V does there.
void paste_at_top(CTableView* view, CTableCtrl* table) {
    const platform::CRect cell = table->GetCellRect(table->ColumnAtPosition(1), 0);
    QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, QPoint(cell.left + 4, cell.top + 4));
    QTest::keyClick(view->Grid()->Editor(), Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A row count on the command line runs that size alone; "variables" or
    // "atoms" after it runs one table alone.
    std::vector<int> sizes{10'000, 100'000};
    if (argc > 1) sizes = {std::atoi(argv[1])};
    const std::string only = argc > 2 ? argv[2] : "";
    std::printf("%-34s %8s %10s %10s\n", "step", "rows", "wall s", "cpu s");
    for (const int rows : sizes) {
        glemmar::CExplorerFrame frame;
        glemmar::CExplorerTree tree(&frame);
        const glemmar::HTREEITEM root = tree.InsertItem("Variables", -1, -1);
        frame.show();
        std::vector<std::uint8_t> block;
        if (only.empty() || only == "variables") {
            CVariablesDlg dialog(nullptr, &tree);
            dialog.CreateTableWindow(root, fenwic::CCharArr(1, 5, 0, 0), 0);
            dialog.show();
            QApplication::processEvents();
            QApplication::clipboard()->setText(QString::fromStdString(variable_rows(rows)));
            const Spent paste = seconds([&] { paste_at_top(dialog.View(), dialog.Table()); });
            report("paste into Variables", dialog.Table()->EntryCount(), paste);
            platform::Archive out = platform::Archive::storing();
            dialog.View()->StoreTable(out);
            block = out.bytes();
        }
        if (only.empty() || only == "variables") {
            CVariablesDlg dialog(nullptr, &tree);
            dialog.CreateTableWindow(root, fenwic::CCharArr(1, 5, 0, 0), 0);
            dialog.show();
            QApplication::processEvents();
            const Spent load = seconds([&] {
                platform::Archive in = platform::Archive::loading(block);
                dialog.View()->LoadTable(in);
            });
            report("load the Variables block", dialog.Table()->EntryCount(), load);
            const Spent close = seconds([&] { dialog.DestroyTableWindow(); });
            report("close the Variables table", rows, close);
        }
        if (only.empty() || only == "atoms") {
            nalbora::setup::SetupModel setup;
            std::unique_ptr<nalbora::setup::ItemTableView> view(nalbora::setup::MakeAtomsTableView(setup.atoms));
            QTreeWidget atoms_tree;
            view->attachTree(new QTreeWidgetItem(&atoms_tree, QStringList{"Atoms"}));
            view->resize(700, 500);
            view->show();
            QApplication::processEvents();
            QApplication::clipboard()->setText(QString::fromStdString(atom_rows(rows)));
            const Spent paste = seconds([&] { paste_at_top(view.get(), &view->grid()); });
            report("paste into the atoms table", setup.atoms.count(), paste);
        }
    }
    return 0;
}
