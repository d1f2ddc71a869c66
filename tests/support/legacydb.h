#pragma once
// Desktop databases at older schema versions, built by our own SQL, as
// fixtures for the schema upgrade and start-up.
#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// Builds a new file at the layout of a schema version: 0 is the oldest
// layout (no VERSION table), 2 to 8 the later ones. extraSql runs last (to
// tamper with the VERSION row or break a step). Returns the file's path, or
// an empty text after a test failure.
QString BuildLegacyDatabase(int layout, const QString &extraSql = {});

// The operation rows of every fixture: ID and the readable description
// (nullopt: the column is NULL). Layouts below 7 hold them in the old
// credential-scrambled form.
const std::vector<std::pair<qint64, std::optional<QString>>> &LegacyReadableDescriptions();

// The same rows with what the user once typed (nullopt: NULL), before the
// old program scrambled it.
struct LegacyDescription {
    qint64 id;
    std::optional<QByteArray> typed;
    std::optional<QString> readable;
};
std::vector<LegacyDescription> LegacyDescriptionCases();

// Users of every fixture: login and password, in the old scrambled form.
struct LegacyUser {
    qint64 id;
    const char *login;
    const char *password;
};
const std::vector<LegacyUser> &LegacyUsers();
