// Metadata read from one file and written into another, through Exiv2.

#include "image/files/ImageMetadata.h"

#include "image/files/ColourProfile.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

struct CImageMetadata::CData {
    std::string strFormat;
    int nOrientation = 1;
    int nTags = 0;        // EXIF (less a TIFF's layout), IPTC and XMP entries, and PNG text chunks
    bool bBlocks = false; // EXIF (less a TIFF's layout), IPTC or XMP entries
    // A PNG's text chunks that Exiv2 does not read (a title, an author, a
    // comment), whole: length, type, data and checksum.
    std::vector<std::string> pngText;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::string strIcc;     // the profile of the decoded pixels: the file's RGB one
    std::string strFileIcc; // the file's own, of whatever colours
    std::vector<std::string> damaged;
};

namespace {

// Exiv2 keeps global state (its message handler, the XMP toolkit): every use
// takes turns.
std::mutex s_exiv2Lock;

// Exiv2 tells of a block it could not decode only by a warning; while a file
// is read the warnings are collected here instead of going to stderr.
std::vector<std::string>* s_pWarnings = nullptr;

void CollectWarning(int level, const char* message)
{
    if (s_pWarnings && level >= Exiv2::LogMsg::warn && message)
        s_pWarnings->push_back(message);
}

void PrepareExiv2()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(CollectWarning);
    });
}

// While it lives, Exiv2's warnings go to the list given (under the lock).
class CWarningsTo {
  public:
    explicit CWarningsTo(std::vector<std::string>& warnings) { s_pWarnings = &warnings; }
    ~CWarningsTo() { s_pWarnings = nullptr; }
    CWarningsTo(const CWarningsTo&) = delete;
    CWarningsTo& operator=(const CWarningsTo&) = delete;
};

bool Mentions(const std::string& text, const char* word)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower.find(word) != std::string::npos;
}

// The block a warning of Exiv2's speaks of.
std::string BlockOfWarning(const std::string& warning)
{
    if (Mentions(warning, "xmp"))
        return "XMP";
    if (Mentions(warning, "iptc") || Mentions(warning, "photoshop"))
        return "IPTC";
    if (Mentions(warning, "exif") || Mentions(warning, "ifd") || Mentions(warning, "tiff") ||
        Mentions(warning, "makernote") || Mentions(warning, "tag"))
        return "EXIF";
    return "metadata";
}

void NoteDamaged(CImageMetadata::CData& data, const std::string& block)
{
    if (std::find(data.damaged.begin(), data.damaged.end(), block) == data.damaged.end())
        data.damaged.push_back(block);
}

int OrientationOf(const Exiv2::ExifData& exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() < 1)
        return 1;
    const long value = it->toLong(0);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

// Tags of the first picture's own layout: the new file has its own.
const char* const kLayoutTags[] = {"Exif.Image.NewSubfileType",
                                   "Exif.Image.SubfileType",
                                   "Exif.Image.BitsPerSample",
                                   "Exif.Image.Compression",
                                   "Exif.Image.PhotometricInterpretation",
                                   "Exif.Image.FillOrder",
                                   "Exif.Image.StripOffsets",
                                   "Exif.Image.SamplesPerPixel",
                                   "Exif.Image.RowsPerStrip",
                                   "Exif.Image.StripByteCounts",
                                   "Exif.Image.PlanarConfiguration",
                                   "Exif.Image.Predictor",
                                   "Exif.Image.TileWidth",
                                   "Exif.Image.TileLength",
                                   "Exif.Image.TileOffsets",
                                   "Exif.Image.TileByteCounts",
                                   "Exif.Image.SubIFDs",
                                   "Exif.Image.ExtraSamples",
                                   "Exif.Image.SampleFormat",
                                   "Exif.Image.JPEGTables",
                                   "Exif.Image.InterColorProfile",
                                   "Exif.Image.JPEGInterchangeFormat",
                                   "Exif.Image.JPEGInterchangeFormatLength"};

bool IsLayoutTag(const std::string& key)
{
    if (key == "Exif.Image.ImageWidth" || key == "Exif.Image.ImageLength")
        return true;
    for (const char* layout : kLayoutTags)
        if (key == layout)
            return true;
    return false;
}

void ReadFrom(Exiv2::Image& image, CImageMetadata::CData& data)
{
    data.strFormat = image.mimeType();
    image.readMetadata();
    data.exif = image.exifData();
    data.iptc = image.iptcData();
    data.xmp = image.xmpData();
    if (image.iccProfileDefined()) {
        const Exiv2::DataBuf* icc = image.iccProfile();
        data.strFileIcc.assign(reinterpret_cast<const char*>(icc->pData_), static_cast<size_t>(icc->size_));
        // A CMYK or grey file is decoded into RGB numbers: its profile does not describe them.
        if (IsRgbProfile(data.strFileIcc))
            data.strIcc = data.strFileIcc;
    }
}

