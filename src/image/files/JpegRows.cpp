#include "image/files/JpegRows.h"

#include "image/files/ImageConversion.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // the JPEG library's header needs it first

#include <jerror.h>
#include <jpeglib.h>

// The library reports a broken stream by calling its error handler, which
// must not return: ours jumps back to the call into the library. Only the
// library's own (C) frames lie between, and the functions that set the jump
// keep no object that would need its destructor on the way back.

namespace {

// Bytes read from the device at a time.
constexpr size_t kInputBytes = size_t(64) << 10;
// Rows asked of the library at a time.
constexpr JDIMENSION kRowsPerCall = 16;

struct CErrorJump : jpeg_error_mgr {
    std::jmp_buf jump;
    int32_t nRowsBeforeDamage = -1; // none yet
};

void JumpBack(j_common_ptr info)
{
    std::longjmp(static_cast<CErrorJump*>(info->err)->jump, 1);
}

// Messages are not shown.
void IgnoreMessage(j_common_ptr) {}

// A warning of data lost (the stream cut short or corrupt, which the library
// decodes past) notes how many rows came whole before it: the rows of the
// whole iMCU rows the first scan had read (later scans only refine them).
void NoteDamage(j_common_ptr info, int level)
{
    if (level != -1)
        return;
    auto* errors = static_cast<CErrorJump*>(info->err);
    switch (errors->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
    case JWRN_JFIF_MAJOR:
    case JWRN_TOO_MUCH_DATA:
    case JWRN_EXTRANEOUS_DATA:
        return; // nothing of the picture lost
    default:
        break;
    }
    if (errors->nRowsBeforeDamage >= 0 || info->is_decompressor == FALSE)
        return;
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    const int64_t height = d->output_height > 0 ? d->output_height : d->image_height;
    const int64_t rowsPerIMcu = int64_t(d->max_v_samp_factor) * DCTSIZE;
    const int64_t whole = d->input_scan_number <= 1
                              ? std::min<int64_t>(height, int64_t(d->input_iMCU_row) * rowsPerIMcu)
                              : height;
    errors->nRowsBeforeDamage = static_cast<int32_t>(std::max<int64_t>(whole, 0));
}

struct CDeviceSource : jpeg_source_mgr {
    QIODevice* pDevice = nullptr;
    JOCTET buffer[kInputBytes];
};

void InitSource(j_decompress_ptr) {}

// At the end of the data (or a failed read) an end-of-picture marker, as the
// library advises: a cut file gives the rows it has and the rest as the
// library fills them.
boolean FillInput(j_decompress_ptr info)
{
    auto* pSource = static_cast<CDeviceSource*>(info->src);
    const qint64 nRead =
        pSource->pDevice->read(reinterpret_cast<char*>(pSource->buffer), qint64(kInputBytes));
    pSource->next_input_byte = pSource->buffer;
    if (nRead <= 0) {
        pSource->buffer[0] = JOCTET(0xFF);
        pSource->buffer[1] = JOCTET(JPEG_EOI);
        pSource->bytes_in_buffer = 2;
    } else {
        pSource->bytes_in_buffer = size_t(nRead);
    }
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    auto* pSource = static_cast<CDeviceSource*>(info->src);
    if (count <= 0)
        return;
    size_t remaining = size_t(count);
    while (remaining > pSource->bytes_in_buffer) {
        remaining -= pSource->bytes_in_buffer;
        FillInput(info);
    }
    pSource->next_input_byte += remaining;
    pSource->bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

// CMYK samples as the library gives them (inverted, as Adobe's files store
// them) into ours in place, as Qt's reader makes them: each colour times the
// fourth sample, divided by 255 and truncated.
void CmykToOurs(uint8_t* p, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, p += 4) {
        const uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
        p[0] = uint8_t(k * y / 255);
        p[1] = uint8_t(k * m / 255);
        p[2] = uint8_t(k * c / 255);
        p[3] = 0;
    }
}

} // namespace

struct CJpegRowReader::CState {
    jpeg_decompress_struct info{};
    CErrorJump errors{};
    CDeviceSource source;
    bool bCreated = false;
    bool bSized = false;  // a header this reader takes has been read
    bool bHeader = false; // and its picture not decoded yet
    bool bCmyk = false;   // CMYK or YCCK, given as CMYK
};

