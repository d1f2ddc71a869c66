/*
 * Keeps the single ProgramState for the run and gives it its start-up values. SetProgramDefaults
 * sets the version, makes user 1 current, sets grid and rate sizes and clears the connection
 * fields. SetSharedMessages fills the eight shared texts for Russian or English and leaves them as
 * they are for any other language.
 */
#include "programstate.h"

ProgramState &state()
{
    // A function-local static, built on the first call and the same instance afterwards.
    static ProgramState s;
    return s;
}

void SetProgramDefaults()
{
    ProgramState &s = state();
    s.ProgramVersion = QStringLiteral("2.51");
    // User 1 stays current until a login calls becomeUser.
    s.CurrentUserID = 1;
    s.CurrentUserName = QStringLiteral("Администратор");
    s.HostName.clear();
    s.DatabaseName.clear();
    // Kept as the text "0", not a bool, like the other connection values.
    s.IsLocalServer = QStringLiteral("0");
    s.ProtocolName.clear();
    s.GridRowHeight = 18;
    s.GridFontSize = 8;
    s.RateDecimals = 4;
}

void SetSharedMessages(Language language)
{
    ProgramState &s = state();
    if (language == Language::Russian) {
        // Ends with an opening quote mark, left for the caller's text to follow.
        s.msgDeleteConfirm = QStringLiteral("Вы уверены, что хотите удалить запись \"");
        s.msgHasReferences = QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!");
        s.msgNoAccess = QStringLiteral("Нет доступа !");
        s.msgInputDescription = QStringLiteral("Следует ввести наименование !!!");
        s.msgDuplicate = QStringLiteral("Такая запись уже есть в базе !!!");
        s.msgInputSum = QStringLiteral("Введите сумму счета !");
        s.msgInputDebtSum = QStringLiteral("Введите сумму долга !");
        s.msgInputRate = QStringLiteral("Введите курс !");
    } else if (language == Language::English) {
        s.msgDeleteConfirm = QStringLiteral("Delete record \"");
        s.msgHasReferences = QStringLiteral("This element is used of other objects !!!");
        s.msgNoAccess = QStringLiteral("No access !");
        s.msgInputDescription = QStringLiteral("Please, input description !");
        s.msgDuplicate = QStringLiteral("Such record already is in a database !");
        s.msgInputSum = QStringLiteral("Input sum !");
        s.msgInputDebtSum = QStringLiteral("Input debt sum !");
        s.msgInputRate = QStringLiteral("Input rate !");
    }
}
