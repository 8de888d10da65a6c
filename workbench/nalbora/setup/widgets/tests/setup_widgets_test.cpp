// The set-up edited through its widgets: atoms and sorts in the atoms grid
// and the atom sheet, correlated states in the correlations bar's grid,
// band directions in the point table, the property sheets of atoms and
// states; then the files written from it.

#include "grid_helpers.h"
#include "setup_fixture.h"

#include "setup/engine_files.h"
#include "setup/hub_words.h"
#include "setup/table_archive.h"
#include "setup/widgets/atom_sheet.h"
#include "setup/widgets/atom_state_pages.h"
#include "setup/widgets/impurity_page.h"
#include "setup/widgets/table_views.h"
#include "setup/widgets/setup_bars.h"
#include "setup/widgets/state_sheets.h"
#include "setup/widgets/table_window_view.h"
#include "setup/widgets/tbands_ctrl.h"

#include "frame/table_ctrl.h"
#include "frame/table_view.h"
#include "glemmar/atom_state_list.h"
#include "glemmar/bar_button.h"
#include "glemmar/explorer_frame.h"
#include "glemmar/explorer_tree.h"
#include "platform/prompt.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace nalbora::setup::test {
namespace {

// The explorer menu's action of that text.
QAction* menu_action(QMenu& menu, const QString& text) {
    // The text has to match exactly, ampersand included, so "Delete" does not find "&Delete". The
    // first match wins. Callers use the result without a null check, so the caption must be in the
    // menu.
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

// clear() alone reaches only textChanged listeners; the key clicks that follow raise textEdited as
// real typing does. An empty text therefore produces no textEdited at all.
void retype(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Common starting point of the tests: a lattice constant and unit translations, no atoms and no
// states. Numbers are held as text, as typed, so expressions such as "1/2" can stand in the same
// fields.
SetupModel lattice() {
    SetupModel s;
    s.name = "feco";
    s.atoms_bar.lattice_a = "5.42";
    s.structure.translations = {Text3{"1", "0", "0"}, Text3{"0", "1", "0"}, Text3{"0", "0", "1"}};
    return s;
}

// Follows one edit through its places: grid cell, set-up, explorer item and written file. The
// set-up and the tree are declared before the view, so the view that refers to them is destroyed
// first.
TEST(SetupWidgets, AtomsAndSortsEditedInTheGridReachTheFiles) {
    SetupModel s = lattice();
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{"Atoms"});
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));
    view->attachTree(root);
    const QStringList rows[] = {{"Fe", "26", "0,0,0", "1", "2.4", ""},
                                {"Co", "27", "1/2,1/2,1/2", "2", "", ""},
                                {"Ni", "28", "1/2,0,0", "3", "", ""}};
    // Nothing adds the atoms beforehand: typing into the row below the last one creates the next
    // atom, which is why three are counted afterwards.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) type_cell(view.get(), r, c, rows[r][c]);
    ASSERT_EQ(s.atoms.count(), 3);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(1)->text(0), "Co");
    // A field's child index is one less than its column in the grid, because column 0, the name,
    // is the parent item's own text. Child 1 is thus column 2, the position.
    EXPECT_EQ(root->child(1)->child(1)->text(0), "1/2,1/2,1/2");
    root->child(1)->child(1)->setText(0, "1/2, 1/2, 0");  // renamed in the explorer
    EXPECT_EQ(cell(view.get(), 1, 2), "1/2, 1/2, 0");
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::position], "1/2, 1/2, 0");

    // Deleting the middle atom's row keeps Ni, which moves up and becomes sort 2.
    select_row(view.get(), 1);
    QTest::keyClick(view->Grid(), Qt::Key_Delete);
    EXPECT_EQ(cell(view.get(), 1, 0), "Ni");
    EXPECT_EQ(root->childCount(), 2);
    // Typed so that the sort pointers are 1 and 2 whatever the deletion left in the cell; the
    // file's nSort = 2 and iS(:) = 1 2 follow from these two values.
    type_cell(view.get(), 1, 3, "2");
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    // While this scope lives, questions and messages go to the scripted prompt instead of a dialog
    // that would wait for a user. It must exist before the action is triggered, and is destroyed
    // before the prompt it was given.
    platform::ScopedPrompt scope(prompt);
    menu_action(*view->treeMenu(root), "&Properties...")->trigger();
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"2 atoms(s) defined."});
    // The cell menu's "P&roperties..." on a selected row opens that atom's sheet.
    int opened = -1;
    // The handler gets the atom's index counted from 0. Starting from -1 tells "not called" apart
    // from a call for the first atom. The lambda keeps a reference to the local, so it may not run
    // after the test ends.
    view->setPropertiesHandler([&](int item) { opened = item; });
    select_row(view.get(), 1);
    EXPECT_TRUE(view->grid().IsCellMenuEntryEnabled(ID_TABLE_PROPERTIES));
    view->grid().OnCommand(ID_TABLE_PROPERTIES);
    EXPECT_EQ(opened, 1);

    TempDir dir;
    ASSERT_TRUE(WriteIniFile(s, dir / "a.ini").ok);
    ASSERT_TRUE(WriteStrFile(s, dir / "a.str").ok);
    const std::string ini = read_text(dir / "a.ini");
    // The sort list has one pointer for each atom in row order: Fe points to 1 and Ni to 2. Co's
    // row is gone, so neither the atom count nor the sort count includes it.
    EXPECT_NE(ini.find(" nAtom = 2\n nSort = 2\n iS(:) = 1 2\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find(" Name = Ni\n Znuc = 28\n"), std::string::npos);
    EXPECT_NE(ini.find(" Smts = 2.4\n"), std::string::npos);
    // The positions are written as typed, one line per atom in row order. Ni's line follows Fe's
    // directly, which also shows that the position renamed in the explorer went away with its
    // atom.
    EXPECT_NE(read_text(dir / "a.str").find("<SECTION=BASS>\n0,0,0\n1/2,0,0\n"), std::string::npos);
}

TEST(SetupWidgets, ExplorerMenusAndImagesOfTheItems) {
    SetupModel s = lattice();
    // The atoms are there before the tree is attached, so attachTree() has to build items for
    // existing atoms, whereas in the test above they appear one by one while typing.
    fill_atoms(s, {{"Fe", "26", "0,0,0", "1", "", ""}, {"Co", "27", "1/2,1/2,1/2", "2", "", ""},
                   {"Ni", "28", "1/2,0,0", "3", "", ""}});
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{"Atoms"});
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));
    view->attachTree(root);
    EXPECT_FALSE(root->child(0)->icon(0).isNull());
    EXPECT_FALSE(root->child(0)->child(4)->icon(0).isNull());
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok, platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);

    auto menu = view->treeMenu(root);
    ASSERT_TRUE(menu);
    // Disabled entries get a suffix, so one list comparison checks the captions, their order and
    // their enabling. At the root only adding and the count are offered.
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(texts, (QStringList{"&Add Atom", "&Select (off)", "&Rename (off)", "&Delete (off)", "&Properties..."}));
    menu_action(*menu, "&Properties...")->trigger();

    // A field item: its caption, and Delete empties the cell.
    menu = view->treeMenu(root->child(1)->child(1));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu_action(*menu, "&Select")->isEnabled());
    menu_action(*menu, "&Properties...")->trigger();
    menu_action(*menu, "&Delete")->trigger();
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::position], "");
    EXPECT_EQ(cell(view.get(), 1, 2), "");
    // Two answers were scripted and two texts recorded, the count and the caption. Delete adds
    // none, so it empties the cell without asking.
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"3 atoms(s) defined.", "Basis position"}));

    // An item: Properties opens its sheet; Delete moves the ones below up.
    int opened = -1;
    view->setPropertiesHandler([&](int item) { opened = item; });
    menu = view->treeMenu(root->child(1));
    menu_action(*menu, "&Properties...")->trigger();
    EXPECT_EQ(opened, 1);
    menu_action(*menu, "&Delete")->trigger();
    // The children are fetched from the root again after the deletion, since a pointer to the
    // deleted atom's item would be stale. Ni was child 2 and is now child 1, with its own field
    // items.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(1)->text(0), "Ni");
    EXPECT_EQ(root->child(1)->child(1)->text(0), "1/2,0,0");

    QTreeWidget other;
    // An item that does not belong to the attached root gets no menu, so a caller has to test the
    // result before showing it.
    EXPECT_FALSE(view->treeMenu(new QTreeWidgetItem(&other)));

    // Selecting in the explorer: the count, an item's sheet, a field's caption.
    platform::ScriptedPrompt selected({platform::PromptAnswer::ok, platform::PromptAnswer::ok});
    // From here this prompt takes the messages, with a text list of its own that starts empty. The
    // texts recorded earlier are therefore not part of the comparison below.
    platform::ScopedPrompt selected_scope(selected);
    view->SelectTreeItem(root);
    view->SelectTreeItem(root->child(1));
    EXPECT_EQ(opened, 1);
    view->SelectTreeItem(root->child(0)->child(2));
    // Selecting an item of another tree is ignored without a message; the recorded list ends with
    // the caption of the field selected before it.
    view->SelectTreeItem(new QTreeWidgetItem(&other));
    EXPECT_EQ(selected.texts(), (std::vector<std::string>{"2 atoms(s) defined.", "Sort Pointer"}));
}

