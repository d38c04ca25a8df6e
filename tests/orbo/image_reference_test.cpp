// Our decoders against an independent one (stb_image) on the third-party
// suites in ../shared/testdata: every file both accept must give the same
// pixels, with our documented rules applied where they differ on purpose:
//  - 15/16-bit BMP channels are the field shifted down, not rescaled;
//  - 32-bit BMPs whose alpha bytes are all 0 stay transparent (stb makes them
//    opaque);
//  - PNG transparency comes only from an alpha channel (tRNS is not applied);
//  - TGA rows are taken in file order from the top (the origin bit is not
//    used), 8-bit TGAs are alpha-only pictures;
//  - GIF: the picture is the first frame's rectangle, and the background
//    colour index is transparent unless a graphic control extension says
//    otherwise.
// Files that only one side accepts are listed, not failed: each such case is
// a deliberate limit (top-down and run-length BMPs, grey TGAs, ...).
#include "Orbo/Image.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SharedTestData.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kTestData = SharedTestDataDir();

::testing::Environment* const kLogCapture =
    ::testing::AddGlobalTestEnvironment(new LogCaptureEnvironment(false));

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Le16(const std::vector<unsigned char>& f, size_t at) {
  return at + 2 <= f.size() ? f[at] | (f[at + 1] << 8) : 0;
}
uint32_t Le32(const std::vector<unsigned char>& f, size_t at) {
  return at + 4 <= f.size() ? f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t(f[at + 3]) << 24) : 0;
}

int BitsIn(uint32_t mask) {
  int n = 0;
  for (; mask; mask &= mask - 1) n++;
  return n;
}

// stb's decoded picture, RGBA.
struct Reference {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool LoadReference(const std::string& path, Reference* ref) {
  int n;
  unsigned char* pixels = stbi_load(path.c_str(), &ref->width, &ref->height, &n, 4);
  if (pixels == nullptr) return false;
  ref->rgba.assign(pixels, pixels + size_t(ref->width) * ref->height * 4);
  stbi_image_free(pixels);
  return true;
}

// Our pixel as RGBA, whatever the depth.
void OurRgba(const Image& image, int x, int y, unsigned char out[4]) {
  const unsigned char* p = image.GetPixel(x, y);
  switch (image.GetBpp()) {
    case 8: out[0] = out[1] = out[2] = 255; out[3] = p[0]; break;
    case 16: out[0] = out[1] = out[2] = p[0]; out[3] = p[1]; break;
    case 24: out[0] = p[0]; out[1] = p[1]; out[2] = p[2]; out[3] = 255; break;
    default: memcpy(out, p, 4); break;
  }
}

// What the file looks like to the comparison: how to map stb's pixels onto ours.
struct Rules {
  int offset_x = 0, offset_y = 0;  // our picture's place in stb's canvas
  bool flip = false;               // stb's rows bottom to top
  int shift[3] = {0, 0, 0};        // stb channel >> shift gives ours
  bool alpha_from_red = false;     // our 8-bit alpha is stb's grey level
  bool force_opaque = false;       // ours is opaque whatever stb says
  bool ignore_alpha = false;
  // The reference is stb on the PNG a BMP was converted from: allow the
  // converter's rounding of 16-bit channels, and any colour under alpha 0.
  bool derived = false;
  // GIF: transparent here may show in stb as one of these colours.
  std::vector<uint32_t> background;
  // Set when our rule and the reference's cannot be lined up pixel by pixel.
  std::string skip_reason;
};

Rules BmpRules(const std::vector<unsigned char>& f, const Image& ours, const Reference& ref) {
  Rules r;
  uint32_t header_size = Le32(f, 14);
  int bits = header_size == 12 ? Le16(f, 24) : Le16(f, 28);
  uint32_t compression = header_size == 12 ? 0 : Le32(f, 30);
  uint32_t offset = Le32(f, 10);
  if (bits == 15 || bits == 16 || bits == 32) {
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression != 0) {
      for (int i = 0; i < 3; i++) masks[i] = Le32(f, 54 + 4 * i);
    }
    for (int i = 0; i < 3; i++) r.shift[i] = std::max(0, 8 - BitsIn(masks[i]));
  }
  if (offset < 14 + header_size) r.skip_reason = "pixel offset inside the headers: read from there, as it says";
  if (ours.GetBpp() == 24) r.ignore_alpha = true;  // only 32-bit bitmaps keep alpha
  if (bits == 32 && ours.GetBpp() == 32) {
    bool ours_all_zero = true;
    for (int y = 0; y < ours.GetHeight() && ours_all_zero; y++)
      for (int x = 0; x < ours.GetWidth(); x++)
        if (ours.GetPixel(x, y)[3] != 0) { ours_all_zero = false; break; }
    bool ref_all_opaque = true;
    for (size_t i = 3; i < ref.rgba.size(); i += 4) ref_all_opaque &= ref.rgba[i] == 255;
    if (ours_all_zero && ref_all_opaque) r.ignore_alpha = true;
  }
  return r;
}

