// The main window in Russian and English. Every text is set in both
// directions, so a switch back restores the window exactly.
#include "frmmain.h"
#include "dmunit.h"
#include "programstate.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

namespace {

// The menus' captions carry the letter that picks them ("&"), one letter
// per menu, in each language; the texts are otherwise the window's own.
struct CommandText {
    // Name is the action's object name. A null caption or hint leaves that text as it is; each
    // entry is null in both languages or in neither, so switching back and forth stays exact.
    const char *Name;
    const char *RuCaption; // nullptr: not set by the step
    const char *RuHint;
    const char *EnCaption;
    const char *EnHint;
};

// Each entry is looked up by name at every switch, and a name with no action is skipped.
// ActionSelectAccount has no caption, so its "..." button text from BuildLayout is never replaced.
const CommandText kCommands[] = {
    {"ActionSelectAccount", nullptr, "Выбрать счет", nullptr, "Select account"},
    {"ActionIncome", "Приход", "Поступление средств на счет", "Income", "Income money to account"},
    {"ActionOutcome", "Расход", "Списание средств со счета", "Outlay", "Outlay money from account"},
    {"ActionConvert", "Конвертация", "Конвертация", "Exchange", "Currency exchange"},
    {"ActionTransfer", "Перевод", "Перевод со счета на счет", "Transfer", "Transfer from account to account"},
    {"ActionCopyOperation", "Копировать", "Копировать операцию", "Copy", "Copy operation"},
    {"ActionEditOperation", "Исправить", "Исправить операцию", "Edit", "Edit operation"},
    {"ActionDeleteOperation", "Удалить", "Удалить операцию", "Delete", "Delete operation"},
    {"ActionShowState", "Состояние", "Состояние счета", "Balance", "Balance of account"},
    {"ActionShowTotal", "Итого", "Итого по выборке", "Total", "Total by filter"},
    {"ActionShowTotalDebtFrom", "Итого", "Итого по выборке", "Total", "Total by filter"},
    {"ActionShowTotalDebtTo", "Итого", "Итого по выборке", "Total", "Total by filter"},
    {"ActionSelect", "Выборка", "Выборка операций", "Filter", "Filter of operations"},
    {"ActionSelectDebt", "Выборка", "Выборка операций", "Filter", "Filter of operations"},
    {"ActionSelectDebtTo", "Выборка", "Выборка операций", "Filter", "Filter of operations"},
    {"ActionPrintList", "Печать", "Печатать список операций", "Print", "Print list of operations"},
    {"ActionPrintDebt", "Печать", "Печатать список операций", "Print", "Print list of operations"},
    {"ActionPrintDebtTo", "Печать", "Печатать список операций", "Print", "Print list of operations"},
    {"ActionExport", "Экспорт", "Экспорт операций в MS Excel", "Export", "Export to MS Excel"},
    {"ActionExportDebt", "Экспорт", "Экспорт операций в MS Excel", "Export", "Export to MS Excel"},
    {"ActionExportDebtTo", "Экспорт", "Экспорт операций в MS Excel", "Export", "Export to MS Excel"},
    {"ActionLiquidateDebt", "Погасить", "Погасить долг", "Liquidate", "Liquidate debt"},
    {"ActionLiquidateDebtTo", "Погасить", "Погасить долг", "Liquidate", "Liquidate debt"},
    {"ActionPartialDebt", "Частично", "Погасить долг частично", "Partial", "Partial liquidate"},
    {"ActionPartialDebtTo", "Частично", "Погасить долг частично", "Partial", "Partial liquidate"},
    {"ActionNewDebt", "Новый долг", "Добавить запись", "New debt", "Add record"},
    {"ActionNewDebtTo", "Новый долг", "Добавить запись", "New debt", "Add record"},
    {"ActionEditDebt", "Исправить", "Исправить запись", "Edit", "Edit record"},
    {"ActionEditDebtTo", "Исправить", "Исправить запись", "Edit", "Edit record"},
    {"ActionDeleteDebt", "Удалить", "Удалить запись", "Delete", "Delete record"},
    {"ActionDeleteDebtTo", "Удалить", "Удалить запись", "Delete", "Delete record"},
    {"ActionNewReport", "Новый отчет", "Добавить новый отчет", "New report", "Add new report"},
    {"ActionEditReport", "Исправить", "Исправить отчет", "Edit", "Edit report"},
    {"ActionDeleteReport", "Удалить", "Удалить отчет", "Delete", "Delete report"},
    {"ActionCalculateReport", "Расчитать", "Расчитать отчет", "Calculate", "Calculate report"},
    {"ActionRefresh", "Обновить", "Обновить данные", "Refresh", "Refresh data"},
    {"ActionRefreshDebt", "Обновить", "Обновить данные", "Refresh", "Refresh data"},
    {"ActionRefreshDebtTo", "Обновить", "Обновить данные", "Refresh", "Refresh data"},
    {"ActionRefreshReport", "Обновить", "Обновить данные", "Refresh", "Refresh data"},
    {"ActionSaveToXML", "&Экспорт операций", "Экспорт операций в XML файл", "&Export operations",
     "Export operations to XML file"},
    {"ActionLoadFromXML", "&Импорт операций", "Импорт операций из XML файла", "&Import operations",
     "Import operations from XML file"},
    {"ActionShowAccounts", "&Счета", nullptr, "&Accounts", nullptr},
    {"ActionShowArticles", "С&татьи", nullptr, "&Items", nullptr},
    {"ActionShowProjects", "&Проекты", nullptr, "&Projects", nullptr},
    {"ActionShowContragents", "&Контрагенты", nullptr, "C&ontractors", nullptr},
    {"ActionShowUsers", "П&ользователи", nullptr, "&Users", nullptr},
    {"ActionShowCurrency", "&Валюты", nullptr, "&Currencies", nullptr},
    {"ActionShowUserRights", "&Права доступа", nullptr, "&Access permissions", nullptr},
    {"ActionSetLanguage", "&Язык", nullptr, "&Language", nullptr},
    {"ActionShowAccountsState", "&Остатки по счетам на дату", nullptr, "Accounts &state on date", nullptr},
    {"ActionShowDynamic", "&Динамика счета за период", nullptr, "Accounts &dynamic for period", nullptr},
};

// Column is an index into the page's Columns, as the column tables in mainlayout.cpp order them.
struct TitleText {
    int Column;
    const char *Ru;
    const char *En;
};

// Indexes 2, 5 and 7 are absent, so the "№" title and the empty currency titles stay as built in
// both languages.
const TitleText kJournalTitles[] = {
    {0, "Тип", "Type"},
    {1, "Дата", "Date"},
    {3, "Описание операции", "Operation description"},
    {4, "Доход", "Income"},
    {6, "Расход", "Outlay"},
    {8, "Статья", "Item"},
    {9, "Проект", "Project"},
    // The seventh letter of the English title is the Cyrillic "с".
    {10, "Контрагент", "Contraсtor"},
    {11, "Счет", "Account"},
    {12, "Корр.счет", "Transfer account"},
    {13, "Автор записи", "Record author"},
    {14, "Изменил запись", "Record editor"},
    {15, "Дата и время записи", "Record date and time"},
};

// Shared by both debt pages. The icon column, INPERIODDESC (7) and the currency columns keep their
// empty titles.
const TitleText kDebtTitles[] = {
    {1, "Состояние", "State"},
    {2, "Дата выдачи", "Date"},
    {3, "Описание операции", "Description"},
    {4, "Сумма", "Sum"},
    {6, "Ставка, %", "Interest rate, %"},
    {8, "Проценты", "Percent sum"},
    {10, "Штраф в день", "Fine in day"},
    {12, "Итого штраф", "Total fine"},
    {14, "К оплате", "Sum to pay"},
    {16, "Оплачено", "Pay"},
    {18, "Выдано до", "End date"},
    {19, "Дата возврата", "Return date"},
    {20, "Статья", "Item"},
    {21, "Проект", "Project"},
    {22, "Контрагент", "Contractor"},
    {23, "Автор записи", "Record author"},
    {24, "Изменил запись", "Record editor"},
    {25, "Дата и время записи", "Record date and time"},
};

// The icon column at index 0 has no entry and keeps its empty title.
const TitleText kReportTitles[] = {
    {1, "Отчет", "Report"},
    {2, "Автор записи", "Record author"},
    {3, "Изменил запись", "Record editor"},
    {4, "Дата и время записи", "Record date and time"},
};

// All titles first, then one change: each change refits every column.
template <size_t N>
void applyTitles(TMainPage *page, const TitleText (&titles)[N], Language language)
{
    for (const TitleText &t : titles)
        if (t.Column >= 0 && t.Column < int(page->Columns.size()))
            page->Columns[size_t(t.Column)].Title = TextIn(language, QString::fromUtf8(t.Ru), QString::fromUtf8(t.En));
    page->TitlesChanged();
}

} // namespace

