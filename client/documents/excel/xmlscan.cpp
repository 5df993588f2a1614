/*
 * Pulls tokens out of one XML part, either from a view of the whole part or from a window that
 * fill() refills from a source. next() drives step(), which reads one construct at p_ and does one
 * of three things: it yields a token, it skips a declaration, a comment or white space outside the
 * root, or it reports that the construct runs past the window. In that last case next() puts p_
 * back at the construct's start, refills and tries again. startTag() and endTag() keep the open
 * elements in openNames_ and openLengths_, and change them only once a tag has been read whole.
 * Names, attribute values and text are views into the buffer, decoded only on request by
 * Unescape().
 */
#include "documents/excel/xmlscan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sheets {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that stop a name: white space and the punctuation that can follow a name in a tag.
// Anything else, colons included, stays part of the name.
bool EndsName(char c)
{
    return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

// Drops everything up to and including the first colon: "x:c" gives "c", "a:b:c" gives "b:c", and
// a name with no colon comes back whole.
std::string_view Local(std::string_view qualified)
{
    const size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Encodes a code point as one to four UTF-8 bytes; Entity() only passes values up to 0x10FFFF
// outside the surrogate range. For example 233 gives 0xC3 (0xC0 | 233 >> 6), then 0xA9 (0x80 | 233
// & 0x3F).
void AppendUtf8(uint32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One entity without its '&' and ';'.
bool Entity(std::string_view e, std::string& out)
{
    // Only the five predefined names and character references are known. Any other name gives
    // false, so a text holding an unknown entity is refused rather than copied.
    if (e == "lt")
        out += '<';
    else if (e == "gt")
        out += '>';
    else if (e == "amp")
        out += '&';
    else if (e == "quot")
        out += '"';
    else if (e == "apos")
        out += '\'';
    else if (e.size() >= 2 && e[0] == '#') {
        // Only a lowercase 'x' starts a hexadecimal reference, so "#X41" is read as decimal and
        // fails at 'X'. A "#x" with no digits gives false.
        const bool hex = e[1] == 'x';
        size_t i = hex ? 2 : 1;
        if (i >= e.size())
            return false;
        uint32_t value = 0;
        for (; i < e.size(); ++i) {
            const char c = e[i];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
            value = value * (hex ? 16 : 10) + digit;
            // Checking after each digit keeps value at most 0x10FFFF before the next multiply, so
            // value * 16 + 15 cannot overflow 32 bits.
            if (value > 0x10FFFF)
                return false;
        }
        // Zero, surrogate halves and the two noncharacters FFFE and FFFF are refused. "#x41"
        // passes as 65 and appends "A".
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
            return false;
        AppendUtf8(value, out);
    } else {
        return false;
    }
    return true;
}

} // namespace

// The whole part is in memory: eof_ stays true from its initializer, so step() never asks for more
// bytes and fill() is never called.
XmlScan::XmlScan(std::string_view xml) : begin_(xml.data()), p_(xml.data()), end_(xml.data() + xml.size())
{
    if (xml.substr(0, 3) == "\xEF\xBB\xBF")
        p_ += 3;
    attrs_.reserve(16);
}

XmlScan::XmlScan(Source source)
    : source_(std::move(source)), window_(new char[kWindow]), capacity_(kWindow), eof_(false)
{
    begin_ = p_ = end_ = window_.get();
    attrs_.reserve(16);
    // Reads until at least three bytes are in the window, or the source ends. The prefix check
    // below then sees all three bytes even if the source returns fewer per call.
    while (!eof_ && end_ - p_ < 3)
        fill();
    if (std::string_view(p_, static_cast<size_t>(end_ - p_)).substr(0, 3) == "\xEF\xBB\xBF")
        p_ += 3;
}

// Moves what is left from p_ to the front of the window and appends what the source gives; the
// window grows while a single construct does not fit. False when it would grow past its most.
bool XmlScan::fill()
{
    char* window = window_.get();
    // keep is the unread tail from p_, which starts with the construct that did not fit. It is
    // kept, and the room after it is refilled.
    const size_t keep = static_cast<size_t>(end_ - p_);
    if (p_ != window) {
        // consumed_ counts the bytes dropped from the front, so offset() stays a position in the
        // whole part.
        consumed_ += static_cast<size_t>(p_ - window);
        std::memmove(window, p_, keep);
    } else if (keep == capacity_) {
        if (capacity_ >= kMaxWindow)
            return false;
        const size_t grown = std::min(capacity_ * 2, kMaxWindow);
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), window, keep);
        window_ = std::move(bigger);
        capacity_ = grown;
        window = window_.get();
    }
    // Every view into the window is stale from here on, which is why name(), attributes and text
    // hold only until the next call of next().
    begin_ = p_ = window;
    end_ = window + keep;
    const size_t n = source_(window + keep, capacity_ - keep);
    if (n == 0)
        eof_ = true;
    // A count from the source larger than the room asked for is taken only up to that room.
    end_ = window + keep + std::min(n, capacity_ - keep);
    return true;
}

