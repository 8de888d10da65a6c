#pragma once
// An edit field with a spin beside it, as the bars use them: the text is
// the user's (it may be anything and is stored as typed); the arrows step
// an integer within a range and write it into the field.

#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

#include <string>

namespace trevik {

class CSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit CSpinEdit(QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QSpinBox* spin() const { return spin_; }
    void SetRange(int low, int high);
    // The spin's position, written into the field.
    void SetPosition(int position);
    std::string Text() const { return edit_->text().toStdString(); }
    void SetText(const std::string& text);
    // The field read as an integer; 0 when it is none.
    int Value() const;

signals:
    void textEdited();

private:
    QLineEdit* edit_;
    QSpinBox* spin_;
};

}  // namespace trevik
