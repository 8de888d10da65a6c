#pragma once
// Labels written with a mnemonic ("&From:", "T&o:") name the field beside
// them: Alt and the letter moves the focus there, and the label shows the
// letter underlined, never the ampersand.  A QLabel does that only once it
// has a buddy, so every label of the suite's windows gets its buddy here,
// from the layout it stands in, and a label that names no field shows its
// text without the ampersand.

class QLabel;
class QString;
class QWidget;

namespace platform::ui {

// For every label below `root` (and `root` itself when it is one) whose
// text holds a mnemonic and that has no buddy: the buddy becomes the first
// widget taking the focus that follows the label in its layout (the next
// cell of its grid row, else the cell below; the field of its form row; the
// next item of its box).  A label without such a widget keeps its text
// without the ampersand ("&&" stays one "&").
void BindLabelMnemonics(QWidget* root);

// Binds the labels of every window and every page of a tab or stack as it
// is shown, for the whole application (once; later calls do nothing).
void InstallLabelMnemonics();

// True when the label draws an ampersand of its mnemonic as text: a
// mnemonic in its text and no buddy.  "&&" (a real ampersand) is not one.
bool ShowsMnemonicAmpersand(const QLabel& label);

// The text without its mnemonic marks: "&From:" -> "From:", "R&&D" -> "R&D".
QString WithoutMnemonic(const QString& text);

}  // namespace platform::ui
