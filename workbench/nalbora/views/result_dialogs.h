// The result dialogs of the computed properties.  Until the result views
// are built, each dialog only says which result it will show and from which
// file; the properties bar creates one per property and shows it on request.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace nalbora {

class CVisualizeResultDlg : public QDialog {
    Q_OBJECT
public:
    // property: the property's title ("Density of States"); kind: its code.
    CVisualizeResultDlg(const QString& property, int kind, QWidget* parent);

    int kind() const { return kind_; }
    const QString& property() const { return property_; }
    const QString& file() const { return file_; }
    // Takes the result file (kept hidden until shown).
    void LoadResultFile(const QString& path);

private:
    void refresh();
    QString property_;
    int kind_;
    QString file_;
    QLabel* text_;
};

}  // namespace nalbora
