// The drive log: a small XML document with a drive's identity and its two raw
// S.M.A.R.T. sector texts, saved in the service's state folder, read back and uploaded.

#include <openssl/evp.h>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "health/file_bytes.h"
#include "health/http_post.h"
#include "health/multipart_form_data.h"
#include "health/smart_drive.h"
#include "health/xml_text.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/system/dec_cipher.h"

namespace kalvex {
namespace {

constexpr long kUploadConnectTimeoutMs = 2000;
constexpr long kUploadTimeLimitMs = 60000;

[[noreturn]] void RaiseInvalidFileName(const std::string& path) {
  throw Exception("Cannot create file \"" + path +
                  "\". The filename, directory name, or volume label syntax is incorrect");
}

constexpr char kReplacement = '_';
constexpr char kSeparator = '_';
// Begins the digest of a name that had to be made safe; a plain name never holds it.
constexpr char kDigestMark = '~';
constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kDigestHexDigits = 16;
constexpr std::string_view kLogExtension = ".dat";

// The UTF-8 length of a direction control (U+200E, U+200F, U+061C, U+202A to U+202E,
// U+2066 to U+2069) at `at`, or 0: such a character makes a name read as another.
size_t DirectionControlLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; };
  if (byte(at) == 0xD8 && byte(at + 1) == 0x9C) return 2;
  if (byte(at) != 0xE2) return 0;
  const uint8_t second = byte(at + 1), third = byte(at + 2);
  const bool marks = second == 0x80 && (third == 0x8E || third == 0x8F);
  const bool embeddings = second == 0x80 && third >= 0xAA && third <= 0xAE;
  const bool isolates = second == 0x81 && third >= 0xA6 && third <= 0xA9;
  return marks || embeddings || isolates ? 3 : 0;
}

struct TNamePart {
  std::string Text;
  bool Changed = false;  // the name alone no longer tells the drive's text
};

// A drive text as it may stand in a file name: cut at the drive's NUL padding, with
// "/", control characters and direction controls replaced. Text after the first NUL,
// a replacement, the digest mark and, where the part may not hold it, the separator
// (which would let two drives' texts join to one name) make the part Changed.
TNamePart FileNamePart(const std::string& text, bool mayHoldSeparator) {
  const size_t end = text.find('\0');
  TNamePart part;
  part.Changed = end != std::string::npos && text.find_first_not_of('\0', end) != std::string::npos;
  const std::string cut = text.substr(0, end);
  for (size_t i = 0; i < cut.size(); ++i) {
    const auto c = static_cast<uint8_t>(cut[i]);
    if (const size_t length = DirectionControlLength(cut, i); length > 0) {
      part.Text += kReplacement;
      part.Changed = true;
      i += length - 1;
    } else if (c == '/' || c < 0x20 || c == 0x7F) {
      part.Text += kReplacement;
      part.Changed = true;
    } else {
      part.Changed |= c == kDigestMark || (c == kSeparator && !mayHoldSeparator);
      part.Text += cut[i];
    }
  }
  return part;
}

// `text` cut to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string CutAtCharacter(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<uint8_t>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// Each part cut to one common length, the largest that lets all of them fit `bytes`.
void CutToFit(std::vector<std::string*> parts, size_t bytes) {
  const auto total = [&](size_t limit) {
    size_t sum = 0;
    for (const std::string* part : parts) sum += std::min(part->size(), limit);
    return sum;
  };
  size_t limit = bytes;
  while (limit > 0 && total(limit) > bytes) --limit;
  for (std::string* part : parts) *part = CutAtCharacter(*part, limit);
}

// A short digest of the drive's texts as it gives them, each taken with its length so
// that no two triples read alike.
std::string TextsDigest(const std::vector<const std::string*>& texts) {
  std::string input;
  for (const std::string* text : texts) input += std::to_string(text->size()) + ':' + *text;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw Exception("The drive log's name could not be made");
  }
  return BytesToHex(std::string_view(reinterpret_cast<const char*>(digest.data()), length))
      .substr(0, kDigestHexDigits);
}

