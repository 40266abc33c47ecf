#pragma once

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/histogram_data.h"
#include "domain/json_read.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace quilra {

// Everything one exported photo is composed from, copied when the photo's turn comes.
struct ComposeRequest {
    AdjustConfig adjust;
    OverlayConfig overlay;
    CropConfig crop;
    ExifData exif;
    QString notes;
    QByteArray bytes;      // the photo's source bytes
    QImage watermarkImage; // a shared copy of the workspace's logo; null for none
    WatermarkConfig watermark;
};

// The pixel work of the workspace. Each call copies its request, runs off the UI thread and
// resumes the caller on the UI thread with the answer; a failure is thrown there. Tests
// install their own.
struct WorkspaceWorkers {
    // Decodes photo bytes for display (throws when nothing can decode them).
    std::function<QCoro::Task<QImage>(QByteArray bytes)> decode;
    // The logo of `config`; none when it has no bytes.
    std::function<QCoro::Task<std::optional<QImage>>(WatermarkConfig config)> decodeWatermark;
    // A JPEG working copy whose longest edge is at most `maxEdge`, or the bytes themselves;
    // made from `picture`, the bytes as `decode` gave them, so that they are not decoded again.
    std::function<QCoro::Task<QByteArray>(QByteArray bytes, QImage picture, int maxEdge)> thumbnail;
    // A JPEG of the photo with the pixel adjustments of `adjust` (an AdjustConfig's JSON form).
    std::function<QCoro::Task<QByteArray>(QByteArray bytes, Json adjust, int maxEdge)> adjustedPreview;
    // The histogram of the photo with the global adjustments of `adjust` applied.
    std::function<QCoro::Task<HistogramData>(QByteArray bytes, Json adjust, int maxEdge)> histogram;
    // The exported JPEG of one photo.
    std::function<QCoro::Task<QByteArray>(ComposeRequest request)> composeJpeg;

    // The application's own workers, each on the worker pool.
    static WorkspaceWorkers production();
};

} // namespace quilra
