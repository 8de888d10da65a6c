#include "spectral_dialog.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "lorvex/conversions.h"
#include "platform/prompt.h"
#include "wbshared/handover.h"

namespace kestiva {

namespace {

constexpr int KIND_ROLE = Qt::UserRole + 1;
constexpr int FUNCTION_ROLE = Qt::UserRole + 2;

QString two_digits(int n) { return QString::asprintf("%02d", n); }

int whole(const QLineEdit* edit) {
    int value = 0;
    lorvex::CString_to_IntVal(edit->text().trimmed().toStdString(), value);
    return value;
}

double real(const QLineEdit* edit) {
    double value = 0;
    lorvex::CString_to_DblVal(edit->text().trimmed().toStdString(), value);
    return value;
}

}  // namespace

// ---- the options tree ------------------------------------------------------

CSpectralOptionsTree::CSpectralOptionsTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setObjectName(QStringLiteral("SpectralOptionsTree"));
}

CSpectralOptionsTree::Kind CSpectralOptionsTree::kind_of(const QTreeWidgetItem* item) {
    return static_cast<Kind>(item->data(0, KIND_ROLE).toInt());
}

void CSpectralOptionsTree::Reset(const views::SpectralTree& model, views::ResultKind kind) {
    kind_ = kind;
    clear();
    auto make = [](QTreeWidgetItem* parent, const QString& text, Kind kind, bool editable, bool draggable) {
        auto* item = new QTreeWidgetItem(parent, {text});
        item->setData(0, KIND_ROLE, kind);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (editable) flags |= Qt::ItemIsEditable;
        if (draggable) flags |= Qt::ItemIsDragEnabled;
        if (kind == k_pages_root || kind == k_page) flags |= Qt::ItemIsDropEnabled;
        item->setFlags(flags);
        return item;
    };
    data_root_ = make(nullptr, tr("Data Table"), k_data_root, false, false);
    addTopLevelItem(data_root_);
    make(data_root_, QString::fromStdString(model.table_name), k_table, true, false);
    pages_root_ = make(nullptr, tr("Plot Pages"), k_pages_root, false, false);
    addTopLevelItem(pages_root_);
    for (const auto& p : model.pages) {
        QTreeWidgetItem* page_item = make(pages_root_, QString::fromStdString(p.name), k_page, true, true);
        for (const std::string& g : p.graphs) {
            QTreeWidgetItem* graph_item = make(page_item, QString::fromStdString(g), k_graph, true, true);
            graph_item->setData(0, FUNCTION_ROLE, views::function_of_graph(g, kind));
        }
    }
    functions_root_ = make(nullptr, tr("Spectral Functions"), k_functions_root, false, false);
    addTopLevelItem(functions_root_);
    const auto& titles = views::column_titles(kind);
    for (int f = 0; f < 8; ++f) {
        QTreeWidgetItem* item = make(functions_root_, QString::fromStdString(titles[static_cast<std::size_t>(f) + 1]),
                                     k_function, false, true);
        item->setData(0, FUNCTION_ROLE, f);
    }
    expandAll();
}

views::SpectralTree CSpectralOptionsTree::Tree() const {
    views::SpectralTree model;
    if (data_root_ != nullptr && data_root_->childCount() > 0)
        model.table_name = data_root_->child(0)->text(0).toStdString();
    for (int p = 0; pages_root_ != nullptr && p < pages_root_->childCount(); ++p) {
        const QTreeWidgetItem* page_item = pages_root_->child(p);
        views::SpectralTree::Page page;
        page.name = page_item->text(0).toStdString();
        for (int g = 0; g < page_item->childCount(); ++g) page.graphs.push_back(page_item->child(g)->text(0).toStdString());
        model.pages.push_back(std::move(page));
    }
    return model;
}

QTreeWidgetItem* CSpectralOptionsTree::AddPage(const QString& name) {
    auto* item = new QTreeWidgetItem(pages_root_, {name});
    item->setData(0, KIND_ROLE, k_page);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    pages_root_->setExpanded(true);
    return item;
}

QTreeWidgetItem* CSpectralOptionsTree::AddGraph(QTreeWidgetItem* page_item, int f) {
    const auto& titles = views::column_titles(kind_);
    const QString text = QString::fromStdString(titles[static_cast<std::size_t>(f) + 1]) + " " +
                         two_digits(page_item->childCount() + 1);
    auto* item = new QTreeWidgetItem(page_item, {text});
    item->setData(0, KIND_ROLE, k_graph);
    item->setData(0, FUNCTION_ROLE, f);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    page_item->setExpanded(true);
    return item;
}

