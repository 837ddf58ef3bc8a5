#include "ledger/UrlPack.h"

namespace quill {

using detail::appendNumber;
using detail::counted;

std::string encodeUrlPack(const std::vector<UrlDayRow>& rows)
{
    if (rows.empty())
        return {};
    // Each group's rows first, to know their lengths.
    std::vector<std::pair<std::uint32_t, std::string>> groups;
    std::uint32_t path = 0;
    for (const UrlDayRow& row : rows) {
        if (groups.empty() || groups.back().first != row.crawler) {
            groups.emplace_back(row.crawler, std::string());
            path = 0;
        }
        std::string& out = groups.back().second;
        appendNumber(out, row.path - path); // paths ascend, so their gaps are small
        path = row.path;
        appendNumber(out, counted(row.hits));
        for (std::int64_t hits : row.classHits)
            appendNumber(out, counted(hits));
        appendNumber(out, counted(row.bytes));
        appendNumber(out, counted(row.timeTaken));
    }
    std::string pack;
    appendNumber(pack, groups.size());
    std::uint32_t crawler = 0;
    for (const auto& [id, bytes] : groups) {
        appendNumber(pack, id - crawler);
        crawler = id;
        appendNumber(pack, bytes.size());
    }
    for (const auto& group : groups)
        pack += group.second;
    return pack;
}

namespace detail {

std::optional<std::vector<UrlPackGroup>> urlPackGroups(std::string_view pack)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pack.data());
    const auto* end = p + pack.size();
    std::vector<UrlPackGroup> groups;
    if (p == end)
        return groups;
    std::uint64_t count = 0;
    if (!readNumber(p, end, count) || count > static_cast<std::uint64_t>(end - p) / 2)
        return std::nullopt;
    groups.resize(static_cast<size_t>(count));
    std::vector<std::uint64_t> lengths(groups.size());
    std::uint64_t total = 0;
    std::uint32_t crawler = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        std::uint64_t gap = 0;
        if (!readNumber(p, end, gap) || !readNumber(p, end, lengths[g]) ||
            lengths[g] > static_cast<std::uint64_t>(end - p))
            return std::nullopt;
        crawler += static_cast<std::uint32_t>(gap);
        groups[g].row.crawler = crawler;
        total += lengths[g];
    }
    if (total != static_cast<std::uint64_t>(end - p))
        return std::nullopt;
    for (size_t g = 0; g < groups.size(); ++g) {
        groups[g].p = p;
        p += lengths[g];
        groups[g].end = p;
    }
    return groups;
}

} // namespace detail

} // namespace quill
