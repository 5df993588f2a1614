/*
 * Builds a one-sheet .xlsx package in memory through libzip, and patches a finished package's
 * headers, for tests. Build adds the fixed content-types, relationship and workbook parts, an
 * optional shared-strings part and the sheet part to an archive written into a memory buffer
 * source, then reads the finished bytes back out of that buffer. When filler spaces are asked for,
 * the sheet part comes from a Filler that libzip reads through a callback, so the padding is made
 * as it is packed and never held. ClaimSize works on the finished bytes and rewrites the unpacked
 * size stored for a named part.
 */
#include "xlsxpackage.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace xlsxpackage {

namespace {

// Names the workbook and the sheet at kSheetPart's path; a shared-strings part, when added, falls
// under the Default for the xml extension.
const char* const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "</Types>";
// The root relationship leads to the workbook part that Build adds under that same name.
const char* const kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// One sheet, whose r:id rId1 is resolved through kWorkbookRels below.
const char* const kWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// rId2 names sharedStrings.xml even when Build packs no such part, since Options.sharedStrings
// only decides whether the part itself is added.
const char* const kWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";

// A part made as libzip reads it: a head, spaces, a tail.
struct Filler {
    // head is written first, then `spaces` blanks, then tail; only head and tail are held in
    // memory.
    std::string head, tail;
    uint64_t spaces = 0;
    // Read position across the three sections, reset to 0 on each open so the part can be read
    // more than once.
    uint64_t at = 0;
    // Error state handed to libzip on ZIP_SOURCE_ERROR; Build initialises it and ZIP_SOURCE_FREE
    // finishes it.
    zip_error_t error;

    // Total part size, reported on ZIP_SOURCE_STAT; for example head 200, spaces 1000 and tail 24
    // give 1224.
    uint64_t size() const { return head.size() + spaces + tail.size(); }

    // Answers libzip's commands for the source made by zip_source_function; `user` is the Filler,
    // which belongs to this source once it exists and is deleted on ZIP_SOURCE_FREE.
    static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* f = static_cast<Filler*>(user);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            f->at = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            char* out = static_cast<char*>(data);
            zip_uint64_t n = 0;
            // Fills up to len bytes, crossing section boundaries within one call. Example: head 5
            // bytes, spaces 3, at 4, len 6 gives one head byte, three spaces, then two tail bytes.
            while (n < len && f->at < f->size()) {
                const uint64_t at = f->at;
                size_t step;
                if (at < f->head.size()) {
                    step = static_cast<size_t>(std::min<uint64_t>(len - n, f->head.size() - at));
                    std::memcpy(out + n, f->head.data() + at, step);
                } else if (at < f->head.size() + f->spaces) {
                    step = static_cast<size_t>(std::min<uint64_t>(len - n, f->head.size() + f->spaces - at));
                    std::memset(out + n, ' ', step);
                } else {
                    const uint64_t t = at - f->head.size() - f->spaces;
                    step = static_cast<size_t>(std::min<uint64_t>(len - n, f->tail.size() - t));
                    std::memcpy(out + n, f->tail.data() + t, step);
                }
                n += step;
                f->at += step;
            }
            // Returns 0 once at reaches size(), which libzip takes as the end of the data.
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = f->size();
            st->valid |= ZIP_STAT_SIZE;
            // A successful stat answers with the size of the structure it filled.
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&f->error, data, len);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&f->error);
            delete f;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        // Any other command is refused with an unsupported-operation error, which libzip can then
        // read back through ZIP_SOURCE_ERROR.
        default:
            zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// Reads four bytes at `at` as a little-endian number: bytes 01 02 03 04 give 0x04030201. The
// caller keeps at + 4 within s.
uint32_t Le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

