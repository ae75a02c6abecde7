#include "markup_deflate.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "huffman_code.hpp"

namespace markup_probe {

namespace {

// A match shorter than this costs more bits than its literals under a code fitted to markup.
constexpr unsigned kMinMatch = 4;
constexpr unsigned kMaxMatch = 258;
constexpr uint32_t kWindow = 32768;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr unsigned kLongestCode = 15;
constexpr unsigned kLongestRunCode = 7;  // the code of the code lengths
constexpr size_t kLiteralLengthSymbols = 286;
constexpr size_t kDistanceSymbols = 30;
constexpr size_t kRunSymbols = 19;
// Texts remembered by their first four bytes, for a text that repeats one seen before.
constexpr size_t kTextSlots = 4096;
// Room for the block header and the piece's end beyond two bytes per input byte, which no
// piece's symbols reach: a literal takes at most 15 bits, a match of 4 bytes or more 48.
constexpr size_t kPieceOverhead = 1024;
// The code of a piece is fitted to the symbols of its first bytes, which tell the rest well
// enough: rows repeat their shape.
constexpr size_t kCodeSample = size_t(64) << 10;

// The first length or distance of each symbol and its extra bits (RFC 1951, 3.2.5).
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct SymbolTables {
    std::array<uint8_t, kMaxMatch + 1> length_symbol{};
    // Distances up to 256 by distance - 1, longer ones by 256 + (distance - 1) / 128: every
    // symbol from 257 on starts at a multiple of 128 past 1.
    std::array<uint8_t, 512> distance_symbol{};
};

constexpr SymbolTables make_symbol_tables() {
    SymbolTables tables;
    for (unsigned symbol = 0; symbol < kLengthBase.size(); ++symbol) {
        const unsigned last =
            symbol + 1 < kLengthBase.size() ? kLengthBase[symbol + 1] : kMaxMatch + 1;
        for (unsigned length = kLengthBase[symbol]; length < last; ++length)
            tables.length_symbol[length] = uint8_t(symbol);
    }
    tables.length_symbol[kMaxMatch] = uint8_t(kLengthBase.size() - 1);
    for (unsigned symbol = 0; symbol < kDistanceBase.size(); ++symbol) {
        const uint32_t last =
            symbol + 1 < kDistanceBase.size() ? kDistanceBase[symbol + 1] : kWindow + 1;
        for (uint32_t distance = kDistanceBase[symbol]; distance < last; ++distance) {
            const uint32_t d = distance - 1;
            tables.distance_symbol[d < 256 ? d : 256 + (d >> 7)] = uint8_t(symbol);
        }
    }
    return tables;
}

constexpr SymbolTables kSymbols = make_symbol_tables();

inline unsigned distance_symbol(uint32_t distance) {
    const uint32_t d = distance - 1;
    return kSymbols.distance_symbol[d < 256 ? d : 256 + (d >> 7)];
}

// How many bytes from `here` equal those from `there`, up to `limit`.
inline unsigned match_length(const uint8_t* here, const uint8_t* there, unsigned limit) {
    unsigned n = 0;
    while (n + 8 <= limit) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, here + n, 8);
        std::memcpy(&b, there + n, 8);
        if (const uint64_t differ = a ^ b) {
            const int first = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                         : std::countl_zero(differ);
            return n + unsigned(first >> 3);
        }
        n += 8;
    }
    while (n < limit && here[n] == there[n]) ++n;
    return n;
}

// Writes bits from the lowest of each byte up, as DEFLATE packs them.
class BitWriter {
public:
    explicit BitWriter(char* out) : start_(reinterpret_cast<uint8_t*>(out)), out_(start_) {}

