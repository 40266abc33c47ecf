#include "platform/codec/png_decode.h"

#include "platform/codec/codec_error.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/orientation.h"
#include "platform/codec/resize.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quilra {

namespace {

std::string tooLarge(long long width, long long height)
{
    return "Image too large to open (" + std::to_string(width) + " × " + std::to_string(height) + " pixels)";
}

std::uint32_t bigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | u[3];
}

// A chunk's declared length is what a reader allocates for it, so a few hundred bytes can
// claim gigabytes of text: a chunk that does not fit in the file is refused first. True when
// the end chunk is there.
bool checkChunks(const QByteArray& bytes)
{
    qsizetype at = 8;
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = bigEndian32(bytes.constData() + at);
        if (length > std::uint64_t(bytes.size() - at - 12))
            throw CodecError("Damaged PNG image: a chunk is larger than the file");
        if (std::memcmp(bytes.constData() + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + qsizetype(length);
    }
    return false;
}

// What may still follow the last row in the image data of a sound file: the end of the
// deflate stream and its checksum, and an empty block or two from encoders that flush.
constexpr std::size_t streamTailBytes = 64;

// More than `limit` bytes of image data (IDAT contents) lie at or after `from`.
bool imageDataBeyond(const png_byte* data, std::size_t size, std::size_t from, std::size_t limit)
{
    std::size_t found = 0;
    for (std::size_t at = 8; size - at >= 12;) {
        const std::uint32_t length = bigEndian32(reinterpret_cast<const char*>(data + at));
        const std::size_t end = at + 8 + length;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0 || end > size)
            break;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0 && end > from) {
            found += end - std::max(from, at + 8);
            if (found > limit)
                return true;
        }
        at = end + 4;
    }
    return false;
}

std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    const std::uint8_t bytes[4] = {r, g, b, a};
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// 16 bits to 8, rounded to nearest.
std::uint8_t narrow(const png_byte* bigEndian)
{
    const std::uint32_t v = (std::uint32_t(bigEndian[0]) << 8) | bigEndian[1];
    return std::uint8_t((v + 128) / 257);
}

// What one stored row holds once libpng's transforms have run.
enum class RowKind {
    rgba8,   // R, G, B, A bytes: the final form
    indexed, // one byte a pixel, looked up in a 256-entry table (palette and grey up to 8 bits)
    rgba16,  // R, G, B, A as big-endian 16-bit samples
};

struct Source {
    const png_byte* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    bool readingEnd = false;
    // libpng inflates what is left of the image data, to its very end, within the call that
    // reads the last row, once that row is in place: reads it asks for then are the stream's
    // tail, or data past the rows, which is never inflated. The call returns to `lastRow`.
    bool interlaced = false;
    std::uint32_t height = 0;
    std::jmp_buf* lastRow = nullptr;
    bool tailChecked = false;
    bool stopped = false;  // after the last row
    bool pastRows = false; // the image data goes on past the last row
};

// Where stored pixel (x, y) lands in the upright image, as a pixel offset:
// origin + x·stepX + y·stepY.
struct Placement {
    std::ptrdiff_t origin = 0;
    std::ptrdiff_t stepX = 1;
    std::ptrdiff_t stepY = 0;
    bool transposes() const { return stepX != 1 && stepX != -1; }
};

Placement placementFor(int orientation, std::ptrdiff_t uprightWidth, std::ptrdiff_t uprightHeight)
{
    const std::ptrdiff_t w = uprightWidth, lastRow = (uprightHeight - 1) * w, lastCol = w - 1;
    switch (orientation) {
    case 2: return {lastCol, -1, w};
    case 3: return {lastRow + lastCol, -1, -w};
    case 4: return {lastRow, 1, -w};
    case 5: return {0, w, 1};
    case 6: return {lastCol, w, -1};
    case 7: return {lastRow + lastCol, -w, -1};
    case 8: return {lastRow, -w, 1};
    default: return {0, 1, w};
    }
}