bool XmlScan::Unescape(std::string_view raw, std::string& out)
{
    // Copies the runs between '&'s and decodes each entity up to its ';'. An '&' with no ';' after
    // it, or with more than 11 bytes before the ';', gives false. Whatever was appended before the
    // broken entity stays in out.
    while (!raw.empty()) {
        const size_t amp = raw.find('&');
        if (amp == std::string_view::npos) {
            out.append(raw);
            return true;
        }
        out.append(raw.substr(0, amp));
        const size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos || semi - amp > 12 || !Entity(raw.substr(amp + 1, semi - amp - 1), out))
            return false;
        raw.remove_prefix(semi + 1);
    }
    return true;
}

std::string_view XmlScan::attribute(std::string_view local) const
{
    // A linear search over at most 64 kept attributes. When two attributes share a local name
    // (different prefixes), the first one wins.
    for (const Attr& a : attrs_)
        if (a.local == local)
            return a.value;
    return {};
}

bool XmlScan::attributeText(std::string_view local, std::string& out) const
{
    return Unescape(attribute(local), out);
}

bool XmlScan::appendText(std::string& out) const
{
    // CDATA text is appended raw: an '&' inside it is not an entity.
    if (cdata_) {
        out.append(text_);
        return true;
    }
    return Unescape(text_, out);
}

void XmlScan::skipSpace()
{
    while (p_ < end_ && IsSpace(*p_))
        ++p_;
}

std::string_view XmlScan::readName()
{
    const char* from = p_;
    while (p_ < end_ && !EndsName(*p_))
        ++p_;
    return {from, static_cast<size_t>(p_ - from)};
}

XmlScan::Token XmlScan::next()
{
    // A self-closed element yields Start, then End on the next call without reading anything.
    // name_ still holds the Start's name at that point.
    if (pendingEnd_) {
        pendingEnd_ = false;
        openNames_.resize(openNames_.size() - openLengths_.back());
        openLengths_.pop_back();
        return End;
    }
    for (;;) {
        const char* const start = p_;
        Token token = Bad;
        switch (step(token)) {
        case Step::Token:
            return token;
        case Step::Skip:
            break;
        case Step::Short:
            // The construct runs past the window: read it again from its start with more bytes.
            p_ = start;
            // A failed fill means one construct is longer than kMaxWindow, and the part ends as
            // Bad.
            if (!fill())
                return Bad;
            break;
        }
    }
}

XmlScan::Step XmlScan::step(Token& token)
{
    if (p_ >= end_) {
        if (!eof_)
            return Step::Short;
        // At the real end, the part is Done only when a root was seen and every element was
        // closed. An empty part, or one with an element still open, is Bad.
        token = openLengths_.empty() && sawRoot_ ? Done : Bad;
        return Step::Token;
    }
    const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
    // Text runs up to the next '<', or to the end of what the window holds.
    if (*p_ != '<') {
        const void* lt = std::memchr(p_, '<', rest.size());
        const char* stop = lt ? static_cast<const char*>(lt) : end_;
        if (!lt && !eof_) {
            // A piece of a longer text: it ends before an entity the window cuts.
            const size_t tail = std::min<size_t>(rest.size(), 12);
            const std::string_view last = rest.substr(rest.size() - tail);
            const size_t amp = last.rfind('&');
            if (amp != std::string_view::npos && last.find(';', amp) == std::string_view::npos)
                stop = end_ - tail + amp;
            if (stop == p_)
                return Step::Short;
        }
        text_ = {p_, static_cast<size_t>(stop - p_)};
        cdata_ = false;
        p_ = stop;
        // Text inside an element is a token. Outside the root, only white space is allowed, and it
        // is skipped.
        if (!openLengths_.empty()) {
            token = Text;
            return Step::Token;
        }
        for (char c : text_)
            if (!IsSpace(c)) {
                token = Bad;  // characters outside the root element
                return Step::Token;
            }
        return Step::Skip;
    }
    // Nine bytes is the longest prefix tested below ("<![CDATA["), so no prefix test fails just
    // because the window was cut short.
    if (rest.size() < 9 && !eof_)
        return Step::Short;
    // XML declarations and processing instructions are skipped whole.
    if (rest.substr(0, 2) == "<?") {
        const size_t close = rest.find("?>", 2);
        if (close == std::string_view::npos)
            return shortOr(token);
        p_ += close + 2;
        return Step::Skip;
    }
    if (rest.substr(0, 4) == "<!--") {
        const size_t close = rest.find("-->", 4);
        if (close == std::string_view::npos)
            return shortOr(token);
        p_ += close + 3;
        return Step::Skip;
    }
    // CDATA is taken only inside the root. Its text is the bytes between the markers, flagged raw
    // for appendText().
    if (rest.substr(0, 9) == "<![CDATA[") {
        if (openLengths_.empty()) {
            token = Bad;
            return Step::Token;
        }
        const size_t close = rest.find("]]>", 9);
        if (close == std::string_view::npos)
            return shortOr(token);
        text_ = rest.substr(9, close - 9);
        cdata_ = true;
        p_ += close + 3;
        token = Text;
        return Step::Token;
    }
    token = Bad;
    if (rest.substr(0, 2) == "<!")
        return Step::Token;  // document type declarations and whatever else: never in these parts
    if (rest.substr(0, 2) == "</")
        return endTag(token);
    return startTag(token);
}

