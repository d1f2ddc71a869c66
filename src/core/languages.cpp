#include "languages.h"
#include "common.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "transaction.h"

int GetMainLanguageID()
{
    try {
        Statement st(dm->ZConnection, QStringLiteral("SELECT ID FROM OLANGUAGE WHERE OLANGUAGE.ISMAIN = 1"));
        st.exec();
        return st.next() ? int(st.toInt("ID")) : 0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 0;
    }
}

bool SetMainLanguage(int oldId, int newId)
{
    try {
        Transaction tr(dm->ZConnection);
        Statement mark(dm->ZConnection, QStringLiteral("UPDATE OLANGUAGE SET ISMAIN=:ISMAIN  WHERE OLANGUAGE.ID=:NEWID"));
        mark.bindInt("ISMAIN", 1).bindInt("NEWID", newId).exec();
        Statement clear(dm->ZConnection, QStringLiteral("UPDATE OLANGUAGE SET ISMAIN=:NOISMAIN WHERE OLANGUAGE.ID=:MAINID"));
        clear.bindInt("NOISMAIN", 0).bindInt("MAINID", oldId).exec();
        tr.commit();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return false;
    }
    state().CurrentLanguageID = newId;
    return true;
}
