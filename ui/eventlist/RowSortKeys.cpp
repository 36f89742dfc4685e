// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowSortKeys.h"

#include "DateTimeText.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

enum KeyKind : std::uint8_t { kDate = 1, kNumber = 2 };

/// A cell as the comparison sees it: its date-time and number readings (where it has them) and
/// the rank of its text among the column's distinct texts in collation order.
/// A cell of a column whose pairs all compare the same way (all by date, all by number or all
/// by text): one value to compare.
struct PlainKey
{
    double value = 0.0;
    std::uint32_t row = 0;
};

struct Key
{
    double date = 0.0;
    double number = 0.0;
    std::uint32_t rank = 0;
    std::uint32_t row = 0;
    std::uint8_t kinds = 0;
};

template <typename T> int Sign(T a, T b)
{
    return (b < a) - (a < b);
}

int CompareKeys(const Key& a, const Key& b)
{
    if (a.kinds & b.kinds & kDate) {
        return Sign(a.date, b.date);
    }
    if (a.kinds & b.kinds & kNumber) {
        return Sign(a.number, b.number);
    }
    return Sign(a.rank, b.rank);
}

/// Stable bottom-up merge sort. `less` may be inconsistent (not a strict weak ordering): every
/// index stays in bounds and every element is kept whatever it answers.
template <typename Item, typename Less> void StableMergeSort(std::vector<Item>& items, Less less)
{
    const std::size_t n = items.size();
    constexpr std::size_t kRun = 32;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = std::min(start + kRun, n);
        for (std::size_t i = start + 1; i < end; ++i) {
            const Item item = items[i];
            std::size_t j = i;
            while (j > start && less(item, items[j - 1])) {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = item;
        }
    }
    if (n <= kRun) {
        return;
    }
    std::vector<Item> buffer(n);
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t mid = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            if (mid >= high || !less(items[mid], items[mid - 1])) {
                std::copy(items.begin() + low, items.begin() + high, buffer.begin() + low);
                continue;
            }
            std::size_t left = low;
            std::size_t right = mid;
            std::size_t out = low;
            while (left < mid && right < high) {
                // Take from the right only when strictly before: equal rows keep their order.
                if (less(items[right], items[left])) {
                    buffer[out++] = items[right++];
                } else {
                    buffer[out++] = items[left++];
                }
            }
            out = std::copy(items.begin() + left, items.begin() + mid, buffer.begin() + out) - buffer.begin();
            std::copy(items.begin() + right, items.begin() + high, buffer.begin() + out);
        }
        items.swap(buffer);
    }
}

/// How many cells ahead a walk over the rows asks for a cell's text. The texts lie apart on the
/// heap, and after a sort in a different order than the rows: without it nearly every cell read
/// waits for memory.
constexpr std::size_t kPrefetchAhead = 16;

void Prefetch(std::string_view text)
{
#if defined(__GNUC__)
    __builtin_prefetch(text.data());
#else
    static_cast<void>(text);
#endif
}

/// Stable LSD radix sort, `Bits` bits a pass: `digit(item, d)` gives digit d (0 the least
/// significant) of the item's key, of `digits` digits in all. Digits of no more than 11 bits keep
/// the scatter's write streams few enough for the caches. A pass whose digit is the same in
/// every item moves nothing and is skipped, so narrow keys (ranks, a few texts) take few passes.
/// Equal keys keep their order, as in a stable comparison sort by the key.
template <std::size_t Bits, typename Item, typename Digit>
void StableRadixSort(std::vector<Item>& items, std::size_t digits, Digit digit)
{
    constexpr std::size_t kBuckets = std::size_t{1} << Bits;
    const std::size_t n = items.size();
    if (n < 2) {
        return;
    }
    std::vector<std::uint32_t> counts(digits * kBuckets, 0);
    for (const Item& item : items) {
        for (std::size_t d = 0; d < digits; ++d) {
            ++counts[d * kBuckets + digit(item, d)];
        }
    }
    std::vector<Item> buffer(n);
    for (std::size_t d = 0; d < digits; ++d) {
        std::uint32_t* const count = counts.data() + d * kBuckets;
        if (count[digit(items.front(), d)] == n) {
            continue;
        }
        std::uint32_t start = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            const std::uint32_t size = count[b];
            count[b] = start;
            start += size;
        }
        for (const Item& item : items) {
            buffer[count[digit(item, d)]++] = item;
        }
        items.swap(buffer);
    }
}