struct Job {
    Source source;
    int orientation = 1;
    int maxEdge = 0;
    std::optional<LinearResize> reduce; // set when the rows are reduced as they come
    PixelImage image;
    bool hasEnd = false;
    bool failed = false;
    bool overBudget = false;
    bool outOfMemory = false;
    std::string message;
    long long width = 0;
    long long height = 0;
    RowKind kind = RowKind::rgba8;
    std::uint32_t table[256] = {};
    std::vector<std::uint32_t> raw;    // one row from libpng (four-byte aligned)
    std::vector<std::uint32_t> pixels; // that row as RGBA pixels, where it needs converting
    std::vector<std::uint32_t> strip;  // rows waiting to be written across the columns
};

void onError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<Job*>(png_get_error_ptr(png));
    job->message = message ? message : "unknown error";
    png_longjmp(png, 1);
}

// What libpng warns of when the image data goes on past the last row, where it ran into it.
void onWarning(png_structp png, png_const_charp message)
{
    if (!message)
        return;
    for (const char* pastRows : {"Too much image data", "Extra compressed data", "Too many IDATs"}) {
        if (std::strstr(message, pastRows))
            static_cast<Job*>(png_get_error_ptr(png))->source.pastRows = true;
    }
}

// Within the call that reads the last row, once libpng has every row.
bool allRowsRead(png_structp png, const Source& source)
{
    return source.lastRow
        && (source.interlaced ? png_get_current_pass_number(png) >= 7 : png_get_current_row_number(png) >= source.height);
}

void readBytes(png_structp png, png_bytep out, std::size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (!source->tailChecked && allRowsRead(png, *source)) {
        source->tailChecked = true;
        if (imageDataBeyond(source->data, source->size, source->pos, streamTailBytes)) {
            source->pastRows = source->stopped = true;
            std::longjmp(*source->lastRow, 1);
        }
    }
    const std::size_t left = source->size - source->pos;
    if (length > left) {
        // Files that lack only the checksum of their end chunk open elsewhere too.
        if (source->readingEnd && length == 4) {
            const png_byte endCrc[4] = {0xAE, 0x42, 0x60, 0x82};
            std::memcpy(out, endCrc, 4);
            source->pos = source->size;
            return;
        }
        png_error(png, "the file ends early");
    }
    std::memcpy(out, source->data + source->pos, length);
    source->pos += length;
}

// The colours Qt gives grey images of up to 8 bits: a grey ramp whose transparent level
// (tRNS) is transparent black, except in 1-bit images, which keep the level's colour.
void buildGreyTable(Job* job, int depth, png_structp png, png_infop info)
{
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p transparent = nullptr;
    const bool hasTransparent = png_get_tRNS(png, info, &alphas, &count, &transparent) && transparent;
    const int levels = 1 << depth;
    for (int i = 0; i < 256; ++i) {
        const auto c = std::uint8_t(i < levels ? i * 255 / (levels - 1) : 0);
        job->table[i] = rgba(c, c, c, i < levels ? 255 : 0);
    }
    if (!hasTransparent || transparent->gray >= levels)
        return;
    const int g = transparent->gray;
    if (depth == 1)
        job->table[g] = rgba(g ? 255 : 0, g ? 255 : 0, g ? 255 : 0, 0);
    else
        job->table[g] = rgba(0, 0, 0, 0);
}

// The palette with its tRNS alphas. An index past the palette reads as entry 0, as Qt
// reads it; in 1-bit images 0 and 1 read as black and white unless the palette says.
void buildPaletteTable(Job* job, int depth, png_structp png, png_infop info)
{
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p unused = nullptr;
    if (!png_get_tRNS(png, info, &alphas, &alphaCount, &unused) || !alphas)
        alphaCount = 0;
    const int capacity = depth == 1 ? 2 : 256;
    entries = std::min(entries, capacity);
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t a = i < alphaCount ? alphas[i] : 255;
        job->table[i] = rgba(palette[i].red, palette[i].green, palette[i].blue, a);
    }
    const std::uint32_t beyond = entries > 0 ? job->table[0] : rgba(0, 0, 0, 255);
    for (int i = entries; i < 256; ++i)
        job->table[i] = depth == 1 && i < 2 ? rgba(std::uint8_t(i * 255), std::uint8_t(i * 255), std::uint8_t(i * 255), 255) : beyond;
}

