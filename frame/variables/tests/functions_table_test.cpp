// The special-functions table with the staged Zorbels module: import,
// binding of execute texts, evaluation (also inside expressions), programs
// and the folders functions may come from.
//
// Reference values of j_l(x): tests/reference/spherical_bessel.py (mpmath).
#include "explorer_fixture.h"
#include "frame/functions_table.h"
#include "frame/variables_window.h"
#include "glemmar/translate.h"
#include "lorvex/expression.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"

#include <QApplication>

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The installation is the staged one, so "Zorbels.dll" is its module.
struct StagedInstallation {
    // The root is a global setting, so it must be in place before anything resolves a library and
    // must be reset afterwards, or it would carry over into later tests.
    StagedInstallation() { platform::set_installation_root(SORVANE_STAGE_DIR); }
    ~StagedInstallation() { platform::set_installation_root({}); }
};

// The order of bases and members matters. The installation root is set before the table is built,
// because the table's constructor already reads its folders; the explorer tree and the shared
// buffer are built before the table that points to them and destroyed after it.
struct FunctionsFixture : StagedInstallation, ExplorerFixture {
    CTableBuffer shared;
    CZorbelsWnd table{nullptr, nullptr, &shared};

    FunctionsFixture() {
        table.SetExplorer(&tree);
        // Replaces the folders the constructor took from the settings, so the results do not
        // depend on the settings of the machine running the tests. It has to happen before rows
        // are filled, since entries bind with the folders in force at that moment.
        table.SetFunctionFolders(FunctionFolders::WithAllowed({}));
        table.SetRootItem(functions);
    }
    int index_of(const std::string& title) const { return table.FindEntry(title); }
    void set_row(int row, const std::string& title, const std::string& count, const std::string& execute) {
        table.SetCellText(1, row, title);
        table.SetCellText(2, row, count);
        table.SetCellText(3, row, execute);
        // The same closing pair of calls as in LoadFromLibrary: entries are brought in line with
        // the rows first, then those that no row uses any more are dropped.
        table.UpdateZorbels();
        table.RemoveUnusedZorbels();
    }
};

// A folder with small programs that answer as program functions do.
struct ProgramFolder {
    fs::path folder;
    ProgramFolder() {
        // mkdtemp replaces the six X characters in place, so the name must be a writable string
        // and not a temporary path's constant text.
        std::string name = (fs::temp_directory_path() / "sorvane-functions-XXXXXX").string();
        folder = mkdtemp(name.data());
        // Prints its first argument back, so evaluating it with 2.5 must give 2.5.
        write("echoarg", "#!/bin/sh\necho \"$1\"\n");
        write("silent", "#!/bin/sh\nexit 0\n");
        // Prints a valid number but exits with status 3, which shows that the exit status counts
        // and not just the output.
        write("failing", "#!/bin/sh\necho 1.0\nexit 3\n");
    }
    ~ProgramFolder() { fs::remove_all(folder); }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement. That matters because a file
        // still open for writing cannot be executed on Linux.
        std::ofstream(folder / name) << text;
        // Gives the owner execute permission, without which the script could not be started.
        fs::permissions(folder / name, fs::perms::owner_all);
    }
};

// In the order the library reports them, which is also the row order after an import. The import
// test compares by position, so this must not be sorted.
const char* const zorbels_titles[] = {"SphBes", "SphNeu", "SphHan", "SphYlm", "CubYlm", "SphWig", "CubWig"};

}  // namespace

