#pragma once
// Variables that Tessary sets for itself (the Qt platform it prefers, say)
// and that must not reach what it starts: every program it starts gets what
// the user had, or nothing where the user had nothing.

#include <string>
#include <vector>

namespace tessary::entorno {

// Sets `nombre` to `valor` in this process only. Meant for the start of
// main, before any other thread runs.
void fijarSoloParaTessary(const std::string& nombre, const std::string& valor);

// This process's environment as the programs it starts should see it: the
// variables set by fijarSoloParaTessary given back their earlier value, or
// left out. The pointers stay valid until the environment next changes.
std::vector<char*> paraLosHijos();

} // namespace tessary::entorno
