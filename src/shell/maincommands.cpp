/*
 * Keeps the main window's command table and its rights grouping as function-local static vectors,
 * each built once on first use and handed out by const reference for the rest of the program's
 * run. MainCommandDefs gives every command name its caption, icon index and hint, and
 * MainCommandIcon looks a name up in that table. MainRightsGroups arranges the same command names
 * per form name into groups, each with its registry names and the separator that follows it.
 */
#include "maincommands.h"

#include <cstring>

// The commands of the main menu carry the letter that picks them in their
// menu ("&"), one letter per menu, in each language.
const std::vector<TCommandDef> &MainCommandDefs()
{
    // Built on the first call only; C++11 makes that start-up thread-safe. Captions and icons
    // repeat across pages ("Исправить" with icon 1 on the journal, both debt pages and the report
    // page), so only Name tells the entries apart, and every Name here is distinct. An icon of -1
    // means the command has no icon.
    static const std::vector<TCommandDef> defs = {
        {"ActionShowAccounts", "&Счета", 10, "Справочник счета"},
        {"ActionShowArticles", "С&татьи", 28, "Справочник статьи"},
        {"ActionShowProjects", "&Проекты", 29, "Справочник проекты"},
        {"ActionShowContragents", "&Контрагенты", 7, "Справочник контрагенты"},
        {"ActionShowUsers", "П&ользователи", 6, ""},
        {"ActionShowCurrency", "&Валюты", 14, "Справочник Валюты"},
        {"ActionShowOperations", "&Операци", -1, ""},
        {"ActionShowAccountsState", "&Остатки по счетам на дату", 32, "Показать остатки по счетам на дату"},
        {"ActionShowDynamic", "&Динамика счета за период", 32, "Отчет динамики счета за период"},
        {"ActionShowUserRights", "&Права доступа", 30, ""},
        {"ActionSetLanguage", "&Язык", 30, "Установить язык"},
        {"ActionSaveToXML", "&Экспорт операций", 30, "Экспорт операций в XML файл"},
        {"ActionLoadFromXML", "&Импорт операций", 30, "Импорт операций из XML файла"},
        {"ActionLoadFromBank", "&Загрузить выписку из интернет-банка", 30, "Загрузить выписку из интернет-банка"},
        {"ActionShowAbout", "&О программе...", 11, ""},
        {"ActionShowForms", "Формы", -1, "Список форм приложения"},
        {"ActionShowActions", "Действия форм", -1, "Действия форм приложения"},
        {"ActionSelectAccount", "...", -1, "Выбрать счет"},
        {"ActionNullAccount", "X", -1, "Очистить счет"},

        {"ActionIncome", "Приход", 3, "Поступление средств на счет"},
        {"ActionOutcome", "Расход", 4, "Списание средств со счета"},
        {"ActionConvert", "Конвертация", 18, "Конвертация"},
        {"ActionTransfer", "Перевод", 19, "Перевод со счета на счет"},
        {"ActionCopyOperation", "Копировать", 20, "Копировать операцию"},
        {"ActionEditOperation", "Исправить", 1, "Исправить операцию"},
        {"ActionDeleteOperation", "Удалить", 2, "Удалить операцию"},
        {"ActionShowState", "Состояние", 21, "Состояние счета"},
        {"ActionShowTotal", "Итого", 16, "Итого по выборке"},
        {"ActionSelect", "Выборка", 22, "Выборка операций"},
        {"ActionPrintList", "Печать", 15, "Печатать список операций"},
        {"ActionExport", "Экспорт", 35, "Экспорт операций в MS Excel"},
        {"ActionRefresh", "Обновить", 36, "Обновить данные"},

        {"ActionNewDebt", "Новый долг", 0, "Добавить запись"},
        {"ActionEditDebt", "Исправить", 1, "Исправить запись"},
        {"ActionDeleteDebt", "Удалить", 2, "Удалить запись"},
        {"ActionLiquidateDebt", "Погасить", 3, "Погасить долг"},
        {"ActionPartialDebt", "Частично", 31, "Погасить долг частично"},
        {"ActionShowTotalDebtFrom", "Итого", 16, "Итого по выборке"},
        {"ActionSelectDebt", "Выборка", 22, "Выборка операций"},
        {"ActionPrintDebt", "Печать", 15, "Печатать список операций"},
        {"ActionExportDebt", "Экспорт", 35, "Экспорт операций в MS Excel"},
        {"ActionRefreshDebt", "Обновить", 36, "Обновить данные"},

        {"ActionNewDebtTo", "Новый долг", 0, "Добавить запись"},
        {"ActionEditDebtTo", "Исправить", 1, "Исправить запись"},
        {"ActionDeleteDebtTo", "Удалить", 2, "Удалить запись"},
        {"ActionLiquidateDebtTo", "Погасить", 4, "Погасить долг"},
        {"ActionPartialDebtTo", "Частично", 31, "Погасить долг частично"},
        {"ActionShowTotalDebtTo", "Итого", 16, "Итого по выборке"},
        {"ActionSelectDebtTo", "Выборка", 22, "Выборка операций"},
        {"ActionPrintDebtTo", "Печать", 15, "Печатать список операций"},
        {"ActionExportDebtTo", "Экспорт", 35, "Экспорт операций в MS Excel"},
        {"ActionRefreshDebtTo", "Обновить", 36, "Обновить данные"},

        {"ActionNewReport", "Новый отчет", 0, "Добавить новый отчет"},
        {"ActionEditReport", "Исправить", 1, "Исправить отчет"},
        {"ActionDeleteReport", "Удалить", 2, "Удалить отчет"},
        {"ActionCalculateReport", "Расчитать", 17, "Расчитать отчет"},
        {"ActionRefreshReport", "Обновить", 36, "Обновить данные"},
    };
    // The reference stays valid until program exit, because it points at the static vector.
    return defs;
}

