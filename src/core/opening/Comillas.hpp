#pragma once
// The two quoting rules of the AppleScript programs, and the bare name of a
// terminal device. Each is exact: the programs are compared byte for byte.

#include <string>
#include <string_view>

namespace tessary {

// One POSIX shell word whatever `v` holds: `v` in single quotes, each single
// quote in it written as '\''. Nothing else is touched.
std::string comillasDeShell(std::string_view v);

// An AppleScript string literal: `v` in double quotes with every backslash
// doubled first, then every double quote escaped. Line feeds stay as they are.
std::string literalAppleScript(std::string_view v);

// `tty` without a leading "/dev/" ("ttys003", "pts/3").
std::string nombreDeDispositivo(std::string_view tty);

// A session id that every shell reads as one plain word and no program as an
// option: letters, digits, '-', '_' and '.' only, not empty, no leading '-'.
bool esIdDeSesionSeguro(std::string_view id);

// A word that every shell, fish and csh included, and GLib's splitter read as
// it is: letters, digits, '/', '.', '_', '-' and '+', not empty, no leading '-'.
bool esPalabraLlana(std::string_view s);

// `s` as it is when it is a plain word, else quoted for a POSIX shell: for
// commands shown to the user to type.
std::string palabraParaTeclear(std::string_view s);

} // namespace tessary
