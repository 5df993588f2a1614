#pragma once
// A small pull scanner for the XML parts of an .xlsx, over the bytes of one part: held in memory
// whole, or taken from a source in chunks as the part is unpacked, so that only a bounded window
// of it is ever held. It checks what the reading relies on (tags nest and match, one root,
// attributes quoted, entities known and character references in range, bounded depth) and
// refuses document type declarations, so no entity is ever expanded. Names are given without
// their prefix.
//
//   XmlScan x(bytes);                        // or XmlScan x([&](char* to, size_t n) { return read(to, n); });
//   for (auto t = x.next(); t != XmlScan::Done; t = x.next()) {
//       if (t == XmlScan::Bad) return error;
//       if (t == XmlScan::Start && x.name() == "c") ref = x.attribute("r");
//       if (t == XmlScan::Text && !x.appendText(value)) return error;
//   }
//
// What name(), attribute() and the text give stays valid until the next call of next(). Over a
// source, a long text comes as several Text tokens in a row (never cutting an entity), and any
// one tag, comment or processing instruction longer than kMaxWindow makes the part Bad.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sheets {

class XmlScan {
public:
    enum Token { Start, End, Text, Done, Bad };
    static constexpr size_t kMaxDepth = 128;
    static constexpr size_t kWindow = 256 * 1024;
    static constexpr size_t kMaxWindow = 4 * 1024 * 1024;

    // Fills up to `size` bytes at `into` with the next bytes of the part; 0 at its end. It may
    // throw, and the exception leaves next() untouched.
    using Source = std::function<size_t(char* into, size_t size)>;

    explicit XmlScan(std::string_view xml);
    explicit XmlScan(Source source);

    Token next();
    // The local name of the element just started or ended.
    std::string_view name() const { return name_; }
    // The raw value of the started element's attribute with this local name ("" when absent);
    // attributeText() decodes its entities (false for a broken one).
    std::string_view attribute(std::string_view local) const;
    bool attributeText(std::string_view local, std::string& out) const;
    // Appends the decoded text of the current Text token; false for a broken entity.
    bool appendText(std::string& out) const;
    // Bytes of the part scanned so far.
    size_t offset() const { return consumed_ + static_cast<size_t>(p_ - begin_); }

    // Decodes the five named entities and character references of `raw` onto `out`.
    static bool Unescape(std::string_view raw, std::string& out);

private:
    struct Attr {
        std::string_view local;
        std::string_view value;
    };
    enum class Step { Token, Skip, Short };
    Step step(Token& token);
    Step startTag(Token& token);
    Step endTag(Token& token);
    std::string_view readName();
    void skipSpace();
    bool fill();
    Step shortOr(Token& token)
    {
        token = Bad;
        return eof_ ? Step::Token : Step::Short;
    }

    Source source_;
    std::unique_ptr<char[]> window_;
    size_t capacity_ = 0;
    size_t consumed_ = 0;  // bytes of the part dropped from the front of the window
    bool eof_ = true;      // no more bytes will come after end_
    const char* begin_;
    const char* p_;
    const char* end_;
    // The qualified names of the open elements, one after another, and the length of each.
    std::string openNames_;
    std::vector<size_t> openLengths_;
    std::vector<Attr> attrs_;
    std::string_view name_;
    std::string_view text_;
    bool cdata_ = false;
    bool pendingEnd_ = false;  // an element written as <x/>
    bool sawRoot_ = false;
};

} // namespace sheets
