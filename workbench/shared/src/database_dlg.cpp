/*
 * Shows the catalogues of a setup database, the items of the selected catalogue and the comment of
 * the selected item, and moves setups between the database and the window that opened the dialog.
 * Selection drives the display: a new catalogue row refills the items, and a new item row shows
 * its comment. The button handlers take the catalogue and item from the current rows, ask the
 * user, and then change the database. The window's own data pass through the store and load
 * callbacks of window_, so the dialog knows nothing of their content.
 */
#include "wbshared/database_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <filesystem>

#include "wbshared/case_files.h"
#include "wbshared/setup_database.h"
#include "platform/prompt.h"

namespace wbshared {

namespace fs = std::filesystem;

namespace {

bool ask_yes(const std::string& text) {
    // Whatever answer is not yes counts as no, so a question that is dismissed changes nothing.
    return platform::ask(text, platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
           platform::PromptAnswer::yes;
}

bool dialog_catalogue_title(QWidget* parent, QString& title) {
    bool ok = false;
    // A cancelled input also overwrites title, so callers must go by the returned flag and not by
    // the text.
    title = QInputDialog::getText(parent, QObject::tr("Adding New Catalog"), QObject::tr("Specify Catalog Title:"),
                                  QLineEdit::Normal, QString(), &ok);
    return ok;
}

bool dialog_item(QWidget* parent, const QString& prompt, QString& title, QString& comment) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Adding New Item"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    auto* form = new QFormLayout;
    auto* title_edit = new QLineEdit(title, &dialog);
    // The suggested title is selected, so typing replaces it while a plain OK keeps it.
    title_edit->selectAll();
    form->addRow(QObject::tr("Specify New Item Title:"), title_edit);
    layout->addLayout(form);
    auto* box = new QGroupBox(QObject::tr("Comment"), &dialog);
    auto* comment_edit = new QPlainTextEdit(box);
    (new QVBoxLayout(box))->addWidget(comment_edit);
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // On Cancel, title and comment stay as the caller passed them. The widgets are children of the
    // local dialog and are destroyed with it, so their texts must be read before returning.
    if (dialog.exec() != QDialog::Accepted) return false;
    title = title_edit->text();
    comment = comment_edit->toPlainText();
    return true;
}

}  // namespace

// Both input dialogs are called through these static functions, so a replacement takes effect for
// every CDatabaseDlg. It must keep the contract: false means cancelled, and the handler then stops
// without a change.
std::function<bool(QWidget*, QString&)> CDatabaseDlg::ask_catalogue_title = dialog_catalogue_title;
std::function<bool(QWidget*, const QString&, QString&, QString&)> CDatabaseDlg::ask_item = dialog_item;

// The title is read from window_, not from the parameter, which has been moved from by then. This
// relies on window_ being declared before setup_title_ in the class, since members are initialised
// in declaration order.
CDatabaseDlg::CDatabaseDlg(QWidget* parent, const SetupDatabase& database, DatabaseWindow window)
    : QDialog(parent), database_(database), window_(std::move(window)),
      setup_title_(QString::fromStdString(case_name_of(window_.title))) {
    setWindowTitle(tr("Database"));
    setObjectName(window_.object_name);
    auto* layout = new QGridLayout(this);
    auto* current = new QLineEdit(setup_title_, this);
    current->setReadOnly(true);
    layout->addWidget(new QLabel(window_.window_label, this), 0, 0);
    layout->addWidget(current, 0, 1);
    auto* add = new QPushButton(tr("&Add to Catalog"), this);
    layout->addWidget(add, 0, 2);
    catalogues_ = new QListWidget(this);
    items_ = new QListWidget(this);
    layout->addWidget(new QLabel(tr("Available Catalogs"), this), 1, 0);
    layout->addWidget(new QLabel(tr("Catalog Content:"), this), 1, 1);
    layout->addWidget(catalogues_, 2, 0);
    layout->addWidget(items_, 2, 1, 1, 2);
    auto* create = new QPushButton(tr("&Create New..."), this);
    auto* remove_catalogue = new QPushButton(tr("&Remove..."), this);
    auto* load = new QPushButton(tr("&Load Data..."), this);
    auto* remove_item = new QPushButton(tr("&Remove..."), this);
    layout->addWidget(create, 3, 0);
    layout->addWidget(remove_catalogue, 4, 0);
    layout->addWidget(load, 3, 1);
    layout->addWidget(remove_item, 4, 1);
    comment_ = new QPlainTextEdit(this);
    comment_->setReadOnly(true);
    layout->addWidget(new QLabel(tr("Comment"), this), 5, 0);
    layout->addWidget(comment_, 6, 0, 1, 3);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(close, 7, 0, 1, 3);

    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, &CDatabaseDlg::OnCreateCatalogue);
    connect(remove_catalogue, &QPushButton::clicked, this, &CDatabaseDlg::OnRemoveCatalogue);
    connect(add, &QPushButton::clicked, this, &CDatabaseDlg::OnAddToCatalogue);
    connect(remove_item, &QPushButton::clicked, this, &CDatabaseDlg::OnRemoveItem);
    connect(load, &QPushButton::clicked, this, &CDatabaseDlg::OnLoadData);
    connect(catalogues_, &QListWidget::currentRowChanged, this, &CDatabaseDlg::fill_items);
    connect(items_, &QListWidget::currentRowChanged, this, &CDatabaseDlg::show_comment);
    // The first fill comes after the connections and after all widgets exist: selecting row 0 runs
    // fill_items, which selects the first item and so runs show_comment.
    fill_catalogues();
}

