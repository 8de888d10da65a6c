#pragma once
// Property sheets: a dialog with one tab per page and the buttons OK,
// Cancel, Apply and Help.  A page is set up (OnInitDialog) the first time it
// is shown or activated; it marks itself modified to enable Apply; OK and
// Apply apply every page opened so far, in tab order, and stop at the first
// page that refuses (that page is then made current and the sheet stays
// open).  Pages never opened are neither applied nor cancelled.

#include <QDialog>
#include <QString>
#include <QWidget>

#include <vector>

class QDialogButtonBox;
class QPushButton;
class QTabWidget;

namespace platform::ui {

class PropertySheet;

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    // help_id: the page's help context is HELP_CONTEXT_BASE + help_id
    // (0: no help topic).
    explicit PropertyPage(const QString& title, int help_id = 0, QWidget* parent = nullptr);
    ~PropertyPage() override;

    const QString& Title() const noexcept { return title_; }
    int HelpId() const noexcept { return help_id_; }

    // Marks the page modified (or not); the sheet's Apply button is enabled
    // while any opened page is modified.
    void SetModified(bool modified = true);
    bool IsModified() const noexcept { return modified_; }
    // True once OnInitDialog has run.
    bool IsInitialized() const noexcept { return initialized_; }
    // The sheet the page has been added to, or null.
    PropertySheet* Sheet() const noexcept { return sheet_; }

    // Set-up on first display; the controls exist (they are built by the
    // derived constructor) but nothing is shown yet.
    virtual void OnInitDialog() {}
    // OK or Apply: take the page's values.  Return false to refuse (the
    // page reports why); the base clears the modified flag and accepts.
    virtual bool OnApply();
    // Cancel: the base does nothing.
    virtual void OnCancel() {}
    // The page becomes / stops being the current tab.  Returning false from
    // OnKillActive keeps the page current.
    virtual void OnSetActive() {}
    virtual bool OnKillActive() { return true; }
    // Help button while this page is current: the base asks for the page's
    // context (RequestHelp with HELP_CONTEXT) when help_id is not 0.
    virtual void OnHelp();

signals:
    void modifiedChanged(bool modified);

private:
    friend class PropertySheet;
    void EnsureInitialized();

    QString title_;
    int help_id_;
    bool modified_ = false;
    bool initialized_ = false;
    PropertySheet* sheet_ = nullptr;
};

class PropertySheet : public QDialog {
    Q_OBJECT
public:
    // Result codes of DoModal.
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    // select_page: the page made current when the sheet is first shown.
    explicit PropertySheet(const QString& caption, QWidget* parent = nullptr, int select_page = 0);
    ~PropertySheet() override;

    // Appends a page as the next tab; the sheet takes ownership (the page
    // becomes its child) unless it is removed again.
    void AddPage(PropertyPage* page);
    // Takes the page out of the sheet; the caller owns it again.
    void RemovePage(PropertyPage* page);
    int GetPageCount() const;
    PropertyPage* GetPage(int index) const;
    int GetPageIndex(const PropertyPage* page) const;  // -1 when absent
    PropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    // Makes the page current and sets it up if it is not yet; works while
    // the sheet is hidden.  False for an index out of range or when the
    // current page refuses to be left.
    bool SetActivePage(int index);
    bool SetActivePage(PropertyPage* page);

    // Runs the sheet modally: IDOK after OK, IDCANCEL after Cancel or close.
    int DoModal();
    // Applies every opened page in tab order; false when a page refused.
    bool Apply();

    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* HelpButton() const { return help_; }
    QTabWidget* TabWidget() const { return tabs_; }

public slots:
    void accept() override;  // OK
    void reject() override;  // Cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnCurrentChanged(int index);
    void UpdateApplyButton();
    void OnHelpClicked();

    QTabWidget* tabs_;
    QDialogButtonBox* buttons_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
    QPushButton* help_;
    int select_page_;
    int current_ = -1;
    bool switching_ = false;
};

}  // namespace platform::ui