XmlScan::Step XmlScan::startTag(Token& token)
{
    ++p_;
    const std::string_view qualified = readName();
    // The name ran to the window's end and may be cut, so the tag is read again with more bytes.
    if (p_ >= end_)
        return shortOr(token);
    // Refuses an empty name, a second root after the first has closed, and nesting past kMaxDepth
    // open elements.
    if (qualified.empty() || (openLengths_.empty() && sawRoot_) || openLengths_.size() >= kMaxDepth)
        return Step::Token;
    // Cleared on every try, so a tag read again after a refill does not add its attributes twice.
    attrs_.clear();
    bool empty = false;
    for (;;) {
        const char* before = p_;
        skipSpace();
        if (p_ >= end_)
            return shortOr(token);
        if (*p_ == '>') {
            ++p_;
            break;
        }
        if (*p_ == '/') {
            if (p_ + 1 >= end_)
                return shortOr(token);
            // A '/' must be followed at once by '>'.
            if (p_[1] != '>')
                return Step::Token;
            p_ += 2;
            empty = true;
            break;
        }
        if (p_ == before)
            return Step::Token;  // attributes are separated by white space
        const std::string_view attr = readName();
        if (attr.empty())
            return Step::Token;
        skipSpace();
        if (p_ >= end_)
            return shortOr(token);
        if (*p_ != '=')
            return Step::Token;
        ++p_;
        skipSpace();
        if (p_ >= end_)
            return shortOr(token);
        if (*p_ != '"' && *p_ != '\'')
            return Step::Token;
        const char quote = *p_++;
        // The value runs to the next matching quote, so the other quote may appear inside it. It
        // is kept raw, entities and all.
        const void* close = std::memchr(p_, quote, static_cast<size_t>(end_ - p_));
        if (!close)
            return shortOr(token);
        const std::string_view value(p_, static_cast<size_t>(static_cast<const char*>(close) - p_));
        if (value.find('<') != std::string_view::npos)
            return Step::Token;
        p_ = static_cast<const char*>(close) + 1;
        // Attributes past the 64th are still checked but not kept, so attribute() cannot find
        // them.
        if (attrs_.size() < 64)
            attrs_.push_back({Local(attr), value});
    }
    // Only a whole tag changes the state: a tag cut by the window is read again from its start.
    pendingEnd_ = empty;
    sawRoot_ = true;
    openNames_.append(qualified);
    openLengths_.push_back(qualified.size());
    name_ = Local(qualified);
    token = Start;
    return Step::Token;
}

XmlScan::Step XmlScan::endTag(Token& token)
{
    p_ += 2;
    const std::string_view qualified = readName();
    skipSpace();
    if (p_ >= end_)
        return shortOr(token);
    // The end tag must name the innermost open element, prefix included. With "worksheet" and
    // "x:c" open, openNames_ is "worksheetx:c" with lengths 9 and 3, and "</x:c>" matches on the
    // length 3 and the last three bytes. White space is allowed before '>'.
    if (*p_ != '>' || openLengths_.empty() || openLengths_.back() != qualified.size()
        || std::string_view(openNames_).substr(openNames_.size() - qualified.size()) != qualified)
        return Step::Token;
    ++p_;
    openNames_.resize(openNames_.size() - qualified.size());
    openLengths_.pop_back();
    name_ = Local(qualified);
    token = End;
    return Step::Token;
}

} // namespace sheets
