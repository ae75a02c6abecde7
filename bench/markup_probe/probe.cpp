// Whether a DEFLATE encoder guided by the worksheet's markup beats ISA-L level 1 on brisk's
// own XML: ISA-L as brisk calls it, the markup encoder that finds the tags itself, and the
// same encoder told where each value lies (what the writer would tell it; found here before
// the clock starts). One thread, 1 MiB pieces as the floor program cuts them.
//
//   probe REPEATS FILE...
//
// Prints one JSON object per file: the XML's size, and per encoder the median seconds, the
// output bytes and whether zlib inflates the pieces back to the XML.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "markup_deflate.hpp"
#include "package/deflate.hpp"

using brisk::ByteBuffer;
using brisk::package::Deflater;
using markup_probe::CellSpans;
using markup_probe::HintedDeflater;
using markup_probe::MarkupDeflater;

namespace {

constexpr size_t kPiece = size_t(1) << 20;

std::string read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The value spans and rows of one piece, as the writer would hand them over.
struct PieceCells {
    std::vector<uint32_t> starts;
    std::vector<uint32_t> ends;
    std::vector<size_t> row_first{0};

    CellSpans spans() const {
        return CellSpans{starts.data(), ends.data(), row_first.data(), row_first.size() - 1};
    }
};

PieceCells cells_of(std::string_view piece) {
    PieceCells cells;
    bool row_seen = false;
    for (size_t at = piece.find('<'); at != std::string_view::npos; at = piece.find('<', at + 1)) {
        const std::string_view tag = piece.substr(at);
        if (tag.starts_with("<row ")) {
            if (row_seen || !cells.starts.empty()) cells.row_first.push_back(cells.starts.size());
            row_seen = true;
        } else if (tag.starts_with("<v>") || tag.starts_with("<t>")) {
            const size_t start = at + 3;
            const size_t end = std::min(piece.find('<', start), piece.size());
            cells.starts.push_back(uint32_t(start));
            cells.ends.push_back(uint32_t(end));
            at = end - 1;
        }
    }
    cells.row_first.push_back(cells.starts.size());
    return cells;
}

using Encode =
    std::function<void(size_t piece, std::string_view input, bool final, ByteBuffer& out)>;

struct Figures {
    double seconds;
    size_t bytes;
    bool inflates_back;
};

bool inflates_to(const ByteBuffer& stream, std::string_view text) {
    std::string back(text.size() + 1, '\0');
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(back.data());
    z.avail_out = uInt(back.size());
    const int status = inflate(&z, Z_FINISH);
    const bool same = status == Z_STREAM_END && z.total_out == text.size() &&
                      std::memcmp(back.data(), text.data(), text.size()) == 0;
    inflateEnd(&z);
    return same;
}

Figures measure(std::string_view xml, int repeats, const Encode& encode) {
    std::vector<double> times;
    size_t bytes = 0;
    ByteBuffer out;
    for (int run = 0; run < repeats; ++run) {
        bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (size_t offset = 0, piece = 0; offset < xml.size(); offset += kPiece, ++piece) {
            out.clear();
            encode(piece, xml.substr(offset, kPiece), offset + kPiece >= xml.size(), out);
            bytes += out.size();
        }
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    ByteBuffer whole;
    for (size_t offset = 0, piece = 0; offset < xml.size(); offset += kPiece, ++piece)
        encode(piece, xml.substr(offset, kPiece), offset + kPiece >= xml.size(), whole);
    return Figures{times[times.size() / 2], bytes, inflates_to(whole, xml)};
}

void print(const char* name, const Figures& figures, bool last) {
    std::printf("\"%s\": {\"seconds\": %.4f, \"bytes\": %zu, \"inflates_back\": %s}%s", name,
                figures.seconds, figures.bytes, figures.inflates_back ? "true" : "false",
                last ? "" : ", ");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: probe REPEATS FILE...\n");
        return 2;
    }
    const int repeats = std::max(1, std::atoi(argv[1]));
    for (int file = 2; file < argc; ++file) {
        const std::string xml = read_file(argv[file]);
        std::vector<PieceCells> cells;
        for (size_t offset = 0; offset < xml.size(); offset += kPiece)
            cells.push_back(cells_of(std::string_view(xml).substr(offset, kPiece)));
        Deflater general;
        MarkupDeflater markup;
        HintedDeflater hinted;
        const Figures isal =
            measure(xml, repeats, [&](size_t, std::string_view in, bool final, ByteBuffer& out) {
                general.compress(in, final, out);
            });
        const Figures found =
            measure(xml, repeats, [&](size_t, std::string_view in, bool final, ByteBuffer& out) {
                markup.compress(in, final, out);
            });
        const Figures told = measure(
            xml, repeats, [&](size_t piece, std::string_view in, bool final, ByteBuffer& out) {
                hinted.compress(in, cells[piece].spans(), final, out);
            });
        std::printf("{\"file\": \"%s\", \"xml_bytes\": %zu, ", argv[file], xml.size());
        print("isal", isal, false);
        print("markup", found, false);
        print("markup_told_values", told, true);
        std::printf("}\n");
    }
    return 0;
}
