#pragma once

#include "platform/exif/exif_ifd_walker.h"

namespace quilra::exif {

// Decodes the maker note of the EXIF IFD into "MakerNote …" tags when the camera maker's
// format is known (Nikon, Canon, Olympus / OM System, Fujifilm, Casio, Apple). A note that
// does not decode adds nothing.
void decodeMakerNote(IfdWalker& walker, ExifTagMap& map, const TiffBlock& block, const MakerNoteLocation& note);

} // namespace quilra::exif