// Retitles everything the window shows in the current language. An unknown language returns at
// once and leaves every text as it was.
void TMainForm::SetTranslate()
{
    const Language language = state().language();
    if (language == Language::Unknown)
        return;
    const bool en = language == Language::English;

    setWindowTitle(CaptionText());
    StatusPanel0->setText(TextIn(language, QStringLiteral("Пользователь системы: "), QStringLiteral("System user: ")) +
                          state().CurrentUserName);
    // The row-count panel is rebuilt in the new language along with the user panel.
    UpdateRowCountPanel();

    for (const CommandText &c : kCommands) {
        QAction *a = Action(QString::fromLatin1(c.Name));
        if (!a)
            continue;
        // Picks the caption and hint for the language. A null one is skipped, so an action's
        // build-time text survives where the table has none.
        if (const char *caption = en ? c.EnCaption : c.RuCaption)
            a->setText(QString::fromUtf8(caption));
        if (const char *hint = en ? c.EnHint : c.RuHint) {
            a->setToolTip(QString::fromUtf8(hint));
            a->setStatusTip(QString::fromUtf8(hint));
        }
    }
    QAction *about = Action(QStringLiteral("ActionShowAbout"));
    // The Russian About text is fixed, while the English one names the edition reported by the
    // connection's dialect.
    if (!en)
        about->setText(QStringLiteral("&О программе..."));
    else
        about->setText(QStringLiteral("&About ") + conn().dialect().editionName() + QStringLiteral("..."));

    lblAccount->setText(TextIn(language, QStringLiteral("Счет:"), QStringLiteral("Account:")));
    CheckBoxShowAccountColumn->setText(TextIn(language, QStringLiteral("показывать счет в списке операций"),
                                              QStringLiteral("show account in operations list")));
    lblFont->setText(TextIn(language, QStringLiteral("Размер шрифта:"), QStringLiteral("Font size:")));
    // Tabs are found through indexOf on their pages, so these lines do not depend on tab order.
    MainPageControl->setTabText(
        MainPageControl->indexOf(TabSheetOperations),
        TextIn(language, QStringLiteral("Операции по счетам"), QStringLiteral("Journal of operations")));
    MainPageControl->setTabText(MainPageControl->indexOf(TabSheetDebt1),
                                TextIn(language, QStringLiteral("Нам должны"), QStringLiteral("Give credit")));
    MainPageControl->setTabText(MainPageControl->indexOf(TabSheetDebt2),
                                TextIn(language, QStringLiteral("Мы должны"), QStringLiteral("Drawing up")));
    MainPageControl->setTabText(MainPageControl->indexOf(TabSheetReports),
                                TextIn(language, QStringLiteral("Отчеты"), QStringLiteral("Reports")));
    // The hidden documents menu is not retitled.
    itmRef->setTitle(TextIn(language, QStringLiteral("&Справочники"), QStringLiteral("&Reference books")));
    itmAnalysis->setTitle(TextIn(language, QStringLiteral("&Анализ"), QStringLiteral("&Analysis")));
    itmService->setTitle(TextIn(language, QStringLiteral("С&ервис"), QStringLiteral("&Tools")));
    itmHelp->setTitle(TextIn(language, QStringLiteral("Спра&вка"), QStringLiteral("&Help")));

    // Both debt pages take their titles from the one kDebtTitles table.
    applyTitles(JournalPage, kJournalTitles, language);
    applyTitles(DebtPage, kDebtTitles, language);
    applyTitles(DebtToPage, kDebtTitles, language);
    applyTitles(ReportPage, kReportTitles, language);

    SetSharedMessages(language);
}
