// The registry's form and command lists and their dialogs, driven through
// their own handlers.
#include "admin.h"
#include "admintest.h"
#include "frmaction.h"
#include "frmactionlist.h"
#include "frmform.h"
#include "frmformlist.h"
#include "registrydata.h"

#include "fakeui.h"
#include "testdb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// These are the exact texts the dialogs show. Tests compare fake.messages against them, so a
// change in wording fails the tests.
const QString kEnterName = QStringLiteral("Следует ввести наименование !!!");
const QString kEnterForm = QStringLiteral("Следует ввести форму !!!");
const QString kDuplicate = QStringLiteral("Такая запись уже есть в базе !!!");

// Counts a form's ACTION rows straight from the table, as the reference for the size of a filtered
// list.
int CommandsOf(qint64 form)
{
    return int(Count(QStringLiteral("SELECT COUNT(*) FROM ACTION WHERE FORMID = %1").arg(form)));
}

class Registry : public DesktopDb {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        // Language 2 is current in every test, so passing Russian captions show that the registry
        // windows ignore the language.
        state().CurrentLanguageID = 2; // the registry windows stay Russian anyway
    }
    void TearDown() override
    {
        state().CurrentLanguageID = 0;
        DesktopDb::TearDown();
    }

    // Reads FORMID from each visible row, to check that a filter left only one form's commands.
    QList<qint64> formIds(const TRegistryListForm &f)
    {
        QList<qint64> ids;
        for (int r = 0; r < f.rowCount(); ++r)
            ids << f.rows().value(r, "FORMID").toLongLong();
        return ids;
    }

    FakeUi fake;
};

} // namespace

