// The Excel 97-2003 workbook: a BIFF8 workbook stream holding one sheet of shared-string text
// cells, packed into a compound file (512-byte sectors, no mini stream).
#include "documents/excel/sheetformats.h"

#include <QFile>
#include <QHash>

#include <xlsxwriter.h>

#include <cstdint>
#include <vector>

namespace sheets::detail {
namespace {

constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;
constexpr int kMaxRecordData = 8224;
constexpr int kMaxCellChars = 32767;

class Bytes {
public:
    void u8(uint8_t v) { b_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void raw(const char* p, int n) { b_.append(p, n); }
    void utf16(const QString& s) { for (QChar c : s) u16(c.unicode()); }
    void put32(int at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    int size() const { return static_cast<int>(b_.size()); }
    QByteArray& data() { return b_; }
    const QByteArray& data() const { return b_; }

    // One record: type, length, then what `body` writes.
    template <typename F>
    void record(uint16_t type, F body)
    {
        const int start = size();
        u16(type);
        u16(0);
        body(*this);
        const int len = size() - start - 4;
        b_[start + 2] = static_cast<char>(len & 0xFF);
        b_[start + 3] = static_cast<char>(len >> 8);
    }

private:
    QByteArray b_;
};

void Bof(Bytes& s, uint16_t kind)
{
    s.record(0x0809, [&](Bytes& r) {
        r.u16(0x0600);  // BIFF8
        r.u16(kind);    // 0x0005 workbook globals, 0x0010 worksheet
        r.u16(0x0DBB);
        r.u16(0x07CC);
        r.u32(0);
        r.u32(0x00000006);
    });
}

void Eof(Bytes& s) { s.record(0x000A, [](Bytes&) {}); }

void Xf(Bytes& s, bool style, uint8_t usedAttributes)
{
    s.record(0x00E0, [&](Bytes& r) {
        r.u16(0);                             // font 0
        r.u16(0);                             // format "General"
        r.u16(style ? 0xFFF5 : 0x0001);       // locked; a style's parent is none, a cell's is style 0
        r.u8(0x20);                           // bottom aligned
        r.u8(0);
        r.u8(0);
        r.u8(usedAttributes);
        r.u32(0);                             // no borders
        r.u32(0);
        r.u16(0x20C0);                        // default pattern colours
    });
}

// The strings of the sheet in the shared string table, split over CONTINUE records where a
// record fills; the EXTSST index points at every `bucket`-th string.
struct SstIndexEntry {
    uint32_t streamPos;
    uint16_t recordOffset;
};

void Sst(Bytes& s, const QVector<QString>& strings, uint32_t cellCount, int bucket,
         std::vector<SstIndexEntry>& index)
{
    int recordStart = s.size();
    auto open = [&](uint16_t type) {
        recordStart = s.size();
        s.u16(type);
        s.u16(0);
    };
    auto close = [&]() {
        const int len = s.size() - recordStart - 4;
        s.data()[recordStart + 2] = static_cast<char>(len & 0xFF);
        s.data()[recordStart + 3] = static_cast<char>(len >> 8);
    };
    auto room = [&]() { return kMaxRecordData - (s.size() - recordStart - 4); };

    open(0x00FC);
    s.u32(cellCount);
    s.u32(static_cast<uint32_t>(strings.size()));
    for (int i = 0; i < strings.size(); ++i) {
        const QString& str = strings[i];
        // The 3-byte header and the first character stay together.
        if (room() < 3 + (str.isEmpty() ? 0 : 2)) {
            close();
            open(0x003C);
        }
        if (i % bucket == 0)
            index.push_back({static_cast<uint32_t>(s.size()), static_cast<uint16_t>(s.size() - recordStart)});
        s.u16(static_cast<uint16_t>(str.size()));
        s.u8(0x01);  // 16-bit characters
        int at = 0;
        while (at < str.size()) {
            int fit = room() / 2;
            if (fit == 0) {
                close();
                open(0x003C);
                s.u8(0x01);  // a continued string repeats its character width
                fit = room() / 2;
            }
            const int n = std::min(fit, static_cast<int>(str.size()) - at);
            s.utf16(str.mid(at, n));
            at += n;
        }
    }
    close();
}

// Where the parts of the compound file lie, in sectors after the header: the stream, one
// directory sector, the allocation table, and the table's further index sectors when its sectors
// outnumber the header's 109 slots.
struct CompoundLayout {
    uint32_t streamSectors = 0;
    uint32_t fat = 1;    // allocation table sectors
    uint32_t difat = 0;  // further index sectors
    uint32_t dirSector() const { return streamSectors; }
    uint32_t firstFat() const { return dirSector() + 1; }
    uint32_t firstDifat() const { return firstFat() + fat; }
};

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

CompoundLayout LayOut(uint32_t streamSectors)
{
    CompoundLayout l;
    l.streamSectors = streamSectors;
    // The table covers itself and its index: grow both until they hold still.
    for (;;) {
        const uint32_t total = streamSectors + 1 + l.fat + l.difat;
        const uint32_t needFat = (total + 127) / 128;
        const uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == l.fat && needDifat == l.difat)
            return l;
        l.fat = needFat;
        l.difat = needDifat;
    }
}

void CompoundHeader(Bytes& out, const CompoundLayout& l)
{
    out.raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.raw(QByteArray(16, '\0').constData(), 16);
    out.u16(0x003E);
    out.u16(0x0003);
    out.u16(0xFFFE);
    out.u16(9);
    out.u16(6);
    out.raw(QByteArray(6, '\0').constData(), 6);
    out.u32(0);
    out.u32(l.fat);
    out.u32(l.dirSector());
    out.u32(0);
    out.u32(4096);
    out.u32(kEnd);
    out.u32(0);
    out.u32(l.difat ? l.firstDifat() : kEnd);
    out.u32(l.difat);
    for (uint32_t i = 0; i < 109; ++i)
        out.u32(i < l.fat ? l.firstFat() + i : kFree);
}

// The root and the "Workbook" stream, then two unused entries.
void CompoundDirectory(Bytes& out, uint32_t streamSize)
{
    auto entry = [&](const QString& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
        const int begin = out.size();
        out.utf16(name);
        out.raw(QByteArray(64 - 2 * name.size(), '\0').constData(), 64 - 2 * static_cast<int>(name.size()));
        out.u16(name.isEmpty() ? 0 : static_cast<uint16_t>(2 * (name.size() + 1)));
        out.u8(type);
        out.u8(1);  // black
        out.u32(kNoStream);
        out.u32(kNoStream);
        out.u32(child);
        out.raw(QByteArray(16 + 4 + 16, '\0').constData(), 36);  // class, state, times
        out.u32(start);
        out.u32(size);
        out.u32(0);
        Q_ASSERT(out.size() - begin == 128);
    };
    entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    entry(QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize);
    entry(QString(), 0, kNoStream, 0, 0);
    entry(QString(), 0, kNoStream, 0, 0);
}

// The allocation table, then the further table sector numbers beyond the header's 109.
void CompoundTables(Bytes& out, const CompoundLayout& l)
{
    std::vector<uint32_t> table(l.fat * 128, kFree);
    for (uint32_t i = 0; i < l.streamSectors; ++i)
        table[i] = i + 1 < l.streamSectors ? i + 1 : kEnd;
    table[l.dirSector()] = kEnd;
    for (uint32_t i = 0; i < l.fat; ++i)
        table[l.firstFat() + i] = kFatSect;
    for (uint32_t i = 0; i < l.difat; ++i)
        table[l.firstDifat() + i] = kDifSect;
    for (uint32_t v : table)
        out.u32(v);

    for (uint32_t d = 0; d < l.difat; ++d) {
        for (uint32_t k = 0; k < 127; ++k) {
            const uint32_t f = 109 + d * 127 + k;
            out.u32(f < l.fat ? l.firstFat() + f : kFree);
        }
        out.u32(d + 1 < l.difat ? l.firstDifat() + d + 1 : kEnd);
    }
}

QByteArray CompoundFile(QByteArray stream)
{
    // Streams under 4096 bytes would belong in the mini stream; padding keeps them in sectors.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const uint32_t streamSize = static_cast<uint32_t>(stream.size());
    const uint32_t streamSectors = (streamSize + 511) / 512;
    stream.append(QByteArray(streamSectors * 512 - streamSize, '\0'));
    const CompoundLayout layout = LayOut(streamSectors);

    Bytes out;
    CompoundHeader(out, layout);
    out.data().append(stream);
    CompoundDirectory(out, streamSize);
    CompoundTables(out, layout);
    return out.data();
}

// The sheet's text cells as LABELSST records, and the shared strings they point at, in the order
// they first appear.
struct SheetCells {
    QVector<QString> strings;
    uint32_t count = 0;
    Bytes records;
    int lastRow = -1, lastCol = -1;
};

// An error text when a cell is too long or the user cancels.
QString CollectCells(const Table& table, Progress* progress, SheetCells& cells)
{
    QHash<QString, uint32_t> ids;
    for (int r = 0; r < table.size(); ++r) {
        const QStringList& row = table[r];
        for (int c = 0; c < row.size(); ++c) {
            const QString& text = row[c];
            if (text.isEmpty())
                continue;
            if (text.size() > kMaxCellChars)
                return QString::fromUtf8(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED));
            auto it = ids.constFind(text);
            if (it == ids.constEnd()) {
                it = ids.insert(text, static_cast<uint32_t>(cells.strings.size()));
                cells.strings.push_back(text);
            }
            const uint32_t id = it.value();
            cells.records.record(0x00FD, [&](Bytes& b) {
                b.u16(static_cast<uint16_t>(r));
                b.u16(static_cast<uint16_t>(c));
                b.u16(15);  // the cell format
                b.u32(id);
            });
            ++cells.count;
            cells.lastRow = std::max(cells.lastRow, r);
            cells.lastCol = std::max(cells.lastCol, c);
        }
        if (progress) {
            progress->done = r + 1;
            if (progress->cancelled)
                return CancelledMessage();
        }
    }
    return {};
}

// The workbook globals: fonts, formats, the one sheet's entry and the shared strings. Returns
// where the sheet entry's stream position is to be written once the sheet's place is known.
int WorkbookGlobals(Bytes& s, const QString& sheetName, const SheetCells& cells)
{
    Bof(s, 0x0005);
    s.record(0x00E1, [](Bytes& r) { r.u16(0x04B0); });  // interface header
    s.record(0x00E2, [](Bytes&) {});
    s.record(0x0042, [](Bytes& r) { r.u16(0x04B0); });  // code page: UTF-16
    s.record(0x003D, [](Bytes& r) {                     // window
        r.u16(0x0000); r.u16(0x0000); r.u16(0x3CF0); r.u16(0x2850);
        r.u16(0x0038); r.u16(0); r.u16(0); r.u16(1); r.u16(0x0258);
    });
    s.record(0x0022, [](Bytes& r) { r.u16(0); });       // dates count from 1900
    for (int i = 0; i < 4; ++i) {
        s.record(0x0031, [](Bytes& r) {                 // font: Arial 10 pt
            r.u16(200); r.u16(0); r.u16(0x7FFF); r.u16(400); r.u16(0);
            r.u8(0); r.u8(0); r.u8(0); r.u8(0);
            r.u8(5); r.u8(0); r.raw("Arial", 5);
        });
    }
    Xf(s, true, 0x00);
    for (int i = 1; i < 15; ++i)
        Xf(s, true, 0xF4);
    Xf(s, false, 0x00);
    s.record(0x0293, [](Bytes& r) { r.u16(0x8000); r.u8(0); r.u8(0xFF); });  // style "Normal"
    int sheetPosAt = 0;
    s.record(0x0085, [&](Bytes& r) {                    // the one sheet
        sheetPosAt = r.size();
        r.u32(0);
        r.u16(0);
        r.u8(static_cast<uint8_t>(sheetName.size()));
        r.u8(0x01);
        r.utf16(sheetName);
    });
    const int bucket = std::max(8, static_cast<int>((cells.strings.size() + 127) / 128));
    std::vector<SstIndexEntry> index;
    Sst(s, cells.strings, cells.count, bucket, index);
    s.record(0x00FF, [&](Bytes& r) {
        r.u16(static_cast<uint16_t>(bucket));
        for (const auto& e : index) {
            r.u32(e.streamPos);
            r.u16(e.recordOffset);
            r.u16(0);
        }
    });
    Eof(s);
    return sheetPosAt;
}

void Worksheet(Bytes& s, const SheetCells& cells)
{
    Bof(s, 0x0010);
    s.record(0x0200, [&](Bytes& r) {                    // dimensions
        r.u32(0);
        r.u32(static_cast<uint32_t>(cells.lastRow + 1));
        r.u16(0);
        r.u16(static_cast<uint16_t>(cells.lastCol + 1));
        r.u16(0);
    });
    s.record(0x023E, [](Bytes& r) {                     // sheet window
        r.u16(0x06B6); r.u16(0); r.u16(0); r.u16(0x40); r.u16(0);
        r.u16(0); r.u16(0); r.u32(0);
    });
    s.data().append(cells.records.data());
    Eof(s);
}

} // namespace

QString BuildXls(const QString& sheetName, const Table& table, Progress* progress, QByteArray& out)
{
    int cols = 0;
    for (const QStringList& row : table)
        cols = std::max(cols, static_cast<int>(row.size()));
    if (table.size() > kMaxRows || cols > kMaxCols)
        return QStringLiteral("Excel 97-2003 表格最多 %1 行、%2 列，请另存为 .xlsx").arg(kMaxRows).arg(kMaxCols);
    if (progress)
        progress->total = table.size();

    SheetCells cells;
    if (QString error = CollectCells(table, progress, cells); !error.isEmpty())
        return error;
    Bytes s;
    const int sheetPosAt = WorkbookGlobals(s, sheetName, cells);
    s.put32(sheetPosAt, static_cast<uint32_t>(s.size()));
    Worksheet(s, cells);

    if (progress)
        progress->cancellable = false;
    out = CompoundFile(s.data());
    return {};
}

QString WriteXls(const QString& path, const QString& sheetName, const Table& table, Progress* progress)
{
    QByteArray bytes;
    QString error = BuildXls(sheetName, table, progress, bytes);
    if (!error.isEmpty())
        return error;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        return f.errorString();
    f.close();
    return {};
}

} // namespace sheets::detail
