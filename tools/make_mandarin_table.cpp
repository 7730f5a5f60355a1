// Build-time tool: turns Unihan's reading and variant files into a C++ header of
// compact tables: every Han code point with all its toneless Mandarin readings,
// the common ones first, and the simplified form of traditional characters.
// Common readings are those of today's dictionaries (kMandarin, kXHC1983,
// kTGHZ2013); kHanyuPinyin adds historical ones nobody types for the character.
//
// Usage: make_mandarin_table Unihan_Readings.txt Unihan_Variants.txt out.h
//
// Tones are dropped and ü is written "v" (nǚ -> nv); the search lets a typed "u"
// stand for it too. ê is folded to "e", ḿ/ń/ň/ǹ to "m"/"n".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::set<std::string> commonFields{"kMandarin", "kXHC1983", "kTGHZ2013"};
const std::string rareField = "kHanyuPinyin";

// Next code point of UTF-8 text; advances `at`.
char32_t decode(const std::string &text, size_t &at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
    ++at;
    for (; extra > 0 && at < text.size(); --extra, ++at)
        value = (value << 6) | (byte(at) & 0x3F);
    return value;
}

// Toneless ASCII form of one letter of a pinyin reading; 0 drops it (combining marks).
char plainLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? char(c) : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : 0;
    static const std::map<char32_t, char> folded{
        {U'ā', 'a'}, {U'á', 'a'}, {U'ǎ', 'a'}, {U'à', 'a'},
        {U'ē', 'e'}, {U'é', 'e'}, {U'ě', 'e'}, {U'è', 'e'},
        {U'ê', 'e'}, {U'ế', 'e'}, {U'ề', 'e'}, {U'ễ', 'e'}, {U'ể', 'e'}, {U'ệ', 'e'},
        {U'ī', 'i'}, {U'í', 'i'}, {U'ǐ', 'i'}, {U'ì', 'i'},
        {U'ō', 'o'}, {U'ó', 'o'}, {U'ǒ', 'o'}, {U'ò', 'o'},
        {U'ū', 'u'}, {U'ú', 'u'}, {U'ǔ', 'u'}, {U'ù', 'u'},
        {U'ü', 'v'}, {U'ǖ', 'v'}, {U'ǘ', 'v'}, {U'ǚ', 'v'}, {U'ǜ', 'v'},
        {U'ḿ', 'm'}, {U'ń', 'n'}, {U'ň', 'n'}, {U'ǹ', 'n'},
    };
    const auto found = folded.find(c);
    if (found != folded.end())
        return found->second;
    if (c >= 0x300 && c <= 0x36F)
        return 0;
    std::cerr << "make_mandarin_table: unknown letter U+" << std::hex << uint32_t(c) << '\n';
    std::exit(1);
}

std::string toneless(const std::string &reading)
{
    std::string plain;
    for (size_t at = 0; at < reading.size();)
        if (const char letter = plainLetter(decode(reading, at)))
            plain += letter;
    return plain;
}

char32_t codePointOf(const std::string &field) // "U+4E50"
{
    return char32_t(std::stoul(field.substr(2), nullptr, 16));
}

// Each line: "U+XXXX<TAB>field<TAB>value".
template<typename Handle>
void readFields(const char *path, Handle handle)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << "make_mandarin_table: cannot read " << path << '\n';
        std::exit(1);
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos)
            continue;
        handle(codePointOf(line.substr(0, tab1)), line.substr(tab1 + 1, tab2 - tab1 - 1),
               line.substr(tab2 + 1));
    }
}

// Values look like "lè", "212.030:lè 453.020:yuè" or "21023.230:nǚ,nǜ,rǔ".
std::vector<std::string> readingsIn(const std::string &value)
{
    std::vector<std::string> readings;
    std::istringstream words(value);
    std::string word;
    while (words >> word) {
        const size_t colon = word.find(':');
        std::istringstream list(colon == std::string::npos ? word : word.substr(colon + 1));
        std::string reading;
        while (std::getline(list, reading, ','))
            if (const std::string plain = toneless(reading); !plain.empty())
                readings.push_back(plain);
    }
    return readings;
}