    // `count` is at most 32. The whole bytes go out at once: eight bytes are stored and the
    // output moves on by the whole ones, so the output needs eight bytes of room past its end.
    void put(uint32_t bits, unsigned count) {
        pending_ |= uint64_t(bits) << pending_count_;
        pending_count_ += count;
        uint64_t little_endian = pending_;
        if constexpr (std::endian::native == std::endian::big)
            little_endian = __builtin_bswap64(little_endian);
        std::memcpy(out_, &little_endian, 8);
        const unsigned whole = pending_count_ & ~7u;
        out_ += whole >> 3;
        pending_ >>= whole;  // fewer than 40 bits were pending
        pending_count_ -= whole;
    }

    // Pads the last byte with zero bits and writes it.
    void align() {
        if (pending_count_ > 0) *out_++ = uint8_t(pending_);
        pending_ = 0;
        pending_count_ = 0;
    }

    void byte(uint8_t value) { *out_++ = value; }
    size_t written() const { return size_t(out_ - start_); }

private:
    uint8_t* start_;
    uint8_t* out_;
    uint64_t pending_ = 0;
    unsigned pending_count_ = 0;
};

// Counts the symbols a text gives, for the code.
struct SymbolCounter {
    std::array<uint32_t, kLiteralLengthSymbols> literals{};
    std::array<uint32_t, kDistanceSymbols> distances{};

    void literals_of(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) ++literals[bytes[i]];
    }

    void match(unsigned length, uint32_t distance) {
        ++literals[kFirstLengthSymbol + kSymbols.length_symbol[length]];
        ++distances[distance_symbol(distance)];
    }
};

// A code and its length, as the bit writer takes them; a match length's code comes with its
// extra bits above it, counted in its length.
struct PackedCode {
    uint32_t bits;
    uint32_t length;
};

// The Huffman code of one block, ready to send symbols with.
struct BlockCode {
    std::array<uint8_t, kLiteralLengthSymbols> literal_lengths{};
    std::array<uint8_t, kDistanceSymbols> distance_lengths{};
    std::array<PackedCode, 256> literals{};
    // Each match length's symbol code with its extra bits, ready to send.
    std::array<PackedCode, kMaxMatch + 1> match_lengths{};
    std::array<PackedCode, kDistanceSymbols> distances{};
    PackedCode end_of_block{};
};

// Sends the symbols of a text with a code.
class SymbolWriter {
public:
    SymbolWriter(const BlockCode& code, BitWriter& bits) : code_(code), bits_(bits) {}

    void literals_of(const uint8_t* bytes, size_t count) {
        size_t i = 0;
        // Two at a time: two codes take at most 30 bits.
        for (; i + 2 <= count; i += 2) {
            const PackedCode first = code_.literals[bytes[i]];
            const PackedCode second = code_.literals[bytes[i + 1]];
            bits_.put(first.bits | second.bits << first.length, first.length + second.length);
        }
        if (i < count) put(code_.literals[bytes[i]]);
    }

    void match(unsigned length, uint32_t distance) {
        put(code_.match_lengths[length]);
        const unsigned symbol = distance_symbol(distance);
        const PackedCode code = code_.distances[symbol];
        // The distance code and its extra bits: at most 15 + 13.
        bits_.put(code.bits | (distance - kDistanceBase[symbol]) << code.length,
                  code.length + kDistanceExtra[symbol]);
    }

    void end_block() { put(code_.end_of_block); }

private:
    void put(PackedCode code) { bits_.put(code.bits, code.length); }

    const BlockCode& code_;
    BitWriter& bits_;
};

// Where each '<' stands, the list ended by the text's length. It keeps its size between
// pieces so that it is not cleared again for each.
void find_tags(std::string_view text, std::vector<uint32_t>& starts) {
    const size_t n = text.size();
    if (starts.size() < n + 1) starts.resize(n + 1);
    uint32_t* start = starts.data();
    const char* bytes = text.data();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('<');
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, open))); mask != 0;
             mask &= mask - 1)
            *start++ = uint32_t(i + unsigned(std::countr_zero(mask)));
    }
