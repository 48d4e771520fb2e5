/*
 * Builds and steps an Aho-Corasick automaton over bytes. build inserts each name into a trie whose
 * edges stay sorted by byte, so child can binary-search them. A breadth-first pass then sets each
 * node's fail link (longest proper suffix in the trie) and dictionary link (nearest suffix node
 * ending a name). During a scan, step follows fail links until some edge matches the byte or the
 * root is reached.
 */
#include "instruments/SFZNameScanner.h"

#include <algorithm>
#include <deque>

namespace kzr
{
int SFZNameScanner::child (int node, unsigned char c) const
{
    const auto& next = nodes[(size_t) node].next;
    const auto it = std::lower_bound (next.begin(), next.end(), c,
                                      [] (const std::pair<unsigned char, int>& edge, unsigned char byte)
                                      { return edge.first < byte; });
    // -1 means there is no edge for the byte.
    return it != next.end() && it->first == c ? it->second : -1;
}

int SFZNameScanner::step (int state, unsigned char c) const
{
    for (;;)
    {
        if (const auto target = child (state, c); target >= 0)
            return target;

        // At the root an unmatched byte stays at the root.
        if (state == 0)
            return 0;

        state = nodes[(size_t) state].fail;
    }
}

void SFZNameScanner::build (const std::vector<const std::string*>& names)
{
    // A rebuild discards the old trie and restarts the scan stamps.
    nodes.assign (1, Node{});
    nameCount = names.size();
    stamp = 0;

    for (std::size_t id = 0; id < names.size(); ++id)
    {
        const auto& name = *names[id];

        // An empty name adds no node, so its id is never reported.
        if (name.empty())
            continue;

        int node = 0;

        for (const auto c : name)
        {
            const auto byte = (unsigned char) c;
            auto target = child (node, byte);

            if (target < 0)
            {
                target = (int) nodes.size();
                nodes.emplace_back();
                auto& next = nodes[(size_t) node].next;
                const auto at = std::lower_bound (next.begin(), next.end(), byte,
                                                  [] (const std::pair<unsigned char, int>& edge, unsigned char b)
                                                  { return edge.first < b; });
                next.insert (at, {byte, target});
            }

            node = target;
        }

        // When names repeat, the later id overwrites the earlier, so only the last one is
        // reported.
        nodes[(size_t) node].output = (int) id;
    }

    // Fail and dictionary links, breadth first.
    std::deque<int> queue;

    // Depth-one nodes keep the root as their fail link.
    for (const auto& [byte, target] : nodes[0].next)
        queue.push_back (target);

    while (!queue.empty())
    {
        const auto node = queue.front();
        queue.pop_front();

        for (const auto& [byte, target] : nodes[(size_t) node].next)
        {
            auto fallback = nodes[(size_t) node].fail;
            int fail = 0;

            for (;;)
            {
                // For example, with names "he" and "she", the node for "sh" fails to "h", and
                // child("h", 'e') gives the fail link of "she" as "he".
                if (const auto candidate = child (fallback, byte); candidate >= 0 && candidate != target)
                {
                    fail = candidate;
                    break;
                }

                if (fallback == 0)
                    break;

                fallback = nodes[(size_t) fallback].fail;
            }

            auto& entry = nodes[(size_t) target];
            entry.fail = fail;
            // Points at the fail node if it ends a name, else inherits its chain, so the scan can
            // report every shorter name ending at a position.
            entry.dictionary = nodes[(size_t) fail].output >= 0 ? fail : nodes[(size_t) fail].dictionary;
            queue.push_back (target);
        }
    }
}
} // namespace kzr
