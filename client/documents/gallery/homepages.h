#pragma once
// Puts the home page of modules (page 5, also behind the main window's "开单" entry) and the
// template gallery (page 0) into the main window's page registry.
void RegisterHomePages();
