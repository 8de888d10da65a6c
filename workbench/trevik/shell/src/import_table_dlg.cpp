/*
 * The dialog gathers the layout of an ASCII table and reads the file with it. The controls start
 * from settings_, and from then on their change signals write back into it, so the import works
 * from settings_ and not from the widgets. ImportNow puts the table into result_ and closes the
 * dialog only when the reading succeeded; after a failure the user can correct the settings and
 * try again.
 */
#include "import_table_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "field_help.h"
#include "lorvex/conversions.h"
#include "platform/ui/context_help.h"
#include "platform/prompt.h"

namespace trevik {

// The order matters: the controls are built, filled from settings_, and only then connected, so
// the filling does not write back into the settings.
CImportTableDlg::CImportTableDlg(const std::string& path, QWidget* parent) : QDialog(parent), path_(path) {
    setWindowTitle(QStringLiteral("Import ASCII"));
    TakeFieldHelp(this, 7192);
    auto* layout = new QVBoxLayout(this);
    auto* file = new QFormLayout;
    auto* path_edit = new QLineEdit(QString::fromStdString(path), this);
    path_edit->setReadOnly(true);
    file->addRow(QStringLiteral("Path and file name to be imported:"), path_edit);
    // The validator restrains typing only. Unfinished or empty text still raises textChanged, so
    // the handlers must cope with text that is no number.
    const auto number_edit = [this](int low, int high) {
        auto* edit = new QLineEdit(this);
        edit->setValidator(new QIntValidator(low, high, edit));
        return edit;
    };
    skip_ = number_edit(0, 1000);
    file->addRow(QStringLiteral("First # of records to skip:"), skip_);
    layout->addLayout(file);

    auto* information = new QGroupBox(QStringLiteral("Data Information"), this);
    auto* info = new QFormLayout(information);
    rows_ = number_edit(1, 100000000);
    columns_ = number_edit(1, 100000);
    info->addRow(QStringLiteral("Set # of rows to be read:"), rows_);
    info->addRow(QStringLiteral("Set # of columns to be read:"), columns_);
    layout->addWidget(information);

    auto* multidata = new QGroupBox(QStringLiteral("Multidata Columns"), this);
    auto* multi = new QFormLayout(multidata);
    argument_count_ = number_edit(1, 1000);
    other_count_ = number_edit(1, 1000);
    multi->addRow(QStringLiteral("Set # of data (dimensions) for the first (argument) column. 1, 2, or 3."), argument_count_);
    multi->addRow(QStringLiteral("Set # of data for the second (function) and all other columns:"), other_count_);
    layout->addWidget(multidata);

    auto* header = new QGroupBox(QStringLiteral("Header Information (optional)"), this);
    auto* head = new QVBoxLayout(header);
    read_size_ = new QCheckBox(QStringLiteral("Read # of rows and columns in the first record: nRow, nCol"), header);
    read_counts_ = new QCheckBox(QStringLiteral("Read # of data for each column in the second record:\nnDat(i), i = 1, nCol;"), header);
    read_titles_ = new QCheckBox(QStringLiteral("Read column titles\nin the third record:\nTitle(iCol), iCol=1, nCol;"), header);
    read_roles_ = new QCheckBox(QStringLiteral("Read column associations\nin the fourth record:\nnAss(iCol), iCol = 1, nCol;"), header);
    for (QCheckBox* box : {read_size_, read_counts_, read_titles_, read_roles_}) head->addWidget(box);
    head->addWidget(new QLabel(QStringLiteral("nAss:       Column: \n    1          Argument \n    2          Function \n    3          ErrorBar \n    4          Auxilary"), header));
    layout->addWidget(header);
    layout->addWidget(new QLabel(QStringLiteral("Sample multidata set-up for F_i(x):  nRow=3  nCol=4  nDat(i)=1,2,2,2\n"
                                                "Multidimension set-up for  F_i(x1,x2):  nRow=3  nCol=4  nDat(i)=2,1,1,1"),
                                 this));

    auto* buttons = new QDialogButtonBox(this);
    // The button's own click is connected, not the box's accepted signal, so the accept role does
    // not close the dialog by itself; ImportNow decides that.
    import_ = buttons->addButton(QStringLiteral("Import &Now"), QDialogButtonBox::AcceptRole);
    QPushButton* count = buttons->addButton(QStringLiteral("Count Rows"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    import_->setDefault(true);
    layout->addWidget(buttons);
    connect(import_, &QPushButton::clicked, this, &CImportTableDlg::ImportNow);
    connect(count, &QPushButton::clicked, this, &CImportTableDlg::CountRows);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Initialisation: the settings into the controls, then the handlers act.
    read_size_->setChecked(settings_.read_size);
    read_counts_->setChecked(settings_.read_counts);
    read_titles_->setChecked(settings_.read_titles);
    read_roles_->setChecked(settings_.read_roles);
    // Written directly because zero is a real setting here, and Show would leave the field blank
    // for it.
    skip_->setText(QString::number(settings_.skip));
    Show(columns_, settings_.columns);
    Show(rows_, settings_.rows);
    // The fields' help entries (the buttons lead to the dialog's).
    const std::pair<QWidget*, int> fields[] = {{path_edit, 8224},       {skip_, 8232},        {rows_, 8220},
                                               {columns_, 8221},        {argument_count_, 8222}, {other_count_, 8223},
                                               {read_size_, 8225},      {read_counts_, 8231}, {read_titles_, 8229},
                                               {read_roles_, 8230}};
    for (const auto& [field, id] : fields) platform::ui::SetControlId(field, id);
    Show(argument_count_, settings_.argument_count);
    Show(other_count_, settings_.other_count);
    // The boxes were checked before their handlers existed, so the enabling of the fields has to
    // be brought in line by hand once.
    ApplyCheckRules();
    connect(read_size_, &QCheckBox::toggled, this, [this](bool on) {
        // The setting must change first, because ApplyCheckRules looks at settings_ and not at the
        // box.
        settings_.read_size = on;
        ApplyCheckRules();
    });
    connect(read_counts_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.read_counts = on;
        ApplyCheckRules();
    });
    connect(read_titles_, &QCheckBox::toggled, this, [this](bool on) { settings_.read_titles = on; });
    connect(read_roles_, &QCheckBox::toggled, this, [this](bool on) { settings_.read_roles = on; });
    connect(skip_, &QLineEdit::textChanged, this, [this] {
        int value = 0;
        // Text that does not convert means skipping no records, unlike the count fields, where it
        // is stored as -1.
        settings_.skip = lorvex::CString_to_IntVal(skip_->text().toStdString(), value) == 1 ? value : 0;
    });
    // textChanged also fires for text set by the program, which is how the numbers found by
    // CountRows reach the settings.
    connect(rows_, &QLineEdit::textChanged, this, [this] { Take(rows_, settings_.rows); });
    connect(columns_, &QLineEdit::textChanged, this, [this] { Take(columns_, settings_.columns); });
    connect(argument_count_, &QLineEdit::textChanged, this, [this] { Take(argument_count_, settings_.argument_count); });
    connect(other_count_, &QLineEdit::textChanged, this, [this] { Take(other_count_, settings_.other_count); });
    // Until this point Take stores nothing.
    initialising_ = false;
}

// The counterpart of Take: a setting of 12 shows as 12, while zero or less, such as the -1 for no
// value, shows as an empty field.
void CImportTableDlg::Show(QLineEdit* edit, int value) { edit->setText(value > 0 ? QString::number(value) : QString()); }

// Stores the number when the conversion reports 1, and otherwise -1, so a former value does not
// outlive text that has become unreadable.
void CImportTableDlg::Take(QLineEdit* edit, int& field) {
    if (initialising_) return;
    int value = -1;
    field = lorvex::CString_to_IntVal(edit->text().toStdString(), value) == 1 ? value : -1;
}

// Sizes and data counts that the file's header is to supply cannot be typed. Disabling a field
// leaves its text and its setting as they were, so they are there again when the box is unchecked.
void CImportTableDlg::ApplyCheckRules() {
    rows_->setEnabled(!settings_.read_size);
    columns_->setEnabled(!settings_.read_size);
    argument_count_->setEnabled(!settings_.read_counts);
    other_count_->setEnabled(!settings_.read_counts);
}

// Fills both fields or neither: if either count is zero, the present entries stay and no message
// appears. CountAsciiRows gets only the path, so the dialog's settings play no part in the count.
// An exception is shown and the dialog stays open.
void CImportTableDlg::CountRows() {
    try {
        const AsciiRowCount count = CountAsciiRows(path_);
        if (count.rows > 0 && count.columns > 0) {
            rows_->setText(QString::number(count.rows));
            columns_->setText(QString::number(count.columns));
        }
    } catch (const std::exception& error) {
        platform::ask(error.what(), platform::PromptKind::ok, platform::PromptSeverity::error);
    }
}

void CImportTableDlg::ImportNow() {
    try {
        // If this throws, the assignment does not take place and result_ keeps what it held
        // before.
        result_ = ImportAsciiTable(path_, settings_);
    } catch (const std::exception& error) {
        platform::ask(error.what(), platform::PromptKind::ok, platform::PromptSeverity::error);
        return;
    }
    // A failure can also come back as text in the result rather than as an exception; both ways
    // leave the dialog open.
    if (!result_.error.empty()) {
        platform::ask("File read error!\n" + path_ + ": " + result_.error, platform::PromptKind::ok,
                      platform::PromptSeverity::error);
        return;
    }
    // Line numbers count from 1 here, with zero meaning that no such field was met. This is only a
    // warning, and the import is still accepted after it.
    if (result_.first_non_number_line > 0)
        platform::ask("Line " + std::to_string(result_.first_non_number_line) + " of " + path_ +
                          " holds a field that is not a number; it was read as no value.",
                      platform::PromptKind::ok, platform::PromptSeverity::warning);
    accept();
}

}  // namespace trevik
