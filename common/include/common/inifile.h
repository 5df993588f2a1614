#pragma once
// A plain INI text file in UTF-8 ("[section]" lines and "key=value" lines), read and written
// the same way by the main program and the updater. Section and key names compare ignoring
// ASCII case; the file keeps its order and any lines it does not understand. Every write goes
// through to the disk at once and reports whether it got there.
#include <string>
#include <utility>
#include <vector>

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key, const std::string& def = {}) const;
    // An unparsable or missing number reads as `def`.
    long long readInteger(const std::string& section, const std::string& key, long long def) const;
    double readFloat(const std::string& section, const std::string& key, double def) const;
    // "0" is false, any other whole number true; anything else reads as `def`.
    bool readBool(const std::string& section, const std::string& key, bool def) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    bool sectionExists(const std::string& section) const;
    std::vector<std::string> readSection(const std::string& section) const;

    bool writeString(const std::string& section, const std::string& key, const std::string& value);
    bool writeInteger(const std::string& section, const std::string& key, long long value);
    bool writeFloat(const std::string& section, const std::string& key, double value);
    bool writeBool(const std::string& section, const std::string& key, bool value);
    bool eraseSection(const std::string& section);
    // Puts these keys and values in place of the whole section, at the file's end, in one write.
    bool replaceSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
    bool deleteKey(const std::string& section, const std::string& key);

    // Reads the file again (another program may have written it).
    void reload();

private:
    struct Line {
        std::string text;     // the line as it stands in the file
        std::string section;  // section it belongs to (empty before the first section)
        std::string key;      // key when it is a key line, else empty
        std::string value;
        bool isSection = false;
    };
    const Line* find(const std::string& section, const std::string& key) const;
    bool save();

    std::string path_;
    std::vector<Line> lines_;
};