Rules TgaRules(const std::vector<unsigned char>& f, const Image& ours) {
  Rules r;
  r.flip = f.size() > 17 && (f[17] & 0x20) == 0;
  r.alpha_from_red = ours.GetBpp() == 8;
  if (ours.GetBpp() == 16) r.skip_reason = "16-bit TGA pixels are kept as luminance + alpha bytes";
  return r;
}

Rules PngRules(const std::vector<unsigned char>& f) {
  Rules r;
  r.force_opaque = f.size() > 25 && (f[25] & 4) == 0;
  return r;
}

uint32_t Pack(const unsigned char* rgb) { return rgb[0] | (rgb[1] << 8) | (rgb[2] << 16); }

// Finds the first image descriptor: its place, and the colours of the
// background index in the global and local tables.
Rules GifRules(const std::vector<unsigned char>& f) {
  Rules r;
  if (f.size() < 13) return r;
  size_t at = 13;
  int bg = f[11];
  if (f[10] & 0x80) {
    size_t size = 3u << ((f[10] & 7) + 1);
    if (at + size <= f.size() && 3u * bg + 3 <= size) r.background.push_back(Pack(&f[at + 3 * bg]));
    at += size;
  }
  while (at < f.size()) {
    if (f[at] == 0x21) {
      at += 2;
      while (at < f.size() && f[at] != 0) at += f[at] + 1;
      at++;
    } else if (f[at] == 0x2C && at + 10 <= f.size()) {
      r.offset_x = Le16(f, at + 1);
      r.offset_y = Le16(f, at + 3);
      int flags = f[at + 9];
      if (flags & 0x80) {
        size_t local = at + 10;
        size_t size = 3u << ((flags & 7) + 1);
        if (local + size <= f.size() && 3u * bg + 3 <= size) r.background.push_back(Pack(&f[local + 3 * bg]));
      }
      break;
    } else {
      break;
    }
  }
  return r;
}

// Counts the pixels that differ; describes the first in *first.
int Compare(const Image& ours, const Reference& ref, const Rules& r, std::string* first) {
  int bad = 0;
  for (int y = 0; y < ours.GetHeight(); y++) {
    for (int x = 0; x < ours.GetWidth(); x++) {
      int rx = x + r.offset_x;
      int ry = r.flip ? ref.height - 1 - y : y + r.offset_y;
      if (rx >= ref.width || ry < 0 || ry >= ref.height) continue;
      unsigned char o[4];
      OurRgba(ours, x, y, o);
      const unsigned char* s = ref.At(rx, ry);
      unsigned char e[4] = {static_cast<unsigned char>(s[0] >> r.shift[0]),
                            static_cast<unsigned char>(s[1] >> r.shift[1]),
                            static_cast<unsigned char>(s[2] >> r.shift[2]), s[3]};
      bool ok;
      if (r.alpha_from_red) {
        ok = o[3] == s[0];
      } else if (!r.background.empty() && o[3] == 0) {
        ok = s[3] == 0 || std::find(r.background.begin(), r.background.end(), Pack(s)) != r.background.end();
      } else if (!r.background.empty() && Pack(o) == 0 && Pack(s) == 0 && s[3] == 0) {
        ok = true;  // an index past the colour table: opaque black here, transparent in stb
      } else {
        if (r.force_opaque) e[3] = 255;
        int tolerance = r.derived ? 1 : 0;
        ok = abs(o[0] - e[0]) <= tolerance && abs(o[1] - e[1]) <= tolerance && abs(o[2] - e[2]) <= tolerance;
        if (r.derived && o[3] == 0 && e[3] == 0) ok = true;
        ok = ok && (r.ignore_alpha || o[3] == e[3]);
      }
      if (!ok && bad++ == 0) {
        char text[160];
        snprintf(text, sizeof(text), "first at (%d,%d): ours %d,%d,%d,%d expected %d,%d,%d,%d", x, y, o[0], o[1],
                 o[2], o[3], e[0], e[1], e[2], e[3]);
        *first = text;
      }
    }
  }
  return bad;
}

