#include "documents/excel/xmlscan.h"

#include <cstdint>
#include <cstring>

namespace sheets {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsName(char c)
{
    return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

std::string_view Local(std::string_view qualified)
{
    const size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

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
            if (value > 0x10FFFF)
                return false;
        }
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
            return false;
        AppendUtf8(value, out);
    } else {
        return false;
    }
    return true;
}

} // namespace

XmlScan::XmlScan(std::string_view xml) : begin_(xml.data()), p_(xml.data()), end_(xml.data() + xml.size())
{
    if (xml.substr(0, 3) == "\xEF\xBB\xBF")
        p_ += 3;
    attrs_.reserve(16);
}

bool XmlScan::Unescape(std::string_view raw, std::string& out)
{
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
    if (pendingEnd_) {
        pendingEnd_ = false;
        open_.pop_back();
        return End;
    }
    for (;;) {
        if (p_ >= end_)
            return open_.empty() && sawRoot_ ? Done : Bad;
        const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
        if (*p_ != '<') {
            const void* lt = std::memchr(p_, '<', rest.size());
            const char* stop = lt ? static_cast<const char*>(lt) : end_;
            text_ = {p_, static_cast<size_t>(stop - p_)};
            cdata_ = false;
            p_ = stop;
            if (!open_.empty())
                return Text;
            for (char c : text_)
                if (!IsSpace(c))
                    return Bad;  // characters outside the root element
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            const size_t close = rest.find("?>", 2);
            if (close == std::string_view::npos)
                return Bad;
            p_ += close + 2;
            continue;
        }
        if (rest.substr(0, 4) == "<!--") {
            const size_t close = rest.find("-->", 4);
            if (close == std::string_view::npos)
                return Bad;
            p_ += close + 3;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            const size_t close = rest.find("]]>", 9);
            if (close == std::string_view::npos || open_.empty())
                return Bad;
            text_ = rest.substr(9, close - 9);
            cdata_ = true;
            p_ += close + 3;
            return Text;
        }
        if (rest.substr(0, 2) == "<!")
            return Bad;  // document type declarations and whatever else: never in these parts
        if (rest.substr(0, 2) == "</")
            return endTag();
        return startTag();
    }
}

XmlScan::Token XmlScan::startTag()
{
    ++p_;
    const std::string_view qualified = readName();
    if (qualified.empty() || (open_.empty() && sawRoot_) || open_.size() >= kMaxDepth)
        return Bad;
    attrs_.clear();
    for (;;) {
        const char* before = p_;
        skipSpace();
        if (p_ >= end_)
            return Bad;
        if (*p_ == '>') {
            ++p_;
            break;
        }
        if (*p_ == '/') {
            if (p_ + 1 >= end_ || p_[1] != '>')
                return Bad;
            p_ += 2;
            pendingEnd_ = true;
            break;
        }
        if (p_ == before)
            return Bad;  // attributes are separated by white space
        const std::string_view attr = readName();
        if (attr.empty())
            return Bad;
        skipSpace();
        if (p_ >= end_ || *p_ != '=')
            return Bad;
        ++p_;
        skipSpace();
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\''))
            return Bad;
        const char quote = *p_++;
        const void* close = std::memchr(p_, quote, static_cast<size_t>(end_ - p_));
        if (!close)
            return Bad;
        const std::string_view value(p_, static_cast<size_t>(static_cast<const char*>(close) - p_));
        if (value.find('<') != std::string_view::npos)
            return Bad;
        p_ = static_cast<const char*>(close) + 1;
        if (attrs_.size() < 64)
            attrs_.push_back({Local(attr), value});
    }
    sawRoot_ = true;
    open_.push_back(qualified);
    name_ = Local(qualified);
    return Start;
}

XmlScan::Token XmlScan::endTag()
{
    p_ += 2;
    const std::string_view qualified = readName();
    skipSpace();
    if (p_ >= end_ || *p_ != '>' || open_.empty() || open_.back() != qualified)
        return Bad;
    ++p_;
    open_.pop_back();
    name_ = Local(qualified);
    return End;
}

} // namespace sheets
