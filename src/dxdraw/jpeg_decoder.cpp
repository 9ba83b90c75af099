// JPEG through libjpeg (API 62), read from memory with our own source
// manager. setjmp and every library call live in DecodeJpegBlock, whose
// locals are all trivially destructible.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "dxdraw/decoders.hpp"
#include "platform/debug.hpp"

namespace {

// The library only knows pub, and the callbacks cast cinfo->src back to this struct, so pub must
// stay the first member. The input is borrowed and must outlive the decode.
struct JpegSource {
    jpeg_source_mgr pub;
    const uint8_t* data;
    size_t size;
    bool started;
};

// pub must stay first here too: JpegErrorExit casts cinfo->err back to reach jump.
struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Fed once the data is used up: an end-of-image marker.
const JOCTET EndOfImage[2] = {0xff, 0xd9};

void JpegNoop(j_decompress_ptr) noexcept {}

// The first call hands over the whole input in one piece. Later calls, or empty input, supply the
// end marker, so a truncated file ends instead of suspending the decoder.
boolean JpegMemFill(j_decompress_ptr cinfo) noexcept
{
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (!src->started && src->size > 0) {
        src->pub.next_input_byte = src->data;
        src->pub.bytes_in_buffer = src->size;
    } else {
        src->pub.next_input_byte = EndOfImage;
        src->pub.bytes_in_buffer = sizeof EndOfImage;
    }
    src->started = true;
    return TRUE;
}

// Skips across refills. With 40 bytes buffered and n = 100, 40 are dropped and the refill brings
// the two marker bytes; 60 is still more than 2, so the marker is reloaded and the skip ends.
void JpegMemSkip(j_decompress_ptr cinfo, long n) noexcept
{
    if (n <= 0)
        return;
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    while (static_cast<unsigned long>(n) > src->pub.bytes_in_buffer) {
        // Past the data only end markers are left; skipping stops there.
        if (src->pub.next_input_byte >= EndOfImage &&
            src->pub.next_input_byte <= EndOfImage + sizeof EndOfImage) {
            JpegMemFill(cinfo);
            return;
        }
        n -= static_cast<long>(src->pub.bytes_in_buffer);
        JpegMemFill(cinfo);
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= static_cast<size_t>(n);
}

// The library's messages go to the debug output, never to a box.
void JpegOutputMessage(j_common_ptr cinfo) noexcept
{
    // An exception must not unwind through the library's C frames, and leaving this noexcept
    // function would terminate the program.
    try {
        char text[JMSG_LENGTH_MAX + 2];
        (*cinfo->err->format_message)(cinfo, text);
        std::strcat(text, "\n");
        plat::DebugOutput(text);
    } catch (...) {
    }
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) noexcept
{
    (*cinfo->err->output_message)(cinfo);
    // The library requires error_exit not to return; this resumes at the setjmp in
    // DecodeJpegBlock.
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// The product is at most 65025, so it cannot overflow; the division truncates, 128 and 128 giving
// 64.
uint8_t Scale255(unsigned a, unsigned b) { return static_cast<uint8_t>(a * b / 255); }

// Returns a calloc'd header plus pixels that the caller must take over, or null; outSize is
// written only on success.
uint8_t* DecodeJpegBlock(const uint8_t* data, size_t size, size_t* outSize)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    JpegSource src;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&src, 0, sizeof src);
    // Volatile because it changes between setjmp and longjmp; otherwise its value in the error
    // branch would be indeterminate. Before the allocation it is null, which free accepts.
    uint8_t* volatile block = nullptr;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegOutputMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(block);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    src.pub.init_source = JpegNoop;
    src.pub.term_source = JpegNoop;
    src.pub.fill_input_buffer = JpegMemFill;
    src.pub.skip_input_data = JpegMemSkip;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.data = data;
    src.size = size;
    // Set after jpeg_create_decompress, which clears the struct. The zeroed bytes_in_buffer makes
    // the first read call JpegMemFill.
    cinfo.src = &src.pub;

    jpeg_read_header(&cinfo, TRUE);
    // The library does not convert CMYK or YCCK to RGB, so those come out as CMYK and are
    // converted below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_start_decompress(&cinfo);
    const unsigned width = cinfo.output_width;
    const unsigned height = cinfo.output_height;
    const int components = cinfo.output_components;
    if (!PictureSizeAllowed(width, height) || components != (cmyk ? 4 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // The row belongs to the image pool and is freed with cinfo on every exit.
    JSAMPARRAY scan = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, width * components, 1);
    // DIB rows are padded to four bytes: width 5 needs 15 bytes and takes 16.
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t{3};
    const size_t total = InfoHeaderBytes + rowBytes * height;
    block = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!block) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    uint8_t* const pixels = block + InfoHeaderBytes;
    const bool inverted = cinfo.saw_Adobe_marker != 0;
    while (cinfo.output_scanline < height) {
        const unsigned y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, scan, 1) != 1)
            break;
        // The DIB is stored bottom row first, so scanline 0 goes to the last row.
        uint8_t* row = pixels + size_t(height - 1 - y) * rowBytes;
        const JSAMPLE* in = scan[0];
        if (!cmyk) {
            std::memcpy(row, in, size_t(width) * 3);
            continue;
        }
        for (unsigned x = 0; x < width; ++x, in += 4, row += 3) {
            const unsigned c = in[0], m = in[1], ye = in[2], k = in[3];
            // Inverted samples already hold 255 minus the ink, so they multiply directly: ye = 200
            // with k = 128 gives blue 100.
            if (inverted) {
                row[0] = Scale255(ye, k);
                row[1] = Scale255(m, k);
                row[2] = Scale255(c, k);
            } else {
                row[0] = Scale255(255 - ye, 255 - k);
                row[1] = Scale255(255 - m, 255 - k);
                row[2] = Scale255(255 - c, 255 - k);
            }
        }
    }
    // Finishing with scanlines still unread would raise a library error and lose the picture;
    // destroying alone is enough then.
    if (cinfo.output_scanline >= height)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    BitmapInfoHeader h;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(height);
    h.biBitCount = 24;
    h.biSizeImage = static_cast<uint32_t>(rowBytes * height);
    uint8_t* result = block;
    WriteInfoHeader(result, h);
    *outSize = total;
    return result;
}

} // namespace

PackedDib DecodeJpegToDib(std::span<const uint8_t> data)
{
    if (data.empty())
        return {};
    size_t size = 0;
    uint8_t* block = DecodeJpegBlock(data.data(), data.size(), &size);
    return PackedDib::Adopt(block, size);
}
