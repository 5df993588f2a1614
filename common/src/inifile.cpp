/*
 * Keeps an INI file as a list of its lines and answers typed lookups from that list. reload()
 * splits the file into lines and tags each one with the section it falls under, plus a trimmed key
 * and value where it has one. The read methods and the exists checks scan this list from the top
 * and match section and key names without regard to ASCII case. Every write first rereads the
 * file, then edits the list and saves it. save() writes only each line's text, so an edit must
 * update that text as well as the parsed fields.
 */
#include "common/inifile.h"
#include "common/numbers.h"
#include "common/text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

IniFile::IniFile(std::string path) : path_(std::move(path)) { reload(); }

void IniFile::reload()
{
    // The list is cleared first, so a missing or unreadable file leaves the object empty and every
    // read returns its default.
    lines_.clear();
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return;
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A leading UTF-8 byte order mark is dropped, or it would become part of the first section
    // name or key.
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        raw.erase(0, 3);
    std::string current;
    std::istringstream ss(raw);
    std::string line;
    while (std::getline(ss, line)) {
        // getline splits only on '\n', so a file with CRLF line ends would otherwise keep a '\r'
        // on every key and value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Line l;
        l.text = line;
        std::string_view t = text::trimView(line);
        // Only a trimmed line that starts with '[' and ends with ']' opens a section; its name is
        // trimmed too, so "[ Main ]" is section "Main".
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            current = text::trim(t.substr(1, t.size() - 2));
            l.isSection = true;
            l.section = current;
        } else {
            // Lines above the first header get the empty section name.
            l.section = current;
            auto eq = line.find('=');
            // The key and value split at the first '=', so "a=b=c" gives key "a" and value "b=c".
            // A line with no key text, such as "=x", counts as no key, and lines starting with ';'
            // or '#' are comments.
            if (eq != std::string::npos && !t.empty() && t.front() != ';' && t.front() != '#') {
                l.key = text::trim(std::string_view(line).substr(0, eq));
                l.value = text::trim(std::string_view(line).substr(eq + 1));
            }
        }
        lines_.push_back(std::move(l));
    }
}

