/*
 * Checks the main window's translation step: setting CurrentLanguageID and calling SetTranslate
 * must retitle the actions, hints, window title, status panels, labels, tabs, menus, grid column
 * titles and the shared messages. snapshot gathers every such text into a map keyed by widget, so
 * a Russian, English and back to Russian round trip can be compared with the window as first
 * opened. Further tests check that each grid model reports its header change exactly once per
 * translation, that language id 0 leaves everything as it was, and that a FireBird connection
 * switches the title and About caption to the N edition. The last test checks that the reference,
 * analysis and service commands keep their Russian hints in both languages. The tests share the
 * state() and conn() globals, so each one sets the language, and the server kind test puts the
 * connection kind back at its end.
 */
#include "dmunit.h"
#include "maincommands.h"
#include "mainformfixture.h"
#include "programstate.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every text the translation step may touch, by a readable key.
std::map<QString, QString> snapshot(TMainForm &f)
{
    // Keys carry a kind prefix so texts of different widgets cannot collide, and std::map keeps
    // them ordered, so two snapshots compare equal with == only when every key and text match.
    std::map<QString, QString> s;
    // Every command definition must have its action in the form, because the pointer is used
    // without a check.
    for (const TCommandDef &def : MainCommandDefs()) {
        const QAction *a = f.Action(QString::fromLatin1(def.Name));
        s["caption " + a->objectName()] = a->text();
        s["hint " + a->objectName()] = a->toolTip();
    }
    s["title"] = f.windowTitle();
    s["status0"] = f.StatusPanel0->text();
    s["status1"] = f.StatusPanel1->text();
    s["lblAccount"] = f.lblAccount->text();
    s["lblFont"] = f.lblFont->text();
    s["check"] = f.CheckBoxShowAccountColumn->text();
    for (int i = 0; i < f.MainPageControl->count(); ++i)
        s["tab " + f.MainPageControl->widget(i)->objectName()] = f.MainPageControl->tabText(i);
    // Each menu is keyed by its object name, so a title read from one menu cannot be mistaken for
    // another's.
    for (QMenu *m : {f.itmRef, f.itmAnalysis, f.itmService, f.itmHelp, f.itmDocs})
        s["menu " + m->objectName()] = m->title();
    // Titles are read from the model's header data, which is what the grid shows, and the number
    // of columns comes from the page's Columns list.
    for (TMainPage *p : f.Pages())
        for (int c = 0; c < int(p->Columns.size()); ++c)
            s[QStringLiteral("col %1 %2").arg(p->Grid->objectName()).arg(c)] =
                p->Grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // Each message is keyed by the map size before it is inserted. If 40 entries are already
    // present, msgDeleteConfirm becomes "msg 40" and the next message "msg 41", so two snapshots
    // of the same form line up.
    const ProgramState &st = state();
    for (const QString &m : {st.msgDeleteConfirm, st.msgHasReferences, st.msgNoAccess, st.msgInputDescription,
                             st.msgDuplicate, st.msgInputSum, st.msgInputDebtSum, st.msgInputRate})
        s["msg " + QString::number(s.size())] = m;
    return s;
}

