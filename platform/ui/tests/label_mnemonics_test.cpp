// Labels with a mnemonic get the field they name as their buddy, from the
// layout they stand in; a label that names none shows no ampersand.  A
// dialog shown in the application binds its labels by itself.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/ui/label_mnemonics.h"

namespace {

using platform::ui::ShowsMnemonicAmpersand;

TEST(LabelMnemonics, TextsWithoutTheirMarks) {
    const std::vector<std::pair<QString, QString>> cases{
        {"&From:", "From:"}, {"T&o:", "To:"}, {"R&&D", "R&D"}, {"plain", "plain"}, {"end&", "end&"}, {"&&&Type", "&Type"},
    };
    for (const auto& [text, plain] : cases) EXPECT_EQ(platform::ui::WithoutMnemonic(text), plain) << text.toStdString();
}

TEST(LabelMnemonics, EachLabelNamesTheFieldOfItsLayout) {
    QDialog dialog;
    auto* grid = new QGridLayout(&dialog);
    auto* from_label = new QLabel("&From:", &dialog);
    auto* from = new QLineEdit(&dialog);
    auto* to_label = new QLabel("T&o:", &dialog);
    auto* to = new QLineEdit(&dialog);
    grid->addWidget(from_label, 0, 0);
    grid->addWidget(from, 0, 1);
    grid->addWidget(to_label, 0, 2);
    grid->addWidget(to, 0, 3);
    // A heading over the row below it.
    auto* start_label = new QLabel("&Start Point:", &dialog);
    auto* start = new QComboBox(&dialog);
    grid->addWidget(start_label, 1, 0, 1, 4);
    grid->addWidget(start, 2, 0);
    // A form row, a box row with a group in it, a label placed by hand.
    auto* form = new QFormLayout;
    auto* type_label = new QLabel("&Type:", &dialog);
    auto* type = new QComboBox(&dialog);
    form->addRow(type_label, type);
    grid->addLayout(form, 3, 0, 1, 4);
    auto* box = new QHBoxLayout;
    auto* colour_label = new QLabel("Font &Color (RGB):", &dialog);
    auto* group = new QGroupBox(&dialog);
    auto* inner = new QHBoxLayout(group);
    auto* red = new QLineEdit(group);
    inner->addWidget(red);
    box->addWidget(colour_label);
    box->addWidget(group);
    grid->addLayout(box, 4, 0, 1, 4);
    auto* loose = new QWidget(&dialog);
    grid->addWidget(loose, 5, 0, 1, 4);
    auto* units_label = new QLabel("&Units:", loose);
    auto* units = new QCheckBox(loose);
    // Names nothing: the ampersand goes, a real one stays.
    auto* lonely = new QLabel("&References to the data columns:", &dialog);
    grid->addWidget(lonely, 6, 0, 1, 4);
    auto* ampersand = new QLabel("R&&D", &dialog);
    grid->addWidget(ampersand, 7, 0);

    platform::ui::BindLabelMnemonics(&dialog);
    EXPECT_EQ(from_label->buddy(), from);
    EXPECT_EQ(to_label->buddy(), to);
    EXPECT_EQ(start_label->buddy(), start);
    EXPECT_EQ(type_label->buddy(), type);
    EXPECT_EQ(colour_label->buddy(), red);
    EXPECT_EQ(units_label->buddy(), units);
    EXPECT_EQ(lonely->buddy(), nullptr);
    EXPECT_EQ(lonely->text(), "References to the data columns:");
    EXPECT_EQ(ampersand->text(), "R&&D");
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_FALSE(ShowsMnemonicAmpersand(*label)) << label->text().toStdString();

    // Alt and the letter moves the focus to the field.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), to);
}

// A dialog whose page makes its labels as the tab is first shown: the
// labels are bound once the application has shown them.
TEST(LabelMnemonics, ShownDialogsAndPagesBindTheirLabels) {
    platform::ui::InstallLabelMnemonics();
    QDialog dialog;
    auto* tabs = new QTabWidget(&dialog);
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs->addTab(first, "One");
    tabs->addTab(second, "Two");
    auto* layout = new QHBoxLayout(first);
    auto* label = new QLabel("M&inor Ticks:", first);
    layout->addWidget(label);
    layout->addWidget(new QLineEdit(first));
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(ShowsMnemonicAmpersand(*label));
    // Made after the dialog was shown, on the page shown later.
    auto* late_layout = new QHBoxLayout(second);
    auto* late = new QLabel("Fi&rst Tick:", second);
    late_layout->addWidget(late);
    late_layout->addWidget(new QLineEdit(second));
    EXPECT_TRUE(ShowsMnemonicAmpersand(*late));
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_FALSE(ShowsMnemonicAmpersand(*late));
}

}  // namespace