// With a glemmar explorer passed along, attachTree() registers its images there under names, where
// they can be looked up. The tests above attach to a plain tree widget.
TEST(SetupWidgets, ExplorerImagesAreRegisteredByName) {
    SetupModel s = lattice();
    // One state must exist before the tree is attached: the lookups below expect the item's image
    // and the field images to be registered already.
    s.correlations.states.add_item();
    glemmar::CExplorerFrame frame;
    glemmar::CExplorerTree explorer(&frame);
    const glemmar::HTREEITEM node = explorer.InsertItem("Correlations", -1, -1);
    std::unique_ptr<ItemTableView> view(MakeCStatesTableView(s.correlations.states));
    view->attachTree(glemmar::ToItem(node), &explorer);
    const int item_image = explorer.GetBitmap("NLB_ICON_TBAS_TORB");
    ASSERT_GE(item_image, 0);
    for (const char* name : {"NLB_ICON_TBAS_AXIS", "NLB_ICON_TBAS_ANGL", "NLB_ICON_TBAS_INVS",
                             "NLB_ICON_TBAS_TURN", "NLB_ICON_TBAS_OPTS"})
        EXPECT_GE(explorer.GetBitmap(name), 0) << name;
    EXPECT_FALSE(glemmar::ToItem(node)->child(0)->icon(0).isNull());
    // A second item reuses the images.
    const int images = explorer.GetImageCount();
    s.correlations.states.add_item();
    EXPECT_EQ(glemmar::ToItem(node)->childCount(), 2);
    EXPECT_EQ(explorer.GetImageCount(), images);
    auto menu = view->treeMenu(glemmar::ToItem(node)->child(0)->child(3));
    ASSERT_TRUE(menu);
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    menu_action(*menu, "&Properties...")->trigger();
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Rotate to new coordinates"});
}

