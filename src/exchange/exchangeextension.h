#pragma once
// Plugs the exports, the XML exchange and the bank statement reader into the
// main window (registered before it is created).
void RegisterExchangeExtension();

class TMainWindow;
class QWidget;
// The import dialog, then the journal and both debt lists reloaded on the
// rows that were current (also when nothing was imported).
void ShowImportForm(TMainWindow &form);
void ShowImportBankForm(QWidget *parent);
