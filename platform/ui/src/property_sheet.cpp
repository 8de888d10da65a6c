#include "platform/ui/property_sheet.h"
#include "platform/ui/label_mnemonics.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ui/context_help.h"

namespace platform::ui {

PropertyPage::PropertyPage(const QString& title, int help_id, QWidget* parent)
    : QWidget(parent), title_(title), help_id_(help_id) {}

PropertyPage::~PropertyPage() = default;

void PropertyPage::SetModified(bool modified) {
    if (modified_ == modified) return;
    modified_ = modified;
    emit modifiedChanged(modified);
}

bool PropertyPage::OnApply() {
    SetModified(false);
    return true;
}

void PropertyPage::OnHelp() {
    if (help_id_ != 0) RequestHelp(HELP_CONTEXT_BASE + static_cast<std::uint32_t>(help_id_), HELP_CONTEXT);
}

void PropertyPage::EnsureInitialized() {
    if (initialized_) return;
    // Set before the call: a page that activates itself during its set-up
    // must not be set up twice.
    initialized_ = true;
    OnInitDialog();
    BindLabelMnemonics(this);
}

PropertySheet::PropertySheet(const QString& caption, QWidget* parent, int select_page)
    : QDialog(parent), select_page_(select_page) {
    setWindowTitle(caption);
    tabs_ = new QTabWidget(this);
    buttons_ = new QDialogButtonBox(this);
    ok_ = buttons_->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons_->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    apply_ = buttons_->addButton(tr("&Apply"), QDialogButtonBox::ApplyRole);
    help_ = buttons_->addButton(tr("Help"), QDialogButtonBox::HelpRole);
    ok_->setDefault(true);
    apply_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);

    connect(ok_, &QPushButton::clicked, this, &PropertySheet::accept);
    connect(cancel_, &QPushButton::clicked, this, &PropertySheet::reject);
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
    connect(help_, &QPushButton::clicked, this, &PropertySheet::OnHelpClicked);
    connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheet::OnCurrentChanged);
}

PropertySheet::~PropertySheet() = default;

void PropertySheet::AddPage(PropertyPage* page) {
    if (page == nullptr || GetPageIndex(page) >= 0) return;
    page->sheet_ = this;
    connect(page, &PropertyPage::modifiedChanged, this, &PropertySheet::UpdateApplyButton);
    // Adding the first tab makes it current; that is not yet a display.
    switching_ = true;
    tabs_->addTab(page, page->Title());
    switching_ = false;
    UpdateApplyButton();
}

void PropertySheet::RemovePage(PropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0) return;
    switching_ = true;
    tabs_->removeTab(index);
    switching_ = false;
    disconnect(page, nullptr, this, nullptr);
    page->setParent(nullptr);
    page->sheet_ = nullptr;
    if (current_ == index) current_ = -1;
    else if (current_ > index) --current_;
    UpdateApplyButton();
}

int PropertySheet::GetPageCount() const { return tabs_->count(); }

PropertyPage* PropertySheet::GetPage(int index) const {
    return qobject_cast<PropertyPage*>(tabs_->widget(index));
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const {
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->widget(i) == page) return i;
    }
    return -1;
}

PropertyPage* PropertySheet::GetActivePage() const { return current_ >= 0 ? GetPage(current_) : nullptr; }

int PropertySheet::GetActiveIndex() const { return current_; }

bool PropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= tabs_->count()) return false;
    if (index == current_) {
        GetPage(index)->EnsureInitialized();
        return true;
    }
    if (PropertyPage* old = GetActivePage(); old != nullptr && !old->OnKillActive()) return false;
    current_ = index;
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    PropertyPage* page = GetPage(index);
    page->EnsureInitialized();
    page->OnSetActive();
    return true;
}

bool PropertySheet::SetActivePage(PropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void PropertySheet::OnCurrentChanged(int index) {
    if (switching_ || index == current_) return;
    // The user clicked a tab.
    const int wanted = index;
    switching_ = true;
    tabs_->setCurrentIndex(current_ >= 0 ? current_ : 0);
    switching_ = false;
    SetActivePage(wanted);
}

void PropertySheet::showEvent(QShowEvent* event) {
    if (current_ < 0 && tabs_->count() > 0) {
        const int first = (select_page_ >= 0 && select_page_ < tabs_->count()) ? select_page_ : 0;
        SetActivePage(first);
    }
    QDialog::showEvent(event);
}

int PropertySheet::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

bool PropertySheet::Apply() {
    for (int i = 0; i < tabs_->count(); ++i) {
        PropertyPage* page = GetPage(i);
        if (page == nullptr || !page->IsInitialized()) continue;
        if (!page->OnApply()) {
            SetActivePage(i);
            UpdateApplyButton();
            return false;
        }
    }
    UpdateApplyButton();
    return true;
}

void PropertySheet::accept() {
    // The current page may refuse to be left (its values are not valid).
    if (PropertyPage* page = GetActivePage(); page != nullptr && !page->OnKillActive()) return;
    if (!Apply()) return;
    QDialog::accept();
}

void PropertySheet::reject() {
    for (int i = 0; i < tabs_->count(); ++i) {
        PropertyPage* page = GetPage(i);
        if (page != nullptr && page->IsInitialized()) page->OnCancel();
    }
    QDialog::reject();
}

void PropertySheet::UpdateApplyButton() {
    bool any = false;
    for (int i = 0; i < tabs_->count(); ++i) {
        PropertyPage* page = GetPage(i);
        if (page != nullptr && page->IsInitialized() && page->IsModified()) any = true;
    }
    apply_->setEnabled(any);
}

void PropertySheet::OnHelpClicked() {
    if (PropertyPage* page = GetActivePage(); page != nullptr) page->OnHelp();
}

}  // namespace platform::ui
