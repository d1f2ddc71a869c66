#include "exchangeextension.h"

// Filled when the exchange subsystem lands.
void RegisterExchangeExtension() {}
