#pragma once
// A set of texts that a list the caller keeps holds, named by their index in it (views into the
// list would not survive its growth), in one array by open addressing: looking one up among
// 50,000 costs a cache miss or two, where a node-based set walks separately allocated nodes and
// keeps a copy of every text.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quill {

// `TextAt`: std::string_view(std::uint32_t index).
template <typename TextAt>
class TextSet {
public:
    explicit TextSet(TextAt textAt, size_t expected = 0) : m_textAt(textAt), m_slots(std::bit_ceil(expected * 2 + 16)) {}

    // Adds the text at `index`; false when an equal text is in already.
    bool insert(std::uint32_t index)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        const std::string_view text = m_textAt(index);
        const size_t hash = std::hash<std::string_view>{}(text);
        Slot& slot = m_slots[placeOf(text, hash)];
        if (slot.index != kFree)
            return false;
        slot = {hash, index};
        ++m_size;
        return true;
    }
    bool contains(std::string_view text) const
    {
        return m_slots[placeOf(text, std::hash<std::string_view>{}(text))].index != kFree;
    }

private:
    static constexpr std::uint32_t kFree = UINT32_MAX;
    struct Slot {
        size_t hash = 0;
        std::uint32_t index = kFree;
    };

    // The slot that holds `text`, or the free slot where it would go.
    size_t placeOf(std::string_view text, size_t hash) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t at = hash & mask;
        while (m_slots[at].index != kFree && (m_slots[at].hash != hash || m_textAt(m_slots[at].index) != text))
            at = (at + 1) & mask;
        return at;
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.index == kFree)
                continue;
            size_t at = slot.hash & mask;
            while (m_slots[at].index != kFree)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    TextAt m_textAt;
    std::vector<Slot> m_slots;
    size_t m_size = 0;
};

} // namespace quill
