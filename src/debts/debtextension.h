#pragma once
// Plugs the debt pages into the main window (registered before it is created).
void RegisterDebtPagesExtension();      // lists, filters, totals, printouts of both debt pages
void RegisterDebtCommandsExtension();   // new, edit, delete, repayments and the read-only views
