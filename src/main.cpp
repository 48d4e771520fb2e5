// Program entry: the toolkit's application runner with one PlayerApplication.
// The arguments are kept as bytes and the toolkit is given none of them: it
// would make text of a name that is not UTF-8 before the program could tell
// such a name apart and refuse it.
#include "shell/CommandLine.h"
#include "shell/PlayerApplication.h"

int main (int argc, char* argv[])
{
    kzr::commandline::keepArguments (argc, argv);

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new kzr::PlayerApplication(); };

    const char* programOnly[] = {argc > 0 ? argv[0] : "korvala-player", nullptr};
    return juce::JUCEApplicationBase::main (1, programOnly);
}