#endif
    for (; i < n; ++i)
        if (bytes[i] == '<') *start++ = uint32_t(i);
    *start = uint32_t(n);
}

// One past the first '>' from `from`, or `limit`.
inline uint32_t markup_end_from(const uint8_t* text, uint32_t from, uint32_t limit) {
    const void* close = std::memchr(text + from, '>', limit - from);
    return close ? uint32_t(static_cast<const uint8_t*>(close) - text) + 1 : limit;
}

inline bool tag_is(const uint8_t* text, size_t size, uint32_t at, std::string_view name) {
    return size - at >= name.size() && std::memcmp(text + at, name.data(), name.size()) == 0;
}

inline bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Numbers seldom repeat; texts from a small set of values do.
inline bool may_repeat(uint8_t first) { return !(is_digit(first) || first == '-'); }

struct Match {
    unsigned length = 0;
    uint32_t distance = 0;
    int score = 0;
};

// What both parsers share: the text, the guesses tried at a position, and the sink that
// takes literals and matches.
template <class Sink>
class GuessingParser {
protected:
    GuessingParser(std::string_view text, uint32_t size, uint32_t* seen_texts, Sink& sink)
        : text_(reinterpret_cast<const uint8_t*>(text.data())),
          size_(size),
          seen_texts_(seen_texts),
          sink_(sink) {}

    // The longest match among the guessed distances (0 is none), a far one counted by the
    // bits its distance costs. The guess that matched last is always among them. A match
    // past `end` is taken at once.
    Match best_of(uint32_t at, uint32_t end, uint32_t first, uint32_t second) const {
        Match best = try_distance(at, first, Match());
        if (at + best.length >= end) return best;
        if (second != first) best = try_distance(at, second, best);
        if (at + best.length >= end) return best;
        if (last_distance_ != first && last_distance_ != second)
            best = try_distance(at, last_distance_, best);
        return best;
    }

    // The markup in [at, end): the guesses aligned with its start, then after each mismatch
    // (the digits of a row number, most often, sent as they are) those aligned with its end.
    // Returns where it stopped: at `end`, or past it where a match ran on.
    uint32_t markup(uint32_t at, uint32_t end, uint32_t start_guess, uint32_t start_guess_2,
                    uint32_t end_guess, uint32_t end_guess_2) {
        if (at >= end) return at;
        at += send(at, best_of(at, end, start_guess, start_guess_2));
        while (at < end) {
            while (at < end && is_digit(text_[at])) sink_.literals_of(text_ + at++, 1);
            if (at < end) at += send(at, best_of(at, end, end_guess, end_guess_2));
        }
        return at;
    }

    // The value in [start, end), from `at` on (a match may have covered its start): literals,
    // unless it starts like a text seen before. Returns where it stopped.
    uint32_t value(uint32_t at, uint32_t start, uint32_t end) {
        if (at == start && end - at >= kMinMatch && may_repeat(text_[at])) at += repeated_text(at);
        if (at >= end) return at;
        sink_.literals_of(text_ + at, end - at);
        return end;
    }

    const uint8_t* text_;
    uint32_t size_;

private:
    Match try_distance(uint32_t at, uint32_t distance, Match best) const {
        if (distance == 0 || distance > at || distance > kWindow) return best;
        const unsigned length = match_length(text_ + at, text_ + at - distance,
                                             std::min<uint32_t>(kMaxMatch, size_ - at));
        // A distance's extra bits: none up to 4, then one more for each doubling.
        const int width = std::bit_width(distance - 1);
        const int score = int(length) * 8 - (width > 2 ? width - 2 : 0);
        return length >= kMinMatch && score > best.score ? Match{length, distance, score} : best;
    }

    // Gives the match, or the byte at `at` when there is none; returns the bytes given.
    unsigned send(uint32_t at, Match match) {
        if (match.length == 0) {
            sink_.literals_of(text_ + at, 1);
            return 1;
        }
        sink_.match(match.length, match.distance);
        last_distance_ = match.distance;
        return match.length;
    }

