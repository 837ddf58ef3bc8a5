#pragma once
// One day of crawled URLs in a compact form: per URL path and crawler, hits by status class,
// bytes and time taken, fakes left out. The ledger keeps one per day beside its tables (derived
// from them and rewritten with every add): the days at the edges of a range, and every day of a
// view narrowed to one crawler, are read from these.
//
// The rows are grouped by crawler, so that a view of one crawler reads its group alone: the
// number of groups; per group its crawler id (as the gap from the one before) and the length in
// bytes of its rows; then the groups' rows by path, each as seven numbers: the path id (as the
// gap from the row before in the group), hits, hits of 2xx, 3xx, 4xx and 5xx, bytes, time taken.
// Ledgers before version 3 held the rows by path then crawler, each as nine numbers (the path
// gap, the crawler id, then the seven); those are read until their next add rewrites them.

#include <cstdint>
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

// `rows` sorted by crawler, then path.
std::string encodeUrlPack(const std::vector<UrlDayRow>& rows);

// Calls `visit(const UrlDayRow&)` for each row by crawler, then path (of crawler `only` alone,
// when given); false when the bytes are damaged (what was read before the damage has been visited).
template <typename Visit>
bool decodeUrlPack(std::string_view pack, Visit&& visit, std::optional<std::uint32_t> only = std::nullopt);

// The same for a pack of a ledger before version 3.
template <typename Visit>
bool decodePathOrderedUrlPack(std::string_view pack, Visit&& visit);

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

// Reads the seven numbers of a row that follow its path gap into `row`.
inline bool readRowSums(const unsigned char*& p, const unsigned char* end, UrlDayRow& row)
{
    std::uint64_t values[7];
    for (std::uint64_t& value : values)
        if (!readNumber(p, end, value))
            return false;
    row.hits = static_cast<std::int64_t>(values[0]);
    for (int c = 0; c < 4; ++c)
        row.classHits[c] = static_cast<std::int64_t>(values[1 + c]);
    row.bytes = static_cast<std::int64_t>(values[5]);
    row.timeTaken = static_cast<std::int64_t>(values[6]);
    return true;
}

// One crawler's rows of a pack, read one after another.
struct UrlPackGroup {
    const unsigned char* p = nullptr;
    const unsigned char* end = nullptr;
    UrlDayRow row;

    bool atEnd() const { return p == end; }
    // Reads the next row into `row`; false when the bytes are damaged.
    bool next()
    {
        std::uint64_t gap = 0;
        if (!readNumber(p, end, gap) || !readRowSums(p, end, row))
            return false;
        row.path += static_cast<std::uint32_t>(gap);
        return true;
    }
};

// The pack's groups, by crawler; nothing when its directory is damaged.
std::optional<std::vector<UrlPackGroup>> urlPackGroups(std::string_view pack);

} // namespace detail

template <typename Visit>
bool decodeUrlPack(std::string_view pack, Visit&& visit, std::optional<std::uint32_t> only)
{
    std::optional<std::vector<detail::UrlPackGroup>> groups = detail::urlPackGroups(pack);
    if (!groups)
        return false;
    for (detail::UrlPackGroup& group : *groups) {
        if (only && group.row.crawler != *only)
            continue;
        while (!group.atEnd()) {
            if (!group.next())
                return false;
            visit(group.row);
        }
    }
    return true;
}

template <typename Visit>
bool decodePathOrderedUrlPack(std::string_view pack, Visit&& visit)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pack.data());
    const auto* end = p + pack.size();
    UrlDayRow row;
    while (p < end) {
        std::uint64_t gap = 0, crawler = 0;
        if (!detail::readNumber(p, end, gap) || !detail::readNumber(p, end, crawler) ||
            !detail::readRowSums(p, end, row))
            return false;
        row.path += static_cast<std::uint32_t>(gap);
        row.crawler = static_cast<std::uint32_t>(crawler);
        visit(row);
    }
    return true;
}

} // namespace quill