// A JPEG's segments up to its picture data, the segments of one block left
// out ("EXIF": APP1 Exif, "XMP": APP1 XMP, "IPTC": APP13 Photoshop), closed
// by an end marker: what Exiv2 reads of a JPEG. Empty for a file that is no
// JPEG or ends early.
std::string JpegHeaderWithout(const std::string& path, const std::string& block)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::string();
    std::string header;
    unsigned char marker[4];
    bool bComplete = false;
    if (std::fread(marker, 1, 2, file) == 2 && marker[0] == 0xFF && marker[1] == 0xD8) {
        header.assign("\xFF\xD8", 2);
        while (std::fread(marker, 1, 4, file) == 4 && marker[0] == 0xFF) {
            const size_t length = size_t(marker[2]) << 8 | marker[3];
            if (length < 2)
                break;
            std::string segment(length - 2, '\0');
            if (std::fread(segment.data(), 1, segment.size(), file) != segment.size())
                break;
            if (marker[1] == 0xDA) { // the picture starts: nothing more for Exiv2
                header.append(reinterpret_cast<const char*>(marker), 4).append(segment).append("\xFF\xD9", 2);
                bComplete = true;
                break;
            }
            const bool bExif = marker[1] == 0xE1 && segment.compare(0, 5, std::string("Exif\0", 5)) == 0;
            const bool bXmp =
                marker[1] == 0xE1 && segment.compare(0, 29, "http://ns.adobe.com/xap/1.0/") == 0;
            const bool bIptc = marker[1] == 0xED && segment.compare(0, 13, "Photoshop 3.0") == 0;
            if ((block == "EXIF" && bExif) || (block == "XMP" && bXmp) || (block == "IPTC" && bIptc))
                continue;
            header.append(reinterpret_cast<const char*>(marker), 4).append(segment);
        }
    }
    std::fclose(file);
    return bComplete ? header : std::string();
}

// After a JPEG's metadata failed as a whole: the blocks but the one that
// fails. False when no single block is to blame.
bool ReadJpegLeavingOut(const std::string& path, CImageMetadata::CData& data)
{
    for (const char* block : {"EXIF", "XMP", "IPTC"}) {
        const std::string header = JpegHeaderWithout(path, block);
        if (header.empty())
            return false;
        CImageMetadata::CData salvaged;
        try {
            auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(header.data()),
                                                   static_cast<long>(header.size()));
            if (!image.get())
                continue;
            ReadFrom(*image, salvaged);
        } catch (const std::exception&) {
            continue;
        }
        salvaged.damaged.push_back(block);
        data = std::move(salvaged);
        return true;
    }
    return false;
}

uint32_t ReadBigEndian(const std::string& bytes, size_t at);

// The text chunks of the PNG at path that Exiv2 leaves aside, each whole; at
// most kMaxPngText bytes of them. Nothing for a file that breaks off.
constexpr size_t kMaxPngText = size_t(16) << 20;

std::vector<std::string> ReadPngText(const std::string& path)
{
    std::vector<std::string> chunks;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return chunks;
    char signature[8];
    size_t total = 0;
    if (std::fread(signature, 1, 8, file) == 8 && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0) {
        std::string header(8, '\0');
        while (std::fread(header.data(), 1, 8, file) == 8) {
            const uint32_t length = ReadBigEndian(header, 0);
            const std::string type = header.substr(4, 4);
            if (type == "IEND" || length > 0x7FFFFFFFu)
                break;
            const bool bText = type == "tEXt" || type == "zTXt" || type == "iTXt";
            if (!bText || length > kMaxPngText - total) {
                if (std::fseek(file, long(length) + 4, SEEK_CUR) != 0)
                    break;
                continue;
            }
            std::string chunk = header;
            chunk.resize(size_t(length) + 12);
            if (std::fread(chunk.data() + 8, 1, size_t(length) + 4, file) != size_t(length) + 4)
                break;
            // Exiv2's own: EXIF, IPTC and XMP stored as text.
            const std::string keyword = chunk.substr(8, std::min<size_t>(length, 80));
            const std::string name = keyword.substr(0, keyword.find('\0'));
            if (name.rfind("Raw profile type ", 0) == 0 || name == "XML:com.adobe.xmp")
                continue;
            total += chunk.size();
            chunks.push_back(std::move(chunk));
        }
    }
    std::fclose(file);
    return chunks;
}

