// The saved debt filters' description: shipped as valid (empty) text, and a
// stored form that is not valid text shows as empty instead of as "�".
#include "mainformfixture.h"
#include "debtextension.h"
#include "frmselectdebt.h"

#include "dmunit.h"
#include "encoding.h"
#include "statement.h"
#include "testdb.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class ShippedDebtFilters : public BothKinds {};

// Run once for each database kind through TOBRIX_BOTH_KINDS; rows 1 and 2 must hold exactly the
// encoding of an empty text and decode back to empty.
TEST_P(ShippedDebtFilters, DescriptionsAreEmptyText)
{
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        Statement st(conn(), QStringLiteral("SELECT OPERDESC FROM DEBT WHERE ID = :ID"));
        st.bindInt("ID", row).exec();
        ASSERT_TRUE(st.next());
        const QString stored = st.toText("OPERDESC");
        EXPECT_EQ(stored, EncodeStoredText(QString())) << stored.toStdString();
        EXPECT_EQ(DecodeStoredText(stored), QString());
    }
}

TOBRIX_BOTH_KINDS(ShippedDebtFilters);

TEST(StoredFilterText, InvalidStoredFormsReadAsEmpty)
{
    const QString valid = EncodeStoredText(QStringLiteral("Аренда офиса"));
    struct Case {
        const char *what;
        QString stored, shown;
    };
    // Valid encodings round-trip, while "0" alone, valid text with "0" after it, and a leading
    // continuation byte all read as empty rather than as partial text.
    const Case cases[] = {
        {"a description", valid, QStringLiteral("Аренда офиса")},
        {"Latin", EncodeStoredText(QStringLiteral("rent")), QStringLiteral("rent")},
        {"empty", QString(), QString()},
        {"the value once shipped", QStringLiteral("0"), QString()},
        {"a cut letter at the end", valid + QStringLiteral("0"), QString()},
        // 0x80 stored gives 0x80 read: a continuation byte with no letter to continue.
        {"a lone continuation byte first", DecodeCodePage(QByteArray(1, char(0x80)), 1251) + valid, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeStoredTextOrEmpty(c.stored), c.shown);
    }
}

class DebtFilterDialog : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // Registered after the main form fixture is set up, so the action below can open the
        // filter dialog.
        RegisterDebtPagesExtension();
    }
};

TEST_F(DebtFilterDialog, ShowsAnUndecodableDescriptionAsEmptyAndStoresNoneOfIt)
{
    TMainForm &f = Open();
    // Puts the old shipped value into row 1 before the action runs.
    Statement old(conn(), QStringLiteral("UPDATE DEBT SET OPERDESC = '0' WHERE ID = 1"));
    old.exec();
    bool shown = false;
    // shown proves the dialog opened; without it the field check could pass without running.
    fake->onDialog(QStringLiteral("SelectDebtForm"), [&](QDialog *d) {
        auto *s = static_cast<TSelectDebtForm *>(d);
        shown = true;
        EXPECT_EQ(s->edtOperDesc->text(), QString());
        return PressButton(d, QStringLiteral("btnOK"));
    });
    f.Execute(QStringLiteral("ActionSelectDebt"));
    ASSERT_TRUE(shown);
    Statement st(conn(), QStringLiteral("SELECT OPERDESC FROM DEBT WHERE ID = 1"));
    st.exec();
    ASSERT_TRUE(st.next());
    // After OK the stored value is the plain empty text, not "0" and not the encoded empty form
    // the shipped rows hold.
    EXPECT_EQ(st.toText("OPERDESC"), QString());
}

} // namespace
