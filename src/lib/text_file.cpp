/*
 * Turns file bytes, arriving in pieces of any size, into lines for a callback, and can hash the
 * same bytes on the way. take_piece holds back the first two bytes to choose between plain and
 * UTF-16 text, then feeds the LineReader directly or through the decoder. end_reading must follow
 * the last piece, since it flushes what the decoder and the line reader still hold.
 */
#include "src/lib/text_file.h"

#include <algorithm>

#include "src/lib/utf16_text.h"

namespace wk {

void fingerprint_feed(Fingerprint& print, std::string_view bytes) {
    uint64_t h = print.hash;
    // Read as unsigned char, since a sign-extended byte of 0x80 or more would also flip the upper
    // bits of the hash.
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3;
    print.hash = h;
    print.size += bytes.size();
}

Fingerprint fingerprint_of(std::string_view bytes) {
    Fingerprint print;
    fingerprint_feed(print, bytes);
    return print;
}

platform::FileRead fingerprint_file(const std::string& path, Fingerprint& print) {
    print = Fingerprint{};
    return platform::read_file_pieces(
        path, [](void* c, std::string_view piece) { fingerprint_feed(*static_cast<Fingerprint*>(c), piece); }, &print);
}

namespace {

struct Reading {
    LineReader reader;
    const std::function<void(const TextLine&)>* each;
    // The first two bytes tell a UTF-16 file; until they are in, they wait here.
    std::string start;
    bool started = false;
    bool utf16 = false;
    Utf16Decoder decoder;
    std::string decoded;  // one piece as UTF-8
    Fingerprint* print = nullptr;
};

void take_lines(Reading& r, std::string_view text) {
    TextLine line;
    while (next_line(r.reader, text, line)) (*r.each)(line);
}

void start_reading(Reading& r) {
    r.started = true;
    const Utf16Order order = utf16_mark(r.start);
    if (order == Utf16Order::none) {
        // Without a mark these bytes are text and may already end a line; a UTF-16 mark is dropped
        // instead.
        take_lines(r, r.start);
        return;
    }
    r.utf16 = true;
    r.decoder.big = order == Utf16Order::big;
}

void take_piece(void* context, std::string_view piece) {
    Reading& r = *static_cast<Reading*>(context);
    // Hashed before any decoding, so the print covers the mark and equals that of
    // fingerprint_file.
    if (r.print != nullptr) fingerprint_feed(*r.print, piece);
    if (!r.started) {
        // One-byte pieces fill start in two calls; a first piece of five bytes gives two and
        // leaves three for the code below.
        const size_t want = std::min(piece.size(), 2 - r.start.size());
        r.start.append(piece.substr(0, want));
        piece.remove_prefix(want);
        if (r.start.size() < 2) return;
        start_reading(r);
    }
    if (!r.utf16) {
        take_lines(r, piece);
        return;
    }
    r.decoded.clear();
    utf16_feed(r.decoder, piece, r.decoded);
    take_lines(r, r.decoded);
}

// After the last piece.
void end_reading(Reading& r) {
    if (!r.started) start_reading(r);  // a file of fewer than two bytes
    if (r.utf16) {
        r.decoded.clear();
        utf16_end(r.decoder, r.decoded);
        take_lines(r, r.decoded);
    }
    TextLine line;
    if (last_line(r.reader, line)) (*r.each)(line);
}

}  // namespace

platform::FileRead read_text_lines(const std::string& path, size_t fields,
                                   const std::function<void(const TextLine&)>& each, Fingerprint* print) {
    Reading r;
    r.print = print;
    if (print != nullptr) *print = Fingerprint{};
    r.reader.fields = fields;
    r.each = &each;
    platform::FileRead result = platform::read_file_pieces(path, take_piece, &r);
    // A failed read skips end_reading, so a line cut short is not handed over as the last one.
    if (result != platform::FileRead::done) return result;
    end_reading(r);
    return result;
}

void read_text_pieces(std::string_view bytes, size_t piece, size_t fields,
                      const std::function<void(const TextLine&)>& each) {
    Reading r;
    r.reader.fields = fields;
    r.each = &each;
    // With a size of 0 the loop would take nothing from bytes and not end.
    piece = std::max<size_t>(piece, 1);
    while (!bytes.empty()) {
        take_piece(&r, bytes.substr(0, piece));
        bytes.remove_prefix(std::min(piece, bytes.size()));
    }
    end_reading(r);
}

}  // namespace wk
