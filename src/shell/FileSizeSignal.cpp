/*
 * Sets SIGXFSZ to ignore for the whole process.
 */
#include "shell/FileSizeSignal.h"

#include <csignal>

namespace kzr::filesizesignal
{
void ignore()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset (&action.sa_mask);
    sigaction (SIGXFSZ, &action, nullptr);
}
} // namespace kzr::filesizesignal
