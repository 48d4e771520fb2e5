// Program entry: the toolkit's application runner with one PlayerApplication.
#include "shell/PlayerApplication.h"

START_JUCE_APPLICATION (kzr::PlayerApplication)
