#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzr
{
// Finds which of many names occur in a text in one pass over it (an
// Aho-Corasick automaton), so that the cost grows with the text and the
// names found, not with the number of names. Loader thread.
class SFZNameScanner
{
public:
    // Builds the automaton; a name's id is its position in `names`. Empty
    // names are never found.
    void build (const std::vector<const std::string*>& names);

    std::size_t size() const { return nameCount; }

    // Calls found (id) once for each distinct name that lies wholly inside
    // `text`.
    template <typename Found>
    void scan (std::string_view text, Found&& found)
    {
        if (nodes.empty())
            return;

        ++stamp;
        int state = 0;

        for (const auto c : text)
        {
            state = step (state, (unsigned char) c);

            // Every name ending here: this node's own, then the chain of
            // shorter ones. A node already reported in this scan had its
            // chain reported with it.
            for (int node = nodes[(size_t) state].output >= 0 ? state : nodes[(size_t) state].dictionary;
                 node >= 0 && nodes[(size_t) node].stamp != stamp; node = nodes[(size_t) node].dictionary)
            {
                nodes[(size_t) node].stamp = stamp;
                found (nodes[(size_t) node].output);
            }
        }
    }

private:
    struct Node
    {
        std::vector<std::pair<unsigned char, int>> next; // sorted by byte
        int fail = 0;
        int output = -1;     // id of the name that ends here
        int dictionary = -1; // nearest node on the fail chain with an output
        unsigned stamp = 0;
    };

    int child (int node, unsigned char c) const;
    int step (int state, unsigned char c) const;

    std::vector<Node> nodes;
    std::size_t nameCount = 0;
    unsigned stamp = 0;
};
} // namespace kzr