    // A text that starts like the last one with the same first four bytes: the length given
    // as a match, or 0.
    unsigned repeated_text(uint32_t at) {
        uint32_t head;
        std::memcpy(&head, text_ + at, 4);
        uint32_t& slot = seen_texts_[(head * 2654435761u) >> kTextSlotShift];
        const uint32_t before = slot;  // a position plus one, or 0
        slot = at + 1;
        if (before == 0 || at + 1 - before > kWindow) return 0;
        const uint32_t distance = at + 1 - before;
        const unsigned length = match_length(text_ + at, text_ + at - distance,
                                             std::min<uint32_t>(kMaxMatch, size_ - at));
        if (length < kMinMatch) return 0;
        sink_.match(length, distance);
        last_distance_ = distance;
        return length;
    }

    static constexpr unsigned kTextSlotShift = 20;
    static_assert(kTextSlots == size_t(1) << (32 - kTextSlotShift));

    uint32_t* seen_texts_;
    Sink& sink_;
    uint32_t last_distance_ = 0;
};

// Reads `size` bytes of the text as markup and values, finding the tags itself: the guesses
// are the same tag of the row above and the same tag of the cell before.
template <class Sink>
class MarkupParser : GuessingParser<Sink> {
    using Base = GuessingParser<Sink>;

public:
    MarkupParser(std::string_view text, uint32_t size, const uint32_t* tag_starts,
                 uint32_t* seen_texts, Sink& sink)
        : Base(text, size, seen_texts, sink), starts_(tag_starts) {}

    void run() {
        uint32_t at = Base::value(0, 0, std::min(starts_[0], this->size_));
        for (size_t tag = 0; starts_[tag] < this->size_; ++tag) {
            const uint32_t start = starts_[tag];
            const uint32_t next = std::min(starts_[tag + 1], this->size_);
            follow_structure(tag, start);
            if (at >= next) continue;  // inside a match
            const uint32_t markup_end = markup_end_from(this->text_, start, next);
            const uint32_t above = above_distance(tag, start);
            at = std::max(at, start);
            // After a mismatch inside a tag the markup goes on at the distance that matched.
            at = Base::markup(at, markup_end, above, cell_step_, 0, 0);
            at = Base::value(at, markup_end, next);
        }
    }

private:
    static constexpr size_t kNone = SIZE_MAX;

    // Rows and cells are followed at every tag, also at those a match covers.
    void follow_structure(size_t tag, uint32_t start) {
        if (this->size_ - start < 3) return;
        const uint8_t name = this->text_[start + 1];
        if (name == 'c' && this->text_[start + 2] == ' ') {
            if (cell_ != kNone) cell_step_ = uint32_t(start - cell_);
            cell_ = start;
        } else if (name == 'r' && tag_is(this->text_, this->size_, start, "<row ")) {
            row_above_ = row_;
            row_ = tag;
        }
    }

    // How far back the same tag of the row above stands, or 0.
    uint32_t above_distance(size_t tag, uint32_t start) const {
        if (row_above_ == kNone) return 0;
        const size_t twin = row_above_ + (tag - row_);
        return twin < row_ ? start - starts_[twin] : 0;
    }

    const uint32_t* starts_;
    size_t row_ = kNone;
    size_t row_above_ = kNone;
    size_t cell_ = kNone;
    uint32_t cell_step_ = 0;
};

// Reads the text as the writer laid it out, told where each value lies: the markup before a
// value is guessed aligned with the same cell of the row above and with the cell before, at
// its start and at its end.
template <class Sink>
class HintedParser : GuessingParser<Sink> {
    using Base = GuessingParser<Sink>;

public:
    HintedParser(std::string_view text, uint32_t size, const CellSpans& cells, uint32_t* seen_texts,
                 Sink& sink)
        : Base(text, size, seen_texts, sink), cells_(cells) {}