// The set-up's table and the suite's grid must read each other's archive blocks. The test stores
// with one and loads with the other, then goes the opposite way.
TEST(SetupWidgets, ItemTableBlocksAreThoseOfTheSuitesGrid) {
    SetupModel s = lattice();
    fill_atoms(s, {{"Fe", "26", "0,0,0", "1", "2.4", ""}, {"Co", "27", "1/2,1/2,1/2", "2", "", ""}});
    platform::Archive out = platform::Archive::storing();
    StoreItemTable(out, s.atoms, kAtomsColumns);
    CTableBuffer shared;
    CTableCtrl grid(nullptr, nullptr, &shared);
    platform::Archive in = platform::Archive::loading(out.bytes());
    grid.Load(in);
    ASSERT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.lastRow(), s.atoms.row_count() - 1);
    // This grid takes the column first, counted from 1, then the row, counted from 0: (3, 1) is
    // the position of the second atom. The cell() helper takes the row first and counts columns
    // from 0, so there the same cell is (1, 2).
    EXPECT_EQ(grid.GetCellText(3, 1), "1/2,1/2,1/2");
    EXPECT_EQ(grid.GetCellText(5, 0), "2.4");

    // And back: a grid's block loads into the set-up's table.
    grid.SetCellText(1, 2, "Ni");
    platform::Archive again = platform::Archive::storing();
    grid.Store(again);
    platform::Archive from_grid = platform::Archive::loading(again.bytes());
    LoadItemTable(from_grid, s.atoms);
    // Three, not five: loading replaces the two atoms already in the table instead of adding to
    // them.
    ASSERT_EQ(s.atoms.count(), 3);
    EXPECT_EQ(s.atoms.editor(2).label, "Ni");
    EXPECT_EQ(s.atoms.editor(0).fields[atom_field::sphere], "2.4");
}

// The sheet works on the set-up only through Apply(), and a page counts as changed only by the
// user's action, not by being shown. An unknown word thus survives a visit, but is replaced by
// what the page shows once a change is stored.
TEST(SetupWidgets, AtomSheetWritesOnlyWhatTheUserChanged) {
    SetupModel s = lattice();
    fill_atoms(s, {{"Fe", "26", "0,0,0", "1", "", ""}});
    s.atoms.editor(0).fields[atom_field::scalar_rel] = "lsco";  // not a scalar-terms word
    std::unique_ptr<ItemTableView> view(MakeAtomsTableView(s.atoms));

    auto sheet = MakeAtomPropertySheet(s.atoms, 0, kAtomicDir);
    // Both pages are activated so that they have filled their controls. The Apply() that follows
    // would show it if filling a control were taken for an edit.
    ASSERT_TRUE(sheet->SetActivePage(1));
    ASSERT_TRUE(sheet->SetActivePage(0));
    ASSERT_TRUE(sheet->Apply());  // visited, unchanged: nothing written
    EXPECT_EQ(s.atoms.editor(0).fields[atom_field::scalar_rel], "lsco");
    EXPECT_EQ(s.atoms.editor(0).fields[atom_field::mag_default], "");

    auto* general = static_cast<AtomGeneralPage*>(sheet->GetPage(0));
    retype(general->title, "Fe1");
    retype(general->position, "1/4,1/4,1/4");
    auto* magnetic = static_cast<AtomMagneticPage*>(sheet->GetPage(1));
    // This has to come before typing the splitting, because the click is what enables that field.
    magnetic->internal_default->click();
    EXPECT_TRUE(magnetic->splitting->isEnabled());
    retype(magnetic->splitting, "-0.3");
    // Setting the index from code does not emit activated(), which Qt reserves for a choice by the
    // user. The tests therefore set the index first and then emit the signal with the same number.
    magnetic->how_to_switch->setCurrentIndex(2);
    emit magnetic->how_to_switch->activated(2);
    ASSERT_TRUE(sheet->Apply());

    const ItemEditor& e = s.atoms.editor(0);
    EXPECT_EQ(e.label, "Fe1");
    EXPECT_EQ(e.fields[atom_field::scalar_rel], "auto");  // the page showed "Automatic"
    // The grid was never typed into here. It shows the new name and position because Apply()
    // changes the set-up's table and the view follows that table.
    EXPECT_EQ(cell(view.get(), 0, 0), "Fe1");
    EXPECT_EQ(cell(view.get(), 0, 2), "1/4,1/4,1/4");
    TempDir dir;
    ASSERT_TRUE(WriteIniFile(s, dir / "a.ini").ok);
    const std::string ini = read_text(dir / "a.ini");
    EXPECT_NE(ini.find(" Name = Fe1\n"), std::string::npos);
    // The third entry of the list, index 2, is written as the word kickup, right after the typed
    // splitting.
    EXPECT_NE(ini.find(" Split = -0.3\n Ispl = kickup\n"), std::string::npos) << ini;
}

