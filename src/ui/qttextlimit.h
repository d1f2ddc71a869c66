#pragma once
// Text fields hold no more than their column stores. The limit counts what
// is stored: bytes of UTF-8 (a description in the stored-text encoding takes
// one stored character per byte), and a cut never splits a character. The
// field refuses what would pass the limit while the user types or pastes, so
// nothing is cut in silence when the row is written.
class QLineEdit;

// Keeps the field's text within maxBytes of UTF-8. Replaces a validator the
// field had; a text set from code is cut the same way.
void LimitTextBytes(QLineEdit *field, int maxBytes);
