#include "languages.h"
#include "language.h"
#include "errormessage.h"
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"
#include "storedread.h"
#include "storedtable.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

int GetMainLanguageID()
{
    try {
        StoredSelect st(LanguageTable(), {QStringLiteral("ID")}, {{QStringLiteral("ISMAIN"), 1}});
        return st.next() ? int(st.toInt("ID")) : 0;
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return 0;
    }
}

bool SetMainLanguage(int oldId, int newId)
{
    try {
        Transaction tr(conn());
        StoredRow(LanguageTable()).setInt("ISMAIN", 1).update(newId);
        StoredRow(LanguageTable()).setInt("ISMAIN", 0).update(oldId);
        tr.commit();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return false;
    }
    SetCurrentLanguage(newId);
    return true;
}

namespace {

// Qt's catalogue of its own texts for a language; English needs none.
std::unique_ptr<QTranslator> &ToolkitTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// The file dialogs' texts that Qt's Russian catalogue lacks (they moved to
// a class of their own after the catalogue was made): the kinds of entries.
class FileKindsRu : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText)
            return {};
        static const struct {
            const char *source;
            const char *russian;
        } kinds[] = {
            {"Folder", "Папка"},     {"File Folder", "Папка"}, {"Drive", "Диск"},
            {"File", "Файл"},        {"%1 File", "Файл %1"},
        };
        for (const auto &k : kinds)
            if (qstrcmp(sourceText, k.source) == 0)
                return QString::fromUtf8(k.russian);
        return {};
    }
};

std::unique_ptr<QTranslator> &FileKindsTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

Language InterfaceLanguage()
{
    return state().language() == Language::English ? Language::English : Language::Russian;
}

QLocale InterfaceLocale()
{
    return state().language() == Language::English ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                                   : QLocale(QLocale::Russian, QLocale::Russia);
}

void SetCurrentLanguage(int id)
{
    state().CurrentLanguageID = id;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    std::unique_ptr<QTranslator> &current = ToolkitTranslator();
    bool announced = false;
    if (current) {
        announced = QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    // Qt's own windows (file and folder dialogs, calendars) speak the
    // interface language; amounts and their parsing are the program's own
    // and do not follow the locale.
    QLocale::setDefault(InterfaceLocale());
    if (std::unique_ptr<QTranslator> &kinds = FileKindsTranslator()) {
        announced = QCoreApplication::removeTranslator(kinds.get()) || announced;
        kinds.reset();
    }
    if (state().language() != Language::English) {
        auto kinds = std::make_unique<FileKindsRu>();
        announced = QCoreApplication::installTranslator(kinds.get()) || announced;
        FileKindsTranslator() = std::move(kinds);
        auto next = std::make_unique<QTranslator>();
        if (next->load(InterfaceLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            announced = QCoreApplication::installTranslator(next.get()) || announced;
            current = std::move(next);
        }
    }
    // Installing or removing a catalogue already announces the change; a
    // switch without one (no catalogue found) must still reach the windows.
    if (!announced) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &change);
    }
}
