/*
 * Wraps one LibRaw decoder per opened camera file and gives its embedded thumbnail, a demosaiced
 * render or its parsed metadata. open applies the raw memory limit and a silent data-error handler
 * before LibRaw reads the file. thumbnail and render each produce 8-bit QImages scaled down to the
 * requested longest edge; thumbnail turns its result upright using LibRaw's flip value, while
 * render's output is already upright. Bitmaps from LibRaw are wrapped without copying and freed
 * through dcraw_clear_mem once the QImage lets go of them.
 */
#include "libraw_source.h"

#include "scale_down.h"

#include "platform/codec/codec_error.h"
#include "platform/codec/jpeg_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/fs/file_read.h"

#include <QFile>
#include <QTransform>

#include <libraw/libraw.h>

#include <algorithm>

namespace quilra {

namespace {

// LibRaw's flip: bit 0 mirrors left-right, bit 1 top-bottom, bit 2 then swaps the axes.
QImage upright(QImage image, int flip)
{
    // For example, flip 3 mirrors both ways, which amounts to a half turn.
    if (flip & 3)
        image = image.mirrored((flip & 1) != 0, (flip & 2) != 0);
    if (flip & 4) // a transposition: a quarter turn clockwise, then mirrored left-right
        image = image.transformed(QTransform().rotate(90)).mirrored(true, false);
    return image;
}

// LibRaw reports damaged data on stderr by default; a damaged file simply gives no image.
void ignoreDataError(void*, const char*, const int) {}

void freeProcessed(void* image)
{
    LibRaw::dcraw_clear_mem(static_cast<libraw_processed_image_t*>(image));
}

// Takes ownership of `image`; the pixels stay in LibRaw's buffer until the QImage goes.
QImage wrapBitmap(libraw_processed_image_t* image)
{
    if (!image)
        return {};
    // Only 8-bit RGB or grey bitmaps map onto a QImage format here; anything else is freed and
    // gives a null image.
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1)
        || image->width == 0 || image->height == 0) {
        freeProcessed(image);
        return {};
    }
    const QImage::Format format = image->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
    // Each row is packed, so the stride is width times colours: a 6000-pixel RGB row takes 18000
    // bytes. QImage calls freeProcessed when its last copy goes.
    QImage wrapped(image->data, image->width, image->height, qsizetype(image->width) * image->colors, format,
                   freeProcessed, image);
    // A QImage that failed to construct never calls its cleanup function, so the buffer is freed
    // here.
    if (wrapped.isNull())
        freeProcessed(image);
    return wrapped;
}

// The App's JPEG decoder, with its size budget and scan limit. The RAW file's own
// orientation turns the thumbnail upright, not the JPEG's. `rawColour`: the colours the RAW
// file states, for a JPEG that states none.
QImage decodeThumbnailJpeg(const QByteArray& bytes, int maxEdge, const ColourStatement& rawColour)
{
    try {
        // A CodecError from the decoder gives a null image, so the caller reports no thumbnail.
        const PixelImage image = decodeJpeg(
            bytes, 1, [maxEdge](QSize size) { return scaledDownSize(size, maxEdge); }, nullptr, rawColour);
        return scaleDown(toQImage(image), maxEdge);
    } catch (const CodecError&) {
        return {};
    }
}

QString text(const char* s, std::size_t capacity)
{
    // strnlen stops at the end of the fixed LibRaw field even when it holds no terminating NUL;
    // trimming drops the padding spaces.
    return QString::fromUtf8(s, qsizetype(::strnlen(s, capacity))).trimmed();
}

} // namespace

LibRawSource::LibRawSource(std::unique_ptr<LibRaw> raw) : _raw(std::move(raw)) {}

LibRawSource::~LibRawSource() = default;

std::unique_ptr<LibRawSource> LibRawSource::open(const QString& path)
{
    if (!isRegularFile(path))
        return nullptr;
    auto raw = std::make_unique<LibRaw>();
    // The limit and the handler must be set before open_file, which is where LibRaw begins reading
    // the file.
    raw->imgdata.params.max_raw_memory_mb = rawMemoryLimitMb;
    raw->set_dataerror_handler(ignoreDataError, nullptr);
    if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
        return nullptr;
    return std::unique_ptr<LibRawSource>(new LibRawSource(std::move(raw)));
}

