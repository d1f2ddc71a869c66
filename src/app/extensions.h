#pragma once
// Every subsystem above the journal registers its main-window installer here.
void RegisterAllExtensions();