// Builds a correlated state and a path of band points through their grids, compares the written
// sections, and finally reads the .hub file back into a second set-up.
TEST(SetupWidgets, CorrelatedStatesAndDirectionsEditedInTheirTables) {
    SetupModel s = lattice();
    fill_atoms(s, {{"Fe", "26", "0,0,0", "1", "", ""}});
    CHubbardsBar bar(s);
    bar.scheme->setCurrentIndex(2);
    emit bar.scheme->activated(2);
    bar.states->add_action->trigger();
    // A new state starts with this placeholder label, whose atom number 0 stands for no atom; the
    // cell must be retyped before the state means anything.
    EXPECT_EQ(cell(bar.states, 0, 0), "El@0::0s");
    type_cell(bar.states, 0, 0, "Fe@1::3d");
    type_cell(bar.states, 0, 4, "global");
    // One cell holds all Slater integrals, separated by commas. The file gives each its own line:
    // 4.0 becomes F0, 0.9 becomes F2 and 0.6 becomes F4.
    type_cell(bar.states, 0, 5, "4.0,0.9,0.6");
    BZoneTableView points(s.band_points);
    const QStringList k[] = {{"G", "0,0,0"}, {"X", "0,1,0"}, {"M", "1/2,1/2,0"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) type_cell(&points, r, c, k[r][c]);

    TempDir dir;
    ASSERT_TRUE(WriteHubFile(s, dir / "a.hub").ok);
    const std::string hub = read_text(dir / "a.hub");
    EXPECT_NE(hub.find(" Scheme = LDA+U\n"), std::string::npos);
    // The input system keeps the defaults of a new state and is written with axis, angle and
    // inversion. The output system is global and goes out as a single line without them.
    EXPECT_NE(hub.find("<SECTION=CORR>\n cState = Fe@1::3d\n InpSys = local\n InpAxis = 0,0,1\n InpAngle = 0*pi\n"
                       " InpInv = n\n OutSys = global\n F0 = 4.0\n F2 = 0.9\n F4 = 0.6\n"),
              std::string::npos)
        << hub;
    ASSERT_TRUE(WriteStrFile(s, dir / "a.str").ok);
    // Directions join neighbouring rows, so n points give n - 1 of them: G, X, M become G-X and
    // X-M, each with its two end points. The row order alone decides the path.
    EXPECT_NE(read_text(dir / "a.str").find("<SECTION=DIRS>\n 2\n G-X\n 0,0,0  ,  0,1,0\n X-M\n 0,1,0  ,  1/2,1/2,0\n"),
              std::string::npos);
    // Deleting the middle point's row keeps M: one direction G-M.
    select_row(&points, 1);
    QTest::keyClick(points.Grid(), Qt::Key_Delete);
    EXPECT_EQ(cell(&points, 1, 0), "M");
    ASSERT_TRUE(WriteStrFile(s, dir / "b.str").ok);
    EXPECT_NE(read_text(dir / "b.str").find("<SECTION=DIRS>\n 1\n G-M\n 0,0,0  ,  1/2,1/2,0\n"), std::string::npos);

    // Read back, the bar shows the file's scheme and states.
    SetupModel back = lattice();
    // The bar is built on the empty set-up and the file is read into the set-up afterwards, behind
    // the bar's back. refresh() is what brings the scheme's combo box up to date.
    CHubbardsBar shown(back);
    ASSERT_TRUE(ReadHubFile(back, dir / "a.hub").ok);
    shown.refresh();
    EXPECT_EQ(shown.scheme->currentIndex(), 2);
    EXPECT_EQ(cell(shown.states, 0, 0), "Fe@1::3d");
}

// LS coupling implies the spin-unrestricted treatment but not the reverse: ticking it ticks both,
// and unticking it leaves spin on.
TEST(SetupWidgets, AtomsBarKeepsSpinAndTemperatureInStep) {
    SetupModel s = lattice();
    CAtomsBar bar(s);
    bar.ls_coupled->click();
    EXPECT_TRUE(bar.spin_unrestricted->isChecked());
    EXPECT_TRUE(s.atoms_bar.spin_unrestricted && s.atoms_bar.ls_coupled);
    bar.ls_coupled->click();
    EXPECT_TRUE(s.atoms_bar.spin_unrestricted);
    EXPECT_FALSE(s.atoms_bar.ls_coupled);
    // The temperature is kept twice in the set-up, for the atoms bar and for DMFT. One edit must
    // reach both, or the two would disagree.
    retype(bar.temperature, "0.002");
    EXPECT_EQ(s.atoms_bar.temperature, "0.002");
    EXPECT_EQ(s.correlations.dmft.temp, "0.002");
    // setChecked() emits toggled() but not clicked(), so a bar wired only to clicked() would miss
    // this change. The set-up stores the opposite choice, hence the expected false.
    bar.basis_of_translations->setChecked(true);
    EXPECT_FALSE(s.atoms_bar.cartesian);
    // The first index is the vector and the second the component: [1][2] is the z component of the
    // second translation.
    retype(bar.translations[1][2], "1/2");
    EXPECT_EQ(s.structure.translations[1][2], "1/2");
}

// A small defaults file for iron. The lists have five entries, one per l from 0. It names one
// semicore state, while the test stores two in the set-up, so the row count tells which source a
// page used.
const char* const kIronDefaults =
    "! test defaults\n<section=sort>\nname = Fe\nzval = 8\nzsem = 0\nlmaxb = 2\n"
    "<subsection=semi>\nnsem = 1\nlsem = 1 ; esem = -4.0\n"
    "<subsection=lmto>\nmqn(:) = 4 4 3 4 5\nbas(:) = 1 1 1 0 0\nmnu(:) = 1 1 0 1 1\n"
    "enu(:) = -0.5 -0.3 0.2 0.5 1\ndnu(:) = -1 -2 -3 -4 -5\n"
    "<subsection=conf>\n1s 1 0 1 2.0 -500.0\n2s 2 0 1 2.0 -60.0\n";

TEST(SetupWidgets, BarControlsShowTheirLongTextInTheStatusBar) {
    SetupModel s = lattice();
    QMainWindow window;
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    auto* atoms = new CAtomsBar(s);
    auto* hoppings = new CHoppingsBar(s);
    auto* hubbards = new CHubbardsBar(s);
    // Adding the bars to the host's layout makes them children of the host, which the window owns;
    // nothing is deleted by hand. The set-up is declared before the window and so outlives the
    // bars that edit it.
    for (QWidget* bar : {static_cast<QWidget*>(atoms), static_cast<QWidget*>(hoppings), static_cast<QWidget*>(hubbards)})
        layout->addWidget(bar);
    window.setCentralWidget(host);
    QStatusBar* status = window.statusBar();
    struct Case {
        QWidget* control;
        const char* tooltip;
        const char* status;
    };
    const Case cases[] = {
        {atoms->find_group, "Find Group", "Press to find crystal group"},
        {atoms->ls_coupled, "Check for LS coupling", "Check for including spin-orbit coupling in the calcuation"},
        {atoms->temperature, "Temperature (Ry)", "Set temperature in Rydberg"},
        {hoppings->compute_irreducible, "Find Irreducible Hoppings", "Find irreducible hoppings from symmetry group."},
        {hubbards->settings, "Scheme Settings", "Select options for given scheme"},
        {hubbards->clear_all, "Clear all tables", "Clear content of all tables"},
    };
    for (const Case& c : cases) {
        // Names the control in a failure message, since all cases share the same expectations.
        SCOPED_TRACE(c.tooltip);
        EXPECT_EQ(c.control->toolTip(), c.tooltip);
        // Sent directly, so neither a mouse nor a visible window is needed. sendEvent() delivers
        // at once and does not take the event over, which is why it can live on the stack.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(c.control, &enter);
        EXPECT_EQ(status->currentMessage(), c.status);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c.control, &leave);
        EXPECT_EQ(status->currentMessage(), "");
    }
    // Controls without a long text leave the status bar alone.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(atoms->ctoa, &enter);
    EXPECT_EQ(status->currentMessage(), "");
}

