#pragma once

#include <QString>
#include <QStringList>
#include <cstring>

// An option of the program's commands that takes a file: "--option FILE" or
// "--option=FILE".
namespace CommandLineOption {

// The value given to `option`; empty when the option is absent or has none.
inline QString valueOf(const QStringList& arguments, const char* option) {
    const QString name = QString::fromLatin1(option);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == name)
            return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (arguments[i].startsWith(name + QLatin1Char('=')))
            return arguments[i].mid(name.size() + 1);
    }
    return {};
}

// True when `option` is among the arguments, alone or with "=" (before any QApplication is
// made, from main's own arguments).
inline bool isGiven(int argc, char* argv[], const char* option) {
    const size_t n = std::strlen(option);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '='))
            return true;
    return false;
}

} // namespace CommandLineOption
