#include "debtextension.h"

// Filled when the debt commands land.
void RegisterDebtCommandsExtension() {}
