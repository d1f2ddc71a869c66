#pragma once
// Plugs the exports, the XML exchange and the bank statement reader into the
// main window (registered before it is created).
void RegisterExchangeExtension();