TEST(FunctionsTable, ImportsTheSevenZorbelsFunctions) {
    FunctionsFixture f;
    // Rows 0 and 1 stay empty, which proves that an import continues below the last title instead
    // of filling gaps.
    f.set_row(2, "Mine", "1", "Mine.exe");  // the last titled row is row 2
    ASSERT_TRUE(f.table.LoadFromLibrary("Zorbels.dll"));
    int count = 0;
    f.table.GetZorbelsInfo(&count);
    ASSERT_EQ(count, 8);
    std::vector<std::string> titles(8), counts(8), executes(8), comments(8);
    f.table.GetZorbelsData(titles.data(), counts.data(), executes.data(), comments.data());
    // "Mine" is entry 0 and sits in row 2, so function k is entry k + 1 and lies in row 3 + k. For
    // example, CubWig with k = 6 is entry 7 in row 9.
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(titles[k + 1], zorbels_titles[k]);
        EXPECT_EQ(f.table.GetCellText(1, 3 + k), zorbels_titles[k]);
        EXPECT_EQ(f.table.ZorbelWnd(k + 1)->Kind(), ZORBEL_LIBRARY_ENTRY) << titles[k + 1];
    }
    EXPECT_EQ(counts[1], "2");
    EXPECT_EQ(executes[7], "Zorbels.dll(HeadCubWig)");
    EXPECT_EQ(f.table.lastRow(), 10);  // rows 3..9 were free
    // The explorer lists them in sorted order, each with its three children.
    EXPECT_EQ(f.child_labels(f.functions), (std::vector<std::string>{"CubWig", "CubYlm", "Mine", "SphBes", "SphHan",
                                                                     "SphNeu", "SphWig", "SphYlm"}));
    EXPECT_EQ(f.child_labels(f.child_named(f.functions, "SphBes")),
              (std::vector<std::string>{"2", "Zorbels.dll(HeadSphBes)", comments[1]}));

    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    // Selecting the root node runs the table's info command, which asks through platform::ask; the
    // scripted prompt answers and records the text.
    f.table.OnTreeSelect(f.functions);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"8 funciton(s) defined."});

    // A second import appends the rows again, with the same functions.
    ASSERT_TRUE(f.table.LoadFromLibrary("zorbels.DLL"));
    // Entries go by title, so seven repeated titles add rows but no entries and the count stays 8.
    f.table.GetZorbelsInfo(&count);
    EXPECT_EQ(count, 8);
    // The first import ended in row 9, leaving just row 10 free. Six rows are added, and the
    // second set fills rows 10 to 16.
    EXPECT_EQ(f.table.GetCellText(1, 16), "CubWig");
}

TEST(FunctionsTable, ExecuteTextsBindByTheirKey) {
    struct Case {
        const char* execute;
        int kind;
    };
    // Spaces, the letter case of the file name and anything behind the closing parenthesis do not
    // affect the match. "Fun.exe" counts as a program although no such file exists here; that
    // comes to light only when it is evaluated.
    const Case cases[] = {
        {"Zorbels.dll(HeadSphBes)", ZORBEL_LIBRARY_ENTRY},
        {" Zorbels . dll ( HeadSphBes ) ", ZORBEL_LIBRARY_ENTRY},
        {"ZORBELS.DLL(HeadSphBes) trailing text", ZORBEL_LIBRARY_ENTRY},
        {"Zorbels.dll(headsphbes)", ZORBEL_UNBOUND},  // entry names keep their letter case
        {"Zorbels.dll", ZORBEL_UNBOUND},
        {"Zorbels.dll(Nowhere)", ZORBEL_UNBOUND},
        {"Missing.dll(HeadSphBes)", ZORBEL_UNBOUND},
        {"Fun.exe", ZORBEL_PROGRAM},
        {"x*2", ZORBEL_PLAIN_TEXT},
    };
    StagedInstallation staged;
    const FunctionFolders folders = FunctionFolders::WithAllowed({});
    for (const Case& c : cases) {
        const ZorbelBinding binding = BindExecuteText(c.execute, folders);
        EXPECT_EQ(binding.kind, c.kind) << c.execute;
        if (c.kind == ZORBEL_LIBRARY_ENTRY) {
            // The key is kept in lower case while the path names the real file, so a text written
            // with the .dll ending reaches the .so module.
            EXPECT_EQ(binding.libraryFile, "zorbels.dll");
            EXPECT_EQ(binding.libraryPath.filename(), "Zorbels.so");
            EXPECT_NE(binding.entry, nullptr);
        }
        if (c.kind == ZORBEL_UNBOUND) {
            // Evaluate appends this text to its own message, so an empty one would leave the user
            // without a reason.
            EXPECT_FALSE(binding.problem.empty()) << c.execute;
        }
    }
}