CJpegRowReader::CJpegRowReader(QIODevice& device) : m_pState(std::make_unique<CState>())
{
    CState& s = *m_pState;
    s.info.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = JumpBack;
    s.errors.output_message = IgnoreMessage;
    s.errors.emit_message = NoteDamage;
    s.source.pDevice = &device;
    s.source.init_source = InitSource;
    s.source.fill_input_buffer = FillInput;
    s.source.skip_input_data = SkipInput;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = TermSource;
    s.source.next_input_byte = s.source.buffer;
    s.source.bytes_in_buffer = 0;
    if (setjmp(s.errors.jump))
        return; // no memory for the library's own state
    jpeg_create_decompress(&s.info);
    s.info.src = &s.source;
    s.bCreated = true;
}

CJpegRowReader::~CJpegRowReader()
{
    if (m_pState->bCreated)
        jpeg_destroy_decompress(&m_pState->info);
}

bool CJpegRowReader::ReadHeader()
{
    CState& s = *m_pState;
    if (!s.bCreated || s.bSized)
        return false;
    if (setjmp(s.errors.jump))
        return false;
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK)
        return false;
    const bool colour = s.info.num_components == 3 &&
                        (s.info.jpeg_color_space == JCS_YCbCr || s.info.jpeg_color_space == JCS_RGB);
    const bool grey = s.info.num_components == 1 && s.info.jpeg_color_space == JCS_GRAYSCALE;
    s.bCmyk = s.info.num_components == 4 &&
              (s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK);
    if (!colour && !grey && !s.bCmyk)
        return false;
    s.info.out_color_space = s.bCmyk ? JCS_CMYK : JCS_EXT_BGRX;
    // What Qt's reader asks at its default quality (the library's defaults):
    // the exact integer transform and smooth upsampling, at full size.
    s.info.dct_method = JDCT_ISLOW;
    s.info.do_fancy_upsampling = TRUE;
    s.info.scale_num = 1;
    s.info.scale_denom = 1;
    jpeg_calc_output_dimensions(&s.info);
    if (s.info.output_components != 4 || s.info.output_width == 0 || s.info.output_height == 0 ||
        s.info.output_width > JDIMENSION(INT32_MAX / 4) || s.info.output_height > JDIMENSION(INT32_MAX))
        return false;
    s.bSized = true;
    s.bHeader = true;
    return true;
}

int32_t CJpegRowReader::Width() const
{
    return m_pState->bSized ? static_cast<int32_t>(m_pState->info.output_width) : 0;
}

int32_t CJpegRowReader::RowsBeforeDamage() const
{
    return m_pState->errors.nRowsBeforeDamage;
}

int32_t CJpegRowReader::Height() const
{
    return m_pState->bSized ? static_cast<int32_t>(m_pState->info.output_height) : 0;
}

bool CJpegRowReader::Decode(const std::function<uint8_t*(int32_t y)>& rowAt)
{
    CState& s = *m_pState;
    if (!s.bHeader)
        return false;
    s.bHeader = false; // one decode per header
    if (setjmp(s.errors.jump))
        return false;
    jpeg_start_decompress(&s.info);
    const auto width = static_cast<int32_t>(s.info.output_width);
    JSAMPROW rows[kRowsPerCall];
    while (s.info.output_scanline < s.info.output_height) {
        const JDIMENSION first = s.info.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, s.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = rowAt(static_cast<int32_t>(first + i));
        const JDIMENSION done = jpeg_read_scanlines(&s.info, rows, count);
        // The library writes 0xFF as the fourth byte; ours is zero.
        for (JDIMENSION i = 0; i < done; ++i) {
            if (s.bCmyk)
                CmykToOurs(rows[i], width);
            else
                CopyOpaquePixels(rows[i], rows[i], width);
        }
        if (done == 0)
            return false; // our source never suspends: nothing more will come
    }
    // Reading to the end of the picture can still find the stream broken.
    jpeg_finish_decompress(&s.info);
    return true;
}
