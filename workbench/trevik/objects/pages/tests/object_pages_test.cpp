// The style pages of the scene objects as a user's hands drive them
// (offscreen): the polygon's tree, its file written only when it was edited
// (and then as a copy of a shared shape in the user's folder), a cancelled
// sheet that writes nothing, fields that do not read as numbers refused
// before anything is applied, the fill-mode page, the quadric's shapes and
// the 3D text's style.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "line_style_page.h"
#include "polygon_style_page.h"
#include "scene_fixture.h"
#include "simple_pages.h"
#include "trevik/objects/line_strip_object.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/quadric.h"
#include "trevik/objects/text3d_object.h"

namespace trevik::test {
namespace {

namespace fs = std::filesystem;

// Searches the sheet's pages by object name, brings the match to the front and returns it as a
// Page. Null comes back when no page has the name or the page found is of another type. A dialog
// that is no PropertySheet throws std::bad_cast, because the cast is made on a reference.
template <class Page>
Page* OpenPage(QDialog& dialog, const char* name) {
    auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
    sheet.show();
    for (int k = 0; k < sheet.GetPageCount(); ++k)
        if (sheet.GetPage(k)->objectName() == QLatin1String(name)) {
            sheet.SetActivePage(k);
            return dynamic_cast<Page*>(sheet.GetPage(k));
        }
    return nullptr;
}

// Drives the field with key events instead of setText. The old text is selected first so that the
// first key typed replaces it, and the closing Tab moves the focus on as a user leaving the field
// would. An empty text types nothing, so it would leave the old one standing.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Binary mode keeps line ends as they are on disk, so two results compare byte for byte. A file
// that can't be opened gives an empty string.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The result tells the tests whether the sheet took its pages' values: false is what they expect
// after a refused field.
bool Apply(QDialog& dialog) { return dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply(); }

// Renames a tree item the way the context menu's "&Rename" does.
void Rename(CShapeFilePage& page, QTreeWidgetItem* item, const QString& text) {
    // RenameItem takes no item, so the current one has to be set first. Setting the text stands in
    // for typing into the editor, which is then closed.
    page.tree()->setCurrentItem(item);
    page.RenameItem();
    item->setText(0, text);
    page.tree()->closePersistentEditor(item);
}

// The tests put the user's part into sheets_.next as a callback and then call EditProperties, so
// the lines after that call see the object as the closed sheet left it.
class ObjectPagesTest : public SceneTest {
protected:
    // Makes an object with the given tool and returns it as a T. The view is current only during
    // the creation. Objects count from 1, so the newest one stands at Count(). A tool that makes
    // another kind than T ends in std::bad_cast.
    template <class T>
    T& NewObject(int tool, CRect box) {
        scene().SetCurrentView(&view());
        EXPECT_EQ(scene().CreateObject(tool, box), 1);
        scene().SetCurrentView(nullptr);
        return dynamic_cast<T&>(*scene().Object(scene().Count()));
    }
    // The folder where the copy of an edited polygon is expected, below the window's user data.
    fs::path UserShapes() const { return fs::path(window_->UserDataDir()) / "Scene Data" / "Polygons"; }
};

TEST_F(ObjectPagesTest, UnchangedOrCancelledPolygonSheetsWriteNoFile) {
    auto& polygon = NewObject<CPolygonWnd>(kPolygonTool, {40, 40, 160, 160});
    const fs::path shared = polygon.PolygonFile;
    ASSERT_EQ(shared.filename(), "Cube.pol");
    const std::string before = Bytes(shared);
    // The write time is kept besides the bytes, since a file written again with the same content
    // would still compare equal.
    const auto stamp = fs::last_write_time(shared);
    // Opened and closed with OK: the style page stays unmodified.
    sheets_.next = [](QDialog& dialog) {
        // The callback returns an int, and the fatal ASSERT macros need a function returning void,
        // so the checks in here are EXPECT ones.
        auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
        EXPECT_EQ(sheet.windowTitle(), "Polygon Properties");
        EXPECT_EQ(sheet.GetPage(0)->objectName(), "PolygonStyle");
        EXPECT_EQ(sheet.GetPage(1)->objectName(), "PolygonFillMode");
        auto* style = OpenPage<CPolygonStylePage>(dialog, "PolygonStyle");
        EXPECT_FALSE(style->IsModified());
        EXPECT_EQ(style->files()->currentItem()->text(), "Cube");
        QTreeWidgetItem* root = style->tree()->topLevelItem(0);
        EXPECT_EQ(root->text(0), "Cube");
        EXPECT_EQ(root->childCount(), 6);
        EXPECT_EQ(root->child(0)->text(0), "Face 01");
        // Child 0 of a face holds its normal and child 1 its points, so this path runs from the
        // face over its points to the first one. The twelve children of that point are its single
        // numbers.
        EXPECT_EQ(root->child(0)->child(1)->child(0)->text(0), "p 01");
        EXPECT_EQ(root->child(0)->child(1)->child(0)->childCount(), 12);
        // The folder has to exist before the picture is saved, since saving creates none. The
        // picture is for looking at; no check reads it.
        fs::create_directories(TEST_OUTPUT_DIR);
        dialog.resize(520, 560);
        root->child(0)->setExpanded(true);
        root->child(0)->child(1)->setExpanded(true);
        dialog.grab().save(QStringLiteral(TEST_OUTPUT_DIR "/polygon_style_page.png"));
        EXPECT_TRUE(Apply(dialog));
        return 1;
    };
    polygon.EditProperties();
    EXPECT_EQ(Bytes(shared), before);
    EXPECT_EQ(fs::last_write_time(shared), stamp);
    EXPECT_FALSE(fs::exists(UserShapes() / "Cube.pol"));
    // An edited tree, then Cancel: nothing written, nothing applied.
    sheets_.next = [](QDialog& dialog) {
        auto* style = OpenPage<CPolygonStylePage>(dialog, "PolygonStyle");
        // One level deeper than the point: its child 0 is the x coordinate.
        QTreeWidgetItem* x = style->tree()->topLevelItem(0)->child(0)->child(1)->child(0)->child(0);
        Rename(*style, x, QStringLiteral("0.75"));
        EXPECT_TRUE(style->IsModified());
        dynamic_cast<platform::ui::PropertySheet&>(dialog).reject();
        return 0;
    };
    // A copy by value, so that the comparison after the sheet is closed sees the data from before
    // it.
    const PolygonData shown = polygon.Data();
    polygon.EditProperties();
    EXPECT_FALSE(fs::exists(UserShapes() / "Cube.pol"));
    EXPECT_TRUE(polygon.Data() == shown);
}

TEST_F(ObjectPagesTest, AnEditedSharedShapeIsWrittenAsTheUsersCopyAtFullPrecision) {
    auto& polygon = NewObject<CPolygonWnd>(kPolygonTool, {40, 40, 160, 160});
    const fs::path shared = polygon.PolygonFile;
    const std::string before = Bytes(shared);
    sheets_.next = [](QDialog& dialog) {
        auto* style = OpenPage<CPolygonStylePage>(dialog, "PolygonStyle");
        QTreeWidgetItem* face = style->tree()->topLevelItem(0)->child(0);
        QTreeWidgetItem* p1 = face->child(1)->child(0);
        // A value this small tests the precision of the file: written with six fixed decimals it
        // would come back as 0.
        Rename(*style, p1->child(0), QStringLiteral("4e-7"));
        Rename(*style, p1->child(6), QStringLiteral("1.5"));  // red beyond 1: none
        // Three zeros give a vector without direction, so the face must read back with an
        // incomplete normal.
        for (int k = 0; k < 3; ++k) Rename(*style, face->child(0)->child(k), QStringLiteral("0"));  // no normal
        // A new point on the face, numbered after the others.
        style->tree()->setCurrentItem(face->child(1));
        // Counted before the item is added, so this number is also the index of the new point.
        // With 4 points the new one is child 4 and reads "p 05"; the expected text holds as long
        // as the number has one digit.
        const int points = face->child(1)->childCount();
        style->AddItem();
        EXPECT_EQ(face->child(1)->child(points)->text(0).toStdString(), "p 0" + std::to_string(points + 1));
        style->flat()->click();
        Type(style->factor(), QStringLiteral("2.0"));
        EXPECT_TRUE(Apply(dialog));
        return 1;
    };
    polygon.EditProperties();
    // The installation's file is as it was; the copy is the object's file.
    EXPECT_EQ(Bytes(shared), before);
    const fs::path copy = UserShapes() / "Cube.pol";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(fs::path(polygon.PolygonFile), copy);
    PolygonData back;
    // The file is read into fresh data, so the checks below test what was written and not just
    // what the object holds in memory.
    ASSERT_EQ(ReadPolygonFile(copy.string(), back), 1);
    EXPECT_TRUE(back.points == polygon.Data().points);
    // An exact comparison: the text in the file must give back the very same double.
    EXPECT_EQ(back.points[back.At(0, 0)][0], 4e-7);
    EXPECT_EQ(back.colours[back.At(0, 0)][0], kNoValue);  // written as -1: none
    EXPECT_FALSE(Complete(back.face_normals[0]));
    EXPECT_EQ(back.counts[0], polygon.Data().counts[0]);
    EXPECT_EQ(polygon.ShadeModel, 0x1D00);
    // The scale is kept as an expression, so the typed "2.0" is checked by its value at time 0.
    EXPECT_EQ(polygon.DataScale.Evaluate(0), 2.0);
}

TEST_F(ObjectPagesTest, FieldsThatAreNoNumbersAreRefusedBeforeAnythingIsApplied) {
    auto& polygon = NewObject<CPolygonWnd>(kPolygonTool, {40, 40, 160, 160});
    const int shade = polygon.ShadeModel;
    sheets_.next = [](QDialog& dialog) {
        auto* style = OpenPage<CPolygonStylePage>(dialog, "PolygonStyle");
        // Two valid edits come before the bad field. If the page applied its values as it read
        // them, the new name or the shade model would reach the object before the factor is
        // refused.
        Rename(*style, style->tree()->topLevelItem(0), QStringLiteral("Box"));
        style->flat()->click();
        // An expression that breaks off after the bracket, so it can't be read.
        Type(style->factor(), QStringLiteral("2*("));
        EXPECT_FALSE(Apply(dialog));
        return 0;
    };
    // The answer is queued before the sheet opens, because the message comes up while
    // EditProperties is still running.
    prompt_.push_answer(PromptAnswer::ok);
    polygon.EditProperties();
    EXPECT_EQ(Asked().back(), "Syntax Error");
    EXPECT_EQ(polygon.ShadeModel, shade);
    EXPECT_EQ(fs::path(polygon.PolygonFile).filename(), "Cube.pol");
    EXPECT_FALSE(fs::exists(UserShapes() / "Box.pol"));

    // The fill-mode page: a width that is no number applies nothing.
    sheets_.next = [](QDialog& dialog) {
        auto* fill = OpenPage<CPolygonFillModePage>(dialog, "PolygonFillMode");
        EXPECT_NE(fill, nullptr);
        fill->flat()->click();
        Type(fill->line_width(), QStringLiteral("wide"));
        EXPECT_FALSE(Apply(dialog));
        // The same sheet goes on after the refusal. The flat button clicked before it is still
        // chosen, which is why the shade model is expected to change with this second Apply.
        Type(fill->line_width(), QStringLiteral("2.5"));
        Type(fill->point_size(), QStringLiteral("4"));
        fill->clockwise()->click();
        fill->back()->setCurrentIndex(1);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit fill->back()->activated(1);
        EXPECT_TRUE(Apply(dialog));
        return 1;
    };
    prompt_.push_answer(PromptAnswer::ok);
    polygon.EditProperties();
    EXPECT_EQ(polygon.ShadeModel, 0x1D00);
    EXPECT_EQ(polygon.LineWidth, 2.5);
    EXPECT_EQ(polygon.PointSize, 4.0);
    EXPECT_EQ(polygon.FrontFace, 0x0900);
    EXPECT_EQ(polygon.BackFill, 0x1B01);
}

// With 101 faces the shape is just past the 100 that the notice names. The page then has no tree
// to build a polygon from, so an apply must leave both the file and the object's faces alone.
TEST_F(ObjectPagesTest, LargePolygonsShowANoticeAndAreNeverWrittenBack) {
    auto& polygon = NewObject<CPolygonWnd>(kPolygonTool, {40, 40, 160, 160});
    fs::create_directories(UserShapes());
    const fs::path big = UserShapes() / "Strip.pol";
    {
        // The inner block closes the stream, so the whole file is on disk before ReadFile opens
        // it.
        std::ofstream out(big);
        out << "101,3\n";
        // Each face is its point count and three points. Face 2, for example, is written as 3,
        // then 2,0,0, then 3,0,0, then 2,1,0.
        for (int f = 0; f < 101; ++f) out << "3\n" << f << ",0,0\n" << f + 1 << ",0,0\n" << f << ",1,0\n";
    }
    polygon.ReadFile(big.string());
    const auto stamp = fs::last_write_time(big);
    sheets_.next = [](QDialog& dialog) {
        auto* style = OpenPage<CPolygonStylePage>(dialog, "PolygonStyle");
        QTreeWidgetItem* root = style->tree()->topLevelItem(0);
        EXPECT_EQ(root->childCount(), 1);
        EXPECT_TRUE(root->child(0)->text(0).startsWith("# of Faces > 100"));
        // A setting outside the shape is changed, so the apply has something to do while the write
        // time below must stay the same.
        style->smooth()->click();
        EXPECT_TRUE(Apply(dialog));
        return 1;
    };
    polygon.EditProperties();
    EXPECT_EQ(fs::last_write_time(big), stamp);
    // The notice is a single child of the root; had it been taken for a face, the count would no
    // longer be 101.
    EXPECT_EQ(polygon.Data().faces, 101);
}

TEST_F(ObjectPagesTest, LineStripPagesWriteOnlyWhatWasEditedAndCheckTheWidthFirst) {
    auto& strip = NewObject<CLineStripWnd>(kLineStripTool, {40, 40, 160, 160});
    const fs::path shared = strip.LineFile;
    ASSERT_EQ(shared.filename(), "Cube.lin");
    const auto stamp = fs::last_write_time(shared);
    const fs::path copy = fs::path(window_->UserDataDir()) / "Scene Data" / "Line Stripes" / "Cube.lin";
    sheets_.next = [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Line Stripe Properties");
        auto* style = OpenPage<CLineStylePage>(dialog, "LineStyle");
        EXPECT_FALSE(style->IsModified());
        EXPECT_EQ(style->tree()->topLevelItem(0)->child(0)->text(0), "Line 01");
        EXPECT_TRUE(Apply(dialog));
        return 1;
    };
    strip.EditProperties();
    EXPECT_EQ(fs::last_write_time(shared), stamp);
    EXPECT_FALSE(fs::exists(copy));
    // A width of 0, then one that is no number: refused, nothing applied.
    sheets_.next = [](QDialog& dialog) {
        auto* style = OpenPage<CLineStylePage>(dialog, "LineStyle");
        QTreeWidgetItem* p1 = style->tree()->topLevelItem(0)->child(0)->child(0);
        Rename(*style, p1->child(3), QStringLiteral("2.5"));  // red beyond 1: none
        // This one reads as a number and fails only on its range, while "thick" below doesn't read
        // at all. The two are reported with different messages, hence two queued answers.
        Type(style->width(), QStringLiteral("0"));
        EXPECT_FALSE(Apply(dialog));
        Type(style->width(), QStringLiteral("thick"));
        EXPECT_FALSE(Apply(dialog));
        return 0;
    };
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    strip.EditProperties();
    const std::vector<std::string> asked = Asked();
    // Earlier messages may stand in the list, so only the last two are looked at. The size is
    // asserted first because size() - 2 would wrap around on a shorter list.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2], "Line width should bigger than 0");
    EXPECT_EQ(asked.back(), "Syntax Error");
    EXPECT_EQ(strip.LineWidth.Text(), "1.0");
    EXPECT_FALSE(fs::exists(copy));
    // Edited and applied: the user's copy, with eight numbers a point.
    sheets_.next = [](QDialog& dialog) {
        auto* style = OpenPage<CLineStylePage>(dialog, "LineStyle");
        QTreeWidgetItem* line = style->tree()->topLevelItem(0)->child(0);
        // The first edit of this number went away with the refused sheet, so it is made again.
        Rename(*style, line->child(0)->child(3), QStringLiteral("2.5"));
        // The line itself is made current, so that AddItem puts the new point on it.
        style->tree()->setCurrentItem(line);
        style->AddItem();
        Type(style->factor(), QStringLiteral("2"));
        Type(style->width(), QStringLiteral("3"));
        style->smooth()->click();
        EXPECT_TRUE(Apply(dialog));
        return 1;
    };
    // Taken before the sheet opens; the file is later expected to hold one point more.
    const int points = strip.Data().counts[0];
    strip.EditProperties();
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(fs::path(strip.LineFile), copy);
    EXPECT_EQ(fs::last_write_time(shared), stamp);
    LineStripData back;
    ASSERT_EQ(ReadLineStripFile(copy.string(), back), 1);
    EXPECT_TRUE(back == strip.Data());
    EXPECT_EQ(back.counts[0], points + 1);
    // One number out of range leaves the whole colour unset, not just its red part.
    EXPECT_FALSE(back.points[0][0].HasColour());
    // The old count is the index of the added point, whose s was never filled in.
    EXPECT_EQ(back.points[0][static_cast<std::size_t>(points)].s, kNoValue);
    // The text itself is read here, because the parsed data doesn't show how many numbers a line
    // has. Two lines come before the first point.
    std::ifstream in(copy);
    std::string header, count, first;
    std::getline(in, header);
    std::getline(in, count);
    std::getline(in, first);
    std::istringstream numbers(first);
    int n = 0;
    // Counts the pieces between commas: "1,2,3" gives 3. The first point has no colour by now, yet
    // its line must still have all eight.
    for (std::string word; std::getline(numbers, word, ',');) ++n;
    EXPECT_EQ(n, 8) << first;
    EXPECT_EQ(strip.LineWidth.Evaluate(0), 3.0);
    EXPECT_EQ(strip.DataScale.Evaluate(0), 2.0);
    EXPECT_EQ(strip.SmoothLines, 1);
}

TEST_F(ObjectPagesTest, QuadricShapesLimitTheirStylesAndTextTakesItsStyle) {
    auto& quadric = NewObject<CQuadricWnd>(kQuadricTool, {40, 40, 160, 160});
    sheets_.next = [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Quadric Object Properties");
        auto* style = OpenPage<CQuadricStylePage>(dialog, "QuadricStyle");
        EXPECT_EQ(style->label(0)->text(), "Radius");
        EXPECT_FALSE(style->box(1)->isEnabled());
        style->style(2)->click();  // Silhoette
        // The teapot doesn't offer the style just chosen, so the choice must fall back to the
        // first one. Here setCurrentIndex alone is enough for the page to follow.
        style->shapes()->setCurrentIndex(CQuadricWnd::teapot);
        EXPECT_TRUE(style->style(0)->isChecked());
        EXPECT_FALSE(style->style(2)->isEnabled());
        // Typed while the teapot is shown, and expected in the object after two more changes of
        // shape: the box keeps its text.
        Type(style->box(0), QStringLiteral("0.3"));
        style->shapes()->setCurrentIndex(CQuadricWnd::octahedron);
        EXPECT_EQ(style->label(1)->text(), "1.0");
        style->shapes()->setCurrentIndex(CQuadricWnd::torus);
        Type(style->box(2), QStringLiteral("1.5"));  // slices must be whole
        EXPECT_FALSE(Apply(dialog));
        Type(style->box(2), QStringLiteral("12"));
        EXPECT_TRUE(Apply(dialog));
        return 1;
    };
    prompt_.push_answer(PromptAnswer::ok);
    quadric.EditProperties();
    EXPECT_EQ(quadric.ShapeIndex, CQuadricWnd::torus);
    // The style the teapot forced is still the chosen one after the change to the torus.
    EXPECT_EQ(quadric.DrawStyle, 100012);
    EXPECT_EQ(quadric.FirstDimension, 0.3);
    EXPECT_EQ(quadric.Slices, 12);

    auto& text = NewObject<CText3DWnd>(kTextTool, {200, 60, 260, 120});
    sheets_.next = [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Text Properties");
        auto* style = OpenPage<CTextStylePage>(dialog, "TextStyle");
        EXPECT_EQ(style->format()->currentText(), "Polygons");
        style->format()->setCurrentIndex(1);
        emit style->format()->activated(1);
        Type(style->extrusion(), QStringLiteral("0.05"));
        EXPECT_TRUE(Apply(dialog));
        return 1;
    };
    text.EditProperties();
    // The list runs against the stored values: its first entry, "Polygons", belongs to Format 1
    // and entry 1 to Format 0.
    EXPECT_EQ(text.Format, 0);
    EXPECT_EQ(text.Extrusion, 0.05);
}

}  // namespace
}  // namespace trevik::test
