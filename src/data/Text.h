// Text rules shared by the data layer and the rules of the program.
#pragma once

#include <QString>

namespace data {

// Whether the database's code page (Windows-1252) can hold the character.
bool isWin1252(char32_t c);
// The first character of `s` that Windows-1252 cannot hold, or 0.
char32_t firstNonWin1252(const QString& s);

}  // namespace data
