// The cards as the lists use them: checks of OK, what is written, number entry.
#include "frmarticle.h"
#include "frmarticlelist.h"
#include "frmcurrency.h"
#include "frmcurrencylist.h"
#include "frmproject.h"
#include "frmprojectlist.h"
#include "refbooktest.h"

#include "fakeui.h"
#include "testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Desktop-database fixture with language 1 texts and one FakeUi per test: fake.onDialog handlers
// answer the dialogs the lists open, keyed by dialog name, and fake.messages gathers every message
// shown.
class Cards : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        SetMessageTexts(1);
    }
    FakeUi fake;
};

// One press of OK on a card with the name typed; the card must not block.
struct OkAttempt {
    // The whole text put in the name field before OK.
    QString typed;
    // Whether OK is expected to accept the dialog; when false, the handler checks the message and
    // the name field, then cancels.
    bool closes;
    QString message;   // shown by the refusal
    QString textAfter; // the name field after a refusal
};

} // namespace

TEST_F(Cards, NameChecksOfOk)
{
    // Аренда is the duplicate target and Б the row that is edited.
    const qint64 rent = InsertRow("ARTICLE", QStringLiteral("Аренда"));
    const qint64 b = InsertRow("ARTICLE", QStringLiteral("Б"));
    struct Case {
        const char *what;
        qint64 editId; // 0: a new row
        OkAttempt attempt;
        QString stored; // what the row holds afterwards ("" when nothing new)
    };
    // Expected texts of the empty-name and duplicate refusals under language 1.
    const QString empty = QStringLiteral("Следует ввести наименование !!!");
    const QString dup = QStringLiteral("Такая запись уже есть в базе !!!");
    // After a duplicate refusal the field is set back to the row's stored name, empty for a new
    // row and Б on the edit, while a blanks-only refusal leaves the blanks in the field. Editing
    // Аренда itself with a trailing blank passes, since the name is unchanged.
    const Case cases[] = {
        {"empty name", 0, {"", false, empty, ""}, ""},
        {"another row's name, new", 0, {QStringLiteral("Аренда"), false, dup, ""}, ""},
        {"another row's name, edit", b, {QStringLiteral("Аренда"), false, dup, QStringLiteral("Б")}, QStringLiteral("Б")},
        {"with a leading blank it is another name", 0, {QStringLiteral(" Аренда"), true, {}, {}}, QStringLiteral(" Аренда")},
        // Stored without its trailing blanks, a name of blanks is none.
        {"blanks only are no name", 0, {QStringLiteral("   "), false, empty, QStringLiteral("   ")}, ""},
        {"trailing blanks are not stored", 0, {QStringLiteral("Very  "), true, {}, {}}, QStringLiteral("Very")},
        {"a trailing blank makes no other name", 0, {QStringLiteral("Аренда "), false, dup, ""}, ""},
        {"own name with blanks skips the test", rent, {QStringLiteral("Аренда "), true, {}, {}}, QStringLiteral("Аренда")},
        {"300 Latin letters", 0, {QString(300, u'z'), true, {}, {}}, QString(255, u'z')},
        {"long Cyrillic", 0, {QString(200, QChar(0x0416)), true, {}, {}}, QString(127, QChar(0x0416))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case clears the messages and builds a new list, so the message list and the current
        // row start fresh.
        fake.messages.clear();
        TArticleListForm list;
        fake.onDialog("ArticleForm", [&](QDialog *d) {
            auto *card = static_cast<TArticleForm *>(d);
            card->edtDescription->setText(c.attempt.typed);
            const int r = PressButton(d, "btnOK");
            // PressButton returns the dialog result, which is Accepted only when OK closed the
            // card.
            EXPECT_EQ(r == QDialog::Accepted, c.attempt.closes);
            if (!c.attempt.closes) {
                EXPECT_TRUE(card->isVisible()) << "the card stays open";
                EXPECT_EQ(card->edtDescription->text(), c.attempt.textAfter);
                // Cancel ends a refused card so control returns to the list.
                return PressButton(d, "btnCancel");
            }
            return r;
        });
        // Row count before the action, to show that a refused new row adds nothing.
        const int before = int(Count("SELECT COUNT(*) FROM ARTICLE"));
        if (c.editId) {
            // The edited row is made current first; ActionEditExecute opens the card for the
            // current row.
            list.setCurrentRow(list.rows().rowOf(c.editId));
            list.ActionEditExecute();
            EXPECT_EQ(TextOf("ARTICLE", c.editId), c.stored);
        } else {
            list.ActionNewExecute();
            if (c.stored.isEmpty()) {
                EXPECT_EQ(Count("SELECT COUNT(*) FROM ARTICLE"), before);
            } else {
                // A written new row becomes the list's current row, so its id is read from
                // currentId.
                EXPECT_EQ(TextOf("ARTICLE", list.currentId()), c.stored) << "the new row is current";
                // Round-tripping through UTF-8 shows the 255-byte cut kept whole characters: 127 Ж
                // make 254 bytes.
                EXPECT_TRUE(QString::fromUtf8(c.stored.toUtf8()) == c.stored);
            }
        }
        // Exactly the expected message, or none when OK closes.
        EXPECT_EQ(fake.messages, c.attempt.message.isEmpty() ? QStringList() : QStringList{c.attempt.message});
    }
}

TEST_F(Cards, AChangeOfBlanksOnlyWritesNothing)
{
    const qint64 id = InsertRow("ARTICLE", QStringLiteral("Налоги"));
    // The EDITDATE marker survives only if OK writes nothing.
    Exec(QStringLiteral("UPDATE ARTICLE SET EDITDATE = 'marker', EDITOUSERID = 7 WHERE ID = %1").arg(id));
    TArticleListForm list;
    list.setCurrentRow(list.rows().rowOf(id));
    fake.onDialog("ArticleForm", [](QDialog *d) {
        // Only blanks at both ends differ from the stored name, which NameChanged ignores.
        static_cast<TArticleForm *>(d)->edtDescription->setText(QStringLiteral("  Налоги "));
        return PressButton(d, "btnOK");
    });
    list.ActionEditExecute();
    EXPECT_EQ(TextOf("ARTICLE", id, "EDITDATE"), QStringLiteral("marker"));
    EXPECT_EQ(TextOf("ARTICLE", id), QStringLiteral("Налоги"));
}

TEST_F(Cards, ProjectCommissionEntry)
{
    struct Case {
        const char *keys;
        QString shown;          // the field after typing
        std::optional<double> stored; // nothing: the conversion fails, nothing written
    };
    const Case cases[] = {
        {"-5", "-5", -5.0},
        {"12.345", "12.34", 12.34},   // the column keeps two decimals: the third is not typed
        {"--5", "-5", -5.0},          // a second leading '-' is dropped
        {"1,5.3", "1.53", 1.53},      // ',' is the separator; a second one is dropped
        {"7a%b", "7", 7.0},           // letters are dropped
        {"-", "-", std::nullopt},     // a lone '-' stays and fails when read
        {"5-", "5", 5.0},             // a minus only leads
        {"", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        fake.messages.clear();
        TProjectListForm list;
        // The handler checks the starting 0.00, gives each case its own name (Проект plus the
        // keys) and types through the key filter, since setText would bypass it.
        fake.onDialog("ProjectForm", [&](QDialog *d) {
            auto *card = static_cast<TProjectForm *>(d);
            EXPECT_EQ(card->edtCommission->text(), QStringLiteral("0.00"));
            card->edtDescription->setText(QStringLiteral("Проект ") + QString::fromLatin1(c.keys));
            card->edtCommission->clear();
            QTest::keyClicks(card->edtCommission, QString::fromLatin1(c.keys));
            EXPECT_EQ(card->edtCommission->text(), c.shown);
            return PressButton(d, "btnOK");
        });
        const int before = int(Count("SELECT COUNT(*) FROM PROJECT"));
        list.ActionNewExecute();
        if (c.stored) {
            EXPECT_TRUE(fake.messages.isEmpty());
            EXPECT_DOUBLE_EQ(TextOf("PROJECT", list.currentId(), "COMMISSION").toDouble(), *c.stored);
        } else {
            // A field text that cannot be read as a number is named in the message, and no row is
            // inserted.
            EXPECT_EQ(fake.messages, QStringList{QStringLiteral("'%1' is not a valid floating point value").arg(c.shown)});
            EXPECT_EQ(Count("SELECT COUNT(*) FROM PROJECT"), before);
        }
    }
}

TEST_F(Cards, ProjectEditWritesOnlyARealChange)
{
    const qint64 id = InsertProject(QStringLiteral("Стройка"), 1.5);
    // The EDITDATE marker shows whether OK wrote anything.
    Exec(QStringLiteral("UPDATE PROJECT SET EDITDATE = 'marker' WHERE ID = %1").arg(id));
    TProjectListForm list;
    list.setCurrentRow(list.rows().rowOf(id));
    fake.onDialog("ProjectForm", [](QDialog *d) {
        auto *card = static_cast<TProjectForm *>(d);
        // Commission is shown with two decimals, so 1.5 appears as 1.50; typing 1.5 back gives the
        // same number.
        EXPECT_EQ(card->edtCommission->text(), QStringLiteral("1.50"));
        card->edtCommission->setText(QStringLiteral("1.5"));
        return PressButton(d, "btnOK");
    });
    list.ActionEditExecute();
    EXPECT_EQ(TextOf("PROJECT", id, "EDITDATE"), QStringLiteral("marker")) << "the same number writes nothing";
    fake.onDialog("ProjectForm", [](QDialog *d) {
        // setText skips the key filter, so 2.004 reaches OK whole; it is stored as 2.0 at two
        // decimals, and the edited row stays current.
        static_cast<TProjectForm *>(d)->edtCommission->setText(QStringLiteral("2.004"));
        return PressButton(d, "btnOK");
    });
    list.ActionEditExecute();
    EXPECT_NE(TextOf("PROJECT", id, "EDITDATE"), QStringLiteral("marker"));
    EXPECT_DOUBLE_EQ(TextOf("PROJECT", id, "COMMISSION").toDouble(), 2.0);
    EXPECT_EQ(list.currentId(), id);
}

TEST_F(Cards, CurrencyCardRateAndUnit)
{
    // Currency 1's name forms the first half of every unit label, here RUB.
    Exec("UPDATE OCURRENCY SET DESCRIPTION = 'RUB' WHERE ID = 1");
    TCurrencyListForm list;
    fake.onDialog("CurrencyForm", [](QDialog *d) {
        auto *card = static_cast<TCurrencyForm *>(d);
        EXPECT_EQ(card->edtRate->text(), QStringLiteral("0.0000"));
        EXPECT_EQ(card->edtCurrunit->text(), QStringLiteral("RUB/"));
        EXPECT_FALSE(card->CheckBoxInvert->isVisible());
        QString typed;
        // Keys are typed one by one and the label is checked after each.
        for (QChar ch : QStringLiteral("EURO")) {
            QTest::keyClick(card->edtDescription, ch.toLatin1());
            typed += ch;
            EXPECT_EQ(card->edtCurrunit->text(), QStringLiteral("RUB/") + typed) << "rebuilt on every key";
        }
        // The field takes at most 5 characters, so EURO plus PEAN leaves EUROP.
        QTest::keyClicks(card->edtDescription, QStringLiteral("PEAN"));
        EXPECT_EQ(card->edtDescription->text(), QStringLiteral("EUROP")) << "at most 5 characters";

        // OK with the rate untouched is refused.
        EXPECT_EQ(PressButton(d, "btnOK"), QDialog::Rejected);
        card->edtRate->clear();
        // The rate filter drops '-', turns ',' into '.' and takes one separator only, so -,5,-
        // leaves .5.
        QTest::keyClicks(card->edtRate, QStringLiteral("-,5,-"));
        EXPECT_EQ(card->edtRate->text(), QStringLiteral(".5"));
        // edtRateEditingDone rewrites the text with four decimals; a lone '.' becomes 0.0000.
        card->edtRateEditingDone();
        EXPECT_EQ(card->edtRate->text(), QStringLiteral("0.5000"));
        card->edtRate->setText(QStringLiteral("."));
        card->edtRateEditingDone();
        EXPECT_EQ(card->edtRate->text(), QStringLiteral("0.0000"));
        // Set directly, so five decimals reach OK; the stored rate is rounded to 1.2346.
        card->edtRate->setText(QStringLiteral("1.23456"));
        return PressButton(d, "btnOK");
    });
    list.ActionNewExecute();
    // Only the refusal of the untouched rate was shown.
    EXPECT_EQ(fake.messages, QStringList{QStringLiteral("Введите курс !")});
    const qint64 id = list.currentId();
    EXPECT_EQ(TextOf("OCURRENCY", id), QStringLiteral("EUROP"));
    EXPECT_DOUBLE_EQ(TextOf("OCURRENCY", id, "RATE").toDouble(), 1.2346);
    EXPECT_EQ(TextOf("OCURRENCY", id, "CURRUNIT"), QStringLiteral("RUB/EUROP"));
}

// A name pasted into the currency card's name field, which takes 5
// characters, is not cut: the paste is refused with a word naming the field
// and its limit, in the interface language; a name that fits is stored
// without its trailing blank, its unit label too.
TEST_F(Cards, ALongerPastedNameIsRefusedNotCut)
{
    Exec("UPDATE OCURRENCY SET DESCRIPTION = 'RUB' WHERE ID = 1");
    for (int language : {1, 2}) {
        SCOPED_TRACE(language);
        // The message is checked in both languages, 1 and 2.
        SetMessageTexts(language);
        fake.messages.clear();
        TCurrencyForm card;
        card.show();
        // Nine characters are pasted into a 5-character field; processEvents runs the queued
        // events before the field and the messages are read.
        QApplication::clipboard()->setText(QStringLiteral("Very long"));
        card.edtDescription->setFocus();
        QTest::keySequence(card.edtDescription, QKeySequence::Paste);
        QApplication::processEvents();
        EXPECT_EQ(card.edtDescription->text(), QString());
        ASSERT_EQ(fake.messages.size(), 1);
        const QString m = fake.messages.first();
        EXPECT_TRUE(m.contains(language == 1 ? QStringLiteral("«Наименование»") : QStringLiteral("\"Name\"")))
            << m.toStdString();
        EXPECT_TRUE(m.contains(u'5')) << m.toStdString();
    }
    // Back to language 1 for the list part.
    SetMessageTexts(1);

    TCurrencyListForm list;
    fake.messages.clear();
    fake.onDialog("CurrencyForm", [](QDialog *d) {
        auto *card = static_cast<TCurrencyForm *>(d);
        // Five characters fit, so the paste goes through with its trailing blank.
        QApplication::clipboard()->setText(QStringLiteral("Very "));
        QTest::keySequence(card->edtDescription, QKeySequence::Paste);
        EXPECT_EQ(card->edtDescription->text(), QStringLiteral("Very "));
        card->edtRate->setText(QStringLiteral("2"));
        return PressButton(d, "btnOK");
    });
    list.ActionNewExecute();
    QApplication::processEvents();
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(u'|').toStdString();
    EXPECT_EQ(TextOf("OCURRENCY", list.currentId()), QStringLiteral("Very"));
    EXPECT_EQ(TextOf("OCURRENCY", list.currentId(), "CURRUNIT"), QStringLiteral("RUB/Very"));
}

TEST_F(Cards, CurrencyChecksComeInOrder)
{
    // The existing USD makes the third case a duplicate.
    InsertCurrency(QStringLiteral("USD"), 30, QStringLiteral("RUB/USD"));
    struct Case {
        const char *name, *rate, *message;
    };
    // Each case passes every check before its own: a name first, then a rate other than 0, then
    // uniqueness. The single expected message therefore shows which check runs first.
    const Case cases[] = {
        {"", "0", "Следует ввести наименование !!!"},
        {"USD", "0", "Введите курс !"},
        {"USD", "1", "Такая запись уже есть в базе !!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        fake.messages.clear();
        TCurrencyForm card;
        // The card is opened directly through ui().execDialog; the handler captures it by
        // reference and cancels after the refused OK.
        fake.onDialog("CurrencyForm", [&](QDialog *d) {
            card.edtDescription->setText(QString::fromLatin1(c.name));
            card.edtRate->setText(QString::fromLatin1(c.rate));
            EXPECT_EQ(PressButton(d, "btnOK"), QDialog::Rejected);
            return PressButton(d, "btnCancel");
        });
        ui().execDialog(&card);
        EXPECT_EQ(fake.messages, QStringList{QString::fromUtf8(c.message)});
    }
}

TEST_F(Cards, CurrencyEditAlwaysWritesAndRebuildsTheLabel)
{
    // The stored label old/USD and the marker show the write; renaming currency 1 to BYN makes the
    // rebuilt label differ from the stored one.
    const qint64 id = InsertCurrency(QStringLiteral("USD"), 27.5, QStringLiteral("old/USD"));
    Exec(QStringLiteral("UPDATE OCURRENCY SET EDITDATE = 'marker' WHERE ID = %1").arg(id));
    Exec("UPDATE OCURRENCY SET DESCRIPTION = 'BYN' WHERE ID = 1");
    TCurrencyListForm list;
    list.setCurrentRow(list.rows().rowOf(id));
    fake.onDialog("CurrencyForm", [](QDialog *d) {
        auto *card = static_cast<TCurrencyForm *>(d);
        EXPECT_EQ(card->edtRate->text(), QStringLiteral("27.5000"));
        // The card shows the label built from the current names, not the stored one.
        EXPECT_EQ(card->edtCurrunit->text(), QStringLiteral("BYN/USD"));
        return PressButton(d, "btnOK");
    });
    list.ActionEditExecute();
    // OK without any edit still writes, so EDITDATE changes.
    EXPECT_NE(TextOf("OCURRENCY", id, "EDITDATE"), QStringLiteral("marker"));
    EXPECT_EQ(TextOf("OCURRENCY", id, "CURRUNIT"), QStringLiteral("BYN/USD"));
    EXPECT_DOUBLE_EQ(TextOf("OCURRENCY", id, "RATE").toDouble(), 27.5);
}

// A stored name longer than a card lets anyone type (another path stored
// it) is shown whole, and OK without an edit of it leaves it exactly as it
// was, on the cards that write nothing then and on the currency card, which
// writes its other columns on every OK.
TEST_F(Cards, AStoredNameLongerThanTheCardTakesStaysWhole)
{
    const QString longName = QString(200, QChar(0x0416)) + QStringLiteral(" и ещё"); // 410 bytes
    const struct {
        const char *table, *card, *prepare; // prepare: the rest of the row, %1 its key
        QString name;
        std::function<void(qint64)> edit;
    } cases[] = {
        {"ARTICLE", "ArticleForm", "", longName,
         [](qint64 id) {
             TArticleListForm list;
             list.setCurrentRow(list.rows().rowOf(id));
             list.ActionEditExecute();
         }},
        {"PROJECT", "ProjectForm", "UPDATE PROJECT SET COMMISSION = 1.5 WHERE ID = %1", longName,
         [](qint64 id) {
             TProjectListForm list;
             list.setCurrentRow(list.rows().rowOf(id));
             list.ActionEditExecute();
         }},
        {"OCURRENCY", "CurrencyForm", "UPDATE OCURRENCY SET RATE = 2 WHERE ID = %1",
         QStringLiteral("ДОЛЛАРЫ"), // the card takes 5 characters
         [](qint64 id) {
             TCurrencyListForm list;
             list.setCurrentRow(list.rows().rowOf(id));
             list.ActionEditExecute();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        const qint64 id = InsertRow(QString::fromLatin1(c.table), c.name);
        // An empty prepare text is skipped; the other two fill columns so OK passes, with a rate
        // of 2 keeping the currency card from refusing a zero rate.
        if (*c.prepare)
            Exec(QString::fromLatin1(c.prepare).arg(id));
        QString shown;
        fake.onDialog(c.card, [&](QDialog *d) {
            // All three cards are read through TRefCardForm's edtDescription.
            shown = static_cast<TRefCardForm *>(d)->edtDescription->text();
            return PressButton(d, "btnOK");
        });
        c.edit(id);
        EXPECT_EQ(shown, c.name);
        EXPECT_EQ(TextOf(QString::fromLatin1(c.table), id), c.name);
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("; ").toStdString();
}

TEST_F(Cards, EnglishTranslatesOnlyCaptionAndNameLabel)
{
    // Under language 2 the caption and the name label change; OK, Cancel and the project's
    // commission label keep their Russian texts, while the currency's rate label turns English.
    SetMessageTexts(2);
    TArticleForm a;
    TProjectForm p;
    TCurrencyForm c;
    for (QDialog *d : std::initializer_list<QDialog *>{&a, &p, &c}) {
        // The handler is keyed by the dialog's own object name and just cancels.
        fake.onDialog(d->objectName(), [](QDialog *d) { return PressButton(d, "btnCancel"); });
        ui().execDialog(d);
        EXPECT_EQ(d->findChild<QLabel *>("lblDescription")->text(), QStringLiteral("Name:"));
        EXPECT_EQ(d->findChild<QPushButton *>("btnOK")->text(), QStringLiteral("ОК"));
        EXPECT_EQ(d->findChild<QPushButton *>("btnCancel")->text(), QStringLiteral("Отмена"));
    }
    EXPECT_EQ(a.windowTitle(), QStringLiteral("Item"));
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Project"));
    EXPECT_EQ(p.lblCommission->text(), QStringLiteral("Комиссия:"));
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Currency"));
    EXPECT_EQ(c.lblRate->text(), QStringLiteral("Rate:"));
}

// Cards whose values must be kept alike on both kinds.
class CardsOnEitherKind : public BothKinds {
protected:
    void SetUp() override
    {
        BothKinds::SetUp();
        // If the base setup skipped or failed, nothing more is prepared.
        if (IsSkipped() || HasFailure())
            return;
        SetMessageTexts(1);
    }
    FakeUi fake;
};

TEST_P(CardsOnEitherKind, RateAndCommissionTakeTheLargestValueTheirColumnsHold)
{
    // held is the field text after typing, stored what the column keeps. The rate takes 11 digits
    // and 4 decimals, so a twelfth 9 is dropped; the commission takes 13 and 2. Surplus decimals
    // are dropped by entry, not rounded: 1.23456 holds 1.2345, 1.999 holds 1.99.
    struct Case {
        const char *dialog, *typed, *held;
        double stored;
    } cases[] = {
        {"CurrencyForm", "99999999999.9999", "99999999999.9999", 99999999999.9999},
        {"CurrencyForm", "999999999999", "99999999999", 99999999999},
        {"CurrencyForm", "1.23456", "1.2345", 1.2345},
        {"ProjectForm", "9999999999999.99", "9999999999999.99", 9999999999999.99},
        {"ProjectForm", "-99999999999999", "-9999999999999", -9999999999999},
        {"ProjectForm", "1.999", "1.99", 1.99},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << ' ' << c.typed);
        fake.messages.clear();
        // Z1 to Z6 keep each name distinct and within a currency's 5 characters.
        const QString name = QStringLiteral("Z%1").arg(++n); // a currency's name takes 5 characters
        const bool currency = QLatin1String(c.dialog) == QLatin1String("CurrencyForm");
        QString held;
        fake.onDialog(c.dialog, [&](QDialog *d) {
            auto *field = d->findChild<QLineEdit *>(currency ? "edtRate" : "edtCommission");
            d->findChild<QLineEdit *>("edtDescription")->setText(name);
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
            held = field->text();
            return PressButton(d, "btnOK");
        });
        qint64 id = 0;
        // Each case opens a new list of its kind, so currentId is the row just written.
        if (currency) {
            TCurrencyListForm list;
            list.ActionNewExecute();
            id = list.currentId();
        } else {
            TProjectListForm list;
            list.ActionNewExecute();
            id = list.currentId();
        }
        EXPECT_EQ(held, QString::fromLatin1(c.held));
        EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join('\n').toStdString();
        EXPECT_DOUBLE_EQ(TextOf(currency ? "OCURRENCY" : "PROJECT", id, currency ? "RATE" : "COMMISSION").toDouble(),
                         c.stored);
    }
}

TEST_P(CardsOnEitherKind, ANameItsColumnCannotKeepUnalteredIsRefusedAndTheCardStaysOpen)
{
    // Half of a surrogate pair (a broken paste): no UTF-8 holds it.
    const QString broken = QStringLiteral("Аренда ") + QChar(0xDE00);
    TArticleListForm list;
    const int before = int(Count("SELECT COUNT(*) FROM ARTICLE"));
    bool stayedOpen = false;
    fake.onDialog("ArticleForm", [&](QDialog *d) {
        static_cast<TArticleForm *>(d)->edtDescription->setText(broken);
        // Both a refused OK and a still visible card are required.
        stayedOpen = PressButton(d, "btnOK") != QDialog::Accepted && d->isVisible();
        return PressButton(d, "btnCancel");
    });
    list.ActionNewExecute();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].contains(QStringLiteral("«Наименование»"))) << fake.messages[0].toStdString();
    // No row was added.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ARTICLE"), before);
    // A whole emoji is a character like any other: kept as typed.
    fake.messages.clear();
    const QString emoji = QStringLiteral("Аренда \U0001F600");
    fake.onDialog("ArticleForm", [&](QDialog *d) {
        static_cast<TArticleForm *>(d)->edtDescription->setText(emoji);
        return PressButton(d, "btnOK");
    });
    list.ActionNewExecute();
    EXPECT_TRUE(fake.messages.isEmpty());
    // The four-byte character is stored whole and read back equal.
    EXPECT_EQ(TextOf("ARTICLE", list.currentId()), emoji);
}

// Registers this fixture's TEST_P cases with the BothKinds parameters.
TOBRIX_BOTH_KINDS(CardsOnEitherKind);
