#pragma once
// Where folded search words occur in a text as it is shown, so that a row
// can emphasise what the query matched.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::texto {

// The byte ranges [desde, hasta) of `texto` whose folded form is one of
// `palabras` (already folded, as the search folds them), in order and merged
// where they touch or overlap. A range covers whole code points, with the
// combining marks that fold away after its last letter.
std::vector<std::pair<std::size_t, std::size_t>>
tramosCoincidentes(std::string_view texto, const std::vector<std::string>& palabras);

} // namespace tessary::texto
