#pragma once
// What the debt tests read of the two debt pages and of one debt, through
// the program's own page models and list query.
#include "debtmodel.h"

#include <optional>

class TMainForm;

// The row under the page's cursor (nullptr when the list is empty); `ours`
// selects the page as in debtlists.h.
const TDebtRecord *CurrentDebtRecord(const TMainForm &form, bool ours);

// One debt by ID through the page's list query, filters ignored.
std::optional<TDebtRecord> ReadDebtRecord(qint64 id, bool ours);