TEST(FunctionsTable, EvaluatesZorbelsEntriesAndReportsTheirRefusals) {
    FunctionsFixture f;
    ASSERT_TRUE(f.table.LoadFromLibrary("Zorbels.dll"));
    const int sphbes = f.index_of("SphBes");
    struct Case {
        double l, x, expected;
    };
    // The order l is passed as a double like x. The first value is easy to check by hand: j_0(1) =
    // sin(1)/1 = 0.8414...
    const Case cases[] = {{0, 1, 0.84147098480789650665}, {1, 2, 0.43539777497999161735},
                          {2, 3.5, 0.30501551189929667967}};
    for (const Case& c : cases) {
        const double arguments[] = {c.l, c.x};
        // Neither start value can pass for a correct outcome: a success has to overwrite the
        // result and clear the old error.
        double result = -1.0;
        std::string error = "old";
        EXPECT_EQ(f.table.EvaluateSpecialFunction(sphbes, arguments, 2, &result, error), 1);
        EXPECT_NEAR(result, c.expected, 1e-13);
        EXPECT_EQ(error, "");
        EXPECT_EQ(f.table.CurrentEntry(), sphbes);
    }
    const double three[] = {0, 1, 2};
    double result = 0.0;
    std::string error;
    // The entry itself checks the number of arguments. Its message must arrive unchanged, without
    // the prefix that Evaluate puts before its own refusals.
    EXPECT_EQ(f.table.EvaluateSpecialFunction(sphbes, three, 3, &result, error), 0);
    EXPECT_EQ(error, "Wrong # of arguments passed to Bessel");
    // The valid indices are 0 to 6, so these are the nearest values outside on both sides. The old
    // error must vanish too, because it is cleared before the index is checked.
    for (const int index : {-1, 7}) {
        error = "old";
        EXPECT_EQ(f.table.EvaluateSpecialFunction(index, three, 2, &result, error), 0);
        EXPECT_EQ(error, "");
    }
}

TEST(FunctionsTable, ExpressionsCallZorbelsFunctionsThroughTheTable) {
    FunctionsFixture f;
    ASSERT_TRUE(f.table.LoadFromLibrary("Zorbels.dll"));
    glemmar::CTranslate translate(nullptr, &f.table);
    // The names are in lower case on purpose, although the table lists "SphBes", and the second
    // call has a sum as its argument. The expected value is 2 * j_0(1) + j_1(2), about 2.1183.
    std::string expression = "2*sphbes(0,1)+sphbes(1,1+1)";
    // These arrays have room for the seven imported functions, and count passes that size along.
    std::vector<std::string> titles(7);
    std::vector<int> indices(7), counts(7);
    int count = 7;
    std::string message;
    ASSERT_EQ(translate.TranslateZorbels(expression, nullptr, 0, titles.data(), indices.data(), counts.data(), count,
                                         message),
              1)
        << message;
    ASSERT_EQ(translate.TranslateZorbels(expression, titles.data(), indices.data(), counts.data(), count, message), 1)
        << message;
    double value = 0.0;
    int error = 0;
    // The calculator is given no table, so the function calls must already have been translated by
    // this point.
    lorvex::UseCalc(expression, std::span<double>(&value, 1), {}, {}, error, message);
    ASSERT_EQ(error, 0) << message;
    EXPECT_NEAR(value, 2 * 0.84147098480789650665 + 0.43539777497999161735, 1e-12);
}

