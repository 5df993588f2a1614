#pragma once
// A small pull scanner for the XML parts of an .xlsx, over the bytes of one part held in memory.
// It checks what the reading relies on (tags nest and match, one root, attributes quoted,
// entities known and character references in range, bounded depth) and refuses document type
// declarations, so no entity is ever expanded. Names are given without their prefix.
//
//   XmlScan x(bytes);
//   for (auto t = x.next(); t != XmlScan::Done; t = x.next()) {
//       if (t == XmlScan::Bad) return error;
//       if (t == XmlScan::Start && x.name() == "c") ref = x.attribute("r");
//       if (t == XmlScan::Text && !x.appendText(value)) return error;
//   }
#include <string>
#include <string_view>
#include <vector>

namespace sheets {

class XmlScan {
public:
    enum Token { Start, End, Text, Done, Bad };
    static constexpr size_t kMaxDepth = 128;

    explicit XmlScan(std::string_view xml);

    Token next();
    // The local name of the element just started or ended.
    std::string_view name() const { return name_; }
    // The raw value of the started element's attribute with this local name ("" when absent);
    // attributeText() decodes its entities (false for a broken one).
    std::string_view attribute(std::string_view local) const;
    bool attributeText(std::string_view local, std::string& out) const;
    // Appends the decoded text of the current Text token; false for a broken entity.
    bool appendText(std::string& out) const;
    size_t offset() const { return static_cast<size_t>(p_ - begin_); }

    // Decodes the five named entities and character references of `raw` onto `out`.
    static bool Unescape(std::string_view raw, std::string& out);

private:
    struct Attr {
        std::string_view local;
        std::string_view value;
    };
    Token startTag();
    Token endTag();
    std::string_view readName();
    void skipSpace();

    const char* begin_;
    const char* p_;
    const char* end_;
    std::vector<std::string_view> open_;  // qualified names of the open elements
    std::vector<Attr> attrs_;
    std::string_view name_;
    std::string_view text_;
    bool cdata_ = false;
    bool pendingEnd_ = false;  // an element written as <x/>
    bool sawRoot_ = false;
};

} // namespace sheets