    void run() {
        uint32_t at = 0;
        for (size_t row = 0; row < cells_.rows; ++row) {
            const size_t first = cells_.row_first[row];
            const size_t above_first = row > 0 ? cells_.row_first[row - 1] : first;
            for (size_t cell = first; cell < cells_.row_first[row + 1]; ++cell) {
                const uint32_t value_start = std::min(cells_.starts[cell], this->size_);
                const uint32_t value_end = std::min(cells_.ends[cell], this->size_);
                const bool above = cell - first < first - above_first;
                const size_t twin = above_first + (cell - first);
                const uint32_t start_above = above && twin > 0 ? at - cells_.ends[twin - 1] : 0;
                const uint32_t end_above = above ? value_start - cells_.starts[twin] : 0;
                const uint32_t start_before = cell > 1 ? at - cells_.ends[cell - 2] : 0;
                const uint32_t end_before = cell > 0 ? value_start - cells_.starts[cell - 1] : 0;
                at =
                    Base::markup(at, value_start, start_above, start_before, end_above, end_before);
                at = Base::value(at, value_start, value_end);
            }
        }
        Base::markup(at, this->size_, 0, 0, 0, 0);  // what follows the last value
    }

private:
    const CellSpans& cells_;
};

// Gives two symbols a count at least: a code of one symbol is incomplete, which some
// inflaters refuse. (The other codes have every symbol counted.)
void use_two_symbols_at_least(std::array<uint32_t, kRunSymbols>& counts) {
    size_t used = 0;
    for (uint32_t count : counts) used += count != 0;
    for (size_t s = 0; used < 2; ++s) {
        if (counts[s] == 0) {
            counts[s] = 1;
            ++used;
        }
    }
}

// The block's code from the sample's counts; every symbol gets a code, for what the rest of
// the piece holds beyond the sample.
void fit_code(const SymbolCounter& sample, BlockCode& code) {
    std::array<uint32_t, kLiteralLengthSymbols> literal_counts;
    std::array<uint32_t, kDistanceSymbols> distance_counts;
    for (size_t s = 0; s < kLiteralLengthSymbols; ++s) literal_counts[s] = sample.literals[s] + 1;
    for (size_t s = 0; s < kDistanceSymbols; ++s) distance_counts[s] = sample.distances[s] + 1;
    limited_code_lengths(literal_counts, kLongestCode, code.literal_lengths);
    limited_code_lengths(distance_counts, kLongestCode, code.distance_lengths);
    std::array<uint16_t, kLiteralLengthSymbols> literal_codes;
    std::array<uint16_t, kDistanceSymbols> distance_codes;
    canonical_codes(code.literal_lengths, literal_codes);
    canonical_codes(code.distance_lengths, distance_codes);
    for (size_t s = 0; s < 256; ++s)
        code.literals[s] = PackedCode{literal_codes[s], code.literal_lengths[s]};
    code.end_of_block = PackedCode{literal_codes[kEndOfBlock], code.literal_lengths[kEndOfBlock]};
    for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
        const unsigned symbol = kSymbols.length_symbol[length];
        const unsigned code_length = code.literal_lengths[kFirstLengthSymbol + symbol];
        code.match_lengths[length] =
            PackedCode{literal_codes[kFirstLengthSymbol + symbol] |
                           uint32_t(length - kLengthBase[symbol]) << code_length,
                       code_length + kLengthExtra[symbol]};
    }
    for (size_t s = 0; s < kDistanceSymbols; ++s)
        code.distances[s] = PackedCode{distance_codes[s], code.distance_lengths[s]};
}