TEST(FunctionsTable, ProgramFunctionsRunFromAllowedFoldersOnly) {
    FunctionsFixture f;
    ProgramFolder programs;
    // Must come before the rows, because a program text is bound with the folders known when its
    // row becomes an entry.
    f.table.SetFunctionFolders(FunctionFolders::WithAllowed({programs.folder}));
    f.set_row(0, "Echo", "1", "echoarg.exe");
    // The script on disk is called "silent", so this row also shows that a program is found
    // regardless of letter case and without its .exe ending. Messages still quote the text as
    // typed.
    f.set_row(1, "Silent", "1", "SILENT.exe");
    f.set_row(2, "Failing", "1", "failing.exe");
    f.set_row(3, "Fun", "1", "Fun.exe");
    f.set_row(4, "Plain", "1", "just text");
    // The path lies beneath an allowed folder, but "sub" itself is not on the list, and an allowed
    // parent is not enough.
    const std::string outside = (programs.folder / "sub" / "echoarg.exe").string();
    f.set_row(5, "Outside", "1", outside);

    const double argument[] = {2.5};
    struct Case {
        const char* title;
        int ok;
        std::string error;
    };
    // A program that runs without delivering a usable value and one that cannot be found give
    // different messages. "Silent" and "Failing" share theirs, since no output and a bad exit
    // status both count as no data.
    const Case cases[] = {
        {"Echo", 1, ""},
        {"Silent", 0, "Cannot find data after executing SILENT.exe"},
        {"Failing", 0, "Cannot find data after executing failing.exe"},
        {"Fun", 0, "Cannot execute Fun.exe"},
    };
    for (const Case& c : cases) {
        double result = 0.0;
        std::string error;
        EXPECT_EQ(f.table.EvaluateSpecialFunction(f.index_of(c.title), argument, 1, &result, error), c.ok) << c.title;
        EXPECT_EQ(error, c.error) << c.title;
        if (c.ok) {
            EXPECT_EQ(result, 2.5);
        }
    }
    // A value that no evaluation here produces, so the check below proves that plain text leaves
    // the caller's result untouched.
    double result = 7.0;
    std::string error;
    EXPECT_EQ(f.table.EvaluateSpecialFunction(f.index_of("Plain"), argument, 1, &result, error), 0);
    EXPECT_NE(error.find("just text"), std::string::npos);
    EXPECT_EQ(result, 7.0);
    EXPECT_EQ(f.table.EvaluateSpecialFunction(f.index_of("Outside"), argument, 1, &result, error), 0);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The rest of the message is checked separately.
    EXPECT_EQ(error.rfind("Cannot execute " + outside, 0), 0u);
    EXPECT_NE(error.find("allowed in the settings"), std::string::npos);
}

TEST(FunctionsTable, LibrariesOutsideTheAllowedFoldersAreRefusedByName) {
    FunctionsFixture f;
    ProgramFolder elsewhere;
    const fs::path copy = elsewhere.folder / "MyFuns.so";
    // A real, loadable library under another name: the refusal can then be due only to its folder,
    // and the staged module cannot be picked up in its place.
    fs::copy_file(fs::path(SORVANE_STAGE_DIR) / "lib/sorvane/Zorbels.so", copy);

    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    EXPECT_FALSE(f.table.LoadFromLibrary(copy.string()));
    // Exactly one prompt, and it must name the refused path so the user knows which file is meant.
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_NE(prompt.texts()[0].find(copy.string()), std::string::npos);
    EXPECT_EQ(f.table.EntryCount(), 0);
    // Binding follows the same folder rule but reports through the problem text. No prompt
    // appears, which the final count of prompts confirms.
    const ZorbelBinding refused = BindExecuteText(elsewhere.folder.string() + "/myfuns.dll(HeadSphBes)", f.table.Folders());
    EXPECT_EQ(refused.kind, ZORBEL_UNBOUND);
    EXPECT_NE(refused.problem.find("allowed in the settings"), std::string::npos);

    // Once the folder is allowed, the same library imports and binds.
    f.table.SetFunctionFolders(FunctionFolders::WithAllowed({elsewhere.folder}));
    ASSERT_TRUE(f.table.LoadFromLibrary(copy.string()));
    // Seven and not more, because the refused import above left no rows behind.
    EXPECT_EQ(f.table.EntryCount(), 7);
    EXPECT_EQ(BindExecuteText(elsewhere.folder.string() + "/myfuns.dll(HeadSphBes)", f.table.Folders()).kind,
              ZORBEL_LIBRARY_ENTRY);
    std::string backslashed = elsewhere.folder.string() + "\\MyFuns.dll(HeadSphBes)";
    // Turns all the separators round, not just the last, as in a path typed on Windows. It must
    // lead to the same library.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(BindExecuteText(backslashed, f.table.Folders()).kind, ZORBEL_LIBRARY_ENTRY) << backslashed;
    // An absent library imports nothing, silently.
    EXPECT_FALSE(f.table.LoadFromLibrary("Absent.dll"));
    // Still the single prompt from the refusal: neither the successful import nor the absent
    // library added one.
    EXPECT_EQ(prompt.texts().size(), 1u);
}

