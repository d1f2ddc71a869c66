#pragma once
// The interface language as one type. Stored rows keep numeric ids (1
// Russian, 2 English in OLANGUAGE); LanguageOfId is the one place that maps
// them, so no other code compares an id with a number.
#include <QString>

enum class Language { Unknown, Russian, English };

Language LanguageOfId(int id);

// The text in the language; both, Russian first, while the language is not
// known yet (before the login read it), so no one is left without a text.
QString TextIn(Language language, const QString &ru, const QString &en);

// The text in the current interface language.
QString UiText(const QString &ru, const QString &en);