// The block's header after its first three bits: the code lengths, each sent as itself or
// as a repeat of the one before (symbol 16, 3 to 6 times), under a code of their own.
void write_code_lengths(BitWriter& bits, const BlockCode& code) {
    std::vector<uint8_t> lengths(code.literal_lengths.begin(), code.literal_lengths.end());
    lengths.insert(lengths.end(), code.distance_lengths.begin(), code.distance_lengths.end());
    struct Run {
        uint8_t symbol;
        uint8_t repeats;  // of symbol 16, less 3
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < lengths.size();) {
        size_t same = 1;
        while (i + same < lengths.size() && lengths[i + same] == lengths[i]) ++same;
        runs.push_back(Run{lengths[i], 0});
        size_t left = same - 1;
        for (; left >= 3; left -= std::min<size_t>(left, 6))
            runs.push_back(Run{16, uint8_t(std::min<size_t>(left, 6) - 3)});
        for (; left > 0; --left) runs.push_back(Run{lengths[i], 0});
        i += same;
    }
    std::array<uint32_t, kRunSymbols> counts{};
    for (const Run& run : runs) ++counts[run.symbol];
    use_two_symbols_at_least(counts);
    std::array<uint8_t, kRunSymbols> run_lengths{};
    std::array<uint16_t, kRunSymbols> run_codes{};
    limited_code_lengths(counts, kLongestRunCode, run_lengths);
    canonical_codes(run_lengths, run_codes);
    static constexpr std::array<uint8_t, kRunSymbols> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    size_t sent = kOrder.size();
    while (sent > 4 && run_lengths[kOrder[sent - 1]] == 0) --sent;
    bits.put(uint32_t(kLiteralLengthSymbols - 257), 5);
    bits.put(uint32_t(kDistanceSymbols - 1), 5);
    bits.put(uint32_t(sent - 4), 4);
    for (size_t i = 0; i < sent; ++i) bits.put(run_lengths[kOrder[i]], 3);
    for (const Run& run : runs) {
        bits.put(run_codes[run.symbol], run_lengths[run.symbol]);
        if (run.symbol == 16) bits.put(run.repeats, 2);
    }
}

// One piece as one block: the code fitted to the symbols of its first bytes, then all its
// symbols. `parse(size, sink)` gives the symbols of the first `size` bytes to the sink.
template <class Parse>
void encode_piece(std::string_view input, bool final, std::vector<uint32_t>& seen_texts,
                  ByteBuffer& out, Parse parse) {
    SymbolCounter sample;
    seen_texts.assign(kTextSlots, 0);
    parse(uint32_t(std::min(input.size(), kCodeSample)), sample);
    BlockCode code;
    fit_code(sample, code);

    BitWriter bits(out.prepare(2 * input.size() + kPieceOverhead));
    bits.put(final ? 1 : 0, 1);
    bits.put(2, 2);  // a block with a code of its own
    write_code_lengths(bits, code);
    SymbolWriter writer(code, bits);
    seen_texts.assign(kTextSlots, 0);
    parse(uint32_t(input.size()), writer);
    writer.end_block();
    if (final) {
        bits.align();
    } else {
        // An empty stored block brings the piece to a byte boundary, where the next piece's
        // block can follow.
        bits.put(0, 3);
        bits.align();
        for (uint8_t byte : {0x00, 0x00, 0xFF, 0xFF}) bits.byte(byte);
    }
    out.commit(bits.written());
}

}  // namespace

void MarkupDeflater::compress(std::string_view input, bool final, ByteBuffer& out) {
    find_tags(input, tag_starts_);
    encode_piece(input, final, seen_texts_, out, [&](uint32_t size, auto& sink) {
        MarkupParser(input, size, tag_starts_.data(), seen_texts_.data(), sink).run();
    });
}

void HintedDeflater::compress(std::string_view input, const CellSpans& cells, bool final,
                              ByteBuffer& out) {
    encode_piece(input, final, seen_texts_, out, [&](uint32_t size, auto& sink) {
        HintedParser(input, size, cells, seen_texts_.data(), sink).run();
    });
}

}  // namespace markup_probe