bool CSpectralOptionsTree::accepts(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const {
    if (dragged == nullptr || target == nullptr) return false;
    const Kind from = kind_of(dragged), to = kind_of(target);
    // A function or a graph goes onto a page; a page goes back under "Plot
    // Pages" (it keeps its graphs).
    if (from == k_function || from == k_graph) return to == k_page || to == k_graph;
    if (from == k_page) return to == k_pages_root || to == k_page;
    return false;
}

void CSpectralOptionsTree::dragMoveEvent(QDragMoveEvent* event) {
    QTreeWidget::dragMoveEvent(event);
    if (!accepts(currentItem(), itemAt(event->position().toPoint()))) event->ignore();
}

void CSpectralOptionsTree::dropEvent(QDropEvent* event) {
    // The tree carries out the drop itself, so a dragged function stays in
    // its list and nothing is taken out by the default move.
    DropOn(currentItem(), itemAt(event->position().toPoint()));
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

bool CSpectralOptionsTree::DropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    if (!accepts(dragged, target)) return false;
    const Kind from = kind_of(dragged);
    QTreeWidgetItem* page_item = kind_of(target) == k_graph ? target->parent() : target;
    if (from == k_function) {
        setCurrentItem(AddGraph(page_item, dragged->data(0, FUNCTION_ROLE).toInt()));
    } else if (from == k_graph) {
        dragged->parent()->removeChild(dragged);
        const int at = kind_of(target) == k_graph ? page_item->indexOfChild(target) + 1 : page_item->childCount();
        page_item->insertChild(at, dragged);
        setCurrentItem(dragged);
    } else if (from == k_page) {
        pages_root_->removeChild(dragged);
        const int at = kind_of(target) == k_page ? pages_root_->indexOfChild(target) + 1 : pages_root_->childCount();
        pages_root_->insertChild(at, dragged);
        dragged->setExpanded(true);
        setCurrentItem(dragged);
    }
    return true;
}

void CSpectralOptionsTree::keyPressEvent(QKeyEvent* event) {
    // Delete removes a page or a graph; the roots and the functions stay.
    QTreeWidgetItem* item = currentItem();
    if (event->key() == Qt::Key_Delete && item != nullptr && (kind_of(item) == k_page || kind_of(item) == k_graph)) {
        delete item;
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- the dialog -------------------------------------------------------------

CVisualizeMatrElsCtrl::CVisualizeMatrElsCtrl(views::ResultKind kind, QWidget* parent)
    : QDialog(parent), kind_(kind) {
    setWindowTitle(tr("Spectral Function Visualization"));
    setObjectName(kind == views::ResultKind::imw ? QStringLiteral("CVisualizeImwDlg") : QStringLiteral("CVisualizeRewDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    wmin_ = new QLineEdit(this);
    wmax_ = new QLineEdit(this);
    representation_ = new QLineEdit(QStringLiteral("0"), this);
    spin_ = new QLineEdit(QStringLiteral("0"), this);
    form->addRow(tr("Wmin:"), wmin_);
    form->addRow(tr("Wmax:"), wmax_);
    form->addRow(tr("Representation:"), representation_);
    form->addRow(tr("Spin:"), spin_);
    layout->addLayout(form);
    tree_ = new CSpectralOptionsTree(this);
    layout->addWidget(tree_, 1);
    auto* buttons = new QHBoxLayout;
    auto* add_page = new QPushButton(tr("Add &Page"), this);
    connect(add_page, &QPushButton::clicked, this, [this] {
        tree_->AddPage(tr("Page %1").arg(two_digits(tree_->pages_root()->childCount() + 1)));
    });
    visualize_ = new QPushButton(tr("&Visualize Using Currently Selected Options"), this);
    connect(visualize_, &QPushButton::clicked, this, [this] { OnVisualize(); });
    buttons->addWidget(add_page);
    buttons->addStretch(1);
    buttons->addWidget(visualize_);
    layout->addLayout(buttons);
    tree_->Reset(views::default_tree(kind, ""), kind);
    resize(420, 520);
}

bool CVisualizeMatrElsCtrl::LoadResultFile(const std::string& file, const std::string& setup_name) {
    int nlast = -1;
    double wfrom = 0, wto = 0;
    std::string why;
    (kind_ == views::ResultKind::imw ? readers::VIZ_IMWINFO : readers::VIZ_REWINFO)(nlast, wfrom, wto, file, &why);
    if (nlast < 0) {
        platform::ask(why, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return false;
    }
    const bool same = file == file_;
    file_ = file;
    nlast_ = nlast;
    std::string text;
    lorvex::DblVal_to_CString(text, wfrom);
    wmin_->setText(QString::fromStdString(text));
    lorvex::DblVal_to_CString(text, wto);
    wmax_->setText(QString::fromStdString(text));
    if (!same) tree_->Reset(views::default_tree(kind_, setup_name), kind_);
    return true;
}

bool CVisualizeMatrElsCtrl::OnVisualize() {
    if (file_.empty() || nlast_ < 0) return false;
    readers::SpectralSums sums;
    sums.allocate(nlast_);
    int nlast = nlast_, error = 0;
    std::string why;
    (kind_ == views::ResultKind::imw ? readers::VIZ_IMWDATA : readers::VIZ_REWDATA)(
        nlast, real(wmin_), real(wmax_), whole(representation_), whole(spin_), sums, error, file_, &why);
    if (error != 0) {
        platform::ask(why, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return false;
    }
    const views::SpectralTree model = tree_->Tree();
    views::FunctionRanges ranges{};
    const auto table = views::build_spectral_table(sums, nlast, kind_, model.table_name, ranges);
    if (!wbshared::SendImportData(*table)) return false;
    std::string message;
    const auto pages = views::build_spectral_pages(model, kind_, ranges, wmin_->text().toStdString(),
                                                   wmax_->text().toStdString(), message);
    if (!pages) {
        platform::ask(message, platform::PromptKind::ok, platform::PromptSeverity::warning);
        return true;
    }
    wbshared::SendImportPage(*pages);
    return true;
}

}  // namespace kestiva