/// A text made only of byte-ordered characters: its first 16 bytes, big-endian, zero after its
/// end (below every such character), so most comparisons need not touch the text.
struct Packed
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint32_t text = 0;
    std::uint32_t size = 0;
};

bool PackedLess(const Packed& a, const Packed& b, std::span<const std::string_view> texts)
{
    if (a.high != b.high) {
        return a.high < b.high;
    }
    if (a.low != b.low) {
        return a.low < b.low;
    }
    if (a.size <= 16 && b.size <= 16) {
        return false; // equal
    }
    return texts[a.text] < texts[b.text];
}

/// Sorts packed texts that share their first `byte` bytes by their bytes (most significant digit
/// radix sort, a byte a level, `buffer` as large as the items). Not stable.
void SortPackedBytes(Packed* items, Packed* buffer, std::size_t n, std::size_t byte,
                     std::span<const std::string_view> texts)
{
    constexpr std::size_t kSmall = 64;
    const auto digit = [&byte](const Packed& packed) {
        const std::uint64_t half = byte < 8 ? packed.high : packed.low;
        return static_cast<std::size_t>((half >> (56 - 8 * (byte % 8))) & 0xFF);
    };
    while (n > kSmall && byte < 16) {
        std::array<std::size_t, 256> count{};
        for (std::size_t i = 0; i < n; ++i) {
            ++count[digit(items[i])];
        }
        if (count[digit(items[0])] == n) {
            if (digit(items[0]) == 0) {
                return; // every text ended before this byte: all are equal
            }
            ++byte; // one byte for all: no need to move them
            continue;
        }
        std::array<std::size_t, 256> start{};
        for (std::size_t b = 1; b < 256; ++b) {
            start[b] = start[b - 1] + count[b - 1];
        }
        std::array<std::size_t, 256> next = start;
        for (std::size_t i = 0; i < n; ++i) {
            buffer[next[digit(items[i])]++] = items[i];
        }
        std::copy(buffer, buffer + n, items);
        // Bucket 0 holds texts that ended before this byte: equal, nothing to sort.
        for (std::size_t b = 1; b < 256; ++b) {
            if (count[b] > 1) {
                SortPackedBytes(items + start[b], buffer + start[b], count[b], byte + 1, texts);
            }
        }
        return;
    }
    std::sort(items, items + n, [&](const Packed& a, const Packed& b) { return PackedLess(a, b, texts); });
}

/// A value as bits that order as it does, and its row.
struct RadixKey
{
    std::uint64_t bits = 0;
    std::uint32_t row = 0;
};

/// The order of the rows by their keys: a stable radix sort, 11 bits a pass.
std::vector<std::uint32_t> RadixOrder(std::vector<RadixKey>& radix)
{
    StableRadixSort<11>(radix, 6, [](const RadixKey& key, std::size_t d) {
        return static_cast<std::size_t>((key.bits >> (11 * d)) & 0x7FF);
    });
    std::vector<std::uint32_t> order(radix.size());
    for (std::size_t k = 0; k < radix.size(); ++k) {
        order[k] = radix[k].row;
    }
    return order;
}

/// An unsigned key that orders as the (not NaN) value does, with -0 and +0 equal.
std::uint64_t OrderedBits(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value + 0.0); // -0 + 0 is +0
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

} // namespace

RowSortKeys::RowSortKeys(corvane::RegionalSettings settings, const QLocale& collationLocale)
    : m_settings(std::move(settings)), m_collator(collationLocale)
{
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
    ProbeByteOrderCharacters();
}

void RowSortKeys::SetCollationLocale(const QLocale& locale)
{
    m_collator.setLocale(locale);
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
    ProbeByteOrderCharacters();
}

