#include "reportextension.h"

// Filled when this part of the reports lands.
void RegisterReportStateExtension() {}
