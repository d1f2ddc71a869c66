#pragma once
// Choice lists of reference rows: each item shows the row's name and carries
// its ID. Contragent lists offer contragents only, never groups.
class QComboBox;

enum class ChoiceBook {
    Articles,          // by name
    Projects,          // by name
    Contragents,       // contragents only, by name
    CurrenciesById,    // in key order: the base currency first
    CurrenciesByName,
    Accounts,          // by name
};

// Clears the list and fills it; nothing is chosen. The list shows the start
// of a long name (ElideAtEnd). Throws DbError.
void FillChoiceList(QComboBox *box, ChoiceBook book);