// Sets libpng's transforms for the file's colour type and returns the bytes a row takes.
std::size_t chooseTransforms(Job* job, png_structp png, png_infop info, int depth, int colourType)
{
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && depth <= 8)) {
        job->kind = RowKind::indexed;
        if (depth < 8)
            png_set_packing(png);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            buildPaletteTable(job, depth, png, info);
        else
            buildGreyTable(job, depth, png, info);
        return std::size_t(job->width);
    }
    if (hasTrns)
        png_set_tRNS_to_alpha(png);
    if (!(colourType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (depth == 16) {
        job->kind = RowKind::rgba16;
        if (!hasAlpha && !hasTrns)
            png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
        return std::size_t(job->width) * 8;
    }
    job->kind = RowKind::rgba8;
    if (!hasAlpha && !hasTrns)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    return std::size_t(job->width) * 4;
}

// The memory the decode may hold. The result takes 4 bytes a pixel and libpng a few rows;
// 16-bit files also count the 16-bit copy other PNG readers hold (2 bytes a pixel for plain
// grey, 8 otherwise), so that the same files are refused whichever reader is in use.
long long budgetedBytes(long long pixels, int depth, int colourType, bool hasTrns)
{
    long long wide = 0;
    if (depth == 16)
        wide = colourType == PNG_COLOR_TYPE_GRAY && !hasTrns ? 2 : 8;
    return pixels * (4 + wide);
}

// The row in libpng's buffer as RGBA pixels: the buffer itself for rgba8 rows.
const std::uint32_t* convertRow(Job* job)
{
    const int width = int(job->width);
    const auto* raw = reinterpret_cast<const png_byte*>(job->raw.data());
    switch (job->kind) {
    case RowKind::rgba8:
        return job->raw.data();
    case RowKind::indexed:
        for (int x = 0; x < width; ++x)
            job->pixels[std::size_t(x)] = job->table[raw[x]];
        break;
    case RowKind::rgba16:
        for (int x = 0; x < width; ++x) {
            const png_byte* p = raw + std::ptrdiff_t(x) * 8;
            job->pixels[std::size_t(x)] = rgba(narrow(p), narrow(p + 2), narrow(p + 4), narrow(p + 6));
        }
        break;
    }
    return job->pixels.data();
}

// One stored row into `row`. The last one returns here even when libpng is stopped after
// it (see Source), with the row in place.
void readRow(Job* job, png_structp png, png_bytep row, bool last)
{
    std::jmp_buf afterLastRow;
    if (last) {
        job->source.lastRow = &afterLastRow;
        if (setjmp(afterLastRow) != 0) {
            job->source.lastRow = nullptr;
            return;
        }
    }
    png_read_row(png, row, nullptr);
    job->source.lastRow = nullptr;
}

// Rows of an interlaced file arrive seven times, each pass filling some of their pixels.
void readInterlaced(Job* job, png_structp png, const Placement& at, std::uint32_t* out)
{
    const int width = int(job->width), height = int(job->height);
    for (int pass = 0; pass < 7; ++pass) {
        const int firstColumn = PNG_PASS_START_COL(pass);
        const int columnStep = 1 << PNG_PASS_COL_SHIFT(pass);
        for (int y = 0; y < height; ++y) {
            readRow(job, png, reinterpret_cast<png_bytep>(job->raw.data()), pass == 6 && y == height - 1);
            if (!PNG_ROW_IN_INTERLACE_PASS(y, pass))
                continue;
            const std::uint32_t* row = convertRow(job);
            std::uint32_t* line = out + at.origin + std::ptrdiff_t(y) * at.stepY;
            for (int x = firstColumn; x < width; x += columnStep)
                line[std::ptrdiff_t(x) * at.stepX] = row[x];
        }
    }
}

// Stored rows become upright rows (orientations 1 to 4): each is read into its place, then
// mirrored there if the orientation asks.
void readRows(Job* job, png_structp png, const Placement& at, std::uint32_t* out)
{
    const int width = int(job->width), height = int(job->height);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* line = out + at.origin + std::ptrdiff_t(y) * at.stepY;
        if (at.stepX < 0)
            line -= width - 1;
        if (job->kind == RowKind::rgba8) {
            readRow(job, png, reinterpret_cast<png_bytep>(line), y == height - 1);
        } else {
            readRow(job, png, reinterpret_cast<png_bytep>(job->raw.data()), y == height - 1);
            std::memcpy(line, convertRow(job), std::size_t(width) * 4);
        }
        if (at.stepX < 0)
            std::reverse(line, line + width);
    }
}