template<typename Number>
void writeArray(std::ostream &out, const char *type, const char *name, const std::vector<Number> &values)
{
    out << "inline constexpr " << type << ' ' << name << "[] = {";
    for (size_t i = 0; i < values.size(); ++i)
        out << (i % 16 == 0 ? "\n" : "") << uint64_t(values[i]) << ',';
    out << "\n};\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: make_mandarin_table Unihan_Readings.txt Unihan_Variants.txt out.h\n";
        return 2;
    }
    // In the order first seen.
    std::map<char32_t, std::vector<std::string>> commonOf, rareOf;
    readFields(argv[1], [&](char32_t c, const std::string &field, const std::string &value) {
        const bool common = commonFields.count(field) != 0;
        if (!common && field != rareField)
            return;
        auto &known = (common ? commonOf : rareOf)[c];
        for (const std::string &reading : readingsIn(value))
            if (std::find(known.begin(), known.end(), reading) == known.end())
                known.push_back(reading);
    });
    // Each character's readings, the common ones first, and how many are common; a
    // character today's dictionaries leave out has only common readings.
    std::map<char32_t, std::vector<std::string>> readingsOf;
    std::map<char32_t, size_t> commonCountOf;
    for (const auto &[c, rare] : rareOf)
        if (!commonOf.count(c))
            commonOf[c] = rare;
    for (const auto &[c, common] : commonOf) {
        auto &readings = readingsOf[c] = common;
        commonCountOf[c] = common.size();
        if (const auto found = rareOf.find(c); found != rareOf.end())
            for (const std::string &reading : found->second)
                if (std::find(readings.begin(), readings.end(), reading) == readings.end())
                    readings.push_back(reading);
    }
    std::map<char32_t, char32_t> simplifiedOf;
    readFields(argv[2], [&](char32_t c, const std::string &field, const std::string &value) {
        if (field != "kSimplifiedVariant")
            return;
        const char32_t simplified = codePointOf(value.substr(0, value.find(' ')));
        if (simplified != c)
            simplifiedOf[c] = simplified;
    });

    std::vector<std::string> syllables;
    for (const auto &[c, readings] : readingsOf)
        syllables.insert(syllables.end(), readings.begin(), readings.end());
    std::sort(syllables.begin(), syllables.end());
    syllables.erase(std::unique(syllables.begin(), syllables.end()), syllables.end());
    const auto syllableId = [&](const std::string &s) {
        return uint16_t(std::lower_bound(syllables.begin(), syllables.end(), s) - syllables.begin());
    };

    std::vector<uint32_t> codePoints, readingStart{0};
    std::vector<uint16_t> readingSyllables;
    std::vector<uint8_t> commonCount;
    for (const auto &[c, readings] : readingsOf) {
        codePoints.push_back(c);
        for (const std::string &reading : readings)
            readingSyllables.push_back(syllableId(reading));
        readingStart.push_back(uint32_t(readingSyllables.size()));
        commonCount.push_back(uint8_t(commonCountOf[c]));
    }
    std::string syllableText;
    std::vector<uint16_t> syllableStart{0};
    for (const std::string &s : syllables) {
        syllableText += s;
        syllableStart.push_back(uint16_t(syllableText.size()));
    }
    std::vector<uint32_t> traditional, simplified;
    for (const auto &[from, to] : simplifiedOf) {
        traditional.push_back(from);
        simplified.push_back(to);
    }

    std::ofstream out(argv[3]);
    out << "// Generated from Unihan by make_mandarin_table; do not edit.\n#pragma once\n"
           "#include <cstdint>\nnamespace MandarinData {\n";
    out << "inline constexpr char syllableText[] = \"" << syllableText << "\";\n";
    writeArray(out, "uint16_t", "syllableStart", syllableStart);
    writeArray(out, "uint32_t", "codePoints", codePoints);
    writeArray(out, "uint32_t", "readingStart", readingStart);
    writeArray(out, "uint16_t", "readingSyllables", readingSyllables);
    writeArray(out, "uint8_t", "commonCount", commonCount);
    writeArray(out, "uint32_t", "traditional", traditional);
    writeArray(out, "uint32_t", "simplified", simplified);
    out << "} // namespace MandarinData\n";
    return out ? 0 : 1;
}
