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

int IdOfLanguage(Language language)
{
    switch (language) {
    case Language::Russian:
        return 1;
    case Language::English:
        return 2;
    case Language::Unknown:
        break;
    }
    return 0;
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

QString UiText(const QString &ru, const QString &en)
{
    return TextIn(state().language(), ru, en);
}