// ImageMagick's picture, for files stb refuses or gets wrong. False when
// /usr/bin/convert is missing or refuses the file.
bool LoadMagick(const std::string& path, Reference* ref) {
  if (access("/usr/bin/convert", X_OK) != 0) return false;
  std::string base = "/tmp/quorvex_magick_" + std::to_string(getpid());
  std::string command = "/usr/bin/convert '" + path + "[0]' -depth 8 -format '%w %h' -write info:" + base +
                        ".txt rgba:" + base + ".rgba 2>/dev/null";
  bool ok = system(command.c_str()) == 0;
  std::vector<unsigned char> size = ReadFile(base + ".txt");
  std::string text(size.begin(), size.end());
  ok = ok && sscanf(text.c_str(), "%d %d", &ref->width, &ref->height) == 2;
  if (ok) ref->rgba = ReadFile(base + ".rgba");
  unlink((base + ".txt").c_str());
  unlink((base + ".rgba").c_str());
  return ok && ref->rgba.size() == size_t(ref->width) * ref->height * 4;
}

// Where stb is known to be wrong: its palette for OS/2 headers is 4 entries
// short.
const char* const kStbWrong[] = {"bmpsuite/q/pal8os2sp.bmp"};

// Pixel indices past the palette: stb leaves their colours undefined, ours
// are black.
const char* const kNoReference[] = {"bmpsuite/b/pal8badindex.bmp",
                                    "bmptestsuite/questionable/8bpp-pixels-not-in-palette.bmp"};

struct Tally {
  int compared = 0;
  std::vector<std::string> mismatches, only_ours, only_reference, skipped;
};

// The reference for a file: stb on the file itself, or for the pngsuite's
// BMP copies (which stb refuses), stb on the PNG they were made from.
bool LoadReferenceFor(const std::string& path, Reference* ref) {
  if (LoadReference(path, ref)) return true;
  fs::path p(path);
  if (p.parent_path().filename() == "bmp" && p.parent_path().parent_path().filename() == "pngsuite") {
    fs::path png = p.parent_path().parent_path() / "png" / p.filename().replace_extension(".png");
    return fs::exists(png) && LoadReference(png.string(), ref);
  }
  return false;
}

void CheckFile(const std::string& path, Tally* tally) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  std::vector<unsigned char> file = ReadFile(path);
  Image* ours = Image::Load(InputStream(path));
  Reference ref;
  std::string name = path.substr(kTestData.size() + 1);
  bool stb_wrong = std::find(std::begin(kStbWrong), std::end(kStbWrong), name) != std::end(kStbWrong);
  bool ref_ok = !stb_wrong && LoadReferenceFor(path, &ref);
  // Good files that stb refuses (run-length and palette-offset bitmaps) are
  // checked against ImageMagick instead.
  bool good = name.find("/g/") != std::string::npos || name.find("/valid/") != std::string::npos;
  if (!ref_ok && ours != nullptr && ext == ".bmp" && (good || stb_wrong)) ref_ok = LoadMagick(path, &ref);
  if (ours == nullptr || !ref_ok) {
    if (ours != nullptr) tally->only_ours.push_back(name);
    if (ref_ok && ours == nullptr) tally->only_reference.push_back(name);
    delete ours;
    return;
  }
  Rules rules;
  if (ext == ".bmp") rules = BmpRules(file, *ours, ref);
  rules.derived = name.find("pngsuite/bmp/") == 0;
  if (std::find(std::begin(kNoReference), std::end(kNoReference), name) != std::end(kNoReference))
    rules.skip_reason = "indices past the palette: stb leaves their colours undefined, ours are black";
  // 10- and 11-bit fields: stb reads past its scaling tables and ImageMagick
  // gives 254 for a full field; ours keeps the top 8 bits (checked in
  // image_test).
  if (name == "bmptestsuite/valid/32bpp-101110-320x240.bmp")
    rules.skip_reason = "bit fields wider than 8 bits have no trustworthy reference";
  if (ext == ".tga") rules = TgaRules(file, *ours);
  if (ext == ".png") rules = PngRules(file);
  if (ext == ".gif") rules = GifRules(file);
  if (!rules.skip_reason.empty()) {
    tally->skipped.push_back(name + ": " + rules.skip_reason);
    delete ours;
    return;
  }
  tally->compared++;
  std::string first;
  bool size_ok = ext == ".gif" ? ours->GetWidth() + rules.offset_x <= ref.width &&
                                     ours->GetHeight() + rules.offset_y <= ref.height
                               : ours->GetWidth() == ref.width && ours->GetHeight() == ref.height;
  if (!size_ok) {
    tally->mismatches.push_back(name + ": size " + std::to_string(ours->GetWidth()) + "x" +
                                std::to_string(ours->GetHeight()) + " vs " + std::to_string(ref.width) + "x" +
                                std::to_string(ref.height));
  } else if (int bad = Compare(*ours, ref, rules, &first)) {
    tally->mismatches.push_back(name + ": " + std::to_string(bad) + " pixels differ, " + first);
  }
  delete ours;
}

