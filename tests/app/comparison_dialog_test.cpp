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
    settings.compareName = true;
    settings.compareBinary = false;
    settings.compareChecksum = true;
    ComparisonDialog dialog(settings);
    EXPECT_TRUE(dialog.nameBox()->isChecked());
    EXPECT_FALSE(dialog.sizeBox()->isChecked());
    EXPECT_FALSE(dialog.binaryBox()->isChecked());
    EXPECT_TRUE(dialog.checksumBox()->isChecked());
    dialog.show();

    ClickBox(dialog.sizeBox());
    EXPECT_TRUE(settings.compareSize);
    ClickBox(dialog.nameBox());
    EXPECT_FALSE(settings.compareName);
    ClickBox(dialog.checksumBox());
    EXPECT_FALSE(settings.compareChecksum);
    ClickBox(dialog.binaryBox());
    EXPECT_TRUE(settings.compareBinary);

    // An import sets the criteria; the boxes follow.
    settings.compareName = true;
    settings.compareSize = false;
    dialog.syncFromSettings();
    EXPECT_TRUE(dialog.nameBox()->isChecked());
    EXPECT_FALSE(dialog.sizeBox()->isChecked());
    EXPECT_TRUE(settings.compareName && settings.compareBinary && !settings.compareSize);

    // Beside the criteria, the memo of earlier comparisons and the names of one file; "Standard"
    // leaves both alone.
    EXPECT_EQ(dialog.reuseBox()->text(), "Frühere Vergleiche wiederverwenden");
    EXPECT_EQ(dialog.hardLinksBox()->text(), "Harte Links als eine Datei behandeln");
    EXPECT_FALSE(dialog.reuseBox()->isChecked());
    EXPECT_FALSE(dialog.hardLinksBox()->isChecked());
    ClickBox(dialog.reuseBox());
    EXPECT_TRUE(settings.reuseComparisons);
    EXPECT_FALSE(settings.hardLinksAsOneFile);
    ClickBox(dialog.hardLinksBox());
    EXPECT_TRUE(settings.hardLinksAsOneFile);
    QTest::mouseClick(dialog.defaultsButton(), Qt::LeftButton);
    EXPECT_TRUE(settings.reuseComparisons && settings.hardLinksAsOneFile);
    settings.hardLinksAsOneFile = false;
    dialog.syncFromSettings();
    EXPECT_FALSE(dialog.hardLinksBox()->isChecked());
}

TEST_F(ComparisonDialogTest, OkRefusesNoCriterionThenStandardAndOkClose) {
    ComparisonDialog dialog(settings);
    dialog.open();
    ClickBox(dialog.binaryBox());  // the only one on
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].box, BoxKind::Warning);
    EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8(kNoCriterionWarning));
    EXPECT_TRUE(dialog.isVisible());

    ClickBox(dialog.nameBox());
    ClickBox(dialog.checksumBox());
    QTest::mouseClick(dialog.defaultsButton(), Qt::LeftButton);  // "Standard"
    EXPECT_FALSE(dialog.nameBox()->isChecked());
    EXPECT_FALSE(dialog.checksumBox()->isChecked());
    EXPECT_TRUE(dialog.binaryBox()->isChecked());
    EXPECT_FALSE(settings.compareName || settings.compareSize || settings.compareChecksum);
    EXPECT_TRUE(settings.compareBinary);

    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ComparisonDialogTest, OkRefusesBinaryWithChecksum) {
    ComparisonDialog dialog(settings);
    dialog.open();
    ClickBox(dialog.checksumBox());
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], QString::fromUtf8("Fehler: Binär und CRC dürfen nicht gleichzeitig aktiviert sein"));
    EXPECT_TRUE(dialog.isVisible());
    ClickBox(dialog.binaryBox());
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(settings.compareChecksum && !settings.compareBinary);
}

// The ticks apply as they are clicked, so the close box, a window manager's Alt+F4 and Escape
// close the dialog as "Ok" does, and like "Ok" they keep it open over criteria it refuses.
TEST_F(ComparisonDialogTest, CloseBoxAltF4AndEscapeCloseItAsOkDoes) {
    ComparisonDialog dialog(settings);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    const std::function<void()> closers[] = {
        [&] { dialog.close(); },  // the close box and Alt+F4 arrive as a close request
        [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [&] { dialog.reject(); },
    };
    for (std::size_t i = 0; i < std::size(closers); ++i) {
        SCOPED_TRACE(i);
        dialog.open();
        ClickBox(dialog.sizeBox());
        closers[i]();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(settings.compareSize, i % 2 == 0);
    }
    EXPECT_TRUE(prompts.asked.empty());

    dialog.open();
    ClickBox(dialog.checksumBox());  // "Binär" and "CRC"
    for (const auto& closer : closers) {
        prompts.asked.clear();
        closer();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(prompts.messages()[0], QString::fromUtf8(kBinaryAndChecksumWarning));
    }
    // Enter presses the focused "Ok".
    ClickBox(dialog.binaryBox());
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace dopplix
