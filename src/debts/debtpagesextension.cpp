#include "debtextension.h"

// Filled when the debt pages land.
void RegisterDebtPagesExtension() {}