// Reads path into data; under the lock.
// Whether the file at path starts as a JPEG, a PNG or a TIFF does: the formats
// whose metadata is read. Exiv2's readers of the others (the ISO media boxes
// of HEIF and AVIF above all) can spin for minutes on a hostile file.
bool IsCarriedFormat(const std::string& path)
{
    unsigned char head[8] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) ||
           (got == 8 && std::memcmp(head, png, 8) == 0) ||
           (got >= 4 && std::memcmp(head, "II*\0", 4) == 0) || (got >= 4 && std::memcmp(head, "MM\0*", 4) == 0);
}

void ReadInto(const std::string& path, CImageMetadata::CData& data)
{
    if (!IsCarriedFormat(path))
        return;
    std::vector<std::string> warnings;
    CWarningsTo collect(warnings);
    try {
        if (Exiv2::ImageFactory::getType(path) == Exiv2::ImageType::none)
            return;
        auto image = Exiv2::ImageFactory::open(path, false);
        if (!image.get())
            return;
        ReadFrom(*image, data);
        for (const std::string& warning : warnings)
            NoteDamaged(data, BlockOfWarning(warning));
    } catch (const std::exception&) {
        // What was read before the failure is not trusted either.
        const std::string format = data.strFormat;
        data = CImageMetadata::CData();
        data.strFormat = format;
        if (format != "image/jpeg" || !ReadJpegLeavingOut(path, data))
            NoteDamaged(data, "metadata");
        data.strFormat = format;
    }
    data.nOrientation = OrientationOf(data.exif);
    data.nTags = static_cast<int>(data.iptc.count() + data.xmp.count());
    for (const Exiv2::Exifdatum& datum : data.exif)
        if (!IsLayoutTag(datum.key()))
            ++data.nTags;
    data.bBlocks = data.nTags > 0;
    if (data.strFormat == "image/png") {
        data.pngText = ReadPngText(path);
        data.nTags += static_cast<int>(data.pngText.size());
    }
}

const CImageMetadata::CData& EmptyData()
{
    static const CImageMetadata::CData s_empty;
    return s_empty;
}

void EraseKey(Exiv2::ExifData& exif, const char* key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    while (it != exif.end()) {
        exif.erase(it);
        it = exif.findKey(Exiv2::ExifKey(key));
    }
}

// Sets an existing entry to value; an absent one stays absent.
void UpdateExif(Exiv2::ExifData& exif, const char* key, uint32_t value, bool bShort)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end())
        return;
    if (bShort && value <= 0xFFFF)
        it->setValue(std::to_string(value));
    else
        *it = value;
}

void UpdateXmp(Exiv2::XmpData& xmp, const char* key, uint32_t value)
{
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it != xmp.end())
        it->setValue(std::to_string(value));
}

// The EXIF the saved picture gets: upright, its own size, no thumbnail, no
// other pictures' entries.
Exiv2::ExifData ExifForSave(const Exiv2::ExifData& carried, int32_t width, int32_t height, bool bTiff,
                            bool bKeepOrientation)
{
    Exiv2::ExifData exif;
    for (const Exiv2::Exifdatum& datum : carried) {
        const std::string group = datum.groupName();
        // Thumbnail is the embedded preview; SubImage and Image2.. are other pictures of a TIFF.
        if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 ||
            (group.rfind("Image", 0) == 0 && group != "Image"))
            continue;
        exif.add(datum);
    }
    for (const char* key : kLayoutTags)
        EraseKey(exif, key);
    if (bTiff) {
        EraseKey(exif, "Exif.Image.ImageWidth");
        EraseKey(exif, "Exif.Image.ImageLength");
    } else {
        UpdateExif(exif, "Exif.Image.ImageWidth", uint32_t(width), false);
        UpdateExif(exif, "Exif.Image.ImageLength", uint32_t(height), false);
    }
    if (!bKeepOrientation)
        UpdateExif(exif, "Exif.Image.Orientation", 1, true);
    UpdateExif(exif, "Exif.Photo.PixelXDimension", uint32_t(width), false);
    UpdateExif(exif, "Exif.Photo.PixelYDimension", uint32_t(height), false);
    return exif;
}

