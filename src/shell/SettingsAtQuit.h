#pragma once

namespace kzr
{
class AppSettings;

namespace settingsatquit
{
    // "transpose" is stored by the main screen without saving, to reach the
    // file with the next save. At quit there is no next save: this saves the
    // settings once when the stored value differs from the file's (or the file
    // is missing or unreadable). True when it saved. Message thread.
    bool saveUnsavedTranspose (AppSettings& settings);
} // namespace settingsatquit
} // namespace kzr
