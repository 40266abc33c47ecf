#pragma once

// Entries of the histogram and thumbnail workers: pure functions of a copied-in request map.

#include "domain/histogram_data.h"
#include "platform/channel/value.h"

#include <QByteArray>
#include <QImage>

namespace quilra {

constexpr int histogramDefaultEdge = 480;
constexpr int thumbDefaultEdge = 960;
constexpr int thumbQuality = 92;

// Request: "bytes" (byte buffer), "adjust" (the JSON form of an AdjustConfig as a map),
// "maxEdge" (integer, 480 when absent). Reply: "red", "green", "blue" and "luma", each a
// list of 256 integers. A missing or mistyped key, or an adjustment map that does not
// read, throws; bytes that no decoder recognises give all zeros.
ValueMap histogramIsolate(const ValueMap& request);

// The record of a histogram worker's reply; throws WorkerRequestError when one of the four
// lists is missing or is not 256 integers.
HistogramData histogramFromIsolateMap(const ValueMap& reply);

// Request: "bytes" (byte buffer), "maxEdge" (integer, 960 when absent). Reply: a JPEG of
// quality 92 reduced to the longest edge, or the request's own bytes when no decoder
// recognises them or the photo is no larger than that edge.
QByteArray makeThumbIsolate(const ValueMap& request);

// makeThumbIsolate's reply for bytes already decoded to `picture`: the picture reduced as
// resizeLinear reduces (resize.h), without decoding the bytes again.
QByteArray makeThumbOfPicture(const QByteArray& bytes, const QImage& picture, int maxEdge);

} // namespace quilra