void RowSortKeys::ProbeByteOrderCharacters()
{
    // Addresses, ports and protocols are mostly digits, full stops, capitals and blanks (a TCP
    // or UDP Src Port begins with one, an other-protocol Src IP ends with one). Where the
    // collation orders texts made of these as their bytes, they need no collation key, which
    // makes a sort by an address column of a million distinct texts several times faster.
    // Every one- and two-character text, in byte order, must come out in strictly increasing
    // collation order: that also rules out contractions (such as "CH" in Czech) and ignorable
    // characters among them. Where it fails, a smaller set is tried, then none.
    m_byteOrder.fill(false);
    for (const std::string_view candidates :
         {std::string_view(" -.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
          std::string_view("-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string_view(".0123456789")}) {
        std::vector<std::string> probes;
        for (const char first : candidates) {
            probes.emplace_back(1, first);
            for (const char second : candidates) {
                probes.push_back(std::string{first, second});
            }
        }
        std::sort(probes.begin(), probes.end());
        bool inByteOrder = true;
        for (std::size_t k = 1; k < probes.size() && inByteOrder; ++k) {
            inByteOrder =
                m_collator.compare(QString::fromLatin1(probes[k - 1]), QString::fromLatin1(probes[k])) < 0;
        }
        if (inByteOrder) {
            for (const char c : candidates) {
                m_byteOrder[static_cast<unsigned char>(c)] = true;
            }
            return;
        }
    }
}

std::vector<std::uint32_t> RowSortKeys::CollationRanks(std::span<const std::string_view> texts) const
{
    // Texts made only of byte-ordered characters sort by their bytes. Their first 16 bytes are
    // packed into two integers (zero bytes after the end, below every such character), so the
    // sort rarely has to touch the texts themselves.
    std::vector<Packed> simple;
    simple.reserve(texts.size());
    // The others, each distinct text once, go by collation keys.
    std::unordered_map<std::string_view, std::uint32_t> complexIds;
    std::vector<std::string_view> complexTexts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> complexOfText; // (text, distinct id)
    for (std::uint32_t k = 0; k < texts.size(); ++k) {
        if (k + kPrefetchAhead < texts.size()) {
            Prefetch(texts[k + kPrefetchAhead]);
        }
        const std::string_view text = texts[k];
        const bool bytewise = std::all_of(text.begin(), text.end(), [&](char c) {
            const auto code = static_cast<unsigned char>(c);
            return code < m_byteOrder.size() && m_byteOrder[code];
        });
        if (bytewise) {
            Packed packed;
            packed.text = k;
            packed.size = static_cast<std::uint32_t>(text.size());
            std::array<unsigned char, 16> bytes{};
            std::memcpy(bytes.data(), text.data(), std::min<std::size_t>(text.size(), bytes.size()));
            for (std::size_t b = 0; b < 8; ++b) {
                packed.high = (packed.high << 8) | bytes[b];
                packed.low = (packed.low << 8) | bytes[b + 8];
            }
            simple.push_back(packed);
        } else {
            const auto [it, inserted] =
                complexIds.try_emplace(text, static_cast<std::uint32_t>(complexTexts.size()));
            if (inserted) {
                complexTexts.push_back(text);
            }
            complexOfText.emplace_back(k, it->second);
        }
    }
    // Texts of at most 16 bytes are equal when their packed bytes are; longer ones with equal
    // packed bytes are compared in full.
    const auto equal = [&](const Packed& a, const Packed& b) {
        return a.high == b.high && a.low == b.low && a.size == b.size &&
               (a.size <= 16 || texts[a.text] == texts[b.text]);
    };
    // Sorted by their bytes, most significant first: each pass splits the texts by one byte and
    // goes on only with the parts that still hold different texts, so a column of addresses
    // takes a few passes, not one per byte. Only the groups of equal texts matter, not the order
    // inside them, so the sort need not be stable.
    std::vector<Packed> buffer(simple.size());
    SortPackedBytes(simple.data(), buffer.data(), simple.size(), 0, texts);
    // Runs of equal texts form one group each.
    std::vector<std::uint32_t> groupOf(simple.size());
    std::vector<std::uint32_t> groupText; // a text of each group, in order
    for (std::size_t i = 0; i < simple.size(); ++i) {
        if (i == 0 || !equal(simple[i - 1], simple[i])) {
            groupText.push_back(simple[i].text);
        }
        groupOf[i] = static_cast<std::uint32_t>(groupText.size() - 1);
    }

    std::vector<QString> complexStrings;
    std::vector<QCollatorSortKey> keys;
    complexStrings.reserve(complexTexts.size());
    keys.reserve(complexTexts.size());
    for (const std::string_view text : complexTexts) {
        complexStrings.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        keys.push_back(m_collator.sortKey(complexStrings.back()));
    }
    std::vector<std::uint32_t> byKey(complexTexts.size());
    std::iota(byKey.begin(), byKey.end(), std::uint32_t{0});
    // Collation keys form a true ordering, so an ordinary sort is safe here.
    std::sort(byKey.begin(), byKey.end(),
              [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });

    // Where each of those goes among the groups: the first group not before it, and whether the
    // two are equal. Few of them: binary search; many: one walk along both lists.
    const std::size_t groups = groupText.size();
    const auto compareGroup = [&](std::size_t group, std::size_t j) {
        const std::string_view text = texts[groupText[group]];
        return m_collator.compare(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                                  complexStrings[byKey[j]]);
    };
    const bool fewComplex = byKey.size() * 24 < groups;
    std::vector<std::uint32_t> groupRank(groups);
    std::vector<std::uint32_t> complexRank(complexTexts.size());
    std::uint32_t next = 0;
    std::size_t group = 0;
    for (std::size_t j = 0; j < byKey.size(); ++j) {
        std::size_t bound = group;
        if (fewComplex) {
            std::size_t high = groups;
            while (bound < high) {
                const std::size_t mid = bound + (high - bound) / 2;
                if (compareGroup(mid, j) < 0) {
                    bound = mid + 1;
                } else {
                    high = mid;
                }
            }
        } else {
            while (bound < groups && compareGroup(bound, j) < 0) {
                ++bound;
            }
        }
        // Groups before it take the next ranks; an equal group shares its rank.
        while (group < bound) {
            groupRank[group++] = next++;
        }
        if (bound < groups && compareGroup(bound, j) == 0) {
            if (group == bound) {
                groupRank[group++] = next++;
            }
            complexRank[byKey[j]] = groupRank[bound];
        } else if (j > 0 && keys[byKey[j - 1]].compare(keys[byKey[j]]) == 0) {
            complexRank[byKey[j]] = complexRank[byKey[j - 1]];
        } else {
            complexRank[byKey[j]] = next++;
        }
    }
    while (group < groups) {
        groupRank[group++] = next++;
    }

    std::vector<std::uint32_t> ranks(texts.size());
    for (std::size_t i = 0; i < simple.size(); ++i) {
        ranks[simple[i].text] = groupRank[groupOf[i]];
    }
    for (const auto& [text, id] : complexOfText) {
        ranks[text] = complexRank[id];
    }
    return ranks;
}

std::optional<double> RowSortKeys::ReadDateTime(std::string_view text) const
{
    return corvane::ReadCellDateTime(text, m_settings);
}

std::optional<double> RowSortKeys::ReadNumber(std::string_view text) const
{
    return corvane::ReadCellNumber(text, m_settings);
}

int RowSortKeys::Compare(std::string_view a, std::string_view b) const
{
    const auto dateA = ReadDateTime(a);
    const auto dateB = ReadDateTime(b);
    if (dateA && dateB) {
        return Sign(*dateA, *dateB);
    }
    const auto numberA = ReadNumber(a);
    const auto numberB = ReadNumber(b);
    if (numberA && numberB) {
        return Sign(*numberA, *numberB);
    }
    return Sign(m_collator.compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                                   QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()))),
                0);
}

