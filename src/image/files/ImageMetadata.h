#pragma once

#include "image/files/ImageFiles.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a file says of its picture beside the pixels, read with Exiv2: the
// orientation, the EXIF, IPTC and XMP blocks and the colour profile. Kept with
// the edit image from its open to its save, so that the saved file carries
// them on. Copies are cheap and share the data, which never changes.
class CImageMetadata {
  public:
    CImageMetadata();
    ~CImageMetadata();
    CImageMetadata(const CImageMetadata&);
    CImageMetadata& operator=(const CImageMetadata&);

    // The EXIF orientation 1..8 (1 when the file gives none or another value).
    int Orientation() const;
    // The file's MIME type as Exiv2 tells it ("image/jpeg"), empty for a file
    // Exiv2 does not know.
    const std::string& Format() const;
    // EXIF, IPTC and XMP entries and a PNG's text chunks together; a TIFF's
    // tags of its own picture's layout (size, strips, samples) do not count.
    int TagCount() const;
    // The ICC profile of the decoded pixels: the file's own when it is an RGB
    // one, empty when the file has none (or one of CMYK or grey inks, whose
    // pixels are decoded into RGB). Empty stands for sRGB.
    const std::string& IccProfile() const;
    // The file's own profile, of whatever colours; empty when it has none.
    const std::string& FileProfile() const;
    // The blocks that could not be read and so are not carried ("EXIF", "IPTC",
    // "XMP", or "metadata" where the file's metadata as a whole failed), each once.
    const std::vector<std::string>& DamagedBlocks() const;

    // The colour profile alone, the EXIF, IPTC and XMP left out.
    CImageMetadata ProfileOnly() const;
    // Whether a save keeps the orientation as it is, for pixels saved in
    // their stored order (by default a save sets it to 1).
    void KeepOrientation(bool bKeep) { m_bKeepOrientation = bKeep; }
    bool KeepsOrientation() const { return m_bKeepOrientation; }

    struct CData;
    const CData* Data() const { return m_pData.get(); }

  private:
    friend CImageMetadata ReadImageMetadata(const std::string& path);
    std::shared_ptr<const CData> m_pData;
    bool m_bKeepOrientation = false;
};

// Reads the metadata of the file at path (UTF-8). Never fails: a file without
// metadata, or one Exiv2 cannot read, gives what could be read, with the
// damaged blocks named. Any thread may read; reads take turns.
CImageMetadata ReadImageMetadata(const std::string& path);

// The file's EXIF orientation, 1 when it has none.
int ReadOrientation(const std::string& path);

// Writes the carried metadata into a file just encoded (bytes of format
// mimeType, of a picture of width x height): EXIF, IPTC and XMP for JPEG, PNG
// and TIFF, a PNG's text chunks into a PNG, and the colour profile (JPEG APP2, PNG iCCP, TIFF tag 34675),
// with the orientation set to 1 (the pixels are upright), the pixel dimensions set to the saved size and the
// embedded thumbnail left out. Nothing when there is nothing to write or the format holds none; then the
// encoded bytes are saved as they are. A block that cannot be written is
// left out and named in leftOut ("EXIF", "IPTC", "XMP", "ICC", or "metadata" for all).
std::optional<std::string> EmbedMetadata(const char* data, size_t size, const std::string& mimeType,
                                         const CImageMetadata& metadata, int32_t width, int32_t height,
                                         std::vector<std::string>& leftOut);

// SaveToFile (ImageFiles.h) that also writes the metadata carried from the
// opened file (EmbedMetadata) into the file before it is put in place. BMP and
// GIF hold no profile: an image of another profile than sRGB is saved in them
// converted to sRGB. Blocks
// left out, at the open (CImageMetadata::DamagedBlocks) or now, are named in
// leftOut, each once; the save goes on without them.
ESaveError SaveToFile(const CImageBuffer& image, const std::string& path, const std::string& mimeType,
                      int quality, const CImageMetadata& metadata, std::vector<std::string>* leftOut);