// Where no own values are stored, the pages show those of the defaults file. Showing them must not
// store them; switching the defaults off and editing must store the page's values for that page
// alone.
TEST(AtomStatePages, DefaultsAreShownAndStoredOnlyWhenTheUserChangesThem) {
    TempDir atomic;
    write_text(atomic / "lmt.fe", kIronDefaults);
    SetupModel s = lattice();
    // The charge is not a whole number and must still lead to lmt.fe; 25.6 is nearer to 26, iron,
    // than to 25.
    fill_atoms(s, {{"Fe", "25.6", "0,0,0", "1", "", ""}});
    // The first number is the count, then follow pairs of l and energy: two states, l = 0 at -3.5
    // and l = 1 at -2.0.
    s.atoms.editor(0).fields[atom_field::semi_list] = "2 0 -3.5 1 -2.0";
    auto sheet = MakeAtomPropertySheet(s.atoms, 0, atomic.path());
    // A page loads its values when it is activated, so each one that is looked at below has to be
    // visited first.
    for (int page = 2; page <= 4; ++page) ASSERT_TRUE(sheet->SetActivePage(page));
    auto* valence = static_cast<AtomValencePage*>(sheet->GetPage(2));
    auto* semi = static_cast<AtomCorePage*>(sheet->GetPage(3));
    auto* deep = static_cast<AtomCorePage*>(sheet->GetPage(4));
    // The file says 8 and the page shows 8.0: the number is formatted, not copied as text.
    EXPECT_EQ(valence->electrons->text(), "8.0");
    // Index 2 is l = 2, the third entry of each list: 0.2 in enu(:), and 0 in mnu(:), which
    // selects the first choice below.
    EXPECT_EQ(valence->energy[2]->text(), "0.2");
    EXPECT_EQ(valence->where[2]->currentIndex(), 0);
    EXPECT_FALSE(valence->energy[0]->isEnabled());  // defaults in use
    EXPECT_EQ(valence->location->text(), QString::fromStdString(".../" + atomic.path().filename().string() + "/lmt.fe"));
    EXPECT_EQ(semi->states.count(), 2);  // the stored states, not the file's one
    EXPECT_EQ(semi->states.cell(1, 2), "-2.0");
    EXPECT_EQ(deep->states.count(), 2);
    // The table counts rows from 0 and columns from 1. Row 1 is the file's 2s line and column 6
    // its sixth word, -60.0.
    EXPECT_EQ(deep->states.cell(1, 6), "-60.0");
    ASSERT_TRUE(sheet->Apply());
    EXPECT_EQ(s.atoms.editor(0).fields[atom_field::val_default], "");  // nothing changed, nothing stored

    // The box starts ticked, so this click turns the defaults off and opens the fields; without it
    // the energy could not be typed.
    valence->use_defaults->click();
    EXPECT_TRUE(valence->energy[0]->isEnabled());
    retype(valence->energy[0], "-0.45");
    semi->use_defaults->click();
    // Rows 0 and 1 hold the stored states, so row 2 is the empty one and typing there adds a
    // state. The view counts columns from 0, unlike the table: 0 is l and 1 the energy.
    type_cell(semi->view, 2, 0, "2");
    type_cell(semi->view, 2, 1, "-1.0");
    ASSERT_TRUE(sheet->Apply());
    const ItemEditor& e = s.atoms.editor(0);
    EXPECT_EQ(e.fields[atom_field::val_default], "0");
    // Only the first four of the file's five entries are kept, l = 0 to 3: "4 4 3 4 5" becomes "4
    // 4 3 4". These come from the file although only an energy was typed.
    EXPECT_EQ(e.fields[atom_field::mqn], "4 4 3 4");
    EXPECT_EQ(e.fields[atom_field::mnu], "1 1 0 1");
    EXPECT_EQ(e.fields[atom_field::enu], "-0.45,-0.3,0.2,0.5");
    EXPECT_EQ(e.fields[atom_field::sem_default], "0");
    // The leading count has risen from 2 to 3 with the added pair "2 -1.0"; the older pairs keep
    // their order.
    EXPECT_EQ(e.fields[atom_field::semi_list], "3 0 -3.5 1 -2.0 2 -1.0");
    EXPECT_EQ(e.fields[atom_field::core_default], "");  // the deep-core page was not changed

    TempDir dir;
    ASSERT_TRUE(WriteIniFile(s, dir / "a.ini").ok);
    const std::string ini = read_text(dir / "a.ini");
    EXPECT_NE(ini.find(" ZVal = 8.0\n LmaxB = 2\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find(" Enu(:)= -0.45,-0.3,0.2,0.5\n"), std::string::npos);
    // The packed list is taken apart again: the count goes to nSem and each pair becomes a line of
    // its own.
    EXPECT_NE(ini.find(" nSem = 3\n lSem = 0; eSem = -3.5\n lSem = 1; eSem = -2.0\n lSem = 2; eSem = -1.0\n"),
              std::string::npos);
}

TEST(AtomStatePages, DeepCoreShowsTheLevelsOfTheGeneratedDefaults) {
    SetupModel s = lattice();
    fill_atoms(s, {{"Gd", "64", "0,0,0", "1", "", ""}});
    auto sheet = MakeAtomPropertySheet(s.atoms, 0, kAtomicDir);
    ASSERT_TRUE(sheet->SetActivePage(4));
    auto* deep = static_cast<AtomCorePage*>(sheet->GetPage(4));
    // The first pass checks what activating the page loaded, the second what the button loaded
    // over it. Rows must be replaced: adding to them would give 44 in the second pass.
    for (int press = 0; press < 2; ++press) {
        ASSERT_EQ(deep->states.count(), 22);  // one row per j level, the title line left out
        EXPECT_EQ(deep->states.cell(0, 1), "1s1/2");
        // Rows start at 0 in the order 1s1/2, 2s1/2, 2p1/2, 2p3/2, so row 3 is the first level
        // with j = 3/2.
        EXPECT_EQ(deep->states.cell(3, 4), "3/2");  // 2p3/2
        EXPECT_EQ(deep->states.cell(21, 5), "0.60000");
        for (int r = 0; r < 22; ++r) EXPECT_NE(deep->states.cell(r, 1), "read error") << r;
        deep->load_defaults->click();
    }
}

TEST(AtomStatePages, MissingDefaultsAreReported) {
    TempDir atomic;
    SetupModel s = lattice();
    // The two atoms fail at different steps. The charge "x" is not a number and is reported before
    // a file is sought; 26 is fine, but the directory is empty.
    fill_atoms(s, {{"Fe", "x", "0,0,0", "1", "", ""}, {"Fe", "26", "0,0,0", "1", "", ""}});
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok, platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    auto bad_charge = MakeAtomPropertySheet(s.atoms, 0, atomic.path());
    // The message comes while the page is being activated, yet the activation itself succeeds: the
    // page opens even without defaults.
    ASSERT_TRUE(bad_charge->SetActivePage(2));
    auto no_file = MakeAtomPropertySheet(s.atoms, 1, atomic.path());
    ASSERT_TRUE(no_file->SetActivePage(3));
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Nuclear charge not recognized.",
                                                         "File " + (atomic / "lmt.fe").string() + " not found!"}));
}

