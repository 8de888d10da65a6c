// The edits and lists of the workbench's bars, pages and dialogs: each
// named (the window's tests and the model file's collectors find it by its
// name) and carrying its control id (F1 asks for its help topic).
#pragma once

class QComboBox;
class QLineEdit;
class QWidget;

namespace kestiva {

// tip: the tool tip and status-bar text, none when null.
QLineEdit* new_edit(QWidget* parent, const char* name, int id, const char* tip = nullptr);
QComboBox* new_combo(QWidget* parent, const char* name, int id);
// Gives every number edit under `root` its field's rule (by its name, a
// "page_" prefix dropped): a text that does not fit is marked as it is
// typed, its tool tip the message naming the field.
void MarkNumberFields(QWidget* root);

}  // namespace kestiva
