#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Names as archives made on older systems hold them: bytes that are not
// UTF-8 (the toolkit's decoder miscounts each of these forms), beside valid
// names that must keep working. Made on the disk from their bytes.
namespace kzr::test
{
struct OddName
{
    const char* what;
    std::string bytes; // a part of a name
    bool utf8;
};

inline const std::vector<OddName>& oddNames()
{
    static const std::vector<OddName> names{
        {"a lone 0x80", "Piano 5\x80 000", false},
        {"C0 80", "nul\xc0\x80x", false},
        {"C0 AF", "barra\xc0\xaf", false},
        {"E0 80 AF", "barra\xe0\x80\xaf", false},
        {"E9 at the end", "pads\xe9", false},
        {"FF FE", "bad\xff\xfename", false},
        {"FF FE ten times beside a blank",
         "dez \xff\xfe\xff\xfe\xff\xfe\xff\xfe\xff\xfe\xff\xfe\xff\xfe\xff\xfe\xff\xfe\xff\xfe", false},
        {"c cedilla", "Cora\xc3\xa7\xc3\xa3o", true},
        {"a tilde", "Org\xc3\xa3o", true},
        {"e acute", "Caf\xc3\xa9", true},
        {"an emoji", "Teclas \xf0\x9f\x8e\xb9", true},
    };
    return names;
}

// The folder's path as bytes, a slash and the name.
inline std::string pathIn (const juce::File& folder, const std::string& name)
{
    return folder.getFullPathName().toStdString() + "/" + name;
}

// Writes a file under its name's bytes; false when it could not.
bool writeFileNamed (const juce::File& folder, const std::string& name, const void* data, std::size_t size);
bool writeFileNamed (const juce::File& folder, const std::string& name, const std::string& text = "x");
bool makeFolderNamed (const juce::File& folder, const std::string& name);

// Removes a folder and everything in it by bytes: the toolkit cannot name
// entries that are not UTF-8, so its own deletion leaves them behind.
void removeTree (const std::string& path);

// The names directly inside a folder, as bytes.
std::vector<std::string> entryBytes (const juce::File& folder);
} // namespace kzr::test
