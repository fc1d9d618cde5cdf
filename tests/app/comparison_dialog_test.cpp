// The comparison dialog driven as a user would: clicks write through, "Ok" refuses bad criteria.
#include "app/comparison_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <functional>
#include <iterator>

#include "app/filter_rules.h"
#include "support/fake_prompts.h"

namespace dopplix {
namespace {

using test_support::FakePrompts;

// On the box itself: a box stretched by the layout does not react to clicks right of its text.
void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

struct ComparisonDialogTest : ::testing::Test {
    FakePrompts prompts;
    SearchSettings settings;
};

TEST_F(ComparisonDialogTest, StartsFromSettingsAndWritesEveryClickThrough) {
    settings.CompareName = true;
    settings.CompareBinary = false;
    settings.CompareChecksum = true;
    TForm2 dialog(settings);
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_FALSE(dialog.CheckBox2->isChecked());
    EXPECT_FALSE(dialog.CheckBox3->isChecked());
    EXPECT_TRUE(dialog.CheckBox5->isChecked());
    dialog.show();

    ClickBox(dialog.CheckBox2);
    EXPECT_TRUE(settings.CompareSize);
    ClickBox(dialog.CheckBox1);
    EXPECT_FALSE(settings.CompareName);
    ClickBox(dialog.CheckBox5);
    EXPECT_FALSE(settings.CompareChecksum);
    ClickBox(dialog.CheckBox3);
    EXPECT_TRUE(settings.CompareBinary);

    // An import sets the criteria; the boxes follow.
    settings.CompareName = true;
    settings.CompareSize = false;
    dialog.syncFromSettings();
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_FALSE(dialog.CheckBox2->isChecked());
    EXPECT_TRUE(settings.CompareName && settings.CompareBinary && !settings.CompareSize);

    // Beside the criteria, the memo of earlier comparisons and the names of one file; "Standard"
    // leaves both alone.
    EXPECT_EQ(dialog.ReuseBox->text(), "Frühere Vergleiche wiederverwenden");
    EXPECT_EQ(dialog.HardLinksBox->text(), "Harte Links als eine Datei behandeln");
    EXPECT_FALSE(dialog.ReuseBox->isChecked());
    EXPECT_FALSE(dialog.HardLinksBox->isChecked());
    ClickBox(dialog.ReuseBox);
    EXPECT_TRUE(settings.ReuseComparisons);
    EXPECT_FALSE(settings.HardLinksAsOneFile);
    ClickBox(dialog.HardLinksBox);
    EXPECT_TRUE(settings.HardLinksAsOneFile);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    EXPECT_TRUE(settings.ReuseComparisons && settings.HardLinksAsOneFile);
    settings.HardLinksAsOneFile = false;
    dialog.syncFromSettings();
    EXPECT_FALSE(dialog.HardLinksBox->isChecked());
}

TEST_F(ComparisonDialogTest, OkRefusesNoCriterionThenStandardAndOkClose) {
    TForm2 dialog(settings);
    dialog.open();
    ClickBox(dialog.CheckBox3);  // the only one on
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Warning);
    EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8(kNoCriterionWarning));
    EXPECT_TRUE(dialog.isVisible());

    ClickBox(dialog.CheckBox1);
    ClickBox(dialog.CheckBox5);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);  // "Standard"
    EXPECT_FALSE(dialog.CheckBox1->isChecked());
    EXPECT_FALSE(dialog.CheckBox5->isChecked());
    EXPECT_TRUE(dialog.CheckBox3->isChecked());
    EXPECT_FALSE(settings.CompareName || settings.CompareSize || settings.CompareChecksum);
    EXPECT_TRUE(settings.CompareBinary);

    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ComparisonDialogTest, OkRefusesBinaryWithChecksum) {
    TForm2 dialog(settings);
    dialog.open();
    ClickBox(dialog.CheckBox5);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], QString::fromUtf8("Fehler: Binär und CRC dürfen nicht gleichzeitig aktiviert sein"));
    EXPECT_TRUE(dialog.isVisible());
    ClickBox(dialog.CheckBox3);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(settings.CompareChecksum && !settings.CompareBinary);
}

// The ticks apply as they are clicked, so the close box, a window manager's Alt+F4 and Escape
// close the dialog as "Ok" does, and like "Ok" they keep it open over criteria it refuses.
TEST_F(ComparisonDialogTest, CloseBoxAltF4AndEscapeCloseItAsOkDoes) {
    TForm2 dialog(settings);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    const std::function<void()> closers[] = {
        [&] { dialog.close(); },  // the close box and Alt+F4 arrive as a close request
        [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [&] { dialog.reject(); },
    };
    for (std::size_t i = 0; i < std::size(closers); ++i) {
        SCOPED_TRACE(i);
        dialog.open();
        ClickBox(dialog.CheckBox2);
        closers[i]();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(settings.CompareSize, i % 2 == 0);
    }
    EXPECT_TRUE(prompts.asked.empty());

    dialog.open();
    ClickBox(dialog.CheckBox5);  // "Binär" and "CRC"
    for (const auto& closer : closers) {
        prompts.asked.clear();
        closer();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(prompts.messages()[0], QString::fromUtf8(kBinaryAndChecksumWarning));
    }
    // Enter presses the focused "Ok".
    ClickBox(dialog.CheckBox3);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace dopplix