QImage LibRawSource::thumbnail(int maxEdge)
{
    if (_raw->unpack_thumb() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    libraw_processed_image_t* thumb = _raw->dcraw_make_mem_thumb(&error);
    if (!thumb)
        return {};
    QImage image;
    // A JPEG thumbnail is decoded into a separate image, so LibRaw's buffer can be freed right
    // away; a bitmap thumbnail is handed to wrapBitmap, which takes ownership of it.
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
        ColourStatement rawColour;
        // An embedded JPEG states no colours of its own, so the RAW file's Adobe RGB setting is
        // passed along for the JPEG decoder.
        if (_raw->imgdata.color.ExifColorSpace == LIBRAW_COLORSPACE_AdobeRGB)
            rawColour.push_back(adobeRgbColourProfile());
        image = decodeThumbnailJpeg(QByteArray(reinterpret_cast<const char*>(thumb->data), qsizetype(thumb->data_size)),
                                    maxEdge, rawColour);
        freeProcessed(thumb);
    } else {
        image = scaleDown(wrapBitmap(thumb), maxEdge);
    }
    if (image.isNull())
        return {};
    // Orientation is applied after scaling, so a quarter turn handles the smaller image.
    return upright(std::move(image), _raw->imgdata.sizes.flip);
}

QImage LibRawSource::render(int maxEdge)
{
    libraw_output_params_t& params = _raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_color = 1; // sRGB
    params.output_bps = 8;
    const int longer = std::max<int>(_raw->imgdata.sizes.width, _raw->imgdata.sizes.height);
    // Example: for a 6000×4000 sensor, maxEdge 2048 gives 3000 ≥ 2048 and half-size demosaicing,
    // while maxEdge 4096 gives 3000 < 4096 and full size.
    params.half_size = longer / 2 >= maxEdge ? 1 : 0;
    if (_raw->unpack() != LIBRAW_SUCCESS || _raw->dcraw_process() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    // dcraw_make_mem_image returns a buffer of its own, so recycle() below leaves the wrapped
    // image intact.
    QImage image = wrapBitmap(_raw->dcraw_make_mem_image(&error)); // already upright
    // The raw data and working buffers are not needed any more.
    _raw->recycle();
    return scaleDown(image, maxEdge);
}

// Reads only what open_file has already parsed; unpack is not needed.
RawMetadata LibRawSource::metadata() const
{
    const libraw_data_t& d = _raw->imgdata;
    RawMetadata m;
    m.make = text(d.idata.make, sizeof d.idata.make);
    m.model = text(d.idata.model, sizeof d.idata.model);
    m.software = text(d.idata.software, sizeof d.idata.software);
    m.artist = text(d.other.artist, sizeof d.other.artist);
    m.lensMake = text(d.lens.LensMake, sizeof d.lens.LensMake);
    m.lensModel = text(d.lens.Lens, sizeof d.lens.Lens);
    m.isoSpeed = d.other.iso_speed;
    m.exposureTime = d.other.shutter;
    m.fNumber = d.other.aperture;
    m.focalLength = d.other.focal_len;
    m.focalLength35mm = d.lens.FocalLengthIn35mmFormat;
    m.timestamp = d.other.timestamp;
    const libraw_gps_info_t& gps = d.other.parsed_gps;
    if (gps.gpsparsed) {
        // Degrees, minutes, seconds to decimal degrees: 48°51'24" gives 48 + 51/60 + 24/3600 ≈
        // 48.8567.
        auto degrees = [](const float dms[3]) { return double(dms[0]) + double(dms[1]) / 60 + double(dms[2]) / 3600; };
        RawMetadata::Gps g;
        g.latitude = degrees(gps.latitude);
        g.longitude = degrees(gps.longitude);
        // A reference that is NUL or a space is treated as absent.
        if (gps.latref > ' ')
            g.latitudeRef = QString(QChar::fromLatin1(gps.latref));
        if (gps.longref > ' ')
            g.longitudeRef = QString(QChar::fromLatin1(gps.longref));
        m.gps = g;
    }
    return m;
}

} // namespace quilra
