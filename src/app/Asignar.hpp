#pragma once
// The one rule of the observable models: a property notifies only when the
// assigned value differs from the one it holds.

#include <utility>

namespace tessary::app {

// Assigns and answers true when `valor` differs from `campo`; else leaves it.
template <typename T, typename U>
bool asignar(T& campo, U&& valor) {
    if (campo == valor) {
        return false;
    }
    campo = std::forward<U>(valor);
    return true;
}

} // namespace tessary::app