TEST_F(Registry, TheFormDialogChecksItsCaptionOnly)
{
    const qint64 reports = GetFormIDByName("MainForm1"); // "Отчеты"
    struct Case {
        const char *opened;  // caption the dialog opens with
        const char *typed;
        const char *name;
        QString message;     // empty: accepted
        const char *after;   // caption after a refusal
    };
    // opened is the caption the dialog starts with, and typed replaces it after show(). An empty
    // caption asks for a name. The caption of the seeded form "Отчеты" is a duplicate, and the
    // field returns to the opened caption. An empty form name is not checked. The dialog's own
    // caption with a trailing blank is accepted, and so is a blank-only caption, unlike an empty
    // one.
    const Case cases[] = {
        {"", "", "X", kEnterName, ""},
        {"", "Отчеты", "X", kDuplicate, ""},
        {"Моя", "Отчеты", "X", kDuplicate, "Моя"},
        {"", " Новая ", "", QString(), nullptr},      // the name is not checked
        {"Отчеты", "Отчеты ", "X", QString(), nullptr}, // its own caption with blanks
        {"", " ", "X", QString(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        fake.messages.clear();
        TFormForm d;
        d.edtDescription->setText(QString::fromUtf8(c.opened));
        d.show();
        d.edtDescription->setText(QString::fromUtf8(c.typed));
        d.edtFormName->setText(QString::fromUtf8(c.name));
        // PressButton returns the dialog's result. A refused OK leaves the dialog visible with a
        // single message.
        const int r = PressButton(&d, "btnOK");
        if (c.message.isEmpty()) {
            EXPECT_EQ(r, QDialog::Accepted);
            EXPECT_TRUE(fake.messages.isEmpty());
        } else {
            EXPECT_TRUE(d.isVisible()) << "a failed check keeps the dialog open";
            EXPECT_EQ(fake.messages, QStringList{c.message});
            EXPECT_EQ(d.edtDescription->text(), QString::fromUtf8(c.after));
        }
    }
    // This confirms that the seeded form the duplicate cases rely on exists.
    EXPECT_GT(reports, 0);
}

TEST_F(Registry, TheFormListAddsEditsAndDeletes)
{
    fake.onDialog("FormListForm", [&](QDialog *d) {
        auto &f = static_cast<TFormListForm &>(*d);
        EXPECT_EQ(f.windowTitle(), "Формы приложения");
        EXPECT_EQ(f.size(), QSize(273, 251));
        EXPECT_EQ(f.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Имя формы");
        EXPECT_EQ(f.model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
        const int rows = f.rowCount();

        fake.onDialog("FormForm", [](QDialog *c) {
            auto *card = static_cast<TFormForm *>(c);
            EXPECT_EQ(card->windowTitle(), "Форма приложения");
            EXPECT_EQ(card->size(), QSize(325, 127));
            card->edtDescription->setText(QString(60, u'я'));
            card->edtFormName->setText("NewForm");
            return PressButton(c, "btnOK");
        });
        // The Insert key opens the card. 60 'я' (two bytes each) are stored as 25, and the new row
        // becomes current.
        QTest::keyClick(f.DBGrid, Qt::Key_Insert);
        EXPECT_EQ(f.rowCount(), rows + 1);
        const qint64 id = f.currentId();
        EXPECT_EQ(TextOf("FORM", id), QString(25, u'я'));

        // Blanks around only: nothing written.
        Exec(QStringLiteral("UPDATE FORM SET FORMNAME = 'NewForm' WHERE ID = %1").arg(id));
        // The name typed here differs only by blanks, so the Return-key edit must leave the stored
        // name unchanged.
        fake.onDialog("FormForm", [](QDialog *c) {
            auto *card = static_cast<TFormForm *>(c);
            EXPECT_EQ(card->edtFormName->text(), "NewForm");
            card->edtFormName->setText(" NewForm ");
            return PressButton(c, "btnOK");
        });
        QTest::keyClick(f.DBGrid, Qt::Key_Return);
        EXPECT_EQ(TextOf("FORM", id, "FORMNAME"), "NewForm");
        fake.onDialog("FormForm", [](QDialog *c) {
            static_cast<TFormForm *>(c)->edtFormName->setText("Renamed");
            return PressButton(c, "btnOK");
        });
        // A double click also edits, and the edited row stays current.
        f.DBGridDblClick();
        EXPECT_EQ(TextOf("FORM", id, "FORMNAME"), "Renamed");
        EXPECT_EQ(f.currentId(), id);

        // The last row (by description) goes to the previous one.
        const qint64 previous = f.rows().id(f.rowCount() - 2);
        // The new row sorts last by description and is current. Deleting it must move the current
        // row to the one before it.
        EXPECT_EQ(f.currentRow(), f.rowCount() - 1);
        // The confirmations are answered in order: the first No keeps the row, and the second Yes
        // deletes it. The second question names the stored 25-letter description.
        fake.confirmAnswers = {false, true};
        QTest::keyClick(f.DBGrid, Qt::Key_Delete);
        EXPECT_EQ(f.rowCount(), rows + 1) << "No keeps the row";
        QTest::keyClick(f.DBGrid, Qt::Key_Delete);
        EXPECT_EQ(fake.confirmations.value(1),
                  "Вы уверены, что хотите удалить запись \"" + QString(25, u'я') + "\"?");
        EXPECT_EQ(f.rowCount(), rows);
        EXPECT_EQ(f.currentId(), previous);
        d->reject();
        return d->result();
    });
    // ShowFormList runs the list as a dialog, so the whole test runs inside the handler above.
    ShowFormList(nullptr);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(Registry, TheCommandListFiltersByForm)
{
    // MainForm2 has at least 7 commands in the seeded data. The list opens unfiltered (GetFormID
    // -1) with the combo focused.
    const qint64 debts = GetFormIDByName("MainForm2");
    const int debtCommands = CommandsOf(debts);
    EXPECT_GE(debtCommands, 7);
    fake.onDialog("ActionListForm", [&](QDialog *d) {
        auto &f = static_cast<TActionListForm &>(*d);
        EXPECT_EQ(f.windowTitle(), "Действия форм");
        EXPECT_EQ(f.size(), QSize(330, 324));
        EXPECT_EQ(f.GetFormID(), -1);
        const int all = int(Count("SELECT COUNT(*) FROM ACTION"));
        EXPECT_EQ(f.rowCount(), all);
        EXPECT_EQ(f.focusWidget(), f.cmbForms) << "the form filter is focused first";

        // The filter form is chosen by its item data, the form id, and not by its text.
        f.cmbForms->setCurrentIndex(f.cmbForms->findData(debts));
        EXPECT_EQ(f.rowCount(), debtCommands);
        for (qint64 id : formIds(f))
            EXPECT_EQ(id, debts);

        // The clear button empties the combo text and brings back every command.
        f.btnNull->click();
        EXPECT_EQ(f.GetFormID(), -1);
        EXPECT_EQ(f.cmbForms->currentText(), "");
        EXPECT_EQ(f.rowCount(), all);
        d->reject();
        return d->result();
    });
    ShowActionList(nullptr);
}

// The new command's card opens with the filter's form preselected and still changeable. After OK,
// the filtered list holds the new command as its current row.
TEST_F(Registry, ANewCommandTakesTheFilterForm)
{
    const qint64 debts = GetFormIDByName("MainForm2");
    TActionListForm f;
    f.cmbForms->setCurrentIndex(f.cmbForms->findData(debts));
    qint64 preselected = 0;
    fake.onDialog("ActionForm", [&](QDialog *c) {
        auto *card = static_cast<TActionForm *>(c);
        EXPECT_EQ(card->windowTitle(), "Действие формы");
        EXPECT_EQ(card->size(), QSize(296, 147));
        preselected = card->GetFormID();
        EXPECT_TRUE(card->cmbForms->isEnabled());
        card->edtDescription->setText("Отчёт о долгах");
        card->edtActionName->setText("DebtReport");
        return PressButton(c, "btnOK");
    });
    f.ActionNewExecute();
    EXPECT_EQ(preselected, debts);
    EXPECT_EQ(f.rowCount(), CommandsOf(debts));
    const qint64 id = f.currentId();
    EXPECT_EQ(TextOf("ACTION", id, "FORMID"), QString::number(debts));
    EXPECT_EQ(f.rows().text(f.currentRow(), "ACTIONNAME"), "DebtReport");

    // Without a filter nothing is preselected and OK asks for a form first.
    f.btnNullClick();
    // With no filter, OK returns 0 with the "enter form" message, and Cancel then closes the card.
    fake.onDialog("ActionForm", [&](QDialog *c) {
        auto *card = static_cast<TActionForm *>(c);
        EXPECT_EQ(card->GetFormID(), -1);
        card->edtDescription->setText("Без формы");
        EXPECT_EQ(PressButton(c, "btnOK"), 0);
        EXPECT_EQ(fake.messages.value(0), kEnterForm);
        return PressButton(c, "btnCancel");
    });
    f.ActionNewExecute();
}

TEST_F(Registry, TheCommandDialogsChecks)
{
    const qint64 debts = GetFormIDByName("MainForm2");
    struct Case {
        qint64 form;
        const char *opened;
        const char *typed;
        QString message;
        const char *after;
    };
    // With form 0, only the form is asked for and the typed text stays. A refused duplicate
    // instead puts the opened caption back. The opened caption with a leading blank is accepted.
    const Case cases[] = {
        {0, "", "Что-то", kEnterForm, "Что-то"},
        {debts, "", "", kEnterName, ""},
        // Captions of forms are refused; captions of other commands are not.
        {debts, "Старое", "Нам должны", kDuplicate, "Старое"},
        {debts, "", "Исправить", QString(), nullptr},
        {debts, "Нам должны", " Нам должны", QString(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        fake.messages.clear();
        TActionForm d;
        d.FormID = c.form;
        d.edtDescription->setText(QString::fromUtf8(c.opened));
        d.show();
        d.edtDescription->setText(QString::fromUtf8(c.typed));
        const int r = PressButton(&d, "btnOK");
        if (c.message.isEmpty()) {
            EXPECT_EQ(r, QDialog::Accepted);
            EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join("|").toStdString();
        } else {
            EXPECT_NE(r, QDialog::Accepted);
            EXPECT_EQ(fake.messages, QStringList{c.message});
            EXPECT_EQ(d.edtDescription->text(), QString::fromUtf8(c.after));
        }
    }
}

TEST_F(Registry, EditingACommandKeepsItsForm)
{
    // Editing opens the card with the combo disabled. The rename keeps FORMID and the current row.
    TActionListForm f;
    const int row = 0;
    f.setCurrentRow(row);
    const qint64 id = f.currentId();
    const QString form = TextOf("ACTION", id, "FORMID");
    fake.onDialog("ActionForm", [&](QDialog *c) {
        auto *card = static_cast<TActionForm *>(c);
        EXPECT_FALSE(card->cmbForms->isEnabled());
        EXPECT_EQ(QString::number(card->GetFormID()), form);
        card->edtActionName->setText("Renamed");
        return PressButton(c, "btnOK");
    });
    QTest::keyClick(f.DBGrid, Qt::Key_Return);
    EXPECT_EQ(TextOf("ACTION", id, "ACTIONNAME"), "Renamed");
    EXPECT_EQ(TextOf("ACTION", id, "FORMID"), form);
    EXPECT_EQ(f.currentId(), id);
}

TEST_F(Registry, TheFormPickerSetsTheFilter)
{
    const qint64 reports = GetFormIDByName("MainForm1");
    const qint64 debts = GetFormIDByName("MainForm2");
    TActionListForm f;
    f.cmbForms->setCurrentIndex(f.cmbForms->findData(reports));
    fake.onDialog("FormListForm", [&](QDialog *d) {
        auto *list = static_cast<TFormListForm *>(d);
        // In select mode, the picker hides the form name column, is 250 wide and opens on the
        // filter form. Return there chooses the form, which becomes the filter.
        EXPECT_TRUE(list->SelectMode);
        EXPECT_TRUE(list->DBGrid->isColumnHidden(0)) << "the form name column is hidden";
        EXPECT_EQ(list->width(), 250);
        EXPECT_EQ(list->currentId(), reports) << "positioned on the filter form";
        list->setCurrentRow(list->rows().rowOf(debts));
        QTest::keyClick(list->DBGrid, Qt::Key_Return);
        return d->result();
    });
    f.btnRefClick();
    EXPECT_EQ(f.GetFormID(), debts);
    EXPECT_EQ(f.rowCount(), CommandsOf(debts));

    // Cancel keeps the filter; a form added in the picker is offered at once.
    fake.onDialog("FormListForm", [&](QDialog *d) {
        // This time the picker adds a form and is rejected. The filter stays on MainForm2, but the
        // combo is reloaded, so it offers the new form.
        fake.onDialog("FormForm", [](QDialog *c) {
            static_cast<TFormForm *>(c)->edtDescription->setText("Добавлена в выборе");
            return PressButton(c, "btnOK");
        });
        static_cast<TFormListForm *>(d)->ActionNewExecute();
        d->reject();
        return d->result();
    });
    f.btnRefClick();
    EXPECT_EQ(f.GetFormID(), debts);
    EXPECT_GE(f.cmbForms->findText("Добавлена в выборе"), 0);
}

TEST_F(Registry, ADeletedFormLeavesItsCommandsWithAnEmptyFormColumn)
{
    // A form with two commands is made and deleted through the list. Both commands remain, show an
    // empty first column, and the form leaves the combo.
    const qint64 form = InsertFormWithActions("Уходящая", "GoingForm", {"One", "Two"});
    TFormListForm forms;
    forms.setCurrentRow(forms.rows().rowOf(form));
    forms.ActionDeleteExecute();
    EXPECT_EQ(forms.rows().rowOf(form), -1);

    TActionListForm f;
    int orphans = 0;
    for (int r = 0; r < f.rowCount(); ++r)
        if (f.rows().value(r, "FORMID").toLongLong() == form) {
            ++orphans;
            EXPECT_EQ(f.model()->data(f.model()->index(r, 0), Qt::DisplayRole).toString(), "");
        }
    EXPECT_EQ(orphans, 2);
    EXPECT_EQ(f.cmbForms->findData(form), -1);
}

TEST_F(Registry, AFailedDeleteShowsTheErrorAndKeepsTheList)
{
    TFormListForm f;
    const int rows = f.rowCount();
    const qint64 id = f.currentId();
    // The trigger aborts every delete on FORM. Its error text must reach one message, while the
    // row count and the current row stay as they were.
    Exec("CREATE TRIGGER NO_FORM_DELETE BEFORE DELETE ON FORM BEGIN SELECT RAISE(ABORT, 'kept'); END");
    f.ActionDeleteExecute();
    EXPECT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages.value(0).contains("kept"));
    EXPECT_EQ(f.rowCount(), rows);
    EXPECT_EQ(f.currentId(), id);
}