TEST(FunctionsTable, AllowedFoldersComeFromTheSettings) {
    // Colons separate the folders, blanks around a name are trimmed, and the empty pieces left by
    // the doubled colon at the end are dropped.
    EXPECT_EQ(SplitAllowedFolders(" /opt/funs : /home/u/lib::"),
              (std::vector<fs::path>{"/opt/funs", "/home/u/lib"}));
    EXPECT_TRUE(SplitAllowedFolders("").empty());
    StagedInstallation staged;
    const FunctionFolders folders = FunctionFolders::WithAllowed({"/opt/funs"});
    // The program's own directories stand at the front of both lists, and the allowed folders are
    // appended behind them.
    EXPECT_EQ(folders.libraryDirs.front(), platform::module_directory());
    EXPECT_EQ(folders.programDirs.front(), platform::program_directory());
    EXPECT_EQ(folders.libraryDirs.back(), fs::path("/opt/funs"));
}

TEST(FunctionsTable, AddFunctionAndTheProjectBlockRebindOnLoad) {
    std::vector<std::uint8_t> bytes;
    {
        FunctionsFixture f;
        ASSERT_TRUE(f.table.LoadFromLibrary("Zorbels.dll"));
        f.table.OnCommand(ID_ZORBELS_ADD);
        f.table.OnCommand(ID_ZORBELS_ADD);
        // The import fills rows 0 to 6, so the two added rows are 7 and 8. Nine titled rows make
        // eight entries because both are called "Fun".
        EXPECT_EQ(f.table.GetCellText(1, 7), "Fun");
        EXPECT_EQ(f.table.GetCellText(1, 8), "Fun");
        EXPECT_EQ(f.table.EntryCount(), 8);
        platform::Archive ar = platform::Archive::storing();
        f.table.Store(ar);
        // The bytes are copied out so that they outlive the first table, which is gone before the
        // second one loads them.
        bytes = ar.bytes();
    }
    FunctionsFixture g;
    platform::Archive in = platform::Archive::loading(bytes);
    g.table.Load(in);
    EXPECT_TRUE(in.at_end());  // nothing follows the grid
    ASSERT_EQ(g.table.EntryCount(), 8);
    // Entries are looked up by title and must be bound again after loading. The evaluation below
    // shows that the binding really works and does not just have the right kind.
    EXPECT_EQ(g.table.ZorbelWnd(g.index_of("CubYlm"))->Kind(), ZORBEL_LIBRARY_ENTRY);
    EXPECT_EQ(g.table.ZorbelWnd(g.index_of("Fun"))->Kind(), ZORBEL_PROGRAM);
    const double arguments[] = {0, 1};
    double result = 0.0;
    std::string error;
    EXPECT_EQ(g.table.EvaluateSpecialFunction(g.index_of("SphBes"), arguments, 2, &result, error), 1);
    EXPECT_NEAR(result, 0.84147098480789650665, 1e-13);
}

TEST(FunctionsWindow, NewWindowListsZorbelsAndCancelOnlyHides) {
    StagedInstallation staged;
    ExplorerFixture explorer;
    CZorbelsDlg dialog(nullptr, &explorer.tree);
    // Given a library name, creating the window also imports the library, so the seven entries
    // exist before it is first shown.
    dialog.CreateTableWindow(explorer.functions, "Zorbels.dll");
    ASSERT_NE(dialog.Table(), nullptr);
    EXPECT_EQ(dialog.Table()->EntryCount(), 7);
    EXPECT_EQ(explorer.child_labels(explorer.functions).size(), 7u);
    dialog.Activate();
    EXPECT_TRUE(dialog.isVisible());
    // Closing with Cancel must keep the table, because expressions can still call its functions
    // while the window is hidden.
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Table()->EntryCount(), 7);

    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scope(prompt);
    // A file the user picked must be reported when it is missing, whereas the table's own
    // LoadFromLibrary says nothing about an absent library.
    EXPECT_FALSE(dialog.ImportChosenFile("/nonexistent/lib.so"));
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"File not found."});
    // Destroying the table must also take its nodes out of the explorer, which lives on without
    // it.
    dialog.DestroyTableWindow();
    EXPECT_TRUE(explorer.child_labels(explorer.functions).empty());
}

