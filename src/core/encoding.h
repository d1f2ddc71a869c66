#pragma once
// The three reversible text transforms that decide how user text lies in the
// database and in exchange files. Existing databases and exchange files can
// only be read with exactly these forms, so they work on bytes.
#include <QByteArray>
#include <QString>

// Every byte b becomes (256 - b) mod 256.
QByteArray NegateText(const QByteArray &text);

// Stored form of operation descriptions and saved description filters:
// negate the UTF-8 bytes, read them as single-byte code page characters.
void EncodeStoredText(const QString &readable, QString &stored);
void DecodeStoredText(const QString &stored, QString &readable);
QString EncodeStoredText(const QString &readable);
QString DecodeStoredText(const QString &stored);
// For a text shown to be edited again (a saved filter's description): a
// stored form that does not decode to valid UTF-8 shows as empty rather than
// as replacement characters that a save would then store.
QString DecodeStoredTextOrEmpty(const QString &stored);

// Single-byte code page used by the stored-text encoding: every byte maps to
// its own character and back (0x98 <-> U+0098). 1251 has a table of our own;
// other code pages go through Qt's codecs.
QString DecodeCodePage(const QByteArray &bytes, int codePage);
QByteArray EncodeCodePage(const QString &text, int codePage);

// Credential scramble: keyed byte shift, in place; toStored = true gives the
// stored form.
void ShiftScramble(QByteArray &text, const QByteArray &key, bool toStored);

// Descriptions of older databases were kept in the credential scramble:
// their stored-text form, taken byte for byte (unscrambled, trimmed of codes
// below 33 at both ends, then encoded without a round trip through text, so
// invalid UTF-8 and NUL bytes survive).
QString StoredTextOfOldDescription(QByteArray scrambled);

// Rolling-key shift of credentials that travel in exchange files.
void ScrambleExchangeText(const QByteArray &text, bool toExchange, QByteArray &result);
QByteArray ScrambleExchangeText(const QByteArray &text, bool toExchange);
