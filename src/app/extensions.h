#pragma once
// Every subsystem above the shell registers its main-window installer here.
void RegisterAllExtensions();
