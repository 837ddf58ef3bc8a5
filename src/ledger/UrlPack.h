#pragma once
// One day of crawled URLs in a compact form: per URL path and crawler, hits by status class,
// bytes and time taken, fakes left out. The ledger keeps one per day beside its tables (derived
// from them and rewritten with every add): the days at the edges of a range, and every day of a
// view narrowed to one crawler, are read from these.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct UrlDayRow {
    std::uint32_t path = 0;    // url_path id
    std::uint32_t crawler = 0; // crawler id
    std::int64_t hits = 0;
    std::int64_t classHits[4] = {}; // 2xx, 3xx, 4xx, 5xx
    std::int64_t bytes = 0;
    std::int64_t timeTaken = 0;
};

// `rows` sorted by path, then crawler.
std::string encodeUrlPack(const std::vector<UrlDayRow>& rows);

// Calls `visit(const UrlDayRow&)` for each row (of crawler `only` alone, when given); false when
// the bytes are damaged (what was read before the damage has been visited).
template <typename Visit>
bool decodeUrlPack(std::string_view pack, Visit&& visit, std::optional<std::uint32_t> only = std::nullopt);

namespace detail {

// Appends one unsigned LEB128 number.
inline void appendNumber(std::string& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// A sum as stored: never below zero.
inline std::uint64_t counted(std::int64_t value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// Reads one unsigned LEB128 number; false at the end or on an overlong one.
inline bool readNumber(const unsigned char*& p, const unsigned char* end, std::uint64_t& value)
{
    if (p < end && *p < 0x80) { // most numbers of a pack are small
        value = *p++;
        return true;
    }
    value = 0;
    for (unsigned shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char byte = *p++;
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            return true;
    }
    return false;
}

// Steps over `count` numbers, eight bytes at a time; false at the end.
static_assert(std::endian::native == std::endian::little, "a number's bytes are read eight at a time");
inline bool skipNumbers(const unsigned char*& p, const unsigned char* end, int count)
{
    while (count > 0) {
        if (end - p < 8) {
            if (p == end)
                return false;
            count -= *p++ < 0x80;
            continue;
        }
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        std::uint64_t lastBytes = ~word & 0x8080808080808080ULL; // a number's last byte has no high bit
        for (; lastBytes != 0 && count > 1; --count)
            lastBytes &= lastBytes - 1;
        if (lastBytes == 0) {
            p += 8;
            continue;
        }
        p += std::countr_zero(lastBytes) / 8 + 1;
        return true;
    }
    return true;
}

} // namespace detail

template <typename Visit>
bool decodeUrlPack(std::string_view pack, Visit&& visit, std::optional<std::uint32_t> only)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pack.data());
    const auto* end = p + pack.size();
    UrlDayRow row;
    std::uint64_t values[9];
    while (p < end) {
        if (!detail::readNumber(p, end, values[0]) || !detail::readNumber(p, end, values[1]))
            return false;
        row.path += static_cast<std::uint32_t>(values[0]);
        row.crawler = static_cast<std::uint32_t>(values[1]);
        // A view of one crawler steps over the others' rows without reading their numbers.
        if (only && row.crawler != *only) {
            if (!detail::skipNumbers(p, end, 7))
                return false;
            continue;
        }
        for (size_t i = 2; i < 9; ++i)
            if (!detail::readNumber(p, end, values[i]))
                return false;
        row.hits = static_cast<std::int64_t>(values[2]);
        for (int c = 0; c < 4; ++c)
            row.classHits[c] = static_cast<std::int64_t>(values[3 + c]);
        row.bytes = static_cast<std::int64_t>(values[7]);
        row.timeTaken = static_cast<std::int64_t>(values[8]);
        visit(row);
    }
    return true;
}

} // namespace quill
