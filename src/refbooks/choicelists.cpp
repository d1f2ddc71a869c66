/*
 * Fills a combo box from one reference table. choiceSql picks the SELECT for the book.
 * FillChoiceList runs it and adds each row's DESCRIPTION as the item text, with its ID as the item
 * data.
 */
#include "choicelists.h"
#include "dmunit.h"
#include "qtelide.h"
#include "statement.h"

#include <QComboBox>

namespace {

QString choiceSql(ChoiceBook book)
{
    // A value not handled by the switch falls through to an empty query text.
    switch (book) {
    case ChoiceBook::Articles: return QStringLiteral("SELECT * FROM ARTICLE ORDER BY DESCRIPTION");
    case ChoiceBook::Projects: return QStringLiteral("SELECT * FROM PROJECT ORDER BY DESCRIPTION");
    case ChoiceBook::Contragents:
        return QStringLiteral("SELECT * FROM CONTRAGENT WHERE ISGROUP=0 ORDER BY DESCRIPTION");
    case ChoiceBook::CurrenciesById: return QStringLiteral("SELECT * FROM OCURRENCY ORDER BY ID");
    case ChoiceBook::CurrenciesByName: return QStringLiteral("SELECT * FROM OCURRENCY ORDER BY DESCRIPTION");
    case ChoiceBook::Accounts: return QStringLiteral("SELECT * FROM ACCOUNT ORDER BY DESCRIPTION");
    }
    return {};
}

} // namespace

void FillChoiceList(QComboBox *box, ChoiceBook book)
{
    // The box is cleared first, so a second call replaces the items rather than appending to them.
    box->clear();
    Statement st(conn(), choiceSql(book));
    st.exec();
    while (st.next())
        box->addItem(st.toText("DESCRIPTION"), QVariant(st.toInt("ID")));
    // Index -1 leaves the box showing no item until the user picks one.
    box->setCurrentIndex(-1);
    // A name may be as long as its column holds: the list keeps its width.
    ElideAtEnd(box);
}
