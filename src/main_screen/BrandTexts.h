#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The brand's own words, drawn by the header, the action bar, the keyboard row
// and the footer. All ASCII, so plain literals are safe.
namespace kzr::brand
{
// Beside the word mark, in the display font.
inline constexpr const char* word = "player";

// Three words under the header's word mark; the keyboard row shows the same.
inline constexpr const char* tagline = "SAMPLER DE PALCO";

// Centred in the footer, except in the portrait layout.
inline constexpr const char* slogan = "TIMBRES EM CAMADAS, PRONTOS PARA O PALCO";

// The header's motto column: the brand word, then three short lines.
inline constexpr std::array<const char*, 4> motto{"KORVALA", "CAMADAS", "SEM ESPERA", "AO VIVO"};
} // namespace kzr::brand