// Shared by the sheet tests: two atoms, a complete correlated state, a second one left as created,
// and one hopping state. Table columns count from 1, with the label in column 1, so a column here
// is one more than in the grid view.
SetupModel two_atoms_with_states() {
    SetupModel s = lattice();
    fill_atoms(s, {{"Fe", "26", "0,0,0", "1", "", ""}, {"O", "8", "1/2,1/2,1/2", "2", "", ""}});
    s.correlations.states.add_item();
    s.correlations.states.set_cell(0, 1, "Fe@1::3d");
    s.correlations.states.set_cell(0, 5, "global");
    s.correlations.states.set_cell(0, 6, "5.0,1.0,0.7");
    s.correlations.states.add_item();  // a new state: El@0::0s
    s.hoppings.states.add_item();
    s.hoppings.states.set_cell(0, 1, "Fe@1::3d");
    s.hoppings.states.set_cell(0, 5, "global");
    return s;
}

// The scheme decides which pages a sheet gets when it is made, so the loop makes a new sheet for
// each scheme. Schemes 0 and 1 give two pages, 2 gives four and 4 gives five.
TEST(StateSheets, PagesFollowTheSchemeAndTheCorrelationsPageItsChoices) {
    SetupModel s = two_atoms_with_states();
    for (const auto& [scheme, pages] : {std::pair{0, 2}, std::pair{1, 2}, std::pair{2, 4}, std::pair{4, 5}}) {
        s.correlations.scheme = scheme;
        EXPECT_EQ(MakeCStatePropertySheet(s, 0)->GetPageCount(), pages) << scheme;
    }
    s.correlations.scheme = 2;
    auto sheet = MakeCStatePropertySheet(s, 0);
    ASSERT_TRUE(sheet->SetActivePage(2));
    auto* corr = static_cast<CStateCorrelationsPage*>(sheet->GetPage(2));
    EXPECT_EQ(corr->solver->count(), 2);
    EXPECT_FALSE(corr->freeze->isEnabled());
    corr->solver->setCurrentIndex(1);
    emit corr->solver->activated(1);
    corr->dcount->setCurrentIndex(2);
    emit corr->dcount->activated(2);
    ASSERT_TRUE(sheet->Apply());
    // A reference into the set-up, not a copy, so it shows what Apply() stored. Choices are stored
    // as the words of the list, not as indexes.
    const auto& f = s.correlations.states.editor(0).fields;
    EXPECT_EQ(f[cstate_field::solver], "Hartree Fock");
    EXPECT_EQ(f[cstate_field::dcount], "U*(Na-1/2)");
    EXPECT_EQ(f[cstate_field::occupation], "");  // no density-matrix choice without DMFT
    EXPECT_EQ(f[5], "global");                   // the Rotate page was not changed

    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    corr->onSettings();
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"There are no additional options."});
}

