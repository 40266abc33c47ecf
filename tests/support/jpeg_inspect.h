#pragma once

// Reads the marker structure of a JPEG file for tests: frame, tables and header segments.

#include <QByteArray>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace quilra::test {

struct JpegStructure {
    struct Component {
        int id = 0;
        int h = 0;
        int v = 0;
        int table = 0;
    };
    struct Segment {
        int marker = 0;
        QByteArray payload; // without the length field
    };
    int frameMarker = 0; // 0xC0 for baseline
    int precision = 0;
    int width = 0;
    int height = 0;
    std::vector<Component> components;
    std::map<int, std::array<int, 64>> quantTables; // by table id, natural (row-major) order
    std::map<int, std::array<int, 16>> huffmanBits;   // by class × 16 + id
    std::vector<Segment> segments;                    // every segment before the scan, in order
};

// Throws std::runtime_error for a buffer that is not a well-formed JPEG up to its scan.
JpegStructure inspectJpeg(const QByteArray& jpeg);

// The Annex K luminance (chroma false) or chrominance table scaled for `quality` by the IJG
// rule and limited to 1..255, in natural order.
std::array<int, 64> ijgQuantTable(int quality, bool chroma);

// The code length counts of the standard Huffman tables: DC/AC luminance and chrominance.
std::array<int, 16> standardHuffmanBits(bool ac, bool chroma);

// Empty when `jpeg` has the encoding of the app's JPEGs at `quality`: baseline, 8 bits,
// Y/Cb/Cr all sampled 1×1, the IJG-scaled standard tables, the standard Huffman tables and
// one JFIF 1.1 header without density units or thumbnail as its only metadata; otherwise a
// description of the first difference.
std::string encodingMismatch(const QByteArray& jpeg, int quality);

} // namespace quilra::test