void CheckSuite(const std::string& folder, const std::vector<std::string>& extensions, int min_compared) {
  SKIP_WITHOUT_SHARED_TESTDATA(folder);
  std::string root = kTestData + "/" + folder;
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  Tally tally;
  for (const std::string& path : paths) CheckFile(path, &tally);

  auto list = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& n : v) s += "\n  " + n;
    return s;
  };
  std::string report = folder + ": " + std::to_string(paths.size()) + " files, " + std::to_string(tally.compared) +
                       " compared";
  if (!tally.skipped.empty()) report += "\n not comparable:" + list(tally.skipped);
  if (!tally.only_ours.empty()) report += "\n decoded only here:" + list(tally.only_ours);
  if (!tally.only_reference.empty()) report += "\n decoded only by the reference:" + list(tally.only_reference);
  printf("%s\n", report.c_str());
  EXPECT_TRUE(tally.mismatches.empty()) << list(tally.mismatches);
  EXPECT_GE(tally.compared, min_compared);
}

TEST(ImageReferenceSharedData, BmpSuite) { CheckSuite("bmpsuite", {".bmp"}, 40); }
TEST(ImageReferenceSharedData, BmpTestSuite) { CheckSuite("bmptestsuite", {".bmp"}, 50); }
TEST(ImageReferenceSharedData, PngSuite) { CheckSuite("pngsuite", {".png", ".bmp"}, 150); }
TEST(ImageReferenceSharedData, GifAncell) { CheckSuite("gif-ancell", {".gif"}, 50); }
TEST(ImageReferenceSharedData, GifPeterdn) { CheckSuite("gif-peterdn", {".gif"}, 10); }
TEST(ImageReferenceSharedData, Tga) { CheckSuite("tga", {".tga"}, 8); }

// Malformed real-world files (no stated licence: used only to see that
// nothing breaks). Every file must load or give null, inside the limits.
TEST(ImageReferenceSharedData, MalformedFilesDoNotBreakTheDecoders) {
  SKIP_WITHOUT_SHARED_TESTDATA("imagetestsuite");
  std::string root = kTestData + "/imagetestsuite";
  int files = 0, decoded = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".gif" && ext != ".jpg" && ext != ".png") continue;
    files++;
    Image* image = Image::Load(InputStream(entry.path().string()));
    if (image != nullptr) {
      decoded++;
      EXPECT_TRUE(Image::IsAcceptableSize(image->GetWidth(), image->GetHeight())) << entry.path();
      delete image;
    }
  }
  printf("imagetestsuite: %d files, %d decoded\n", files, decoded);
  EXPECT_GT(files, 250);
}

// Every picture file of every suite: one that decodes logs nothing, one
// that is refused (damaged, cut short, unsupported, too large) logs exactly
// one line naming it.
TEST(ImageReferenceSharedData, EveryRefusedFileLogsOneLineNamingIt) {
  SKIP_WITHOUT_SHARED_TESTDATA("imagetestsuite");
  int refused = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kTestData)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() ||
        (ext != ".gif" && ext != ".jpg" && ext != ".png" && ext != ".bmp" && ext != ".tga"))
      continue;
    std::string path = entry.path().string();
    Logged().clear();
    Image* image = Image::Load(InputStream(path));
    if (image != nullptr) {
      EXPECT_TRUE(Logged().empty()) << path << ": " << Logged()[0];
      delete image;
      continue;
    }
    refused++;
    ASSERT_EQ(Logged().size(), 1u) << path;
    EXPECT_NE(Logged()[0].find("Cannot load image " + path + ": "), std::string::npos)
        << Logged()[0];
  }
  printf("%d files refused, each with one line\n", refused);
  EXPECT_GT(refused, 100);
}

}  // namespace