// Stored rows become upright columns (orientations 5 to 8): a strip of rows is gathered,
// then written column by column, each a run of adjacent pixels in the result.
void readRowsAcross(Job* job, png_structp png, const Placement& at, std::uint32_t* out)
{
    constexpr int stripRows = 32;
    const int width = int(job->width), height = int(job->height);
    for (int y0 = 0; y0 < height; y0 += stripRows) {
        const int rows = std::min(stripRows, height - y0);
        for (int k = 0; k < rows; ++k) {
            readRow(job, png, reinterpret_cast<png_bytep>(job->raw.data()), y0 + k == height - 1);
            std::memcpy(job->strip.data() + std::ptrdiff_t(k) * width, convertRow(job), std::size_t(width) * 4);
        }
        for (int x = 0; x < width; ++x) {
            std::uint32_t* run = out + at.origin + std::ptrdiff_t(x) * at.stepX + std::ptrdiff_t(y0) * at.stepY;
            const std::uint32_t* column = job->strip.data() + x;
            for (int k = 0; k < rows; ++k)
                run[std::ptrdiff_t(k) * at.stepY] = column[std::ptrdiff_t(k) * width];
        }
    }
}

// Stored rows of an upright file become rows of the reduced image as soon as the two rows
// each one reads are in: stored row y sits in slot y % 2. Every row is read, so that damage
// anywhere fails the decode as it would a whole one.
void readRowsReduced(Job* job, png_structp png)
{
    const int width = int(job->width), height = int(job->height);
    const LinearResize& resize = *job->reduce;
    const auto slot = [&](int y) { return job->strip.data() + std::ptrdiff_t(y % 2) * width; };
    int next = 0;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* line = slot(y);
        if (job->kind == RowKind::rgba8) {
            readRow(job, png, reinterpret_cast<png_bytep>(line), y == height - 1);
        } else {
            readRow(job, png, reinterpret_cast<png_bytep>(job->raw.data()), y == height - 1);
            std::memcpy(line, convertRow(job), std::size_t(width) * 4);
        }
        for (; next < resize.height(); ++next) {
            const auto [top, bottom] = resize.sourceRowsOf(next);
            if (bottom > y)
                break;
            resize.row(reinterpret_cast<const std::uint8_t*>(slot(top)),
                       reinterpret_cast<const std::uint8_t*>(slot(bottom)), next, job->image.row(next));
        }
    }
}

bool allocateBuffers(Job* job, std::size_t rowBytes, const Placement& at)
{
    try {
        const bool swap = orientationSwapsAxes(job->orientation);
        if (job->reduce)
            job->image = PixelImage::uninitialized(job->reduce->width(), job->reduce->height());
        else
            job->image = PixelImage::uninitialized(int(swap ? job->height : job->width), int(swap ? job->width : job->height));
        job->raw.resize((rowBytes + 3) / 4);
        if (job->kind != RowKind::rgba8)
            job->pixels.resize(std::size_t(job->width));
        if (job->reduce)
            job->strip.resize(std::size_t(job->width) * 2);
        else if (at.transposes())
            job->strip.resize(std::size_t(job->width) * 32);
        return true;
    } catch (const std::exception&) {
        job->image = PixelImage();
        return false;
    }
}

