#pragma once
// Plugs the report subsystem into the main window (registered before it is created).
void RegisterReportListExtension();   // report list page, definition dialog, item exclusions
void RegisterReportCalcExtension();   // calculation, result window, grid export
void RegisterReportStateExtension();  // account states, state window, dynamics chart
