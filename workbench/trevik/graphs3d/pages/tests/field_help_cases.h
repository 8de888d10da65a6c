#pragma once
// The dialogs of the F1 test: how a case opens its dialog, the fields it
// presses F1 on, in order, and the help entries they ask for.

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace trevik {
class CTrevikFrame;
}

namespace trevik::test {

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>(CTrevikFrame&)> open;
    std::function<std::vector<QWidget*>(QWidget&)> fields;
    std::vector<int> entries;
};

// The button of a dialog with the text (null when none has it).
QWidget* ButtonTexted(QWidget* dialog, const char* text);

// The plot pages' dialogs (their headers and the scenes' do not go together
// in one file).
std::vector<DialogCase> PageDialogCases();

}  // namespace trevik::test