// Little-endian 16-bit read: bytes 34 12 give 0x1234.
uint16_t Le16(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

// Writes v little-endian over four existing bytes; s must already hold at + 4 bytes, since
// indexing does not grow it.
void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

// Wraps rows in a worksheet with one sheetData element; rows goes in as it is, unescaped.
std::string Worksheet(const std::string& rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
}

// Returns the package bytes, or an empty string on any libzip failure; a partly built archive is
// discarded rather than returned.
std::string Build(const std::string& sheet, const Options& options)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!out)
        return {};
    // Takes an extra reference so the buffer source outlives zip_close and its bytes can still be
    // read afterwards.
    zip_source_keep(out);
    // ZIP_TRUNCATE starts from an empty archive in the buffer.
    zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(out);
        return {};
    }
    std::vector<std::pair<const char*, const std::string*>> parts;
    // The fixed parts are copied into locals that stay alive through zip_close, when the archive
    // is written.
    const std::string types = kContentTypes, root = kRootRels, book = kWorkbook, bookRels = kWorkbookRels;
    parts = {{"[Content_Types].xml", &types}, {"_rels/.rels", &root}, {"xl/workbook.xml", &book},
             {"xl/_rels/workbook.xml.rels", &bookRels}};
    // An empty sharedStrings leaves the part out entirely.
    if (!options.sharedStrings.empty())
        parts.push_back({kStringsPart, &options.sharedStrings});
    bool ok = true;
    // Adds one part; a null source or a failed add marks the build as failed, but later parts are
    // still tried and the failure is only acted on at close.
    auto add = [&](const char* name, zip_source_t* source) {
        if (!source) {
            ok = false;
            return;
        }
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8);
        // When zip_file_add fails the source is still the caller's to free; for the filler source
        // that free also deletes the Filler.
        if (index < 0) {
            zip_source_free(source);
            ok = false;
            return;
        }
        // Compression is set per part, so `store` applies to every part, the sheet included.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), options.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    };
    for (const auto& [name, data] : parts)
        add(name, zip_source_buffer(zip, data->data(), data->size(), 0));
    // Without filler spaces the sheet is added straight from the caller's string, which lives
    // until Build returns.
    if (options.fillerSpaces == 0) {
        add(kSheetPart, zip_source_buffer(zip, sheet.data(), sheet.size(), 0));
    } else {
        auto* filler = new Filler;
        zip_error_init(&filler->error);
        // The spaces go before the last </sheetData>; with none found the whole sheet is head and
        // the spaces trail it. Example: Worksheet("") splits into a head ending in <sheetData> and
        // the tail </sheetData></worksheet>.
        const size_t cut = sheet.rfind("</sheetData>");
        filler->head = sheet.substr(0, cut == std::string::npos ? sheet.size() : cut);
        filler->tail = cut == std::string::npos ? std::string() : sheet.substr(cut);
        filler->spaces = options.fillerSpaces;
        zip_source_t* source = zip_source_function(zip, &Filler::Callback, filler);
        // If no source was made, the Filler is still owned here and is freed before add records
        // the failure.
        if (!source) {
            zip_error_fini(&filler->error);
            delete filler;
        }
        add(kSheetPart, source);
    }
    // zip_close writes the archive into the buffer; on its failure or any earlier failed add, the
    // archive is discarded and the kept reference is released.
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);
        zip_source_free(out);
        return {};
    }
    std::string bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // The finished buffer is opened for reading, sized by stat and read in one call; a short read
    // leaves the result empty.
    if (zip_source_open(out) == 0) {
        if (zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            bytes.resize(static_cast<size_t>(st.size));
            if (zip_source_read(out, bytes.data(), st.size) != static_cast<zip_int64_t>(st.size))
                bytes.clear();
        }
        zip_source_close(out);
    }
    // Drops the reference taken by zip_source_keep.
    zip_source_free(out);
    return bytes;
}

// Scans every byte offset for the ZIP local and central directory header signatures, matches the
// file name stored after each, and writes size into that header's unpacked-size field (offset 22
// in the local header, 24 in the central one). Every matching header is patched, and the result is
// true only when at least one of each kind was.
bool ClaimSize(std::string& package, const std::string& name, uint32_t size)
{
    bool local = false, central = false;
    for (size_t at = 0; at + 46 <= package.size(); ++at) {
        const uint32_t signature = Le32(package, at);
        if (signature == 0x04034b50 && at + 30 <= package.size()) {
            const uint16_t length = Le16(package, at + 26);
            // compare clamps its range at the end of package, so the stated name length is checked
            // against name as well.
            if (package.compare(at + 30, length, name) == 0 && length == name.size()) {
                Put32(package, at + 22, size);
                local = true;
            }
        } else if (signature == 0x02014b50) {
            const uint16_t length = Le16(package, at + 28);
            if (package.compare(at + 46, length, name) == 0 && length == name.size()) {
                Put32(package, at + 24, size);
                central = true;
            }
        }
    }
    return local && central;
}

} // namespace xlsxpackage