const IniFile::Line* IniFile::find(const std::string& section, const std::string& key) const
{
    // With a key repeated in a section, the first one in the file wins here and in writeString and
    // deleteKey.
    for (const Line& l : lines_)
        if (!l.isSection && !l.key.empty() && text::iequalsAscii(l.section, section) && text::iequalsAscii(l.key, key))
            return &l;
    return nullptr;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const
{
    const Line* l = find(section, key);
    return l ? l->value : def;
}

long long IniFile::readInteger(const std::string& section, const std::string& key, long long def) const
{
    const Line* l = find(section, key);
    if (!l)
        return def;
    // Only a whole integer is accepted: "12abc" or "1.5" return the default.
    auto v = num::parseInt(l->value);
    return v ? *v : def;
}

double IniFile::readFloat(const std::string& section, const std::string& key, double def) const
{
    const Line* l = find(section, key);
    if (!l)
        return def;
    return num::parseOr(l->value, def);
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const
{
    const Line* l = find(section, key);
    if (!l)
        return def;
    // Only integer text counts: "2" is true and "0" is false, while "true" or "yes" return the
    // default.
    auto v = num::parseInt(l->value);
    return v ? *v != 0 : def;
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const { return find(section, key) != nullptr; }

bool IniFile::sectionExists(const std::string& section) const
{
    for (const Line& l : lines_)
        if (l.isSection && text::iequalsAscii(l.section, section))
            return true;
    return false;
}

std::vector<std::string> IniFile::readSection(const std::string& section) const
{
    std::vector<std::string> keys;
    // Keys come back in file order, with any repeated key listed each time it appears.
    for (const Line& l : lines_)
        if (!l.isSection && !l.key.empty() && text::iequalsAscii(l.section, section))
            keys.push_back(l.key);
    return keys;
}

bool IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    // Take what another program wrote meanwhile before changing one line of it.
    reload();
    // A line break in the value would split it into extra lines when the file is next read, so
    // each one becomes a space.
    std::string clean = value;
    for (char& c : clean)
        if (c == '\n' || c == '\r')
            c = ' ';
    for (Line& l : lines_) {
        if (!l.isSection && !l.key.empty() && text::iequalsAscii(l.section, section) && text::iequalsAscii(l.key, key)) {
            l.value = clean;
            // save() writes text, not value, so the line is rebuilt as "key=value", and its old
            // spacing or trailing text is lost.
            l.text = l.key + "=" + clean;
            return save();
        }
    }
    Line nl;
    nl.section = section;
    nl.key = key;
    nl.value = clean;
    nl.text = key + "=" + clean;
    // Insert after the last line of an existing section, skipping trailing blank lines.
    int lastOfSection = -1;
    // Finds the section's last header or non-blank line, so a new key goes above the blank lines
    // that separate it from the next section.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (text::iequalsAscii(lines_[i].section, section) && (lines_[i].isSection || !text::trimView(lines_[i].text).empty()))
            lastOfSection = static_cast<int>(i);
    if (lastOfSection >= 0 && sectionExists(section)) {
        lines_.insert(lines_.begin() + lastOfSection + 1, nl);
    } else {
        // An unknown section is added at the end of the file, with its header followed by the key.
        Line sl;
        sl.isSection = true;
        sl.section = section;
        sl.text = "[" + section + "]";
        lines_.push_back(sl);
        lines_.push_back(nl);
    }
    return save();
}

bool IniFile::writeInteger(const std::string& section, const std::string& key, long long value)
{
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeFloat(const std::string& section, const std::string& key, double value)
{
    return writeString(section, key, num::format(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value)
{
    return writeString(section, key, value ? "1" : "0");
}

namespace {
// Lines of every section but the one named, in their order.
template <class Lines>
void DropSection(Lines& lines, const std::string& section)
{
    Lines kept;
    for (auto& l : lines)
        if (!text::iequalsAscii(l.section, section))
            kept.push_back(std::move(l));
    lines = std::move(kept);
}
}

bool IniFile::eraseSection(const std::string& section)
{
    reload();
    DropSection(lines_, section);
    return save();
}

bool IniFile::replaceSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values)
{
    reload();
    DropSection(lines_, section);
    Line head;
    head.isSection = true;
    head.section = section;
    head.text = "[" + section + "]";
    lines_.push_back(head);
    // Only the lines added by this call are searched. Example: values {a=1, b=2, A=3} leave b=2
    // then A=3.
    const size_t first = lines_.size();
    for (const auto& [key, value] : values) {
        // A key given twice keeps its last value, as writing the keys one by one would.
        const auto same = std::find_if(lines_.begin() + long(first), lines_.end(),
                                       [&key](const Line& l) { return text::iequalsAscii(l.key, key); });
        if (same != lines_.end())
            lines_.erase(same);
        Line l;
        l.section = section;
        l.key = key;
        l.value = value;
        for (char& c : l.value)
            if (c == '\n' || c == '\r')
                c = ' ';
        l.text = key + "=" + l.value;
        lines_.push_back(std::move(l));
    }
    return save();
}

bool IniFile::deleteKey(const std::string& section, const std::string& key)
{
    reload();
    // Only the first matching line is removed; a later duplicate of the key stays.
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (!l.isSection && !l.key.empty() && text::iequalsAscii(l.section, section) && text::iequalsAscii(l.key, key)) {
            lines_.erase(lines_.begin() + static_cast<long>(i));
            return save();
        }
    }
    // A key that is not there counts as success, and the file is not rewritten.
    return true;
}

bool IniFile::save()
{
    namespace fs = std::filesystem;
    std::string out;
    // Every line ends in '\n' on save, so a CRLF file is written back with LF line ends.
    for (const Line& l : lines_) {
        out += l.text;
        out += '\n';
    }
    // Write a sibling file and rename it over the old one, so that a crash never leaves half a file.
    std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f)
            return false;
        f.write(out.data(), static_cast<std::streamsize>(out.size()));
        f.flush();
        if (!f) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path_, ec);
    if (ec) {
        // If the rename fails, the temporary file is removed and the old file stays as it was.
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}