TEST(StateSheets, AFailedCheckKeepsTheSheetOpenAndStoresNothing) {
    SetupModel s = two_atoms_with_states();
    auto sheet = MakeCStatePropertySheet(s, 1);
    ASSERT_TRUE(sheet->SetActivePage(0));
    auto* general = static_cast<StateGeneralPage*>(sheet->GetPage(0));
    EXPECT_EQ(general->title->currentIndex(), -1);  // atom number 0 selects no atom
    // Gives Apply() a change to store. The second field must still read "0,0,1" afterwards, which
    // shows that the check runs before anything is written.
    general->global->click();
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    EXPECT_FALSE(sheet->Apply());
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Valid atom title should be selected"});
    EXPECT_EQ(s.correlations.states.editor(1).label, "El@0::0s");
    EXPECT_EQ(s.correlations.states.editor(1).fields[2], "0,0,1");
}

TEST(StateSheets, HoppingStateRenamedAndRotatedThroughItsSheet) {
    SetupModel s = two_atoms_with_states();
    std::unique_ptr<ItemTableView> view(MakeHStatesTableView(s.hoppings.states));
    auto sheet = MakeHStatePropertySheet(s, 0);
    ASSERT_TRUE(sheet->SetActivePage(1));
    // The Rotate page is visited before General, so both have loaded the state and both can be
    // changed before one Apply() stores them together.
    ASSERT_TRUE(sheet->SetActivePage(0));
    auto* general = static_cast<StateGeneralPage*>(sheet->GetPage(0));
    auto* rotate = static_cast<StateRotatePage*>(sheet->GetPage(1));
    EXPECT_TRUE(rotate->rotate->isChecked());
    EXPECT_TRUE(rotate->global->isChecked());
    EXPECT_EQ(rotate->inversion->currentIndex(), -1);
    EXPECT_TRUE(general->local->isChecked());  // the default axis, angle and inversion
    // Chooses the state with n = 4 and l = 0, which turns the label Fe@1::3d into Fe@1::4s. The
    // atom part stays as it was.
    ASSERT_TRUE(general->state->SetSelectedState(4, 0));
    emit general->state->activated(general->state->currentIndex());
    rotate->local->click();
    retype(rotate->axis, "0,0,1");
    retype(rotate->angle, "pi/2");
    ASSERT_TRUE(sheet->Apply());
    const ItemEditor& e = s.hoppings.states.editor(0);
    EXPECT_EQ(e.label, "Fe@1::4s");
    // Axis, angle and inversion share one field, joined by commas; the axis itself takes three of
    // the five parts. No inversion was chosen on the page, and that is stored as "no".
    EXPECT_EQ(e.fields[5], "0,0,1,pi/2,no");
    EXPECT_EQ(cell(view.get(), 0, 0), "Fe@1::4s");
    TempDir dir;
    ASSERT_TRUE(WriteHopFile(s, dir / "a.hop").ok);
    EXPECT_NE(read_text(dir / "a.hop").find(" hState = Fe@1::4s\n InpSys = local\n InpAxis = 0,0,1\n InpAngle = 0*pi\n"
                                            " InpInv = no\n OutSys = local\n OutAxis = 0,0,1\n OutAngle = pi/2\n"
                                            " OutInv = no\n"),
              std::string::npos)
        << read_text(dir / "a.hop");
}

