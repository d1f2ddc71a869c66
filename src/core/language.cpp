#include "language.h"
#include "programstate.h"

Language LanguageOfId(int id)
{
    switch (id) {
    case 1:
        return Language::Russian;
    case 2:
        return Language::English;
    default:
        return Language::Unknown;
    }
}

QString TextIn(Language language, const QString &ru, const QString &en)
{
    switch (language) {
    case Language::Russian:
        return ru;
    case Language::English:
        return en;
    case Language::Unknown:
        break;
    }
    return ru + QStringLiteral("\n\n") + en;
}

// As the windows speak: Russian until a language is chosen, as every window
// has always shown itself (InterfaceLanguage). A message that may come
// before the login read the language gives both through
// TextIn(state().language(), ...).
QString UiText(const QString &ru, const QString &en)
{
    return TextIn(state().language() == Language::English ? Language::English : Language::Russian, ru, en);
}
