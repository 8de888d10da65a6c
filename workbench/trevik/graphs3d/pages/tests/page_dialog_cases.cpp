// The plot pages' dialogs for the F1 test.
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QApplication>

#include "field_help_cases.h"
#include "glemmar/color_list.h"
#include "shape_dialogs.h"
#include "style_combos.h"
#include "font_combos.h"
#include "symbol_pickers.h"
#include "text_editor.h"

namespace trevik::test {

// Each entry joins a title, a factory that makes the dialog only when called, a function that
// picks widgets out of it, and a list of numbers. Both lists of an entry have the same length (5,
// 4, 5 and 1), so a widget added, dropped or moved needs the same change in the numbers.
std::vector<DialogCase> PageDialogCases() {
    return {
        {"Properties of a rectangle", [](CTrevikFrame&) { return std::make_unique<CRectProperties>(FrameStyle{}); },
         [](QWidget& d) {
             // The cast is unchecked and holds only because this entry's own factory makes a
             // CRectProperties; change both together.
             auto& dialog = static_cast<CRectProperties&>(d);
             return std::vector<QWidget*>{dialog.no_border(), dialog.thickness(), dialog.pattern(),
                                          dialog.fill_colors(), ButtonTexted(&dialog, "Cancel")};
         },
         {8351, 7385, 7246, 7249, 7140}},
        {"Properties of a line", [](CTrevikFrame&) { return std::make_unique<CLineProperties>(LineStyle{}); },
         [](QWidget& d) {
             auto& dialog = static_cast<CLineProperties&>(d);
             return std::vector<QWidget*>{dialog.style_list(), dialog.at_end(), dialog.arrow_length(),
                                          ButtonTexted(&dialog, "OK")};
         },
         {7540, 7284, 7245, 7197}},
        {"Text Properties", [](CTrevikFrame&) { return std::make_unique<CTextPropFrm>(TextLines{}, 0, 11); },
         [](QWidget& d) {
             auto& editor = static_cast<CTextPropFrm&>(d);
             return std::vector<QWidget*>{editor.colours(), editor.angle_box(),
                                          editor.quarter_turn(), editor.sizes(), editor.edit()};
         },
         {9009, 8470, 8479, 7398, 8466}},
        // A picker is a window of the editor's own; its buttons lead to its entry.
        {"Greek", [](CTrevikFrame&) { return std::make_unique<CTextPropFrm>(TextLines{}, 0, 11); },
         [](QWidget& d) {
             // The argument is the text editor, not the picker, so the picker is fetched through
             // it.
             CGreekDlg* greek = static_cast<CTextPropFrm&>(d).greek();
             greek->show();
             // Qt gives keyboard focus only within the active window, and showing a window does
             // not activate it at once.
             QApplication::setActiveWindow(greek);
             // Handles the pending show and activation events before the button is returned.
             QApplication::processEvents();
             return std::vector<QWidget*>{greek->ButtonOf('a')};
         },
         {8488}},
    };
}

}  // namespace trevik::test