bool HasParentStep(const std::string& path) {
  return path == ".." || path.starts_with("../") || path.ends_with("/..") ||
         path.find("/../") != std::string::npos;
}

}  // namespace

std::string TSmartDrive::BuildLogXML() const {
  pugi::xml_document document;
  pugi::xml_node device = document.append_child("rizivizodod").append_child("Device");
  device.append_attribute("Model") = FModelname.c_str();
  device.append_attribute("Serial") = FSerial.c_str();
  device.append_attribute("Firmware") = FFirmware.c_str();
  device.append_child("Status").text() = FRawDataStatus.c_str();
  device.append_child("Thresholds").text() = FRawDataThreshold.c_str();
  return SaveAnsiXml(document);
}

std::string TSmartDrive::LogFileName() const {
  TNamePart model = FileNamePart(FModelname, false);
  TNamePart firmware = FileNamePart(FFirmware, false);
  TNamePart serial = FileNamePart(FSerial, true);
  const auto join = [&] {
    std::string name = model.Text + kSeparator + firmware.Text + kSeparator + serial.Text;
    if (name.starts_with('.')) name[0] = kReplacement;  // no hidden file
    return name;
  };
  const std::string plain = join();
  const bool changed =
      model.Changed || firmware.Changed || serial.Changed || model.Text.starts_with('.');
  if (!changed && plain.size() + kLogExtension.size() <= kMaxFileNameBytes) {
    return plain + std::string(kLogExtension);
  }
  const std::string suffix = kDigestMark + TextsDigest({&FModelname, &FFirmware, &FSerial}) +
                             std::string(kLogExtension);
  CutToFit({&model.Text, &firmware.Text, &serial.Text}, kMaxFileNameBytes - suffix.size() - 2);
  return join() + suffix;
}

void TSmartDrive::SaveLogToFile(const std::string& path) const {
  if (HasParentStep(path)) RaiseInvalidFileName(path);
  WriteFileBytes(path, BuildLogXML(), kPrivateFileMode);
}

// A log that cannot be read or parsed completely leaves the stored texts as they are.
void TSmartDrive::LoadLogFromFile(const std::string& path) {
  pugi::xml_document document;
  bool parsed = false;
  try {
    parsed = FileExists(path) && LoadAnsiXml(document, ReadFileBytes(path));
  } catch (const std::exception&) {
    parsed = false;
  }
  pugi::xml_node device = document.document_element().child("Device");
  if (parsed && device) {
    FModelname = AttributeText(device, "Model");
    FSerial = AttributeText(device, "Serial");
    FFirmware = AttributeText(device, "Firmware");
    if (pugi::xml_node status = device.child("Status")) FRawDataStatus = status.text().get();
    if (pugi::xml_node limits = device.child("Thresholds")) {
      FRawDataThreshold = limits.text().get();
    }
  }
  SetSourceType(st_file);
}

void TSmartDrive::SendLogToURL(const std::string& url) const {
  if (std::unique_ptr<THttpPost> upload = PrepareLogUpload(url)) SendLogUpload(*upload);
}

std::unique_ptr<THttpPost> TSmartDrive::PrepareLogUpload(const std::string& url) const {
  TMemoryStream document;
  document.Write(BuildLogXML());
  document.SetPosition(0);
  TMsMultiPartFormDataStream body;
  body.AddFile("data", "data.log", document, "");
  body.PrepareStreamForDispatch();
  try {
    return std::make_unique<THttpPost>(url, body.RequestContentType(), body.Bytes(),
                                       kUploadConnectTimeoutMs, kUploadTimeLimitMs);
  } catch (const std::exception&) {
    return nullptr;  // no HTTP client: the upload fails, which nobody is told
  }
}

void TSmartDrive::SendLogUpload(THttpPost& upload) {
  try {
    OutputDebugString(upload.Send());
  } catch (const std::exception&) {
    // The caller is not told how the upload went.
  }
}

}  // namespace kalvex
