#pragma once
// Server databases at older schema versions (3, 4, 5), built by our own SQL
// on the Firebird test server, as fixtures for the server schema upgrade.
#include <QString>

// Builds a new database at the layout of a schema version and returns its
// path (a path on the test server's machine). extraSql runs last, every
// statement committed on its own (to plant an obstacle for the upgrade).
// An empty text after a test failure, or when the server cannot be reached
// (then *why tells; the caller decides between failing and skipping).
QString BuildLegacyServerDatabase(int layout, const QString &extraSql = {}, QString *why = nullptr);

// Rate columns of every fixture's operation row with this id.
double LegacyServerRateTo(qint64 id);
double LegacyServerRateFrom(qint64 id);