Exiv2::XmpData XmpForSave(const Exiv2::XmpData& carried, int32_t width, int32_t height, bool bKeepOrientation)
{
    Exiv2::XmpData xmp = carried;
    if (!bKeepOrientation)
        UpdateXmp(xmp, "Xmp.tiff.Orientation", 1);
    UpdateXmp(xmp, "Xmp.tiff.ImageWidth", uint32_t(width));
    UpdateXmp(xmp, "Xmp.tiff.ImageLength", uint32_t(height));
    UpdateXmp(xmp, "Xmp.exif.PixelXDimension", uint32_t(width));
    UpdateXmp(xmp, "Xmp.exif.PixelYDimension", uint32_t(height));
    return xmp;
}

uint32_t Crc32(const char* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t ReadBigEndian(const std::string& bytes, size_t at)
{
    return uint32_t(static_cast<unsigned char>(bytes[at])) << 24 |
           uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}

void AppendBigEndian(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Exiv2 writes a PNG's iCCP chunk with an empty name, which the PNG rules do
// not allow (libpng warns and some readers drop the profile): the chunk gets
// the name libpng gives it.
void NameIccChunk(std::string& png)
{
    static const char kName[] = "ICC profile";
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = ReadBigEndian(png, at);
        if (length > png.size() - at - 12)
            return;
        if (png.compare(at + 4, 4, "iCCP") == 0 && length > 0 && png[at + 8] == '\0') {
            std::string chunk;
            AppendBigEndian(chunk, length + uint32_t(sizeof kName - 1));
            chunk.append("iCCP").append(kName, sizeof kName - 1).append(png, at + 8, length);
            AppendBigEndian(chunk, Crc32(chunk.data() + 4, chunk.size() - 4));
            png.replace(at, size_t(length) + 12, chunk);
            return;
        }
        at += size_t(length) + 12;
    }
}

bool CanHoldMetadata(const std::string& mimeType)
{
    return mimeType == "image/jpeg" || mimeType == "image/png" || mimeType == "image/tiff";
}

std::optional<std::string> WriteBlocks(const char* data, size_t size, const Exiv2::ExifData* exif,
                                       const Exiv2::IptcData* iptc, const Exiv2::XmpData* xmp,
                                       const std::string* icc, bool bTiff)
{
    auto image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data), static_cast<long>(size));
    if (!image.get())
        return std::nullopt;
    image->readMetadata();
    if (exif) {
        if (bTiff) {
            // The file's own layout tags stay; the carried entries join them.
            Exiv2::ExifData merged = image->exifData();
            for (const Exiv2::Exifdatum& datum : *exif) {
                EraseKey(merged, datum.key().c_str());
                merged.add(datum);
            }
            image->setExifData(merged);
        } else {
            image->setExifData(*exif);
        }
    }
    if (iptc)
        image->setIptcData(*iptc);
    if (xmp)
        image->setXmpData(*xmp);
    if (icc) {
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc->data()),
                               static_cast<long>(icc->size()));
        image->setIccProfile(profile, false);
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    if (io.open() != 0)
        return std::nullopt;
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf bytes = io.read(static_cast<long>(io.size()));
    io.close();
    if (bytes.size_ <= 0)
        return std::nullopt;
    std::string file(reinterpret_cast<const char*>(bytes.pData_), static_cast<size_t>(bytes.size_));
    if (icc && image->mimeType() == "image/png")
        NameIccChunk(file);
    return file;
}

} // namespace

CImageMetadata::CImageMetadata() = default;
CImageMetadata::~CImageMetadata() = default;
CImageMetadata::CImageMetadata(const CImageMetadata&) = default;
CImageMetadata& CImageMetadata::operator=(const CImageMetadata&) = default;

int CImageMetadata::Orientation() const
{
    return m_pData ? m_pData->nOrientation : 1;
}

const std::string& CImageMetadata::Format() const
{
    return (m_pData ? *m_pData : EmptyData()).strFormat;
}

int CImageMetadata::TagCount() const
{
    return m_pData ? m_pData->nTags : 0;
}

const std::string& CImageMetadata::IccProfile() const
{
    return (m_pData ? *m_pData : EmptyData()).strIcc;
}

const std::string& CImageMetadata::FileProfile() const
{
    return (m_pData ? *m_pData : EmptyData()).strFileIcc;
}

const std::vector<std::string>& CImageMetadata::DamagedBlocks() const
{
    return (m_pData ? *m_pData : EmptyData()).damaged;
}

CImageMetadata CImageMetadata::ProfileOnly() const
{
    CImageMetadata profile;
    if (m_pData) {
        auto data = std::make_shared<CData>();
        data->strFormat = m_pData->strFormat;
        data->strIcc = m_pData->strIcc;
        profile.m_pData = std::move(data);
    }
    return profile;
}

