#include "programstate.h"

ProgramState &state()
{
    static ProgramState s;
    return s;
}

void SetProgramDefaults()
{
    ProgramState &s = state();
    s.ProgramVersion = QStringLiteral("2.51");
    s.CurrentUserID = 1;
    s.CurrentUserName = QStringLiteral("Администратор");
    s.DatabaseKind = QStringLiteral("SQLite");
    s.HostName.clear();
    s.DatabaseName.clear();
    s.IsLocalServer = QStringLiteral("0");
    s.ProtocolName.clear();
    s.DBUserName.clear();
    s.DBPwd.clear();
    s.GridRowHeight = 18;
    s.GridFontSize = 8;
    s.RateDecimals = 4;
}