TEST(ImpurityPage, SlaterBasisAndTablesReachTheHubFile) {
    SetupModel s = two_atoms_with_states();
    s.correlations.scheme = 3;
    auto& f = s.correlations.states.editor(0).fields;
    f[cstate_field::crdsys] = "Diagonal";
    f[cstate_field::levels] = "1,2,3,4,5,6,7,8,9,10,";
    // The fields above were set directly through the reference, past the table's cells. This
    // brings the row's cells in line with them.
    s.correlations.states.update_row(0);
    auto sheet = MakeCStatePropertySheet(s, 0);
    ASSERT_TRUE(sheet->SetActivePage(3));
    auto* page = static_cast<CStateImpurityPage*>(sheet->GetPage(3));
    EXPECT_EQ(page->slater[2]->text(), "0.7");
    // A d state has three Slater integrals, F0, F2 and F4, so the fourth field is switched off.
    EXPECT_FALSE(page->slater[3]->isEnabled());
    EXPECT_EQ(page->basis->currentIndex(), -1);  // "Diagonal" is not in the list
    // The tables have a column for each of the 2 * (2 * 2 + 1) = 10 spin orbitals of a d shell,
    // numbered plainly while no known basis is chosen.
    EXPECT_EQ(page->kstates.title(10), "10");
    EXPECT_EQ(page->levels.cell(0, 10), "10");
    ASSERT_TRUE(sheet->Apply());
    EXPECT_EQ(f[cstate_field::crdsys], "Diagonal");  // unchanged page, nothing stored

    // An emptied integral is not dropped: it is stored as 0.0, so the list keeps its three entries
    // and F4 is still written.
    page->slater[2]->clear();
    QTest::keyClicks(page->slater[0], "1");  // F0 becomes 5.01
    page->basis->setCurrentIndex(3);
    emit page->basis->activated(3);
    // Choosing a basis replaces the plain numbers in the column titles with the names of that
    // basis.
    EXPECT_EQ(page->kstates.title(1), "G8-3");
    for (int c = 0; c < 10; ++c) type_cell(page->kstates_view, 0, c, QString::number(c + 1));
    ASSERT_TRUE(sheet->Apply());
    EXPECT_EQ(f[cstate_field::slater], "5.01,1.0,0.0");
    EXPECT_EQ(f[cstate_field::crdsys], "RelCub");
    EXPECT_EQ(f[cstate_field::imprun], "1");
    EXPECT_EQ(f[cstate_field::kstates], "1,2,3,4,5,6,7,8,9,10");
    // The levels were not edited, so they keep their trailing comma, while the typed kStates list
    // beside them is joined without one.
    EXPECT_EQ(f[cstate_field::levels], "1,2,3,4,5,6,7,8,9,10,");
    EXPECT_EQ(s.correlations.states.row(0)[6], "5.01,1.0,0.0");

    s.correlations.states.delete_item(1);  // the new state without a valid label
    TempDir dir;
    const FileResult w = WriteHubFile(s, dir / "a.hub");
    // The streamed part is evaluated only when the assertion fails, so front() is not called on
    // the empty list of a successful write.
    ASSERT_TRUE(w.ok) << w.messages.front();
    EXPECT_NE(read_text(dir / "a.hub").find(" F0 = 5.01\n F2 = 1.0\n F4 = 0.0\n"), std::string::npos);
    EXPECT_NE(read_text(dir / "a.hub").find(" CrdSys = RelCub\n ImpRun = 1\n kStates(:) = 1 2 3 4 5 6 7 8 9 10\n"),
              std::string::npos);
}

// Goes through the whole window, which owns its set-up: files are read into it, the bars and grids
// show it, and an edit in a grid ends in a written file. The file functions return 1 for success
// and 0 for failure.
TEST(TBandsCtrl, FilesReadIntoTheWindowShowInItsControls) {
    CTBandsCtrl window(kAtomicDir);
    window.setup().name = "co";
    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    TempDir dir;
    // With no atoms set, the write is refused with a message to the user and the return value 0.
    EXPECT_EQ(window.WriteIniFile(dir / "a.ini"), 0);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Error! Atoms not Set!"});

    ASSERT_EQ(window.ReadIniFile(kExamplesDir / "co" / "co.ini"), 1);
    ASSERT_EQ(window.ReadStrFile(kExamplesDir / "co" / "co.str"), 1);
    EXPECT_EQ(cell(window.atoms_view, 1, 0), "Co");
    EXPECT_EQ(cell(window.atoms_view, 1, 2), "1/3, 2/3, 1/2");
    EXPECT_EQ(window.atoms_bar->lattice_a->text(), "4.738");
    EXPECT_TRUE(window.atoms_bar->spin_unrestricted->isChecked());
    EXPECT_TRUE(window.atoms_bar->basis_of_translations->isChecked());
    EXPECT_EQ(window.atoms_bar->ctoa->text(), "1.623");

    // A result table of the stored correlations text in the script pane.
    TempDir hub;
    write_text(hub / "a.hub", "<FILE=HUBFILE>\n<SECTION=CTRL>\n rSpin = One\n rOrbs = One\n nCrl = 1\n"
                              "<SECTION=CORR>\n cState = Co@1::3d\n F0 = 4\n F2 = 1\n F4 = 0.5\n"
                              "<SECTION=DHUB>\n 0.8 0.0\n 0.0 0.7\n");
    ASSERT_EQ(window.ReadHubFile(hub / "a.hub"), 1);
    window.hubbards_bar->results->setCurrentIndex(0);
    // Choosing a result shows its section as stored in the set-up, header line included, without
    // the line break at its end.
    emit window.hubbards_bar->results->activated(0);
    EXPECT_EQ(window.script_view->toPlainText(), "<SECTION=DHUB>\n 0.8 0.0\n 0.0 0.7");

    // Edited in the window, written by it.
    type_cell(window.atoms_view, 1, 2, "1/3, 2/3, 0.49");
    ASSERT_EQ(window.WriteStrFile(dir / "a.str"), 1);
    // The edited cell reaches the file directly, with no separate step to take it over. The first
    // atom's line keeps the spacing it was read with.
    EXPECT_NE(read_text(dir / "a.str").find("<SECTION=BASS>\n0, 0, 0\n1/3, 2/3, 0.49\n"), std::string::npos);
}

}  // namespace
}  // namespace nalbora::setup::test