// Same lifetime as the command table: static, built once, returned by reference.
const std::vector<TRightsGroup> &MainRightsGroups()
{
    // Every command named here is an entry of MainCommandDefs. Registry names such as "Add" or
    // "Edit" repeat across forms, so only the pair of FormName and registry name is distinct. The
    // groups of one form follow each other in toolbar order, e.g. "MainForm" runs btnSep1 to
    // btnSep4.
    static const std::vector<TRightsGroup> groups = {
        {"MainForm",
         {{"Income", "ActionIncome"}, {"Outcome", "ActionOutcome"}, {"Convert", "ActionConvert"},
          {"Transfer", "ActionTransfer"}},
         "btnSep1"},
        {"MainForm",
         {{"Copy", "ActionCopyOperation"}, {"Edit", "ActionEditOperation"}, {"Delete", "ActionDeleteOperation"}},
         "btnSep2"},
        {"MainForm", {{"State", "ActionShowState"}, {"Total", "ActionShowTotal"}, {"Select", "ActionSelect"}}, "btnSep3"},
        {"MainForm", {{"Print", "ActionPrintList"}, {"Export", "ActionExport"}}, "btnSep4"},
        {"MainForm1",
         {{"Add", "ActionNewReport"}, {"Edit", "ActionEditReport"}, {"Delete", "ActionDeleteReport"}},
         "btnSep41"},
        {"MainForm1", {{"Calculate", "ActionCalculateReport"}}, "btnSep42"},
        {"MainForm2", {{"Add", "ActionNewDebt"}, {"Edit", "ActionEditDebt"}, {"Delete", "ActionDeleteDebt"}}, "btnSep21"},
        {"MainForm2", {{"Liquidate", "ActionLiquidateDebt"}, {"PartialLiquidate", "ActionPartialDebt"}}, "btnSep22"},
        {"MainForm2", {{"Total", "ActionShowTotalDebtFrom"}, {"Select", "ActionSelectDebt"}}, "btnSep23"},
        {"MainForm2", {{"Print", "ActionPrintDebt"}, {"Export", "ActionExportDebt"}}, "btnSep24"},
        {"MainForm3",
         {{"Add", "ActionNewDebtTo"}, {"Edit", "ActionEditDebtTo"}, {"Delete", "ActionDeleteDebtTo"}},
         "btnSep31"},
        {"MainForm3", {{"Liquidate", "ActionLiquidateDebtTo"}, {"PartialLiquidate", "ActionPartialDebtTo"}}, "btnSep32"},
        {"MainForm3", {{"Total", "ActionShowTotalDebtTo"}, {"Select", "ActionSelectDebtTo"}}, "btnSep33"},
        {"MainForm3", {{"Print", "ActionPrintDebtTo"}, {"Export", "ActionExportDebtTo"}}, "btnSep34"},
    };
    // Returned by reference; the caller gets no copy of the groups.
    return groups;
}

// A linear scan, fine for a table of this size; name must be a non-null, NUL-terminated string,
// since it goes straight to strcmp.
int MainCommandIcon(const char *name)
{
    // The first entry whose Name matches wins. For example, "ActionSelect" returns 22 and
    // "ActionShowForms" returns -1.
    for (const TCommandDef &d : MainCommandDefs())
        if (std::strcmp(d.Name, name) == 0)
            return d.Icon;
    // An unknown name also yields -1, so a caller cannot tell a missing command from one that has
    // no icon.
    return -1;
}