std::vector<std::uint32_t> RowSortKeys::Order(std::span<const corvane::EventRow> rows, int column,
                                              bool descending) const
{
    const std::size_t n = rows.size();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    // Column 0 shows no text: every row compares equal and the order stays as it is.
    if (n < 2 || column < 1 || column > static_cast<int>(corvane::kFieldCount)) {
        return order;
    }
    const auto field = static_cast<corvane::Field>(column - 1);

    // The usual Date/Time column: rows the loading pass appended, each with its instant. Sorted
    // straight from the rows, without the general keys (a paste's sort, so its memory counts).
    if (std::all_of(rows.begin(), rows.end(), [field](const corvane::EventRow& row) {
            return row.hasReadings() && row.dateTimeReading(field).has_value();
        })) {
        std::vector<RadixKey> radix(n);
        bool ordered = true;
        for (std::size_t i = 0; i < n; ++i) {
            const double value = *rows[i].dateTimeReading(field);
            ordered = ordered && !std::isnan(value);
            const std::uint64_t bits = OrderedBits(value);
            radix[i] = {descending ? ~bits : bits, static_cast<std::uint32_t>(i)};
        }
        if (ordered) {
            return RadixOrder(radix);
        }
    }

    std::vector<Key> keys(n);
    std::size_t dates = 0;
    std::size_t numbers = 0;
    // A row the loading pass appended carries its readings; a row of texts alone is read here.
    // Both give the same readings (the same functions made them), so a list may hold either.
    const bool dateTimeColumn = field == corvane::Field::DateTime;
    const auto readNumber = [&](std::size_t i) {
        const corvane::EventRow& row = rows[i];
        const auto number =
            row.hasReadings() && !dateTimeColumn ? row.numberReading(field) : ReadNumber(row.text(field));
        if (number) {
            keys[i].number = *number;
            keys[i].kinds |= kNumber;
            ++numbers;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kPrefetchAhead < n && !rows[i + kPrefetchAhead].hasReadings()) {
            Prefetch(rows[i + kPrefetchAhead].text(field));
        }
        Key& key = keys[i];
        key.row = static_cast<std::uint32_t>(i);
        const corvane::EventRow& row = rows[i];
        // A cell whose reading fails is taken as text, so the comparison still answers.
        try {
            if (const auto date =
                    row.hasReadings() ? row.dateTimeReading(field) : ReadDateTime(row.text(field))) {
                key.date = *date;
                key.kinds |= kDate;
                ++dates;
                continue; // its number matters only if some cell is no date: read below
            }
        } catch (const std::exception&) {
        }
        readNumber(i);
    }
    // A date column needs no numbers (every pair compares by date); otherwise the date cells
    // skipped above are read as numbers too.
    if (dates != n && dates != 0) {
        for (std::size_t i = 0; i < n; ++i) {
            if (keys[i].kinds & kDate) {
                readNumber(i);
            }
        }
    }

    // Texts are compared only when some pair is not both date-times or both numbers. Each
    // distinct text is collated once and replaced by its rank.
    if (dates != n && numbers != n) {
        std::vector<std::string_view> texts(n);
        for (std::size_t i = 0; i < n; ++i) {
            texts[i] = rows[i].text(field);
        }
        const std::vector<std::uint32_t> ranks = CollationRanks(texts);
        for (std::size_t i = 0; i < n; ++i) {
            keys[i].rank = ranks[i];
        }
    }

    // Where every pair compares the same way, sort plain values: half the memory to move.
    const bool byDate = dates == n;
    const bool byNumber = !byDate && numbers == n && dates <= 1;
    const bool byText = dates <= 1 && numbers <= 1;
    if (byDate || byNumber || byText) {
        const auto valueOf = [&](const Key& key) {
            return byDate ? key.date : byNumber ? key.number : static_cast<double>(key.rank);
        };
        // The values are finite (readings refuse "inf", "nan" and overflow) and ranks are whole,
        // so a stable radix sort on bits that order as the values do gives the very order a
        // stable comparison sort would; a NaN, should one ever come, goes the comparison way.
        const bool ordered =
            std::none_of(keys.begin(), keys.end(), [&](const Key& key) { return std::isnan(valueOf(key)); });
        if (ordered) {
            std::vector<RadixKey> radix(n);
            for (std::size_t i = 0; i < n; ++i) {
                // A rank is its own key: its high digits are all zero and cost no pass.
                const std::uint64_t bits =
                    byDate || byNumber ? OrderedBits(valueOf(keys[i])) : std::uint64_t{keys[i].rank};
                radix[i].bits = descending ? ~bits : bits;
                radix[i].row = keys[i].row;
            }
            std::vector<Key>().swap(keys);
            return RadixOrder(radix);
        }
        std::vector<PlainKey> plain(n);
        for (std::size_t i = 0; i < n; ++i) {
            plain[i].value = valueOf(keys[i]);
            plain[i].row = keys[i].row;
        }
        std::vector<Key>().swap(keys);
        if (descending) {
            StableMergeSort(plain, [](const PlainKey& a, const PlainKey& b) { return b.value < a.value; });
        } else {
            StableMergeSort(plain, [](const PlainKey& a, const PlainKey& b) { return a.value < b.value; });
        }
        for (std::size_t k = 0; k < n; ++k) {
            order[k] = plain[k].row;
        }
        return order;
    }
    if (descending) {
        StableMergeSort(keys, [](const Key& a, const Key& b) { return CompareKeys(a, b) > 0; });
    } else {
        StableMergeSort(keys, [](const Key& a, const Key& b) { return CompareKeys(a, b) < 0; });
    }
    for (std::size_t k = 0; k < n; ++k) {
        order[k] = keys[k].row;
    }
    return order;
}