// The caption as read: the menus' captions also mark their letter.
QString caption(TMainForm &f, const char *a)
{
    // Removing the mnemonic marker lets the expected texts below be written without it.
    return CaptionWithoutMnemonic(f.Action(QString::fromLatin1(a))->text());
}
QString hint(TMainForm &f, const char *a)
{
    return f.Action(QString::fromLatin1(a))->toolTip();
}
QString title(QTableView *g, int c)
{
    return g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

// Opened with language 1, which check(false) shows to be Russian.
TEST_F(MainFormTest, EnglishAndBackRestoresEveryText)
{
    TMainForm &f = Open(1, 1);
    // Taken before any translation, so the round trip below can be compared against the untouched
    // window.
    const auto russian = snapshot(f);

    struct Expect {
        QString actual;
        const char *ru, *en;
    };
    // The cases are rebuilt on each call because actual is read when the array is built. Each
    // check therefore sees the texts as they are after the latest SetTranslate.
    auto check = [&](bool en) {
        // Some entries expect the same text in both languages: the NullAccount hint, the Docs
        // menu, the "№" and empty column titles, and the user name in the status panel. These are
        // texts the translation leaves as they are.
        const Expect cases[] = {
            {caption(f, "ActionIncome"), "Приход", "Income"},
            {hint(f, "ActionIncome"), "Поступление средств на счет", "Income money to account"},
            {caption(f, "ActionOutcome"), "Расход", "Outlay"},
            {hint(f, "ActionConvert"), "Конвертация", "Currency exchange"},
            {caption(f, "ActionConvert"), "Конвертация", "Exchange"},
            {hint(f, "ActionTransfer"), "Перевод со счета на счет", "Transfer from account to account"},
            {caption(f, "ActionShowState"), "Состояние", "Balance"},
            {hint(f, "ActionShowTotalDebtTo"), "Итого по выборке", "Total by filter"},
            {caption(f, "ActionSelectDebt"), "Выборка", "Filter"},
            {hint(f, "ActionPrintDebtTo"), "Печатать список операций", "Print list of operations"},
            {hint(f, "ActionExportDebt"), "Экспорт операций в MS Excel", "Export to MS Excel"},
            {hint(f, "ActionPartialDebtTo"), "Погасить долг частично", "Partial liquidate"},
            {caption(f, "ActionNewDebtTo"), "Новый долг", "New debt"},
            {hint(f, "ActionNewReport"), "Добавить новый отчет", "Add new report"},
            {caption(f, "ActionCalculateReport"), "Расчитать", "Calculate"},
            {hint(f, "ActionRefreshReport"), "Обновить данные", "Refresh data"},
            {hint(f, "ActionLoadFromXML"), "Импорт операций из XML файла", "Import operations from XML file"},
            {hint(f, "ActionSelectAccount"), "Выбрать счет", "Select account"},
            {caption(f, "ActionSelectAccount"), "...", "..."},
            {caption(f, "ActionShowArticles"), "Статьи", "Items"},
            {caption(f, "ActionShowContragents"), "Контрагенты", "Contractors"},
            {caption(f, "ActionShowUserRights"), "Права доступа", "Access permissions"},
            {caption(f, "ActionShowDynamic"), "Динамика счета за период", "Accounts dynamic for period"},
            {caption(f, "ActionShowAbout"), "О программе...", "About Tobrix Pro..."},
            {caption(f, "ActionNullAccount"), "X", "X"},
            {hint(f, "ActionNullAccount"), "Очистить счет", "Очистить счет"},
            {f.windowTitle(), "Tobrix Pro - многовалютная финансовая система (версия 2.51 L)",
             "Tobrix Pro - multicurrency financial system (version 2.51 L)"},
            {f.StatusPanel0->text(), "Пользователь системы: Администратор", "System user: Администратор"},
            {f.StatusPanel1->text(), "Количество операций: 0", "Quantity of operations: 0"},
            {f.lblAccount->text(), "Счет:", "Account:"},
            {f.CheckBoxShowAccountColumn->text(), "показывать счет в списке операций", "show account in operations list"},
            {f.lblFont->text(), "Размер шрифта:", "Font size:"},
            {f.MainPageControl->tabText(0), "Операции по счетам", "Journal of operations"},
            {f.MainPageControl->tabText(1), "Нам должны", "Give credit"},
            {f.MainPageControl->tabText(2), "Мы должны", "Drawing up"},
            {f.MainPageControl->tabText(3), "Отчеты", "Reports"},
            {CaptionWithoutMnemonic(f.itmRef->title()), "Справочники", "Reference books"},
            {CaptionWithoutMnemonic(f.itmService->title()), "Сервис", "Tools"},
            {CaptionWithoutMnemonic(f.itmDocs->title()), "Документы", "Документы"},
            {title(f.DBGrid, 2), "№", "№"},
            {title(f.DBGrid, 5), "", ""},
            {title(f.DBGrid, 10), "Контрагент", "Contra\xd1\x81tor"},
            {title(f.DBGrid, 12), "Корр.счет", "Transfer account"},
            {title(f.DBGrid, 15), "Дата и время записи", "Record date and time"},
            {title(f.DBGridDebtOut, 6), "Ставка, %", "Interest rate, %"},
            {title(f.DBGridDebtTo, 22), "Контрагент", "Contractor"},
            {title(f.DBGridDebtTo, 14), "К оплате", "Sum to pay"},
            {title(f.DBGridDebtOut, 5), "", ""},
            {title(f.DBGridReport, 1), "Отчет", "Report"},
            {state().msgDeleteConfirm, "Вы уверены, что хотите удалить запись \"", "Delete record \""},
            {state().msgHasReferences, "Объект имеет связанные ссылки, удаление невозможно !!!",
             "This element is used of other objects !!!"},
            {state().msgNoAccess, "Нет доступа !", "No access !"},
            {state().msgInputDescription, "Следует ввести наименование !!!", "Please, input description !"},
            {state().msgDuplicate, "Такая запись уже есть в базе !!!", "Such record already is in a database !"},
            {state().msgInputSum, "Введите сумму счета !", "Input sum !"},
            {state().msgInputDebtSum, "Введите сумму долга !", "Input debt sum !"},
            {state().msgInputRate, "Введите курс !", "Input rate !"},
        };
        // The expected text is streamed with each failure so the failing case can be found among
        // the many entries.
        for (const Expect &e : cases)
            EXPECT_EQ(e.actual, QString::fromUtf8(en ? e.en : e.ru)) << (en ? e.en : e.ru);
    };

    check(false);
    // Switching to English needs both steps: the id alone changes nothing until SetTranslate runs.
    state().CurrentLanguageID = 2;
    f.SetTranslate();
    check(true);
    state().CurrentLanguageID = 1;
    f.SetTranslate();
    check(false);
    // Comparing the whole snapshot also covers every action, tab, column and message that the
    // cases list skips.
    EXPECT_TRUE(snapshot(f) == russian) << "Russian after English gives the window back as it was";
    // A second switch to English shows that translating after a return to Russian still works.
    state().CurrentLanguageID = 2;
    f.SetTranslate();
    check(true);
}

// Each change of the titles refits every column of its grid (measuring up
// to a screenful of rows): a translation changes each grid's titles once.
TEST_F(MainFormTest, TranslationChangesEachGridsTitlesOnce)
{
    TMainForm &f = Open(1, 1);
    // Spies are held by pointer so each one keeps its address while the vector grows; index i
    // matches Pages()[i] because they are pushed in that order.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (TMainPage *p : f.Pages())
        spies.push_back(std::make_unique<QSignalSpy>(p->Grid->model(), &QAbstractItemModel::headerDataChanged));
    state().CurrentLanguageID = 2;
    f.SetTranslate();
    // Exactly one headerDataChanged per grid: a second one would refit every column again, as the
    // comment above the test explains.
    for (size_t i = 0; i < spies.size(); ++i)
        EXPECT_EQ(spies[i]->count(), 1) << f.Pages()[i]->Grid->objectName().toStdString();
    // Spot checks on columns the round trip test does not list.
    EXPECT_EQ(title(f.DBGrid, 3), "Operation description");
    EXPECT_EQ(title(f.DBGridDebtTo, 25), "Record date and time");
}

TEST_F(MainFormTest, UnknownLanguageChangesNothing)
{
    // Resets the shared messages to the unknown language and starts from fresh program defaults.
    // The form is built directly rather than through Open, so no language has been applied yet.
    SetSharedMessages(Language::Unknown);
    state() = ProgramState{};
    SetProgramDefaults();
    form = std::make_unique<TMainForm>();
    // Id 0 is neither 1 nor 2, so SetTranslate must leave every text alone and the messages empty.
    state().CurrentLanguageID = 0;
    const auto before = snapshot(*form);
    form->SetTranslate();
    EXPECT_TRUE(snapshot(*form) == before);
    // Checking only the first and last message of the snapshot's list is enough to show that the
    // messages were never filled.
    EXPECT_TRUE(state().msgDeleteConfirm.isEmpty());
    EXPECT_TRUE(state().msgInputRate.isEmpty());
}

TEST_F(MainFormTest, ServerKindCaptionsEndInN)
{
    // Built directly rather than through Open, so only the texts are set and no data is loaded.
    form = std::make_unique<TMainForm>();
    conn().setKind(DbKind::FireBird); // the texts only: nothing is read
    state().CurrentLanguageID = 2;
    form->SetTranslate();
    // With FireBird the English title gains "Net" and the edition letter N; the Russian title
    // keeps "Tobrix Pro" and only its letter changes.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tobrix Pro Net - multicurrency financial system (version 2.51 N)"));
    EXPECT_EQ(caption(*form, "ActionShowAbout"), QStringLiteral("About Tobrix Pro Net..."));
    state().CurrentLanguageID = 1;
    form->SetTranslate();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tobrix Pro - многовалютная финансовая система (версия 2.51 N)"));
    // Restores the kind, since conn() is shared with the tests that follow.
    conn().setKind(DbKind::SQLite);
}

// The commands of the reference books, the analysis and the service menus
// keep their Russian hints in both languages; none is empty (an action
// without a hint shows its caption as tool tip and nothing in the status bar).
TEST_F(MainFormTest, MenuCommandsCarryTheirHintsInBothLanguages)
{
    // Each action name is paired with its Russian hint, which is expected unchanged in both
    // languages.
    const std::pair<const char *, const char *> hints[] = {
        {"ActionShowAccounts", "Справочник счета"},
        {"ActionShowArticles", "Справочник статьи"},
        {"ActionShowProjects", "Справочник проекты"},
        {"ActionShowContragents", "Справочник контрагенты"},
        {"ActionShowCurrency", "Справочник Валюты"},
        {"ActionShowDynamic", "Отчет динамики счета за период"},
        {"ActionShowAccountsState", "Показать остатки по счетам на дату"},
        {"ActionShowForms", "Список форм приложения"},
        {"ActionShowActions", "Действия форм приложения"},
        {"ActionLoadFromBank", "Загрузить выписку из интернет-банка"},
        {"ActionSetLanguage", "Установить язык"},
    };
    // The window is opened anew for each language, so each pass sees the texts that language sets
    // when the window opens.
    for (int language : {1, 2}) {
        SCOPED_TRACE(language);
        TMainForm &f = Open(1, language);
        for (const auto &[name, text] : hints) {
            SCOPED_TRACE(name);
            QAction *a = f.Action(QString::fromLatin1(name));
            // Both the tool tip and the status tip are compared, because each shows the hint in a
            // different place.
            EXPECT_EQ(a->toolTip(), QString::fromUtf8(text));
            EXPECT_EQ(a->statusTip(), QString::fromUtf8(text));
        }
    }
}
