// Message catalogues: one table of texts per language, all indexed by the same keys. A text is
// written once per language, and a table that misses a key, or gives one twice, does not
// compile. The client's messages are one catalogue; a program's own texts can be another.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kestrin::text {

// Key: an enum class whose last enumerator is Count.
template <class Key>
using Catalogue = std::array<std::string_view, static_cast<std::size_t>(Key::Count)>;

template <class Key>
struct Entry {
    Key Id;
    std::string_view Text;
};

// The table of the given entries, in any order.
template <class Key, std::size_t N>
consteval Catalogue<Key> MakeCatalogue(const Entry<Key> (&entries)[N]) {
    static_assert(N == static_cast<std::size_t>(Key::Count), "one text for every key");
    Catalogue<Key> texts{};
    std::array<bool, N> given{};
    for (const Entry<Key>& entry : entries) {
        const auto index = static_cast<std::size_t>(entry.Id);
        if (given[index]) throw "a key is given twice";  // not a constant expression: an error
        given[index] = true;
        texts[index] = entry.Text;
    }
    return texts;
}

}  // namespace kestrin::text
