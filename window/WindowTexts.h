// The program's name and the language table's texts, as the window shows them.
#ifndef WINDOW_TEXTS_H
#define WINDOW_TEXTS_H

#include <string>

// The application's display name (a fixed text, not from the language table).
const char* window_app_name();
// Language message n of the table now loaded.
std::string window_message(int n);

#endif
