#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// Cuts text to at most maxBytes of UTF-8 without splitting a character.
QString CutUtf8(const QString &text, int maxBytes);

// Dates at the user-facing edge are "dd.MM.yyyy" whatever the locale says.
QString DateText(const QDate &d);
QDate DateFromText(const QString &text);

// EDITDATE: local date and time of the moment of writing.
QString EditDateNow();
// The date alone, as commission rows and edited groups store it.
QString EditDateToday();