CImageMetadata ReadImageMetadata(const std::string& path)
{
    auto data = std::make_shared<CImageMetadata::CData>();
    {
        std::lock_guard<std::mutex> lock(s_exiv2Lock);
        PrepareExiv2();
        ReadInto(path, *data);
    }
    CImageMetadata metadata;
    metadata.m_pData = std::move(data);
    return metadata;
}

int ReadOrientation(const std::string& path)
{
    return ReadImageMetadata(path).Orientation();
}

namespace {
std::optional<std::string> EmbedBlocks(const char* data, size_t size, const std::string& mimeType,
                                       const CImageMetadata::CData* carried, bool bKeep, int32_t width,
                                       int32_t height, std::vector<std::string>& leftOut);

// Puts whole chunks into a PNG before its first image data.
void InsertBeforeImageData(std::string& png, const std::vector<std::string>& chunks)
{
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = ReadBigEndian(png, at);
        if (length > png.size() - at - 12)
            return;
        if (png.compare(at + 4, 4, "IDAT") == 0 || png.compare(at + 4, 4, "IEND") == 0) {
            std::string all;
            for (const std::string& chunk : chunks)
                all += chunk;
            png.insert(at, all);
            return;
        }
        at += size_t(length) + 12;
    }
}
} // namespace

std::optional<std::string> EmbedMetadata(const char* data, size_t size, const std::string& mimeType,
                                         const CImageMetadata& metadata, int32_t width, int32_t height,
                                         std::vector<std::string>& leftOut)
{
    const CImageMetadata::CData* carried = metadata.Data();
    if (!carried || !CanHoldMetadata(mimeType))
        return std::nullopt;
    std::optional<std::string> file =
        EmbedBlocks(data, size, mimeType, carried, metadata.KeepsOrientation(), width, height, leftOut);
    if (mimeType != "image/png" || carried->pngText.empty())
        return file;
    if (!file)
        file.emplace(data, size);
    InsertBeforeImageData(*file, carried->pngText);
    return file;
}

namespace {

std::optional<std::string> EmbedBlocks(const char* data, size_t size, const std::string& mimeType,
                                       const CImageMetadata::CData* carried, bool bKeep, int32_t width,
                                       int32_t height, std::vector<std::string>& leftOut)
{
    if (!carried->bBlocks && carried->strIcc.empty())
        return std::nullopt;
    const bool bTiff = mimeType == "image/tiff";
    std::lock_guard<std::mutex> lock(s_exiv2Lock);
    PrepareExiv2();
    std::vector<std::string> exiv2Warnings;
    CWarningsTo collect(exiv2Warnings);
    try {
        const Exiv2::ExifData exif = ExifForSave(carried->exif, width, height, bTiff, bKeep);
        const Exiv2::XmpData xmp = XmpForSave(carried->xmp, width, height, bKeep);
        const Exiv2::ExifData* pExif = exif.empty() ? nullptr : &exif;
        const Exiv2::IptcData* pIptc = carried->iptc.empty() ? nullptr : &carried->iptc;
        const Exiv2::XmpData* pXmp = xmp.empty() ? nullptr : &xmp;
        const std::string* pIcc = carried->strIcc.empty() ? nullptr : &carried->strIcc;
        try {
            return WriteBlocks(data, size, pExif, pIptc, pXmp, pIcc, bTiff);
        } catch (const std::exception&) {
        }
        // One of the blocks cannot be written: each on its own finds which.
        std::optional<std::string> result(std::string(data, size));
        const struct {
            const char* pszName;
            const Exiv2::ExifData* pExif;
            const Exiv2::IptcData* pIptc;
            const Exiv2::XmpData* pXmp;
            const std::string* pIcc;
        } blocks[] = {{"EXIF", pExif, nullptr, nullptr, nullptr},
                      {"IPTC", nullptr, pIptc, nullptr, nullptr},
                      {"XMP", nullptr, nullptr, pXmp, nullptr},
                      {"ICC", nullptr, nullptr, nullptr, pIcc}};
        bool bAny = false;
        for (const auto& block : blocks) {
            if (!block.pExif && !block.pIptc && !block.pXmp && !block.pIcc)
                continue;
            try {
                if (std::optional<std::string> next =
                        WriteBlocks(result->data(), result->size(), block.pExif, block.pIptc, block.pXmp,
                                    block.pIcc, bTiff)) {
                    result = std::move(next);
                    bAny = true;
                    continue;
                }
            } catch (const std::exception&) {
            }
            leftOut.push_back(block.pszName);
        }
        return bAny ? result : std::nullopt;
    } catch (const std::exception&) {
        leftOut.push_back("metadata");
        return std::nullopt;
    }
}

} // namespace