// libpng reports errors by longjmp: nothing here owns memory across its calls, the job does.
void runDecode(Job* job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job->failed = job->outOfMemory = true;
        return;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        job->failed = true;
        return;
    }
    png_set_read_fn(png, &job->source, readBytes);
    // No chunk may claim more than the file holds; text, profiles and the other ancillary
    // chunks are skipped unread (the EXIF orientation is read from the bytes beforehand).
    png_set_chunk_malloc_max(png, job->source.size);
    png_set_chunk_cache_max(png, 1000);
    png_set_user_limits(png, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // Some encoders declare a smaller deflate window than they use.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    job->width = width;
    job->height = height;
    job->source.interlaced = interlace != PNG_INTERLACE_NONE;
    job->source.height = height;
    const long long pixels = job->width * job->height;
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (pixels > decodePixelBudget || budgetedBytes(pixels, depth, colourType, hasTrns) > decodeByteBudget) {
        png_destroy_read_struct(&png, &info, nullptr);
        job->failed = job->overBudget = true;
        return;
    }
    const std::size_t rowBytes = chooseTransforms(job, png, info, depth, colourType);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != rowBytes)
        png_error(png, "unexpected row layout");

    const bool swap = orientationSwapsAxes(job->orientation);
    const Placement at = placementFor(job->orientation, swap ? job->height : job->width, swap ? job->width : job->height);
    const QSize stored(int(job->width), int(job->height));
    const QSize reduced = reducedSize(stored, job->maxEdge);
    if (passes == 1 && job->orientation == 1 && reduced != stored)
        job->reduce.emplace(stored.width(), stored.height(), reduced.width(), reduced.height());
    if (!allocateBuffers(job, rowBytes, at)) {
        png_destroy_read_struct(&png, &info, nullptr);
        job->failed = job->outOfMemory = true;
        return;
    }
    auto* out = reinterpret_cast<std::uint32_t*>(job->image.data());
    if (job->reduce)
        readRowsReduced(job, png);
    else if (passes > 1)
        readInterlaced(job, png, at, out);
    else if (at.transposes())
        readRowsAcross(job, png, at, out);
    else
        readRows(job, png, at, out);
    // The chunks after the image data hold nothing the picture needs, but a file without its
    // end is refused, as other readers refuse it.
    if (!job->source.stopped) {
        job->source.readingEnd = true;
        png_read_end(png, nullptr);
    } else if (!job->hasEnd) {
        png_error(png, "the file ends early");
    }
    png_destroy_read_struct(&png, &info, nullptr);
}

} // namespace

PixelImage decodePng(const QByteArray& bytes, int orientation, int maxEdge, QSize* uprightSize, PngDataPastRows pastRows)
{
    Job job;
    job.hasEnd = checkChunks(bytes);
    job.source.data = reinterpret_cast<const png_byte*>(bytes.constData());
    job.source.size = std::size_t(bytes.size());
    job.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    job.maxEdge = maxEdge;
    runDecode(&job);
    if (uprightSize)
        *uprightSize = orientationSwapsAxes(job.orientation) ? QSize(int(job.height), int(job.width))
                                                             : QSize(int(job.width), int(job.height));
    if (job.overBudget)
        throw CodecError(tooLarge(job.width, job.height));
    if (job.outOfMemory)
        throw CodecError("Not enough memory to open the image (" + std::to_string(job.width) + " × " +
                         std::to_string(job.height) + " pixels)");
    if (job.failed)
        throw CodecError("Damaged PNG image: " + job.message);
    if (job.source.pastRows && pastRows == PngDataPastRows::refused)
        throw CodecError("Damaged PNG image: the image data goes on past the last row");
    return std::move(job.image);
}

} // namespace quilra
