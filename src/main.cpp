// Entry point. The desktop shell lands here later; for now the program
// builds its core library and says so.
#include <juce_core/juce_core.h>

#include <cstdio>

int main()
{
    std::fputs ("Korvala Player 1.1.0: o nucleo foi compilado; a janela chega numa proxima versao.\n", stdout);
    return 0;
}