// An empty text stands for no selection; the handlers test for it before they use the database.
QString CDatabaseDlg::catalogue() const {
    return catalogues_->currentItem() ? catalogues_->currentItem()->text() : QString();
}

QString CDatabaseDlg::item() const { return items_->currentItem() ? items_->currentItem()->text() : QString(); }

void CDatabaseDlg::fill_catalogues() {
    catalogues_->clear();
    for (const std::string& name : database_.catalogues()) catalogues_->addItem(QString::fromStdString(name));
    if (catalogues_->count() > 0) catalogues_->setCurrentRow(0);
}

void CDatabaseDlg::fill_items() {
    if (catalogue().isEmpty()) return;
    items_->clear();
    const std::string cat = catalogue().toStdString();
    // Tells whether an item has a file with the given extension. The file's extension is
    // lower-cased and keeps its dot, so "A.XYZ" matches ".xyz", and the extensions in window_ must
    // be given in that form. An empty extension matches nothing.
    const auto holds = [&](const std::string& name, const std::string& extension) {
        if (extension.empty()) return false;
        for (const fs::path& file : database_.item_files(cat, name)) {
            std::string own = file.extension().string();
            for (char& c : own) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (own == extension) return true;
        }
        return false;
    };
    // An item is hidden only if it has a file of the other kind and none of this window's kind.
    // Items with both kinds or with neither are listed, and an empty other_extension hides
    // nothing.
    for (const std::string& name : database_.items(cat))
        if (holds(name, window_.setup_extension) || !holds(name, window_.other_extension))
            items_->addItem(QString::fromStdString(name));
    if (items_->count() > 0) items_->setCurrentRow(0);
}

void CDatabaseDlg::show_comment() {
    if (item().isEmpty()) return;
    comment_->setPlainText(QString::fromStdString(database_.comment(catalogue().toStdString(), item().toStdString())));
}

void CDatabaseDlg::OnCreateCatalogue() {
    QString title;
    if (!ask_catalogue_title(this, title)) return;
    if (database_.create_catalogue(title.toStdString())) {
        // The selection is noted before the refill, which clears the list and selects row 0. The
        // catalogue that was current is then selected again, not the new one; if there was none,
        // the first row stays selected.
        const QString keep = catalogue();
        fill_catalogues();
        const auto found = catalogues_->findItems(keep, Qt::MatchExactly);
        if (!found.isEmpty()) catalogues_->setCurrentItem(found.front());
    }
}

void CDatabaseDlg::OnRemoveCatalogue() {
    if (catalogue().isEmpty()) return;
    if (!ask_yes("Are You sure to remove catalog  " + catalogue().toStdString() + " and all its content?")) return;
    if (database_.remove_catalogue(catalogue().toStdString())) {
        // takeItem hands the row over to the caller, so it must be deleted here. The row goes only
        // after the database reports the removal.
        delete catalogues_->takeItem(catalogues_->currentRow());
        items_->clear();
    }
}

void CDatabaseDlg::OnRemoveItem() {
    if (catalogue().isEmpty() || item().isEmpty()) return;
    if (!ask_yes("Remove Item " + item().toStdString() + " from the catalog " + catalogue().toStdString() + "?")) return;
    if (database_.remove_item(catalogue().toStdString(), item().toStdString())) delete items_->takeItem(items_->currentRow());
}

void CDatabaseDlg::OnAddToCatalogue() {
    if (catalogue().isEmpty()) return;
    const std::string cat = catalogue().toStdString();
    // Example catalogues are turned down before the user is asked for a title and comment.
    if (database_.is_example(cat)) {
        platform::ask("The catalog " + cat + " belongs to the installation's examples and cannot be changed.",
                      platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    QString title = setup_title_, comment;
    const QString prompt = tr("Retrive data from ") + setup_title_ + tr(" window\nand add them to the catalog ") +
                           catalogue() + "?";
    if (!ask_item(this, prompt, title, comment)) return;
    const std::string item_title = title.toStdString();
    // The title becomes a folder name, so it is checked before item_dir builds a path from it.
    if (const std::string problem = folder_title_problem(item_title); !problem.empty()) {
        platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    const fs::path folder = database_.item_dir(cat, item_title);
    const bool existed = fs::exists(folder);
    // The question comes before store, so a no leaves the existing folder as it was.
    if (existed && !ask_yes("Directory already exists. Overwrite existing files?")) return;
    // If the window cannot store its data, the handler ends here: no comment is written and the
    // list stays unchanged.
    if (!window_.store(folder, item_title)) return;
    database_.write_comment(cat, item_title, comment.toStdString());
    fill_items();
}

void CDatabaseDlg::OnLoadData() {
    if (catalogue().isEmpty() || item().isEmpty()) return;
    if (!ask_yes("Retrieve Data for " + item().toStdString() + " from the catalog " + catalogue().toStdString() +
                 "\nand put them into " + setup_title_.toStdString() + " window?"))
        return;
    // The files are looked up and handed to the window while the item is still selected. The
    // dialog then ends as accepted, whereas Close ends it as rejected, so a caller can tell the
    // two apart.
    window_.load(database_.item_files(catalogue().toStdString(), item().toStdString()));
    accept();
}

}  // namespace wbshared
