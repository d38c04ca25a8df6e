// Where the library's pinned assertions say they are.
//
// Crash reports and tests match the file and line an assertion reports, so
// the checks below report a fixed site: code can move between files or lines
// without changing what a report says. Every other assertion reports where
// it stands (ASSERT), with paths relative to the source root.
#ifndef ORBO_ASSERTSITES_H
#define ORBO_ASSERTSITES_H

#include "Orbo/Base.h"

// A reported file (relative to the source root) and line.
struct AssertSite {
  const char* file;
  int line;
};

// ASSERT reporting a pinned site and text instead of its own position.
#define ASSERT_SITE(cond, site, text) ASSERT_AT(cond, (site).file, (site).line, text)

namespace assert_site {

// Never change: the pinned report sites below.
// Orbo/Base.cpp: logging set up after the first line, the log file unopenable.
inline constexpr AssertSite kLogToFile{"Orbo/Base.cpp", 68};
inline constexpr AssertSite kLogToFunction{"Orbo/Base.cpp", 74};
inline constexpr AssertSite kLogFileOpen{"Orbo/Base.cpp", 83};

// Orbo/Image.cpp: image constructors, the colour key, smoothing, PNG decoding.
inline constexpr AssertSite kImageZeroedConstructor{"Orbo/Image.cpp", 23};
inline constexpr AssertSite kImagePixelConstructor{"Orbo/Image.cpp", 33};
inline constexpr AssertSite kImageColorKey{"Orbo/Image.cpp", 81};
inline constexpr AssertSite kImageSmooth{"Orbo/Image.cpp", 159};
inline constexpr AssertSite kPngStruct{"Orbo/Image.cpp", 867};
inline constexpr AssertSite kPngInfo{"Orbo/Image.cpp", 870};
inline constexpr AssertSite kPngBitDepth{"Orbo/Image.cpp", 895};
inline constexpr AssertSite kPngColorType{"Orbo/Image.cpp", 896};

// Orbo/OrboFrameWidgets.cpp: the texture frames' missing texture.
inline constexpr AssertSite kImageFrameTexture{"Orbo/OrboFrameWidgets.cpp", 175};
inline constexpr AssertSite kTiledTextureFrameTexture{"Orbo/OrboFrameWidgets.cpp", 209};

// The file the menu's checks report (with their own lines): the widget
// library's, like the checks of the other widgets.
inline constexpr char kWidgetsFile[] = "Orbo/OrboFrameWidgets.cpp";

}  // namespace assert_site

#endif  // ORBO_ASSERTSITES_H
