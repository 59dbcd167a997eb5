#pragma once
// The front end's own art in the sample archive: button art, check marks and
// toggles, scroll-bar pieces and thumbs, the two pointers, the logo, the
// alliance icons, the background tiles, the flat backgrounds and the title
// screens. Simple designs of our own drawn in integer arithmetic, the same
// bytes on every run.
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"

namespace tools {

// The art's member names, ".png" included (e.g. "Confirm-Over.png",
// "2D-BG\BackdropMain.png").
const std::vector<std::string>& FrontEndArtNames();

// The picture of an art member; an empty image (width 0) for a name that is
// not one.
fixtures::PngImage FrontEndArtPicture(const std::string& member);

} // namespace tools