TEST(VariablesWindow, NewWindowHoldsPi) {
    ExplorerFixture explorer;
    CVariablesDlg dialog(nullptr, &explorer.tree);
    // One row with columns 1 to 5, numbered like the table's cells. Columns 3 and 4 are left unset
    // here.
    fenwic::CCharArr texts(1, 5, 0, 0);
    texts.SetVal(1, 0, "Pi");
    texts.SetVal(2, 0, "3.141592653589793");
    texts.SetVal(5, 0, "Pi constant");
    dialog.CreateTableWindow(explorer.variables, texts, 1);
    ASSERT_NE(dialog.Table(), nullptr);
    EXPECT_EQ(dialog.Table()->EntryCount(), 1);
    // The buttons belong to rows and not to variables, so the empty rows have them as well. Their
    // labels start at 1 while row indices start at 0.
    EXPECT_EQ(dialog.View()->RowButtons().size(), 11u);
    EXPECT_EQ(dialog.View()->RowButtons()[0]->text(), "1");
    dialog.Table()->OnCommand(ID_VARIABLES_ACTIVATE);
    EXPECT_TRUE(dialog.isVisible());
}

// The variables window with one variable, shown.
static void ShowWithPi(CVariablesDlg& dialog, ExplorerFixture& explorer) {
    fenwic::CCharArr texts(1, 5, 0, 0);
    texts.SetVal(1, 0, "Pi");
    dialog.CreateTableWindow(explorer.variables, texts, 1);
    dialog.show();
}

// Escape cancels an edit in the window's table, and a second Escape (the
// focus back on the table) or one anywhere else in the window keeps the
// window open.
TEST(VariablesWindow, EscapeCancelsTheEditAndNeverHidesTheWindow) {
    ExplorerFixture explorer;
    CVariablesDlg dialog(nullptr, &explorer.tree);
    ShowWithPi(dialog, explorer);
    // Without an active window the focus would not settle offscreen, and the key presses below
    // depend on it.
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    const platform::CRect cell = dialog.Table()->GetCellRect(1, 0);
    // Four pixels inside the cell's corner keeps the click off the border, so it opens the editor
    // on the title.
    QTest::mouseClick(dialog.View()->Grid(), Qt::LeftButton, {}, QPoint(cell.left + 4, cell.top + 4));
    ASSERT_NE(dialog.View()->Grid()->Editor(), nullptr);
    QTest::keyClicks(dialog.View()->Grid()->Editor(), "Tau");
    // Keys are sent to the window and not to a chosen widget, so they travel to whatever has the
    // focus, as real key presses do.
    QWindow* window = dialog.windowHandle();
    // The first press ends the edit and the later ones arrive with no edit open. A dialog hides on
    // Escape by default, so those are the presses that could close it.
    for (int press = 1; press <= 3; ++press) {
        QTest::keyClick(window, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible()) << press;
    }
    // The typed "Tau" was dropped, so Escape cancelled the edit instead of committing it.
    EXPECT_EQ(dialog.Table()->GetCellText(1, 0), "Pi");
    EXPECT_EQ(QApplication::focusWidget(), dialog.View()->Grid());
}

// The table fills its window: a larger window shows more of the table.
TEST(VariablesWindow, TheTableGrowsWithTheWindow) {
    ExplorerFixture explorer;
    CVariablesDlg dialog(nullptr, &explorer.tree);
    ShowWithPi(dialog, explorer);
    // Pending layout work has to finish before the sizes are taken, or the difference would
    // include the first layout.
    QApplication::processEvents();
    const QSize window = dialog.size();
    const QSize small = dialog.View()->size();
    dialog.resize(window + QSize(300, 200));
    QApplication::processEvents();
    const QSize large = dialog.View()->size();
    // Comparing growth instead of absolute sizes leaves out fixed margins around the table.
    EXPECT_EQ(large - small, dialog.size() - window);
    // Guards the check above, which would also hold if the window had not grown at all.
    EXPECT_EQ(dialog.size() - window, QSize(300, 200));
}
