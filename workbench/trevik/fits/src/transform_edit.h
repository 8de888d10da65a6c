#pragma once
// The expression editor of a form window: its text is the expression, and
// the transformation engine behind it writes the target column.

#include <QPlainTextEdit>

#include <string>

#include "trevik/fits/transform.h"
#include "workbench_host.h"

namespace platform {
class Archive;
}

namespace trevik {

class CTrevikFrame;

namespace detail {
// Built before the engine that uses it.
struct TransformHostHolder {
    explicit TransformHostHolder(CTrevikFrame& workbench) : host(workbench) {}
    WorkbenchTransformHost host;
};
}  // namespace detail

class CTransformEdit : public QPlainTextEdit, private detail::TransformHostHolder, public CTransform {
    Q_OBJECT
public:
    CTransformEdit(CTrevikFrame& workbench, QWidget* parent);

    // With a trigger variable the expression is applied only when it uses
    // that variable, and the change keeps the undo record of the user's
    // own last change.  On success the target is marked changed and, with
    // send_redraw, the curves and surfaces bound to it are redrawn.
    int ApplyExpression(const TransformRange& range, bool send_redraw, const std::string& trigger,
                        const std::string& default_table, const std::string& target, std::string& message);
    int ApplyGrid(const GridSettings& grid, bool send_redraw, const std::string& trigger, std::string& message);
    int UndoTransform(bool send_redraw);

    std::string Expression() const { return toPlainText().toStdString(); }
    void LoadText(platform::Archive& archive);
    void StoreText(platform::Archive& archive) const;

private:
    void Changed(DataColumn* column, bool send_redraw);
    CTrevikFrame& workbench_;
};

}  // namespace trevik
